// Photos keep what they are: the Exif walk (also on hostile segments), the
// metadata a JPEG carries through a load and a save, orientation upright,
// the lossless turns in the DCT domain and the quality estimate.
#include <gtest/gtest.h>

#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/stream.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/photo_metadata.h"
#include "imaging/transforms/orientation_transform.h"
#include "tests/exif_payload.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using npl::jpeg::Marker;
using npl_test::ExifOffsets;
using npl_test::ExifFields;
using npl_test::MakeExif;

namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/npl_jpeg_meta_XXXXXX";
    FPath = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  std::string file(const std::string& name) const { return (FPath / name).string(); }

 private:
  fs::path FPath;
};

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A smooth picture with detail in both directions, so that a wrong turn shows.
void paint(TJpegGraphic& g, int w, int h) {
  g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = g.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      row[3 * x + 0] = uint8_t(40 + 180 * x / w);
      row[3 * x + 1] = uint8_t(30 + 200 * y / h);
      row[3 * x + 2] = uint8_t((x < w / 3 && y < h / 4) ? 230 : 60);
    }
  }
}

std::vector<Marker> sampleMarkers(int orientation, int w, int h) {
  ExifFields fields;
  fields.orientation = orientation;
  fields.width = std::uint32_t(w);
  fields.height = std::uint32_t(h);
  fields.dateTimeOriginal = "2024:06:01 10:20:30";
  std::vector<Marker> m;
  m.push_back({0xE1, MakeExif(fields)});
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' + "<x:xmpmeta/>";
  m.push_back({0xE1, std::vector<std::uint8_t>(xmp.begin(), xmp.end())});
  std::vector<std::uint8_t> icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  icc.resize(300, 0x5A);
  m.push_back({0xE2, icc});
  const std::string iptc = "Photoshop 3.0";
  m.push_back({0xED, std::vector<std::uint8_t>(iptc.begin(), iptc.end())});
  const std::string com = "Urlaub am See";
  m.push_back({0xFE, std::vector<std::uint8_t>(com.begin(), com.end())});
  return m;
}

void writePhoto(const std::string& path, int w, int h, int quality, std::vector<Marker> markers) {
  TJpegGraphic g;
  paint(g, w, h);
  g.SaveQuality = uint8_t(quality);
  g.Markers = std::move(markers);
  g.SaveToFile(path);
}

std::vector<Marker> markersOf(const std::string& path) {
  TFileStream s(path, fmOpenRead);
  return ReadJpegMetadata(s);
}

// All DCT coefficients of a file, component by component, in block order.
struct Coefficients {
  int width = 0, height = 0;
  std::vector<std::vector<JCOEF>> comps;
  std::vector<int> blockWidths, blockHeights;  // per component
};

struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
void onError(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1); }

bool readCoefficients(const std::vector<std::uint8_t>& bytes, Coefficients& out) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  out.width = int(cinfo.image_width);
  out.height = int(cinfo.image_height);
  out.comps.assign(std::size_t(cinfo.num_components), {});
  out.blockWidths.clear();
  out.blockHeights.clear();
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info& c = cinfo.comp_info[ci];
    out.blockWidths.push_back(int(c.width_in_blocks));
    out.blockHeights.push_back(int(c.height_in_blocks));
    // Values times their quantiser: what the picture holds, whatever the table layout.
    const JQUANT_TBL* q = c.quant_table ? c.quant_table : cinfo.quant_tbl_ptrs[c.quant_tbl_no];
    for (JDIMENSION y = 0; y < c.height_in_blocks; ++y) {
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci], y, 1, FALSE);
      for (JDIMENSION x = 0; x < c.width_in_blocks; ++x)
        for (int k = 0; k < DCTSIZE2; ++k) out.comps[std::size_t(ci)].push_back(JCOEF(row[0][x][k] * q->quantval[k]));
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Mean absolute difference of two true-colour pictures of the same size (255 when they differ in size).
double meanDifference(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* p = a.ScanLine(y);
    const uint8_t* q = b.ScanLine(y);
    for (int i = 0; i < 3 * a.Width(); ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (3.0 * a.Width() * a.Height());
}

std::unique_ptr<TJpegGraphic> load(const std::string& path, bool upright = false) {
  auto g = std::make_unique<TJpegGraphic>();
  g->LoadUpright = upright;
  g->LoadFromFile(path);
  return g;
}

}  // namespace

// --- the Exif walk ---------------------------------------------------------------

