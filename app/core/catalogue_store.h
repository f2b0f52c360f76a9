// The photo catalogue of a folder: one record per photo (bare file name,
// capture date, description) in the file "kxpxlum.abs" inside the folder.
//
// TCatalogueStore owns the two database and table pairs of the main window:
// dbFotos/tblFotos always stand for the catalogue of the current folder,
// dbCopy/tblCopy for the source folder of a move that a crash cut off, whose
// records go once the move is finished. The current folder comes from a source the owner sets (the main window hands
// in its folder tree's selection), so everything here works on paths only.
//
// Usage rule: an operation that needs the catalogue calls OpenCatalogue at
// its start and CloseCatalogue when done. Writers test IsReadOnly() after
// opening and do nothing when it is set; an operation that stops for that
// reason leaves the catalogue open, and the next OpenCatalogue reuses it.
//
// Engine errors (a damaged or foreign "kxpxlum.abs", a refused write) are
// CatalogueError exceptions; only a catalogue that cannot be created is
// absorbed and reads as "no catalogue". Readers and the automatic scans go
// through TryOpenCatalogue or GuardCatalogue instead, which treat a catalogue
// that cannot be read as absent and report it once per folder and run
// through Faults().
#pragma once

#include "app/core/catalogue_fault_report.h"
#include "platform/db/catalogue_database.h"
#include "platform/db/catalogue_error.h"
#include "platform/db/catalogue_table.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// "kxpxlum.abs"
const QString& CatalogueFileName();
// The catalogue file of folder; empty when folder is empty.
QString CatalogueFileNameIn(const QString& folder);
// The bare file name of a path or name ("a/b/IMG_1.JPG" gives "IMG_1.JPG").
QString BareFileName(const QString& fileName);
// The date the photo at path was taken as a catalogue date (its Exif
// DateTimeOriginal, else the file's last-write time), 0 when it cannot be read.
double FileLastWriteDate(const QString& path);
// False for a catalogue date that means "no date": 0 (the engine's
// 30 December 1899) and everything before 1 January 1900, also NaN.
bool HasCatalogueDate(double value);

// The photos of folder as the file list shows them: the plain files the
// photo filter accepts, in ascending order of name, letter case ignored.
QStringList ListPhotoNames(const QString& folder);

// What a scan asks its caller as it goes.
struct TCatalogueScanControl {
  // Asked before each listed photo and each record of the removal pass:
  // true ends the scan there, after a whole record, keeping what it wrote.
  std::function<bool()> StopRequested;
  // Before each listed photo: its place in the list (from 0) and bare name.
  std::function<void(int Index, const QString& Name)> Photo;
};

// Where the lines go that an open of a catalogue writes for the message
// panel on its own (a move cut off and finished there). Opens run on any
// thread, so the sink hands the line over to its own; Owner names who set
// it, and only the owner's clearing takes it away. Without a sink the lines
// are dropped.
using TCatalogueNoticeSink = std::function<void(const QString& Line)>;
void SetCatalogueNoticeSink(const void* Owner, TCatalogueNoticeSink Sink);
void ClearCatalogueNoticeSink(const void* Owner);

// One photo of a batch rename in the current folder, by bare names.
struct TCatalogueRename {
  QString OldName;
  QString NewName;
};

// One photo on its way into a folder, as that folder's catalogue records it
// before the file moves: its record and how to know the file once it is there.
struct TCatalogueArrival {
  QString Name;        // its bare name in the folder
  QString Clash;       // the bare name of the file it replaces there in another letter case, or empty
  QString FileId;      // the identity of the file it comes from (a move keeps it)
  QString Signature;   // size and last-write time of that file (a copy keeps them)
  QString ReplacedId;  // the identity of the file it replaces there, or empty
  double DateTime = 0;
  QString Description;
  // For a move: the full path of the file it comes from, which goes once its
  // copy is in place; empty for a copy.
  QString Source;
};

// The identity and the signature TCatalogueArrival keeps of a file; empty
// for what is no plain file.
QString CatalogueFileId(const QString& path);
QString CatalogueFileSignature(const QString& path);

// A transfer between folders marks its intents with a batch of its own;
// while the batch runs, no other open resolves them. The guard ends it.
class TCatalogueTransferBatch {
 public:
  TCatalogueTransferBatch();
  ~TCatalogueTransferBatch();
  TCatalogueTransferBatch(const TCatalogueTransferBatch&) = delete;
  TCatalogueTransferBatch& operator=(const TCatalogueTransferBatch&) = delete;
  const QString& Id() const { return FId; }

