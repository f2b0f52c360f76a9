#include "imaging/formats/jpeg_codec.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace npl::jpeg {

namespace {

// Bytes per read of the file and per write of the result: a photo of a few
// megabytes in tens of calls rather than a thousand.
constexpr std::size_t kBufferSize = 64 * 1024;

// libjpeg's error manager plus our frame. Lives on the heap beside the
// libjpeg object for one read or write.
struct ErrorFrame {
  jpeg_error_mgr pub;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  std::exception_ptr pending;  // an exception of our reader or writer
  bool damaged;                // a warning about damaged data was issued
  bool refused;                // the data was refused as damaged (message holds why)
};

ErrorFrame& frameOf(j_common_ptr cinfo) { return *reinterpret_cast<ErrorFrame*>(cinfo->err); }

[[noreturn]] void errorExit(j_common_ptr cinfo) {
  ErrorFrame& e = frameOf(cinfo);
  if (e.message[0] == '\0') (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

// The warnings that mean the picture's data is damaged (as opposed to
// harmless oddities of its header markers).
bool isDamageWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:          // premature end of the data
    case JWRN_HIT_MARKER:        // corrupt data: premature end of a data segment
    case JWRN_EXTRANEOUS_DATA:   // corrupt data: extraneous bytes before a marker
    case JWRN_HUFF_BAD_CODE:     // corrupt data: bad Huffman code
    case JWRN_ARITH_BAD_CODE:    // corrupt data: bad arithmetic code
    case JWRN_MUST_RESYNC:       // corrupt data: restart marker lost
    case JWRN_NOT_SEQUENTIAL:    // invalid SOS parameters for a sequential file
    case JWRN_BOGUS_PROGRESSION: // inconsistent progression sequence
      return true;
    default:
      return false;
  }
}

// Warnings are counted (and damage noted) only; trace messages are off.
// Nothing is printed.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  cinfo->err->num_warnings++;
  if (isDamageWarning(cinfo->err->msg_code)) frameOf(cinfo).damaged = true;
}
void outputMessage(j_common_ptr) {}

void initErrorFrame(ErrorFrame& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = errorExit;
  e.pub.emit_message = emitMessage;
  e.pub.output_message = outputMessage;
  e.pub.trace_level = 0;
  e.message[0] = '\0';
  e.damaged = false;
  e.refused = false;
}

// The program's one place that catches libjpeg's longjmp (the photos, their
// lossless turns and the shell's thumbnails all decode through this layer).
// It holds no objects with destructors, and neither may the callable (it only
// calls libjpeg).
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
  if (e.refused) throw DamagedData(e.message);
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

// A hostile progressive file can hold a huge number of tiny scans, each of
// them a pass over the blocks it covers. libjpeg calls the monitor before it
// reads each piece of data, so a scan is charged once its header is read and
// before any of its data is decoded.
struct ScanGuard {
  jpeg_progress_mgr pub;  // first
  int scan;               // the last scan charged
  std::uint64_t passes;   // blocks decoded or to be decoded, summed over the scans so far
  std::uint64_t budget;   // 0 until the first scan
};

void monitorScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  ScanGuard& g = *reinterpret_cast<ScanGuard*>(cinfo->progress);
  if (d->input_scan_number == g.scan || d->comps_in_scan < 1) return;
  g.scan = d->input_scan_number;
  if (g.budget == 0) {
    std::uint64_t blocks = 0;
    for (int ci = 0; ci < d->num_components; ++ci)
      blocks += std::uint64_t(d->comp_info[ci].width_in_blocks) * d->comp_info[ci].height_in_blocks;
    g.budget = std::max<std::uint64_t>(blocks, 1) * kScanPassesPerBlock;
  }
  g.passes += std::uint64_t(d->MCUs_per_row) * d->MCU_rows_in_scan * std::uint64_t(d->blocks_in_MCU);
  if (d->input_scan_number > kMaxProgressiveScans || g.passes > g.budget) {
    ErrorFrame& e = frameOf(cinfo);
    e.refused = true;
    failWith(cinfo, "The JPEG data is damaged");
  }
}

