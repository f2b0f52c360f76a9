// The catalogue records that follow photos copied or moved into another
// folder by a drop or a paste. Call them after the file operation, and only
// for the photos it really carried (TTransferResult::Done):
//
//   const TTransferResult r = TFileTransfer(prompter).Transfer(paths, folder, mode);
//   RunShowingErrors([&] { TransferCatalogueRecords(r, folder); });
//
// A record comes from the catalogue of the folder the photo was in and goes
// into the catalogue of the target folder, which is created there when it
// is missing (also when nothing is carried). A record of the same name in
// the target takes the carried name, date and description. A move removes
// the source record once the target holds it; a copy keeps it. A photo
// carried onto its own folder carries nothing.
//
// Errors: a target catalogue that cannot be written, or any engine error,
// raises CatalogueError (German, naming the photo); both catalogues are then
// closed and the source record stays. A target catalogue that cannot be
// created reads as none: nothing is carried.
#pragma once

#include "core/file_transfer.h"

#include <QString>

// FileName: the photo's full path before the operation; Folder: where it
// went. Move: the photo left its folder (its record leaves too).
void TransferCatalogueRecord(const QString& FileName, const QString& Folder, bool Move);
// Every file of Result.Done in order; each record moves when its photo was
// moved, else it is copied. A record that cannot be carried stays where it
// was and the others are carried all the same; the first error is passed
// on at the end.
void TransferCatalogueRecords(const TTransferResult& Result, const QString& Folder);
