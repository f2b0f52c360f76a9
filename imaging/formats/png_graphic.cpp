#include "imaging/formats/png_graphic.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/core/library.h"

std::atomic<bool> SuppressPngWarnings{false};

namespace {

std::mutex gHookMutex;
TPngWarningHook gHook;

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(32) << 20;
// No single allocation of libpng's may exceed this while reading: libpng
// allocates (and clears) a buffer of a metadata chunk's declared length
// before it reads it, so a hostile length field would cost a gigabyte. Row
// buffers of the widest image libpng accepts stay far below it.
constexpr png_alloc_size_t kMaxReadAllocation = png_alloc_size_t(64) << 20;
const char* const kNotValid = "PNG file is not valid or corrupted";
const char* const kGrayTransparency =
    "Gray scale transparent PNG images are not supported.\r"
    "Use the ifColor16 or ifColor256 image format instead.";

// libpng reports fatal errors through a callback that must not return, and
// C++ exceptions must never unwind through libpng's C frames. So every call
// into libpng runs inside runGuarded's setjmp frame: the error callback keeps
// libpng's message and longjmps back there; the stream callbacks catch their
// own exceptions, keep them and report a libpng error. Only after the guarded
// frame has returned is the C++ exception raised. The steps run under the
// guard hold no objects with destructors.
struct PngContext {
  TStream* Stream = nullptr;
  std::exception_ptr Pending;  // the stream's own exception, rethrown as it was
  char Message[256] = {};      // libpng's error text
};

void errorCallback(png_structp png, png_const_charp message) {
  auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
  if (ctx != nullptr) std::snprintf(ctx->Message, sizeof ctx->Message, "%s", message ? message : kNotValid);
  png_longjmp(png, 1);
}

thread_local TPngWarningScope* gScope = nullptr;

}  // namespace

struct TPngWarningRoute {
  // The hook that takes a warning on this thread: the innermost scope's, or
  // the process-wide one.
  static TPngWarningHook Current() {
    if (gScope != nullptr) return gScope->FHook;
    std::lock_guard<std::mutex> lock(gHookMutex);
    return gHook;
  }
};