 private:
  QString FId;
};

enum class TRenameTracking {
  NoCatalogue,  // the folder has no catalogue: nothing to follow
  ReadOnly,     // the catalogue cannot be written: the records stay behind
  Tracked,      // the intents are recorded; the records follow
};

class TCatalogueStore {
 public:
  using TFolderSource = std::function<QString()>;

  TCatalogueStore();
  ~TCatalogueStore();
  TCatalogueStore(const TCatalogueStore&) = delete;
  TCatalogueStore& operator=(const TCatalogueStore&) = delete;

  // Where the current folder comes from; without a source it is the folder
  // last given to SetCurrentFolder.
  void SetCurrentFolderSource(TFolderSource source) { FFolderSource = std::move(source); }
  void SetCurrentFolder(const QString& folder) { FFolder = folder; }

  // The current folder's full path; empty when there is none (no selection,
  // or the selection is no folder of the file system).
  QString GetCurrentFolder() const;
  // JoinPath(GetCurrentFolder(), "kxpxlum.abs"); empty without a folder.
  QString GetCatalogueFileName() const;

  // Opens tblFotos on the current folder's catalogue, creating it first when
  // it is missing and CreateIfMissing is true; true when the table is open.
  // A catalogue still open on the same file is reused as it is. Each open
  // and each creation marks the file hidden. Without a current folder the
  // result is false and nothing is touched.
  bool OpenCatalogue(bool CreateIfMissing);
  // OpenCatalogue for readers: a catalogue that cannot be opened counts as
  // absent (false, closed) and its error is reported through Faults().
  bool TryOpenCatalogue(bool CreateIfMissing);
  // Runs Body; a CatalogueError it throws closes the catalogue, is reported
  // through Faults() for the current folder's catalogue and gives false.
  bool GuardCatalogue(const std::function<void()>& Body);
  // The once-per-folder report of catalogues that cannot be read.
  TCatalogueFaultReport& Faults() { return FFaults; }
  // tblFotos inactive, then dbFotos disconnected; its file name stays.
  void CloseCatalogue();
  bool IsOpen() const { return tblFotos.Active(); }
  // The open table's read-only state (false while closed).
  bool IsReadOnly() const { return tblFotos.Active() && tblFotos.ReadOnly(); }

  // The scan of the current folder. listedNames: the bare names of the
  // photos the file list shows, in list order (empty names are skipped).
  // Nothing happens when the list is empty, so no catalogue is made for a
  // folder without photos. Each listed photo without a record gets one,
  // dated with its last-write time; a record whose date is 0 gets that date;
  // a set date is never changed. Then every record whose file no longer
  // exists is removed. Read-only catalogue: nothing changes.
  // The records go in a few large transactions, each begun by the scan's
  // first change; a scan that finds nothing to do writes nothing.
  void CatalogueCurrentFolder(const QStringList& listedNames);
  // The same, asking Control as it goes; false when it was stopped before
  // its end.
  bool CatalogueCurrentFolder(const QStringList& listedNames, const TCatalogueScanControl& Control);
  // The same scan over ListPhotoNames(GetCurrentFolder()).
  void CatalogueCurrentFolder();
  // What a killed run left in the current folder goes when the folder is
  // opened, scanned or not: the program's own temporary files whose writer
  // has ended (RemoveLeftovers), and a catalogue journal SQLite finds
  // nothing to roll back in (the catalogue's open settles it, and the
  // intents of a killed batch with it). A catalogue that cannot be read is
  // reported through Faults().
  void TidyCurrentFolder();

  // The record of OldName (a bare name or a path) takes the bare name of
  // NewName; date and description stay. Never creates a catalogue; does
  // nothing when there is none, when it is read-only or when no record of
  // OldName exists. A stale record of NewName (its file is gone) gives way;
  // a record of NewName whose file exists is kept and nothing is renamed.
  // The stale record and the renamed one change in one transaction.
  void RenameCatalogueRecord(const QString& OldName, const QString& NewName);

