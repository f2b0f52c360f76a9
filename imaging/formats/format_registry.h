// The format registry: which image class reads and writes files of an
// extension. Each format registers its extensions once at library start
// (RegisterImageFormats); afterwards the list is only read, from any thread.
//
//   RegisterGraphicExtension("JPG", "JPEG", GraphicClassOf<TJpegGraphic>());
//   if (auto cls = FindGraphicClass("photo.jpg")) ...;      // TJpegGraphic's class
//   std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension("a.jpg");
//
// Lookups ignore letter case and take the first matching registration; a
// name without extension is taken as a bare extension ("jpg"). Nothing is
// ever removed. BMP and ICO are deliberately not registered: they are read
// by the image view's picture fallback and cannot be written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/dib_graphic.h"

// A class of the TDibGraphic family: its name and its virtual constructor
// (which gives a new, empty object with the class's own defaults). One
// object per class lives for the whole process, so classes compare by
// address.
struct TDibGraphicClassInfo {
  const char* ClassName;
  std::function<std::unique_ptr<TDibGraphic>()> Create;
};
using TDibGraphicClass = const TDibGraphicClassInfo*;

template <class T>
TDibGraphicClass GraphicClassOf() {
  static_assert(std::is_base_of_v<TDibGraphic, T>);
  static const TDibGraphicClassInfo info{T().ClassName(), [] { return std::make_unique<T>(); }};
  return &info;
}

// One registration, in registration order.
struct TGraphicExtension {
  std::string Extension;  // upper case, without the dot
  std::string Description;
  TDibGraphicClass GraphicClass;
};

// Appends (upper-cased Extension without a leading dot, Description,
// GraphicClass). A null class is ignored. Thread-safe.
void RegisterGraphicExtension(const std::string& Extension, const std::string& Description,
                              TDibGraphicClass GraphicClass);

// The class registered first for the file name's extension, or nullptr. The
// extension is what follows the last dot of the name's last path component;
// a name without one counts as a bare extension ("jpg", but "photo" and
// "dir.v2/photo" find nothing).
TDibGraphicClass FindGraphicClass(const std::string& FileName);

// A new, empty object of the registered class; the caller owns it. An
// unregistered extension raises EDozazaruError "Graphic files of %s format
// are not supported or not registered" with ExtractFileExt(FileName) (".bmp";
// an empty text for a bare extension).
std::unique_ptr<TDibGraphic> CreateGraphicByExtension(const std::string& FileName);

// All registrations in order (for the open and save dialogs' filters).
std::vector<TGraphicExtension> RegisteredGraphicExtensions();

// The platform's ExtractFileExt: the last dot of the last path component and
// what follows, "" when there is none ("/a/b.jpg" -> ".jpg", "x.v2/y" -> "").
std::string ExtractFileExt(const std::string& FileName);

// Library start for the formats: starts the core (DzImageLibraryStart) and
// registers every format class that is built, in the order PPM, PGM, PBM,
// TIF, TIFF, JPG, JPEG, PCX, PCC, DCX, PNG, TGA, VST, AFI. Idempotent and
// thread-safe; call it once at program start (the Qt side's
// InstallImagingQtHooks does).
void RegisterImageFormats();

// A format that keeps the image view's annotation text in its files (TIFF's
// private tag 0) implements this beside TDibGraphic; the view copies the text
// in after a load and out before a save.
class TAnnotationCarrier {
 public:
  virtual ~TAnnotationCarrier() = default;
  virtual std::string AnnotationTag() const = 0;
  virtual void SetAnnotationTag(const std::string& Text) = 0;
};

// A format that keeps a photo's metadata (JPEG: Exif, XMP, ICC profile, IPTC
// and comments, copied raw) implements this beside TDibGraphic. The kept
// metadata always describes the object's own pixels: a load that turns the
// picture upright sets the kept orientation to 1, and the writer puts the
// written size into the kept pixel dimensions.
class TPhotoMetadataCarrier {
 public:
  virtual ~TPhotoMetadataCarrier() = default;
  // The kept orientation (Exif 1..8); 1 when none is kept.
  virtual int PhotoOrientation() const = 0;
  // Sets the kept orientation where the kept metadata has the tag.
  virtual void SetPhotoOrientation(int Orientation) = 0;
  // The pixels were turned by the orientation transform Orientation (1..8;
  // 0 for a turn that is none of them) and are now shown as they are: the
  // kept orientation becomes 1 and the kept thumbnail turns the same way,
  // or is dropped where it cannot.
  virtual void PhotoTurned(int Orientation) = 0;
  // Takes the metadata of Source (nothing when Source keeps none).
  virtual void CopyPhotoMetadata(const TPhotoMetadataCarrier& Source) = 0;
  // Loads turn the picture upright as its orientation says.
  virtual void SetLoadUpright(bool Value) = 0;
  // The last load met damaged data (truncated, corrupt or undecodable); the
  // picture holds what could be decoded.
  virtual bool LoadedDamaged() const = 0;
  // The quality the loaded file was written with, estimated (0 unknown).
  virtual int SourceQuality() const = 0;
  // Metadata segments of the loaded file beyond what is kept (a hostile
  // number or size): a copy carries the first ones only.
  virtual long SkippedMetadataSegments() const = 0;
  // The writer's quality (1..100).
  virtual void SetSaveQuality(int Quality) = 0;
};

// The carrier helpers for any image object; objects of formats that keep no
// metadata are left alone (orientation 1, never damaged).
int PhotoOrientation(const TDibGraphic& Image);
bool PhotoLoadedDamaged(const TDibGraphic& Image);
long PhotoSkippedMetadataSegments(const TDibGraphic& Image);
void SetLoadUpright(TDibGraphic& Image, bool Value);
// Dest takes Source's metadata (both of metadata-keeping formats).
void CarryPhotoMetadata(const TDibGraphic& Source, TDibGraphic& Dest);
// Dest writes at Source's own quality, but not below the default of 80.
void KeepPhotoQuality(const TDibGraphic& Source, TDibGraphic& Dest);
// Turns the picture upright as its kept orientation says, then sets it to 1
// (the kept thumbnail turns with it).
void TurnPhotoUpright(TDibGraphic& Image);
// Tells an image of a metadata-keeping format that its pixels were turned by
// the orientation transform Orientation (see TPhotoMetadataCarrier).
void PhotoTurned(TDibGraphic& Image, int Orientation);
