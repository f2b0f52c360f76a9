#include "imaging/formats/jpeg_graphic.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/jpeg_codec.h"
#include "imaging/transforms/orientation_transform.h"

namespace {

using npl::jpeg::ByteReader;
using npl::jpeg::ByteWriter;
using npl::jpeg::Decoder;
using npl::jpeg::Encoder;
using npl::jpeg::EncodeSettings;
using npl::jpeg::FileColorSpace;
using npl::jpeg::LibraryError;
using npl::jpeg::Marker;
using npl::jpeg::RowLayout;

// Rows handed to libjpeg per call: enough to cover its row groups, few
// enough that progress stays per row.
constexpr int kRowsPerCall = 16;

class StreamReader : public ByteReader {
 public:
  explicit StreamReader(TStream& s) : FStream(s) {}
  std::size_t read(std::uint8_t* Buffer, std::size_t Count) override {
    const int64_t n = FStream.Read(Buffer, static_cast<int64_t>(Count));
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

 private:
  TStream& FStream;
};

class StreamWriter : public ByteWriter {
 public:
  explicit StreamWriter(TStream& s) : FStream(s) {}
  void write(const std::uint8_t* Buffer, std::size_t Count) override {
    FStream.WriteBuffer(Buffer, static_cast<int64_t>(Count));  // raises EWriteError when short
  }