void attachSource(jpeg_decompress_struct& cinfo, Source& src, ScanGuard& scans, ByteReader& input) {
  src.pub.init_source = initSource;
  src.pub.fill_input_buffer = fillInputBuffer;
  src.pub.skip_input_data = skipInputData;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = termSource;
  src.pub.bytes_in_buffer = 0;
  src.pub.next_input_byte = nullptr;
  src.input = &input;
  src.startOfFile = true;
  cinfo.src = &src.pub;
  std::memset(&scans, 0, sizeof scans);
  scans.pub.progress_monitor = monitorScans;
  scans.scan = 0;
  scans.passes = 0;
  scans.budget = 0;
  cinfo.progress = &scans.pub;
}

void attachDestination(jpeg_compress_struct& cinfo, Destination& dest, ByteWriter& output) {
  dest.pub.init_destination = initDestination;
  dest.pub.empty_output_buffer = emptyOutputBuffer;
  dest.pub.term_destination = termDestination;
  dest.output = &output;
  cinfo.dest = &dest.pub;
}

long memoryCap(std::uint64_t Bytes) {
  const std::uint64_t cap = static_cast<std::uint64_t>(static_cast<unsigned long>(-1) >> 1);
  return static_cast<long>(Bytes > cap ? cap : Bytes);
}

J_COLOR_SPACE outputSpace(RowLayout layout) {
  switch (layout) {
    case RowLayout::Gray: return JCS_GRAYSCALE;
    case RowLayout::Bgr: return JCS_EXT_BGR;
    case RowLayout::Rgb: return JCS_RGB;
    case RowLayout::Cmyk: return JCS_CMYK;
    case RowLayout::Rgb32:
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return JCS_EXT_BGRX;  // libjpeg-turbo sets the padding byte to 0xFF
#else
      return JCS_EXT_XRGB;
#endif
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
    case RowLayout::Cmyk:
    case RowLayout::Rgb32: return 4;
    default: return 3;
  }
}

bool IsMetadataMarker(int Code) {
  return Code == JPEG_APP0 + 1 || Code == JPEG_APP0 + 2 || Code == JPEG_APP0 + 13 || Code == JPEG_COM;
}

namespace {
// The identifiers the known payloads start with (their terminating zero included).
template <std::size_t N>
bool startsWith(const std::uint8_t* Data, std::size_t Size, const char (&Id)[N]) {
  return Size >= N && std::memcmp(Data, Id, N) == 0;
}
// As many bytes as the longest identifier takes.
constexpr std::size_t kIdentifierBytes = 40;
}  // namespace

bool CarriesKnownMetadata(int Code, const std::uint8_t* Data, std::size_t Size) {
  if (!Data || Size == 0) return false;
  switch (Code) {
    case JPEG_APP0 + 1:
      return startsWith(Data, Size, "Exif\0") || startsWith(Data, Size, "http://ns.adobe.com/xap/1.0/") ||
             startsWith(Data, Size, "http://ns.adobe.com/xmp/extension/");
    case JPEG_APP0 + 2: return startsWith(Data, Size, "ICC_PROFILE");
    case JPEG_APP0 + 13: return startsWith(Data, Size, "Photoshop 3.0");
    case JPEG_COM: return true;
    default: return false;
  }
}

