// TTiffGraphic: the multi-page TIFF format class over libtiff. Reads one page
// (directory) of a file, counts the pages, writes a page as a new file or
// appends it to an existing one, and carries nine standard ASCII tags and
// twenty private ASCII tags (numbers 40000..40019; tag 0 holds the image
// view's annotation text).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/dib_graphic.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/tiff_stream.h"

// Compression of the writer (one byte; the values are the class's own).
enum TTiffCompression : uint8_t {
  tcNone = 0,
  tcPackbits = 1,
  tcCcittGroup3OneD = 2,
  tcCcittGroup3TwoD = 3,
  tcCcittGroup4 = 4,
  tcZLib = 5,
  tcJpeg = 6,
  tcLzw = 7,
};

// "None", "Packbits", "CCITT Group 3, 1D", "CCITT Group 3, 2D",
// "CCITT Group 4", "ZLib", "JPEG", "LZW"; "" for any other value.
const char* TiffCompressionName(TTiffCompression Value);
// Whether the writer can store an image of Format with Value.
bool TiffCompressionAllowed(TTiffCompression Value, TImageFormat Format);

// One private ASCII tag: its text and whether a load reads / a save writes it.
struct TCustomTiffTag {
  bool ReadOnLoad = false;
  bool WriteOnSave = false;
  std::string Text;
};

// Tag numbers of the private tags, entry i for private tag i.
extern const TTiffPrivateTagNumbers PrivateTagNumbers;

class TTiffGraphic : public TDibGraphic, public TAnnotationCarrier {
 public:
  TTiffGraphic();

  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TTiffGraphic>(); }
  const char* ClassName() const override { return "TTiffGraphic"; }

  // TDibGraphic::Assign; from another TTiffGraphic also StripHeight (the
  // compression follows from NewImage, the tags stay).
  void Assign(const TGraphic* Source) override;
  // The inherited NewImage, then CompressionScheme := tcCcittGroup4 for
  // ifBlackWhite and tcPackbits for every other format.
  void NewImage(int AWidth, int AHeight, TImageFormat AFormat, const TMaxLogPalette* Palette, uint16_t AXDpi,
                uint16_t AYDpi) override;

  // "MM\0*" or "II*\0" in the next 4 bytes; the position is left as it was.
  bool IsValidFormat(TStream& Stream) override;
  // Pages of the TIFF that starts at the stream's FIRST byte (libtiff's
  // offsets count from there). A stream libtiff cannot open raises
  // ETiffError "ETiffError TIFFOpen". Before libtiff reads the directories,
  // more of them than the page budget holds raise EOutOfResources, tags
  // that use the same data over and over ETiffError (tiff_directory_walk.h).
  int ImageCount(TStream& Stream) override;
  // Reads page Index (1-based) of the TIFF that starts at the stream's
  // position; an index past the last page reads the first page. Image data
  // that fails before any row is decoded raises ETiffError with libtiff's
  // text ("Image data missing or beyond the end of the file" when it gives
  // none); a failure after that ends the page, and the rows not decoded stay
  // as NewImage made them. The page's strips or tiles that share their
  // data, and tags of the first directory or the page's that share theirs,
  // are refused beyond the reuse budget before libtiff reads them.
  void LoadFrame(TStream& Stream, int Index) override;
  // Every page into the frame list: the file is opened once and its
  // directory chain walked in order, and the pages together must fit the
  // cap of one picture (EOutOfResources "Out of resources") before any is
  // decoded; the reuse checks of ImageCount and LoadFrame cover all pages.
  void LoadFrames(TStream& Stream, int Count) override;
  // Writes a new one-page TIFF at the stream's position.
  void SaveToStream(TStream& Stream) override;
  // Adds this image as a further page of the TIFF that fills the stream
  // (an empty stream gets a new file).
  void AppendToStream(TStream& Stream) override;

  // Writer's compression; the setter raises EDozazaruError "%s compression
  // not supported with %s images" for a value the current format refuses
  // and keeps the old value.
  TTiffCompression CompressionScheme() const { return FCompressionScheme; }
  void SetCompressionScheme(TTiffCompression Value);

  // Rows per strip of the writer; a load sets it from the file.
  int StripHeight = 2147483647;
  std::array<TCustomTiffTag, TiffPrivateTagCount> PrivateTags;
  std::string DocumentName;      // 269
  std::string ImageDescription;  // 270
  std::string Make;              // 271
  std::string Model;             // 272
  std::string PageName;          // 285
  std::string Software;          // 305; written as "Dozazaru Image Library" when empty
  std::string DateTime;          // 306; written as the current "yyyy:mm:dd hh:nn:ss" when empty
  std::string Artist;            // 315
  std::string HostComputer;      // 316
  uint8_t JpegSaveQuality = 70;  // for tcJpeg
  bool LsbFillOrder = false;     // FillOrder 2 instead of 1

  // The text of private tag 0 (the image view's annotation).
  std::string PrivateTag0Text() const { return PrivateTags[0].Text; }
  std::string AnnotationTag() const override { return PrivateTag0Text(); }
  void SetAnnotationTag(const std::string& Text) override { PrivateTags[0].Text = Text; }

 private:
  // Mode 1 "w" or 2 "a".
  void WritePage(TStream& Stream, int Mode, int AStripHeight);
  void ReadPage(TStream& Stream, int Index, uint8_t& LastPercent);
  // Reads the current directory of Tif into this object; with PlannedBytes,
  // only checks it and gives the bytes its picture would take.
  void ReadCurrentPage(TIFF* Tif, int64_t FileSize, uint8_t& LastPercent, uint64_t* PlannedBytes);

  TTiffCompression FCompressionScheme = tcNone;
};

void SetPrivateTag0Text(TTiffGraphic& Graphic, const std::string& Text);
