// TDibGraphic: the image object of the library, a single device-independent
// bitmap in one of six pixel formats, with its palette, resolution and an
// optional list of frames; and the base class of every file format.
//
// Pixels are laid out exactly as a bottom-up DIB: row Y (0 = top) begins at
// Bits() + (Height - 1 - Y) * RowSize(), rows padded to 4 bytes; 1 bit: the
// leftmost pixel is the most significant bit; 4 bits: even X in the high
// nibble; 24 bits: blue, green, red. Colours cross every interface as
// 0x00RRGGBB.
//
// Writing a format class:
//   class TFooGraphic : public TDibGraphic {
//    public:
//     std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TFooGraphic>(); }
//     const char* ClassName() const override { return "TFooGraphic"; }
//     bool IsValidFormat(TStream& s) override;     // header test; restores the position
//     int ImageCount(TStream& s) override;         // images in the file at the position
//     void LoadFrame(TStream& s, int Index) override;  // decode image Index (1-based)
//     void SaveToStream(TStream& s) override;      // write a whole file
//     void AppendToStream(TStream& s) override;    // multi-image formats only
//     void Assign(const TGraphic* Source) override;  // optional: copy settings, then TDibGraphic::Assign
//   };
// The constructor sets the class defaults. LoadFrame creates the pixels with
// NewImage(width, height, format, palette-or-nullptr, xdpi, ydpi) (which
// checks the size against MaxImageBytes and zero-fills) and fills them row by
// row through ScanLine(y), or SetPixel / SetPaletteIndex. Readers and writers
// report progress to OnReadWriteProgress with NotifyProgress (progress.h):
// 0 % first, one report per row, 100 % last. Bad data raises the format's own
// exception (NPL_DECLARE_EXCEPTION(EFooError, Exception)).
// LoadFromStream is not overridden: it runs the frame logic and calls LoadFrame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/core/errors.h"
#include "imaging/core/frame_timer.h"
#include "imaging/core/graphic.h"
#include "imaging/core/image_types.h"
#include "imaging/core/palettes.h"
#include "imaging/core/progress.h"
#include "imaging/core/stream.h"

class TDibGraphic;

// Supplies frame Index (1-based) for SaveFramesToStream; set FreeAfterUse
// when the caller is to delete the returned object.
using TGetFrameEvent = std::function<TDibGraphic*(int Index, bool& FreeAfterUse)>;

// Per-format pixel routines over one row: the reader returns an index
// (palette formats) or 0x00RRGGBB (ifRgb24), the writer stores one.
using TPixelReader = uint32_t (*)(const uint8_t* Row, int X);
using TPixelWriter = void (*)(uint8_t* Row, int X, uint32_t Value);