 private:
  TStream& FStream;
};

// Adobe applications store CMYK inverted (255 = no ink); the colour is then
// max(0, C + K - 255) and so on, written as blue, green, red.
void cmykRowToBgr(const std::uint8_t* s, std::uint8_t* d, int width) {
  for (int x = 0; x < width; ++x, s += 4, d += 3) {
    const int k = s[3] - 255;
    d[0] = static_cast<std::uint8_t>(std::max(0, s[2] + k));
    d[1] = static_cast<std::uint8_t>(std::max(0, s[1] + k));
    d[2] = static_cast<std::uint8_t>(std::max(0, s[0] + k));
  }
}

[[noreturn]] void raiseLibraryError(const LibraryError& e) { throw Exception(e.what()); }

bool isExif(const Marker& m) { return m.Code == 0xE1 && npl::exif::IsExifPayload(m.Data.data(), m.Data.size()); }

// The Exif as it is written: the pixel dimensions are those of the picture
// written (a segment that does not parse stays as it was).
void fitExifToSize(Marker& m, int Width, int Height, int Orientation) {
  if (!isExif(m) || Width < 1 || Height < 1) return;
  npl::exif::UpdateTags(m.Data.data(), m.Data.size(), Orientation, std::uint32_t(Width), std::uint32_t(Height));
}

bool isXmp(const Marker& m) { return m.Code == 0xE1 && npl::exif::IsXmpPayload(m.Data.data(), m.Data.size()); }

// The Exif thumbnail (IFD 1) turned with its photo by the orientation
// transform Orientation: decoded, turned, encoded again in its place. One
// that cannot be turned (no JPEG, damaged, grown beyond the segment, a turn
// that is no orientation) is removed, so that no viewer shows it turned
// otherwise than the photo.
void turnExifThumbnail(Marker& m, int Orientation) {
  npl::exif::ExifThumbnail th;
  if (Orientation == 1 || !isExif(m) || !npl::exif::FindThumbnail(m.Data.data(), m.Data.size(), th)) return;
  bool turned = false;
  if (th.JpegAt != 0 && Orientation >= 2 && Orientation <= 8) {
    try {
      TJpegGraphic thumbnail;
      TMemoryStream in(m.Data.data() + th.JpegAt, th.JpegSize);
      thumbnail.LoadFromStream(in);
      if (!thumbnail.LoadedDamaged()) {
        ApplyOrientation(thumbnail, Orientation);
        thumbnail.Markers.clear();
        thumbnail.SetSaveQuality(std::max(80, thumbnail.SourceQuality()));
        TMemoryStream out;
        thumbnail.SaveToStream(out);
        turned = npl::exif::ReplaceThumbnail(m.Data, out.Bytes(), std::uint32_t(thumbnail.Width()),
                                             std::uint32_t(thumbnail.Height()), 65533);
      }
    } catch (const std::exception&) {
      // removed below
    }
  }
  if (!turned) npl::exif::RemoveThumbnail(m.Data);
}

// The kept segments after the pixels were turned by Orientation: Exif and
// XMP say orientation 1, the thumbnail turns along.
void uprightMarker(Marker& m, int Orientation) {
  if (isExif(m)) {
    turnExifThumbnail(m, Orientation);
    npl::exif::UpdateTags(m.Data.data(), m.Data.size(), 1, 0, 0);
  } else if (isXmp(m)) {
    npl::exif::SetXmpOrientation(m.Data, 1);
  }
}

class MemoryReader : public ByteReader {
 public:
  MemoryReader(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::size_t read(std::uint8_t* Buffer, std::size_t Count) override {
    const std::size_t n = std::min(Count, FSize - FPos);
    std::memcpy(Buffer, FData + FPos, n);
    FPos += n;
    return n;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FPos = 0;
};

}  // namespace

uint16_t JpegDensityToDpi(int Unit, uint16_t Density) {
  double dpi = 0;
  if (Unit == 1)
    dpi = Density;
  else if (Unit == 2)
    dpi = std::nearbyint(Density * 2.54);
  else
    return 0;
  if (!(dpi > 0) || dpi > 65535) return 0;
  return static_cast<uint16_t>(dpi);
}

TJpegGraphic::TJpegGraphic() = default;

bool TJpegGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  std::uint8_t b[20];
  const int64_t n = Stream.Read(b, sizeof b);
  Stream.Seek(start, soBeginning);
  if (n < static_cast<int64_t>(sizeof b)) return false;
  return b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] == 0xE0 &&
         std::memcmp(b + 6, "JFIF", 4) == 0 && b[10] == 0;
}

void TJpegGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  FLastWarnings = 0;
  const int64_t dataBytes = std::max<int64_t>(0, Stream.Size() - Stream.Position());
  FLastDamaged = false;
  FSourceQuality = 0;
  FSkippedSegments = 0;
  Markers.clear();
  StreamReader reader(Stream);
  try {
    Decoder dec(reader);
    dec.KeepMetadataMarkers();
    const npl::jpeg::HeaderInfo& h = dec.ReadHeader();
    Markers = dec.MetadataMarkers();
    FSkippedSegments = dec.SkippedMetadataMarkers();
    FSourceQuality = dec.EstimatedQuality();

    RowLayout layout;
    switch (h.ColorSpace) {
      case FileColorSpace::Gray: layout = RowLayout::Gray; break;
      case FileColorSpace::Rgb:
      case FileColorSpace::YCbCr: layout = RowLayout::Bgr; break;
      case FileColorSpace::Cmyk:
      case FileColorSpace::Ycck: layout = RowLayout::Cmyk; break;
      default: throw EJpegError("Unsupported color space");
    }
    if (LoadScaleDenominator > 1)
      dec.SetScale(static_cast<unsigned>(std::clamp(LoadScaleNumerator, 1, LoadScaleDenominator)),
                   static_cast<unsigned>(LoadScaleDenominator));

    // The image and libjpeg's own memory (a progressive file buffers every
    // coefficient) share the library's cap, and a file must hold data for
    // what it claims; both are checked before libjpeg allocates anything.
    int w = 0, hgt = 0;
    dec.CalcOutputSize(layout, w, hgt);
    const TImageFormat format = layout == RowLayout::Gray ? ifGray256 : ifRgb24;
    const uint64_t imageBytes =
        static_cast<uint64_t>(DibRowSize(w, BitsPerPixel(format))) * static_cast<uint64_t>(hgt);
    const npl::jpeg::FrameShape shape = dec.Shape();
    switch (npl::jpeg::CheckDecodeBudget(imageBytes, npl::jpeg::DecoderWorkingBytes(shape),
                                         npl::jpeg::FrameBlocks(shape), static_cast<uint64_t>(dataBytes),
                                         MaxImageBytes())) {
      case npl::jpeg::BudgetVerdict::OverCap: throw EOutOfResources("Out of resources");
      case npl::jpeg::BudgetVerdict::BeyondData: throw EJpegError("Image size beyond what the file's data can fill");
      case npl::jpeg::BudgetVerdict::Fits: break;
    }
    dec.SetMemoryLimit(MaxImageBytes() - imageBytes + (uint64_t(16) << 20));  // small tables beside the estimate

    dec.Start(layout);
    const int comps = dec.OutputComponents();
    if ((layout == RowLayout::Cmyk && comps != 4) || (layout == RowLayout::Gray && comps != 1) ||
        (layout == RowLayout::Bgr && comps != 3))
      throw EJpegError("Invalid number of samples, " + std::to_string(comps));

    const uint16_t xdpi = JpegDensityToDpi(h.DensityUnit, h.XDensity);
    const uint16_t ydpi = JpegDensityToDpi(h.DensityUnit, h.YDensity);
    const int width = dec.OutputWidth(), height = dec.OutputHeight();
    NewImage(width, height, format, nullptr, xdpi, ydpi);

    std::uint8_t* rows[kRowsPerCall];
    std::vector<std::uint8_t> cmyk;
    if (layout == RowLayout::Cmyk) {
      cmyk.resize(static_cast<std::size_t>(width) * 4 * kRowsPerCall);
      for (int i = 0; i < kRowsPerCall; ++i) rows[i] = cmyk.data() + static_cast<std::size_t>(i) * width * 4;
    }
    int y = 0;
    while (y < height) {
      const int want = std::min(kRowsPerCall, height - y);
      if (layout != RowLayout::Cmyk)
        for (int i = 0; i < want; ++i) rows[i] = ScanLine(y + i);  // straight into the image
      const int got = dec.ReadRows(rows, want);
      for (int i = 0; i < got; ++i) {
        if (layout == RowLayout::Cmyk) cmykRowToBgr(rows[i], ScanLine(y + i), width);
        last = NotifyProgress(this, y + i, 0, height - 1, last, OnReadWriteProgress);
      }
      if (got <= 0) break;
      y += got;
    }
    dec.Finish();
    FLastWarnings = dec.Warnings();
    FLastDamaged = dec.Damaged();
  } catch (const npl::jpeg::DamagedData& e) {
    throw EJpegDamaged(e.what());
  } catch (const LibraryError& e) {
    raiseLibraryError(e);
  }
  if (LoadUpright) {
    const int orientation = PhotoOrientation();
    if (orientation != 1) {
      ApplyOrientation(*this, orientation);
      PhotoTurned(orientation);
    }
  }
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TJpegGraphic::SaveToStream(TStream& Stream) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  uint8_t last = 0;
  RowLayout layout;
  // (An empty image is refused by libjpeg before any byte is written.)
  if (ImageFormat() == ifGray256)
    layout = RowLayout::Gray;
  else if (ImageFormat() == ifRgb24)
    layout = RowLayout::Bgr;
  else
    throw EJpegError("JPEG image must be gray scale or true color");

