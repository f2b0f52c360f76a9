/*
 * Inverts an image in place; ApplyOnDest copies Source into Dest and inverts the copy. Gray and
 * black-and-white images flip every pixel bit. True colour images replace each channel byte b by
 * 255 - b. The 16- and 256-colour formats keep their pixel indices and invert the palette instead.
 */
#include "imaging/transforms/negative_transform.h"

#include <cstring>
#include <vector>

#include "imaging/core/palettes.h"

void TNegativeTransform::Apply(TDibGraphic& Graphic) {
  ProgressStart();
  const int H = Graphic.Height(), W = Graphic.Width();
  switch (Graphic.ImageFormat()) {
    case ifBlackWhite:
    case ifGray16:
    case ifGray256: {
      // Index formats invert whole rows: every bit, both nibbles (15 - n is
      // n xor 15) and every byte (255 - b is b xor 255) alike.
      const int rowSize = Graphic.RowSize();
      for (int y = 0; y < H; ++y) {
        Progress(y, 0, H - 1);
        uint8_t* row = Graphic.ScanLine(y);
        // The whole row is inverted, padding included.
        for (int i = 0; i < rowSize; ++i) row[i] = static_cast<uint8_t>(~row[i]);
      }
      break;
    }
    // This case has no per-row progress; only the start and end reports fire.
    case ifColor16:
    case ifColor256: {
      // An image without pixels is left as it is, and still gets its start and end progress
      // reports.
      if (Graphic.Empty()) break;
      const int64_t size = Graphic.ImageSize();
      // The pixel data is saved before NewImage re-creates the image with the inverted palette,
      // and copied back afterwards.
      std::vector<uint8_t> bits(Graphic.Bits(), Graphic.Bits() + size);
      TMaxLogPalette palette{};
      const TMaxLogPalette& old = *Graphic.LogPalette();
      palette.palVersion = 0x300;
      palette.palNumEntries = static_cast<uint16_t>(PaletteEntryCount(old));
      for (int i = 0; i < palette.palNumEntries; ++i) {
        palette.palPalEntry[i].peRed = static_cast<uint8_t>(255 - old.palPalEntry[i].peRed);
        palette.palPalEntry[i].peGreen = static_cast<uint8_t>(255 - old.palPalEntry[i].peGreen);
        palette.palPalEntry[i].peBlue = static_cast<uint8_t>(255 - old.palPalEntry[i].peBlue);
        palette.palPalEntry[i].peFlags = 0;
      }
      const uint16_t xdpi = TransformDpi(Graphic.XDpi()), ydpi = TransformDpi(Graphic.YDpi());
      Graphic.NewImage(W, H, Graphic.ImageFormat(), &palette, xdpi, ydpi);
      Graphic.SetXDpi(xdpi);  // an unknown resolution stays 0
      Graphic.SetYDpi(ydpi);
      std::memcpy(Graphic.Bits(), bits.data(), bits.size());
      break;
    }
    case ifRgb24: {
      // Only the W * 3 pixel bytes are touched, not the row's padding.
      const size_t bytes = static_cast<size_t>(W) * 3;
      for (int y = 0; y < H; ++y) {
        Progress(y, 0, H - 1);
        uint8_t* row = Graphic.ScanLine(y);
        for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
      }
      break;
    }
  }
  ProgressEnd();
}

void TNegativeTransform::ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest) {
  Dest.Assign(&Source);
  Apply(Dest);
}