TEST(ExifTags, ReadsAndChangesTheTagsInBothByteOrders) {
  for (bool big : {false, true})
    for (bool longDims : {false, true}) {
      ExifFields fields;
      fields.bigEndian = big;
      fields.orientation = 6;
      fields.width = 4000;
      fields.height = 3000;
      fields.longDimensions = longDims;
      fields.dateTimeOriginal = "2023:12:24 18:05:09";
      std::vector<std::uint8_t> e = MakeExif(fields);
      const std::vector<std::uint8_t> before = e;
      EXPECT_EQ(npl::exif::ReadOrientation(e.data(), e.size()), 6);
      npl::exif::ExifDateTime d;
      ASSERT_TRUE(npl::exif::ReadDateTimeOriginal(e.data(), e.size(), d));
      EXPECT_EQ(d.Year, 2023);
      EXPECT_EQ(d.Month, 12);
      EXPECT_EQ(d.Day, 24);
      EXPECT_EQ(d.Hour, 18);
      EXPECT_EQ(d.Second, 9);

      ASSERT_TRUE(npl::exif::UpdateTags(e.data(), e.size(), 1, 2000, 1500));
      npl::exif::ExifLayout l;
      ASSERT_TRUE(npl::exif::ParseExif(e.data(), e.size(), l));
      EXPECT_EQ(l.Orientation, 1);
      // Only the three value fields changed.
      std::size_t changed = 0;
      for (std::size_t i = 0; i < e.size(); ++i) changed += e[i] != before[i];
      EXPECT_LE(changed, 2u + (longDims ? 8u : 4u));
      auto value = [&](std::size_t at, bool isLong) {
        std::uint32_t v = 0;
        const int n = isLong ? 4 : 2;
        for (int i = 0; i < n; ++i) v |= std::uint32_t(e[at + std::size_t(big ? n - 1 - i : i)]) << (8 * i);
        return v;
      };
      EXPECT_EQ(value(l.WidthAt, l.WidthIsLong), 2000u);
      EXPECT_EQ(value(l.HeightAt, l.HeightIsLong), 1500u);
    }
}

TEST(ExifTags, HostileSegmentsAreRefusedAndLeftUntouched) {
  ExifOffsets at;
  ExifFields fields;
  fields.orientation = 6;
  fields.width = 640;
  fields.height = 480;
  fields.dateTimeOriginal = "2020:01:02 03:04:05";
  const std::vector<std::uint8_t> good = MakeExif(fields, &at);
  auto put32 = [](std::vector<std::uint8_t>& e, std::size_t p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) e[p + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    auto e = good;
    put32(e, 6 + 4, 0xFFFFFFF0u);  // IFD 0 far past the end
    cases.push_back({"IFD 0 past the segment", e});
  }
  {
    auto e = good;
    put32(e, at.exifPointerEntry + 8, std::uint32_t(e.size()));  // Exif directory at the very end
    cases.push_back({"Exif IFD past the segment", e});
  }
  {
    auto e = good;
    put32(e, at.exifPointerEntry + 8, 8);  // Exif directory is IFD 0 again
    cases.push_back({"Exif IFD loops back to IFD 0", e});
  }
  {
    auto e = good;
    e[at.ifd0] = 0xFF;
    e[at.ifd0 + 1] = 0xFF;  // 65535 entries
    cases.push_back({"entry count beyond the segment", e});
  }
  {
    auto e = good;
    e.resize(at.exifIfd + 8);  // cut inside the Exif directory
    cases.push_back({"segment cut short", e});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> before = c.bytes;
    npl::exif::ExifLayout l;
    EXPECT_FALSE(npl::exif::ParseExif(c.bytes.data(), c.bytes.size(), l));
    EXPECT_EQ(npl::exif::ReadOrientation(c.bytes.data(), c.bytes.size()), 1);
    EXPECT_FALSE(npl::exif::UpdateTags(c.bytes.data(), c.bytes.size(), 1, 10, 10));
    EXPECT_EQ(c.bytes, before);
  }

  // Counts near 2^32 on the tags themselves: those tags are not used, nothing is written.
  {
    auto e = good;
    put32(e, at.orientationEntry + 4, 0xFFFFFFFFu);
    put32(e, at.widthEntry + 4, 0xFFFFFFFEu);
    put32(e, at.widthEntry + 12 + 4, 0x80000000u);
    put32(e, at.dateEntry + 4, 0xFFFFFFFFu);
    const auto before = e;
    EXPECT_EQ(npl::exif::ReadOrientation(e.data(), e.size()), 1);
    npl::exif::ExifDateTime d;
    EXPECT_FALSE(npl::exif::ReadDateTimeOriginal(e.data(), e.size(), d));
    EXPECT_TRUE(npl::exif::UpdateTags(e.data(), e.size(), 1, 10, 10));
    EXPECT_EQ(e, before);
  }
  // Not Exif at all, or empty.
  const std::uint8_t xmp[] = "http://ns.adobe.com/xap/1.0/";
  EXPECT_EQ(npl::exif::ReadOrientation(xmp, sizeof xmp), 1);
  EXPECT_EQ(npl::exif::ReadOrientation(nullptr, 0), 1);
}

TEST(ExifTags, CaptureDatesThatAreNoDatesAreRefused) {
  for (const char* text : {"0000:00:00 00:00:00", "    :  :     :  :  ", "2021:02:29 10:00:00",
                           "2021:13:01 10:00:00", "2021:01:01 24:00:00", "2021:01:01"}) {
    SCOPED_TRACE(text);
    ExifFields fields;
    fields.dateTimeOriginal = text;
    const auto e = MakeExif(fields);
    npl::exif::ExifDateTime d;
    EXPECT_FALSE(npl::exif::ReadDateTimeOriginal(e.data(), e.size(), d));
  }
  ExifFields fields;
  fields.dateTimeOriginal = "2024:02:29 23:59:59";
  const auto e = MakeExif(fields);
  npl::exif::ExifDateTime d;
  EXPECT_TRUE(npl::exif::ReadDateTimeOriginal(e.data(), e.size(), d));
}

