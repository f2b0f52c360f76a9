// The batch rename "Umbenennen" over the photos selected in the file list,
// without a window: every photo gets the name the rename rule makes from
// the mask, the zero fill and its running number (start number + its index
// in list order), stays in its folder, and its catalogue record follows it.
//
//   TBatchRenamer renamer(prompter, progress, messages, catalogue, fileList);
//   RunShowingErrors([&] { renamer.RenameSelection(selectedPaths, settings); });
//
// Safety: every new name is computed and checked before the first file is
// touched. A name that is no valid file name, two photos that would get the
// same name, or a name that another file of the folder already holds (letter
// case ignored, as the catalogue keys its records) refuse the whole command
// with a warning naming the file; nothing changes. A rename never replaces a
// file. When one photo's new name is another selected photo's old name, that
// photo is renamed away first; a ring of such names (a -> b, b -> a, also a
// change of letter case only) goes through a temporary name in the same
// folder. A rename the file system refuses ends the batch at that photo with
// one warning; the photos before it keep their new names and records, while
// the photos of a ring that did not close all go back to their names (a
// catalogue error in a ring as well). The catalogue records the batch's
// intents first, so a crash between a file and its record loses no
// description; a catalogue that cannot be written gets one line in the
// message panel.
#pragma once

#include "base/safe_files.h"

#include "app/core/command_seams.h"  // TCommandPrompter, TCommandProgressSink, TCommandMessageLog

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// The file system as the batch rename uses it; tests replace it to make a
// rename fail.
class TRenameFileSystem {
 public:
  virtual ~TRenameFileSystem() = default;
  // Renames From to To (full paths) without ever replacing an existing To.
  // Returns 0 on success, else the errno value (EEXIST when To exists).
  virtual int RenameNoReplace(const QString& From, const QString& To) = 0;
  // The names of every entry of Folder (hidden ones too, without "." and "..").
  virtual QStringList EntryNames(const QString& Folder) = 0;
};

// The file system itself: renames through safe_files::RenameNoReplace.
class TPosixRenameFileSystem : public TRenameFileSystem {
 public:
  int RenameNoReplace(const QString& From, const QString& To) override;
  QStringList EntryNames(const QString& Folder) override;
};

struct TRenameMove;

enum class TRenameRecords {
  Untracked,  // no catalogue to follow (or none that says more)
  ReadOnly,   // the catalogue cannot be written: the descriptions stay behind
  Tracked,    // the catalogue holds the batch's intents until EndRenames
};

struct TRenameCatalogueStart {
  TRenameRecords Records = TRenameRecords::Untracked;
  QString CatalogueFile;  // the catalogue's path, for the message
};

// The current folder's catalogue: the record of OldName takes NewName (bare
// names). May throw the catalogue's exception. BeginRenames runs before the
// first file is touched (an exception there ends the batch with nothing
// renamed), EndRenames after the last step on every way out.
class TRenameCatalogue {
 public:
  virtual ~TRenameCatalogue() = default;
  virtual void RenameCatalogueRecord(const QString& OldName, const QString& NewName) = 0;
  virtual TRenameCatalogueStart BeginRenames(const QList<TRenameMove>& Moves) {
    (void)Moves;
    return {};
  }
  virtual void EndRenames() {}
  // The record renames so far made lasting: the batch calls it before the
  // window handles its events, so that no other reader meets a write in
  // the middle (the store gathers a batch's record renames in one
  // transaction, which its intents keep safe).
  virtual void CommitRenames() {}
};

class TCatalogueStore;

// The catalogue store of the current folder behind the renamer: the record
// renames, and the batch's intents (BeginRenameIntents, EndRenameIntents).
class TStoreRenameCatalogue : public TRenameCatalogue {
 public:
  explicit TStoreRenameCatalogue(TCatalogueStore& Store) : FStore(Store) {}
  void RenameCatalogueRecord(const QString& OldName, const QString& NewName) override;
  TRenameCatalogueStart BeginRenames(const QList<TRenameMove>& Moves) override;
  void EndRenames() override;
  void CommitRenames() override;

 private:
  TCatalogueStore& FStore;
};

// A catalogue error inside a ring that left a photo under its temporary
// name: the catalogue's message with the photo's names added.
class ERenameIncomplete : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file list: rebuilt at the end so it shows the new names.
class TRenameFileList {
 public:
  virtual ~TRenameFileList() = default;
  virtual void RebuildList() = 0;
  // While held, the list does not re-read its folder on every change the
  // batch makes there (between its steps the window handles its events);
  // the rebuild at the end shows what changed.
  virtual void HoldRefresh(bool /*Hold*/) {}
};