  EncodeSettings settings;
  settings.Width = Width();
  settings.Height = Height();
  settings.Layout = layout;
  settings.Quality = SaveQuality;
  settings.Progressive = ProgressiveEncoding;
  settings.OptimizeCoding = OptimizeCoding;
  if (XDpi() > 0 && YDpi() > 0) {
    settings.DensityUnit = 1;
    settings.XDensity = static_cast<uint16_t>(std::min(XDpi(), 65535));
    settings.YDensity = static_cast<uint16_t>(std::min(YDpi(), 65535));
  } else {
    // No resolution known: JFIF's "aspect ratio only" with square pixels.
    settings.DensityUnit = 0;
    settings.XDensity = 1;
    settings.YDensity = 1;
  }

  StreamWriter writer(Stream);
  try {
    Encoder enc(writer, settings);
    for (const Marker& kept : Markers) {
      if (kept.Data.size() > 65533) continue;
      if (isExif(kept)) {
        Marker m = kept;
        fitExifToSize(m, Width(), Height(), 0);
        enc.WriteMarker(m.Code, m.Data.data(), m.Data.size());
      } else {
        enc.WriteMarker(kept.Code, kept.Data.data(), kept.Data.size());
      }
    }
    const std::uint8_t* rows[kRowsPerCall];
    const int height = Height();
    for (int y = 0; y < height;) {
      const int n = std::min(kRowsPerCall, height - y);
      for (int i = 0; i < n; ++i) rows[i] = ScanLine(y + i);  // the image stays untouched
      enc.WriteRows(rows, n);
      for (int i = 0; i < n; ++i) last = NotifyProgress(this, y + i, 0, height - 1, last, OnReadWriteProgress);
      y += n;
    }
    enc.Finish();
  } catch (const LibraryError& e) {
    raiseLibraryError(e);
  }
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

int TJpegGraphic::PhotoOrientation() const {
  const Marker* exif = FindExifMarker(Markers);
  return exif ? npl::exif::ReadOrientation(exif->Data.data(), exif->Data.size()) : 1;
}

void TJpegGraphic::SetPhotoOrientation(int Orientation) {
  if (Marker* exif = FindExifMarker(Markers))
    npl::exif::UpdateTags(exif->Data.data(), exif->Data.size(), Orientation, 0, 0);
  for (Marker& m : Markers)
    if (isXmp(m)) npl::exif::SetXmpOrientation(m.Data, Orientation);
}

void TJpegGraphic::PhotoTurned(int Orientation) {
  if (Marker* exif = FindExifMarker(Markers)) uprightMarker(*exif, Orientation);
  for (Marker& m : Markers)
    if (isXmp(m)) uprightMarker(m, Orientation);
}

void TJpegGraphic::CopyPhotoMetadata(const TPhotoMetadataCarrier& Source) {
  if (auto* jpeg = dynamic_cast<const TJpegGraphic*>(&Source)) {
    if (jpeg != this) Markers = jpeg->Markers;
  }
}

void TJpegGraphic::SetSaveQuality(int Quality) { SaveQuality = static_cast<uint8_t>(std::clamp(Quality, 1, 100)); }

const Marker* FindExifMarker(const std::vector<Marker>& Markers) {
  for (const Marker& m : Markers)
    if (isExif(m)) return &m;
  return nullptr;
}

Marker* FindExifMarker(std::vector<Marker>& Markers) {
  for (Marker& m : Markers)
    if (isExif(m)) return &m;
  return nullptr;
}

namespace {

// A photo's header region read in one call and parsed in memory (the
// catalogue scan reads thousands of them). A segment that reaches beyond
// what was read is read on in one more call; one that is skipped beyond it
// is passed by a seek.
class HeaderBytes {
 public:
  static constexpr std::size_t kRegion = std::size_t(64) << 10;