TEST(ExifTags, OrientationsComposeAsTurnsAndMirrors) {
  using npl::exif::ComposeOrientations;
  using npl::exif::QuarterTurnOrientation;
  EXPECT_EQ(ComposeOrientations(6, QuarterTurnOrientation(1)), 3);  // shown upright, turned once more
  EXPECT_EQ(ComposeOrientations(6, QuarterTurnOrientation(3)), 1);
  EXPECT_EQ(ComposeOrientations(8, QuarterTurnOrientation(1)), 1);
  EXPECT_EQ(ComposeOrientations(2, 2), 1);
  EXPECT_EQ(ComposeOrientations(1, 5), 5);
  // Applying an orientation and then the transform that undoes it gives the picture back.
  for (int o = 1; o <= 8; ++o) {
    int undo = 0;
    for (int u = 1; u <= 8; ++u)
      if (ComposeOrientations(o, u) == 1) undo = u;
    ASSERT_NE(undo, 0) << o;
    TJpegGraphic a;
    paint(a, 13, 7);
    TDibGraphic b;
    b.Assign(&a);
    ApplyOrientation(b, o);
    EXPECT_EQ(b.Width(), npl::exif::OrientationSwapsAxes(o) ? 7 : 13) << o;
    ApplyOrientation(b, undo);
    EXPECT_EQ(meanDifference(a, b), 0.0) << o;
  }
}

// --- metadata through a load and a save -------------------------------------------

TEST(JpegMetadata, SaveWritesTheKeptSegmentsWithTheWrittenSize) {
  TempDir dir;
  const std::string path = dir.file("a.jpg");
  writePhoto(path, 64, 48, 90, sampleMarkers(6, 64, 48));
  auto g = load(path);
  ASSERT_EQ(g->Markers.size(), 5u);
  EXPECT_EQ(g->PhotoOrientation(), 6);
  EXPECT_NEAR(g->SourceQuality(), 90, 1);
  EXPECT_FALSE(g->LoadedDamaged());
  const std::vector<Marker> original = g->Markers;

  // A fresh object takes them over; its own size goes into the pixel dimensions.
  TJpegGraphic small;
  small.NewImage(32, 24, ifRgb24, nullptr, 72, 72);
  CarryPhotoMetadata(*g, small);
  small.SaveToFile(dir.file("b.jpg"));
  const std::vector<Marker> written = markersOf(dir.file("b.jpg"));
  ASSERT_EQ(written.size(), original.size());
  for (std::size_t i = 1; i < written.size(); ++i) {
    EXPECT_EQ(written[i].Code, original[i].Code);
    EXPECT_EQ(written[i].Data, original[i].Data);
  }
  npl::exif::ExifLayout l;
  ASSERT_TRUE(npl::exif::ParseExif(written[0].Data.data(), written[0].Data.size(), l));
  EXPECT_EQ(l.Orientation, 6);
  EXPECT_EQ(written[0].Data[l.WidthAt], 32);
  EXPECT_EQ(written[0].Data[l.HeightAt], 24);
}

namespace {

// A stream in memory that counts the calls its reader makes.
class CountingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    ++Seeks;
    return TMemoryStream::Seek(Offset, Origin);
  }
  int Reads = 0, Seeks = 0;
};

}  // namespace

// The catalogue scan reads thousands of headers: a camera photo's header is
// read in one call and parsed in memory; segments that reach beyond the
// first 64 KB are read on in a call or two more (a skipped one passed by a
// seek), and every metadata segment comes out whole, as far as the file goes.
TEST(JpegMetadata, TheHeaderIsReadInOneCallAndLargerOnesInAFewMore) {
  NPL_REQUIRE_TESTDATA();
  {
    const std::vector<std::uint8_t> camera = readBytes((npl_test::testdataDir() / "photos/exif-samples/Canon_40D.jpg").string());
    CountingStream s(camera.data(), camera.size());
    const std::vector<Marker> markers = ReadJpegMetadata(s);
    EXPECT_EQ(s.Reads, 1);
    EXPECT_EQ(s.Seeks, 0);
    TMemoryStream again(camera.data(), camera.size());
    TJpegGraphic photo;
    photo.LoadFromStream(again);
    ASSERT_EQ(markers.size(), photo.Markers.size());
    for (std::size_t i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i].Data, photo.Markers[i].Data);
  }
  TempDir dir;
  std::vector<Marker> big = sampleMarkers(1, 64, 48);
  big[0].Data.resize(40000, 0);  // the Exif with room behind it
  std::vector<std::uint8_t> icc = big[2].Data;
  icc.resize(65533, 0x33);
  big.insert(big.begin() + 2, {0xE2, icc});
  big.insert(big.begin() + 3, {0xE5, std::vector<std::uint8_t>(65533, 0x55)});  // no metadata: skipped
  big.insert(big.begin() + 4, {0xE2, icc});
  writePhoto(dir.file("big.jpg"), 64, 48, 90, big);
  const std::vector<std::uint8_t> file = readBytes(dir.file("big.jpg"));
  std::vector<Marker> expected;
  for (const Marker& m : big)
    if (m.Code != 0xE5) expected.push_back(m);
  CountingStream s(file.data(), file.size());
  const std::vector<Marker> markers = ReadJpegMetadata(s);
  EXPECT_LE(s.Reads, 5);  // about one a 64 KB of its 240 KB header
  EXPECT_LE(s.Seeks, 2);
  ASSERT_EQ(markers.size(), expected.size());
  for (std::size_t i = 0; i < markers.size(); ++i) {
    EXPECT_EQ(markers[i].Code, expected[i].Code);
    if (i > 0) {
      EXPECT_EQ(markers[i].Data, expected[i].Data);  // the Exif got the written size
    }
  }
  // Cut inside the second large profile (behind the skipped segment): what
  // lies before the cut comes out.
  const auto second = std::search(file.begin() + 110000, file.end(), icc.begin(), icc.begin() + 11);
  ASSERT_NE(second, file.end());
  const std::size_t cut = std::size_t(second - file.begin()) + 1000;
  CountingStream part(file.data(), cut);
  EXPECT_EQ(ReadJpegMetadata(part).size(), 3u);
}

