// Windows icons: TIcon, this library's stand-in for the platform's icon
// object, and TIconGraphic, the image class that reads and writes icon files
// through it.
//
// TIcon holds one icon file. Loading parses the icon directory (type 1;
// cursor files, type 2, share the layout and load too) and takes the entry
// with the most pixels, then the most bits per pixel; an entry is a DIB
// (1, 4, 8, 16, 24 or 32 bits, with its AND mask) or a PNG, and its own
// header, not the directory, gives its size. Drawing: 32-bit entries with an
// alpha channel (and PNG entries) are blended over the target; in all
// others a pixel set in the AND mask keeps the target's pixel and the rest
// show their colour. A bad file raises EInvalidGraphic "Invalid icon" and
// leaves the object as it was.
//
// TIconGraphic is not registered for any extension. Its reader gives an
// ifRgb24 image of the icon drawn over MatteColor; its writer gives an icon
// of the system's icon size (SystemIconSize square, 24 bits, all opaque)
// with the image drawn at (0, 0), cut at the right and bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/dib_graphic.h"

// The system's icon size, SM_CXICON x SM_CYICON.
constexpr int SystemIconSize = 32;

class TIcon : public TGraphic {
 public:
  TIcon() = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TIcon>(); }
  const char* ClassName() const override { return "TIcon"; }

  bool Empty() const override { return FWidth == 0; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  // An icon keeps the size of its image: both raise EInvalidGraphic
  // "Cannot change the size of an icon".
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;

  // Reads an icon file from the stream's position to its end.
  void LoadFromStream(TStream& Stream) override;
  // Writes the icon file as it was loaded or made; nothing when empty.
  void SaveToStream(TStream& Stream) override;

  // Paints the icon into Rect of Target (stretched nearest-neighbour when
  // the rectangle's size differs, clipped to Target). Target must hold an
  // image; palette targets get the nearest palette colour.
  void Draw(TDibGraphic& Target, const TRect& Rect) const;

  // The icon made from a colour bitmap and a mask of the same size (the
  // system's CreateIconIndirect): a mask pixel that reads black is opaque
  // and shows the colour; any other mask pixel is transparent.
  static std::unique_ptr<TIcon> CreateIconIndirect(const TDibGraphic& Color, const TDibGraphic& Mask);

  // From another TIcon: a copy. From a TDibGraphic: the image written as an
  // icon by TIconGraphic and loaded back (so it becomes a system-size icon).
  // Anything else: TGraphic::Assign.
  void Assign(const TGraphic* Source) override;
  // Into a TDibGraphic: a new ifRgb24 image of the icon's size, black, with
  // the icon drawn on it; the target's frames are cleared.
  void AssignTo(TGraphic* Dest) const override;

  // The icon file's bytes.
  const std::vector<uint8_t>& Data() const { return FData; }

 private:
  void LoadFromMemory(std::vector<uint8_t> Data);

  std::vector<uint8_t> FData;
  int FWidth = 0;
  int FHeight = 0;
  bool FHasAlpha = false;
  // Per pixel, top row first: colour 0x00RRGGBB, and either the alpha
  // (FHasAlpha) or the AND mask bit (1 = transparent).
  std::vector<uint32_t> FColor;
  std::vector<uint8_t> FMask;
};

class TIconGraphic : public TDibGraphic {
 public:
  TIconGraphic() = default;
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TIconGraphic>(); }
  const char* ClassName() const override { return "TIconGraphic"; }

  // Reads the icon at the stream's position (Index is not used): an ifRgb24
  // image of the icon's size, MatteColor under its transparent parts.
  // Progress 0, 95, 100.
  void LoadFrame(TStream& Stream, int Index) override;
  // Writes a SystemIconSize icon of the image. Progress 0, 10, 100.
  void SaveToStream(TStream& Stream) override;
  // Icon directory header and first entry: type below 2, at least one entry,
  // width and height each 16, 32 or 64. The stream's position is kept.
  bool IsValidFormat(TStream& Stream) override;

  // 0x00RRGGBB painted under the icon's transparent parts; white, the
  // library's default colour.
  uint32_t MatteColor = 0x00FFFFFF;
};