namespace {

void warningCallback(png_structp /*png*/, png_const_charp message) {
  if (SuppressPngWarnings.load(std::memory_order_relaxed)) return;
  try {
    const TPngWarningHook hook = TPngWarningRoute::Current();
    if (hook) hook(message ? message : "");
  } catch (...) {
    // A warning never stops the read or write.
  }
}

void readCallback(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  bool complete = false;
  try {
    size_t got = 0;
    while (got < length) {
      const int64_t n = ctx->Stream->Read(data + got, static_cast<int64_t>(length - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    complete = got == length;
  } catch (...) {
    ctx->Pending = std::current_exception();
  }
  if (!complete) png_error(png, "PNG file ends before its image data is complete");
}

void writeCallback(png_structp png, png_bytep data, size_t length) {
  auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
  bool written = false;
  try {
    ctx->Stream->WriteBuffer(data, static_cast<int64_t>(length));  // raises EWriteError when short
    written = true;
  } catch (...) {
    ctx->Pending = std::current_exception();
  }
  if (!written) png_error(png, "Stream write error");
}

void flushCallback(png_structp /*png*/) {}

png_voidp cappedMalloc(png_structp /*png*/, png_alloc_size_t size) {
  return size <= kMaxReadAllocation ? std::malloc(size) : nullptr;  // libpng reports the failure
}
void cappedFree(png_structp /*png*/, png_voidp ptr) { std::free(ptr); }

// Runs Step under libpng's setjmp; false when libpng raised an error.
template <class F>
bool runGuarded(png_structp png, F& Step) {
  if (setjmp(png_jmpbuf(png))) return false;
  Step();
  return true;
}

[[noreturn]] void raiseFailure(const PngContext& ctx) {
  if (ctx.Pending) std::rethrow_exception(ctx.Pending);
  throw EPNGError(ctx.Message[0] ? ctx.Message : kNotValid);
}

template <class F>
void guarded(png_structp png, const PngContext& ctx, F&& Step) {
  if (!runGuarded(png, Step)) raiseFailure(ctx);
}

struct ReadHandles {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~ReadHandles() {
    if (Png != nullptr) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

struct WriteHandles {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~WriteHandles() {
    if (Png != nullptr) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
};

// Pixels per metre to dots per inch, halves to even; 0 (unknown) when the
// value does not fit the 16 bits the image keeps.
uint16_t ppmToDpi(png_uint_32 PixelsPerMeter) {
  const double dpi = std::nearbyint(static_cast<double>(PixelsPerMeter) * 0.0254);
  return dpi >= 0 && dpi <= 65535 ? static_cast<uint16_t>(dpi) : 0;
}

// A sample of BitDepth bits (1, 2, 4, 8 or 16 as stored in bKGD) as 0..255.
uint8_t sampleTo8(png_uint_16 Value, int BitDepth) {
  switch (BitDepth) {
    case 1: return Value & 1 ? 255 : 0;
    case 2: return static_cast<uint8_t>((Value & 3) * 85);
    case 4: return static_cast<uint8_t>((Value & 15) * 17);
    case 16: return static_cast<uint8_t>(Value >> 8);
    default: return static_cast<uint8_t>(Value & 0xFF);
  }
}

uint8_t luminance(uint32_t Color) {
  const int r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
  return static_cast<uint8_t>(std::clamp(std::nearbyint(0.299 * r + 0.587 * g + 0.114 * b), 0.0, 255.0));
}

// True when Palette is the plain gray ramp of BitDepth bits (what the gray
// colour type of PNG means): exactly 2^BitDepth entries, entry i the gray
// i * 255 / (2^BitDepth - 1).
bool isGrayRamp(const TMaxLogPalette& Palette, int BitDepth) {
  const int n = 1 << BitDepth;
  if (PaletteEntryCount(Palette) != n) return false;
  for (int i = 0; i < n; ++i) {
    const int v = i * 255 / (n - 1);
    const TPaletteEntry& e = Palette.palPalEntry[i];
    if (e.peRed != v || e.peGreen != v || e.peBlue != v) return false;
  }
  return true;
}

// True when Palette begins with Colors (0x00RRGGBB), entry by entry.
bool sameColors(const TMaxLogPalette& Palette, const std::vector<uint32_t>& Colors) {
  if (PaletteEntryCount(Palette) < static_cast<int>(Colors.size())) return false;
  for (size_t i = 0; i < Colors.size(); ++i) {
    const TPaletteEntry& e = Palette.palPalEntry[i];
    if (MakeColor(e.peRed, e.peGreen, e.peBlue) != Colors[i]) return false;
  }
  return true;
}

// The pixel format for a bit depth and colour type; raises EPNGError for a
// combination PNG does not allow.
TImageFormat chooseFormat(int BitDepth, int ColorType) {
  if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8 && BitDepth != 16)
    throw EPNGError("Invalid bit depth");
  const bool low = BitDepth < 8;
  switch (ColorType) {
    case PNG_COLOR_TYPE_GRAY:
      return BitDepth == 1 ? ifBlackWhite : low ? ifGray16 : ifGray256;
    case PNG_COLOR_TYPE_PALETTE:
      return BitDepth == 1 ? ifBlackWhite : low ? ifColor16 : ifColor256;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (!low) return ifGray256;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (!low) return ifRgb24;
      break;
    default: break;
  }
  throw EPNGError("Invalid color type for bit depth");
}

// Reads 8 bytes at the stream's position: whether they are PNG's signature.
bool readSignature(TStream& Stream) {
  png_byte sig[8];
  int64_t got = 0;
  while (got < 8) {
    const int64_t n = Stream.Read(sig + got, 8 - got);
    if (n <= 0) break;
    got += n;
  }
  return got == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// The libpng structures of a read over ctx's stream; Warn: libpng's warnings
// go to the hook (a second pass over a file has said them already).
void createReader(ReadHandles& h, PngContext& ctx, bool Warn = true) {
  h.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &ctx, errorCallback, Warn ? warningCallback : ignoreWarning,
                                   nullptr, cappedMalloc, cappedFree);
  if (h.Png == nullptr) throw EPNGError("png_create_read_struct failed");
  h.Info = png_create_info_struct(h.Png);
  if (h.Info == nullptr) throw EPNGError("png_create_info_struct failed");
}

// The reader's settings shared by both of its passes over a file.
void startRead(const ReadHandles& h, PngContext& ctx) {
  // Decompressed metadata (iCCP ...) beyond this is dropped.
  png_set_chunk_malloc_max(h.Png, kMaxChunkBytes);
  // Nothing reads the texts: they are skipped unread instead of inflated
  // and kept, so that a file of many compressed texts costs what its
  // pixels cost.
  static const png_byte textChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0, 'i', 'T', 'X', 't', 0};
  png_set_keep_unknown_chunks(h.Png, PNG_HANDLE_CHUNK_NEVER, textChunks, 3);
  png_set_read_fn(h.Png, &ctx, readCallback);
  png_set_sig_bytes(h.Png, 8);
  png_read_info(h.Png, h.Info);
}

// The alpha of every pixel of the PNG at Start (its alpha channel, or its
// key turned into one), read again since libpng composites it away in the
// pass that gives the colours; rows from the top, empty when every pixel is
// opaque. Only the pixels of each Adam7 pass are taken from its rows.
std::vector<uint8_t> readAlphaPlane(TStream& Stream, int64_t Start, png_uint_32 Width, png_uint_32 Height,
                                    int Interlace) {
  Stream.Seek(Start + 8, soBeginning);
  PngContext ctx;
  ctx.Stream = &Stream;
  ReadHandles h;
  createReader(h, ctx, false);
  int passes = 1, channels = 0;
  png_size_t rowBytes = 0;
  guarded(h.Png, ctx, [&] {
    startRead(h, ctx);
    png_set_expand(h.Png);
    png_set_strip_16(h.Png);
    if (Interlace == PNG_INTERLACE_ADAM7) passes = png_set_interlace_handling(h.Png);
    png_read_update_info(h.Png, h.Info);
    rowBytes = png_get_rowbytes(h.Png, h.Info);
    channels = png_get_channels(h.Png, h.Info);
  });
  if ((channels != 2 && channels != 4) || rowBytes < size_t(Width) * size_t(channels)) return {};
  std::vector<uint8_t> alpha;
  std::vector<png_byte> row;
  try {
    alpha.assign(size_t(Width) * size_t(Height), 255);
    row.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Out of resources");
  }
  for (int p = 0; p < passes; ++p)
    for (png_uint_32 y = 0; y < Height; ++y) {
      guarded(h.Png, ctx, [&] { png_read_row(h.Png, row.data(), nullptr); });
      if (passes > 1 && !PNG_ROW_IN_INTERLACE_PASS(y, p)) continue;
      const png_uint_32 x0 = passes > 1 ? PNG_PASS_START_COL(p) : 0, dx = passes > 1 ? PNG_PASS_COL_OFFSET(p) : 1;
      uint8_t* out = alpha.data() + size_t(y) * size_t(Width);
      for (png_uint_32 x = x0; x < Width; x += dx) out[x] = row[size_t(x) * size_t(channels) + size_t(channels) - 1];
    }
  if (std::all_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a == 255; })) alpha.clear();
  return alpha;
}

}  // namespace

void SetPngWarningHook(TPngWarningHook Hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  gHook = std::move(Hook);
}

TPngWarningScope::TPngWarningScope(TPngWarningHook Hook) : FHook(std::move(Hook)), FOuter(gScope) { gScope = this; }

TPngWarningScope::~TPngWarningScope() { gScope = FOuter; }

TPngGraphic::TPngGraphic() = default;

void TPngGraphic::Assign(const TGraphic* Source) {
  if (const auto* png = dynamic_cast<const TPngGraphic*>(Source)) {
    FileGamma = png->FileGamma;
    MatteColor = png->MatteColor;
    TransparencyColor = png->TransparencyColor;
    ReplaceFileBackground = png->ReplaceFileBackground;
    ZlibLevel = png->ZlibLevel;
    InterlacedSave = png->InterlacedSave;
    StoreBackground = png->StoreBackground;
    StoreTransparency = png->StoreTransparency;
    FileTransparency = png->FileTransparency;
  } else {
    FileTransparency.Plane.clear();
  }
  TDibGraphic::Assign(Source);
}

bool TPngGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  const bool png = readSignature(Stream);
  Stream.Seek(start, soBeginning);
  return png;
}

void TPngGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);

  const int64_t start = Stream.Position();
  if (!readSignature(Stream)) throw EPNGError(kNotValid);

  PngContext ctx;
  ctx.Stream = &Stream;
  ReadHandles h;
  createReader(h, ctx);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  guarded(h.Png, ctx, [&] {
    startRead(h, ctx);
    png_get_IHDR(h.Png, h.Info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  });

  const TImageFormat format = chooseFormat(bitDepth, colorType);
  const bool expand2Bit = bitDepth == 2;
  // Refuse an image beyond the library's cap before libpng allocates rows.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) throw EOutOfResources("Out of resources");
  CheckImageSize(width, height, BitsPerPixel(format));
  if (interlace != PNG_INTERLACE_NONE && interlace != PNG_INTERLACE_ADAM7)
    throw EPNGError("Interlace type not valid");

  // The background as held before the read; libpng composites alpha and
  // transparent entries over it. A gray image takes the colour's gray level
  // in the file's sample scale.
  png_color_16 matte{};
  matte.red = (MatteColor >> 16) & 0xFF;
  matte.green = (MatteColor >> 8) & 0xFF;
  matte.blue = MatteColor & 0xFF;
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) {
    const int maxSample = bitDepth < 8 ? (1 << bitDepth) - 1 : 255;
    matte.gray = static_cast<png_uint_16>(std::nearbyint(luminance(MatteColor) * maxSample / 255.0));
  }

  // What the file makes transparent is decided by its tRNS alone.
  StoreTransparency = false;
  FileTransparency = TFileTransparency{};

  uint16_t xdpi = 0, ydpi = 0;
  int passes = 1;
  png_size_t rowBytes = 0;
  int outChannels = 0, outDepth = 0;
  TMaxLogPalette palette{};
  bool havePalette = false, paletteMissing = false;
  bool planeWanted = false;  // alpha that the composited pixels lose
  int transparentIndex = -1;
  guarded(h.Png, ctx, [&] {
    if (bitDepth == 16) {
      png_set_strip_16(h.Png);
      png_set_swap(h.Png);
    }
    if (format == ifRgb24) png_set_bgr(h.Png);

    int intent = 0;
    bool valuesKept = true;  // no gamma correction changes a sample
    if (png_get_sRGB(h.Png, h.Info, &intent) != 0) {
      // sRGB: no gamma correction. The chunk is libpng's already; setting it
      // again would only earn a warning about the duplicate.
    } else if (bitDepth > 2) {
      double gamma = 0;
      if (png_get_gAMA(h.Png, h.Info, &gamma) != 0 && gamma != 0)
        FileGamma = gamma;
      else
        FileGamma = 0.5;
      png_set_gamma(h.Png, ScreenGamma, FileGamma);
      valuesKept = std::abs(FileGamma * ScreenGamma - 1.0) < 1e-9;
    }

    // A gray or true colour file names one key colour transparent. Where
    // its samples arrive unchanged (no 16-bit stripping, no gamma
    // correction) those pixels keep the key, so that a re-save marks
    // exactly them transparent again; otherwise they are composited like
    // alpha, and a re-save writes no transparency.
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transValue = nullptr;
    const bool haveTrns = png_get_tRNS(h.Png, h.Info, &transAlpha, &transCount, &transValue) != 0;
    const bool keyKept = haveTrns && transValue != nullptr && bitDepth <= 8 && valuesKept &&
                         (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_RGB);
    planeWanted = (format == ifRgb24 || format == ifGray256) &&
                  ((colorType & PNG_COLOR_MASK_ALPHA) != 0 || (haveTrns && !keyKept && colorType != PNG_COLOR_TYPE_PALETTE));

    png_color_16p fileBackground = nullptr;
    if (png_get_bKGD(h.Png, h.Info, &fileBackground) != 0 && fileBackground != nullptr) {
      const int sampleDepth = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : bitDepth;
      MatteColor = MakeColor(sampleTo8(fileBackground->red, sampleDepth), sampleTo8(fileBackground->green, sampleDepth),
                             sampleTo8(fileBackground->blue, sampleDepth));
      StoreBackground = true;
      // Without an alpha channel a kept key leaves nothing to composite.
      if (!keyKept) {
        if (ReplaceFileBackground)
          png_set_background(h.Png, &matte, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        else
          png_set_background(h.Png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
      }
    } else if (!keyKept) {
      png_set_background(h.Png, &matte, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }

    if (keyKept) {
      StoreTransparency = true;
      if (colorType == PNG_COLOR_TYPE_GRAY) {
        const uint8_t level = sampleTo8(transValue->gray, bitDepth);
        TransparencyColor = MakeColor(level, level, level);
        FileTransparency.GrayKey = true;
      } else {
        TransparencyColor = MakeColor(static_cast<uint8_t>(transValue->red), static_cast<uint8_t>(transValue->green),
                                      static_cast<uint8_t>(transValue->blue));
      }
    } else if (haveTrns && colorType == PNG_COLOR_TYPE_PALETTE && transAlpha != nullptr && transCount > 0) {
      // A palette file keeps its alpha table by index (the entries show the
      // colours they were composited over); TransparencyColor is the most
      // transparent entry's colour as shown.
      StoreTransparency = true;
      FileTransparency.Alpha.assign(transAlpha, transAlpha + std::min(transCount, 256));
      transparentIndex = 0;
      for (int i = 1; i < transCount; ++i)
        if (transAlpha[i] < transAlpha[transparentIndex]) transparentIndex = i;
    }

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(h.Png, h.Info, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
      xdpi = ppmToDpi(resX);
      ydpi = ppmToDpi(resY);
    }

    if (interlace == PNG_INTERLACE_ADAM7) passes = png_set_interlace_handling(h.Png);
    png_read_update_info(h.Png, h.Info);
    rowBytes = png_get_rowbytes(h.Png, h.Info);
    outChannels = png_get_channels(h.Png, h.Info);
    outDepth = png_get_bit_depth(h.Png, h.Info);

    if (colorType == PNG_COLOR_TYPE_PALETTE) {
      png_colorp entries = nullptr;
      int count = 0;
      if (png_get_PLTE(h.Png, h.Info, &entries, &count) == 0 || entries == nullptr) {
        paletteMissing = true;
        return;
      }
      count = std::clamp(count, 0, 256);
      if (transparentIndex >= 0 && transparentIndex < count) {
        const png_color& c = entries[transparentIndex];
        TransparencyColor = MakeColor(c.red, c.green, c.blue);
      }
      if (!FileTransparency.Alpha.empty())
        for (int i = 0; i < count; ++i)
          FileTransparency.Palette.push_back(MakeColor(entries[i].red, entries[i].green, entries[i].blue));
      palette.palVersion = 0x300;
      palette.palNumEntries = static_cast<uint16_t>(count);
      for (int i = 0; i < count; ++i) {
        palette.palPalEntry[i].peRed = entries[i].red;
        palette.palPalEntry[i].peGreen = entries[i].green;
        palette.palPalEntry[i].peBlue = entries[i].blue;
        palette.palPalEntry[i].peFlags = 0;
      }
      havePalette = true;
    }
  });
  if (paletteMissing) throw EPNGError("png_get_PLTE failed");

  // What libpng delivers per row must be exactly the image's row layout, so
  // that rows can be read straight into the pixels.
  const int deliveredBits = outChannels * outDepth;
  const int expectedBits = expand2Bit ? 2 : BitsPerPixel(format);
  if (deliveredBits != expectedBits ||
      rowBytes != (static_cast<png_size_t>(width) * static_cast<png_size_t>(expectedBits) + 7) / 8)
    throw EPNGError(kNotValid);

  NewImage(static_cast<int>(width), static_cast<int>(height), format, havePalette ? &palette : nullptr, xdpi,
           ydpi);
  const int h1 = static_cast<int>(height) - 1;

  if (expand2Bit) {
    // Two bits per pixel has no image format: each row arrives in a row
    // buffer of its own and is widened into the image's 4-bit indices at
    // once, so that memory is touched only as the data arrives. An
    // interlaced row gets back its earlier passes' pixels before libpng adds
    // the next pass to it.
    const bool gray = colorType == PNG_COLOR_TYPE_GRAY;
    std::vector<png_byte> buffer;
    try {
      buffer.resize(rowBytes);
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Out of resources");
    }
    png_bytep row = buffer.data();
    for (int p = 0; p < passes; ++p) {
      for (int y = 0; y <= h1; ++y) {
        last = NotifyProgress(this, y + h1 * p, 0, passes * h1, last, OnReadWriteProgress);
        const bool inPass = passes == 1 || PNG_ROW_IN_INTERLACE_PASS(y, p);
        uint8_t* dst = ScanLine(y);
        if (inPass && p > 0)
          for (png_uint_32 x = 0; x < width; ++x) {
            const unsigned index = (dst[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
            const unsigned v = gray ? index / 5 : index & 3;
            png_byte& b = row[x >> 2];
            const int shift = 6 - 2 * static_cast<int>(x & 3);
            b = static_cast<png_byte>((b & ~(3 << shift)) | (v << shift));
          }
        guarded(h.Png, ctx, [&] { png_read_row(h.Png, row, nullptr); });
        if (!inPass) continue;
        for (png_uint_32 x = 0; x < width; ++x) {
          const unsigned v = (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
          const unsigned index = gray ? 5 * v : v;
          uint8_t& b = dst[x >> 1];
          b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | index) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
        }
      }
    }
  } else {
    for (int p = 0; p < passes; ++p) {
      for (int y = 0; y <= h1; ++y) {
        last = NotifyProgress(this, y + h1 * p, 0, passes * h1, last, OnReadWriteProgress);
        png_bytep row = ScanLine(y);
        guarded(h.Png, ctx, [&] { png_read_row(h.Png, row, nullptr); });
      }
    }
  }
  // Chunks after the image data are not read.
  if (planeWanted) {
    FileTransparency.Plane = readAlphaPlane(Stream, start, width, height, interlace);
    if (!FileTransparency.Plane.empty()) StoreTransparency = true;
  }
  NotifyProgress(this, 100, 0, 100, last, OnReadWriteProgress);
}

namespace {

// What a save writes as colour type, palette and transparency, decided from
// the image and its settings before libpng is called: the writer follows
// it, and PixelAlpha reads from it what each pixel gets.
struct TWritePlan {
  int BitDepth = 8;
  int ColorType = PNG_COLOR_TYPE_PALETTE;
  bool GrayRefused = false;  // gray transparency without a key of the file: the save raises
  bool WriteTrns = false;
  bool AlphaChannel = false;  // the alpha by pixel, as RGBA or gray with alpha
  png_color Plte[256]{};
  int PlteCount = 0;
  png_byte TransTable[256];
  int TransCount = 1;
  png_color_16 TransColor{};
};

TWritePlan planSave(const TPngGraphic& G) {
  TWritePlan plan;
  const TImageFormat format = G.ImageFormat();
  plan.BitDepth = std::min(BitsPerPixel(format), 8);  // raises for an invalid format
  const TMaxLogPalette& palette = *G.LogPalette();
  std::memset(plan.TransTable, 255, sizeof plan.TransTable);
  const std::vector<uint8_t>& plane = G.FileTransparency.Plane;
  if (G.StoreTransparency && !plane.empty() && plane.size() == size_t(G.Width()) * size_t(G.Height()) &&
      (format == ifRgb24 || (format == ifGray256 && isGrayRamp(palette, 8)))) {
    plan.AlphaChannel = true;
    plan.ColorType = format == ifRgb24 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY_ALPHA;
    return plan;
  }
  // A palette file's alpha table is written again by index while the image
  // still has the palette it belongs to; an image whose colours were changed
  // since gets no transparency from it.
  const bool fileAlpha = G.StoreTransparency && !G.FileTransparency.Alpha.empty();
  const bool alphaKept = fileAlpha && format != ifRgb24 && sameColors(palette, G.FileTransparency.Palette);
  if (format == ifRgb24) {
    plan.ColorType = PNG_COLOR_TYPE_RGB;
  } else if ((format == ifBlackWhite || format == ifGray16 || format == ifGray256) && !alphaKept) {
    // The gray colour type stores levels, not indices: an image whose palette
    // is not the plain gray ramp keeps its colours as a palette file.
    plan.ColorType = isGrayRamp(palette, plan.BitDepth) ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
  }
  // A gray file's key level is written as the gray tRNS it came from, when
  // the image's depth still holds that level.
  const int maxLevel = (1 << plan.BitDepth) - 1;
  const uint8_t keyLevel = static_cast<uint8_t>(G.TransparencyColor & 0xFF);
  const bool grayKey = G.StoreTransparency && plan.ColorType == PNG_COLOR_TYPE_GRAY && G.FileTransparency.GrayKey;
  const bool grayKeyKept = grayKey && G.TransparencyColor == MakeColor(keyLevel, keyLevel, keyLevel) &&
                           keyLevel * maxLevel % 255 == 0;
  plan.GrayRefused = G.StoreTransparency && plan.ColorType == PNG_COLOR_TYPE_GRAY && !grayKey;
  plan.WriteTrns = G.StoreTransparency && !plan.GrayRefused && (fileAlpha ? alphaKept : grayKey ? grayKeyKept : true);

  if (plan.ColorType == PNG_COLOR_TYPE_PALETTE) {
    plan.PlteCount = std::min(PaletteEntryCount(palette), 1 << plan.BitDepth);
    for (int i = 0; i < plan.PlteCount; ++i) {
      plan.Plte[i].red = palette.palPalEntry[i].peRed;
      plan.Plte[i].green = palette.palPalEntry[i].peGreen;
      plan.Plte[i].blue = palette.palPalEntry[i].peBlue;
    }
  }
  // A palette's tRNS holds one entry per palette colour, never more.
  plan.TransCount = plan.ColorType == PNG_COLOR_TYPE_PALETTE ? std::max(plan.PlteCount, 1) : 1;
  if (plan.WriteTrns) {
    if (format == ifRgb24) {
      plan.TransColor.red = (G.TransparencyColor >> 16) & 0xFF;
      plan.TransColor.green = (G.TransparencyColor >> 8) & 0xFF;
      plan.TransColor.blue = G.TransparencyColor & 0xFF;
    } else if (plan.ColorType == PNG_COLOR_TYPE_GRAY) {
      plan.TransColor.gray = static_cast<png_uint_16>(keyLevel * maxLevel / 255);
    } else if (alphaKept) {
      plan.TransCount = std::min(static_cast<int>(G.FileTransparency.Alpha.size()), plan.TransCount);
      std::memcpy(plan.TransTable, G.FileTransparency.Alpha.data(), static_cast<size_t>(plan.TransCount));
    } else if (TRgbToPaletteConverter* converter = const_cast<TPngGraphic&>(G).PaletteConverter()) {
      // (The converter's search is a cache; the image is not changed.)
      const uint16_t index = converter->NearestIndex(G.TransparencyColor);
      if (index < plan.TransCount) plan.TransTable[index] = 0;
    }
  }
  return plan;
}

}  // namespace

void TPngGraphic::SaveToStream(TStream& Stream) {
  uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);

  const TImageFormat format = ImageFormat();
  // Everything libpng is given is prepared here, outside the guarded steps.
  TWritePlan plan = planSave(*this);
  if (plan.GrayRefused) throw EPNGError(kGrayTransparency);
  const int bitDepth = plan.BitDepth, colorType = plan.ColorType;
  const double xppm = std::nearbyint(XDpi() / 0.0254), yppm = std::nearbyint(YDpi() / 0.0254);
  png_color_16 background{};
  if (StoreBackground) {
    if (format == ifRgb24) {
      background.red = (MatteColor >> 16) & 0xFF;
      background.green = (MatteColor >> 8) & 0xFF;
      background.blue = MatteColor & 0xFF;
    } else if (PaletteConverter() != nullptr) {
      const uint16_t index = PaletteConverter()->NearestIndex(MatteColor);
      if (colorType == PNG_COLOR_TYPE_PALETTE)
        background.index = static_cast<png_byte>(index);
      else
        background.gray = index;  // the gray level at the image's bit depth
    }
  }

  PngContext ctx;
  ctx.Stream = &Stream;
  WriteHandles h;
  h.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, errorCallback, warningCallback);
  if (h.Png == nullptr) throw EPNGError("png_create_write_struct failed");
  h.Info = png_create_info_struct(h.Png);
  if (h.Info == nullptr) throw EPNGError("png_create_info_struct failed");

  const int width = Width(), height = Height();
  int passes = 1;
  guarded(h.Png, ctx, [&] {
    png_set_write_fn(h.Png, &ctx, writeCallback, flushCallback);
    png_set_IHDR(h.Png, h.Info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
                 colorType, InterlacedSave ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(h.Png, h.Info, plan.Plte, plan.PlteCount);
    png_set_pHYs(h.Png, h.Info, static_cast<png_uint_32>(xppm), static_cast<png_uint_32>(yppm),
                 PNG_RESOLUTION_METER);
    png_set_gAMA(h.Png, h.Info, FileGamma);
    if (StoreBackground) png_set_bKGD(h.Png, h.Info, &background);
    if (plan.WriteTrns) {
      if (colorType != PNG_COLOR_TYPE_PALETTE)
        png_set_tRNS(h.Png, h.Info, nullptr, 1, &plan.TransColor);
      else
        png_set_tRNS(h.Png, h.Info, plan.TransTable, plan.TransCount, nullptr);
    }
    static const int levels[3] = {1, 5, 9};
    if (ZlibLevel <= 2) png_set_compression_level(h.Png, levels[ZlibLevel]);
    png_write_info(h.Png, h.Info);
    if (format == ifRgb24) png_set_bgr(h.Png);
    if (InterlacedSave) passes = png_set_interlace_handling(h.Png);
  });

  // The alpha by pixel goes beside each pixel's colour in a row of its own.
  const int channels = format == ifRgb24 ? 4 : 2;
  std::vector<png_byte> withAlpha(plan.AlphaChannel ? size_t(width) * size_t(channels) : 0);
  const int h1 = height - 1;
  for (int p = 1; p <= passes; ++p) {
    for (int y = 0; y < height; ++y) {
      png_bytep row = ScanLine(y);
      if (plan.AlphaChannel) {
        const uint8_t* a = FileTransparency.Plane.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
          png_byte* o = withAlpha.data() + size_t(x) * size_t(channels);
          if (channels == 4) std::memcpy(o, row + 3 * x, 3);
          else o[0] = row[x];
          o[channels - 1] = a[x];
        }
        row = withAlpha.data();
      }
      guarded(h.Png, ctx, [&] { png_write_row(h.Png, row); });
      last = NotifyProgress(this, y + h1 * (p - 1), 0, h1 * passes, last, OnReadWriteProgress);
    }
  }
  guarded(h.Png, ctx, [&] { png_write_end(h.Png, h.Info); });
  NotifyProgress(this, 100, 0, 100, last, OnReadWriteProgress);
}

namespace {

bool isGrayFormat(TImageFormat Format) {
  return Format == ifBlackWhite || Format == ifGray16 || Format == ifGray256;
}

uint32_t entryColor(const TMaxLogPalette& Palette, int Index) {
  const TPaletteEntry& e = Palette.palPalEntry[Index];
  return MakeColor(e.peRed, e.peGreen, e.peBlue);
}

int colorDistance(uint32_t A, uint32_t B) {
  int d = 0;
  for (int shift : {0, 8, 16}) d += std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF));
  return d;
}

// The palette indices of every pixel, rows from the top.
std::vector<uint32_t> indicesOf(const TPngGraphic& G) {
  std::vector<uint32_t> out;
  out.reserve(size_t(G.Width()) * size_t(G.Height()));
  for (int y = 0; y < G.Height(); ++y)
    for (int x = 0; x < G.Width(); ++x) out.push_back(G.GetPaletteIndex(x, y));
  return out;
}

// The image again with Added after its palette's entries and the pixels
// given by Indices; size, format and resolution stay.
void rebuildWithEntries(TPngGraphic& G, const std::vector<TPaletteEntry>& Added, const std::vector<uint32_t>& Indices) {
  TMaxLogPalette palette = *G.LogPalette();
  int count = PaletteEntryCount(palette);
  for (const TPaletteEntry& e : Added) palette.palPalEntry[count++] = e;
  palette.palNumEntries = static_cast<uint16_t>(count);
  const int w = G.Width(), h = G.Height(), xdpi = G.XDpi(), ydpi = G.YDpi();
  G.NewImage(w, h, G.ImageFormat(), &palette, static_cast<uint16_t>(xdpi), static_cast<uint16_t>(ydpi));
  G.SetXDpi(static_cast<uint16_t>(xdpi));  // an unknown resolution stays unknown
  G.SetYDpi(static_cast<uint16_t>(ydpi));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) G.SetPaletteIndex(x, y, Indices[size_t(y) * size_t(w) + size_t(x)]);
}

