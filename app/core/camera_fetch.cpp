#include "app/core/camera_fetch.h"

#include "app/core/leftover_files.h"
#include "app/core/photo_names.h"
#include "components/kl_utils.h"
#include "platform/db/hidden_file.h"


#include <algorithm>
#include <cmath>

#include <unistd.h>

#include "base/file_name_text.h"

namespace camera_texts {
const char* const NoCameraHeadline = "Kamera nicht angeschlossen?";
const char* const NoCameraText =
    "Das angegebene Kameraverzeichnis %s existiert nicht. Prüfen Sie ob die Kamera korrekt angeschlossen ist "
    "und das angegebenen Verzeichnis korrekt ist.";
const char* const MoveHeadline = "Achtung - Dateien werden von der Kamera gelöscht!";
const char* const MoveText = "Es werden jetzt alle Dateien von der Kamera in das aktuelle Verzeichnis verschoben.";
const char* const CopyHeadline = "Dateien von der Kamera kopieren!";
const char* const CopyText = "Es werden jetzt alle Dateien von der Kamera in das aktuelle Verzeichnis kopiert.";
const char* const GoOnQuestion = "Wollen Sie die Aktion jetzt durchführen?";
const char* const NoPhotosHeadline = "Keine Fotos gefunden";
const char* const NoPhotosText = "Im angegebenen Kameraverzeichnis wurden keine Fotos gefunden.";
const char* const OverwriteHeadline = "Achtung - Dateien werden überschrieben!";
const char* const OverwriteText = "Die Datei %s existiert bereits. Wollen Sie die Datei überschreiben?";
const char* const NoTargetHeadline = "Kein Zielverzeichnis";
const char* const CopyFailedHeadline = "Fehler beim Kopieren";
const char* const NoTargetText =
    "Das Zielverzeichnis %s existiert nicht. Wählen Sie im Verzeichnisbaum das Verzeichnis, in das die Fotos "
    "geholt werden sollen.";
const char* const SameFolderText =
    "Das Kameraverzeichnis %s ist das aktuelle Verzeichnis. Wählen Sie im Verzeichnisbaum ein anderes "
    "Verzeichnis, in das die Fotos geholt werden sollen.";
}  // namespace camera_texts

namespace {

QString Text(const char* t) { return QString::fromUtf8(t); }
QString TextWith(const char* t, const QString& arg) { return Text(t).replace(QStringLiteral("%s"), arg); }

bool PathLess(const QString& a, const QString& b) {
  const int c = QString::compare(a, b, Qt::CaseInsensitive);
  // Names that differ only in case can both exist here; they keep a fixed order.
  return c != 0 ? c < 0 : a < b;
}

}  // namespace

QString CopyFailedText(int Count) {
  if (Count == 1) return QStringLiteral("1 Foto konnte nicht kopiert werden.");
  return QString::number(Count) + QStringLiteral(" Fotos konnten nicht kopiert werden.");
}

QStringList CollectCameraPhotos(const QString& CameraFolder) {
  const QString folder = AddTrailingBackslash(CameraFolder);
  QStringList paths;
  // Files only: no folders, no dot names; links to files count as files.
  // Listed by their bytes, as an old camera may name them in Latin-1.
  const QStringList names = FolderEntryNames(folder, TFolderEntryKind::Files);
  for (const QString& ext : PhotoExtensions()) {
    for (const QString& name : names) {
      if (name.startsWith(QLatin1Char('.')) || name.size() <= ext.size() || !name.endsWith(ext, Qt::CaseInsensitive))
        continue;
      const QString path = folder + name;
      if (IsMarkedHidden(path)) continue;
      paths << path;
    }
  }
  std::sort(paths.begin(), paths.end(), PathLess);
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
  return paths;
}

bool IsSameFolder(const QString& a, const QString& b) {
  const QString ca = CanonicalPath(a);
  const QString cb = CanonicalPath(b);
  return !ca.isEmpty() && ca == cb;
}

TCameraFetch::TCameraFetch(TCommandPrompter& Prompter, TCameraFetchProgress& Progress, TCameraFetchFolder& Folder,
                           TCommandMessageLog& Messages)
    : FPrompter(Prompter), FProgress(Progress), FFolder(Folder), FMessages(Messages) {}