  explicit HeaderBytes(TStream& Stream) : FStream(Stream) {}

  // Makes Count bytes from the reading point available; false when the
  // stream ends first.
  bool Need(std::size_t Count) {
    if (FHave - FAt >= Count) return true;
    if (FEnd) return false;
    const std::size_t want = std::max(Count, kRegion);
    if (FSize < want) {
      // Not cleared: only what is read is ever looked at.
      std::unique_ptr<std::uint8_t[]> grown(new std::uint8_t[want]);
      if (FHave > FAt) std::memcpy(grown.get(), FBytes.get() + FAt, FHave - FAt);
      FBytes = std::move(grown);
      FSize = want;
    } else if (FAt > 0) {
      std::memmove(FBytes.get(), FBytes.get() + FAt, FHave - FAt);
    }
    FHave -= FAt;
    FAt = 0;
    while (FHave < Count) {
      const int64_t n = FStream.Read(FBytes.get() + FHave, int64_t(want - FHave));
      if (n <= 0) {
        FEnd = true;
        break;
      }
      FHave += std::size_t(n);
    }
    return FHave >= Count;
  }
  int Byte() { return Need(1) ? FBytes[FAt++] : -1; }
  const std::uint8_t* Take(std::size_t Count) {
    if (!Need(Count)) return nullptr;
    FAt += Count;
    return FBytes.get() + FAt - Count;
  }
  bool Skip(std::size_t Count) {
    if (FHave - FAt >= Count) {
      FAt += Count;
      return true;
    }
    const int64_t beyond = int64_t(Count - (FHave - FAt));
    FAt = FHave = 0;
    if (FEnd) return false;
    const int64_t to = FStream.Position() + beyond;
    return FStream.Seek(to, soBeginning) == to;
  }

