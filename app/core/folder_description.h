// Folder descriptions: the value "InfoTip" of section ".ShellClassInfo" in the
// folder's "Desktop.ini", where the Windows shell keeps a folder's info tip,
// so that descriptions written on Windows (a USB stick, a shared folder) show
// here and the other way round.
//
//  - The file is found without regard to letter case ("desktop.ini" too); a
//    new one is named "Desktop.ini".
//  - Encodings as Windows writes them (TIniTextRule::WindowsText): a file
//    without byte-order mark that is no valid UTF-8 is Windows-1252; a
//    rewrite keeps the file's encoding; a new file is ASCII, or UTF-16LE with
//    byte-order mark when the text needs more.
//  - The indirect form "@library,number" names a string resource of a Windows
//    library, which does not exist here: it reads as empty.
//  - After a write the file is read-only (no write bits) and not hidden (not
//    listed in the folder's ".hidden"), the "System and ReadOnly" of Windows.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <cstdint>

inline const QString kDesktopIniName = QStringLiteral("Desktop.ini");
inline const QString kShellClassInfoSection = QStringLiteral(".ShellClassInfo");
inline const QString kInfoTipKey = QStringLiteral("InfoTip");

// The folder's description file in whatever letter case it has ("Desktop.ini"
// first, then "desktop.ini", then any other); empty when there is none.
QString FindFolderDescriptionFile(const QString& Folder);
// The file a write goes to: the existing one, else Folder + "/Desktop.ini".
QString FolderDescriptionFileFor(const QString& Folder);

// "InfoTip" as stored, the indirect form included; empty without file or value.
QString ReadStoredFolderDescription(const QString& Folder);
// The description to show: the stored value, empty for the indirect form.
QString FolderDescriptionOf(const QString& StoredValue);
QString ReadFolderDescription(const QString& Folder);

// Stores Text as the folder's description. A write-protected file is made
// writable for the write and read-only again afterwards. When the write
// fails, the file keeps its permission bits as they were and
// EIniFileException (a German message naming the file) is thrown.
void WriteFolderDescription(const QString& Folder, const QString& Text);

// The descriptions of many folders for a tree that asks while it paints: each
// folder's description is read again only when its description file changed
// (modification time, size, inode) or appeared (the folder changed). Those
// are looked at once per RecheckMs at most, so a repaint costs a lookup per
// node shown and no system call; a change made by another program shows
// within that time, and Forget makes a folder's next question look at once.
class TFolderDescriptionCache {
 public:
  static constexpr int DefaultRecheckMs = 1000;
  explicit TFolderDescriptionCache(int RecheckMs = DefaultRecheckMs);

  QString Description(const QString& Folder);
  void Forget(const QString& Folder) { FEntries.remove(Folder); }
  void Clear() { FEntries.clear(); }
  // Folders kept before the cache starts afresh.
  static constexpr int MaxEntries = 20000;

 private:
  struct TStamp {
    int64_t MTimeNs = -1;
    int64_t CTimeNs = -1;
    int64_t Size = -1;
    uint64_t Inode = 0;
    bool operator==(const TStamp&) const = default;
  };
  struct TEntry {
    QByteArray FolderNative;  // the folder's path for the system calls
    TStamp FolderStamp;
    QString FileName;  // empty: the folder has no description file
    QByteArray FileNative;
    TStamp FileStamp;
    QString Description;
    qint64 CheckedMs = -1;  // FClock's time of the last look at the stamps
  };
  static bool StampOf(const QByteArray& Path, TStamp& Stamp);
  // The description after a look at the stamps; Gone: the folder is no more.
  QString Check(TEntry& Entry, const QString& Folder, bool& Gone);
  QHash<QString, TEntry> FEntries;
  QElapsedTimer FClock;
  int FRecheckMs;
};
