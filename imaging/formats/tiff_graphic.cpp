#include "imaging/formats/tiff_graphic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "imaging/core/helpers.h"
#include "imaging/core/library.h"
#include "imaging/core/palettes.h"
#include "imaging/formats/tiff_cielab.h"
#include "imaging/formats/tiff_directory_walk.h"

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

// Rows are decoded in bands (RGBA reader) or whole strips of at most this
// many bytes.
constexpr int64_t kBandBytes = int64_t(8) << 20;

// Whether the data of every strip or tile that holds rows First..First+Count-1
// lies inside the file and can decode to the size its rows need, so that
// nothing is allocated or decoded for data a short file cannot hold.
bool stripsInFile(TIFF* Handle, int64_t First, int64_t Count, int64_t FileSize) {
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(Handle, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(Handle, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(Handle, TIFFTAG_COMPRESSION, &compression);
  // How far a codec can expand its data at most (0: no bound checked).
  const uint64_t maxRatio = compression == COMPRESSION_NONE       ? 1
                            : compression == COMPRESSION_PACKBITS ? 128
                            : compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ADOBE_DEFLATE ? 1100
                                                                                                              : 0;
  const uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  const bool tiled = TIFFIsTiled(Handle) != 0;
  uint32_t width = 0, tileWidth = 1, tileLength = 1, rowsPerStrip = 0;
  TIFFGetField(Handle, TIFFTAG_IMAGEWIDTH, &width);
  if (tiled) {
    TIFFGetField(Handle, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(Handle, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth == 0 || tileLength == 0) return false;
  } else {
    TIFFGetFieldDefaulted(Handle, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0) rowsPerStrip = UINT32_MAX;
  }
  const uint32_t strideRows = tiled ? tileLength : rowsPerStrip;
  const uint32_t nStriles = tiled ? TIFFNumberOfTiles(Handle) : TIFFNumberOfStrips(Handle);
  const int64_t firstBand = First / strideRows, lastBand = (First + Count - 1) / strideRows;
  const int64_t across = tiled ? (int64_t(width) + tileWidth - 1) / tileWidth : 1;
  for (uint16_t plane = 0; plane < planes; ++plane)
    for (int64_t band = firstBand; band <= lastBand; ++band)
      for (int64_t column = 0; column < across; ++column) {
        const uint32_t strile =
            tiled ? TIFFComputeTile(Handle, uint32_t(column * tileWidth), uint32_t(band * tileLength), 0, plane)
                  : TIFFComputeStrip(Handle, uint32_t(band * strideRows), plane);
        if (strile >= nStriles) return false;
        const uint64_t offset = TIFFGetStrileOffset(Handle, strile);
        const uint64_t bytes = TIFFGetStrileByteCount(Handle, strile);
        if (bytes == 0 || offset > uint64_t(FileSize) || bytes > uint64_t(FileSize) - offset) return false;
        // What the strip or tile decodes to must fit what its bytes can give.
        uint64_t decoded = tiled ? uint64_t(TIFFTileSize64(Handle)) : 0;
        if (!tiled) {
          uint32_t height = 0;
          TIFFGetField(Handle, TIFFTAG_IMAGELENGTH, &height);
          const uint64_t first = uint64_t(band) * strideRows;
          const uint64_t rows = std::min<uint64_t>(strideRows, height > first ? height - first : 0);
          decoded = uint64_t(TIFFVStripSize64(Handle, static_cast<uint32_t>(std::min<uint64_t>(rows, UINT32_MAX))));
        }
        if (maxRatio > 0 && decoded / maxRatio > bytes) return false;
      }
  return true;
}

// The TIFF that begins at the stream's position as a memory stream at its
// first byte (libtiff's offsets count from there, and it reads memory
// mapped): the stream itself when it is one already, else a copy of the
// rest into Copy.
TMemoryStream& fileInMemory(TStream& Stream, TMemoryStream& Copy) {
  const int64_t position = Stream.Position();
  auto* memory = dynamic_cast<TMemoryStream*>(&Stream);
  if (position == 0 && memory) return *memory;
  const int64_t rest = Stream.Size() - position;
  try {
    if (rest > 0) Copy.CopyFrom(Stream, rest);
  } catch (const std::bad_alloc&) {
    outOfResources();
  }
  Copy.SetPosition(0);
  return Copy;
}

// libtiff's RGBA reader with our own conversion of CIELab samples in place
// of its put routine (the reader's documented way to convert differently).
struct RgbaReader : TIFFRGBAImage {
  const TCieLabToSrgb* Lab = nullptr;
};

// The put routine for CIELab pages of 8- or 16-bit samples in one plane:
// Width x Height pixels from Samples into the ABGR raster at Raster; the skews
// are the pixels to pass at the end of each row.
template <class Sample>
void putCieLab(TIFFRGBAImage* Image, uint32_t* Raster, uint32_t, uint32_t, uint32_t Width, uint32_t Height,
               int32_t FromSkew, int32_t ToSkew, unsigned char* Samples) {
  const TCieLabToSrgb& lab = *static_cast<RgbaReader*>(Image)->Lab;
  const size_t pixelBytes = size_t(Image->samplesperpixel) * sizeof(Sample);
  const unsigned char* p = Samples;
  for (uint32_t y = 0; y < Height; ++y) {
    for (uint32_t x = 0; x < Width; ++x, p += pixelBytes) {
      Sample v[3];
      std::memcpy(v, p, sizeof v);
      uint8_t rgb[3];
      if constexpr (sizeof(Sample) == 1)
        lab.Convert8(v, rgb);
      else
        lab.Convert16(v, rgb);
      *Raster++ = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
    }
    Raster += ToSkew;
    p += int64_t(FromSkew) * int64_t(pixelBytes);
  }
}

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
  // Counting reads every directory: more than the budget holds, or tags
  // that use the same data over and over, are refused before libtiff does.
  const TTiffDirectoryWalk walk = WalkTiffDirectories(Stream, INT_MAX, false);
  CheckTiffPageCount(walk);
  CheckTiffTagReuse(walk, {});
  TTiffHandle handle(Stream, 0);
  if (!handle) RaiseTiffError("TIFFOpen");
  return TiffDirectoryCount(handle.get());
}

void TTiffGraphic::LoadFrame(TStream& Stream, int Index) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  TMemoryStream copy;
  ReadPage(fileInMemory(Stream, copy), Index, last);
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TTiffGraphic::ReadPage(TStream& Stream, int Index, uint8_t& LastPercent) {
  Stream.SetPosition(0);
  // libtiff reads the first directory and the page's; only the page is decoded.
  const TTiffDirectoryWalk walk = WalkTiffDirectories(Stream, std::max(Index, 1), true);
  const TTiffWalkScope scope{false, Index >= 1 && Index <= walk.Directories ? Index - 1 : 0};
  CheckTiffTagReuse(walk, scope);
  CheckTiffStrileReuse(walk, scope);
  TTiffHandle handle(Stream, 0);
  if (!handle) RaiseTiffError("TIFFOpen");
  TIFF* tif = handle.get();
  // A page that does not exist reads the first page.
  if (Index < 1 || TIFFSetDirectory(tif, static_cast<tdir_t>(Index - 1)) != 1) {
    if (TIFFSetDirectory(tif, 0) != 1) RaiseTiffError("TIFFOpen");
  }
  ReadCurrentPage(tif, Stream.Size(), LastPercent, nullptr);
}

void TTiffGraphic::LoadFrames(TStream& Stream, int /*Count*/) {
  // Read into memory once and opened once for all pages.
  TMemoryStream copy;
  TMemoryStream& file = fileInMemory(Stream, copy);
  const TTiffDirectoryWalk walk = WalkTiffDirectories(file, INT_MAX, true);
  CheckTiffPageCount(walk);
  CheckTiffTagReuse(walk, {});
  TTiffHandle handle(file, 0);
  if (!handle) RaiseTiffError("TIFFOpen");
  TIFF* tif = handle.get();
  const int64_t fileSize = file.Size();
  // The directory chain is walked once to plan every page: all pages
  // together must fit the cap of one picture before any is decoded.
  uint64_t total = 0;
  int pages = 0;
  uint8_t ignored = 255;
  TTiffGraphic plan;  // a plan stops before it changes anything
  if (TIFFSetDirectory(tif, 0) != 1) RaiseTiffError("TIFFOpen");
  do {
    uint64_t bytes = 0;
    plan.ReadCurrentPage(tif, fileSize, ignored, &bytes);
    AddPageToBudget(total, bytes);
    ++pages;
  } while (TIFFReadDirectory(tif) == 1);
  // No strip or tile is decoded over and over for pages that share it.
  CheckTiffStrileReuse(walk, {});
  // Then once more, decoding page after page.
  if (TIFFSetDirectory(tif, 0) != 1) RaiseTiffError("TIFFOpen");
  for (int i = 1; i <= pages; ++i) {
    if (i > 1 && TIFFReadDirectory(tif) != 1) RaiseTiffError("TIFFReadDirectory");
    std::unique_ptr<TDibGraphic> frame = createSameDib();
    uint8_t last = 255;
    static_cast<TTiffGraphic*>(frame.get())->ReadCurrentPage(tif, fileSize, last, nullptr);
    AddFrame(std::move(frame));
  }
}

void TTiffGraphic::ReadCurrentPage(TIFF* tif, int64_t FileSize, uint8_t& LastPercent, uint64_t* PlannedBytes) {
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

  // CIELab samples are no RGB: libtiff's RGBA reader converts them (and
  // refuses the other Lab encodings by name).
  const bool lab = photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB ||
                   photometric == PHOTOMETRIC_ITULAB;
  bool rgba = compression == COMPRESSION_JPEG || tiled || photometric == PHOTOMETRIC_SEPARATED ||
              photometric == PHOTOMETRIC_YCBCR || lab || bitsPerSample > 8 || planar > PLANARCONFIG_CONTIG ||
              (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 24);
  // Samples that do not make up the pixel size computed above (several
  // sub-byte samples, a stray extra sample) cannot be copied row by row.
  if (int64_t(bitsPerSample) * samplesPerPixel != bitsPerPixel) rgba = true;

  if (ccitt && photometric == PHOTOMETRIC_MINISBLACK) photometric = PHOTOMETRIC_MINISWHITE;

  // What no path decodes right is refused by name, never read as black.
  uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  if (sampleFormat == SAMPLEFORMAT_IEEEFP || sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP)
    RaiseTiffError("Unsupported sample format, floating point");
  if (sampleFormat == SAMPLEFORMAT_INT || sampleFormat == SAMPLEFORMAT_COMPLEXINT)
    RaiseTiffError("Unsupported sample format, signed integer");
  if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
    RaiseTiffError(FormatText("Unsupported sample format, %d", int(sampleFormat)));
  if (bitsPerSample != 1 && bitsPerSample != 2 && bitsPerSample != 4 && bitsPerSample != 8 && bitsPerSample != 16)
    RaiseTiffError(FormatText("Unsupported bits per sample, %d", int(bitsPerSample)));

  TImageFormat format = ifRgb24;
  bool invert = false, rows16 = false, havePalette = false;
  TMaxLogPalette palette{};
  const bool white0 = photometric == PHOTOMETRIC_MINISWHITE, black0 = photometric == PHOTOMETRIC_MINISBLACK;
  if (bitsPerSample == 1 && (black0 || white0)) format = ifBlackWhite, invert = white0;
  if (bitsPerSample == 4 && (black0 || white0)) format = ifGray16, invert = white0;
  if (bitsPerSample == 8 && (black0 || white0)) format = ifGray256, invert = white0 && !rgba;
  // 16-bit indices address more colours than a palette image holds: the
  // page becomes true colour.
  const bool palette16 = photometric == PHOTOMETRIC_PALETTE && bitsPerSample == 16 && !tiled &&
                         planar == PLANARCONFIG_CONTIG && compression != COMPRESSION_JPEG;
  if (photometric == PHOTOMETRIC_PALETTE && !palette16) {
    format = bitsPerSample <= 4 ? ifColor16 : ifColor256;
    havePalette = colormapPalette(tif, bitsPerSample, palette);
    rows16 = bitsPerPixel == 16;
  }
  if (bitsPerSample == 16 && (black0 || white0)) format = ifGray256, rows16 = true, invert = white0;
  if (white0 && compression == COMPRESSION_JPEG) invert = true;
  // The row readers need strips; a tiled page goes through the RGBA reader.
  if (tiled) rows16 = false;
  const bool ccittRows = ccitt && !tiled && !rows16;
  const bool useRgba = !palette16 && !rows16 && !ccittRows && rgba;
  // libtiff's RGBA reader already renders MinIsWhite data as it looks.
  if (useRgba) invert = false;

  // The palette's entry count is what the format holds.
  if (havePalette) palette.palNumEntries = std::min<uint16_t>(palette.palNumEntries, PaletteEntriesOfFormat(format));
  if (PlannedBytes) {
    *PlannedBytes = uint64_t(DibRowSize(W, BitsPerPixel(format))) * uint64_t(H);
    return;
  }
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
  const int64_t fileSize = FileSize;
  const bool turned = orientation == ORIENTATION_BOTRIGHT;
  // Each decoded row goes straight to where it belongs (Orientation 3 puts
  // the rows bottom up and each row right to left) and is inverted there,
  // so that no pass over the whole image touches rows the data never filled.
  std::vector<uint32_t> scratch;
  auto targetRow = [&](int64_t y) { return static_cast<int>(turned ? H - 1 - y : y); };
  auto finishRow = [&](int dy) {
    if (invert) {
      uint8_t* row = ScanLine(dy);
      for (int i = 0; i < rowSize; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
    if (!turned) return;
    if (format == ifRgb24) {
      uint8_t* row = ScanLine(dy);
      for (int a = 0, b = W - 1; a < b; ++a, --b) std::swap_ranges(row + 3 * a, row + 3 * a + 3, row + 3 * b);
    } else {
      scratch.resize(size_t(W));
      for (int x = 0; x < W; ++x) scratch[size_t(x)] = GetPaletteIndex(x, dy);
      for (int x = 0; x < W; ++x) SetPaletteIndex(x, dy, scratch[size_t(W - 1 - x)]);
    }
  };
  // A failed read ends the page: with nothing decoded yet it is refused,
  // later the rows decoded so far stay.
  auto readFailed = [&](int64_t decodedRows) {
    if (decodedRows > 0) return;
    const std::string why = LastTiffMessage(tif);
    RaiseTiffError(why.empty() ? std::string("Image data missing or beyond the end of the file") : why);
  };
  // Row y into buffer, with progress; false ends the page.
  auto readScanline = [&](std::vector<uint8_t>& buffer, int y) {
    LastPercent = NotifyProgress(this, y, 0, H - 1, LastPercent, OnReadWriteProgress);
    if (!buffer.empty() && TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(y), 0) == 1) return true;
    readFailed(y);
    return false;
  };

  if (palette16) {
    // 16-bit indices: every pixel takes its colour from the whole ColorMap.
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || !red || !green || !blue)
      RaiseTiffError("Palette not specified");
    bool wide = false;
    for (int i = 0; i < 65536 && !wide; ++i) wide = red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    auto level = [wide](uint16_t v) { return static_cast<uint8_t>(wide ? v * 255 / 65535 : v & 0xFF); };
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(scanBytes);
    const int64_t spp = std::max<int64_t>(1, samplesPerPixel);
    for (int y = 0; y < H && readScanline(buffer, y); ++y) {
      const int dy = targetRow(y);
      uint8_t* dst = ScanLine(dy);
      for (int x = 0; x < W && (int64_t(x) * spp + 1) * 2 <= scanBytes; ++x) {
        uint16_t index;
        std::memcpy(&index, &buffer[size_t(int64_t(x) * spp * 2)], 2);
        dst[3 * x] = level(blue[index]);
        dst[3 * x + 1] = level(green[index]);
        dst[3 * x + 2] = level(red[index]);
      }
      finishRow(dy);
    }
  } else if (rows16) {
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(scanBytes);
    const int maxIndex = PaletteEntriesOfFormat(format) - 1;
    const int64_t spp = std::max<int64_t>(1, samplesPerPixel);
    for (int y = 0; y < H && readScanline(buffer, y); ++y) {
      const int dy = targetRow(y);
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
        SetPaletteIndex(x, dy, static_cast<uint32_t>(std::min(value, maxIndex)));
      }
      finishRow(dy);
    }
  } else if (useRgba) {
    NotifyProgress(this, 5, 0, 100, 255, OnReadWriteProgress);
    char message[1024] = {};
    // Without a WhitePoint tag libtiff would take D50 as Lab's white and
    // show L = 100 yellowish through its sRGB (D65) table; D65, as other
    // readers assume, keeps white white.
    float* whitePoint = nullptr;
    if (lab && TIFFGetField(tif, TIFFTAG_WHITEPOINT, &whitePoint) != 1) {
      float d65[2] = {0.3127F, 0.3290F};
      TIFFSetField(tif, TIFFTAG_WHITEPOINT, d65);
    }
    RgbaReader image{};
    if (!TIFFRGBAImageOK(tif, message) || !TIFFRGBAImageBegin(&image, tif, 1, message))
      RaiseTiffError(FormatText("Unsupported image, photometric %d with %d samples of %d bits", int(photometric),
                                int(samplesPerPixel), int(bitsPerSample)) +
                     (message[0] ? std::string(" (") + message + ")" : std::string()));
    struct ImageEnd {
      TIFFRGBAImage& image;
      ~ImageEnd() { TIFFRGBAImageEnd(&image); }
    } imageEnd{image};
    // CIELab in sRGB's own curve: libtiff's table assumes a display of gamma 2.2.
    std::unique_ptr<TCieLabToSrgb> labToSrgb;
    if (photometric == PHOTOMETRIC_CIELAB && image.isContig && image.samplesperpixel >= 3 &&
        (image.bitspersample == 8 || image.bitspersample == 16)) {
      float* white = nullptr;
      const bool haveWhite = TIFFGetField(tif, TIFFTAG_WHITEPOINT, &white) == 1 && white;
      labToSrgb = std::make_unique<TCieLabToSrgb>(haveWhite ? white[0] : 0.3127, haveWhite ? white[1] : 0.3290);
      image.Lab = labToSrgb.get();
      image.put.contig = image.bitspersample == 8 ? putCieLab<uint8_t> : putCieLab<uint16_t>;
    }
    // The rows as stored (top row first, not mirrored), so that this path
    // reads every orientation as the row readers do.
    image.req_orientation = image.orientation;
    auto putPixels = [&](const uint32_t* src, int dy, int x0, int count) {
      if (format == ifRgb24) {
        uint8_t* dst = ScanLine(dy) + 3 * int64_t(x0);
        for (int x = 0; x < count; ++x, dst += 3) {
          dst[0] = static_cast<uint8_t>(TIFFGetB(src[x]));
          dst[1] = static_cast<uint8_t>(TIFFGetG(src[x]));
          dst[2] = static_cast<uint8_t>(TIFFGetR(src[x]));
        }
      } else {
        for (int x = 0; x < count; ++x)
          SetPixel(x0 + x, dy, MakeColor(uint8_t(TIFFGetR(src[x])), uint8_t(TIFFGetG(src[x])), uint8_t(TIFFGetB(src[x]))));
      }
    };
    // Strips of 8- or 16-bit RGB in one plane are read row by row: libtiff
    // decodes a strip sequentially this way, once, where bands that cut a
    // tall strip would decode it again from its start for every band. Each
    // row is converted as the RGBA reader converts it; YCbCr, JPEG, separate
    // planes, tiles and other depths stay with the RGBA reader.
    const int alpha = image.alpha;
    if (!tiled && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG && compression != COMPRESSION_JPEG &&
        (bitsPerSample == 8 || bitsPerSample == 16) && samplesPerPixel >= 3 && format == ifRgb24 &&
        image.bitspersample == bitsPerSample && image.samplesperpixel == samplesPerPixel &&
        (alpha == 0 || alpha == EXTRASAMPLE_ASSOCALPHA || alpha == EXTRASAMPLE_UNASSALPHA)) {
      const int64_t spp = samplesPerPixel, bytes = bitsPerSample / 8;
      const int64_t perStrip = std::clamp<int64_t>(StripHeight, 1, H);
      std::vector<uint8_t> buffer = makeBuffer<uint8_t>(scanBytes);
      const int columns = static_cast<int>(std::min<int64_t>(W, scanBytes / (spp * bytes)));
      // 16-bit samples are scaled to 8 bits rounded, unassociated alpha is
      // multiplied in rounded, as the RGBA reader does; the row loop is made
      // for each sample size and alpha.
      auto convert = [&](auto Bytes, auto Unassociated, uint8_t* dst) {
        constexpr int n = decltype(Bytes)::value;
        auto sample = [](const uint8_t* p) -> unsigned {
          if constexpr (n == 1) {
            return *p;
          } else {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return (unsigned(v) * 255 + 32767) / 65535;
          }
        };
        const uint8_t* p = buffer.data();
        for (int x = 0; x < columns; ++x, dst += 3, p += spp * n) {
          unsigned r = sample(p), g = sample(p + n), b = sample(p + 2 * n);
          if constexpr (decltype(Unassociated)::value) {
            const unsigned a = sample(p + 3 * n);
            r = (r * a + 127) / 255, g = (g * a + 127) / 255, b = (b * a + 127) / 255;
          }
          dst[0] = static_cast<uint8_t>(b);
          dst[1] = static_cast<uint8_t>(g);
          dst[2] = static_cast<uint8_t>(r);
        }
      };
      using One = std::integral_constant<int, 1>;
      using Two = std::integral_constant<int, 2>;
      const bool unassociated = alpha == EXTRASAMPLE_UNASSALPHA;
      NotifyProgress(this, 10, 0, 100, 255, OnReadWriteProgress);
      for (int y = 0; y < H; ++y) {
        if (buffer.empty() || (y % perStrip == 0 && !stripsInFile(tif, y, 1, fileSize)) ||
            TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(y), 0) != 1) {
          readFailed(y);
          break;
        }
        const int dy = targetRow(y);
        uint8_t* dst = ScanLine(dy);
        if (bytes == 1)
          unassociated ? convert(One(), std::true_type(), dst) : convert(One(), std::false_type(), dst);
        else
          unassociated ? convert(Two(), std::true_type(), dst) : convert(Two(), std::false_type(), dst);
        finishRow(dy);
        LastPercent = NotifyProgress(this, static_cast<int>(10 + 80 * int64_t(y + 1) / H), 0, 100, LastPercent,
                                     OnReadWriteProgress);
      }
      NotifyProgress(this, 90, 0, 100, 255, OnReadWriteProgress);
      return;
    }
    uint32_t tileWidth = 0, tileLength = 0;
    if (tiled) {
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
    }
    // Tiles that fit the band's few megabytes are decoded one at a time, each
    // once: a band of fewer rows than a tile would decode every tile across
    // again for each band: a wide page of tall tiles many times over.
    if (tiled && tileWidth > 0 && tileLength > 0 && int64_t(tileWidth) * tileLength * 4 <= kBandBytes) {
      const int tw = static_cast<int>(std::min<uint32_t>(tileWidth, uint32_t(W)));
      const int tl = static_cast<int>(std::min<uint32_t>(tileLength, uint32_t(H)));
      std::vector<uint32_t> raster = makeBuffer<uint32_t>(int64_t(tw) * tl);
      NotifyProgress(this, 10, 0, 100, 255, OnReadWriteProgress);
      for (int y0 = 0; y0 < H; y0 += tl) {
        const int rows = std::min(tl, H - y0);
        bool failed = !stripsInFile(tif, y0, rows, fileSize);
        int x0 = 0;
        for (; !failed && x0 < W; x0 += tw) {
          const int columns = std::min(tw, W - x0);
          image.row_offset = y0;
          image.col_offset = x0;
          if (TIFFRGBAImageGet(&image, raster.data(), static_cast<uint32_t>(columns), static_cast<uint32_t>(rows)) != 1) {
            failed = true;
            break;
          }
          for (int k = 0; k < rows; ++k) putPixels(raster.data() + size_t(k) * columns, targetRow(y0 + k), x0, columns);
        }
        // A tile that fails ends the page; the tiles of its row decoded
        // before it stay, the rest of the page as NewImage made it.
        if (failed && x0 == 0) {
          readFailed(y0);
          break;
        }
        for (int k = 0; k < rows; ++k) finishRow(targetRow(y0 + k));
        if (failed) break;
        LastPercent = NotifyProgress(this, 10 + 80 * (y0 + rows) / H, 0, 100, LastPercent, OnReadWriteProgress);
      }
      NotifyProgress(this, 90, 0, 100, 255, OnReadWriteProgress);
      return;
    }
    // Otherwise band by band, one strip or tile row at a time (within a few
    // megabytes), so that memory follows the data that arrives.
    uint32_t bandRows = 0;
    if (tiled)
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    else
      bandRows = StripHeight > 0 ? static_cast<uint32_t>(std::min(StripHeight, H)) : uint32_t(H);
    const int64_t maxBand = std::max<int64_t>(1, kBandBytes / (int64_t(W) * 4));
    const int band = static_cast<int>(std::clamp<int64_t>(bandRows, 1, std::min<int64_t>(H, maxBand)));
    std::vector<uint32_t> raster = makeBuffer<uint32_t>(int64_t(W) * band);
    NotifyProgress(this, 10, 0, 100, 255, OnReadWriteProgress);
    for (int y0 = 0; y0 < H; y0 += band) {
      const int rows = std::min(band, H - y0);
      image.row_offset = y0;
      if (!stripsInFile(tif, y0, rows, fileSize) ||
          TIFFRGBAImageGet(&image, raster.data(), width, static_cast<uint32_t>(rows)) != 1) {
        readFailed(y0);
        break;
      }
      for (int k = 0; k < rows; ++k) {
        const int dy = targetRow(y0 + k);
        putPixels(raster.data() + size_t(k) * W, dy, 0, W);
        finishRow(dy);
      }
      LastPercent = NotifyProgress(this, 10 + 80 * (y0 + rows) / H, 0, 100, LastPercent, OnReadWriteProgress);
    }
    NotifyProgress(this, 90, 0, 100, 255, OnReadWriteProgress);
  } else {
    // A strip whose data lies in the file and can fill it is decoded whole
    // (within a few megabytes); any other strip, and a fax page, row by
    // row, so that nothing is allocated for rows the data does not hold.
    const int64_t perStrip = std::clamp<int64_t>(StripHeight, 1, H);
    const bool wholeStrips = !ccittRows && scanBytes > 0 && perStrip * scanBytes <= kBandBytes;
    std::vector<uint8_t> buffer = makeBuffer<uint8_t>(wholeStrips ? perStrip * scanBytes : scanBytes);
    const bool palette1Bit = format == ifColor16 && bitsPerSample == 1;
    const size_t copy = static_cast<size_t>(std::min<int64_t>(scanBytes, rowSize));
    int64_t stripRowsRead = 0;  // rows of the current strip decoded whole (0: row by row)
    for (int y = 0; y < H; ++y) {
      LastPercent = NotifyProgress(this, y, 0, H - 1, LastPercent, OnReadWriteProgress);
      const int64_t inStrip = y % perStrip;
      if (wholeStrips && inStrip == 0) {
        stripRowsRead = 0;
        const int64_t rows = std::min<int64_t>(perStrip, H - y);
        if (stripsInFile(tif, y, 1, fileSize)) {
          const tmsize_t got = TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(y), 0),
                                                    buffer.data(), static_cast<tmsize_t>(rows * scanBytes));
          if (got == rows * scanBytes) stripRowsRead = rows;
        }
      }
      const uint8_t* src = buffer.data();
      if (stripRowsRead > 0) {
        src += inStrip * scanBytes;
      } else if (buffer.empty() || TIFFReadScanline(tif, buffer.data(), static_cast<uint32_t>(y), 0) != 1) {
        readFailed(y);
        break;
      }
      const int dy = targetRow(y);
      uint8_t* dst = ScanLine(dy);
      if (!ccittRows && (bytesPerPixel == 3 || bytesPerPixel == 4)) {
        const int64_t n = bytesPerPixel;
        for (int x = 0; x < W && x * n + 3 <= scanBytes; ++x) {
          const uint8_t* p = src + x * n;
          if (format == ifRgb24) {
            dst[3 * x] = p[2];
            dst[3 * x + 1] = p[1];
            dst[3 * x + 2] = p[0];
          } else {
            SetPixel(x, dy, MakeColor(p[0], p[1], p[2]));
          }
        }
      } else if (palette1Bit) {
        // A 1-bit palette page in a 16-colour image: one nibble per bit.
        for (int x = 0; x < W && x / 8 < scanBytes; ++x) SetPaletteIndex(x, dy, (src[x / 8] >> (7 - x % 8)) & 1);
      } else {
        std::memcpy(dst, src, copy);
      }
      finishRow(dy);
      // A fax decoder that ran out of data goes on giving white rows: the
      // strip's data ends there, the next strip may hold more.
      if (ccittRows && TiffDataEnded(tif)) {
        const int64_t perStrip = std::clamp<int64_t>(StripHeight, 1, H);
        y = static_cast<int>(std::min<int64_t>(H, (y / perStrip + 1) * perStrip) - 1);
      }
    }
  }
}

void TTiffGraphic::WritePage(TStream& Stream, int Mode, int AStripHeight) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  if (Empty()) RaiseTiffError("No image to write");
  TTiffHandle handle(Stream, Mode);
  if (!handle) {
    const std::string why = LastTiffMessage();
    RaiseTiffError("TIFFOpen" + (why.empty() ? std::string() : ": " + why));
  }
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
    // x 257 spreads 0..255 over 0..65535, so that the reader's
    // value x 255 div 65535 gives every entry back unchanged.
    for (int i = 0; i < count; ++i) {
      red[i] = static_cast<uint16_t>(pal.palPalEntry[i].peRed * 257);
      green[i] = static_cast<uint16_t>(pal.palPalEntry[i].peGreen * 257);
      blue[i] = static_cast<uint16_t>(pal.palPalEntry[i].peBlue * 257);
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
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == -1) {
      const std::string why = LastTiffMessage(tif);
      RaiseTiffError("TIFFWriteScanLine" + (why.empty() ? std::string() : ": " + why));
    }
  }
  std::string why;
  if (!handle.Close(&why)) RaiseTiffError("TIFFWriteDirectory" + (why.empty() ? std::string() : ": " + why));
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