// Transparency by palette entry: Table holds the alpha of each entry.
void setAlphaTable(TPngGraphic& G, const std::vector<int>& Table) {
  const TMaxLogPalette& palette = *G.LogPalette();
  const int count = PaletteEntryCount(palette);
  int length = 1, clearest = 0;
  for (int i = 0; i < count && i < int(Table.size()); ++i) {
    if (Table[i] != 255) length = i + 1;
    if (Table[i] < Table[clearest]) clearest = i;
  }
  G.FileTransparency = TPngGraphic::TFileTransparency{};
  for (int i = 0; i < length; ++i) G.FileTransparency.Alpha.push_back(static_cast<uint8_t>(Table[i] < 0 ? 255 : Table[i]));
  for (int i = 0; i < count; ++i) G.FileTransparency.Palette.push_back(entryColor(palette, i));
  G.TransparencyColor = entryColor(palette, clearest);
  G.StoreTransparency = true;
}

// True colour, all or nothing: the transparent pixels take one key colour
// that no opaque pixel has, their own when they share one no opaque pixel
// has, else the nearest free colour to the first of them.
bool carryRgbKey(TPngGraphic& G, const std::vector<uint8_t>& Alpha) {
  const int w = G.Width(), h = G.Height();
  std::vector<uint64_t> used(size_t(1) << 18, 0);  // a bit per colour
  auto colorAt = [&](int x, int y) {
    const uint8_t* p = G.ScanLine(y) + 3 * x;
    return MakeColor(p[2], p[1], p[0]);
  };
  bool haveFirst = false, oneColor = true;
  uint32_t first = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colorAt(x, y);
      if (Alpha[size_t(y) * size_t(w) + size_t(x)] == 255) {
        used[c >> 6] |= uint64_t(1) << (c & 63);
      } else if (!haveFirst) {
        first = c;
        haveFirst = true;
      } else if (c != first) {
        oneColor = false;
      }
    }
  auto isUsed = [&](uint32_t c) { return (used[c >> 6] >> (c & 63)) & 1; };
  uint32_t key = first;
  if (!oneColor || isUsed(first)) {
    uint32_t d = 0;
    while (d < (1u << 24) && isUsed(first ^ d)) ++d;  // the low bits of blue first
    if (d == (1u << 24)) return false;
    key = first ^ d;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Alpha[size_t(y) * size_t(w) + size_t(x)] != 255) {
          uint8_t* p = G.ScanLine(y) + 3 * x;
          p[0] = key & 0xFF;
          p[1] = (key >> 8) & 0xFF;
          p[2] = (key >> 16) & 0xFF;
        }
  }
  G.FileTransparency = TPngGraphic::TFileTransparency{};
  G.TransparencyColor = key;
  G.StoreTransparency = true;
  return true;
}

