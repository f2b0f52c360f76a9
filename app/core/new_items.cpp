/*
 * Makes new folders and template copies under the first free numbered name, and finds and lists
 * the templates. Both creators go through the numbers 1 to kMaxNumber with NumberedItemName. An
 * exclusive create (mkdir, or open with O_EXCL) decides whether a name is free, so a name taken at
 * the same moment only moves the search on to the next number. Any other failure goes to Fail,
 * which throws a German message that ends with the system's error text. UserTemplatesFolder asks
 * the xdg-user-dir tool for the templates folder, and ListTemplates turns a folder's readable
 * files into captions in natural order.
 */
#include "app/core/new_items.h"

#include "base/safe_files.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace {

// Names are tried in turn; a bound keeps a folder full of them from looping for ever.
constexpr int kMaxNumber = 10000;

// Adds the error number's text after a colon and ends with a period. [[noreturn]] lets callers end
// with a call to Fail instead of a return.
[[noreturn]] void Fail(const QString& text, int error) {
  throw std::runtime_error(
      QStringLiteral("%1: %2.").arg(text, QString::fromStdString(safe_files::FileErrorText(error))).toStdString());
}

// Loops because write may take fewer bytes than asked. On false, errno still holds the failing
// write's error for the caller.
bool WriteAll(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

QString NumberedItemName(const QString& BaseName, int Number, bool KeepExtension) {
  // Number 1 (or less) is the unnumbered name, so the first free name carries no suffix.
  if (Number <= 1) return BaseName;
  const QString suffix = QStringLiteral(" (%1)").arg(Number);
  const qsizetype dot = KeepExtension ? BaseName.lastIndexOf(u'.') : -1;
  // dot 0 is a leading-dot name, numbered at the end: ".vorlage" and 2 give ".vorlage (2)".
  if (dot <= 0) return BaseName + suffix;
  return BaseName.left(dot) + suffix + BaseName.mid(dot);
}

QString CreateNewFolder(const QString& Parent) {
  const QDir parent(Parent);
  for (int n = 1; n <= kMaxNumber; ++n) {
    const QString path = parent.filePath(NumberedItemName(kNewFolderName, n, false));
    // EEXIST means the name is taken and the next number is tried; any other error ends the search
    // at once.
    if (::mkdir(NativeFileName(path).constData(), 0777) == 0) return path;
    if (errno != EEXIST) Fail(QStringLiteral("Der Ordner \"%1\" konnte nicht angelegt werden").arg(path), errno);
  }
  Fail(QStringLiteral("In \"%1\" ist kein freier Name für einen neuen Ordner").arg(Parent), EEXIST);
}

QString CreateFromTemplate(const QString& Parent, const QString& TemplateFile) {
  // By its bytes: a template's name need not be UTF-8.
  QByteArray content;
  if (!ReadFileBytes(TemplateFile, content))
    Fail(QStringLiteral("Die Vorlage \"%1\" kann nicht gelesen werden").arg(TemplateFile), errno);
  // The new file takes the template's permission bits (an executable script
  // stays one), without set-id bits; the umask applies as for any new file.
  struct stat st {};
  // When stat fails, 0666 is used, so the new file is readable and writable before the umask
  // applies.
  const mode_t permissions =
      ::stat(NativeFileName(TemplateFile).constData(), &st) == 0 ? mode_t(st.st_mode & 0777) : mode_t(0666);
  const QDir parent(Parent);
  const QString name = QFileInfo(TemplateFile).fileName();
  for (int n = 1; n <= kMaxNumber; ++n) {
    const QString path = parent.filePath(NumberedItemName(name, n, true));
    // O_EXCL refuses any existing entry, so another file is never opened or truncated. O_CLOEXEC
    // keeps the descriptor out of started processes.
    const int fd = ::open(NativeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Fail(QStringLiteral("Die Datei \"%1\" konnte nicht angelegt werden").arg(path), errno);
    }
    const bool written = WriteAll(fd, content.constData(), content.size());
    // Saved before close, which may change errno. The write's error is reported in preference to
    // the close's.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
      const int error = written ? errno : writeError;
      ::unlink(NativeFileName(path).constData());  // our own half-made file, never another
      Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden").arg(path), error);
    }
    return path;
  }
  Fail(QStringLiteral("In \"%1\" ist kein freier Name für \"%2\"").arg(Parent, name), EEXIST);
}

QString UserTemplatesFolder() {
  QProcess process;
  process.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("TEMPLATES")});
  // Three seconds at most. On a timeout the process is killed and reaped, and no folder is
  // reported.
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(1000);
    return {};
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
  const QString folder = FileNameText(process.readAllStandardOutput().trimmed());
  if (folder.isEmpty() || !IsFolderPath(folder)) return {};
  // Compared canonically, so "/home/u/" or a link to the home folder also counts as unset.
  if (CanonicalPath(folder) == CanonicalPath(QDir::homePath())) return {};
  return QDir::cleanPath(folder);
}

QList<TTemplateItem> ListTemplates(const QString& Folder) {
  QList<TTemplateItem> items;
  if (Folder.isEmpty()) return items;
  // Readable files without a dot name, listed by their bytes.
  const QString folder = QDir(Folder).absolutePath();
  QStringList names = FolderEntryNames(folder, TFolderEntryKind::Files);
  // This case-insensitive order only breaks ties. The stable sort below keeps it for captions the
  // collator finds equal.
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  for (const QString& name : names) {
    const QString path = folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    if (name.startsWith(u'.') || ::access(NativeFileName(path).constData(), R_OK) != 0) continue;
    const qsizetype dot = name.lastIndexOf(u'.');
    // The caption is cut at the last dot: "Brief.v2.odt" gives "Brief.v2".
    items << TTemplateItem{dot < 0 ? name : name.left(dot), path};
  }
  QCollator collator;
  // Numeric mode sorts "Vorlage 2" before "Vorlage 10".
  collator.setNumericMode(true);
  std::stable_sort(items.begin(), items.end(), [&](const TTemplateItem& a, const TTemplateItem& b) {
    return collator.compare(a.Caption, b.Caption) < 0;
  });
  return items;
}