TEST(JpegMetadata, UprightLoadTurnsThePictureAndSetsOrientationOne) {
  TempDir dir;
  writePhoto(dir.file("p.jpg"), 64, 48, 95, sampleMarkers(6, 64, 48));
  auto stored = load(dir.file("p.jpg"));
  auto shown = load(dir.file("p.jpg"), true);
  EXPECT_EQ(shown->Width(), 48);
  EXPECT_EQ(shown->Height(), 64);
  EXPECT_EQ(shown->PhotoOrientation(), 1);
  ApplyOrientation(*stored, 6);
  EXPECT_EQ(meanDifference(*stored, *shown), 0.0);
}

TEST(JpegMetadata, HostileExifLeavesThePhotoReadableAndItsBytesAsTheyWere) {
  TempDir dir;
  ExifOffsets at;
  ExifFields fields;
  fields.orientation = 8;
  fields.width = 64;
  fields.height = 48;
  std::vector<std::uint8_t> exif = MakeExif(fields, &at);
  // The Exif directory pointer runs past the segment.
  for (int i = 0; i < 4; ++i) exif[at.exifPointerEntry + 8 + std::size_t(i)] = 0xEE;
  writePhoto(dir.file("h.jpg"), 64, 48, 85, {{0xE1, exif}});
  auto g = load(dir.file("h.jpg"), true);
  EXPECT_EQ(g->Width(), 64);  // not turned: the segment does not parse
  EXPECT_EQ(g->PhotoOrientation(), 1);
  TJpegGraphic copy;
  copy.NewImage(10, 10, ifRgb24, nullptr, 72, 72);
  CarryPhotoMetadata(*g, copy);
  copy.SaveToFile(dir.file("c.jpg"));
  const auto written = markersOf(dir.file("c.jpg"));
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].Data, exif);
}

