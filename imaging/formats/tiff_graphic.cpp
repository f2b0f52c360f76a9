#include "formats/tiff_graphic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include <tiffio.h>

#include "core/helpers.h"
#include "core/library.h"
#include "core/palettes.h"
#include "transforms/negative_transform.h"
#include "transforms/rotate_transform.h"

const TTiffPrivateTagNumbers PrivateTagNumbers = {40000, 40001, 40002, 40003, 40004, 40005, 40006,
                                                  40007, 40008, 40009, 40010, 40011, 40012, 40013,
                                                  40014, 40015, 40016, 40017, 40018, 40019};

namespace {

struct CompressionInfo {
  const char* Name;
  uint16_t TiffValue;
};

constexpr CompressionInfo Compressions[] = {
    {"None", COMPRESSION_NONE},           {"Packbits", COMPRESSION_PACKBITS},
    {"CCITT Group 3, 1D", COMPRESSION_CCITTFAX3}, {"CCITT Group 3, 2D", COMPRESSION_CCITTFAX3},
    {"CCITT Group 4", COMPRESSION_CCITTFAX4},     {"ZLib", COMPRESSION_DEFLATE},
    {"JPEG", COMPRESSION_JPEG},           {"LZW", COMPRESSION_LZW},
};

bool isCcitt(TTiffCompression Value) {
  return Value == tcCcittGroup3OneD || Value == tcCcittGroup3TwoD || Value == tcCcittGroup4;
}

std::string fieldText(TIFF* Handle, uint32_t Tag) {
  char* text = nullptr;
  if (TIFFGetField(Handle, Tag, &text) == 1 && text) return text;
  return {};
}

// A resolution tag as dots per inch: a missing, non-positive or absurd value
// gives 0 (unknown); centimetres are converted.
uint16_t resolutionToDpi(bool Present, float Value, uint16_t Unit) {
  if (!Present || !std::isfinite(Value) || !(Value > 0)) return 0;
  double dpi = (Unit == RESUNIT_NONE || Unit == RESUNIT_INCH) ? double(Value) : double(Value) * 2.54;
  dpi = std::nearbyint(dpi);
  return dpi >= 0 && dpi <= 65535 ? static_cast<uint16_t>(dpi) : 0;
}

// The palette of a Photometric 3 page from its ColorMap: 2^BitsPerSample
// entries, at most 256 (deeper maps give every 2^(bits-8)-th entry, matching
// the high byte that the rows keep). 16-bit values are scaled when any of
// them reaches 256, else their low byte is taken.
bool colormapPalette(TIFF* Handle, int BitsPerSample, TMaxLogPalette& Palette) {
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (BitsPerSample < 1 || BitsPerSample > 16) return false;
  if (TIFFGetField(Handle, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue) return false;
  const int total = 1 << BitsPerSample;
  const int entries = std::min(total, 256);
  const int step = BitsPerSample > 8 ? 1 << (BitsPerSample - 8) : 1;
  bool wide = false;
  for (int i = 0; i < total && !wide; ++i) wide = red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
  auto value = [wide](uint16_t v) { return static_cast<uint8_t>(wide ? v * 255 / 65535 : v & 0xFF); };
  Palette = TMaxLogPalette{};
  Palette.palVersion = 0x300;
  Palette.palNumEntries = static_cast<uint16_t>(entries);
  for (int i = 0; i < entries; ++i) {
    Palette.palPalEntry[i].peRed = value(red[i * step]);
    Palette.palPalEntry[i].peGreen = value(green[i * step]);
    Palette.palPalEntry[i].peBlue = value(blue[i * step]);
  }
  return true;
}

[[noreturn]] void outOfResources() { throw EOutOfResources("Out of resources"); }

template <class T>
std::vector<T> makeBuffer(int64_t Count) {
  if (Count < 0) Count = 0;
  if (uint64_t(Count) * sizeof(T) > MaxImageBytes()) outOfResources();
  try {
    return std::vector<T>(static_cast<size_t>(Count));
  } catch (const std::bad_alloc&) {
    outOfResources();
  }
}

}  // namespace

const char* TiffCompressionName(TTiffCompression Value) {
  return Value <= tcLzw ? Compressions[Value].Name : "";
}

bool TiffCompressionAllowed(TTiffCompression Value, TImageFormat Format) {
  if (Value > tcLzw) return false;
  switch (Format) {
    case ifBlackWhite:
      return Value != tcJpeg;
    case ifGray16:
    case ifColor16:
    case ifColor256:
      return Value == tcNone || Value == tcPackbits || Value == tcZLib || Value == tcLzw;
    case ifGray256:
    case ifRgb24:
      return !isCcitt(Value);
  }
  return false;
}

void SetPrivateTag0Text(TTiffGraphic& Graphic, const std::string& Text) { Graphic.PrivateTags[0].Text = Text; }

TTiffGraphic::TTiffGraphic() {
  // Module start: the extension learns the tag numbers before the first open.
  static const bool numbersHandedOver = SetTiffPrivateTagNumbers(PrivateTagNumbers);
  (void)numbersHandedOver;
  PrivateTags[0].ReadOnLoad = true;
  PrivateTags[0].WriteOnSave = true;
}

void TTiffGraphic::Assign(const TGraphic* Source) {
  TDibGraphic::Assign(Source);
  if (const auto* tiff = dynamic_cast<const TTiffGraphic*>(Source)) StripHeight = tiff->StripHeight;
}

void TTiffGraphic::NewImage(int AWidth, int AHeight, TImageFormat AFormat, const TMaxLogPalette* Palette,
                            uint16_t AXDpi, uint16_t AYDpi) {
  TDibGraphic::NewImage(AWidth, AHeight, AFormat, Palette, AXDpi, AYDpi);
  SetCompressionScheme(AFormat == ifBlackWhite ? tcCcittGroup4 : tcPackbits);
}

void TTiffGraphic::SetCompressionScheme(TTiffCompression Value) {
  if (!TiffCompressionAllowed(Value, ImageFormat()))
    throw EDozazaruError(FormatText("%s compression not supported with %s images", TiffCompressionName(Value),
                                    ImageFormatName(ImageFormat())));
  FCompressionScheme = Value;
}

bool TTiffGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t magic[4] = {};
  const int64_t n = Stream.Read(magic, 4);
  Stream.SetPosition(start);
  if (n < 4) return false;
  static const uint8_t motorola[4] = {0x4D, 0x4D, 0x00, 0x2A};
  static const uint8_t intel[4] = {0x49, 0x49, 0x2A, 0x00};
  return std::memcmp(magic, motorola, 4) == 0 || std::memcmp(magic, intel, 4) == 0;
}

