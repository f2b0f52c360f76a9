// The main road's costs beside their baselines in the same run:
//  - decoding a JPEG photo into TDibGraphic vs libjpeg-turbo alone into a
//    plain buffer (both in blue, green, red, both into fresh memory);
//  - encoding it at quality 80 vs libjpeg-turbo alone from a plain buffer;
//  - resizing a 24-megapixel RGB image to 50 % on the stretch path (exact
//    halving, and odd sides where the general weights run) and a
//    quarter turn vs a memcpy of the image's bytes (into a buffer that is
//    kept, into fresh heap memory, and into a new image, whose buffer comes
//    from NewImage as a transform's result does).
// Photo: $NPL_BENCH_PHOTO, else the large test photo, else a synthetic one.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/transforms/quarter_turn.h"
#include "imaging/transforms/resize_transform.h"
#include "imaging/transforms/rotate_transform.h"
#include "imaging/transforms/stretch.h"

namespace {

void fillPattern(TDibGraphic& g) {
  for (int y = 0; y < g.Height(); ++y) {
    uint8_t* row = g.ScanLine(y);
    for (int x = 0; x < g.Width(); ++x) {
      row[3 * x] = static_cast<uint8_t>(x * 3 + y);
      row[3 * x + 1] = static_cast<uint8_t>((x ^ y) >> 2);
      row[3 * x + 2] = static_cast<uint8_t>(y * 5 - x);
    }
  }
}

const std::vector<uint8_t>& photoBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::string path;
    if (const char* p = std::getenv("NPL_BENCH_PHOTO")) path = p;
    else path = std::string(NPL_TESTDATA_DIR) + "/photos/exif-samples/tests/30-type_error.jpg";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!b.empty()) return b;
    TJpegGraphic g;
    g.NewImage(3872, 2592, ifRgb24, nullptr, 72, 72);
    fillPattern(g);
    TMemoryStream s;
    g.SaveToStream(s);
    return s.Bytes();
  }();
  return bytes;
}

const TJpegGraphic& decodedPhoto() {
  static TJpegGraphic g;
  if (g.Empty()) {
    TMemoryStream s(photoBytes().data(), photoBytes().size());
    g.LoadFromStream(s);
  }
  return g;
}

TDibGraphic& bigImage() {
  static TDibGraphic g;
  if (g.Empty()) {
    g.NewImage(6000, 4000, ifRgb24, nullptr, 300, 300);
    fillPattern(g);
  }
  return g;
}

// A photo with odd sides: 50 % is no exact halving, the general weights run.
TDibGraphic& bigOddImage() {
  static TDibGraphic g;
  if (g.Empty()) {
    g.NewImage(6001, 4001, ifRgb24, nullptr, 300, 300);
    fillPattern(g);
  }
  return g;
}

void BM_DecodeToDibGraphic(benchmark::State& state) {
  const std::vector<uint8_t>& b = photoBytes();
  for (auto _ : state) {
    TMemoryStream s(b.data(), b.size());
    TJpegGraphic g;
    g.LoadFromStream(s);
    benchmark::DoNotOptimize(g.Bits());
  }
}

