#include "formats/jpeg_codec.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstring>
#include <exception>

namespace npl::jpeg {

namespace {

constexpr std::size_t kBufferSize = 4096;

// libjpeg's error manager plus our frame. Lives on the heap beside the
// libjpeg object for one read or write.
struct ErrorFrame {
  jpeg_error_mgr pub;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::exception_ptr pending;  // an exception of our reader or writer
};

ErrorFrame& frameOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorFrame*>(cinfo->err); }

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  ErrorFrame& e = frameOf(cinfo);
  if (e.message[0] == '\0') (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

// Warnings are counted only; trace messages are off. Nothing is printed.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}
void outputMessage(j_common_ptr) {}

void initErrorFrame(ErrorFrame& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = errorExit;
  e.pub.emit_message = emitMessage;
  e.pub.output_message = outputMessage;
  e.pub.trace_level = 0;
  e.message[0] = '\0';
}

// The one place that catches libjpeg's longjmp. It holds no objects with
// destructors, and neither may the callable (it only calls libjpeg).
template <class F>
__attribute__((noinline)) bool guarded(ErrorFrame& e, F&& call) {
  if (setjmp(e.jump) != 0) return false;
  call();
  return true;
}

// After a failed frame: our own exception comes back as it was, libjpeg's
// error becomes a LibraryError with libjpeg's text.
[[noreturn]] void raise(ErrorFrame& e) {
  if (e.pending) {
    std::exception_ptr p = e.pending;
    e.pending = nullptr;
    std::rethrow_exception(p);
  }
  throw LibraryError(e.message[0] ? e.message : "JPEG library error");
}

// Our fatal error with our own text (raised from inside a libjpeg callback).
[[noreturn]] void failWith(j_common_ptr cinfo, const char* text) {
  ErrorFrame& e = frameOf(cinfo);
  std::snprintf(e.message, sizeof e.message, "%s", text);
  std::longjmp(e.jump, 1);
}

// --- source manager over a ByteReader --------------------------------------

struct Source {
  jpeg_source_mgr pub;  // first
  ByteReader* input;
  bool startOfFile;
  JOCTET buffer[kBufferSize];
};

void initSource(j_decompress_ptr cinfo) {
  reinterpret_cast<Source*>(cinfo->src)->startOfFile = true;
}

boolean fillInputBuffer(j_decompress_ptr cinfo) {
  Source* src = reinterpret_cast<Source*>(cinfo->src);
  ErrorFrame& e = frameOf(reinterpret_cast<j_common_ptr>(cinfo));
  std::size_t n = 0;
  try {
    n = src->input->read(src->buffer, kBufferSize);
  } catch (...) {
    e.pending = std::current_exception();
  }
  if (e.pending) ERREXIT(cinfo, JERR_FILE_READ);
  if (n == 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    // The data ended early: warn and end the image with a fake EOI marker,
    // so that what was decoded so far is kept.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  src->startOfFile = false;
  return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  std::size_t n = static_cast<std::size_t>(count);
  while (n > src->bytes_in_buffer) {
    n -= src->bytes_in_buffer;
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

void termSource(j_decompress_ptr) {}

// --- destination manager over a ByteWriter ---------------------------------

struct Destination {
  jpeg_destination_mgr pub;  // first
  ByteWriter* output;
  JOCTET buffer[kBufferSize];
};

void initDestination(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->pub.next_output_byte = d->buffer;
  d->pub.free_in_buffer = kBufferSize;
}

void writeOut(j_compress_ptr cinfo, std::size_t count) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  ErrorFrame& e = frameOf(reinterpret_cast<j_common_ptr>(cinfo));
  try {
    if (count) d->output->write(d->buffer, count);
  } catch (...) {
    e.pending = std::current_exception();
  }
  if (e.pending) ERREXIT(cinfo, JERR_FILE_WRITE);
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
  writeOut(cinfo, kBufferSize);
  initDestination(cinfo);
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  Destination* d = reinterpret_cast<Destination*>(cinfo->dest);
  writeOut(cinfo, kBufferSize - d->pub.free_in_buffer);
}

// A hostile progressive file can hold a huge number of tiny scans.
struct ScanGuard {
  jpeg_progress_mgr pub;  // first
};

void monitorScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxProgressiveScans)
    failWith(cinfo, "Too many scans in the JPEG file");
}

J_COLOR_SPACE outputSpace(RowLayout layout) {
  switch (layout) {
    case RowLayout::Gray: return JCS_GRAYSCALE;
    case RowLayout::Bgr: return JCS_EXT_BGR;
    case RowLayout::Rgb: return JCS_RGB;
    case RowLayout::Cmyk: return JCS_CMYK;
  }
  return JCS_EXT_BGR;
}

FileColorSpace fileSpace(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_UNKNOWN: return FileColorSpace::Unknown;
    case JCS_GRAYSCALE: return FileColorSpace::Gray;
    case JCS_RGB: return FileColorSpace::Rgb;
    case JCS_YCbCr: return FileColorSpace::YCbCr;
    case JCS_CMYK: return FileColorSpace::Cmyk;
    case JCS_YCCK: return FileColorSpace::Ycck;
    default: return FileColorSpace::Other;
  }
}

}  // namespace