int TTiffGraphic::ImageCount(TStream& Stream) {
  TTiffHandle handle(Stream, 0);
  if (!handle) RaiseTiffError("TIFFOpen");
  return TiffDirectoryCount(handle.get());
}

void TTiffGraphic::LoadFrame(TStream& Stream, int Index) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  const int64_t position = Stream.Position();
  auto* memory = dynamic_cast<TMemoryStream*>(&Stream);
  if (position != 0 || !memory) {
    // libtiff's offsets count from the stream's first byte: read a private
    // copy of the rest (in memory, which libtiff reads mapped).
    TMemoryStream copy;
    const int64_t rest = Stream.Size() - position;
    try {
      if (rest > 0) copy.CopyFrom(Stream, rest);
    } catch (const std::bad_alloc&) {
      outOfResources();
    }
    copy.SetPosition(0);
    ReadPage(copy, Index, last);
  } else {
    ReadPage(*memory, Index, last);
  }
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TTiffGraphic::ReadPage(TStream& Stream, int Index, uint8_t& LastPercent) {
  Stream.SetPosition(0);
  TTiffHandle handle(Stream, 0);
  if (!handle) RaiseTiffError("TIFFOpen");
  TIFF* tif = handle.get();
  // A page that does not exist reads the first page.
  if (Index < 1 || TIFFSetDirectory(tif, static_cast<tdir_t>(Index - 1)) != 1) {
    if (TIFFSetDirectory(tif, 0) != 1) RaiseTiffError("TIFFOpen");
  }

  uint32_t width = 0, length = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &length);
  uint16_t photometric = 0;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) photometric = 0;
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  const bool ccitt = compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTFAX3 ||
                     compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTRLEW;
  uint16_t bitsPerSample = 0;
  if (TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample) != 1) {
    if (!ccitt) RaiseTiffError("Bits per sample not specified");
    bitsPerSample = 1;
  }
  uint16_t samplesPerPixel = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
  uint16_t orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) != 1) orientation = ORIENTATION_TOPLEFT;
  uint16_t resolutionUnit = RESUNIT_INCH;
  if (TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &resolutionUnit) != 1) resolutionUnit = RESUNIT_INCH;
  float xResolution = 0, yResolution = 0;
  const bool haveX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution) == 1;
  const bool haveY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution) == 1;
  const uint16_t xDpi = resolutionToDpi(haveX, xResolution, resolutionUnit);
  const uint16_t yDpi = resolutionToDpi(haveY, yResolution, resolutionUnit);

  // Hostile sizes stop here, before anything is derived from them.
  if (width < 1 || length < 1) RaiseTiffError("Invalid image size");
  CheckImageSize(width, length, 1);
  const int W = static_cast<int>(width), H = static_cast<int>(length);

  const tmsize_t scanline = TIFFScanlineSize(tif);
  int64_t bytesPerPixel = std::llround(std::nearbyint(double(scanline) / W));
  if (bytesPerPixel < 1) bytesPerPixel = 1;
  const int64_t bitsPerPixel = int64_t(bitsPerSample) * bytesPerPixel;
  const bool tiled = TIFFIsTiled(tif) != 0;

  bool rgba = compression == COMPRESSION_JPEG || tiled || photometric == PHOTOMETRIC_SEPARATED ||
              photometric == PHOTOMETRIC_YCBCR || bitsPerSample > 8 || planar > PLANARCONFIG_CONTIG ||
              (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24);
  // Samples that do not make up the pixel size computed above (several
  // sub-byte samples, a stray extra sample) cannot be copied row by row.
  if (int64_t(bitsPerSample) * samplesPerPixel != bitsPerPixel) rgba = true;

  if (ccitt && photometric == PHOTOMETRIC_MINISBLACK) photometric = PHOTOMETRIC_MINISWHITE;

  TImageFormat format = ifRgb24;
  bool invert = false, rows16 = false, havePalette = false;
  TMaxLogPalette palette{};
  const bool white0 = photometric == PHOTOMETRIC_MINISWHITE, black0 = photometric == PHOTOMETRIC_MINISBLACK;
  if (bitsPerSample == 1 && (black0 || white0)) format = ifBlackWhite, invert = white0;
  if (bitsPerSample == 4 && (black0 || white0)) format = ifGray16, invert = white0;
  if (bitsPerSample == 8 && (black0 || white0)) format = ifGray256, invert = white0 && !rgba;
  if (photometric == PHOTOMETRIC_PALETTE) {
    format = bitsPerSample <= 4 ? ifColor16 : ifColor256;
    havePalette = colormapPalette(tif, bitsPerSample, palette);
    rows16 = bitsPerPixel == 16;
  }
  if (bitsPerSample == 16 && (black0 || white0)) format = ifGray256, rows16 = true, invert = white0;
  if (white0 && compression == COMPRESSION_JPEG) invert = true;
  // The row readers need strips; a tiled page goes through the RGBA reader.
  if (tiled) rows16 = false;
  const bool ccittRows = ccitt && !tiled && !rows16;
  const bool useRgba = !rows16 && !ccittRows && rgba;
  // libtiff's RGBA reader already renders MinIsWhite data as it looks.
  if (useRgba) invert = false;

  // The palette's entry count is what the format holds.
  if (havePalette) palette.palNumEntries = std::min<uint16_t>(palette.palNumEntries, PaletteEntriesOfFormat(format));
  NewImage(W, H, format, havePalette ? &palette : nullptr, xDpi, yDpi);
  SetXDpi(xDpi);  // a file without resolution reads as 0 dpi, not the screen's
  SetYDpi(yDpi);

  for (int i = 0; i < TiffPrivateTagCount; ++i)
    PrivateTags[i].Text = PrivateTags[i].ReadOnLoad ? fieldText(tif, PrivateTagNumbers[i]) : std::string();
  DocumentName = fieldText(tif, TIFFTAG_DOCUMENTNAME);
  ImageDescription = fieldText(tif, TIFFTAG_IMAGEDESCRIPTION);
  Make = fieldText(tif, TIFFTAG_MAKE);
  Model = fieldText(tif, TIFFTAG_MODEL);
  PageName = fieldText(tif, TIFFTAG_PAGENAME);
  Software = fieldText(tif, TIFFTAG_SOFTWARE);
  DateTime = fieldText(tif, TIFFTAG_DATETIME);
  Artist = fieldText(tif, TIFFTAG_ARTIST);
  HostComputer = fieldText(tif, TIFFTAG_HOSTCOMPUTER);

  switch (compression) {
    case COMPRESSION_NONE: SetCompressionScheme(tcNone); break;
    case COMPRESSION_PACKBITS: SetCompressionScheme(tcPackbits); break;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW: SetCompressionScheme(tcCcittGroup3OneD); break;
    case COMPRESSION_CCITTFAX3: {
      uint32_t options = 0;
      TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
      SetCompressionScheme(options & GROUP3OPT_2DENCODING ? tcCcittGroup3TwoD : tcCcittGroup3OneD);
      break;
    }
    case COMPRESSION_CCITTFAX4: SetCompressionScheme(tcCcittGroup4); break;
    case COMPRESSION_DEFLATE: SetCompressionScheme(tcZLib); break;
    case COMPRESSION_JPEG: SetCompressionScheme(tcJpeg); break;
    case COMPRESSION_LZW: SetCompressionScheme(tcLzw); break;
    default: RaiseTiffError(FormatText("Unsupported compression tag, %d", int(compression)));
  }

  uint32_t rowsPerStrip = 0;
  if (TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 1)
    StripHeight = rowsPerStrip == 0xFFFFFFFFu ? H : static_cast<int>(std::min<uint32_t>(rowsPerStrip, INT_MAX));
  else
    StripHeight = INT_MAX;

  const int rowSize = RowSize();
  const int64_t scanBytes = scanline > 0 ? int64_t(scanline) : 0;
  if (rows16) {
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(scanBytes);
    const int maxIndex = PaletteEntriesOfFormat(format) - 1;
    const int64_t spp = std::max<int64_t>(1, samplesPerPixel);
    for (int y = 0; y < H; ++y) {
      LastPercent = NotifyProgress(this, y, 0, H - 1, LastPercent, OnReadWriteProgress);
      if (buffer.empty()) break;
      TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(y), 0);
      for (int x = 0; x < W; ++x) {
        int value;
        if (bitsPerSample == 8) {
          // Two 8-bit samples (index and alpha): the first is the pixel.
          const int64_t at = int64_t(x) * spp;
          if (at >= scanBytes) break;
          value = buffer[static_cast<size_t>(at)];
        } else {
          const int64_t at = (bitsPerSample == 16 ? int64_t(x) * spp : x) * 2;
          if (at + 2 > scanBytes) break;
          uint16_t sample;
          std::memcpy(&sample, &buffer[static_cast<size_t>(at)], 2);
          value = sample >> 8;
        }
        SetPaletteIndex(x, y, static_cast<uint32_t>(std::min(value, maxIndex)));
      }
    }
  } else if (ccittRows) {
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(scanBytes);
    const size_t copy = static_cast<size_t>(std::min<int64_t>(scanBytes, rowSize));
    for (int y = 0; y < H; ++y) {
      LastPercent = NotifyProgress(this, y, 0, H - 1, LastPercent, OnReadWriteProgress);
      if (buffer.empty()) break;
      if (TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(y), 0) == 1)
        std::memcpy(ScanLine(y), buffer.data(), copy);
    }
  } else if (useRgba) {
    NotifyProgress(this, 5, 0, 100, 255, OnReadWriteProgress);
    CheckImageSize(W, H, 32);
    std::vector<uint32_t> raster = makeBuffer<uint32_t>(int64_t(W) * H);
    NotifyProgress(this, 10, 0, 100, 255, OnReadWriteProgress);
    char message[1024] = {};
    TIFFRGBAImage image{};
    bool ok = false;
    if (TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&image, tif, 1, message)) {
      // Ask for the rows as stored (top row first, not mirrored), so that this
      // path reads every orientation as the row readers do.
      if (orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_BOTLEFT)
        image.req_orientation = orientation;
      ok = TIFFRGBAImageGet(&image, raster.data(), width, length) == 1;
      TIFFRGBAImageEnd(&image);
    }
    if (ok) {
      NotifyProgress(this, 80, 0, 100, 255, OnReadWriteProgress);
      for (int y = 0; y < H; ++y) {
        const uint32_t* src = raster.data() + size_t(y) * W;
        if (format == ifRgb24) {
          uint8_t* dst = ScanLine(y);
          for (int x = 0; x < W; ++x, dst += 3) {
            dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
            dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
            dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
          }
        } else {
          for (int x = 0; x < W; ++x)
            SetPixel(x, y, MakeColor(uint8_t(TIFFGetR(src[x])), uint8_t(TIFFGetG(src[x])), uint8_t(TIFFGetB(src[x]))));
        }
      }
      NotifyProgress(this, 90, 0, 100, 255, OnReadWriteProgress);
    }
  } else {
    const tmsize_t stripSize = TIFFStripSize(tif);
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(stripSize > 0 ? int64_t(stripSize) : 0);
    const int64_t step = std::clamp<int64_t>(StripHeight, 1, H);
    const bool palette1Bit = format == ifColor16 && bitsPerSample == 1;
    const size_t copy = static_cast<size_t>(std::min<int64_t>(scanBytes, rowSize));
    for (int64_t g = 0; g < H; g += step) {
      LastPercent = NotifyProgress(this, static_cast<int>(g), 0, H, LastPercent, OnReadWriteProgress);
      if (buffer.empty() || scanBytes == 0) break;
      const int64_t rows = std::min<int64_t>(step, H - g);
      const int64_t wanted = std::min<int64_t>(rows * scanBytes, int64_t(buffer.size()));
      const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(g), 0),
                                                buffer.data(), static_cast<tmsize_t>(wanted));
      if (got <= 0) continue;  // rows not decoded keep what NewImage gave them
      for (int64_t r = 0; r < rows && (r + 1) * scanBytes <= got; ++r) {
        const uint8_t* src = buffer.data() + r * scanBytes;
        const int y = static_cast<int>(g + r);
        uint8_t* dst = ScanLine(y);
        if (bytesPerPixel == 3 || bytesPerPixel == 4) {
          const int64_t n = bytesPerPixel;
          for (int x = 0; x < W && x * n + 3 <= scanBytes; ++x) {
            const uint8_t* p = src + x * n;
            if (format == ifRgb24) {
              dst[3 * x] = p[2];
              dst[3 * x + 1] = p[1];
              dst[3 * x + 2] = p[0];
            } else {
              SetPixel(x, y, MakeColor(p[0], p[1], p[2]));
            }
          }
        } else if (palette1Bit) {
          // A 1-bit palette page in a 16-colour image: one nibble per bit.
          for (int x = 0; x < W && x / 8 < scanBytes; ++x)
            SetPaletteIndex(x, y, (src[x / 8] >> (7 - x % 8)) & 1);
        } else {
          std::memcpy(dst, src, copy);
        }
      }
    }
  }

  // The transforms re-create the image through NewImage, which resets the
  // compression to the format's default: keep the file's.
  const TTiffCompression fileCompression = FCompressionScheme;
  if (invert) TNegativeTransform().Apply(*this);
  if (orientation == ORIENTATION_BOTRIGHT) {
    TRotateTransform rotate;
    rotate.RotationAngle = 180.0;
    rotate.Apply(*this);
  }
  FCompressionScheme = fileCompression;

  handle.Close();
}

