/*
 * Keeps the process-wide list of extension registrations behind a reader-writer lock.
 * RegisterGraphicExtension appends under an exclusive lock, and the lookups and the list copy read
 * under a shared one. Extensions are stored upper case without their dot, so a lookup converts the
 * queried extension the same way and scans in registration order, returning the first match.
 * RegisterImageFormats fills the list once, after starting the core library.
 */
#include "imaging/formats/format_registry.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <shared_mutex>

#include "imaging/core/library.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/pcx_dcx_graphic.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/formats/pnm_graphic.h"
#include "imaging/formats/tga_graphic.h"
#include "imaging/formats/tiff_graphic.h"

namespace {

// A function-local static, so the mutex is built on first use, whatever order static initializers
// run in.
std::shared_mutex& registryMutex() {
  static std::shared_mutex m;
  return m;
}
// Lives for the whole process: worker threads may still look up a class
// while the program shuts down.
std::vector<TGraphicExtension>& extensions() {
  static auto* list = new std::vector<TGraphicExtension>();
  return *list;
}

std::string upperAscii(std::string s) {
  // The cast to unsigned char is needed because toupper takes bytes above 127 as negative values
  // otherwise, which is undefined.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string ExtractFileExt(const std::string& FileName) {
  // Searching for a dot or a slash finds whichever comes last; when it is a slash, the last path
  // component has no dot, so "x.v2/y" gives "" while "/a/b.jpg" gives ".jpg".
  const size_t dot = FileName.find_last_of("./");
  if (dot == std::string::npos || FileName[dot] != '.') return {};
  return FileName.substr(dot);
}

void RegisterGraphicExtension(const std::string& Extension, const std::string& Description,
                              TDibGraphicClass GraphicClass) {
  // A null entry would hide any later registration of the same extension, since lookups stop at
  // the first match.
  if (!GraphicClass) return;
  std::string ext = Extension;
  // Only one leading dot is stripped, so ".jpg" and "jpg" register the same key "JPG".
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  std::unique_lock lock(registryMutex());
  extensions().push_back({upperAscii(ext), Description, GraphicClass});
}

TDibGraphicClass FindGraphicClass(const std::string& FileName) {
  std::string ext = ExtractFileExt(FileName);
  // With no extension the whole name counts as one: "jpg" becomes ".jpg", while "photo" becomes
  // ".photo" and matches nothing registered.
  if (ext.empty()) ext = "." + FileName;
  // Both branches leave a dot at position 0, which substr(1) drops before upper-casing.
  ext = upperAscii(ext.substr(1));
  std::shared_lock lock(registryMutex());
  for (const auto& e : extensions())
    if (e.Extension == ext) return e.GraphicClass;
  return nullptr;
}

std::unique_ptr<TDibGraphic> CreateGraphicByExtension(const std::string& FileName) {
  if (TDibGraphicClass cls = FindGraphicClass(FileName)) return cls->Create();
  // The text carries the extension with its dot, such as ".bmp"; for a bare name ExtractFileExt
  // gives "" and the slot stays empty.
  throw EDozazaruError(FormatText("Graphic files of %s format are not supported or not registered",
                                  ExtractFileExt(FileName).c_str()));
}

std::vector<TGraphicExtension> RegisteredGraphicExtensions() {
  std::shared_lock lock(registryMutex());
  // Returns a copy taken under the shared lock, so the caller can walk it without holding the
  // lock.
  return extensions();
}

void RegisterImageFormats() {
  static std::once_flag once;
  // Concurrent first calls wait until the lambda finishes and later calls return at once; if the
  // lambda throws, the flag stays unset and the next call runs it again.
  std::call_once(once, [] {
    DzImageLibraryStart();
    // One line per extension, in this order.
    RegisterGraphicExtension("PPM", "Portable Pixelmap", GraphicClassOf<TPpmGraphic>());
    RegisterGraphicExtension("PGM", "Portable Greymap", GraphicClassOf<TPpmGraphic>());
    RegisterGraphicExtension("PBM", "Portable Bitmap", GraphicClassOf<TPpmGraphic>());
    RegisterGraphicExtension("TIF", "TIFF file", GraphicClassOf<TTiffGraphic>());
    RegisterGraphicExtension("TIFF", "TIFF file", GraphicClassOf<TTiffGraphic>());
    RegisterGraphicExtension("JPG", "JPEG", GraphicClassOf<TJpegGraphic>());
    RegisterGraphicExtension("JPEG", "JPEG", GraphicClassOf<TJpegGraphic>());
    RegisterGraphicExtension("PCX", "ZSoft PC Paintbrush", GraphicClassOf<TPcxGraphic>());
    RegisterGraphicExtension("PCC", "ZSoft PC Paintbrush", GraphicClassOf<TPcxGraphic>());
    RegisterGraphicExtension("DCX", "DCX file", GraphicClassOf<TDcxGraphic>());
    RegisterGraphicExtension("PNG", "Portable Network Graphic", GraphicClassOf<TPngGraphic>());
    RegisterGraphicExtension("TGA", "Truevision Targa", GraphicClassOf<TTgaGraphic>());
    RegisterGraphicExtension("VST", "Truevision Vista", GraphicClassOf<TTgaGraphic>());
    RegisterGraphicExtension("AFI", "Truevision Targa", GraphicClassOf<TTgaGraphic>());
  });
}
