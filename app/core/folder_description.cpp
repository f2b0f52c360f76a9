#include "app/core/folder_description.h"

#include "components/ini_file.h"
#include "components/kl_utils.h"
#include "platform/db/hidden_file.h"


#include <cstring>
#include <string>

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "base/file_name_text.h"

namespace {

// A description file is a few lines; anything far larger is no such file
// and is not read while the tree paints.
constexpr qint64 kMaxDescriptionFileSize = 1024 * 1024;

QString StoredValueOf(const QString& file) {
  if (file.isEmpty() || FileSizeOf(file) > kMaxDescriptionFileSize) return QString();
  return TIniFile(file, TIniTextRule::WindowsText).ReadString(kShellClassInfoSection, kInfoTipKey, QString());
}

}  // namespace

QString FindFolderDescriptionFile(const QString& Folder) {
  if (Folder.isEmpty()) return QString();
  // One plain listing, read by the folder's own bytes: a tree that paints
  // asks this of every folder it shows, and a name matching pattern would
  // be compiled anew for each.
  const QByteArray folder = NativeFileName(Folder);
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return QString();
  static constexpr char kName[] = "desktop.ini";
  constexpr size_t kLength = sizeof(kName) - 1;
  // 0: "Desktop.ini", 1: "desktop.ini", 2: any other letter case (the least
  // by bytes, so the choice does not hang on the listing's order).
  std::string best;
  int bestRank = 3;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strlen(name) != kLength || ::strncasecmp(name, kName, kLength) != 0) continue;
    const int rank = std::strcmp(name, "Desktop.ini") == 0 ? 0 : std::strcmp(name, kName) == 0 ? 1 : 2;
    if (rank > bestRank || (rank == bestRank && rank == 2 && best <= name)) continue;
    // A folder of that name is none; a link to a file is.
    if (entry->d_type != DT_REG) {
      struct stat st {};
      const std::string path = folder.toStdString() + '/' + name;
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    best = name;
    bestRank = rank;
  }
  ::closedir(dir);
  return bestRank < 3 ? JoinPath(Folder, QString::fromLatin1(best.c_str())) : QString();
}

QString FolderDescriptionFileFor(const QString& Folder) {
  const QString found = FindFolderDescriptionFile(Folder);
  return found.isEmpty() ? JoinPath(Folder, kDesktopIniName) : found;
}

QString ReadStoredFolderDescription(const QString& Folder) { return StoredValueOf(FindFolderDescriptionFile(Folder)); }

QString FolderDescriptionOf(const QString& StoredValue) {
  return StoredValue.startsWith(u'@') ? QString() : StoredValue;
}

QString ReadFolderDescription(const QString& Folder) {
  return FolderDescriptionOf(ReadStoredFolderDescription(Folder));
}

void WriteFolderDescription(const QString& Folder, const QString& Text) {
  const QString file = FolderDescriptionFileFor(Folder);
  const QByteArray native = NativeFileName(file);
  struct stat before {};
  const bool existed = ::stat(native.constData(), &before) == 0;
  if (existed && IsWriteProtected(file) && ::chmod(native.constData(), (before.st_mode & 07777) | S_IWUSR) != 0)
    throw EIniFileException(QStringLiteral("nach %1 kann nicht geschrieben werden").arg(file));
  try {
    TIniFile(file, TIniTextRule::WindowsText).WriteString(kShellClassInfoSection, kInfoTipKey, Text);
  } catch (...) {
    if (existed) ::chmod(native.constData(), before.st_mode & 07777);
    throw;
  }
  struct stat after {};
  if (::stat(native.constData(), &after) == 0) ::chmod(native.constData(), after.st_mode & 07777 & ~mode_t(0222));
  UnmarkHidden(file);
}

bool TFolderDescriptionCache::StampOf(const QByteArray& Path, TStamp& Stamp) {
  struct stat st {};
  if (::stat(Path.constData(), &st) != 0) return false;
  Stamp.MTimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  Stamp.CTimeNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  Stamp.Size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
  Stamp.Inode = uint64_t(st.st_ino);
  return true;
}

TFolderDescriptionCache::TFolderDescriptionCache(int RecheckMs) : FRecheckMs(RecheckMs) { FClock.start(); }

QString TFolderDescriptionCache::Description(const QString& Folder) {
  if (Folder.isEmpty()) return QString();
  auto it = FEntries.find(Folder);
  if (it == FEntries.end()) {
    if (FEntries.size() >= MaxEntries) FEntries.clear();
    it = FEntries.insert(Folder, TEntry{});
    it->FolderNative = NativeFileName(Folder);
  }
  const qint64 now = FClock.elapsed();
  if (it->CheckedMs >= 0 && now - it->CheckedMs < FRecheckMs) return it->Description;
  bool gone = false;
  const QString description = Check(*it, Folder, gone);
  // A folder that is gone is forgotten rather than remembered as empty.
  if (gone) {
    FEntries.erase(it);
  } else {
    it->Description = description;
    it->CheckedMs = now;
  }
  return description;
}

QString TFolderDescriptionCache::Check(TEntry& e, const QString& Folder, bool& Gone) {
  // A known file that did not change answers with one stat.
  TStamp fileStamp;
  if (!e.FileName.isEmpty() && StampOf(e.FileNative, fileStamp) && fileStamp == e.FileStamp) return e.Description;
  TStamp folderStamp;
  if (!StampOf(e.FolderNative, folderStamp)) {
    Gone = true;
    return QString();
  }
  auto findFile = [&e, &Folder] {
    e.FileName = FindFolderDescriptionFile(Folder);
    e.FileNative = NativeFileName(e.FileName);
    e.FileStamp = TStamp{};
  };
  // The folder's own times change when an entry appears, goes or is renamed.
  if (!(e.FolderStamp == folderStamp)) {
    e.FolderStamp = folderStamp;
    findFile();
  }
  if (e.FileName.isEmpty()) return QString();
  if (!StampOf(e.FileNative, fileStamp) || fileStamp.Size < 0) {
    findFile();
    if (e.FileName.isEmpty() || !StampOf(e.FileNative, fileStamp)) {
      e.FileName.clear();
      return QString();
    }
  }
  if (!(e.FileStamp == fileStamp)) {
    e.FileStamp = fileStamp;
    e.Description = FolderDescriptionOf(StoredValueOf(e.FileName));
  }
  return e.Description;
}
