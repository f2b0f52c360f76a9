// A thin C++ layer over libjpeg-turbo's libjpeg 6b interface.
//
// libjpeg reports fatal errors through a callback that must not return; C++
// exceptions must never unwind through its C frames. Every call into libjpeg
// therefore runs inside a small setjmp frame: the error callback formats
// libjpeg's message and longjmps back to that frame, and only after the frame
// has returned is a C++ exception raised. Exceptions of our own byte reader
// or writer (called from libjpeg's source and destination managers) are
// caught in the callback, kept, and rethrown the same way.
//
// The layer knows nothing of the image object: it decodes rows into caller
// buffers and encodes rows from them. Decoding goes straight into the byte
// order the caller asks for (blue, green, red for the image object) through
// libjpeg-turbo's extended colour spaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace npl::jpeg {

// Supplies compressed bytes: up to Count bytes into Buffer, the number read
// (0 at the end of the data). May throw; the exception reaches the caller of
// the decoder unchanged.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  virtual std::size_t read(std::uint8_t* Buffer, std::size_t Count) = 0;
};

// Takes compressed bytes; throws when it cannot take all of them (the
// exception reaches the caller of the encoder unchanged).
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  virtual void write(const std::uint8_t* Buffer, std::size_t Count) = 0;
};

// A fatal error of libjpeg, with libjpeg's own message text.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decoding found damaged data (the data ends early, corrupt or undecodable
// entropy-coded data); raised only where damage must stop the work, and by
// every decode for scans that would cost far more than the picture (see
// kScanPassesPerBlock).
class DamagedData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A marker segment as stored in the file: its code (0xE1 APP1 ... 0xFE COM)
// and its payload without the two length bytes.
struct Marker {
  int Code = 0;
  std::vector<std::uint8_t> Data;
};

// The segments a photo's metadata lives in: APP1 (Exif, XMP), APP2 (ICC
// profile), APP13 (IPTC) and COM.
bool IsMetadataMarker(int Code);

// --- keeping segments within bounds ------------------------------------------
//
// libjpeg's own saving appends each segment by walking the whole list kept
// so far, so a file of a few hundred thousand empty segments takes minutes.
// A real photo's metadata (an ICC profile in many APP2 chunks, extended XMP)
// stays far below these bounds; segments beyond them are skipped unread.
// The segments that carry metadata the writer knows (see
// CarriesKnownMetadata) are kept up to kMaxKeptMetadataSegments and
// kMaxMetadataBytes; the empty and unknown ones only while the photo keeps
// no more than kMaxKeptSegments segments in all and the bytes allow, in file
// order, so that a camera's Exif behind hundreds of empty segments stays.
constexpr int kMaxKeptSegments = 500;
constexpr int kMaxKeptMetadataSegments = 4096;
constexpr std::size_t kMaxMetadataBytes = std::size_t(16) << 20;

// Whether a segment of Code with Data carries metadata the writer knows: an
// APP1 Exif or XMP (also extended XMP) payload, an APP2 ICC profile chunk, an
// APP13 Photoshop (IPTC) block, a comment that is not empty.
bool CarriesKnownMetadata(int Code, const std::uint8_t* Data, std::size_t Size);

// The colour space of the file (libjpeg's J_COLOR_SPACE values).
enum class FileColorSpace { Unknown = 0, Gray = 1, Rgb = 2, YCbCr = 3, Cmyk = 4, Ycck = 5, Other = 6 };

// What the decoder delivers per pixel.
enum class RowLayout {
  Gray,  // 1 byte
  Bgr,   // 3 bytes: blue, green, red (the image object's order)
  Rgb,   // 3 bytes: red, green, blue
  Cmyk,  // 4 bytes as stored (Adobe files store them inverted); YCCK is converted
  Rgb32, // 4 bytes: one 32-bit word 0xFFRRGGBB in the machine's byte order
};

int BytesPerPixel(RowLayout Layout);