void BM_DecodeLibjpegBaseline(benchmark::State& state) {
  const std::vector<uint8_t>& b = photoBytes();
  for (auto _ : state) {
    std::vector<uint8_t> copy(b);  // as the memory stream copies its bytes
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, copy.data(), static_cast<unsigned long>(copy.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t rowSize = (cinfo.output_width * 3 + 3) & ~size_t(3);
    uint8_t* buf = static_cast<uint8_t*>(std::calloc(rowSize * cinfo.output_height, 1));
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[16];
      const JDIMENSION n = std::min<JDIMENSION>(16, cinfo.output_height - cinfo.output_scanline);
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = buf + rowSize * (cinfo.output_scanline + i);
      jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(buf);
    std::free(buf);
  }
}

void BM_EncodeFromDibGraphic(benchmark::State& state) {
  const TJpegGraphic& src = decodedPhoto();
  TJpegGraphic g;
  g.Assign(&src);
  for (auto _ : state) {
    TMemoryStream s;
    g.SaveToStream(s);
    benchmark::DoNotOptimize(s.Memory());
  }
}

void BM_EncodeLibjpegBaseline(benchmark::State& state) {
  const TJpegGraphic& src = decodedPhoto();
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(src.Width());
    cinfo.image_height = static_cast<JDIMENSION>(src.Height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(src.ScanLine(static_cast<int>(cinfo.next_scanline)));
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}

void BM_Resize24MpTo50PercentStretch(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  TResizeTransform t;
  t.NewWidth = src.Width() / 2;
  t.NewHeight = src.Height() / 2;
  for (auto _ : state) {
    TDibGraphic dst;
    t.ApplyOnDest(src, dst);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Resize24MpOddTo50PercentStretch(benchmark::State& state) {
  TDibGraphic& src = bigOddImage();
  TResizeTransform t;
  t.NewWidth = 3000;  // 3000.5 and 2000.5, halves to even
  t.NewHeight = 2000;
  for (auto _ : state) {
    TDibGraphic dst;
    t.ApplyOnDest(src, dst);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Rotate24Mp90(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  TRotateTransform t;
  t.RotationAngle = 90;
  for (auto _ : state) {
    TDibGraphic dst;
    t.ApplyOnDest(src, dst);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

// The same work into a destination that is kept between runs: the cost of
// the kernels alone, without the kernel's page faults of fresh memory.
void BM_Resize24MpTo50PercentKeptDest(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  TDibGraphic dst;
  dst.NewImage(src.Width() / 2, src.Height() / 2, ifRgb24, nullptr, 0, 0);
  for (auto _ : state) {
    StretchDib(src, dst, npl::StretchMode::Halftone);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Rotate24Mp90KeptDest(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  TDibGraphic dst;
  dst.NewImage(src.Height(), src.Width(), ifRgb24, nullptr, 0, 0);
  for (auto _ : state) {
    npl::TurnRows(npl::RowsOf(src), npl::RowsOf(dst), 1);
    benchmark::DoNotOptimize(dst.Bits());
  }
}

void BM_Memcpy24MpImage(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  std::vector<uint8_t> dst(static_cast<size_t>(src.ImageSize()));
  for (auto _ : state) {
    std::memcpy(dst.data(), src.Bits(), dst.size());
    benchmark::DoNotOptimize(dst.data());
  }
}

void BM_Memcpy24MpImageFreshMemory(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  const size_t n = static_cast<size_t>(src.ImageSize());
  for (auto _ : state) {
    uint8_t* dst = static_cast<uint8_t*>(std::calloc(n, 1));
    std::memcpy(dst, src.Bits(), n);
    benchmark::DoNotOptimize(dst);
    std::free(dst);
  }
}

// The fair baseline of the end-to-end transforms: their result is a new
// image too, so both pay for fresh memory the same way.
void BM_Memcpy24MpIntoNewImage(benchmark::State& state) {
  TDibGraphic& src = bigImage();
  for (auto _ : state) {
    TDibGraphic dst;
    dst.NewImage(src.Width(), src.Height(), ifRgb24, nullptr, 0, 0);
    std::memcpy(dst.Bits(), src.Bits(), static_cast<size_t>(src.ImageSize()));
    benchmark::DoNotOptimize(dst.Bits());
  }
}

}  // namespace

BENCHMARK(BM_DecodeToDibGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibjpegBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFromDibGraphic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibjpegBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize24MpTo50PercentStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize24MpOddTo50PercentStretch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate24Mp90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Resize24MpTo50PercentKeptDest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate24Mp90KeptDest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy24MpImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy24MpImageFreshMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy24MpIntoNewImage)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
