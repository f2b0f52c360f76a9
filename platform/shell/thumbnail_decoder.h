// Making one thumbnail: JPEG through the fast reduced-DCT decoder, every other
// format through a process-wide decoder hook. The application points the hook
// at the image library's readers; until then QImageReader serves (PNG, BMP and
// what Qt reads). Safe on any thread.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Reads the picture at path as a thumbnail that fits `fit` or larger (the
// caller scales it down exactly) and sets imageSize to the full picture's
// width and height. Returns a null image when the file cannot be read. Called
// on worker threads, so it must be thread-safe and must not throw.
using ThumbnailDecoderHook = std::function<QImage(const QString& path, QSize fit, QSize& imageSize)>;

// Installs the hook for all formats but JPEG; an empty hook restores the default.
void setThumbnailDecoderHook(ThumbnailDecoderHook hook);
ThumbnailDecoderHook thumbnailDecoderHook();

// The default hook: QImageReader, with a reduced read where the format offers one.
QImage decodeThumbnailWithImageReader(const QString& path, QSize fit, QSize& imageSize);

// The whole step: returns the thumbnail (aspect kept, never enlarged, at most
// fit) or a null image when the file cannot be read. Never throws.
QImage makeThumbnail(const QString& path, QSize fit, QSize* imageSize = nullptr,
                     QString* error = nullptr);

// Scales image down to fit inside box with a smooth filter; smaller images are
// returned unchanged.
QImage scaleImageToFit(const QImage& image, QSize box);
