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

// The default hook: QImageReader, reading the whole picture (for the formats
// the image library has no class for).
QImage decodeThumbnailWithImageReader(const QString& path, QSize fit, QSize& imageSize);

// The whole step: returns the thumbnail (aspect kept, never enlarged, at most
// fit) or a null image when the file cannot be read. Never throws.
QImage makeThumbnail(const QString& path, QSize fit, QSize* imageSize = nullptr,
                     QString* error = nullptr);

// The size a picture of imageSize is shown at inside box: aspect kept, never
// enlarged, at least 1 x 1.
QSize fittedThumbnailSize(QSize imageSize, QSize box);

// Scales image down to fittedThumbnailSize by the area average (alpha
// premultiplied); smaller images are returned unchanged. Null when memory
// for the result is short.
QImage scaleImageToFit(const QImage& image, QSize box);