// A palette or gray image, all or nothing: the transparent pixels take one
// entry that no opaque pixel has (a gray image's level as its key). With
// Repaint they may be moved to such an entry: a spare one repeating the
// first transparent pixel's colour, else the free one nearest to it.
bool carryIndexKey(TPngGraphic& G, const std::vector<uint8_t>& Alpha, bool AsGray, bool Repaint) {
  const TMaxLogPalette& palette = *G.LogPalette();
  const int count = PaletteEntryCount(palette);
  std::vector<uint32_t> indices = indicesOf(G);
  std::vector<bool> opaqueUses(256, false);
  int first = -1;
  bool oneIndex = true;
  for (size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] >= 256) return false;
    if (Alpha[i] == 255)
      opaqueUses[indices[i]] = true;
    else if (first < 0)
      first = int(indices[i]);
    else if (int(indices[i]) != first)
      oneIndex = false;
  }
  if (first < 0 || first >= count) return false;
  int key = first;
  if (!oneIndex || opaqueUses[first]) {
    if (!Repaint) return false;
    key = -1;
    std::vector<TPaletteEntry> added;
    if (!AsGray && count < PaletteEntriesOfFormat(G.ImageFormat())) {
      added.push_back(palette.palPalEntry[first]);
      key = count;
    } else {
      const uint32_t wanted = entryColor(palette, first);
      for (int i = 0; i < count; ++i)
        if (!opaqueUses[i] && (key < 0 || colorDistance(entryColor(palette, i), wanted) <
                                              colorDistance(entryColor(palette, key), wanted)))
          key = i;
      if (key < 0) return false;
    }
    for (size_t i = 0; i < indices.size(); ++i)
      if (Alpha[i] != 255) indices[i] = uint32_t(key);
    rebuildWithEntries(G, added, indices);
  }
  if (AsGray) {
    const uint8_t level = G.LogPalette()->palPalEntry[key].peRed;
    G.FileTransparency = TPngGraphic::TFileTransparency{};
    G.FileTransparency.GrayKey = true;
    G.TransparencyColor = MakeColor(level, level, level);
    G.StoreTransparency = true;
  } else {
    std::vector<int> table(size_t(PaletteEntryCount(*G.LogPalette())), 255);
    table[size_t(key)] = 0;
    setAlphaTable(G, table);
  }
  return true;
}