struct HeaderInfo {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  FileColorSpace ColorSpace = FileColorSpace::Unknown;
  int DensityUnit = 0;  // 0 aspect ratio only, 1 dots per inch, 2 dots per cm
  std::uint16_t XDensity = 0;
  std::uint16_t YDensity = 0;
  bool Progressive = false;
  bool AdobeMarker = false;  // an Adobe APP14 segment (its CMYK is stored inverted)
  // The iMCU: the block group of the largest sampling factors (8 x 8 for a
  // single component).
  int McuWidth = 8;
  int McuHeight = 8;
};

// --- memory budget of a decode ---------------------------------------------
//
// A header of a few hundred bytes can claim 18000 x 18000 pixels. Besides the
// output image, libjpeg keeps a progressive or multi-scan file's every
// coefficient in memory (128 bytes per 8 x 8 block), at every output scale.
// Both count against one budget, and a decode is refused when it would need
// far more memory than the file's data could ever fill: every block of a
// complete file costs at least one bit of data, and a block stands for at
// most 256 bytes of output and coefficients, so a real file needs at most
// 2048 bytes per byte of data, and holds at most 8 blocks per byte, whatever
// the scale it is decoded at (a reduced decode still reads every block, and
// a multi-scan one still holds them all). Small decodes (up to
// kSmallDecodeBytes) always run, so that a truncated photo still shows what
// it holds.

// The frame as the header describes it (after jpeg_read_header).
struct FrameShape {
  int Width = 0;
  int Height = 0;
  int Components = 0;
  int HSamp[4] = {1, 1, 1, 1};
  int VSamp[4] = {1, 1, 1, 1};
  bool MultiScan = false;  // progressive, or a first scan without every component
};

constexpr std::uint64_t kSmallDecodeBytes = std::uint64_t(64) << 20;
constexpr std::uint64_t kDecodeBytesPerDataByte = 2048;

inline int ShapeComponents(const FrameShape& Shape) {
  return Shape.Components < 0 ? 0 : (Shape.Components > 4 ? 4 : Shape.Components);
}

// The 8 x 8 blocks across and down of component I of Shape, as libjpeg
// counts them (width_in_blocks, height_in_blocks).
inline void ComponentBlocks(const FrameShape& Shape, int I, std::uint64_t& Across, std::uint64_t& Down) {
  std::uint64_t maxH = 1, maxV = 1;
  for (int i = 0; i < ShapeComponents(Shape); ++i) {
    maxH = Shape.HSamp[i] > int(maxH) ? std::uint64_t(Shape.HSamp[i]) : maxH;
    maxV = Shape.VSamp[i] > int(maxV) ? std::uint64_t(Shape.VSamp[i]) : maxV;
  }
  const std::uint64_t w = static_cast<std::uint64_t>(Shape.Width > 0 ? Shape.Width : 0);
  const std::uint64_t h = static_cast<std::uint64_t>(Shape.Height > 0 ? Shape.Height : 0);
  const std::uint64_t hs = static_cast<std::uint64_t>(Shape.HSamp[I] > 0 ? Shape.HSamp[I] : 1);
  const std::uint64_t vs = static_cast<std::uint64_t>(Shape.VSamp[I] > 0 ? Shape.VSamp[I] : 1);
  Across = (w * hs + 8 * maxH - 1) / (8 * maxH);
  Down = (h * vs + 8 * maxV - 1) / (8 * maxV);
}

// libjpeg's own working memory for decoding Shape: the whole-image
// coefficient buffer of a multi-scan file plus a margin for row buffers.
inline std::uint64_t DecoderWorkingBytes(const FrameShape& Shape) {
  const std::uint64_t w = static_cast<std::uint64_t>(Shape.Width > 0 ? Shape.Width : 0);
  std::uint64_t bytes = w * static_cast<std::uint64_t>(Shape.Components > 0 ? Shape.Components : 0) * 16 * 8;
  if (!Shape.MultiScan) return bytes;
  for (int i = 0; i < ShapeComponents(Shape); ++i) {
    const std::uint64_t hs = static_cast<std::uint64_t>(Shape.HSamp[i] > 0 ? Shape.HSamp[i] : 1);
    const std::uint64_t vs = static_cast<std::uint64_t>(Shape.VSamp[i] > 0 ? Shape.VSamp[i] : 1);
    std::uint64_t bw = 0, bh = 0;
    ComponentBlocks(Shape, i, bw, bh);
    bytes += (bw + hs - 1) / hs * hs * ((bh + vs - 1) / vs * vs) * 128;
  }
  return bytes;
}