TCameraFetchResult TCameraFetch::FetchFromCamera(const TCameraFetchSettings& Settings, bool Ask) {
  using namespace camera_texts;
  TCameraFetchResult result;
  const QString C = AddTrailingBackslash(Settings.CameraFolder);
  const QString T = AddTrailingBackslash(Settings.TargetFolder);

  if (Settings.CameraFolder.isEmpty() || !IsFolderPath(C)) {
    FPrompter.ShowMessage(Text(NoCameraHeadline), TextWith(NoCameraText, C), mkWarning, mbsOK);
    result.Outcome = TCameraFetchOutcome::NoCamera;
    return result;
  }
  // Without a folder selected the target would be the root folder; and the
  // camera folder as its own target would ask to overwrite every photo with
  // itself and, in move mode, come close to deleting the only copy.
  if (Settings.TargetFolder.isEmpty() || !IsFolderPath(T)) {
    FPrompter.ShowMessage(Text(NoTargetHeadline), TextWith(NoTargetText, T), mkWarning, mbsOK);
    result.Outcome = TCameraFetchOutcome::Refused;
    return result;
  }
  if (IsSameFolder(C, T)) {
    FPrompter.ShowMessage(Text(NoTargetHeadline), TextWith(SameFolderText, C), mkWarning, mbsOK);
    result.Outcome = TCameraFetchOutcome::Refused;
    return result;
  }
  // A copy that a killed fetch left half-written in the target goes.
  RemoveLeftovers(Settings.TargetFolder);

  const bool move = Settings.MoveFromCamera;
  if (move || Ask) {
    const QString text =
        Text(move ? MoveText : CopyText) + QStringLiteral("\n\n") + Text(GoOnQuestion);
    // Only No ends it: the close box of the question goes on, as the command was asked for.
    if (FPrompter.ShowMessage(Text(move ? MoveHeadline : CopyHeadline), text, mkWarning, mbsYesNo) == mrNo) {
      result.Outcome = TCameraFetchOutcome::Declined;
      return result;
    }
  }

  const QStringList photos = CollectCameraPhotos(C);
  result.Outcome = TCameraFetchOutcome::Done;
  if (photos.isEmpty()) {
    FPrompter.ShowMessage(Text(NoPhotosHeadline), Text(NoPhotosText), mkWarning, mbsOK);
    result.Outcome = TCameraFetchOutcome::NoPhotos;
  } else {
    const int M = int(photos.size());
    FProgress.OpenDialog();
    // The dialog goes whatever happens in the loop.
    struct DialogGuard {
      TCameraFetchProgress& p;
      ~DialogGuard() { p.FreeDialog(); }
    } guard{FProgress};
    FProgress.SetProgressMax(M);
    FProgress.SetProgressPosition(0);
    bool noToAll = false;
    bool yesToAll = false;
    int position = 0;
    for (int i = 0; i < M; ++i) {
      const QString& S = photos[i];
      FProgress.SetCurrentFile(S);
      FProgress.SetStatusText(QStringLiteral("Verarbeite ") + S + QStringLiteral("..."));
      const QString D = T + S.mid(S.lastIndexOf(u'/') + 1);

      bool copy = true;
      if (PathExists(D)) {
        if (noToAll) {
          copy = false;
        } else if (!yesToAll) {
          const int answer =
              FPrompter.ShowMessage(Text(OverwriteHeadline), TextWith(OverwriteText, D), mkWarning, mbsYesNoAll);
          if (answer == mrYesToAll) {
            yesToAll = true;
          } else if (answer == mrNoToAll) {
            copy = false;
            noToAll = true;
          } else if (answer != mrYes) {
            copy = false;
          }
        }
      }

      if (copy) {
        FMessages.AddMessage(QStringLiteral("Kopiere ") + S + QStringLiteral(" nach ") + D);
        const qint64 sourceSize = FileSizeOf(S);
        bool copied = false;
        {
          TBusyScope busy(FProgress);
          copied = CopyFileReplacing(S, D);
        }
        // The copy counts only when it is there in full.
        const bool verified = copied && IsRegularFile(D) && FileSizeOf(D) == sourceSize;
        if (verified) {
          ++result.Copied;
        } else {
          ++result.Failed;
          FMessages.AddMessage(QStringLiteral("Fehler beim Kopieren von ") + S);
        }
        if (move) {
          if (Settings.LeaveLastFoto && i == M - 1) {
            FMessages.AddMessage(QStringLiteral("Belasse ") + S + QStringLiteral(" auf Kamera"));
          } else if (verified) {
            FMessages.AddMessage(QStringLiteral("Lösche ") + S);
            // A write-protected photo stays, as the camera's own file system keeps it.
            if (!IsWriteProtected(S) && ::unlink(NativeFileName(S).constData()) == 0) ++result.Deleted;
          }
        }
      }

      FProgress.SetProgressPosition(++position);
      FProgress.SetDialogProgress(int(std::nearbyint(i * 100.0 / M)));
      ++result.Handled;
      FProgress.ProcessMessages();
      if (FProgress.Cancelled()) {
        result.Outcome = TCameraFetchOutcome::Cancelled;
        break;
      }
    }
  }

  FProgress.SetProgressPosition(0);
  FProgress.SetStatusText(QString());
  FFolder.RebuildList();
  if (Settings.ScanCamera) FFolder.CatalogueCurrentFolder();
  // The photos that stayed behind are said once, after the list shows what came.
  if (result.Failed > 0) FPrompter.ShowMessage(Text(CopyFailedHeadline), CopyFailedText(result.Failed), mkWarning, mbsOK);
  return result;
}