// A palette or gray image by entry: each entry takes the alpha of its
// pixels; pixels of one entry with different alphas are given spare entries
// that repeat its colour with their alpha. False when the palette is full.
bool carryAlphaTable(TPngGraphic& G, const std::vector<uint8_t>& Alpha) {
  const TMaxLogPalette& palette = *G.LogPalette();
  const int count = PaletteEntryCount(palette), room = PaletteEntriesOfFormat(G.ImageFormat());
  std::vector<uint32_t> indices = indicesOf(G);
  std::vector<int> table(size_t(count), -1);
  std::vector<TPaletteEntry> added;
  std::vector<std::array<int, 256>> splits;  // per entry with splits: the entry for each alpha
  std::vector<int> splitOf(size_t(count), -1);
  for (size_t i = 0; i < indices.size(); ++i) {
    const uint32_t index = indices[i];
    const int a = Alpha[i];
    if (index >= uint32_t(count)) return false;
    if (table[index] < 0) table[index] = a;
    if (table[index] == a) continue;
    if (splitOf[index] < 0) {
      splitOf[index] = int(splits.size());
      splits.emplace_back();
      splits.back().fill(-1);
    }
    int& entry = splits[size_t(splitOf[index])][size_t(a)];
    if (entry < 0) {
      if (count + int(added.size()) >= room) return false;
      entry = count + int(added.size());
      added.push_back(palette.palPalEntry[index]);
      table.push_back(a);
    }
    indices[i] = uint32_t(entry);
  }
  if (!added.empty()) rebuildWithEntries(G, added, indices);
  setAlphaTable(G, table);
  return true;
}

}  // namespace