// The 8 x 8 blocks of Shape's components: what the data must code, one bit
// each at the least, at any output scale.
inline std::uint64_t FrameBlocks(const FrameShape& Shape) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < ShapeComponents(Shape); ++i) {
    std::uint64_t bw = 0, bh = 0;
    ComponentBlocks(Shape, i, bw, bh);
    blocks += bw * bh;
  }
  return blocks;
}

constexpr std::uint64_t kBlocksPerDataByte = 8;

enum class BudgetVerdict { Fits, OverCap, BeyondData };

// Whether a decode that needs OutputBytes for its result and WorkingBytes
// inside libjpeg, reading a frame of Blocks blocks (FrameBlocks), may run on
// DataBytes of file data within Cap.
inline BudgetVerdict CheckDecodeBudget(std::uint64_t OutputBytes, std::uint64_t WorkingBytes, std::uint64_t Blocks,
                                       std::uint64_t DataBytes, std::uint64_t Cap) {
  const std::uint64_t need = OutputBytes + WorkingBytes;
  if (need > Cap) return BudgetVerdict::OverCap;
  const std::uint64_t fillable = DataBytes > Cap / kDecodeBytesPerDataByte ? Cap : DataBytes * kDecodeBytesPerDataByte;
  const bool blocksFillable = DataBytes > (std::uint64_t(1) << 60) || Blocks <= DataBytes * kBlocksPerDataByte;
  if (need > kSmallDecodeBytes && (need > fillable || !blocksFillable)) return BudgetVerdict::BeyondData;
  return BudgetVerdict::Fits;
}

class Decoder {
 public:
  explicit Decoder(ByteReader& Input);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Keeps the metadata segments (see IsMetadataMarker) while the header is
  // read; before ReadHeader.
  void KeepMetadataMarkers();
  // Keeps only the APP1 segments (Exif, XMP), the orientation's home; before
  // ReadHeader, instead of KeepMetadataMarkers.
  void KeepExifMarkers();
  // Keeps every APPn and comment segment, as a lossless turn carries them
  // (see TransformLossless); before ReadHeader, instead of the others.
  void KeepEveryMarker();
  // Reads the markers up to the first scan (jpeg_read_header, image required).
  const HeaderInfo& ReadHeader();
  // The kept segments in file order, after ReadHeader. A segment that belongs
  // to other pictures of the file (the multi-picture index in APP2) is left
  // out, and so is everything beyond the bounds above.
  std::vector<Marker> MetadataMarkers() const;
  // Metadata segments of the file beyond the bounds, skipped; after ReadHeader.
  long SkippedMetadataMarkers() const;
  // The quality (1..100) whose standard tables come nearest to the file's
  // luminance quantisation table; 0 when the file has none. After ReadHeader.
  int EstimatedQuality() const;
  // Reduced-size decoding (1/1, 1/2, 1/4, 1/8 ... as libjpeg scales); before Start.
  void SetScale(unsigned Numerator, unsigned Denominator);
  // Plain instead of smooth upsampling of the colour components: faster,
  // for a result that is scaled down further anyway; before Start.
  void SetPlainUpsampling();
  // Output size for Layout before Start (jpeg_calc_output_dimensions).
  void CalcOutputSize(RowLayout Layout, int& Width, int& Height);
  // Upper bound for libjpeg's own working memory (0: no bound); before Start.
  void SetMemoryLimit(std::uint64_t Bytes);
  // The frame's sampling and scan layout, for the memory budget; after ReadHeader.
  FrameShape Shape() const;
  // jpeg_start_decompress with the given layout.
  void Start(RowLayout Layout);
  int OutputWidth() const;
  int OutputHeight() const;
  int OutputComponents() const;
  // Rows decoded so far (the next row to come).
  int OutputScanline() const;
  // Decodes up to Count rows into Rows[0..Count-1]; returns the rows decoded.
  int ReadRows(std::uint8_t* const* Rows, int Count);
  // jpeg_finish_decompress.
  void Finish();
  // Warnings libjpeg issued (corrupt data, early end of the data); counted only.
  long Warnings() const;
  // True when one of the warnings said the data is damaged: it ends early,
  // holds corrupt or extraneous bytes, or a code libjpeg could not decode.
  bool Damaged() const;