TEST(JpegMetadata, DamageIsReportedForATruncatedPhoto) {
  TempDir dir;
  writePhoto(dir.file("d.jpg"), 256, 192, 90, {});
  auto bytes = readBytes(dir.file("d.jpg"));
  bytes.resize(bytes.size() / 2);
  {
    std::ofstream out(dir.file("t.jpg"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  auto whole = load(dir.file("d.jpg"));
  EXPECT_FALSE(whole->LoadedDamaged());
  auto cut = load(dir.file("t.jpg"));
  EXPECT_TRUE(cut->LoadedDamaged());
  EXPECT_EQ(cut->Height(), 192);  // what could be decoded, and the rest
  const auto before = readBytes(dir.file("t.jpg"));
  EXPECT_THROW(TurnJpegFileLosslessly(dir.file("t.jpg"), dir.file("t.jpg"), 1), EJpegDamaged);
  EXPECT_EQ(readBytes(dir.file("t.jpg")), before);
}

// An arithmetic-coded photo whose data is corrupt is damaged too, also where
// libjpeg's only complaint is a bad arithmetic code.
namespace {

std::vector<std::uint8_t> arithmeticPhoto(int w, int h) {
  jpeg_compress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> row(std::size_t(w) * 3);  // outside the jump, so that an error frees it
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  cinfo.arith_code = TRUE;
  jpeg_start_compress(&cinfo, TRUE);
  std::uint32_t seed = 7;
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      row[i] = std::uint8_t((i + std::size_t(y) * 5) / 2 + (seed >> 28));
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

struct WarningJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool badArithmeticCode;
};
void onWarningJumpError(j_common_ptr c) { std::longjmp(reinterpret_cast<WarningJump*>(c->err)->jump, 1); }
void onWarning(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_ARITH_BAD_CODE) reinterpret_cast<WarningJump*>(c->err)->badArithmeticCode = true;
}

// Whether libjpeg, decoding the whole picture, finds a bad arithmetic code.
bool libjpegFindsBadArithmeticCode(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct cinfo;
  WarningJump err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onWarningJumpError;
  err.pub.emit_message = onWarning;
  err.badArithmeticCode = false;
  std::vector<std::uint8_t> row;  // outside the jump, so that an error frees it
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  row.resize(std::size_t(cinfo.output_width) * std::size_t(cinfo.output_components));
  JSAMPROW r = row.data();
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, &r, 1);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return err.badArithmeticCode;
}

}  // namespace

TEST(JpegMetadata, BadArithmeticCodeIsDamage) {
  const std::vector<std::uint8_t> photo = arithmeticPhoto(128, 96);  // whole iMCUs, so that it could be turned
  ASSERT_FALSE(photo.empty());
  ASSERT_FALSE(libjpegFindsBadArithmeticCode(photo));
  TempDir dir;
  int corrupt = 0;
  // One byte of the entropy-coded data changed at a time, at many places.
  std::size_t scan = 0;
  for (std::size_t i = 0; i + 1 < photo.size(); ++i)
    if (photo[i] == 0xFF && photo[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  for (std::size_t at = scan + 16; at + 2 < photo.size(); at += 5) {
    for (std::uint8_t value : {0x00, 0x7F}) {
      std::vector<std::uint8_t> bytes = photo;
      bytes[at] = value;
      if (!libjpegFindsBadArithmeticCode(bytes)) continue;
      SCOPED_TRACE(at);
      ++corrupt;
      TJpegGraphic g;
      TMemoryStream s(bytes.data(), bytes.size());
      g.LoadFromStream(s);
      EXPECT_TRUE(g.LoadedDamaged());
      // Damaged data is never turned and written.
      const std::string file = dir.file("a.jpg");
      {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      }
      EXPECT_THROW(TurnJpegFileLosslessly(file, file, 1), EJpegDamaged);
      EXPECT_EQ(readBytes(file), bytes);
    }
  }
  EXPECT_GT(corrupt, 0);
}

// --- lossless turns ----------------------------------------------------------------

TEST(JpegLossless, TurnThenOppositeTurnGivesTheOriginalCoefficientsBack) {
  TempDir dir;
  // 4:2:0, so the iMCU is 16 x 16; 64 x 48 is made of whole iMCUs.
  writePhoto(dir.file("w.jpg"), 64, 48, 92, sampleMarkers(1, 64, 48));
  const auto original = readBytes(dir.file("w.jpg"));
  Coefficients before;
  ASSERT_TRUE(readCoefficients(original, before));

  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("w.jpg"), dir.file("r.jpg"), 1));
  auto turned = load(dir.file("r.jpg"));
  EXPECT_EQ(turned->Width(), 48);
  EXPECT_EQ(turned->Height(), 64);
  // The turned file shows the picture turned, within the JPEG's own error.
  auto plain = load(dir.file("w.jpg"));
  ApplyOrientation(*plain, 6);
  EXPECT_LT(meanDifference(*plain, *turned), 1.5);

  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("r.jpg"), dir.file("r.jpg"), 3));
  Coefficients after;
  ASSERT_TRUE(readCoefficients(readBytes(dir.file("r.jpg")), after));
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(after.height, before.height);
  EXPECT_EQ(after.comps, before.comps);

  // Two half turns are the identity as well.
  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("w.jpg"), dir.file("q.jpg"), 2));
  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("q.jpg"), dir.file("q.jpg"), 2));
  Coefficients back;
  ASSERT_TRUE(readCoefficients(readBytes(dir.file("q.jpg")), back));
  EXPECT_EQ(back.comps, before.comps);
  // The metadata came along; the comment and ICC profile byte for byte.
  const auto markers = markersOf(dir.file("r.jpg"));
  const auto source = markersOf(dir.file("w.jpg"));
  ASSERT_EQ(markers.size(), source.size());
  for (std::size_t i = 1; i < markers.size(); ++i) EXPECT_EQ(markers[i].Data, source[i].Data);
}

TEST(JpegLossless, OrientationSixTurnedRightIsTheUprightPictureTurnedOnceMoreWithOrientationOne) {
  TempDir dir;
  // Stored sideways (64 x 48) with orientation 6: shown as 48 x 64.
  writePhoto(dir.file("s.jpg"), 64, 48, 92, sampleMarkers(6, 64, 48));
  auto shown = load(dir.file("s.jpg"), true);
  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("s.jpg"), dir.file("s.jpg"), 1));
  auto result = load(dir.file("s.jpg"));
  EXPECT_EQ(result->PhotoOrientation(), 1);
  ApplyOrientation(*shown, 6);
  EXPECT_EQ(result->Width(), shown->Width());
  EXPECT_LT(meanDifference(*shown, *result), 1.5);
  npl::exif::ExifLayout l;
  const auto markers = markersOf(dir.file("s.jpg"));
  ASSERT_TRUE(npl::exif::ParseExif(markers[0].Data.data(), markers[0].Data.size(), l));
  EXPECT_EQ(markers[0].Data[l.WidthAt], 64);
  EXPECT_EQ(markers[0].Data[l.HeightAt], 48);
}

TEST(JpegLossless, EveryOrientationIsWrittenUprightInTheDctDomain) {
  TempDir dir;
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    writePhoto(dir.file("o.jpg"), 64, 48, 92, sampleMarkers(o, 64, 48));
    auto shown = load(dir.file("o.jpg"), true);
    ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("o.jpg"), dir.file("u.jpg"), 0));
    auto result = load(dir.file("u.jpg"));
    EXPECT_EQ(result->PhotoOrientation(), 1);
    EXPECT_LT(meanDifference(*shown, *result), 1.5);
  }
}

// --- the Exif thumbnail and XMP follow the turn -----------------------------------------