namespace {

// What a header read kept and skipped, the known segments and the others
// counted apart. Lives as long as the libjpeg object reads markers.
struct SegmentBudget {
  int KeptKnown = 0, KeptOther = 0;
  std::size_t KnownBytes = 0, OtherBytes = 0;
  long Skipped = 0;  // segments beyond the bounds, not kept
  jpeg_marker_struct* Last = nullptr;
};

// The next byte of the data (the sources in use never suspend).
JOCTET nextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// The marker processor: the segment is appended to marker_list behind the
// last one kept (no walk over the list), or skipped once the bounds are met.
// Copies Count bytes of the data to To.
void readBytes(j_decompress_ptr cinfo, JOCTET* To, std::size_t Count) {
  for (std::size_t got = 0; got < Count;) {
    jpeg_source_mgr* src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo)) ERREXIT(cinfo, JERR_CANT_SUSPEND);
    const std::size_t n = std::min(Count - got, src->bytes_in_buffer);
    std::memcpy(To + got, src->next_input_byte, n);
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    got += n;
  }
}

boolean keepSegment(j_decompress_ptr cinfo) {
  SegmentBudget& budget = *static_cast<SegmentBudget*>(cinfo->client_data);
  const unsigned hi = nextByte(cinfo);
  const long length = long(hi << 8 | nextByte(cinfo)) - 2;
  if (length < 0) return TRUE;  // a bogus length word: nothing follows, as libjpeg reads it
  const std::size_t size = static_cast<std::size_t>(length);
  // Its first bytes say what it carries.
  JOCTET head[kIdentifierBytes];
  const std::size_t headSize = std::min(size, kIdentifierBytes);
  readBytes(cinfo, head, headSize);
  const bool known = CarriesKnownMetadata(cinfo->unread_marker, head, headSize);
  const bool fits = known ? budget.KeptKnown < kMaxKeptMetadataSegments && budget.KnownBytes + size <= kMaxMetadataBytes
                          : budget.KeptOther < kMaxKeptSegments && budget.OtherBytes + size <= kMaxMetadataBytes;
  if (!fits) {
    ++budget.Skipped;
    if (size > headSize) (*cinfo->src->skip_input_data)(cinfo, long(size - headSize));
    return TRUE;
  }
  auto* m = static_cast<jpeg_saved_marker_ptr>((*cinfo->mem->alloc_large)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(jpeg_marker_struct) + size));
  m->next = nullptr;
  m->marker = static_cast<UINT8>(cinfo->unread_marker);
  m->original_length = static_cast<unsigned int>(size);
  m->data_length = static_cast<unsigned int>(size);
  m->data = reinterpret_cast<JOCTET*>(m + 1);
  if (headSize) std::memcpy(m->data, head, headSize);
  readBytes(cinfo, m->data + headSize, size - headSize);
  if (budget.Last)
    budget.Last->next = m;
  else
    cinfo->marker_list = m;
  budget.Last = m;
  if (known) {
    ++budget.KeptKnown;
    budget.KnownBytes += size;
  } else {
    ++budget.KeptOther;
    budget.OtherBytes += size;
  }
  return TRUE;
}

// Keeps the segments of Codes (APPn or COM) whole in cinfo's marker_list, as
// jpeg_save_markers (cinfo, code, 0xFFFF) does, within the bounds. Uses
// cinfo.client_data for Budget; the source must not suspend (ours never does).
void KeepSegmentsWithinBounds(jpeg_decompress_struct& cinfo, SegmentBudget& Budget, const int* Codes, int Count) {
  cinfo.client_data = &Budget;
  for (int i = 0; i < Count; ++i) jpeg_set_marker_processor(&cinfo, Codes[i], keepSegment);
}

// The multi-picture index (APP2 "MPF\0") points at pictures behind this one's
// end; a rewritten file does not carry them, so the index is not copied.
bool belongsToOtherPictures(const jpeg_saved_marker_ptr m) {
  return m->marker == JPEG_APP0 + 2 && m->data_length >= 4 && std::memcmp(m->data, "MPF\0", 4) == 0;
}

