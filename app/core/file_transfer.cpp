/*
 * Copies or moves files into a folder in two passes. Plan asks the prompter about every name clash
 * and touches no file; Carry then works through the resulting steps. Carry hands each step to
 * CarryOne, which moves by one rename and, on EXDEV, falls back to CopyOne: a copy into a
 * temporary file that is renamed onto the target. Renames, copies and removals go through
 * FFileSystem, so a test can put its own TTransferFileSystem in place of the real one.
 */
#include "app/core/file_transfer.h"

#include "base/safe_files.h"
#include "components/kl_utils.h"
#include "platform/db/catalogue_collation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

namespace transfer_texts {
const char* const ReplaceHeadline = "Datei ersetzen?";
}  // namespace transfer_texts

QString ReplaceQuestionText(const QString& Folder, const QString& Name) {
  return QStringLiteral("Im Ordner \"%1\" gibt es schon eine Datei \"%2\". Soll sie ersetzt werden?").arg(Folder, Name);
}

QString TransferErrorText(int Error) {
  // What a move tells by EINVAL; all else as every file operation says it.
  if (Error == EINVAL) return QStringLiteral("Ein Ordner kann nicht in sich selbst verschoben werden");
  return QString::fromStdString(safe_files::FileErrorText(Error));
}

int TTransferFileSystem::RenameReplacing(const QString& From, const QString& To) {
  return ::rename(NativeFileName(From).constData(), NativeFileName(To).constData()) == 0 ? 0 : errno;
}

QString TTransferFileSystem::CopyToTemporary(const QString& From, const QString& To, int* Error) {
  // Cleared first, so a failure that sets no errno is told as EIO rather than as a stale value.
  errno = 0;
  const QString temp = CopyToTemporaryFile(From, To);
  if (temp.isEmpty() && Error) *Error = errno ? errno : EIO;
  return temp;
}

int TTransferFileSystem::RemoveFile(const QString& Path) {
  return ::unlink(NativeFileName(Path).constData()) == 0 ? 0 : errno;
}

