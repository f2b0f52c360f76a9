// Copying or moving a list of files into a folder, as a file manager does it
// for a drop or a paste, without a window:
//
//   TFileTransfer transfer(prompter);
//   const TTransferResult r = transfer.Transfer(paths, folder, TTransferMode::Move);
//   for (const TTransferredFile& f : r.Done) ...   // only these really went
//
// Safety: nothing is ever replaced without a question. A name that already
// exists in the target folder, also in another letter case (the catalogue's
// keys ignore case), is asked about once ("Ja" replaces it, "Nein" keeps
// both files where they are, "Alle" replaces it and every later one,
// "Abbrechen" or the close box leaves it and every later file untouched).
// All questions come before the first file moves (Plan), so that the
// catalogue can record what is about to happen before it happens (Carry).
// A move renames without replacing (renameat2 RENAME_NOREPLACE); a move to
// another file system is a copy, and the source is removed only once the
// copy is complete in its place. A copy goes through a hidden temporary file
// in the target folder, keeps the source's last-write time and permission
// bits, and reaches its name by a rename that replaces nothing unless the
// user said so; a write-protected file is never replaced. A file that fails is left where it was, its error is one
// German line naming the file, and the transfer goes on with the next one.
#pragma once

#include "app/core/batch_rename.h"     // TPosixRenameFileSystem
#include "app/core/command_seams.h"  // TCommandPrompter

#include <QList>
#include <QString>
#include <QStringList>

enum class TTransferMode { Copy, Move };

// "Ja", "Nein", "Alle", "Abbrechen".
inline constexpr TMessageButtons mbsYesNoAllCancel =
    MessageButtonBit(mbYes) | MessageButtonBit(mbNo) | MessageButtonBit(mbAll) | MessageButtonBit(mbCancel);

namespace transfer_texts {
extern const char* const ReplaceHeadline;  // "Datei ersetzen?"
}  // namespace transfer_texts

// 'Im Ordner "<folder>" gibt es schon eine Datei "<name>". Soll sie ersetzt werden?'
QString ReplaceQuestionText(const QString& Folder, const QString& Name);
// A German text of an errno value for the messages about one file.
QString TransferErrorText(int Error);

// A file that the transfer really carried.
struct TTransferredFile {
  QString Source;  // where it was (full path)
  QString Target;  // where it is now
  // True when the source is gone (a move); false for a copy, also for a move
  // across file systems whose source could not be removed afterwards.
  bool Moved = false;
};

// One file the transfer is to carry, as decided before anything moves.
struct TTransferStep {
  QString Source;  // as given
  QString Target;  // its full path in the folder, under its own name
  // The full path of the file in the folder whose name differs from Target's
  // only in letter case, when the user allowed replacing it; empty otherwise.
  QString Clash;
  bool Replace = false;  // the user allowed replacing Target (or Clash)
};

struct TTransferPlan {
  QList<TTransferStep> Steps;  // in list order
  QStringList Kept;            // sources left alone: "Nein", or already in the folder
  bool Cancelled = false;      // "Abbrechen": the rest is left untouched
};

struct TTransferResult {
  QList<TTransferredFile> Done;  // in list order
  QStringList Kept;              // sources left alone: "Nein", or already in the folder
  QStringList Failed;            // sources that failed (they stay where they were)
  QStringList Errors;            // one German line per failure, naming the file
  bool Cancelled = false;        // "Abbrechen": the rest was left untouched
  // What became of the descriptions where the catalogues could not follow
  // (German, each naming its catalogue); filled by TPhotoTransfer.
  QStringList CatalogueErrors;
};

// The file system as the transfer uses it; tests replace parts of it.
class TTransferFileSystem : public TPosixRenameFileSystem {
 public:
  // Renames From to To, replacing an existing To (after the user allowed it).
  // 0 or the errno value.
  virtual int RenameReplacing(const QString& From, const QString& To);
  // Copies From into a temporary file beside To (see CopyToTemporaryFile);
  // its path, or empty with *Error set.
  virtual QString CopyToTemporary(const QString& From, const QString& To, int* Error);
  // Removes a file; 0 or the errno value.
  virtual int RemoveFile(const QString& Path);
};

class TFileTransfer {
 public:
  // Without FileSystem the real one is used.
  explicit TFileTransfer(TCommandPrompter& Prompter, TTransferFileSystem* FileSystem = nullptr);

  // Copies or moves Sources (full paths, in this order) into Folder under
  // their own names. A source that is already in Folder is kept, unasked. A
  // folder can be moved within one file system; it is never copied.
  // The same as Carry(Plan(Sources, Folder), Mode).
  TTransferResult Transfer(const QStringList& Sources, const QString& Folder, TTransferMode Mode);
  // Asks every question and touches no file.
  TTransferPlan Plan(const QStringList& Sources, const QString& Folder);
  // Carries the planned files, in order; Kept and Cancelled come from Plan.
  TTransferResult Carry(const TTransferPlan& Plan, TTransferMode Mode);

 private:
  // One file; Replace: the user allowed replacing an existing target.
  // Returns 0 or the errno value; Moved as in TTransferredFile.
  int CarryOne(const QString& Source, const QString& Target, TTransferMode Mode, bool Replace, bool& Moved);
  int CopyOne(const QString& Source, const QString& Target, bool Replace);

  TCommandPrompter& FPrompter;
  TTransferFileSystem FPosix;
  TTransferFileSystem& FFileSystem;
};