int BytesPerPixel(RowLayout Layout) {
  switch (Layout) {
    case RowLayout::Gray: return 1;
    case RowLayout::Cmyk: return 4;
    default: return 3;
  }
}

// --- decoder -------------------------------------------------------------------

struct Decoder::State {
  ErrorFrame err;
  jpeg_decompress_struct cinfo;
  Source src;
  ScanGuard scans;
  HeaderInfo header;
  bool created = false;
};

Decoder::Decoder(ByteReader& Input) : S(std::make_unique<State>()) {
  State& s = *S;
  initErrorFrame(s.err);
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = &s.err.pub;
  if (!guarded(s.err, [&] { jpeg_create_decompress(&s.cinfo); })) raise(s.err);
  s.created = true;
  s.src.pub.init_source = initSource;
  s.src.pub.fill_input_buffer = fillInputBuffer;
  s.src.pub.skip_input_data = skipInputData;
  s.src.pub.resync_to_restart = jpeg_resync_to_restart;
  s.src.pub.term_source = termSource;
  s.src.pub.bytes_in_buffer = 0;
  s.src.pub.next_input_byte = nullptr;
  s.src.input = &Input;
  s.src.startOfFile = true;
  s.cinfo.src = &s.src.pub;
  std::memset(&s.scans, 0, sizeof s.scans);
  s.scans.pub.progress_monitor = monitorScans;
  s.cinfo.progress = &s.scans.pub;
}

Decoder::~Decoder() {
  if (S && S->created) jpeg_destroy_decompress(&S->cinfo);  // cannot fail
}

const HeaderInfo& Decoder::ReadHeader() {
  State& s = *S;
  if (!guarded(s.err, [&] { jpeg_read_header(&s.cinfo, TRUE); })) raise(s.err);
  HeaderInfo& h = s.header;
  h.Width = static_cast<int>(s.cinfo.image_width);
  h.Height = static_cast<int>(s.cinfo.image_height);
  h.Components = s.cinfo.num_components;
  h.ColorSpace = fileSpace(s.cinfo.jpeg_color_space);
  h.DensityUnit = s.cinfo.density_unit;
  h.XDensity = s.cinfo.X_density;
  h.YDensity = s.cinfo.Y_density;
  h.Progressive = s.cinfo.progressive_mode != 0;
  return h;
}

void Decoder::SetScale(unsigned Numerator, unsigned Denominator) {
  S->cinfo.scale_num = Numerator;
  S->cinfo.scale_denom = Denominator ? Denominator : 1;
}

void Decoder::CalcOutputSize(RowLayout Layout, int& Width, int& Height) {
  State& s = *S;
  s.cinfo.out_color_space = outputSpace(Layout);
  if (!guarded(s.err, [&] { jpeg_calc_output_dimensions(&s.cinfo); })) raise(s.err);
  Width = static_cast<int>(s.cinfo.output_width);
  Height = static_cast<int>(s.cinfo.output_height);
}

void Decoder::SetMemoryLimit(std::uint64_t Bytes) {
  const std::uint64_t cap = static_cast<std::uint64_t>(static_cast<unsigned long>(-1) >> 1);
  S->cinfo.mem->max_memory_to_use = static_cast<long>(Bytes > cap ? cap : Bytes);
}

