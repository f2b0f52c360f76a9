// Thumbnails of the file list through the image library: every format the
// format registry knows (PCX, PNG, TGA, TIFF ... as they are registered) is
// read by its own class; others go to Qt's readers. JPEG files never come
// here: the file list decodes them itself at a reduced scale.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// The decoder hook: the first image of the file at Path, through the class
// the registry has for its extension, scaled down to fit Fit (never
// enlarged); ImageSize := the full picture's size. Without a registered
// class, QImageReader reads it. A file that cannot be read gives a null
// image; nothing is thrown. Thread-safe: each call has its own image object.
QImage DecodeThumbnailWithImageLibrary(const QString& Path, QSize Fit, QSize& ImageSize);

// The note for the message panel about a warning of a reader while it made
// the thumbnail of Path (its file name, and the reader's text).
QString ThumbnailWarningText(const QString& Path, const QString& Warning);

// Where thumbnail warnings go instead of a box: Sink gets each warning's
// note once per run and photo, on the worker thread that read it (it must
// be quick and thread-safe: the program posts it to its message panel).
// Owner names who set it; ClearThumbnailWarningSink(Owner) takes it away
// again, after which no call of it is running or starts. Without a sink the
// warnings are dropped: a folder's thumbnails never raise a box.
void SetThumbnailWarningSink(const void* Owner, std::function<void(const QString& Note)> Sink);
void ClearThumbnailWarningSink(const void* Owner);

// Points the file list's thumbnail decoder at DecodeThumbnailWithImageLibrary
// (process-wide). Call after the image formats are registered.
void InstallThumbnailDecoder();