namespace {

std::vector<std::uint8_t> jpegBytes(TJpegGraphic& g) {
  TMemoryStream s;
  g.SaveToStream(s);
  return s.Bytes();
}

// The photo's markers with a 16 x 12 thumbnail of its picture in IFD 1 and
// an XMP packet naming the orientation both ways it may be written.
std::vector<Marker> markersWithThumbnail(int orientation, bool bigEndian) {
  TJpegGraphic thumb;
  paint(thumb, 16, 12);
  ExifFields fields;
  fields.bigEndian = bigEndian;
  fields.orientation = orientation;
  fields.width = 64;
  fields.height = 48;
  fields.thumbnail = jpegBytes(thumb);
  const std::string o = std::to_string(orientation);
  const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/") + '\0' +
                          "<rdf:Description tiff:Orientation=\"" + o + "\"/><tiff:Orientation>" + o +
                          "</tiff:Orientation>";
  return {{0xE1, MakeExif(fields)}, {0xE1, std::vector<std::uint8_t>(xmp.begin(), xmp.end())}};
}

// The IFD 1 thumbnail of the Exif among markers, decoded; nothing without one.
std::unique_ptr<TJpegGraphic> thumbnailOf(const std::vector<Marker>& markers) {
  const Marker* exif = FindExifMarker(markers);
  npl::exif::ExifThumbnail th;
  if (!exif || !npl::exif::FindThumbnail(exif->Data.data(), exif->Data.size(), th) || th.JpegAt == 0) return nullptr;
  auto g = std::make_unique<TJpegGraphic>();
  TMemoryStream s(exif->Data.data() + th.JpegAt, th.JpegSize);
  g->LoadFromStream(s);
  return g;
}

std::string xmpOf(const std::vector<Marker>& markers) {
  for (const Marker& m : markers)
    if (npl::exif::IsXmpPayload(m.Data.data(), m.Data.size())) return std::string(m.Data.begin(), m.Data.end());
  return {};
}

}  // namespace

// A turn (lossless, or the load that turns the picture upright) turns the
// thumbnail with the photo: it shows what the photo now shows, at the new
// proportions, and XMP says orientation 1 as Exif does.
TEST(JpegLossless, TheExifThumbnailAndXmpOrientationFollowTheTurn) {
  TempDir dir;
  for (bool big : {false, true})
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE("orientation " + std::to_string(o) + (big ? " MM" : " II"));
      writePhoto(dir.file("t.jpg"), 64, 48, 92, markersWithThumbnail(o, big));
      auto original = thumbnailOf(markersOf(dir.file("t.jpg")));
      ASSERT_TRUE(original);
      // What the photo shows after a quarter turn to the right.
      auto expected = std::make_unique<TJpegGraphic>();
      expected->Assign(original.get());
      ApplyOrientation(*expected, o);
      auto upright = std::make_unique<TJpegGraphic>();
      upright->Assign(expected.get());
      ApplyOrientation(*expected, 6);

      ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("t.jpg"), dir.file("r.jpg"), 1));
      const auto markers = markersOf(dir.file("r.jpg"));
      auto turned = thumbnailOf(markers);
      ASSERT_TRUE(turned);
      auto photo = load(dir.file("r.jpg"));
      EXPECT_EQ(turned->Width() * photo->Height(), turned->Height() * photo->Width());
      ASSERT_EQ(turned->Width(), expected->Width());
      ASSERT_EQ(turned->Height(), expected->Height());
      EXPECT_LT(meanDifference(*turned, *expected), 4.0);
      const std::string xmp = xmpOf(markers);
      EXPECT_NE(xmp.find("tiff:Orientation=\"1\""), std::string::npos) << xmp;
      EXPECT_NE(xmp.find("<tiff:Orientation>1</tiff:Orientation>"), std::string::npos) << xmp;

      // Loaded upright, the kept thumbnail is upright as well.
      auto shown = load(dir.file("t.jpg"), true);
      auto kept = thumbnailOf(shown->Markers);
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->Width() > kept->Height(), shown->Width() > shown->Height());
      ASSERT_EQ(kept->Width(), upright->Width());
      EXPECT_LT(meanDifference(*kept, *upright), 4.0);
      EXPECT_NE(xmpOf(shown->Markers).find("tiff:Orientation=\"1\""), std::string::npos);
    }
}

// A thumbnail that is no JPEG the library reads, or a turn by an angle that
// is no quarter, cannot be turned: IFD 1 and its bytes are removed, and the
// rest of the Exif stays sound.
TEST(JpegLossless, AThumbnailThatCannotBeTurnedIsRemoved) {
  TempDir dir;
  ExifFields fields;
  fields.orientation = 1;
  fields.width = 64;
  fields.height = 48;
  fields.thumbnail.assign(300, 0x42);
  writePhoto(dir.file("b.jpg"), 64, 48, 92, {{0xE1, MakeExif(fields)}});
  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("b.jpg"), dir.file("b.jpg"), 1));
  const auto markers = markersOf(dir.file("b.jpg"));
  ASSERT_FALSE(markers.empty());
  npl::exif::ExifThumbnail th;
  EXPECT_FALSE(npl::exif::FindThumbnail(markers[0].Data.data(), markers[0].Data.size(), th));
  EXPECT_LT(markers[0].Data.size(), MakeExif(fields).size() - 300);
  npl::exif::ExifLayout l;
  ASSERT_TRUE(npl::exif::ParseExif(markers[0].Data.data(), markers[0].Data.size(), l));
  EXPECT_EQ(markers[0].Data[l.WidthAt], 48);

  TJpegGraphic g;
  paint(g, 64, 48);
  g.Markers = markersWithThumbnail(1, false);
  PhotoTurned(g, 0);
  EXPECT_FALSE(thumbnailOf(g.Markers));
}

