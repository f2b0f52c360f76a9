#include "app/core/catalogue_store.h"

#include "app/core/capture_date.h"

#include "app/core/batch_rename.h"

#include "app/core/leftover_files.h"
#include "app/core/photo_names.h"
#include "base/safe_files.h"
#include "components/kl_utils.h"
#include "platform/db/catalogue_collation.h"
#include "platform/db/catalogue_date.h"
#include "platform/db/hidden_file.h"

#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

const QString kFilename = QStringLiteral("Filename");
const QString kDateTime = QStringLiteral("DateTime");
const QString kDescription = QStringLiteral("Description");

// The intents of a batch rename: each photo's old and new name, the name
// its record has now, and the file's identity (device and inode), which a
// rename keeps, so that the file is found under whatever name it has.
const QString kIntentsTable = QStringLiteral("RENAMES");
const QString kOldName = QStringLiteral("OldName");
const QString kNewName = QStringLiteral("NewName");
const QString kRecordName = QStringLiteral("RecordName");
const QString kFileId = QStringLiteral("FileId");

void SetUpIntentsTable(CatalogueTable& table) {
  table.SetTableName(kIntentsTable);
  table.FieldDefs() = {{kOldName, CatalogueFieldType::String, 256},
                       {kNewName, CatalogueFieldType::String, 256},
                       {kRecordName, CatalogueFieldType::String, 256},
                       {kFileId, CatalogueFieldType::String, 64}};
  table.IndexDefs().clear();
}

// The intents of transfers between folders, in the target's catalogue: the
// record each arriving photo is to have and how to know its file. Writer
// names the process that runs the batch, so that no other open resolves it
// meanwhile.
const QString kTransfersTable = QStringLiteral("TRANSFERS");
const QString kBatch = QStringLiteral("Batch");
const QString kWriter = QStringLiteral("Writer");
const QString kName = QStringLiteral("Name");
const QString kClash = QStringLiteral("Clash");
const QString kSignature = QStringLiteral("Signature");
const QString kReplacedId = QStringLiteral("ReplacedId");
// A move's arrival names the file it comes from (Source), which goes once
// its copy is in place; the source's catalogue notes the move with a row
// that names the target folder (Destination) and nothing else. Paths are
// kept as their bytes, percent-encoded.
const QString kSource = QStringLiteral("Source");
const QString kDestination = QStringLiteral("Destination");

// The columns of TRANSFERS, in this order.
enum TransferColumn { tcBatch, tcWriter, tcName, tcClash, tcFileId, tcSignature, tcReplacedId, tcDateTime,
                      tcDescription, tcSource, tcDestination, tcCount };

void SetUpTransfersTable(CatalogueTable& table) {
  table.SetTableName(kTransfersTable);
  table.FieldDefs() = {{kBatch, CatalogueFieldType::String, 64},      {kWriter, CatalogueFieldType::String, 128},
                       {kName, CatalogueFieldType::String, 256},      {kClash, CatalogueFieldType::String, 256},
                       {kFileId, CatalogueFieldType::String, 64},     {kSignature, CatalogueFieldType::String, 64},
                       {kReplacedId, CatalogueFieldType::String, 64}, {kDateTime, CatalogueFieldType::DateTime, 0},
                       {kDescription, CatalogueFieldType::String, 256}, {kSource, CatalogueFieldType::String, 4096},
                       {kDestination, CatalogueFieldType::String, 4096}};
  table.IndexDefs().clear();
}

// Opens TRANSFERS, made first when missing and Create is set; a table of an
// earlier build gets the fields it lacks. False when it is missing.
bool OpenTransfersTable(CatalogueTable& table, bool Create) {
  SetUpTransfersTable(table);
  if (!table.Exists()) {
    if (!Create) return false;
    table.CreateTable();
  }
  try {
    table.Open();
  } catch (const CatalogueError&) {
    table.AddMissingFields();
    table.Open();
  }
  return true;
}

QString StoredPath(const QString& path) {
  return path.isEmpty() ? QString() : QString::fromLatin1(NativeFileName(path).toPercentEncoding("/"));
}

