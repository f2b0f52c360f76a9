// Thumbnails of the file list through the image library: every format the
// format registry knows (PCX, PNG, TGA, TIFF ... as they are registered) is
// read by its own class; others go to Qt's readers. JPEG files never come
// here: the file list decodes them itself at a reduced scale.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The decoder hook: the first image of the file at Path, through the class
// the registry has for its extension, scaled down to fit Fit (never
// enlarged); ImageSize := the full picture's size. Without a registered
// class, QImageReader reads it. A file that cannot be read gives a null
// image; nothing is thrown. Thread-safe: each call has its own image object.
QImage DecodeThumbnailWithImageLibrary(const QString& Path, QSize Fit, QSize& ImageSize);

// Points the file list's thumbnail decoder at DecodeThumbnailWithImageLibrary
// (process-wide). Call after the image formats are registered.
void InstallThumbnailDecoder();