  // A batch rename and its records cannot come apart: before the first
  // file is touched, every intended rename is recorded in the catalogue (one
  // transaction, with the identity of each file); each record rename moves
  // its intent along; EndRenameIntents puts every record under the name its
  // file has on disk and clears the intents (one transaction). An open that
  // finds intents of a batch that never ended (a crash) resolves them the
  // same way. Never creates a catalogue.
  // While the batch runs, its record renames gather in one transaction
  // that CommitRenameRecords commits (and EndRenameIntents): the intents
  // cover every photo whose record is not committed yet, and after a write
  // that failed they alone settle the records.
  TRenameTracking BeginRenameIntents(const QList<TCatalogueRename>& Renames);
  void CommitRenameRecords();
  void EndRenameIntents();

  // Photos carried between folders (TPhotoTransfer) cannot lose their
  // records either. Before the first file moves, the target's catalogue
  // records every arriving photo with its record and the identity of its
  // file (RecordArrivals); FinishArrivals writes the records of the photos
  // that arrived and ends the intents, and RemoveRecords takes the records
  // of the photos that left out of their sources' catalogues, each in one
  // transaction. An open that finds intents of a transfer that never ended
  // (its process is gone) resolves them from the files on disk: a photo
  // found in the folder by its identity gets its record, the rest is
  // dropped. All on the open, writable catalogue; errors raise
  // CatalogueError and change nothing.
  void RecordArrivals(const QString& Batch, const QList<TCatalogueArrival>& Arrivals);
  void FinishArrivals(const QString& Batch, const QList<TCatalogueArrival>& Arrived);
  void RemoveRecords(const QStringList& Names);
  // A move out of the current folder notes its target folder in the
  // current folder's catalogue before the first file moves, and ends the
  // note when its sources' records are settled. An open that finds the note
  // of a move whose process is gone opens the target's catalogue, whose
  // intents then finish it: a source goes only when its copy in the target
  // is the photo as recorded (size, last-write time and contents); otherwise
  // both stay and the message panel says so (SetCatalogueNoticeSink).
  void RecordDeparture(const QString& Batch, const QString& Folder);
  void EndDeparture(const QString& Batch);

  // Why the last OpenCatalogue(true) could not make the catalogue (German,
  // naming it); empty after an open that made or found one.
  const QString& CreationError() const { return FCreationError; }

  // --- record operations on the open tblFotos
  // Key search for the bare name of fileName, letter case ignored; true
  // places the cursor on the record.
  bool Find(const QString& fileName);
  // Fields of the current record.
  QString ReadFileName();
  QString ReadDescription();
  double ReadDateTime();
  // The date as the platform's default text (CatalogueDateText).
  QString ReadDateTimeText();
  // Edit, assign both fields, Post.
  void Change(const QString& description, double dateTime);
  // Append a record of the bare name of fileName with the given fields, Post.
  void Add(const QString& fileName, double dateTime = 0, const QString& description = QString());
  // Delete the current record; the cursor moves to the following one.
  void Remove();
  // First, then visit every record in index order up to the end. visit
  // returns true when it removed the current record (the cursor already
  // stands on the following one), false to move on with Next.
  void Walk(const std::function<bool(CatalogueTable&)>& visit);
  // 1-based position of the current record in index order (0 without one).
  int RecordNumber() const { return tblFotos.RecNo(); }
  void SetRecordNumber(int recNo) { tblFotos.SetRecNo(recNo); }

  // The components, in construction order.
  CatalogueDatabase dbFotos;
  CatalogueTable tblFotos;
  CatalogueDatabase dbCopy;
  CatalogueTable tblCopy;

 private:
  // The scan's two passes over the open, writable catalogue; false when
  // stopped.
  bool ScanOpenCatalogue(const QStringList& listedNames, const TCatalogueScanControl& Control);
  // Inside a transaction: the records of each From take their To; a stale
  // record under a To gives way, a live photo's record there is kept (the
  // moved record then keeps its name).
  void MoveRecords(const QList<TCatalogueRename>& Moves);
  // The intents of an unfinished batch resolved from the files on disk.
  void ResolveRenameIntents();
  void RenameRecordInBatch(const QString& OldName, const QString& NewName);
  bool FRenameBatch = false;
  bool FRenameBatchBroken = false;
  // The same for transfers whose process is gone.
  void ResolveTransferIntents();
  // False in the open of a move's target made by the open of its source.
  bool FResolveDepartures = true;
  // Inside a transaction: the record of Name takes the given fields, or is
  // added.
  void PutRecord(const QString& Name, double DateTime, const QString& Description);
  QString FCreationError;

  TFolderSource FFolderSource;
  QString FFolder;
  TCatalogueFaultReport FFaults;
};
