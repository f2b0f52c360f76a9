#include "app/core/program_folders.h"

#include "base/file_name_text.h"
#include "base/safe_files.h"
#include "components/kl_utils.h"
#include "imaging/core/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

QString GetExecutableFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QDir::currentPath();
}

QString GetTempFolder() {
  try {
    return QString::fromStdString(PrivateTempFolder());
  } catch (const std::exception&) {
    return GetExecutableFolder();
  }
}

static bool IsExistingFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

QString GetPictureFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (IsExistingFolder(pictures)) return QDir::cleanPath(pictures);
  const QString home = QDir::homePath();
  if (IsExistingFolder(home)) return QDir::cleanPath(home);
  return GetExecutableFolder();
}

QString GetSendToFolder() {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
  const QString folder = QDir::cleanPath(data + QStringLiteral("/norbel/SendTo"));
  return IsExistingFolder(folder) ? folder : QString();
}

QString MailCopyBaseName(int Number) {
  return QStringLiteral("PXL") + QString::number(Number, 16).toUpper() + QLatin1Char('-') +
         QString::fromStdString(safe_files::WriterNameTag());
}

TMailCopyName ParseMailCopyName(const QString& Name, safe_files::TWriterIdentity& Writer) {
  Writer = safe_files::TWriterIdentity{};
  if (!Name.startsWith(QStringLiteral("PXL"))) return TMailCopyName::NotOurs;
  qsizetype at = 3;
  while (at < Name.size() && (Name[at].isDigit() || (Name[at] >= QLatin1Char('A') && Name[at] <= QLatin1Char('F'))))
    ++at;
  if (at > 3 && at < Name.size() && Name[at] == QLatin1Char('-')) {
    const qsizetype dot = Name.indexOf(QLatin1Char('.'), at);
    const QString tag = Name.mid(at + 1, dot < 0 ? -1 : dot - at - 1);
    // The whole tag, boot and start included: a bare number could be anyone's.
    if (safe_files::ParseWriterNameTag(tag.toStdString(), Writer) && !Writer.Boot.empty()) return TMailCopyName::Tagged;
  }
  // Whatever else begins with "PXL" in the private folder was put there by
  // the program before its copies said their writer.
  Writer = safe_files::TWriterIdentity{};
  return TMailCopyName::OlderForm;
}

namespace {

// The program file of process Pid as the system names it, " (deleted)" of a
// replaced build left off; empty when it cannot be read.
std::string ProgramFileOf(const std::string& Pid) {
  char target[4096];
  const ssize_t n = ::readlink(("/proc/" + Pid + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  std::string file(target, size_t(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (file.ends_with(kDeleted)) file.resize(file.size() - kDeleted.size());
  return file;
}

std::string BaseNameOf(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

// The private temporary folder process Pid works with, from the TMPDIR it
// was started with, as PrivateTempFolder makes it.
std::string PrivateFolderOf(const std::string& Pid) {
  std::string tmpDir;
  bool set = false;
  if (std::FILE* f = std::fopen(("/proc/" + Pid + "/environ").c_str(), "re")) {
    std::string entry;
    for (int c; (c = std::fgetc(f)) != EOF;) {
      if (c != '\0') {
        entry += char(c);
        continue;
      }
      if (entry.starts_with("TMPDIR=")) {
        tmpDir = entry.substr(7);
        set = true;
      }
      entry.clear();
    }
    std::fclose(f);
  }
  return PrivateTempFolderName(set ? tmpDir.c_str() : nullptr);
}

bool SameFolder(const std::string& A, const std::string& B) {
  struct stat a {}, b {};
  return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool OtherCopyOfProgramRuns(const QString& PrivateFolder) {
  const std::string own = ProgramFileOf("self");
  if (own.empty()) return true;  // unknown: an older copy's files stay
  const std::string ownName = BaseNameOf(own);
  const std::string ownPid = std::to_string(::getpid());
  const std::string folder = NativePath(PrivateFolder);
  DIR* proc = ::opendir("/proc");
  if (!proc) return true;
  bool found = false;
  while (const dirent* e = ::readdir(proc)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == ownPid) continue;
    struct stat st {};
    if (::stat(("/proc/" + pid).c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    // Another build counts too: it is known by its file's name.
    const std::string file = ProgramFileOf(pid);
    if (file.empty() || (file != own && BaseNameOf(file) != ownName)) continue;
    if (SameFolder(PrivateFolderOf(pid), folder)) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

int DeleteTempMailCopiesIn(const QString& folder) {
  if (!IsFolderPath(folder)) return 0;
  int deleted = 0;
  std::optional<bool> otherCopyRuns;  // asked once, and only for an older copy's file
  const safe_files::TWriterIdentity& own = safe_files::OwnWriterIdentity();
  for (const QString& name : FolderEntryNames(folder)) {
    safe_files::TWriterIdentity writer;
    const TMailCopyName form = ParseMailCopyName(name, writer);
    if (form == TMailCopyName::NotOurs) continue;
    if (form == TMailCopyName::Tagged) {
      // A mail program may still be composing with another copy's file.
      const bool mine = writer.Pid == own.Pid && writer.StartTicks == own.StartTicks;
      if (!mine && safe_files::WriterStillRunning(writer)) continue;
    } else {
      // An older copy's name says nothing of its writer: it may be one that runs.
      if (!otherCopyRuns) otherCopyRuns = OtherCopyOfProgramRuns(folder);
      if (*otherCopyRuns) continue;
    }
    const QString path = folder + QLatin1Char('/') + name;
    struct stat st {};
    if (::lstat(NativeFileName(path).constData(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    // A link is removed itself; its target is never made writable or touched.
    const bool gone = S_ISLNK(st.st_mode) ? ::unlink(NativeFileName(path).constData()) == 0 : ForceDeleteFile(path);
    if (gone) ++deleted;
  }
  return deleted;
}

void DeleteTempMailCopies() {
  try {
    DeleteTempMailCopiesIn(QString::fromStdString(PrivateTempFolder()));
  } catch (const std::exception&) {
    // Without our own folder there is nothing of ours to remove.
  }
}