std::vector<uint8_t> TPngGraphic::PixelAlpha() const {
  if (Empty() || !StoreTransparency) return {};
  const TWritePlan plan = planSave(*this);
  if (plan.AlphaChannel) return FileTransparency.Plane;  // not all opaque: the reader and CarryPixelAlpha see to it
  if (!plan.WriteTrns) return {};
  const int w = Width(), h = Height();
  std::vector<uint8_t> alpha(size_t(w) * size_t(h), 255);
  bool any = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t a = 255;
      if (ImageFormat() == ifRgb24) {
        const uint8_t* p = ScanLine(y) + 3 * x;
        if (p[2] == plan.TransColor.red && p[1] == plan.TransColor.green && p[0] == plan.TransColor.blue) a = 0;
      } else {
        const uint32_t index = GetPaletteIndex(x, y);
        if (plan.ColorType == PNG_COLOR_TYPE_GRAY)
          a = index == plan.TransColor.gray ? 0 : 255;
        else
          a = index < uint32_t(plan.TransCount) ? plan.TransTable[index] : 255;
      }
      alpha[size_t(y) * size_t(w) + size_t(x)] = a;
      any = any || a != 255;
    }
  if (!any) alpha.clear();
  return alpha;
}

bool TPngGraphic::CarryPixelAlpha(const std::vector<uint8_t>& Alpha) {
  auto opaque = [this] {
    StoreTransparency = false;
    FileTransparency = TFileTransparency{};
  };
  if (std::all_of(Alpha.begin(), Alpha.end(), [](uint8_t a) { return a == 255; })) {
    opaque();
    return true;
  }
  if (Empty() || Alpha.size() != size_t(Width()) * size_t(Height())) {
    opaque();
    return false;
  }
  const bool binary = std::all_of(Alpha.begin(), Alpha.end(), [](uint8_t a) { return a == 0 || a == 255; });
  bool carried = false;
  if (ImageFormat() == ifRgb24) {
    carried = binary && carryRgbKey(*this, Alpha);
  } else {
    const bool grayRamp = isGrayFormat(ImageFormat()) && isGrayRamp(*LogPalette(), std::min(BitsPerPixel(ImageFormat()), 8));
    carried = (grayRamp && binary && carryIndexKey(*this, Alpha, true, false)) || carryAlphaTable(*this, Alpha) ||
              (binary && carryIndexKey(*this, Alpha, grayRamp, true));
  }
  // What a save would write is the proof.
  if (carried && PixelAlpha() == Alpha) return true;
  // Else by pixel, where the format has an alpha channel.
  FileTransparency = TFileTransparency{};
  FileTransparency.Plane = Alpha;
  StoreTransparency = true;
  if (planSave(*this).AlphaChannel) return true;
  opaque();
  return false;
}