// The segments a written photo carries, in file order: every known one kept,
// and the others while the photo carries no more than kMaxKeptSegments in
// all and the bytes allow. Out may be null; the number of kept segments left
// out is the result.
long selectKept(const jpeg_decompress_struct& cinfo, const SegmentBudget& budget, std::vector<Marker>* Out) {
  long room = std::max(0L, long(kMaxKeptSegments) - budget.KeptKnown);
  std::size_t bytes = budget.KnownBytes;
  long left = 0;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (!IsMetadataMarker(m->marker) || belongsToOtherPictures(m)) continue;
    if (!CarriesKnownMetadata(m->marker, m->data, m->data_length)) {
      if (room == 0 || bytes + m->data_length > kMaxMetadataBytes) {
        ++left;
        continue;
      }
      --room;
      bytes += m->data_length;
    }
    if (Out) Out->push_back(Marker{m->marker, std::vector<std::uint8_t>(m->data, m->data + m->data_length)});
  }
  return left;
}

std::vector<Marker> keptMarkers(const jpeg_decompress_struct& cinfo, const SegmentBudget& budget) {
  std::vector<Marker> out;
  selectKept(cinfo, budget, &out);
  return out;
}

void keepMetadataMarkers(jpeg_decompress_struct& cinfo, SegmentBudget& budget) {
  static const int codes[] = {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13, JPEG_COM};
  KeepSegmentsWithinBounds(cinfo, budget, codes, 4);
}

// The standard luminance table (natural order), which libjpeg scales by quality.
constexpr unsigned kStdLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

int estimateQuality(const jpeg_decompress_struct& cinfo) {
  const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[0];
  if (!table) return 0;
  int best = 0;
  long bestError = -1;
  for (int q = 1; q <= 100; ++q) {
    const long scale = q < 50 ? 5000 / q : 200 - 2 * q;
    long error = 0;
    for (int i = 0; i < 64; ++i) {
      long v = (long(kStdLuminance[i]) * scale + 50) / 100;
      v = std::clamp(v, 1L, 255L);
      error += std::labs(v - long(table->quantval[i]));
    }
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = q;
    }
  }
  return best;
}

}  // namespace

// --- decoder -------------------------------------------------------------------

struct Decoder::State {
  ErrorFrame err;
  jpeg_decompress_struct cinfo;
  Source src;
  ScanGuard scans;
  SegmentBudget segments;
  HeaderInfo header;
  bool created = false;
  // Here rather than in ~Decoder: a constructor that raises never runs that.
  ~State() {
    if (created) jpeg_destroy_decompress(&cinfo);  // cannot fail
  }
};

Decoder::Decoder(ByteReader& Input) : S(std::make_unique<State>()) {
  State& s = *S;
  initErrorFrame(s.err);
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = &s.err.pub;
  if (!guarded(s.err, [&] { jpeg_create_decompress(&s.cinfo); })) raise(s.err);
  s.created = true;
  attachSource(s.cinfo, s.src, s.scans, Input);
}

Decoder::~Decoder() = default;

void Decoder::KeepMetadataMarkers() { keepMetadataMarkers(S->cinfo, S->segments); }

void Decoder::KeepExifMarkers() {
  static const int app1 = JPEG_APP0 + 1;
  KeepSegmentsWithinBounds(S->cinfo, S->segments, &app1, 1);
}

std::vector<Marker> Decoder::MetadataMarkers() const { return keptMarkers(S->cinfo, S->segments); }

long Decoder::SkippedMetadataMarkers() const {
  return S->segments.Skipped + selectKept(S->cinfo, S->segments, nullptr);
}

int Decoder::EstimatedQuality() const { return estimateQuality(S->cinfo); }

bool Decoder::Damaged() const { return S->err.damaged; }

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
  h.AdobeMarker = s.cinfo.saw_Adobe_marker != 0;
  h.McuWidth = s.cinfo.num_components == 1 ? DCTSIZE : s.cinfo.max_h_samp_factor * DCTSIZE;
  h.McuHeight = s.cinfo.num_components == 1 ? DCTSIZE : s.cinfo.max_v_samp_factor * DCTSIZE;
  return h;
}

void Decoder::SetScale(unsigned Numerator, unsigned Denominator) {
  S->cinfo.scale_num = Numerator;
  S->cinfo.scale_denom = Denominator ? Denominator : 1;
}

