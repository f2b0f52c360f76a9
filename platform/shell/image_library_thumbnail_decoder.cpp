#include "platform/shell/image_library_thumbnail_decoder.h"

#include "platform/shell/thumbnail_decoder.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/file_name_text.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/qt/dib_qt.h"
#include "imaging/transforms/stretch.h"

namespace {

std::mutex gSinkMutex;
const void* gSinkOwner = nullptr;
std::function<void(const QString&)> gSink;
std::set<QString> gNoted;  // the photos and notes given this run

// The warnings of one thumbnail's read, given to the sink when it ends.
class TThumbnailWarnings {
 public:
  explicit TThumbnailWarnings(const QString& Path)
      : FPath(Path), FScope([this](const std::string& Message) { FMessages.push_back(Message); }) {}
  ~TThumbnailWarnings() {
    for (const std::string& message : FMessages) {
      const QString note = ThumbnailWarningText(FPath, QString::fromStdString(message));
      std::lock_guard<std::mutex> lock(gSinkMutex);
      if (!gSink || !gNoted.insert(FPath + QLatin1Char('\n') + note).second) continue;
      try {
        gSink(note);
      } catch (...) {
        // A note that cannot be given costs nothing but the note.
      }
    }
  }

 private:
  QString FPath;
  std::vector<std::string> FMessages;
  TPngWarningScope FScope;
};

}  // namespace

QString ThumbnailWarningText(const QString& Path, const QString& Warning) {
  return QStringLiteral("Warnung beim Lesen der Miniaturansicht von \"") + QFileInfo(Path).fileName() +
         QStringLiteral("\": ") + Warning;
}

void SetThumbnailWarningSink(const void* Owner, std::function<void(const QString& Note)> Sink) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  gSinkOwner = Owner;
  gSink = std::move(Sink);
}

void ClearThumbnailWarningSink(const void* Owner) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  if (gSinkOwner != Owner) return;
  gSinkOwner = nullptr;
  gSink = nullptr;
}

QImage DecodeThumbnailWithImageLibrary(const QString& Path, QSize Fit, QSize& ImageSize) {
  ImageSize = QSize();
  const std::string nativePath = NativeFileName(Path).toStdString();
  if (FindGraphicClass(nativePath)) {
    // The reader's warnings go to the message panel, never into a box.
    TThumbnailWarnings warnings(Path);
    try {
      std::unique_ptr<TDibGraphic> image = CreateGraphicByExtension(nativePath);
      image->LoadAllFrames = false;  // the first image is enough for a thumbnail
      {
        TFileStream stream(nativePath, fmOpenRead | fmShareDenyWrite);
        image->LoadFromStream(stream);
      }
      if (image->Empty()) return {};
      const QSize full(image->Width(), image->Height());
      // Shrunk by the library's area average from the decoded pixels
      // themselves: no full-size picture of Qt's is made, so the thumbnail
      // costs little beyond the decode, in time and in memory.
      const QSize tile = fittedThumbnailSize(full, Fit);
      TDibGraphic small;
      if (tile != full) {
        small.NewImage(tile.width(), tile.height(), ifRgb24, nullptr, 0, 0);
        StretchDibAreaAverage(*image, small);
        image.reset();
      }
      const QImage picture = DibToQImage(image ? *image : small);
      if (picture.isNull()) return {};
      ImageSize = full;
      return picture;
    } catch (const std::exception&) {
      // A damaged photo gets the list's placeholder.
      ImageSize = QSize();
      return {};
    } catch (...) {
      ImageSize = QSize();
      return {};
    }
  }
  return decodeThumbnailWithImageReader(Path, Fit, ImageSize);
}

void InstallThumbnailDecoder() { setThumbnailDecoderHook(DecodeThumbnailWithImageLibrary); }
