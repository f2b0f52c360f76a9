// The date of a photo, one rule for every place that shows or stores one
// (the catalogue panel and editor, the tile details, the viewer, the print
// order names, the scan's new records): the catalogue record's date when it
// holds one, else the camera's Exif DateTimeOriginal when the photo carries a
// valid one (a local time, as cameras write it), else the file's last-write
// time; always whole seconds.
#pragma once

#include <QDateTime>
#include <QString>

// The photo's own date: Exif DateTimeOriginal, else the last-write time;
// local time, whole seconds. Invalid only when the file does not exist.
QDateTime PhotoCaptureDateTime(const QString& Path);

// The wall-clock date and time of PhotoCaptureDateTime without the zone
// work of a QDateTime (the scan stores thousands of them); false only when
// the file does not exist.
bool PhotoCaptureWallClock(const QString& Path, QDate& Date, QTime& Time);

// RecordDate (a catalogue value) when it is a date (HasCatalogueDate), else
// PhotoCaptureDateTime(Path); whole seconds.
QDateTime PhotoDateTime(double RecordDate, const QString& Path);

// The Exif DateTimeOriginal of a JPEG file, read without decoding it;
// invalid when the file has none, or none that is a real date.
QDateTime ExifCaptureDateTime(const QString& Path);

// Value without its milliseconds.
QDateTime WholeSeconds(const QDateTime& Value);