 private:
  struct State;
  std::unique_ptr<State> S;
};

struct EncodeSettings {
  int Width = 0;
  int Height = 0;
  RowLayout Layout = RowLayout::Bgr;  // Gray, Bgr or Rgb
  int Quality = 80;                   // libjpeg limits it to 1..100
  bool Progressive = false;
  bool OptimizeCoding = false;
  int DensityUnit = 1;  // JFIF: 0 aspect ratio, 1 dots per inch, 2 dots per cm
  std::uint16_t XDensity = 0;
  std::uint16_t YDensity = 0;
};

class Encoder {
 public:
  // Sets the parameters and starts compression (all tables written).
  Encoder(ByteWriter& Output, const EncodeSettings& Settings);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Writes a marker segment (APPn or COM) after the file's own header
  // markers; before the first WriteRows. Payloads above 65533 bytes are refused.
  void WriteMarker(int Code, const std::uint8_t* Data, std::size_t Size);
  // Compresses Count rows (top to bottom); the rows are only read.
  void WriteRows(const std::uint8_t* const* Rows, int Count);
  // jpeg_finish_compress: flushes the rest of the data to the writer.
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> S;
};

// Whether the orientation transform Orientation (2..8) can be made in the
// DCT domain for a picture of Width x Height whose iMCU (the block group of
// the largest sampling factors) is McuWidth x McuHeight: a side that is no
// whole multiple of the iMCU ends in partial blocks, which may only end up
// at the right or bottom of the result. A quarter turn clockwise needs the
// height whole, one anticlockwise the width, a half turn both; the
// transposition needs neither.
bool LosslessTransformFits(int Width, int Height, int McuWidth, int McuHeight, int Orientation);

// Turns or mirrors a JPEG in the DCT domain, without decoding it, as the
// Exif orientation transform Orientation (2..8) describes (see
// exif_tags.h): no quality is lost and the opposite transform gives the
// original coefficients back. Possible where LosslessTransformFits; returns
// false, having written nothing, where not. Every APPn and comment segment
// (within the bounds above) is passed to EditMarker, which may change it in
// place, with the new width and height, then written in file order; only
// the JFIF and Adobe headers, which the result gets anew, the JFIF
// extension's thumbnail and the multi-picture index are left out. Raises
// DamagedData, having written nothing, when the entropy-coded data is
// damaged; LibraryError for what libjpeg cannot read.
using MarkerEditor = void (*)(Marker& M, int Width, int Height, void* Context);
bool TransformLossless(ByteReader& Input, ByteWriter& Output, int Orientation,
                       MarkerEditor EditMarker, void* Context, std::uint64_t MemoryLimit = 0);

// The work of reading a file's scans: each scan is a pass over the blocks it
// covers. A baseline file passes once over every block; a progressive one of
// the usual encoders four to six times, which costs about what three
// baseline decodes of its size cost. A file whose scans would pass more than
// kScanPassesPerBlock times over the blocks of its frame, or that has more
// scans than kMaxProgressiveScans, is refused as damaged (DamagedData) once
// the header of the scan beyond is read, before that scan is decoded: the
// refusal costs at most a few decodes of the picture, at any output scale,
// since a reduced-size decode still reads every scan in full.
constexpr int kScanPassesPerBlock = 12;
constexpr int kMaxProgressiveScans = 1000;

}  // namespace npl::jpeg