 private:
  TStream& FStream;
  std::unique_ptr<std::uint8_t[]> FBytes;
  std::size_t FSize = 0, FAt = 0, FHave = 0;
  bool FEnd = false;
};

}  // namespace

std::vector<Marker> ReadJpegMetadata(TStream& Stream) {
  std::vector<Marker> out;
  HeaderBytes in(Stream);
  if (in.Byte() != 0xFF || in.Byte() != 0xD8) return out;
  std::size_t total = 0;
  // Segments up to the first scan; at most 64 KB each, 16 MB in all.
  for (int segments = 0; segments < 4096; ++segments) {
    if (in.Byte() != 0xFF) return out;
    int code = 0;
    do {
      code = in.Byte();
      if (code < 0) return out;
    } while (code == 0xFF);  // fill bytes
    if (code == 0xD9 || code == 0xDA) return out;  // end of image, start of scan
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // no length
    const int hi = in.Byte(), lo = in.Byte();
    if (lo < 0) return out;
    const int length = hi << 8 | lo;
    if (length < 2) return out;
    const std::size_t payload = std::size_t(length - 2);
    if (npl::jpeg::IsMetadataMarker(code) && total + payload <= npl::jpeg::kMaxMetadataBytes) {
      const std::uint8_t* data = in.Take(payload);
      if (!data) return out;
      total += payload;
      out.push_back(Marker{code, std::vector<std::uint8_t>(data, data + payload)});
    } else if (!in.Skip(payload)) {
      return out;
    }
  }
  return out;
}

namespace {
// Context: the orientation transform the turn applied.
void editTurnedMarker(Marker& m, int Width, int Height, void* Context) {
  uprightMarker(m, *static_cast<const int*>(Context));
  fitExifToSize(m, Width, Height, 1);
}
}  // namespace

namespace {
bool turnLosslessly(const std::string& Source, const std::string& Target, int QuarterTurns,
                    TPreparedFile& Prepared, long& Skipped) {
  std::vector<std::uint8_t> bytes;
  {
    TFileStream in(Source, fmOpenRead | fmShareDenyWrite);
    const int64_t size = in.Size();
    if (size <= 0) throw EJpegError("The JPEG file is empty");
    bytes.resize(static_cast<std::size_t>(size));
    in.ReadBuffer(bytes.data(), size);
  }
  const uint64_t limit = 3 * MaxImageBytes() + (uint64_t(64) << 20);
  try {
    // The orientation as shown, and whether the picture's partial blocks, if
    // any, stay at the right and bottom when turned.
    int orientation = 1;
    {
      MemoryReader reader(bytes.data(), bytes.size());
      Decoder dec(reader);
      dec.KeepEveryMarker();  // as the turn keeps them, for the count of those skipped
      const npl::jpeg::HeaderInfo& h = dec.ReadHeader();
      const std::vector<Marker> markers = dec.MetadataMarkers();
      const Marker* exif = FindExifMarker(markers);
      const int shown = exif ? npl::exif::ReadOrientation(exif->Data.data(), exif->Data.size()) : 1;
      orientation = npl::exif::ComposeOrientations(shown, npl::exif::QuarterTurnOrientation(QuarterTurns));
      if (!npl::jpeg::LosslessTransformFits(h.Width, h.Height, h.McuWidth, h.McuHeight, orientation)) return false;
      // The turn holds every coefficient twice (the photo's and the turned
      // ones): checked as a decode is, before libjpeg allocates them, so a
      // small file claiming a huge picture is answered at once.
      npl::jpeg::FrameShape shape = dec.Shape();
      shape.MultiScan = true;
      const uint64_t coefficients = npl::jpeg::DecoderWorkingBytes(shape);
      switch (npl::jpeg::CheckDecodeBudget(coefficients, coefficients, npl::jpeg::FrameBlocks(shape), bytes.size(),
                                           limit)) {
        case npl::jpeg::BudgetVerdict::OverCap: throw EOutOfResources("Out of resources");
        case npl::jpeg::BudgetVerdict::BeyondData: throw EJpegError("Image size beyond what the file's data can fill");
        case npl::jpeg::BudgetVerdict::Fits: break;
      }
      Skipped = dec.SkippedMetadataMarkers();
    }
    Prepared = PrepareFileAtomically(Target, [&](TStream& out) {
      MemoryReader reader(bytes.data(), bytes.size());
      StreamWriter writer(out);
      int turn = orientation;
      if (!npl::jpeg::TransformLossless(reader, writer, orientation, editTurnedMarker, &turn, limit))
        throw EJpegError("The JPEG picture is not made of whole blocks");
    });
  } catch (const npl::jpeg::DamagedData& e) {
    throw EJpegDamaged(e.what());
  } catch (const LibraryError& e) {
    raiseLibraryError(e);
  }
  return true;
}
}  // namespace

bool PrepareJpegTurnLosslessly(const std::string& Source, const std::string& Target, int QuarterTurns,
                               TPreparedFile& Prepared, long* Skipped) {
  TPreparedFile made;
  long skipped = 0;
  if (!turnLosslessly(Source, Target, QuarterTurns, made, skipped)) return false;
  Prepared = std::move(made);
  if (Skipped) *Skipped = skipped;
  return true;
}

bool TurnJpegFileLosslessly(const std::string& Source, const std::string& Target, int QuarterTurns,
                            long* Skipped) {
  TPreparedFile made;
  long skipped = 0;
  if (!turnLosslessly(Source, Target, QuarterTurns, made, skipped)) return false;
  if (Skipped) *Skipped = skipped;
  CommitPreparedFile(made);
  SyncFolder(made.Folder);
  return true;
}

bool ReadJpegStoredSize(const std::string& FileName, int& Width, int& Height, bool& Gray) {
  try {
    TFileStream in(FileName, fmOpenRead | fmShareDenyWrite);
    StreamReader reader(in);
    Decoder dec(reader);
    const npl::jpeg::HeaderInfo& h = dec.ReadHeader();
    Width = h.Width;
    Height = h.Height;
    Gray = h.ColorSpace == FileColorSpace::Gray;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int JpegShrinkNumerator(int Width, int Height, int TargetWidth, int TargetHeight) {
  if (Width < 1 || Height < 1 || TargetWidth < 1 || TargetHeight < 1) return 8;
  if (int64_t(TargetWidth) * 2 > Width || int64_t(TargetHeight) * 2 > Height) return 8;
  // Each side either comes out of the DCT at exactly its size, without
  // rounding (so decoded pixels lie on the full-size grid), or at least at
  // twice it, so that the area average still takes two or more decoded
  // pixels per result pixel: a decode only a little larger than the target,
  // or one rounded up, would leave the average mixing neighbours at
  // half-pixel offsets, which blurs fine detail visibly against the
  // full-size path.
  auto fits = [](int side, int target, int m) {
    const int64_t product = int64_t(side) * m;
    return (product % 8 == 0 && product / 8 == target) || (product + 7) / 8 >= int64_t(target) * 2;
  };
  for (int m = 1; m < 8; ++m)
    if (fits(Width, TargetWidth, m) && fits(Height, TargetHeight, m)) return m;
  return 8;
}

TScalingLoad LoadPhotoForScaling(TDibGraphic& Image, const std::string& FileName, TScalingTarget TargetOf,
                                 const void* Context) {
  TScalingLoad result;
  auto* jpeg = dynamic_cast<TJpegGraphic*>(&Image);
  int storedW = 0, storedH = 0;
  if (jpeg) {
    bool gray = false;
    // When the header cannot be read, the load below says what is wrong.
    const bool probed = ReadJpegStoredSize(FileName, storedW, storedH, gray);
    if (probed && !gray) {
      int tw = 0, th = 0;
      TargetOf(storedW, storedH, tw, th, Context);
      const int m = JpegShrinkNumerator(storedW, storedH, tw, th);
      const int64_t sw = (int64_t(storedW) * m + 7) / 8, sh = (int64_t(storedH) * m + 7) / 8;
      // Only where the full-size path takes the area average as well.
      if (m < 8 && sw * sh > 1024 && int64_t(storedW) * storedH > 1024) {
        jpeg->LoadScaleNumerator = m;
        jpeg->LoadScaleDenominator = 8;
        result.Shrunk = true;
      }
    }
  }
  struct ScaleReset {
    TJpegGraphic* J;
    ~ScaleReset() {
      if (J) J->LoadScaleNumerator = J->LoadScaleDenominator = 1;
    }
  } reset{jpeg};
  Image.LoadFromFile(FileName);
  if (!result.Shrunk) {
    result.StoredWidth = Image.Width();
    result.StoredHeight = Image.Height();
  } else {
    // The header's size, which the load at full scale would have given.
    result.StoredWidth = storedW;
    result.StoredHeight = storedH;
  }
  return result;
}