QString PathFromStored(const QString& stored) {
  return stored.isEmpty() ? QString() : FileNameText(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

// Both files hold the same bytes.
bool SameContents(const QString& a, const QString& b) {
  const int fa = ::open(NativeFileName(a).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  const int fb = fa < 0 ? -1 : ::open(NativeFileName(b).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(256 * 1024), bb(256 * 1024);
  const auto fill = [](int fd, std::vector<char>& buffer) -> ssize_t {
    size_t got = 0;
    while (got < buffer.size()) {
      const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      got += size_t(n);
    }
    return ssize_t(got);
  };
  while (same) {
    const ssize_t na = fill(fa, ba), nb = fill(fb, bb);
    same = na >= 0 && na == nb && std::memcmp(ba.data(), bb.data(), size_t(na)) == 0;
    if (na <= 0) break;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// This process: boot, process id and start, which no later process repeats.
const QString& OwnWriter() {
  static const QString writer =
      QString::fromStdString(safe_files::WriterIdentityText(safe_files::OwnWriterIdentity()));
  return writer;
}

std::mutex& BatchesLock() {
  static std::mutex lock;
  return lock;
}
std::set<QString>& RunningBatches() {
  static std::set<QString> batches;
  return batches;
}

// The batch's process is still at work on it.
bool BatchRunning(const QString& writer, const QString& batch) {
  if (writer == OwnWriter()) {
    const std::lock_guard<std::mutex> hold(BatchesLock());
    return RunningBatches().count(batch) > 0;
  }
  safe_files::TWriterIdentity identity;
  return safe_files::ParseWriterIdentityText(writer.toStdString(), identity) &&
         safe_files::WriterStillRunning(identity);
}

// The name under which the photo of an arrival row lies in folder now;
// empty when it has not arrived (its file is not there, or the one there is
// the file it was to replace). Found by identity after a rename, by size and
// last-write time after a copy (2 s apart at most, for file systems that
// keep coarse times).
QString ArrivedUnder(const QString& folder, const CatalogueTable::Row& row) {
  for (const QString& name : {row[tcName].toString(), row[tcClash].toString()}) {
    if (name.isEmpty()) continue;
    const QString path = JoinPath(folder, name);
    const QString id = CatalogueFileId(path);
    if (id.isEmpty() || id == row[tcReplacedId].toString()) continue;
    if (id == row[tcFileId].toString()) return name;
    const QStringList have = CatalogueFileSignature(path).split(u':');
    const QStringList want = row[tcSignature].toString().split(u':');
    if (have.size() == 2 && want.size() == 2 && have[0] == want[0] &&
        std::llabs(have[1].toLongLong() - want[1].toLongLong()) <= 2000)
      return name;
  }
  return QString();
}

QStringList FolderEntries(const QString& folder) { return FolderEntryNames(folder); }

QString FileIdOf(const QString& path) { return CatalogueFileId(path); }

// The name under which the file of id lies in folder now; empty when gone.
QString LocateFile(const QString& folder, const QString& id, const QStringList& likely) {
  if (id.isEmpty()) return QString();
  for (const QString& name : likely)
    if (!name.isEmpty() && FileIdOf(JoinPath(folder, name)) == id) return name;
  for (const QString& name : FolderEntries(folder))
    if (FileIdOf(JoinPath(folder, name)) == id) return name;
  return QString();
}

// Another record holds name. It belongs to a live photo when a file of its
// key other than the one now called name exists (renames never replace a
// file, so a file of exactly that name is the renamed photo).
bool HolderIsLive(const QString& folder, const QString& holder, const QString& name) {
  const QStringList entries = FolderEntries(folder);
  return std::any_of(entries.cbegin(), entries.cend(), [&](const QString& entry) {
    return entry != name && CompareCatalogueKeys(entry, holder) == 0;
  });
}

// One intent of a batch rename as the catalogue holds it.
struct TRenameIntent {
  QString OldName;
  QString NewName;
  QString RecordName;
  QString FileId;
};

bool NameTaken(const QString& folder, const QString& name) {
  const QStringList entries = FolderEntries(folder);
  return std::any_of(entries.cbegin(), entries.cend(),
                     [&](const QString& entry) { return CompareCatalogueKeys(entry, name) == 0; });
}

int RenameInFolder(const QString& folder, const QString& from, const QString& to) {
  return safe_files::RenameNoReplace(NativePath(JoinPath(folder, from)), NativePath(JoinPath(folder, to)));
}

// A ring of names (a -> b, b -> a) parks its first photo under a temporary
// name until the others have left theirs. A run killed on the way left it
// there: the ring's remaining steps are taken, each only onto a free name,
// from the end of the ring back to the parked photo, as the batch takes
// them. A ring whose writer still runs (another copy of the program in the
// middle of its batch) is left to it.
void FinishParkedRings(const QString& folder, const std::vector<TRenameIntent>& intents) {
  // The parked photos of the folder by their identity, from one listing:
  // there are few or none, and a batch has thousands of intents.
  QHash<QString, QString> parkedById;
  for (const QString& name : FolderEntries(folder)) {
    safe_files::TWriterIdentity writer;
    if (!ParseParkedRenameName(name, writer) || safe_files::WriterStillRunning(writer)) continue;
    if (const QString id = FileIdOf(JoinPath(folder, name)); !id.isEmpty()) parkedById.insert(id, name);
  }
  if (parkedById.isEmpty()) return;
  for (const TRenameIntent& parkedIntent : intents) {
    const QString parked = parkedIntent.FileId.isEmpty() ? QString() : parkedById.value(parkedIntent.FileId);
    if (parked.isEmpty()) continue;
    // The ring: each photo waits for the one whose old name is its new name.
    std::vector<const TRenameIntent*> ring{&parkedIntent};
    bool closed = false;
    while (!closed && ring.size() <= intents.size()) {
      const TRenameIntent* next = nullptr;
      for (const TRenameIntent& intent : intents)
        if (CompareCatalogueKeys(intent.OldName, ring.back()->NewName) == 0) next = &intent;
      if (!next) break;
      closed = next == &parkedIntent;
      if (!closed) ring.push_back(next);
    }
    if (!closed) continue;
    bool blocked = false;
    for (size_t k = ring.size(); k-- > 1 && !blocked;) {
      const TRenameIntent& step = *ring[k];
      const QString at = LocateFile(folder, step.FileId, {step.NewName, step.OldName});
      if (at == step.NewName) continue;
      blocked = at != step.OldName || NameTaken(folder, step.NewName) || RenameInFolder(folder, at, step.NewName) != 0;
    }
    if (!blocked && !NameTaken(folder, parkedIntent.NewName)) RenameInFolder(folder, parked, parkedIntent.NewName);
  }
}

}  // namespace

namespace {
// Body in one transaction; a failure rolls it back, calls onFailure (if any)
// and goes on to the caller.
void InTransaction(CatalogueDatabase& db, const std::function<void()>& body,
                   const std::function<void()>& onFailure = {}) {
  db.StartTransaction();
  try {
    body();
    db.Commit();
  } catch (...) {
    db.Rollback();
    if (onFailure) onFailure();
    throw;
  }
}

}  // namespace

namespace {

std::mutex& NoticeLock() {
  static std::mutex lock;
  return lock;
}
struct TNoticeSink {
  const void* Owner = nullptr;
  TCatalogueNoticeSink Sink;
};
TNoticeSink& NoticeSink() {
  static TNoticeSink sink;
  return sink;
}

void TellNotice(const QString& line) {
  // Under the lock, so that the owner cannot go while its sink runs.
  const std::lock_guard<std::mutex> hold(NoticeLock());
  if (NoticeSink().Sink) NoticeSink().Sink(line);
}

}  // namespace

void SetCatalogueNoticeSink(const void* Owner, TCatalogueNoticeSink Sink) {
  const std::lock_guard<std::mutex> hold(NoticeLock());
  NoticeSink() = {Owner, std::move(Sink)};
}

void ClearCatalogueNoticeSink(const void* Owner) {
  const std::lock_guard<std::mutex> hold(NoticeLock());
  if (NoticeSink().Owner == Owner) NoticeSink() = {};
}

QString CatalogueFileId(const QString& path) {
  struct stat st {};
  if (::lstat(NativeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  return QStringLiteral("%1:%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

QString CatalogueFileSignature(const QString& path) {
  struct stat st {};
  if (::lstat(NativeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return QStringLiteral("%1:%2").arg(qint64(st.st_size)).arg(ms);
}

TCatalogueTransferBatch::TCatalogueTransferBatch()
    : FId(QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))) {
  const std::lock_guard<std::mutex> hold(BatchesLock());
  RunningBatches().insert(FId);
}

TCatalogueTransferBatch::~TCatalogueTransferBatch() {
  const std::lock_guard<std::mutex> hold(BatchesLock());
  RunningBatches().erase(FId);
}

const QString& CatalogueFileName() {
  static const QString name = QStringLiteral("kxpxlum.abs");
  return name;
}

QString CatalogueFileNameIn(const QString& folder) {
  if (folder.isEmpty()) return QString();
  return JoinPath(folder, CatalogueFileName());
}

QString BareFileName(const QString& fileName) {
  const qsizetype slash = fileName.lastIndexOf(u'/');
  return slash < 0 ? fileName : fileName.mid(slash + 1);
}

double FileLastWriteDate(const QString& path) {
  // The capture date where the photo records one. The stored value is the
  // wall-clock date and time alone, so no zone-aware date is made for it.
  QDate date;
  QTime time;
  if (!PhotoCaptureWallClock(path, date, time)) return 0;
  return WallClockToCatalogueDate(date, time);
}

bool HasCatalogueDate(double value) {
  // 1900-01-01 is day 2 of the engine's calendar; "!(a >= b)" lets NaN out too.
  return value >= 2.0;
}

QStringList ListPhotoNames(const QString& folder) {
  QStringList names;
  if (folder.isEmpty()) return names;
  for (const QString& name : FolderEntryNames(folder, TFolderEntryKind::Files))
    if (PhotoListFilter(name, false)) names << name;
  std::stable_sort(names.begin(), names.end(),
                   [](const QString& a, const QString& b) { return CompareCatalogueKeys(a, b) < 0; });
  return names;
}

TCatalogueStore::TCatalogueStore()
    : dbFotos(QStringLiteral("FOTODATA")), tblFotos(&dbFotos), dbCopy(QStringLiteral("COPYDATA")), tblCopy(&dbCopy) {
  // Both tables carry the stored definitions of "FOTOS" from construction.
  tblFotos.SetTableName(QStringLiteral("FOTOS"));
  tblCopy.SetTableName(QStringLiteral("FOTOS"));
}

TCatalogueStore::~TCatalogueStore() {
  try {
    tblCopy.Close();
    dbCopy.Disconnect();
    CloseCatalogue();
  } catch (...) {
    // Closing cannot be reported any more; the connections end with their objects.
  }
}

QString TCatalogueStore::GetCurrentFolder() const {
  const QString folder = FFolderSource ? FFolderSource() : FFolder;
  if (folder.isEmpty() || !IsFolderPath(folder)) return QString();
  return folder;
}

QString TCatalogueStore::GetCatalogueFileName() const { return CatalogueFileNameIn(GetCurrentFolder()); }

bool TCatalogueStore::OpenCatalogue(bool CreateIfMissing) {
  const QString name = GetCatalogueFileName();
  // Without a folder there is no catalogue: a bare "kxpxlum.abs" would land
  // in the process's working folder.
  if (name.isEmpty()) {
    CloseCatalogue();
    return false;
  }
  // Exact comparison: folders whose names differ in letter case are
  // different folders here.
  if (dbFotos.Connected() && dbFotos.DatabaseFileName() == name) return tblFotos.Active();

  CloseCatalogue();
  tblFotos.SetReadOnly(false);
  dbFotos.SetDatabaseFileName(name);

  if (PathExists(name)) {
    try {
      // Connect refuses, unchanged, any file that is not one of ours.
      dbFotos.Connect();
      // One of ours that a crash left empty or without its table is completed.
      if (!dbFotos.ReadOnly() && !tblFotos.Exists()) tblFotos.CreateTable();
      tblFotos.Open();
      tblFotos.SetIndexName(kFilename);
    } catch (...) {
      // A damaged or foreign file: reported by the caller, the catalogue
      // stays closed and the file untouched.
      CloseCatalogue();
      throw;
    }
    MarkHidden(name);  // a failure (read-only folder) is of no concern
    if (!FRenameBatch && !tblFotos.ReadOnly()) ResolveRenameIntents();
    if (!tblFotos.ReadOnly()) ResolveTransferIntents();
    return true;
  }
  if (!CreateIfMissing) return false;

  FCreationError.clear();
  try {
    // Built whole under a temporary name, so a crash leaves no half catalogue.
    dbFotos.CreateDatabase({&tblFotos});
  } catch (const CatalogueCreationError& error) {
    FCreationError = error.Message();
    dbFotos.SetDatabaseFileName(QString());
    return false;
  }
  MarkHidden(name);
  try {
    dbFotos.Connect();
    tblFotos.Open();
    tblFotos.SetIndexName(kFilename);
  } catch (...) {
    CloseCatalogue();
    throw;
  }
  return true;
}

bool TCatalogueStore::TryOpenCatalogue(bool CreateIfMissing) {
  bool open = false;
  return GuardCatalogue([&] { open = OpenCatalogue(CreateIfMissing); }) && open;
}

bool TCatalogueStore::GuardCatalogue(const std::function<void()>& Body) {
  try {
    Body();
    return true;
  } catch (const CatalogueError& error) {
    try {
      CloseCatalogue();
    } catch (...) {
      // already reported below; the catalogue ends with its connection
    }
    FFaults.Report(GetCatalogueFileName(), error.Message());
    return false;
  }
}

void TCatalogueStore::CloseCatalogue() {
  tblFotos.Close();
  dbFotos.Disconnect();
}

void TCatalogueStore::CatalogueCurrentFolder(const QStringList& listedNames) {
  CatalogueCurrentFolder(listedNames, TCatalogueScanControl());
}

bool TCatalogueStore::CatalogueCurrentFolder(const QStringList& listedNames, const TCatalogueScanControl& Control) {
  if (listedNames.isEmpty()) return true;
  RemoveLeftovers(GetCurrentFolder());  // what a killed run left half-written here
  if (!OpenCatalogue(true)) return true;
  if (tblFotos.ReadOnly()) return true;  // stays open until the next operation
  bool whole = false;
  try {
    whole = ScanOpenCatalogue(listedNames, Control);
  } catch (...) {
    // A refused write must not stay pending for the next operation that
    // finds the catalogue still open.
    CloseCatalogue();
    throw;
  }
  CloseCatalogue();
  return whole;
}

bool TCatalogueStore::ScanOpenCatalogue(const QStringList& listedNames, const TCatalogueScanControl& Control) {
  const QString folder = GetCurrentFolder();
  tblFotos.SetIndexName(kFilename);

  // A journalled write per record made a folder of thousands of photos take
  // seconds, and so did a lock taken and given back for every lookup. The
  // scan holds the write lock (readers on other connections go on reading)
  // and commits after a few thousand changes and every half second, so a
  // kill loses at most that much and another writer waits no longer. A
  // transaction without a change writes nothing. Each record is one
  // statement: what was written before a stop or a refused write is whole
  // and stays.
  // A key search per photo cost more than the photo's own header read: the
  // keys are read once, and the new records go in batches, each written
  // before anything that follows it in list order and before every commit.
  constexpr int kChangesPerTransaction = 2000;
  constexpr qint64 kTransactionMs = 500;
  int changes = 0;
  QElapsedTimer held;
  std::vector<CatalogueTable::Row> added;
  QStringList gone;
  const auto flush = [&] {
    if (!added.empty()) tblFotos.AppendRows(added);
    added.clear();
    if (!gone.isEmpty()) tblFotos.DeleteKeys(gone);
    gone.clear();
  };
  const auto begin = [&] {
    dbFotos.StartTransaction();
    held.start();
    changes = 0;
  };
  const auto commit = [&] {
    flush();
    dbFotos.Commit();
  };
  const auto renewWhenDue = [&] {
    if (changes < kChangesPerTransaction && !held.hasExpired(kTransactionMs)) return;
    commit();
    begin();
  };
  const auto stopRequested = [&] { return Control.StopRequested && Control.StopRequested(); };
  const auto dateOf = [&](const QString& name) { return FileLastWriteDate(JoinPath(folder, name)); };

  try {
    begin();
    // Key -> the record's date, for every record there and every one added.
    QHash<QByteArray, double> dates;
    for (const CatalogueTable::Row& row : tblFotos.ReadAll())
      dates.insert(CatalogueSortKey(row[0].toString()), row[1].toDouble());
    for (int index = 0; index < listedNames.size(); ++index) {
      renewWhenDue();
      if (stopRequested()) {
        commit();
        return false;
      }
      const QString name = BareFileName(listedNames.at(index));
      if (name.isEmpty()) continue;
      if (Control.Photo) Control.Photo(index, name);
      const QByteArray key = CatalogueSortKey(name);
      const auto found = dates.constFind(key);
      if (found == dates.cend()) {
        const double date = dateOf(name);
        added.push_back({name, date, QString()});
        dates.insert(key, date);
        ++changes;
      } else if (found.value() == 0) {
        flush();  // the records before it in the list are written first
        if (!tblFotos.FindKey(name)) continue;
        const double date = dateOf(name);
        tblFotos.Edit();
        tblFotos.FieldByName(kDateTime).SetAsDateTime(date);
        tblFotos.Post();
        dates.insert(key, date);
        ++changes;
      }
    }
    flush();

    // One listing of the folder instead of a status per record; the key
    // ignores letter case, so a photo renamed only in letter case still
    // owns its record. What the listing missed (a file made meanwhile) is
    // looked for by its name.
    QSet<QByteArray> present;
    for (const QString& entry : FolderEntryNames(folder)) present.insert(CatalogueSortKey(entry));
    for (const CatalogueTable::Row& row : tblFotos.ReadAll()) {
      renewWhenDue();
      if (stopRequested()) {
        commit();
        return false;
      }
      const QString name = row[0].toString();
      if (!name.isEmpty() && (present.contains(CatalogueSortKey(name)) || PathExists(JoinPath(folder, name))))
        continue;
      gone << name;
      ++changes;
    }
    commit();
  } catch (...) {
  // The records before the failing one are whole; they stay. A commit
    // that fails rolls back on its own.
    try {
      tblFotos.Cancel();
      dbFotos.Commit();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
  return true;
}

void TCatalogueStore::CatalogueCurrentFolder() { CatalogueCurrentFolder(ListPhotoNames(GetCurrentFolder())); }

void TCatalogueStore::TidyCurrentFolder() {
  const QString folder = GetCurrentFolder();
  if (folder.isEmpty()) return;
  RemoveLeftovers(folder);
  if (PathExists(CatalogueFileNameIn(folder) + QStringLiteral("-journal")) && TryOpenCatalogue(false)) CloseCatalogue();
}

void TCatalogueStore::MoveRecords(const QList<TCatalogueRename>& Moves) {
  struct Moved {
    QString from;
    QString to;
    double date;
    QString description;
  };
  tblFotos.SetIndexName(kFilename);
  // All moving records leave first, so that a ring (a -> b, b -> a) never
  // meets itself under the unique index.
  std::vector<Moved> moved;
  for (const TCatalogueRename& move : Moves) {
    if (move.OldName.isEmpty() || move.NewName.isEmpty() || move.OldName == move.NewName) continue;
    if (!tblFotos.FindKey(move.OldName)) continue;
    moved.push_back({tblFotos.FieldByName(kFilename).AsString(), move.NewName,
                     tblFotos.FieldByName(kDateTime).AsDateTime(),
                     tblFotos.FieldByName(kDescription).AsString()});
    tblFotos.Delete();
  }
  const QString folder = GetCurrentFolder();
  for (const Moved& record : moved) {
    QString name = record.to;
    if (tblFotos.FindKey(name)) {
      if (HolderIsLive(folder, tblFotos.FieldByName(kFilename).AsString(), name)) {
        name = record.from;  // a live photo's record is never given up
      } else {
        tblFotos.Delete();
      }
    }
    tblFotos.Append();
    tblFotos.FieldByName(kFilename).SetAsString(name);
    tblFotos.FieldByName(kDateTime).SetAsDateTime(record.date);
    tblFotos.FieldByName(kDescription).SetAsString(record.description);
    tblFotos.Post();
  }
}

void TCatalogueStore::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  if (FRenameBatch) {
    RenameRecordInBatch(BareFileName(OldName), BareFileName(NewName));
    return;
  }
  // A catalogue that cannot be read keeps no record to follow the file.
  if (!TryOpenCatalogue(false)) return;
  if (tblFotos.ReadOnly()) return;  // stays open until the next operation
  const QString oldName = BareFileName(OldName);
  const QString newName = BareFileName(NewName);
  if (!oldName.isEmpty() && !newName.isEmpty())
    InTransaction(dbFotos, [&] { MoveRecords({{oldName, newName}}); }, [&] { CloseCatalogue(); });
  CloseCatalogue();
}

void TCatalogueStore::RenameRecordInBatch(const QString& OldName, const QString& NewName) {
  // After a failed write the intents alone put the records right (at the
  // batch's end or the next open): a record renamed on top of a rolled-back
  // one could take another photo's place.
  if (FRenameBatchBroken || OldName.isEmpty() || NewName.isEmpty()) return;
  // The records of a batch gather in one open transaction until the batch
  // commits them: one commit (and its syncs) per step, not per photo. Each
  // commit holds the records and their intents' RecordName together, and
  // the intents cover every photo whose record is not yet committed.
  if (!dbFotos.InTransaction()) {
    if (!TryOpenCatalogue(false)) return;
    if (tblFotos.ReadOnly()) return;
    dbFotos.StartTransaction();
  }
  try {
    MoveRecords({{OldName, NewName}});
    CatalogueTable intents(&dbFotos);
    SetUpIntentsTable(intents);
    intents.Open();
    intents.UpdateWhere(kRecordName, OldName, NewName);
  } catch (...) {
    FRenameBatchBroken = true;
    dbFotos.Rollback();
    CloseCatalogue();
    throw;
  }
}

void TCatalogueStore::CommitRenameRecords() {
  if (!FRenameBatch || !dbFotos.InTransaction()) return;
  try {
    dbFotos.Commit();  // a failing commit rolls back on its own
  } catch (...) {
    FRenameBatchBroken = true;
    CloseCatalogue();
    throw;
  }
  CloseCatalogue();
}

TRenameTracking TCatalogueStore::BeginRenameIntents(const QList<TCatalogueRename>& Renames) {
  FRenameBatch = false;
  FRenameBatchBroken = false;
  CloseCatalogue();  // a fresh open resolves what an earlier batch left
  if (!TryOpenCatalogue(false)) return TRenameTracking::NoCatalogue;
  if (tblFotos.ReadOnly()) return TRenameTracking::ReadOnly;  // stays open until the next operation
  const QString folder = GetCurrentFolder();
  InTransaction(
      dbFotos,
      [&] {
        CatalogueTable intents(&dbFotos);
        SetUpIntentsTable(intents);
        if (!intents.Exists()) intents.CreateTable();
        intents.Open();
        while (!intents.IsEmpty()) intents.Delete();
        // In one go: a batch has thousands.
        std::vector<CatalogueTable::Row> rows;
        rows.reserve(size_t(Renames.size()));
        for (const TCatalogueRename& rename : Renames) {
          const QString oldName = BareFileName(rename.OldName);
          rows.push_back({oldName, BareFileName(rename.NewName), oldName, FileIdOf(JoinPath(folder, oldName))});
        }
        intents.AppendRows(rows);
      },
      [&] { CloseCatalogue(); });
  FRenameBatch = true;
  CloseCatalogue();
  return TRenameTracking::Tracked;
}

void TCatalogueStore::EndRenameIntents() {
  if (!FRenameBatch) return;
  try {
    CommitRenameRecords();
  } catch (const CatalogueError&) {
    // the intents below put the records right, or stay for the next open
  }
  FRenameBatch = false;
  FRenameBatchBroken = false;
  CloseCatalogue();
  if (TryOpenCatalogue(false)) CloseCatalogue();  // the open resolves the intents
}

void TCatalogueStore::ResolveRenameIntents() {
  CatalogueTable intents(&dbFotos);
  SetUpIntentsTable(intents);
  try {
    if (!intents.Exists()) return;
    intents.Open();
    if (intents.IsEmpty()) return;
    const QString folder = GetCurrentFolder();
    std::vector<TRenameIntent> pending;
    for (intents.First(); !intents.Eof(); intents.Next())
      pending.push_back({intents.FieldByName(kOldName).AsString(), intents.FieldByName(kNewName).AsString(),
                         intents.FieldByName(kRecordName).AsString(), intents.FieldByName(kFileId).AsString()});
    // The files first: the records then follow them wherever they are.
    FinishParkedRings(folder, pending);
    dbFotos.StartTransaction();
    QList<TCatalogueRename> moves;
    for (const TRenameIntent& intent : pending) {
      const QString onDisk = LocateFile(folder, intent.FileId, {intent.NewName, intent.RecordName, intent.OldName});
      if (!onDisk.isEmpty() && onDisk != intent.RecordName) moves.append({intent.RecordName, onDisk});
    }
    MoveRecords(moves);
    while (!intents.IsEmpty()) intents.Delete();
    dbFotos.Commit();
  } catch (const CatalogueError&) {
    // The intents stay for the next writable open (a full disk, say); the
    // catalogue reads as it is meanwhile.
    dbFotos.Rollback();
  }
  intents.Close();
  tblFotos.First();
}

void TCatalogueStore::PutRecord(const QString& Name, double DateTime, const QString& Description) {
  tblFotos.SetIndexName(kFilename);
  tblFotos.DeleteKeys({Name});
  tblFotos.AppendRows({{Name, DateTime, Description}});
}

namespace {

// Inside a transaction: the batch's intents go.
void DropTransferBatch(CatalogueDatabase& db, const QString& batch) {
  CatalogueTable intents(&db);
  if (OpenTransfersTable(intents, false)) intents.DeleteWhere(kBatch, batch);
}

// 'Das Verschieben von "<source>" nach "<folder>" wurde unterbrochen. …'
QString KeptBothText(const QString& source, const QString& target) {
  return QStringLiteral("Das Verschieben von \"%1\" nach \"%2\" wurde unterbrochen. Die Datei dort gleicht dem "
                        "Original nicht, deshalb bleiben beide Dateien erhalten.")
      .arg(source, QFileInfo(target).absolutePath());
}

QString SourceKeptText(const QString& source, const QString& target, int error) {
  return QStringLiteral("Das Verschieben von \"%1\" nach \"%2\" wurde unterbrochen. Das Original kann nicht "
                        "entfernt werden (%3), deshalb bleiben beide Dateien erhalten.")
      .arg(source, QFileInfo(target).absolutePath(), QString::fromStdString(safe_files::FileErrorText(error)));
}

}  // namespace

void TCatalogueStore::RecordArrivals(const QString& Batch, const QList<TCatalogueArrival>& Arrivals) {
  std::vector<CatalogueTable::Row> rows;
  rows.reserve(size_t(Arrivals.size()));
  for (const TCatalogueArrival& arrival : Arrivals)
    rows.push_back({Batch, OwnWriter(), arrival.Name, arrival.Clash, arrival.FileId, arrival.Signature,
                    arrival.ReplacedId, arrival.DateTime, arrival.Description, StoredPath(arrival.Source),
                    QString()});
  InTransaction(dbFotos, [&] {
    CatalogueTable intents(&dbFotos);
    OpenTransfersTable(intents, true);
    intents.AppendRows(rows);
  });
}

void TCatalogueStore::RecordDeparture(const QString& Batch, const QString& Folder) {
  InTransaction(dbFotos, [&] {
    CatalogueTable intents(&dbFotos);
    OpenTransfersTable(intents, true);
    intents.AppendRows({{Batch, OwnWriter(), QString(), QString(), QString(), QString(), QString(), 0.0, QString(),
                         QString(), StoredPath(Folder)}});
  });
}

void TCatalogueStore::EndDeparture(const QString& Batch) {
  InTransaction(dbFotos, [&] { DropTransferBatch(dbFotos, Batch); });
}

void TCatalogueStore::FinishArrivals(const QString& Batch, const QList<TCatalogueArrival>& Arrived) {
  // One record per key; of two photos under one key the later one replaced
  // the earlier.
  QStringList names;
  QSet<QByteArray> keys;
  std::vector<CatalogueTable::Row> records;
  for (qsizetype i = Arrived.size() - 1; i >= 0; --i) {
    const TCatalogueArrival& arrival = Arrived[i];
    const QByteArray key = CatalogueSortKey(arrival.Name);
    if (keys.contains(key)) continue;
    keys.insert(key);
    names << arrival.Name;
    records.push_back({arrival.Name, arrival.DateTime, arrival.Description});
  }
  std::reverse(records.begin(), records.end());
  InTransaction(dbFotos, [&] {
    tblFotos.SetIndexName(kFilename);
    tblFotos.DeleteKeys(names);
    tblFotos.AppendRows(records);
    DropTransferBatch(dbFotos, Batch);
  });
}

void TCatalogueStore::RemoveRecords(const QStringList& Names) {
  InTransaction(dbFotos, [&] {
    tblFotos.SetIndexName(kFilename);
    tblFotos.DeleteKeys(Names);
  });
}

void TCatalogueStore::ResolveTransferIntents() {
  CatalogueTable intents(&dbFotos);
  QList<std::pair<QString, QString>> departures;  // batch, target folder
  QStringList notices;
  try {
    if (!OpenTransfersTable(intents, false) || intents.IsEmpty()) return;
    // The rows of batches whose process is gone; departures only where this
    // open follows them (not inside the open of their target).
    const auto ended = [&] {
      std::vector<CatalogueTable::Row> rows;
      for (CatalogueTable::Row& row : intents.ReadAll()) {
        if (row.size() != tcCount || BatchRunning(row[tcWriter].toString(), row[tcBatch].toString())) continue;
        if (!FResolveDepartures && !row[tcDestination].toString().isEmpty()) continue;
        rows.push_back(std::move(row));
      }
      return rows;
    };
    if (ended().empty()) return;
    const QString folder = GetCurrentFolder();
    std::map<QString, QStringList> left;  // source folder -> bare names of the photos that left it
    InTransaction(dbFotos, [&] {
      // Read again under the write lock: another open may have ended them meanwhile.
      QStringList batches;
      for (const CatalogueTable::Row& row : ended()) {
        const QString batch = row[tcBatch].toString();
        if (!batches.contains(batch)) batches << batch;
        if (!row[tcDestination].toString().isEmpty()) {
          departures.append({batch, PathFromStored(row[tcDestination].toString())});
          continue;
        }
        const QString name = ArrivedUnder(folder, row);
        if (!name.isEmpty()) PutRecord(name, row[tcDateTime].toDouble(), row[tcDescription].toString());
        const QString source = PathFromStored(row[tcSource].toString());
        if (source.isEmpty()) continue;  // a copy
        bool sourceThere = IsRegularFile(source);
        if (!name.isEmpty()) {
          // A move cut off between its copy and the removal of its source:
          // the source goes only when the copy here is the photo as it was
          // recorded, and the source still is.
          const QString target = JoinPath(folder, name);
          if (sourceThere && CatalogueFileId(source) != CatalogueFileId(target)) {
            if (CatalogueFileSignature(source) != row[tcSignature].toString() || !SameContents(source, target))
              notices << KeptBothText(source, target);
            else if (::unlink(NativeFileName(source).constData()) == 0)
              sourceThere = false;
            else
              // Equal, but the source's folder refuses the removal: both stay, and the reason is said.
              notices << SourceKeptText(source, target, errno);
          }
        } else if (sourceThere) {
          // A file under the photo's name that is not the photo as recorded
          // (changed since): it took the replaced photo's place, so it
          // takes the record that came with it; the source keeps its own.
          for (const QString& other : {row[tcName].toString(), row[tcClash].toString()}) {
            const QString id = other.isEmpty() ? QString() : CatalogueFileId(JoinPath(folder, other));
            if (id.isEmpty() || id == row[tcReplacedId].toString() || id == row[tcFileId].toString()) continue;
            PutRecord(other, row[tcDateTime].toDouble(), row[tcDescription].toString());
            notices << KeptBothText(source, JoinPath(folder, other));
            break;
          }
        }
        if (!sourceThere && !name.isEmpty()) left[QFileInfo(source).absolutePath()] << BareFileName(source);
      }
      // The sources let the records go that this catalogue holds now; one
      // that cannot be written keeps them until its scan finds the photos gone.
      for (const auto& [from, names] : left) {
        QStringList gone;
        for (const QString& name : names)
          if (!NameTaken(from, name)) gone << name;
        if (gone.isEmpty() || !PathExists(CatalogueFileNameIn(from))) continue;
        try {
          dbCopy.SetDatabaseFileName(CatalogueFileNameIn(from));
          dbCopy.Connect();
          if (!dbCopy.ReadOnly()) {
            tblCopy.Open();
            tblCopy.SetIndexName(kFilename);
            InTransaction(dbCopy, [&] { tblCopy.DeleteKeys(gone); });
          }
        } catch (const CatalogueError&) {
          // its scan drops them once it finds the photos gone
        }
        tblCopy.Close();
        dbCopy.Disconnect();
        dbCopy.SetDatabaseFileName(QString());
      }
      for (const QString& batch : batches) intents.DeleteWhere(kBatch, batch);
    });
  } catch (const CatalogueError&) {
    // The intents stay for the next writable open (a full disk, say); the
    // catalogue reads as it is meanwhile.
    departures.clear();
  }
  intents.Close();
  // A move out of this folder cut off: its target's open finishes it.
  for (const auto& [batch, target] : departures) {
    if (target.isEmpty() || !PathExists(CatalogueFileNameIn(target))) continue;
    TCatalogueStore other;
    other.FResolveDepartures = false;
    other.SetCurrentFolder(target);
    try {
      if (other.OpenCatalogue(false)) other.CloseCatalogue();
    } catch (const CatalogueError&) {
      // its own next open tries again
    }
  }
  tblFotos.First();
  for (const QString& line : notices) TellNotice(line);
}

bool TCatalogueStore::Find(const QString& fileName) {
  if (tblFotos.IndexName().compare(kFilename, Qt::CaseInsensitive) != 0) tblFotos.SetIndexName(kFilename);
  return tblFotos.FindKey(BareFileName(fileName));
}

QString TCatalogueStore::ReadFileName() { return tblFotos.FieldByName(kFilename).AsString(); }
QString TCatalogueStore::ReadDescription() { return tblFotos.FieldByName(kDescription).AsString(); }
double TCatalogueStore::ReadDateTime() { return tblFotos.FieldByName(kDateTime).AsDateTime(); }
QString TCatalogueStore::ReadDateTimeText() { return tblFotos.FieldByName(kDateTime).AsString(); }

void TCatalogueStore::Change(const QString& description, double dateTime) {
  tblFotos.Edit();
  tblFotos.FieldByName(kDescription).SetAsString(description);
  tblFotos.FieldByName(kDateTime).SetAsDateTime(dateTime);
  tblFotos.Post();
}

void TCatalogueStore::Add(const QString& fileName, double dateTime, const QString& description) {
  tblFotos.Append();
  tblFotos.FieldByName(kFilename).SetAsString(BareFileName(fileName));
  tblFotos.FieldByName(kDateTime).SetAsDateTime(dateTime);
  tblFotos.FieldByName(kDescription).SetAsString(description);
  tblFotos.Post();
}

void TCatalogueStore::Remove() { tblFotos.Delete(); }

void TCatalogueStore::Walk(const std::function<bool(CatalogueTable&)>& visit) {
  tblFotos.First();
  while (!tblFotos.Eof()) {
    if (!visit(tblFotos)) tblFotos.Next();
  }
}
