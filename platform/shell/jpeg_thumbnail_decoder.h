// Fast JPEG thumbnails through the image library's JPEG codec layer: the
// decoder runs at the largest DCT reduction (1/2, 1/4, 1/8) whose result still
// covers the requested box, so a 12-megapixel photo costs a fraction of a full
// decode. Sizes are checked against the library's cap (MaxImageBytes). Safe on
// any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// True when the bytes begin with a JPEG start-of-image marker.
bool isJpegSignature(const char* data, qint64 size);

// The reduction libjpeg is asked for (1, 2, 4 or 8) for an image of
// imageSize so that the reduced image still covers the box fit (aspect kept).
int jpegScaleDenominator(QSize imageSize, QSize fit);

// Decodes the JPEG file at path at the reduction that still covers fit (an
// invalid fit decodes at full size). The result is Format_RGB32 and not yet
// scaled exactly to fit. imageSize gets the photo's full width and height.
// Returns false with a message for an unreadable or damaged file; never throws.
bool decodeJpegThumbnail(const QString& path, QSize fit, QImage* out, QSize* imageSize,
                         QString* error = nullptr);
bool decodeJpegThumbnailFromMemory(const uchar* data, qint64 size, QSize fit, QImage* out,
                                   QSize* imageSize, QString* error = nullptr);

// Compresses a small image as baseline JPEG (used to store thumbnails).
// Returns an empty array on failure.
QByteArray encodeJpegThumbnail(const QImage& image, int quality = 88);
