// Plain value types shared by the image library: pixel formats, palettes,
// the DIB header and colour table, rectangles, and the event types.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>

static_assert(std::endian::native == std::endian::little,
              "the DIB structures are written to files as they lie in memory");

// Pixel formats of an image object (one byte; values are stored in files).
enum TImageFormat : uint8_t {
  ifBlackWhite = 0,  // 1 bit, 2 palette entries
  ifGray16 = 1,      // 4 bits, 16 grays
  ifGray256 = 2,     // 8 bits, 256 grays
  ifColor16 = 3,     // 4 bits, 16 colours
  ifColor256 = 4,    // 8 bits, 256 colours
  ifRgb24 = 5,       // 24 bits, blue, green, red; no palette
};

// Which colour is transparent when a graphic is drawn transparent.
enum TTransparentPixel : uint8_t {
  tpTopLeft = 0,
  tpTopRight = 1,
  tpBottomLeft = 2,
  tpBottomRight = 3,
  tpColor = 4,
};

// One entry of a logical palette: red, green, blue, flags.
struct TPaletteEntry {
  uint8_t peRed;
  uint8_t peGreen;
  uint8_t peBlue;
  uint8_t peFlags;
};

// A logical palette with room for 256 entries (the layout of LOGPALETTE:
// 4 + 4 x palNumEntries bytes are meaningful). palNumEntries is clamped to
// 256 by every routine that reads it (PaletteEntryCount).
struct TMaxLogPalette {
  uint16_t palVersion;     // 0x300
  uint16_t palNumEntries;  // 0..256
  TPaletteEntry palPalEntry[256];
};
static_assert(sizeof(TMaxLogPalette) == 4 + 4 * 256);

// A DIB colour-table entry: blue, green, red, reserved.
struct TRgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(TRgbQuad) == 4);

// The 40-byte BITMAPINFOHEADER, same fields and byte layout (little-endian,
// no padding), so it can be written to a BMP / packed DIB as it lies in memory.
struct TBitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;  // positive: bottom-up rows
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;  // BI_RGB
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(TBitmapInfoHeader) == 40);
constexpr uint32_t BI_RGB = 0;

// Header followed by a colour table with room for 256 entries.
struct TBitmapInfo256 {
  TBitmapInfoHeader bmiHeader;
  TRgbQuad bmiColors[256];
};
static_assert(sizeof(TBitmapInfo256) == 40 + 4 * 256);

// A rectangle as the platform has it (Right and Bottom exclusive for drawing).
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

// Stand-in for a palette handle: there is no palette display, so this is an
// opaque token (0 = none).
using HPALETTE = uintptr_t;

// Events. Sender is the object that reports (an image, a transform, a view).
using TNotifyEvent = std::function<void(void* Sender)>;
using TDozazaruProgressEvent = std::function<void(void* Sender, uint8_t PercentProgress)>;