void Decoder::SetPlainUpsampling() { S->cinfo.do_fancy_upsampling = FALSE; }

void Decoder::CalcOutputSize(RowLayout Layout, int& Width, int& Height) {
  State& s = *S;
  s.cinfo.out_color_space = outputSpace(Layout);
  if (!guarded(s.err, [&] { jpeg_calc_output_dimensions(&s.cinfo); })) raise(s.err);
  Width = static_cast<int>(s.cinfo.output_width);
  Height = static_cast<int>(s.cinfo.output_height);
}

void Decoder::SetMemoryLimit(std::uint64_t Bytes) { S->cinfo.mem->max_memory_to_use = memoryCap(Bytes); }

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
  // Here rather than in ~Encoder: a start refused by libjpeg (an empty or
  // too large picture) raises from the constructor, which never runs that.
  ~State() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

Encoder::Encoder(ByteWriter& Output, const EncodeSettings& Settings) : S(std::make_unique<State>()) {
  State& s = *S;
  initErrorFrame(s.err);
  std::memset(&s.cinfo, 0, sizeof s.cinfo);
  s.cinfo.err = &s.err.pub;
  if (!guarded(s.err, [&] { jpeg_create_compress(&s.cinfo); })) raise(s.err);
  s.created = true;
  attachDestination(s.cinfo, s.dest, Output);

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

Encoder::~Encoder() = default;

void Encoder::WriteMarker(int Code, const std::uint8_t* Data, std::size_t Size) {
  State& s = *S;
  if (Size > 65533) throw LibraryError("JPEG marker segment too long");
  const unsigned n = static_cast<unsigned>(Size);
  if (!guarded(s.err, [&] { jpeg_write_marker(&s.cinfo, Code, Data, n); })) raise(s.err);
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

// --- lossless transforms ---------------------------------------------------------

namespace {

struct LosslessJob {
  ErrorFrame srcErr;
  jpeg_decompress_struct src;
  Source srcMgr;
  ScanGuard scans;
  SegmentBudget segments;
  ErrorFrame dstErr;
  jpeg_compress_struct dst;
  Destination dstMgr;
  bool srcCreated = false;
  bool dstCreated = false;
  ~LosslessJob() {
    if (dstCreated) jpeg_destroy_compress(&dst);
    if (srcCreated) jpeg_destroy_decompress(&src);
  }
};

// An orientation transform on the block grid: the result's rows and columns
// exchanged first (Swap), then its columns (FlipX) and rows (FlipY) reversed.
struct GridTransform {
  bool Swap, FlipX, FlipY;
};

GridTransform gridTransform(int orientation) {
  switch (orientation) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {false, false, false};
  }
}

JDIMENSION roundUp(JDIMENSION a, int b) { return (a + JDIMENSION(b) - 1) / JDIMENSION(b) * JDIMENSION(b); }

// How each coefficient of a result block comes from its source block:
// transposed when the axes are exchanged, and negated (all ones in Negate)
// where a mirrored axis meets an odd frequency along it.
struct BlockTransform {
  bool Swap;
  alignas(16) JCOEF Negate[DCTSIZE2];
};

BlockTransform blockTransform(const GridTransform& t) {
  BlockTransform b{t.Swap, {}};
  for (int r = 0; r < DCTSIZE; ++r)
    for (int c = 0; c < DCTSIZE; ++c)
      b.Negate[r * DCTSIZE + c] = JCOEF((t.FlipX && (c & 1)) != (t.FlipY && (r & 1)) ? -1 : 0);
  return b;
}

// Called once per block of the photo, so it works on whole rows at a time.
void transformBlock(const JCOEF* in, JCOEF* out, const BlockTransform& t) {
#if defined(__SSE2__)
  __m128i r[DCTSIZE];
  for (int i = 0; i < DCTSIZE; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i * DCTSIZE));
  if (t.Swap) {
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
  }
  for (int i = 0; i < DCTSIZE; ++i) {
    const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(t.Negate + i * DCTSIZE));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * DCTSIZE), _mm_sub_epi16(_mm_xor_si128(r[i], m), m));
  }