FrameShape Decoder::Shape() const {
  const jpeg_decompress_struct& c = S->cinfo;
  FrameShape shape;
  shape.Width = static_cast<int>(c.image_width);
  shape.Height = static_cast<int>(c.image_height);
  shape.Components = c.num_components;
  for (int i = 0; i < c.num_components && i < 4 && c.comp_info; ++i) {
    shape.HSamp[i] = c.comp_info[i].h_samp_factor;
    shape.VSamp[i] = c.comp_info[i].v_samp_factor;
  }
  shape.MultiScan = c.progressive_mode || c.comps_in_scan < c.num_components;
  return shape;
}

void Decoder::Start(RowLayout Layout) {
  State& s = *S;
  s.cinfo.out_color_space = outputSpace(Layout);
  if (!guarded(s.err, [&] { jpeg_start_decompress(&s.cinfo); })) raise(s.err);
}

int Decoder::OutputWidth() const { return static_cast<int>(S->cinfo.output_width); }
int Decoder::OutputHeight() const { return static_cast<int>(S->cinfo.output_height); }
int Decoder::OutputComponents() const { return S->cinfo.output_components; }
int Decoder::OutputScanline() const { return static_cast<int>(S->cinfo.output_scanline); }

int Decoder::ReadRows(std::uint8_t* const* Rows, int Count) {
  State& s = *S;
  int done = 0;
  while (done < Count && s.cinfo.output_scanline < s.cinfo.output_height) {
    JDIMENSION got = 0;
    JSAMPARRAY rows = const_cast<JSAMPARRAY>(Rows + done);
    const JDIMENSION want = static_cast<JDIMENSION>(Count - done);
    if (!guarded(s.err, [&] { got = jpeg_read_scanlines(&s.cinfo, rows, want); })) raise(s.err);
    if (got == 0) break;  // suspension cannot happen with our source; stay safe
    done += static_cast<int>(got);
  }
  return done;
}

void Decoder::Finish() {
  State& s = *S;
  if (!guarded(s.err, [&] { jpeg_finish_decompress(&s.cinfo); })) raise(s.err);
}

long Decoder::Warnings() const { return S->err.pub.num_warnings; }

// --- encoder -------------------------------------------------------------------

struct Encoder::State {
  ErrorFrame err;
  jpeg_compress_struct cinfo;
  Destination dest;
  bool created = false;
};

Encoder::Encoder(ByteWriter& Output, const EncodeSettings& Settings) : S(std::make_unique<State>()) {
  State& s = *S;
  initErrorFrame(s.err);
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = &s.err.pub;
  if (!guarded(s.err, [&] { jpeg_create_compress(&s.cinfo); })) raise(s.err);
  s.created = true;
  s.dest.pub.init_destination = initDestination;
  s.dest.pub.empty_output_buffer = emptyOutputBuffer;
  s.dest.pub.term_destination = termDestination;
  s.dest.output = &Output;
  s.cinfo.dest = &s.dest.pub;

  s.cinfo.image_width = static_cast<JDIMENSION>(Settings.Width);
  s.cinfo.image_height = static_cast<JDIMENSION>(Settings.Height);
  s.cinfo.input_components = BytesPerPixel(Settings.Layout);
  s.cinfo.in_color_space = outputSpace(Settings.Layout);
  const bool ok = guarded(s.err, [&] {
    jpeg_set_defaults(&s.cinfo);
    s.cinfo.density_unit = static_cast<UINT8>(Settings.DensityUnit);
    s.cinfo.X_density = Settings.XDensity;
    s.cinfo.Y_density = Settings.YDensity;
    jpeg_set_quality(&s.cinfo, Settings.Quality, TRUE);
    if (Settings.Progressive) jpeg_simple_progression(&s.cinfo);
    s.cinfo.optimize_coding = Settings.OptimizeCoding ? TRUE : FALSE;
    jpeg_start_compress(&s.cinfo, TRUE);
  });
  if (!ok) raise(s.err);
}

Encoder::~Encoder() {
  if (S && S->created) jpeg_destroy_compress(&S->cinfo);
}

void Encoder::WriteRows(const std::uint8_t* const* Rows, int Count) {
  State& s = *S;
  JSAMPARRAY rows = const_cast<JSAMPARRAY>(Rows);
  const JDIMENSION n = static_cast<JDIMENSION>(Count);
  if (!guarded(s.err, [&] { jpeg_write_scanlines(&s.cinfo, rows, n); })) raise(s.err);
}

void Encoder::Finish() {
  State& s = *S;
  if (!guarded(s.err, [&] { jpeg_finish_compress(&s.cinfo); })) raise(s.err);
}

}  // namespace npl::jpeg
