// TPngGraphic: the PNG format class, through libpng 1.6. The reader turns
// every bit depth and colour type into one of the six pixel formats
// (alpha and transparent entries composited over a background colour, gamma
// corrected towards ScreenGamma, the alpha kept beside for a re-save); the
// writer stores any of the six formats with gAMA, pHYs and optional bKGD and
// tRNS chunks or an alpha channel, a chosen zlib level and optional Adam7
// interlacing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/dib_graphic.h"

// Errors of the PNG reader and writer: the class's own texts (below) and
// libpng's fatal errors with libpng's wording ("CRC error", ...).
NPL_DECLARE_EXCEPTION(EPNGError, Exception);

// libpng's warnings go to one process-wide hook, which the Qt side sets to
// a message box titled PngWarningCaption, unless a TPngWarningScope of the
// reading thread takes them (the thumbnail workers). It is called on the
// thread that reads or writes and must not throw. Without a hook (the
// default) warnings are ignored. Thread-safe.
using TPngWarningHook = std::function<void(const std::string& Message)>;
void SetPngWarningHook(TPngWarningHook Hook);
inline constexpr const char* PngWarningCaption = "PNG Error";
// When set, libpng's warnings are not passed to the hook. False at start.
extern std::atomic<bool> SuppressPngWarnings;

// While it lives, the warnings of PNG reads and writes on the thread that
// made it go to its own Hook instead of the process-wide one (a reader that
// reports them elsewhere than in a box: the thumbnails). Scopes nest; the
// innermost takes the warnings. SuppressPngWarnings silences them too.
class TPngWarningScope {
 public:
  explicit TPngWarningScope(TPngWarningHook Hook);
  ~TPngWarningScope();
  TPngWarningScope(const TPngWarningScope&) = delete;
  TPngWarningScope& operator=(const TPngWarningScope&) = delete;

 private:
  friend struct TPngWarningRoute;
  TPngWarningHook FHook;
  TPngWarningScope* FOuter;
};

class TPngGraphic : public TDibGraphic {
 public:
  TPngGraphic();

  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TPngGraphic>(); }
  const char* ClassName() const override { return "TPngGraphic"; }

  // From another TPngGraphic: the eight PNG settings and FileTransparency
  // below first, then the picture (TDibGraphic::Assign). From any other
  // source: the picture only, and the alpha by pixel (FileTransparency.Plane)
  // is dropped, since it belonged to the picture replaced.
  void Assign(const TGraphic* Source) override;
  // True exactly for the 8-byte PNG signature; the position is left as it was.
  bool IsValidFormat(TStream& Stream) override;
  // Reads the PNG at the stream's position (the index is ignored). Besides the
  // image it sets FileGamma (from gAMA, unless the file is sRGB or has a bit
  // depth of 1 or 2), for a file with bKGD MatteColor and StoreBackground,
  // and StoreTransparency with FileTransparency (see below) as the file's
  // tRNS allows a re-save to keep it.
  // A failed read raises EPNGError (or the stream's own error) and leaves the
  // image as far as it was decoded.
  void LoadFrame(TStream& Stream, int Index) override;
  // Writes the image as PNG. Gray images with StoreTransparency raise before
  // anything is written; a failing stream raises its own write error.
  void SaveToStream(TStream& Stream) override;

  // The alpha a save gives each pixel as the image and its settings stand
  // (255 opaque, 0 transparent), one byte a pixel, rows from the top; empty
  // when no pixel would be written transparent.
  std::vector<uint8_t> PixelAlpha() const;
  // After a change of the pixels (an effect): arranges the transparency
  // settings so that a save gives each pixel the alpha of Alpha (as
  // PixelAlpha; empty: all opaque). Where the settings alone cannot say it,
  // a palette image takes spare entries that repeat a colour with another
  // alpha, and the transparent pixels of a key (their colour is never seen)
  // may take a colour no opaque pixel has. When the image cannot hold the
  // alpha (partial alpha in true colour, a full palette), nothing is
  // written transparent and the answer is false.
  bool CarryPixelAlpha(const std::vector<uint8_t>& Alpha);

  // --- PNG settings (copied by Assign) ----------------------------------------
  double FileGamma = 0.5;          // image gamma, written as gAMA
  uint32_t MatteColor = 0;         // 0x00RRGGBB background for compositing; written as bKGD
  uint32_t TransparencyColor = 0;  // colour written as transparent (tRNS)
  bool ReplaceFileBackground = false;  // composite over MatteColor even when the file has bKGD
  uint8_t ZlibLevel = 1;           // 0, 1, 2: zlib level 1, 5, 9; other values: libpng's default
  bool InterlacedSave = true;      // write Adam7-interlaced
  bool StoreBackground = false;    // write bKGD from MatteColor
  bool StoreTransparency = false;  // write tRNS from TransparencyColor

  // The transparency of the file read, which a re-save keeps exactly (set by
  // the reader from tRNS, copied by Assign). A palette file keeps the alpha
  // of each entry, written again while the image still has that palette; a
  // gray or true colour file keeps its pixels of the key colour unchanged,
  // and TransparencyColor is that key (GrayKey: a gray file's level, which
  // a gray image writes as its tRNS). A file whose alpha the pixels cannot
  // say (an alpha channel, a key that was composited) keeps it by pixel in
  // Plane, written again as an alpha channel while the image is true colour
  // or 256 grays of its size.
  struct TFileTransparency {
    std::vector<uint8_t> Alpha;     // by palette index; empty: none
    std::vector<uint32_t> Palette;  // the entries (0x00RRGGBB) Alpha belongs to
    bool GrayKey = false;
    std::vector<uint8_t> Plane;     // by pixel, rows from the top (as PixelAlpha); empty: none
  };
  TFileTransparency FileTransparency;
};
