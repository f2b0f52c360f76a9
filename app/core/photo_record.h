// One photo's record as the catalogue panel shows and saves it, without a
// window. Both work on the catalogue of the photo's own folder, whatever
// folder the main window shows by then, so that text typed for a photo is
// saved with it when the window has moved on to another folder.
#pragma once

#include "app/core/catalogue_fault_report.h"

#include <QDateTime>
#include <QString>

struct TPhotoRecordView {
  QString Description;  // empty without a record
  QDateTime Date;       // PhotoDateTime: the record's, else Exif, else last write
  bool Writable = true; // false for a catalogue that can only be read
};

// What the panel shows for the photo at Path. A catalogue that cannot be
// read counts as none; its error goes to Faults. Never creates a catalogue.
TPhotoRecordView ReadPhotoRecord(const QString& Path, TCatalogueFaultReport& Faults);

// Writes Description and Date (whole seconds; an invalid one stores 0) into
// the record of the photo at Path, made when missing, in the catalogue of
// its folder, made when missing. When that cannot be done (no catalogue can
// be made there, it is write-protected, damaged or refuses the write) it
// throws CatalogueError with a German message naming the photo and the
// catalogue; nothing is changed then.
void SavePhotoRecord(const QString& Path, const QString& Description, const QDateTime& Date);