// The settings panel's edMask, edZeros and edStartAt.
struct TRenameSettings {
  QString Mask;
  int ZeroFill = 0;
  int StartNumber = 1;
};

enum class TRenameOutcome {
  Done,           // every selected photo has its new name (or had it already)
  NoSelection,    // nothing selected: nothing happened
  NoPlaceholder,  // the mask holds no "%": warned; the caller shows the page "Umbenennen"
  Refused,        // a new name was checked and refused: warned, nothing changed
  Failed,         // the file system refused one rename: warned, the batch ended there
  Cancelled,      // stopped by the user after a whole photo: the log says how many were renamed
};

// What a batch rename asks its caller as it goes.
struct TRenameControl {
  // Asked between photos, after the window had its events: true ends the
  // batch there, every photo before it renamed with its record.
  std::function<bool()> StopRequested;
  // Before each photo: its place in the list (from 0), the count and its bare name.
  std::function<void(int Index, int Count, const QString& Name)> Photo;
};

// One photo of the batch: its full path and the new bare name.
struct TRenameMove {
  QString OldPath;
  QString NewName;
};

namespace rename_texts {
extern const char* const RefusedHeadline;     // "Umbenennen nicht möglich."
extern const char* const NoPlaceholderText;   // "Sie haben keinen Platzhalter verwendet, ..."
}  // namespace rename_texts

// The temporary name under which a ring of names parks its first photo:
// "~umbenennen-" + the writer's tag (safe_files::WriterNameTag) + "-<8 random
// hex digits>" + OldName's extension (left out when longer than 32
// characters). The catalogue's next open gives a photo left there by a
// killed run its intended name (TCatalogueStore).
QString ParkedRenameName(const QString& OldName);
// Whether Name is such a name (or an older copy's, with the process id
// alone); Writer then holds who parked it.
bool ParseParkedRenameName(const QString& Name, safe_files::TWriterIdentity& Writer);

// The new names of SelectedPaths in list order (BuildNewName with number
// StartNumber + index).
QList<TRenameMove> BuildRenameMoves(const QStringList& SelectedPaths, const TRenameSettings& Settings);
// Why Moves cannot be carried out as a whole (a text naming the file), or an
// empty text when they can. Looks at the folders' entries through FileSystem.
QString CheckRenameMoves(const QList<TRenameMove>& Moves, TRenameFileSystem& FileSystem);

// F2 on one photo, the batch's way: its intent is recorded before the file
// moves, then the file and its record follow; a kill at any instant leaves
// the record to follow the file on the catalogue's next open. A record that
// cannot be written (a full disk) puts the file back under its name. Empty
// when the photo has its new name, else the message for the user, naming
// the photo (the photo then keeps its name and its record). Without
// FileSystem the real one is used.
QString RenamePhotoInPlace(TRenameCatalogue& Catalogue, const QString& OldPath, const QString& NewName,
                           TRenameFileSystem* FileSystem = nullptr);

class TBatchRenamer {
 public:
  // Without FileSystem the real one (TPosixRenameFileSystem) is used.
  TBatchRenamer(TCommandPrompter& Prompter, TCommandProgressSink& Progress, TCommandMessageLog& Messages,
                TRenameCatalogue& Catalogue, TRenameFileList& FileList, TRenameFileSystem* FileSystem = nullptr);

  // The batch rename of SelectedPaths (full paths, list order). Progress
  // range: the number of photos minus one; the message panel is cleared and
  // gets "old -> new" per renamed photo; at the end the progress bar is 0
  // and the list is rebuilt. A catalogue exception is passed on after the
  // photo it concerns got its old name back.
  // The window handles its events every few hundredths of a second
  // meanwhile (TCommandProgressSink::ProcessPendingEvents), and Control may
  // stop the batch between two photos (a ring of names is one step).
  TRenameOutcome RenameSelection(const QStringList& SelectedPaths, const TRenameSettings& Settings,
                                 const TRenameControl& Control = {});

 private:
  TCommandPrompter& FPrompter;
  TCommandProgressSink& FProgress;
  TCommandMessageLog& FMessages;
  TRenameCatalogue& FCatalogue;
  TRenameFileList& FFileList;
  TPosixRenameFileSystem FPosix;
  TRenameFileSystem& FFileSystem;
};
