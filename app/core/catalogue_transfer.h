// Photos copied or moved into another folder by a drop or a paste, with the
// catalogue records that follow them:
//
//   TPhotoTransfer transfer(prompter);
//   const TTransferResult r = transfer.Transfer(paths, folder, TTransferMode::Move);
//   ... r.Errors (one line per file), r.CatalogueErrors (one per catalogue)
//
// A record comes from the catalogue of the folder the photo was in and goes
// into the catalogue of the target folder, which is created there when it
// is missing. A record of the same name in the target (letter case ignored)
// takes the carried name, date and description. A move removes the source's
// record once the target holds it; a copy keeps it.
//
// Nothing is lost when the process dies at any instant: every question is
// asked first; then, before the first file moves, the target's catalogue
// records each arriving photo with its record and the identity of its file
// (TCatalogueStore's transfer intents), and the next open of the target
// gives every photo that arrived its record. A source lets a record go only
// once the target holds it; a source's scan that finds a photo gone drops
// only what the target holds already. Each catalogue is opened once per
// transfer; the target is written in one transaction at the start and one
// at the end, each source in one at the end.
//
// A target catalogue that cannot be made or written (a full disk, a
// write-protected catalogue or folder): a move leaves the photos with
// records where they are, with their records; a copy goes ahead and the
// copies have none. A source catalogue that cannot be read carries nothing
// and stays untouched. Each such case is one German text in CatalogueErrors
// that names the catalogue and says what became of the descriptions.
#pragma once

#include "app/core/file_transfer.h"

#include <QString>

#include <functional>

// The points of a transfer between its catalogue steps, in this order.
enum class TTransferStage {
  IntentsRecorded,  // before the first file moves
  FilesCarried,     // after the last file step, before any record is written
  TargetWritten,    // the target's records are written, the sources' not yet
};

class TPhotoTransfer {
 public:
  // Without FileSystem the real one is used.
  explicit TPhotoTransfer(TCommandPrompter& Prompter, TTransferFileSystem* FileSystem = nullptr);

  // As TFileTransfer::Transfer, the records following.
  TTransferResult Transfer(const QStringList& Sources, const QString& Folder, TTransferMode Mode);

  // Called at each stage (tests stop the process there).
  std::function<void(TTransferStage)> OnStage;

 private:
  void Reached(TTransferStage Stage) {
    if (OnStage) OnStage(Stage);
  }
  TFileTransfer FFiles;
};