void TTiffGraphic::WritePage(TStream& Stream, int Mode, int AStripHeight) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  if (Empty()) RaiseTiffError("No image to write");
  TTiffHandle handle(Stream, Mode);
  if (!handle) RaiseTiffError("TIFFOpen");
  TIFF* tif = handle.get();
  const TTiffCompression scheme = FCompressionScheme;
  const uint16_t compression = Compressions[scheme].TiffValue;
  const bool ccitt = isCcitt(scheme);
  const int stripHeight = scheme == tcJpeg ? 8 : AStripHeight;

  if (scheme == tcCcittGroup3OneD || scheme == tcCcittGroup3TwoD) {
    TiffSetIntField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
    TiffSetIntField(tif, TIFFTAG_GROUP3OPTIONS, scheme == tcCcittGroup3TwoD ? 5 : 4);
  }
  if (stripHeight > 0) TiffSetIntField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(stripHeight));
  TiffSetIntField(tif, TIFFTAG_COMPRESSION, compression);
  if (scheme == tcJpeg) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int(JpegSaveQuality));
  TiffSetIntField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);

  for (int i = 0; i < TiffPrivateTagCount; ++i)
    if (PrivateTags[i].WriteOnSave) TiffSetAsciiField(tif, PrivateTagNumbers[i], PrivateTags[i].Text);
  const std::pair<uint32_t, const std::string*> standard[] = {
      {TIFFTAG_DOCUMENTNAME, &DocumentName}, {TIFFTAG_IMAGEDESCRIPTION, &ImageDescription},
      {TIFFTAG_MAKE, &Make},                 {TIFFTAG_MODEL, &Model},
      {TIFFTAG_PAGENAME, &PageName},         {TIFFTAG_SOFTWARE, &Software},
      {TIFFTAG_DATETIME, &DateTime},         {TIFFTAG_ARTIST, &Artist},
      {TIFFTAG_HOSTCOMPUTER, &HostComputer}};
  for (const auto& [tag, text] : standard)
    if (!text->empty()) TiffSetAsciiField(tif, tag, *text);
  if (Software.empty()) TiffSetAsciiField(tif, TIFFTAG_SOFTWARE, "Dozazaru Image Library");
  if (DateTime.empty())
    TiffSetAsciiField(tif, TIFFTAG_DATETIME, FormatDateTimeText("yyyy:mm:dd hh:nn:ss", CurrentDateTime()));

  TiffSetIntField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TiffSetFloatField(tif, TIFFTAG_XRESOLUTION, XDpi());
  TiffSetFloatField(tif, TIFFTAG_YRESOLUTION, YDpi());
  TiffSetIntField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(Width()));
  TiffSetIntField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(Height()));

  const TImageFormat format = ImageFormat();
  const int bits = format == ifBlackWhite ? 1 : (format == ifGray16 || format == ifColor16) ? 4 : 8;
  TiffSetIntField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TiffSetIntField(tif, TIFFTAG_SAMPLESPERPIXEL, format == ifRgb24 ? 3 : 1);
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  if (format == ifBlackWhite && ccitt) photometric = PHOTOMETRIC_MINISWHITE;
  if (format == ifColor16 || format == ifColor256) photometric = PHOTOMETRIC_PALETTE;
  if (format == ifRgb24) photometric = PHOTOMETRIC_RGB;
  TiffSetIntField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  if (photometric == PHOTOMETRIC_PALETTE) {
    const int entries = 1 << bits;
    std::vector<uint16_t> red(entries), green(entries), blue(entries);
    const TMaxLogPalette& pal = *LogPalette();
    const int count = std::min(PaletteEntryCount(pal), entries);
    for (int i = 0; i < count; ++i) {
      red[i] = static_cast<uint16_t>(pal.palPalEntry[i].peRed << 8);
      green[i] = static_cast<uint16_t>(pal.palPalEntry[i].peGreen << 8);
      blue[i] = static_cast<uint16_t>(pal.palPalEntry[i].peBlue << 8);
    }
    TiffSetColormap(tif, red.data(), green.data(), blue.data());
  }
  TiffSetIntField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TiffSetIntField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TiffSetIntField(tif, TIFFTAG_FILLORDER, LsbFillOrder ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);

  // Every row goes through a buffer: codecs may work on the row they get,
  // and the image must stay as it is.
  const int H = Height(), rowSize = RowSize();
  std::vector<uint8_t> row(static_cast<size_t>(rowSize));
  uint8_t last = 255;
  for (int y = 0; y < H; ++y) {
    last = NotifyProgress(this, y, 0, H - 1, last, OnReadWriteProgress);
    std::memcpy(row.data(), ScanLine(y), row.size());
    if (format == ifBlackWhite && ccitt)
      for (uint8_t& b : row) b = static_cast<uint8_t>(~b);
    else if (format == ifRgb24)
      SwapRedBlue(row.data(), int64_t(Width()) * 3);
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == -1) RaiseTiffError("TIFFWriteScanLine");
  }
  if (!handle.Close()) RaiseTiffError("TIFFWriteDirectory");
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TTiffGraphic::SaveToStream(TStream& Stream) {
  if (Stream.Position() != 0) {
    // libtiff's offsets count from the stream's first byte: write the file
    // apart and copy it in at the position.
    TMemoryStream file;
    WritePage(file, 1, StripHeight);
    Stream.WriteBuffer(file.Memory(), file.Size());
  } else {
    WritePage(Stream, 1, StripHeight);
  }
}

void TTiffGraphic::AppendToStream(TStream& Stream) {
  if (Stream.Size() == 0) {
    SaveToStream(Stream);
    return;
  }
  // libtiff links the new directory behind the last one and would follow a
  // chain that loops back forever.
  if (!TiffDirectoryChainEnds(Stream)) RaiseTiffError("TIFFOpen");
  Stream.SetPosition(0);
  WritePage(Stream, 2, StripHeight);
}
