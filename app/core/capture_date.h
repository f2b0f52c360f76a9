// The date a photo was taken, for the catalogue's new records, the print
// order names and the viewer's status line: the camera's Exif
// DateTimeOriginal when the photo carries a valid one (a local time, as
// cameras write it), the file's last-write time otherwise.
#pragma once

#include <QDateTime>
#include <QString>

// Local time; invalid only when the file does not exist.
QDateTime PhotoCaptureDateTime(const QString& Path);

// The Exif DateTimeOriginal of a JPEG file, read without decoding it;
// invalid when the file has none, or none that is a real date.
QDateTime ExifCaptureDateTime(const QString& Path);