namespace {

// Both names stand for the same file (also through another spelling or a hard link).
bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (::stat(NativeFileName(a).constData(), &sa) != 0) return false;
  if (::stat(NativeFileName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Exists(const QString& path) {
  struct stat st {};
  // Uses lstat, so a dangling symbolic link still counts as existing and its name as taken.
  return ::lstat(NativeFileName(path).constData(), &st) == 0;
}

// The file lies directly in folder (symbolic links of folders resolved).
bool InFolder(const QString& file, const QString& folder) {
  const QFileInfo info(file);
  // Equal absolute paths settle it without resolving links; an empty canonical path never counts
  // as a match.
  if (info.absolutePath() == QFileInfo(folder).absoluteFilePath()) return true;
  const QString a = CanonicalPath(info.absolutePath());
  return !a.isEmpty() && a == CanonicalPath(folder);
}

// An existing file without its owner's write permission: as on Windows, it
// is never replaced, also when the user allowed the replacement.
bool IsWriteProtectedFile(const QString& path) {
  struct stat st {};
  return ::stat(NativeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

bool IsFolder(const QString& path) {
  struct stat st {};
  return ::lstat(NativeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TFileTransfer::TFileTransfer(TCommandPrompter& Prompter, TTransferFileSystem* FileSystem)
    : FPrompter(Prompter), FFileSystem(FileSystem ? *FileSystem : FPosix) {}

int TFileTransfer::CopyOne(const QString& Source, const QString& Target, bool Replace) {
  if (IsFolder(Source)) return EISDIR;
  int error = 0;
  const QString temp = FFileSystem.CopyToTemporary(Source, Target, &error);
  if (temp.isEmpty()) return error ? error : EIO;
  error = Replace ? FFileSystem.RenameReplacing(temp, Target) : FFileSystem.RenameNoReplace(temp, Target);
  // The temporary copy is removed after a failed rename; the rename's error, not the removal's, is
  // returned.
  if (error != 0) FFileSystem.RemoveFile(temp);
  return error;
}

int TFileTransfer::CarryOne(const QString& Source, const QString& Target, TTransferMode Mode, bool Replace,
                            bool& Moved) {
  Moved = false;
  if (!Exists(Source)) return ENOENT;
  if (Mode == TTransferMode::Copy) return CopyOne(Source, Target, Replace);

  int error = Replace ? FFileSystem.RenameReplacing(Source, Target) : FFileSystem.RenameNoReplace(Source, Target);
  if (error == 0) {
    Moved = true;
    return 0;
  }
  // EXDEV: source and target lie on different file systems, and only then is the move done as a
  // copy and a removal.
  if (error != EXDEV) return error;
  // Another file system: the photo goes only once its copy is complete.
  error = CopyOne(Source, Target, Replace);
  if (error != 0) return error;
  // The copy stands, so 0 is returned even when the source stays; Carry reports that case as
  // copied but not removed.
  Moved = FFileSystem.RemoveFile(Source) == 0;
  return 0;
}

TTransferResult TFileTransfer::Transfer(const QStringList& Sources, const QString& Folder, TTransferMode Mode) {
  return Carry(Plan(Sources, Folder), Mode);
}

TTransferPlan TFileTransfer::Plan(const QStringList& Sources, const QString& Folder) {
  TTransferPlan plan;
  const QString folder = QDir::cleanPath(Folder);
  // The names taken in the folder by their catalogue keys (letter case
  // ignored): its files, read on first need, and what this transfer will
  // have put there by then.
  QHash<QByteArray, QString> taken;
  bool entriesRead = false;
  bool replaceAll = false;
  for (qsizetype i = 0; i < Sources.size(); ++i) {
    const QString source = QDir::cleanPath(Sources[i]);
    const QString name = QFileInfo(source).fileName();
    const QString target = JoinPath(folder, name);
    // Left alone: a path without a name such as "/", a file already in the folder, or one whose
    // target is that same file.
    if (name.isEmpty() || InFolder(source, folder) || SameFile(source, target)) {
      plan.Kept << Sources[i];
      continue;
    }
    // The listing is read once, and only when some source really needs a clash check.
    if (!entriesRead) {
      entriesRead = true;
      for (const QString& entry : FolderEntryNames(folder, TFolderEntryKind::Files))
        taken.insert(CatalogueSortKey(entry), entry);
    }
    const QByteArray key = CatalogueSortKey(name);
    // E.g. "IMG.JPG" into a folder holding only "img.jpg": the exact path does not exist, and when
    // both names share a catalogue key the holder is "img.jpg".
    QString holder = Exists(target) ? name : taken.value(key);
    // A folder's name clashes only exactly; no catalogue keys it.
    if (IsFolder(source) && holder != name) holder.clear();
    bool replace = false;
    if (!holder.isEmpty()) {
      if (replaceAll) {
        replace = true;
      } else {
        const int answer = FPrompter.ShowMessage(QString::fromUtf8(transfer_texts::ReplaceHeadline),
                                                 ReplaceQuestionText(folder, holder), mkConfirmation, mbsYesNoAllCancel);
        if (answer == mrYes) {
          replace = true;
        } else if (answer == mrAll) {
          replace = replaceAll = true;
        } else if (answer == mrNo) {
          plan.Kept << Sources[i];
          continue;
        } else {
          // Any other answer ends the plan; the sources after this one land in neither Kept nor
          // Steps.
          plan.Cancelled = true;
          break;
        }
      }
    }
    // Clash is set only for a holder spelled otherwise than the name, e.g. "/f/img.jpg" for target
    // "/f/IMG.JPG".
    plan.Steps.append({Sources[i], target, holder.isEmpty() || holder == name ? QString() : JoinPath(folder, holder),
                       replace});
    // Planned names count as taken, so a later source "X.JPG" clashes with an earlier "x.jpg" of
    // this transfer when both share a key.
    taken.insert(key, name);
  }
  return plan;
}

TTransferResult TFileTransfer::Carry(const TTransferPlan& Plan, TTransferMode Mode) {
  TTransferResult result;
  result.Kept = Plan.Kept;
  result.Cancelled = Plan.Cancelled;
  const bool move = Mode == TTransferMode::Move;
  for (const TTransferStep& step : Plan.Steps) {
    // The cleaned path is used for the file system and the messages; Failed and Done keep the
    // source as given.
    const QString source = QDir::cleanPath(step.Source);
    const QString folder = QFileInfo(step.Target).absolutePath();
    auto fail = [&](const QString& reason) {
      result.Failed << step.Source;
      result.Errors << QStringLiteral("\"%1\" konnte nicht nach \"%2\" %3 werden: %4.")
                           .arg(source, folder, move ? QStringLiteral("verschoben") : QStringLiteral("kopiert"),
                                reason);
    };
    // A name taken in another letter case is replaced in place, in one
    // rename; the photo then takes its own spelling.
    const QString landing = step.Clash.isEmpty() ? step.Target : step.Clash;
    // Checked on landing, the file that would actually be replaced, and only when replacing was
    // allowed.
    if (step.Replace && IsWriteProtectedFile(landing)) {
      fail(QStringLiteral("Die vorhandene Datei ist schreibgeschützt"));
      continue;
    }
    bool moved = false;
    const int error = CarryOne(source, landing, Mode, step.Replace, moved);
    if (error != 0) {
      fail(TransferErrorText(error));
      continue;
    }
    QString target = landing;
    // After landing on the clash's spelling, a second rename that replaces nothing gives the file
    // its own name, e.g. "/f/img.jpg" to "/f/IMG.JPG". If that rename fails, Done records the
    // clash's path.
    if (landing != step.Target && FFileSystem.RenameNoReplace(landing, step.Target) == 0) target = step.Target;
    result.Done.append({step.Source, target, moved});
    // A cross-file-system move whose source could not be removed is counted as done and also
    // reported as an error.
    if (move && !moved)
      result.Errors << QStringLiteral("\"%1\" wurde nach \"%2\" kopiert, konnte aber nicht entfernt werden.")
                           .arg(source, folder);
  }
  return result;
}
