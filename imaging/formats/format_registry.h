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

#include "imaging/core/dib_graphic.h"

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
