/*
 * Thumbnail decoding for the file list. A file whose extension has a class in the format registry
 * is read through that class, converted to a QImage and scaled. Any other file goes to the Qt
 * image reader path. InstallThumbnailDecoder registers the decoder as the file list's hook.
 */
#include "app/main_window_thumbnails.h"

#include "platform/shell/thumbnail_decoder.h"

#include <QFile>

#include <exception>
#include <memory>
#include <string>

#include "base/file_name_text.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/formats/format_registry.h"
#include "imaging/qt/dib_qt.h"

QImage DecodeThumbnailWithImageLibrary(const QString& Path, QSize Fit, QSize& ImageSize) {
  // Cleared first, so every failure path returns an empty size.
  ImageSize = QSize();
  const std::string nativePath = NativeFileName(Path).toStdString();
  if (FindGraphicClass(nativePath)) {
    try {
      std::unique_ptr<TDibGraphic> image = CreateGraphicByExtension(nativePath);
      image->LoadAllFrames = false;  // the first image is enough for a thumbnail
      {
        // The inner scope closes the file before the conversion.
        TFileStream stream(nativePath, fmOpenRead | fmShareDenyWrite);
        image->LoadFromStream(stream);
      }
      QImage picture = DibToQImage(*image);
      if (picture.isNull()) return {};
      // Read before the image object is released.
      ImageSize = QSize(image->Width(), image->Height());
      image.reset();  // the full-size pixels go before the scaled copy is made
      return scaleImageToFit(picture, Fit);
    } catch (const std::exception&) {
      // A damaged photo gets the list's placeholder.
      ImageSize = QSize();
      return {};
    } catch (...) {
      ImageSize = QSize();
      return {};
    }
  }
  // No registered class: the reader path fills ImageSize itself.
  return decodeThumbnailWithImageReader(Path, Fit, ImageSize);
}

void InstallThumbnailDecoder() { setThumbnailDecoderHook(DecodeThumbnailWithImageLibrary); }