namespace {

// A photo of Width x Height: 4:4:4 made by ImageMagick, 4:2:0 by the
// library's own writer.
void writeSampledPhoto(const std::string& path, int w, int h, bool full444) {
  if (!full444) {
    writePhoto(path, w, h, 92, sampleMarkers(1, w, h));
    return;
  }
  const std::string command = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                              " gradient:red-blue -swirl 160 -sampling-factor 1x1 -quality 92 '" + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The coefficients of a picture turned by QuarterTurns x 90 degrees
// clockwise, worked out by hand: each block moves on the grid, a quarter
// turn transposes it, and a frequency that is odd along an axis the turn
// reverses changes its sign.
Coefficients turnedByHand(const Coefficients& c, int quarterTurns) {
  Coefficients t;
  const bool swap = quarterTurns % 2 == 1;
  t.width = swap ? c.height : c.width;
  t.height = swap ? c.width : c.height;
  for (std::size_t ci = 0; ci < c.comps.size(); ++ci) {
    const int sw = c.blockWidths[ci], sh = c.blockHeights[ci];
    const int dw = swap ? sh : sw, dh = swap ? sw : sh;
    t.blockWidths.push_back(dw);
    t.blockHeights.push_back(dh);
    std::vector<JCOEF> out;
    for (int dy = 0; dy < dh; ++dy)
      for (int dx = 0; dx < dw; ++dx) {
        int sx = dx, sy = dy;
        if (quarterTurns == 1) sx = dy, sy = sh - 1 - dx;
        if (quarterTurns == 2) sx = sw - 1 - dx, sy = sh - 1 - dy;
        if (quarterTurns == 3) sx = sw - 1 - dy, sy = dx;
        const JCOEF* in = &c.comps[ci][(std::size_t(sy) * std::size_t(sw) + std::size_t(sx)) * DCTSIZE2];
        for (int r = 0; r < DCTSIZE; ++r)
          for (int k = 0; k < DCTSIZE; ++k) {
            const JCOEF v = swap ? in[k * DCTSIZE + r] : in[r * DCTSIZE + k];
            const bool negate = quarterTurns == 1 ? (k & 1) : quarterTurns == 3 ? (r & 1) : ((r + k) & 1);
            out.push_back(JCOEF(negate ? -v : v));
          }
      }
    t.comps.push_back(std::move(out));
  }
  return t;
}

int largestDifference(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 256;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < 3 * a.Width(); ++i) most = std::max(most, std::abs(a.ScanLine(y)[i] - b.ScanLine(y)[i]));
  return most;
}

}  // namespace

// A turn is lossless wherever the picture's partial blocks stay at the right
// and bottom of the result, where the decoder crops them: a quarter turn
// right needs the height in whole iMCUs, one left the width, a half turn
// both. A turn that can be made holds the photo's coefficients turned by
// hand (its decode is the photo's decode turned, up to the decoder's
// rounding), and the opposite turn gives every coefficient back; one that
// cannot is left to the caller with the file untouched.
TEST(JpegLossless, TurnsWhereverThePartialBlocksEndAtTheRightOrBottom) {
  TempDir dir;
  const struct {
    int W, H;
    bool Full444;
    int QuarterTurns;
    bool Lossless;
  } cases[] = {
      {450, 600, true, 1, true},     {450, 600, true, 3, false},    {450, 600, true, 2, false},
      {600, 450, true, 3, true},     {600, 450, true, 1, false},    {1800, 1200, false, 1, true},
      {1800, 1200, false, 3, false}, {1800, 1200, false, 2, false}, {1200, 1800, false, 3, true},
      {1792, 1200, false, 2, true},  {100, 64, false, 1, true},     {100, 72, false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + (c.Full444 ? " 4:4:4" : " 4:2:0") + " turned " +
                 std::to_string(c.QuarterTurns));
    const std::string source = dir.file("p.jpg"), turnedFile = dir.file("t.jpg");
    writeSampledPhoto(source, c.W, c.H, c.Full444);
    const auto before = readBytes(source);
    std::remove(turnedFile.c_str());
    ASSERT_EQ(TurnJpegFileLosslessly(source, turnedFile, c.QuarterTurns), c.Lossless);
    EXPECT_EQ(readBytes(source), before);
    if (!c.Lossless) {
      EXPECT_FALSE(fs::exists(turnedFile));
      continue;
    }
    Coefficients original, turned, back;
    ASSERT_TRUE(readCoefficients(before, original));
    ASSERT_TRUE(readCoefficients(readBytes(turnedFile), turned));
    const Coefficients byHand = turnedByHand(original, c.QuarterTurns);
    EXPECT_EQ(turned.width, byHand.width);
    EXPECT_EQ(turned.height, byHand.height);
    EXPECT_EQ(turned.blockWidths, byHand.blockWidths);
    EXPECT_TRUE(turned.comps == byHand.comps);
    // Decoded, it is the photo's decode turned, up to the rounding of the
    // decoder's passes (a re-encode differs by tens).
    auto shown = load(source);
    ApplyOrientation(*shown, npl::exif::QuarterTurnOrientation(c.QuarterTurns));
    const int most = largestDifference(*shown, *load(turnedFile));
    EXPECT_LE(most, 4);
    ASSERT_TRUE(TurnJpegFileLosslessly(turnedFile, turnedFile, 4 - c.QuarterTurns));
    ASSERT_TRUE(readCoefficients(readBytes(turnedFile), back));
    EXPECT_EQ(back.width, c.W);
    EXPECT_EQ(back.height, c.H);
    EXPECT_TRUE(back.comps == original.comps);
  }
}

