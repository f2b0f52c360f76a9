#include "core/catalogue_store.h"

#include "catalogue_collation.h"
#include "catalogue_date.h"
#include "core/main_services.h"
#include "hidden_file.h"
#include "kl_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kFilename = QStringLiteral("Filename");
const QString kDateTime = QStringLiteral("DateTime");
const QString kDescription = QStringLiteral("Description");

}  // namespace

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
  const QFileInfo info(path);
  if (!info.exists()) return 0;
  return DateTimeToCatalogueDate(info.lastModified());
}

bool HasCatalogueDate(double value) {
  // 1900-01-01 is day 2 of the engine's calendar; "!(a >= b)" lets NaN out too.
  return value >= 2.0;
}

QStringList ListPhotoNames(const QString& folder) {
  QStringList names;
  if (folder.isEmpty()) return names;
  const QDir dir(folder);
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries)
    if (PhotoListFilter(entry.fileName(), entry.isDir())) names << entry.fileName();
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
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return QString();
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

  if (QFileInfo::exists(name)) {
    MarkHidden(name);  // a failure (read-only folder) is of no concern
    try {
      dbFotos.Connect();
      tblFotos.Open();
      tblFotos.SetIndexName(kFilename);
    } catch (...) {
      // A damaged or foreign file: reported by the caller, the catalogue
      // stays closed and the file untouched.
      CloseCatalogue();
      throw;
    }
    return true;
  }
  if (!CreateIfMissing) return false;

  try {
    dbFotos.CreateDatabase();
  } catch (const CatalogueCreationError&) {
    dbFotos.SetDatabaseFileName(QString());
    return false;
  }
  MarkHidden(name);
  try {
    dbFotos.Connect();
    tblFotos.CreateTable();
  } catch (const CatalogueError&) {
    // The table belongs to the creation: a file without it could never be
    // opened again, so the fresh, empty file goes and the catalogue reads
    // as one that could not be made.
    CloseCatalogue();
    QFile::remove(name);
    dbFotos.SetDatabaseFileName(QString());
    return false;
  }
  try {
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

bool TCatalogueStore::RecordFileExists(const QString& folder, const QString& name, QStringList& folderNames,
                                       bool& folderRead) const {
  if (name.isEmpty()) return false;
  if (QFileInfo::exists(JoinPath(folder, name))) return true;
  // The key ignores letter case, so a photo renamed only in letter case
  // still owns its record.
  if (!folderRead) {
    folderRead = true;
    folderNames = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }
  return std::any_of(folderNames.cbegin(), folderNames.cend(),
                     [&](const QString& entry) { return CompareCatalogueKeys(entry, name) == 0; });
}

void TCatalogueStore::CatalogueCurrentFolder(const QStringList& listedNames) {
  if (listedNames.isEmpty()) return;
  if (!OpenCatalogue(true)) return;
  if (tblFotos.ReadOnly()) return;  // stays open until the next operation
  const QString folder = GetCurrentFolder();
  tblFotos.SetIndexName(kFilename);

  for (const QString& listed : listedNames) {
    const QString name = BareFileName(listed);
    if (name.isEmpty()) continue;
    if (tblFotos.FindKey(name)) {
      if (tblFotos.FieldByName(kDateTime).AsDateTime() == 0) {
        tblFotos.Edit();
        tblFotos.FieldByName(kDateTime).SetAsDateTime(FileLastWriteDate(JoinPath(folder, name)));
        tblFotos.Post();
      }
    } else {
      tblFotos.Append();
      tblFotos.FieldByName(kFilename).SetAsString(name);
      tblFotos.FieldByName(kDateTime).SetAsDateTime(FileLastWriteDate(JoinPath(folder, name)));
      tblFotos.Post();
    }
  }

  QStringList folderNames;
  bool folderRead = false;
  Walk([&](CatalogueTable& table) {
    if (RecordFileExists(folder, table.FieldByName(kFilename).AsString(), folderNames, folderRead)) return false;
    table.Delete();
    return true;
  });
  CloseCatalogue();
}

void TCatalogueStore::CatalogueCurrentFolder() { CatalogueCurrentFolder(ListPhotoNames(GetCurrentFolder())); }

void TCatalogueStore::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  // A catalogue that cannot be read keeps no record to follow the file.
  if (!TryOpenCatalogue(false)) return;
  if (tblFotos.ReadOnly()) return;  // stays open until the next operation
  const QString oldName = BareFileName(OldName);
  const QString newName = BareFileName(NewName);
  tblFotos.SetIndexName(kFilename);
  if (!oldName.isEmpty() && !newName.isEmpty() && tblFotos.FindKey(oldName)) {
    bool rename = true;
    // A change of letter case only keeps the same key and the same record.
    if (CompareCatalogueKeys(oldName, newName) != 0 && tblFotos.FindKey(newName)) {
      // Another record holds the new name. It belongs to a live photo when a
      // file of its key other than the renamed photo exists (renames never
      // replace a file, so a file of exactly the new name is the renamed
      // photo). A leftover gives way; a live photo's record is never given up.
      const QString holder = tblFotos.FieldByName(kFilename).AsString();
      const QStringList entries =
          QDir(GetCurrentFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      const bool holderLive = std::any_of(entries.cbegin(), entries.cend(), [&](const QString& entry) {
        return entry != newName && CompareCatalogueKeys(entry, holder) == 0;
      });
      if (holderLive) {
        rename = false;
      } else {
        tblFotos.Delete();
        rename = tblFotos.FindKey(oldName);
      }
    }
    if (rename) {
      tblFotos.Edit();
      tblFotos.FieldByName(kFilename).SetAsString(newName);
      tblFotos.Post();
    }
  }
  CloseCatalogue();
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