#else
  for (int i = 0; i < DCTSIZE2; ++i) {
    const JCOEF v = t.Swap ? in[(i % DCTSIZE) * DCTSIZE + i / DCTSIZE] : in[i];
    out[i] = JCOEF((v ^ t.Negate[i]) - t.Negate[i]);
  }
#endif
}

}  // namespace

bool TransformLossless(ByteReader& Input, ByteWriter& Output, int Orientation, MarkerEditor EditMarker,
                       void* Context, std::uint64_t MemoryLimit) {
  auto job = std::make_unique<LosslessJob>();
  LosslessJob& j = *job;
  initErrorFrame(j.srcErr);
  std::memset(&j.src, 0, sizeof j.src);
  j.src.err = &j.srcErr.pub;
  if (!guarded(j.srcErr, [&] { jpeg_create_decompress(&j.src); })) raise(j.srcErr);
  j.srcCreated = true;
  attachSource(j.src, j.srcMgr, j.scans, Input);
  if (MemoryLimit) j.src.mem->max_memory_to_use = memoryCap(MemoryLimit);
  keepMetadataMarkers(j.src, j.segments);
  if (!guarded(j.srcErr, [&] { jpeg_read_header(&j.src, TRUE); })) raise(j.srcErr);

  const int comps = j.src.num_components;
  if (comps < 1 || comps > MAX_COMPONENTS) throw LibraryError("Unsupported JPEG component count");
  const JDIMENSION mcuW = JDIMENSION(comps == 1 ? DCTSIZE : j.src.max_h_samp_factor * DCTSIZE);
  const JDIMENSION mcuH = JDIMENSION(comps == 1 ? DCTSIZE : j.src.max_v_samp_factor * DCTSIZE);
  if (mcuW == 0 || mcuH == 0 || j.src.image_width % mcuW != 0 || j.src.image_height % mcuH != 0)
    return false;

  const GridTransform t = gridTransform(Orientation);
  const BlockTransform blockT = blockTransform(t);
  // The result's coefficient arrays, requested before the source's are
  // realised so that libjpeg allocates all of them at once.
  jvirt_barray_ptr dstArrays[MAX_COMPONENTS] = {};
  bool requested = guarded(j.srcErr, [&] {
    for (int ci = 0; ci < comps; ++ci) {
      const jpeg_component_info& c = j.src.comp_info[ci];
      const int h = t.Swap ? c.v_samp_factor : c.h_samp_factor;
      const int v = t.Swap ? c.h_samp_factor : c.v_samp_factor;
      const JDIMENSION wb = t.Swap ? c.height_in_blocks : c.width_in_blocks;
      const JDIMENSION hb = t.Swap ? c.width_in_blocks : c.height_in_blocks;
      dstArrays[ci] = (*j.src.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&j.src), JPOOL_IMAGE,
                                                        TRUE, roundUp(wb, h), roundUp(hb, v), JDIMENSION(v));
    }
  });
  if (!requested) raise(j.srcErr);
  jvirt_barray_ptr* srcArrays = nullptr;
  if (!guarded(j.srcErr, [&] { srcArrays = jpeg_read_coefficients(&j.src); })) raise(j.srcErr);
  // Damaged data is never written anywhere.
  if (j.srcErr.damaged) throw DamagedData("The JPEG data is damaged");

  // Block by block; every row is fetched once (the arrays stay in memory).
  j_common_ptr common = reinterpret_cast<j_common_ptr>(&j.src);
  std::vector<JBLOCKROW> srcRows, dstRows;
  for (int ci = 0; ci < comps; ++ci) {
    const jpeg_component_info& c = j.src.comp_info[ci];
    const JDIMENSION sw = c.width_in_blocks, sh = c.height_in_blocks;
    const JDIMENSION dw = t.Swap ? sh : sw, dh = t.Swap ? sw : sh;
    const JDIMENSION srcRowCount = roundUp(sh, c.v_samp_factor);
    const JDIMENSION dstRowCount = roundUp(dh, t.Swap ? c.h_samp_factor : c.v_samp_factor);
    srcRows.assign(srcRowCount, nullptr);
    dstRows.assign(dstRowCount, nullptr);
    const bool fetched = guarded(j.srcErr, [&] {
      for (JDIMENSION y = 0; y < srcRowCount; ++y)
        srcRows[y] = (*j.src.mem->access_virt_barray)(common, srcArrays[ci], y, 1, FALSE)[0];
      for (JDIMENSION y = 0; y < dstRowCount; ++y)
        dstRows[y] = (*j.src.mem->access_virt_barray)(common, dstArrays[ci], y, 1, TRUE)[0];
    });
    if (!fetched) raise(j.srcErr);
    for (JDIMENSION dy = 0; dy < dh; ++dy) {
      JBLOCKROW out = dstRows[dy];
      for (JDIMENSION dx = 0; dx < dw; ++dx) {
        JDIMENSION sx, sy;
        if (t.Swap) {
          sy = t.FlipX ? sh - 1 - dx : dx;
          sx = t.FlipY ? sw - 1 - dy : dy;
        } else {
          sx = t.FlipX ? sw - 1 - dx : dx;
          sy = t.FlipY ? sh - 1 - dy : dy;
        }
        transformBlock(srcRows[sy][sx], out[dx], blockT);
      }
    }
  }

  initErrorFrame(j.dstErr);
  std::memset(&j.dst, 0, sizeof j.dst);
  j.dst.err = &j.dstErr.pub;
  if (!guarded(j.dstErr, [&] { jpeg_create_compress(&j.dst); })) raise(j.dstErr);
  j.dstCreated = true;
  attachDestination(j.dst, j.dstMgr, Output);
  const bool set = guarded(j.dstErr, [&] {
    jpeg_copy_critical_parameters(&j.src, &j.dst);
    if (t.Swap) {
      std::swap(j.dst.image_width, j.dst.image_height);
      std::swap(j.dst.X_density, j.dst.Y_density);
      for (int ci = 0; ci < j.dst.num_components; ++ci)
        std::swap(j.dst.comp_info[ci].h_samp_factor, j.dst.comp_info[ci].v_samp_factor);
      // The table of a transposed block is the transposed table.
      for (JQUANT_TBL* q : j.dst.quant_tbl_ptrs)
        if (q)
          for (int r = 0; r < DCTSIZE; ++r)
            for (int c = r + 1; c < DCTSIZE; ++c) std::swap(q->quantval[r * DCTSIZE + c], q->quantval[c * DCTSIZE + r]);
    }
    j.dst.optimize_coding = TRUE;
    jpeg_write_coefficients(&j.dst, dstArrays);
  });
  if (!set) raise(j.dstErr);

  std::vector<Marker> markers = keptMarkers(j.src, j.segments);
  const int width = static_cast<int>(j.dst.image_width), height = static_cast<int>(j.dst.image_height);
  for (Marker& m : markers) {
    if (EditMarker) EditMarker(m, width, height, Context);
    if (m.Data.size() > 65533) continue;
    const unsigned n = static_cast<unsigned>(m.Data.size());
    if (!guarded(j.dstErr, [&] { jpeg_write_marker(&j.dst, m.Code, m.Data.data(), n); })) raise(j.dstErr);
  }
  if (!guarded(j.dstErr, [&] { jpeg_finish_compress(&j.dst); })) raise(j.dstErr);
  if (!guarded(j.srcErr, [&] { jpeg_finish_decompress(&j.src); })) raise(j.srcErr);
  return true;
}

}  // namespace npl::jpeg