// --- shared pixel-format routines ---------------------------------------
inline uint32_t MakeColor(uint8_t R, uint8_t G, uint8_t B) {
  return (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}
// 0x00RRGGBB -> COLORREF 0x00BBGGRR (the top byte is dropped).
inline uint32_t ColorToColorRef(uint32_t Color) {
  return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}
// 1, 4, 8, 4, 8, 24; any other value raises EDozazaruError
// "Internal error: Invalid image format".
int BitsPerPixel(TImageFormat Format);
// 1 -> ifBlackWhite, 4 -> ifColor16, 8 -> ifColor256, 24 -> ifRgb24; any
// other count raises EDozazaruError "Unsupported bit count".
TImageFormat BitCountToImageFormat(int BitCount);
// "Black and white", ... "True color"; "" for any other value.
const char* ImageFormatName(TImageFormat Format);
// Palette entries a format holds: 2, 16, 256, 16, 256, 0.
int PaletteEntriesOfFormat(TImageFormat Format);
// ((Width * Bits + 31) and not 31) div 8, in 64 bits.
int64_t DibRowSize(int64_t Width, int BitsPerPixel);
// Exchanges the first and third byte of each 3-byte group in ByteCount bytes.
void SwapRedBlue(void* Buffer, int64_t ByteCount);
// The check NewImage makes before it allocates: width and height at least 1
// and Height x DibRowSize(Width, Bits) within MaxImageBytes(), all in 64 bits;
// otherwise EOutOfResources "Out of resources". Readers may call it early,
// before they allocate buffers of their own from header values.
void CheckImageSize(int64_t Width, int64_t Height, int BitsPerPixel);
// The pages of a multi-image load count together against the cap of one
// picture: adds a page of ImageBytes pixels (and its bookkeeping) to Total
// and raises EOutOfResources "Out of resources" once Total is beyond
// MaxImageBytes().
void AddPageToBudget(uint64_t& Total, uint64_t ImageBytes);
// Resolution conversions: pixels per metre <-> dots per inch, rounded to the
// nearest integer with halves to even.
int PixelsPerMeterToDpi(int32_t PixelsPerMeter);
int32_t DpiToPixelsPerMeter(uint16_t Dpi);

class TDibGraphic : public TGraphic {
 public:
  TDibGraphic();
  ~TDibGraphic() override;

  std::unique_ptr<TGraphic> createSame() const override;
  const char* ClassName() const override { return "TDibGraphic"; }
  // createSame() as a TDibGraphic; raises EDozazaruError when a derived class
  // forgot to override createSame (the new object's class would differ).
  std::unique_ptr<TDibGraphic> createSameDib() const;

  // --- the image ----------------------------------------------------------
  // Replaces the image by a new zero-filled one (index 0 / black). Palette:
  // nullptr (or a palette of 0 entries) takes the format's default palette;
  // the entry count is clamped to what the format holds (at most 256). XDpi/YDpi 0 take the screen's 96 dpi. Raises
  // EDozazaruError "Internal error: Invalid image format" for a format
  // outside 0..5, EOutOfResources "Out of resources" for a width or height
  // below 1 or a buffer above MaxImageBytes(); the object is then empty.
  // Frames, CurrentFrame and the settings are not touched.
  virtual void NewImage(int AWidth, int AHeight, TImageFormat AFormat,
                        const TMaxLogPalette* Palette, uint16_t AXDpi, uint16_t AYDpi);
  // Frees the pixels; header, colour table and resolution read 0. LogPalette,
  // ImageFormat, the frames and the settings stay.
  void ReleaseImage();
  bool Empty() const override { return FBits == nullptr; }
  bool IsEmpty() const { return Empty(); }
  int Width() const override { return FInfo.bmiHeader.biWidth; }
  int Height() const override { return FInfo.bmiHeader.biHeight; }
  // Always raise EDozazaruError "Dimensions must be change with the NewImage method".
  void SetWidth(int Value) override;
  void SetHeight(int Value) override;

  TImageFormat ImageFormat() const { return FImageFormat; }
  int RowSize() const { return FRowSize; }
  uint8_t* Bits() { return FBits; }
  const uint8_t* Bits() const { return FBits; }
  // Address of row Y (0 = top row). No bounds test: 0 <= Y < Height.
  uint8_t* ScanLine(int Y) { return FBits + int64_t(FInfo.bmiHeader.biHeight - 1 - Y) * FRowSize; }
  const uint8_t* ScanLine(int Y) const {
    return FBits + int64_t(FInfo.bmiHeader.biHeight - 1 - Y) * FRowSize;
  }
  // Bytes of pixel data: Height * RowSize.
  int64_t ImageSize() const { return int64_t(FInfo.bmiHeader.biHeight) * FRowSize; }
  // Header and colour table as filled by NewImage (40-byte header + 256 quads).
  const TBitmapInfo256& BitmapInfo() const { return FInfo; }

  // Pixels [X, Y] (no bounds test). Read: ifRgb24 the colour, a palette
  // format the LogPalette entry of the index, as 0x00RRGGBB. Write: ifRgb24
  // stores the colour, a palette format the nearest palette index.
  uint32_t GetPixel(int X, int Y) const;
  void SetPixel(int X, int Y, uint32_t Color);
  // PaletteIndex [X, Y]: palette formats only, else EDozazaruError
  // "The image does not have a palette". The index must fit the format.
  uint32_t GetPaletteIndex(int X, int Y) const;
  void SetPaletteIndex(int X, int Y, uint32_t Index);
  // The per-format routines chosen by NewImage (nullptr while empty).
  TPixelReader PixelReader() const { return FPixelReader; }
  TPixelWriter PixelWriter() const { return FPixelWriter; }
  // Every pixel gets Color (row 0 through SetPixel, then copied). Nothing on
  // an empty image.
  void FillWith(uint32_t Color);

  // Resolution, kept as pixels per metre in the header.
  int XDpi() const;
  int YDpi() const;
  void SetXDpi(uint16_t Value);
  void SetYDpi(uint16_t Value);

  // The palette (palVersion 0x300); all zero for ifRgb24 unless filled by the
  // display-palette code. Writers keep palNumEntries <= 256.
  TMaxLogPalette* LogPalette() { return &FLogPalette; }
  const TMaxLogPalette* LogPalette() const { return &FLogPalette; }
  // Nearest-index search over LogPalette; nullptr for ifRgb24 and while empty.
  TRgbToPaletteConverter* PaletteConverter() { return FPaletteConverter.get(); }
  // Stand-in palette handle (there is no palette display): for a palette
  // format a non-zero token made on first read; for ifRgb24 what was set.
  HPALETTE PaletteHandle();
  void SetPaletteHandle(HPALETTE Value);

  // --- frames ---------------------------------------------------------------
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  // Frame Index (1-based); outside 1..FrameCount raises EDozazaruError
  // "Frame %d does not exist". The frame stays owned by this object.
  TDibGraphic* Frames(int Index) const;
  int CurrentFrame() const { return FCurrentFrame; }
  // Shows frame Index: AssignImage(frame), Changed() (no window messages are
  // processed). Nothing when Index equals CurrentFrame; outside 1..FrameCount
  // raises "Frame %d does not exist".
  void SetCurrentFrame(int Index);
  void ClearFrames();
  // Copies the picture only: NewImage like Source, its resolution (0 stays
  // 0), FrameDelay and the pixel bytes. Nothing when Source is narrower or
  // lower than 1 pixel (this image stays as it was).
  void AssignImage(const TDibGraphic& Source);
  // Copies the frame list only: each frame of Source into a new plain TDibGraphic.
  void AssignFrames(const TDibGraphic& Source);
  // Appends an owned frame (used by loading; also for tests and writers).
  void AddFrame(std::unique_ptr<TDibGraphic> Frame);

  int FrameIndex = 1;          // image a single-image load reads (1-based)
  bool LoadAllFrames = false;  // a load reads every image into the frame list
  int FrameDelay = 200;        // animation interval in milliseconds

  bool Animate() const { return FAnimate; }
  // Sets the flag; when True and frames exist the timer (created now, on first
  // use, through CreateFrameTimer) runs with FrameDelay; otherwise it stops.
  void SetAnimate(bool Value);
  // Shows the next frame (frame 1 after the last); restarts the timer with
  // FrameDelay while animating. Nothing without frames.
  void FrameTimerTick();
  // The frame timer, nullptr until Animate was first switched on.
  IFrameTimer* FrameTimer() const { return FFrameTimer.get(); }

  // --- reading and writing ------------------------------------------------
  // Frame logic, then LoadFrame (see the comment at the top of this file).
  void LoadFromStream(TStream& Stream) override;
  virtual bool IsValidFormat(TStream& Stream);     // base: false
  virtual int ImageCount(TStream& Stream);         // base: 1
  virtual void LoadFrame(TStream& Stream, int Index);  // base: nothing
  // Every image of the file at the stream's position into the frame list
  // (Count from ImageCount). Base: for I = 1..Count a new object of this
  // class reads image I from that position (LoadFrame) and is appended, the
  // pages counted together (AddPageToBudget).
  virtual void LoadFrames(TStream& Stream, int Count);
  void SaveToStream(TStream& Stream) override;     // base: writes nothing
  // Base raises EDozazaruError "The %s format does not support multiple images"
  // with ClassName().
  virtual void AppendToStream(TStream& Stream);
  // For I = 1..Count: Assign(GetFrame(I)), then SaveToStream for I = 1 and
  // AppendToStream after; a frame marked FreeAfterUse is deleted (also when
  // Assign fails). Nothing for Count < 1.
  virtual void SaveFramesToStream(TStream& Stream, int Count, const TGetFrameEvent& GetFrame);

  // Progress of the format reader and writer (Sender: this object).
  TDozazaruProgressEvent OnReadWriteProgress;
  // Fired at the end of every draw, with the image as Sender (drawing lives
  // in the Qt bridge, which calls it).
  TNotifyEvent OnAfterDraw;
  TTransparentPixel TransparentPixel = tpBottomLeft;
  uint32_t TransparentPixelColor = 0x00FFFFFF;

  // --- assignment -------------------------------------------------------------
  // nullptr: ReleaseImage and ClearFrames. A TDibGraphic (any format class):
  // AssignImage(Source) then AssignFrames(Source); format classes copy their
  // settings in their own override. Anything else: TGraphic::Assign (the Qt
  // bridge adds its own import routines).
  void Assign(const TGraphic* Source) override;
  // A TDibGraphic destination: Dest->Assign(this). Anything else raises
  // EDozazaruError "Cannot assign a TDibGraphic to a <dest class>".
  void AssignTo(TGraphic* Dest) const override;

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const noexcept;
  };
  void StopFrameTimer();

  std::unique_ptr<uint8_t, FreeDeleter> FPixels;
  uint8_t* FBits = nullptr;
  HPALETTE FPaletteHandle = 0;
  TImageFormat FImageFormat = ifBlackWhite;  // a new object reads 0, as the platform zeroes fields
  TBitmapInfo256 FInfo{};
  TMaxLogPalette FLogPalette{};
  int FRowSize = 0;
  std::vector<std::unique_ptr<TDibGraphic>> FFrames;
  bool FAnimate = false;
  std::unique_ptr<IFrameTimer> FFrameTimer;
  int FCurrentFrame = -1;
  TPixelReader FPixelReader = nullptr;
  TPixelWriter FPixelWriter = nullptr;
  std::unique_ptr<TRgbToPaletteConverter> FPaletteConverter;
};