namespace {

// Every segment before the first scan: its code and payload, in file order.
std::vector<Marker> segmentsOf(const std::vector<std::uint8_t>& b) {
  std::vector<Marker> out;
  for (std::size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF && b[at + 1] != 0xDA;) {
    const std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
    if (length < 2 || at + 2 + length > b.size()) break;
    out.push_back({b[at + 1], std::vector<std::uint8_t>(b.begin() + long(at) + 4, b.begin() + long(at + 2 + length))});
    at += 2 + length;
  }
  return out;
}

std::vector<std::uint8_t> payload(const char* text, std::size_t size) {
  std::vector<std::uint8_t> p(text, text + std::strlen(text) + 1);
  p.resize(size, 0x5C);
  return p;
}

}  // namespace

// A lossless turn keeps every segment it does not rewrite: a camera's data
// in APP0 and APP12 (older Olympus and Sony cameras) stays byte for byte, in
// its place among the others, and the file has one JFIF header of its own.
TEST(JpegLossless, ATurnKeepsTheSegmentsItDoesNotRewrite) {
  TempDir dir;
  std::vector<Marker> markers = sampleMarkers(1, 64, 48);
  markers.insert(markers.begin() + 1, {0xEC, payload("OLYMPUS OPTICAL CO.,LTD", 600)});
  markers.insert(markers.begin(), {0xE0, payload("SONY DSC", 40)});
  markers.push_back({0xEA, payload("Ducky", 20)});
  writePhoto(dir.file("c.jpg"), 64, 48, 92, markers);
  ASSERT_TRUE(TurnJpegFileLosslessly(dir.file("c.jpg"), dir.file("r.jpg"), 1));
  std::vector<Marker> kept, jfif;
  for (const Marker& m : segmentsOf(readBytes(dir.file("r.jpg")))) {
    if (m.Code == 0xE0 && m.Data.size() >= 5 && std::memcmp(m.Data.data(), "JFIF", 5) == 0)
      jfif.push_back(m);
    else if ((m.Code >= 0xE0 && m.Code <= 0xEF) || m.Code == 0xFE)
      kept.push_back(m);
  }
  ASSERT_EQ(jfif.size(), 1u);
  EXPECT_EQ(jfif[0].Data[7], 1);  // dots per inch, 72 x 72
  EXPECT_EQ(jfif[0].Data[9], 72);
  EXPECT_EQ(jfif[0].Data[11], 72);
  ASSERT_EQ(kept.size(), markers.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i].Code, markers[i].Code);
    if (markers[i].Code != 0xE1) {
      EXPECT_EQ(kept[i].Data, markers[i].Data);  // Exif and XMP say orientation 1
    }
  }
}

TEST(JpegLossless, PictureOfPartialBlocksIsLeftToTheCaller) {
  TempDir dir;
  writePhoto(dir.file("p.jpg"), 100, 75, 95, {});
  const auto before = readBytes(dir.file("p.jpg"));
  EXPECT_FALSE(TurnJpegFileLosslessly(dir.file("p.jpg"), dir.file("p.jpg"), 1));
  EXPECT_EQ(readBytes(dir.file("p.jpg")), before);
}

TEST(JpegLossless, QualityEstimateFollowsTheWriter) {
  TempDir dir;
  for (int q : {50, 75, 80, 92, 95, 100}) {
    writePhoto(dir.file("q.jpg"), 32, 32, q, {});
    EXPECT_EQ(load(dir.file("q.jpg"))->SourceQuality(), q);
  }
}

// --- the eight orientations of the test corpus -----------------------------------------

TEST(JpegOrientation, EveryOrientationOfTheCorpusLoadsUpright) {
  NPL_REQUIRE_TESTDATA();
  const fs::path folder = npl_test::testdataDir() / "photos" / "exif-orientation-examples";
  if (!fs::exists(folder / "Landscape_1.jpg")) GTEST_SKIP() << "orientation examples missing";
  TJpegGraphic reference;
  reference.LoadScaleDenominator = 4;
  reference.LoadFromFile((folder / "Landscape_1.jpg").string());
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    TJpegGraphic g;
    g.LoadScaleDenominator = 4;
    g.LoadUpright = true;
    g.LoadFromFile((folder / ("Landscape_" + std::to_string(o) + ".jpg")).string());
    EXPECT_LT(meanDifference(reference, g), 6.0);
  }
}
