#include "core/batch_transform.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/dib_graphic.h"
#include "core/file_times.h"
#include "core/leftover_files.h"
#include "core/rename_rule.h"
#include "core/stream.h"
#include "formats/format_registry.h"
#include "formats/jpeg_graphic.h"
#include "kl_utils.h"
#include "core/main_services.h"
#include "core/photo_errors.h"
#include "transforms/resize_transform.h"
#include "transforms/rotate_transform.h"

namespace batch_texts {
const char* const OverwriteHeadline = "Achtung - Dateien werden überschrieben!";
const char* const OverwriteText =
    "Die zu verarbeitenden Dateien befinden sich bereits im Zielverzeichnis. Die Originaldateien "
    "werden deshalb überschrieben.\n\nWollen Sie die Aktion trotzdem durchführen?";
const char* const ModifyHeadline = "Achtung - Dateien werden verändert!";
const char* const ModifyText =
    "Eine Skalierung der Dateien im Originalverzeichnis verändert die Dateien "
    "unwiderruflich.\n\nWollen Sie die Aktion trotzdem durchführen?";
}  // namespace batch_texts

QString ProcessingStatusText(const QString& Name) {
  return QStringLiteral("Verarbeite ") + Name + QStringLiteral("...");
}

QString ProcessedSummaryText(int Count) { return FileCountText(Count) + QStringLiteral(" verarbeitet."); }

QString DamagedPhotoText(const QString& Name) {
  return QStringLiteral("Die Datei \"") + Name +
         QStringLiteral("\" ist beschädigt (unvollständige oder fehlerhafte Bilddaten) und wird "
                        "deshalb nicht verändert.");
}

QString DamagedSourceText(const QString& Name) {
  return QStringLiteral("Die Datei \"") + Name +
         QStringLiteral("\" ist beschädigt; die Kopie enthält nur den lesbaren Teil des Bildes.");
}

int64_t ScaledSize(int64_t Size, int Percent) {
  const int64_t product = Size * int64_t(Percent);
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(product) / 100.0));
}

namespace {

std::string nativePath(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

const QString& nothingChanged() {
  static const QString text = QStringLiteral("\n\nEs wurde keine Datei verändert.");
  return text;
}

// A file's identity: device and inode of what the path names (links followed).
struct FileId {
  dev_t Dev = 0;
  ino_t Ino = 0;
  bool operator<(const FileId& o) const { return Dev != o.Dev ? Dev < o.Dev : Ino < o.Ino; }
  bool operator==(const FileId& o) const { return Dev == o.Dev && Ino == o.Ino; }
};

bool fileIdOf(const QString& Path, FileId& Id) {
  struct stat st{};
  if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &st) != 0) return false;
  Id = {st.st_dev, st.st_ino};
  return true;
}

// The path with symbolic links, "." and ".." resolved as far as it exists;
// used to compare paths that do not exist (yet).
std::string canonicalText(const QString& Path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(nativePath(Path), ec);
  if (ec) p = std::filesystem::path(nativePath(Path)).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// True when the two paths name the same folder: the same inode when both
// exist (this also covers case-insensitive file systems and bind mounts),
// else the same resolved path.
bool sameFolder(const QString& A, const QString& B) {
  if (A.isEmpty() || B.isEmpty()) return false;
  FileId a, b;
  const bool hasA = fileIdOf(A, a), hasB = fileIdOf(B, b);
  if (hasA && hasB) return a == b;
  if (hasA != hasB) return false;
  return canonicalText(A) == canonicalText(B);
}

bool isAnswerYes(int Result) { return Result == mrYes || Result == mrYesToAll; }

}  // namespace

TBatchProcessor::TBatchProcessor(TBatchPrompter& Prompter, TBatchProgressSink& Progress,
                                 TBatchFileList& FileList, TBatchMessageLog& Messages)
    : FPrompter(Prompter), FProgress(Progress), FFileList(FileList), FMessages(Messages) {}

TBatchOutcome TBatchProcessor::ResizeSelection(const QStringList& SelectedPaths,
                                               const TBatchSettings& Settings) {
  return ProcessSelection(SelectedPaths, Settings, true, false, 0);
}

TBatchOutcome TBatchProcessor::RotateSelection(const QStringList& SelectedPaths,
                                               const TBatchSettings& Settings, int Angle) {
  return ProcessSelection(SelectedPaths, Settings, false, true, Angle);
}

void TBatchProcessor::TransformProgress(void* /*Sender*/, uint8_t Percent) {
  FProgress.SetProgressPosition(int(Percent) + FProgressBase);
}

TBatchOutcome TBatchProcessor::ProcessSelection(const QStringList& SelectedPaths,
                                                const TBatchSettings& Settings, bool Resize,
                                                bool Rotate, int Angle) {
  const int P = Settings.Percent;
  const TBatchTargetMode mode = Settings.TargetMode;
  const int count = int(SelectedPaths.size());

  auto warn = [&](const QString& text) {
    FPrompter.ShowMessage(QString(), text + nothingChanged(), mkWarning, mbsOK);
    return TBatchOutcome::Refused;
  };

  // Everything that can be checked without touching a photo is checked
  // first, so that a refusal leaves files, list and message panel alone.
  if (Resize && P < 1)
    return warn(QStringLiteral("Ungültiger Faktor: ") + QString::number(P) +
                QStringLiteral(" %. Der Faktor muss mindestens 1 % betragen."));

  if (Resize && mode == TBatchTargetMode::Copy) {
    if (Settings.CopyFolder.isEmpty())
      return warn(QStringLiteral("Es ist kein Zielverzeichnis für die Kopien angegeben."));
    if (!Settings.CopyFolder.startsWith(QLatin1Char('/')))
      return warn(QStringLiteral("Das Zielverzeichnis ") + quoted(Settings.CopyFolder) +
                  QStringLiteral(" ist kein vollständiger Pfad."));
  }

  // All targets before the first file is changed.
  std::vector<QString> targets(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const QString& path = SelectedPaths[i];
    QString& target = targets[static_cast<std::size_t>(i)];
    if (Resize && mode == TBatchTargetMode::Copy)
      target = JoinPath(Settings.CopyFolder, FileNamePart(path));
    else if (Resize && mode == TBatchTargetMode::Rename)
      target = JoinPath(FolderPart(path), BuildNewName(Settings.Mask, Settings.ZeroFill, path,
                                                       qint64(Settings.StartNumber) + i));
    else
      target = path;
  }

  if (Resize && mode == TBatchTargetMode::Rename) {
    // A copy must never land on a selected photo (its own source included)
    // nor on another copy of the same run.
    std::vector<FileId> selectedIds(static_cast<std::size_t>(count));
    std::vector<bool> selectedHasId(static_cast<std::size_t>(count));
    std::vector<std::string> selectedTexts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      selectedHasId[i] = fileIdOf(SelectedPaths[i], selectedIds[i]);
      selectedTexts[i] = canonicalText(SelectedPaths[i]);
    }
    std::vector<std::string> targetTexts;
    std::vector<std::pair<FileId, bool>> targetIds;
    for (int i = 0; i < count; ++i) {
      const QString& path = SelectedPaths[i];
      const QString name = FileNamePart(path);
      const QString newName = BuildNewName(Settings.Mask, Settings.ZeroFill, path,
                                           qint64(Settings.StartNumber) + i);
      if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") ||
          newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return warn(QStringLiteral("Die Umbenenn-Regel ergibt für die Datei ") + quoted(name) +
                    QStringLiteral(" keinen gültigen Dateinamen: ") + quoted(newName) +
                    QStringLiteral("."));
      const QString& target = targets[static_cast<std::size_t>(i)];
      const std::string text = canonicalText(target);
      FileId id;
      const bool hasId = fileIdOf(target, id);
      for (int j = 0; j < count; ++j) {
        if (text == selectedTexts[j] || (hasId && selectedHasId[j] && id == selectedIds[j]))
          return warn(QStringLiteral("Die Kopie der Datei ") + quoted(name) + QStringLiteral(" (") +
                      quoted(newName) + QStringLiteral(") würde die ausgewählte Datei ") +
                      quoted(FileNamePart(SelectedPaths[j])) +
                      QStringLiteral(" überschreiben."));
      }
      for (int j = 0; j < i; ++j) {
        if (text == targetTexts[j] ||
            (hasId && targetIds[j].second && id == targetIds[j].first))
          return warn(QStringLiteral("Die Kopien der Dateien ") +
                      quoted(FileNamePart(SelectedPaths[j])) + QStringLiteral(" und ") +
                      quoted(name) + QStringLiteral(" erhielten denselben Namen ") +
                      quoted(newName) + QStringLiteral("."));
      }
      targetTexts.push_back(text);
      targetIds.emplace_back(id, hasId);
    }
  }

  // The questions; rotation asks nothing. Only Yes goes on.
  if (Resize) {
    if (mode == TBatchTargetMode::Copy) {
      bool landsOnOriginals = sameFolder(Settings.CopyFolder, Settings.CurrentFolder);
      for (int i = 0; i < count && !landsOnOriginals; ++i)
        landsOnOriginals = sameFolder(Settings.CopyFolder, FolderPart(SelectedPaths[i]));
      if (landsOnOriginals &&
          !isAnswerYes(FPrompter.ShowMessage(QString::fromUtf8(batch_texts::OverwriteHeadline),
                                             QString::fromUtf8(batch_texts::OverwriteText),
                                             mkWarning, mbsYesNo)))
        return TBatchOutcome::Cancelled;
    }
    if (mode == TBatchTargetMode::Original &&
        !isAnswerYes(FPrompter.ShowMessage(QString::fromUtf8(batch_texts::ModifyHeadline),
                                           QString::fromUtf8(batch_texts::ModifyText), mkWarning,
                                           mbsYesNo)))
      return TBatchOutcome::Cancelled;
  }

  // From here the busy cursor shows; it goes back on every way out.
  TBusyScope busy(FProgress);

  // What an earlier, killed run left half-written beside the photos goes.
  {
    QStringList folders;
    for (const QString& path : SelectedPaths)
      if (!folders.contains(FolderPart(path))) folders << FolderPart(path);
    if (Resize && mode == TBatchTargetMode::Copy && !folders.contains(Settings.CopyFolder))
      folders << Settings.CopyFolder;
    for (const QString& folder : folders) RemoveLeftovers(folder);
  }

  FMessages.ClearMessages();
  FProgress.SetProgressPosition(0);
  FProgressBase = 0;
  FProgress.SetProgressMax(count * 100 * (Resize && Rotate ? 2 : 1));

  const TDozazaruProgressEvent onProgress = [this](void* Sender, uint8_t Percent) {
    TransformProgress(Sender, Percent);
  };

  for (int i = 0; i < count; ++i) {
    const QString& path = SelectedPaths[i];
    const QString name = FileNamePart(path);
    const std::string nativeName = nativePath(name);
    FProgress.SetStatusText(ProcessingStatusText(name));

    TFileTimes times;
    const bool timesRead = ReadFileTimes(path, times);
    const QString& target = targets[static_cast<std::size_t>(i)];
    // Written over the photo itself (rotation, the original mode, or copies
    // that land on the originals after the question).
    FileId sourceId, targetId;
    const bool inPlace = target == path || (fileIdOf(path, sourceId) && fileIdOf(target, targetId) &&
                                            sourceId == targetId);

    // A JPEG turned on its own is turned in the DCT domain where its size
    // allows: no decoding, no loss, nothing but the turn changes.
    if (Rotate && !Resize && Angle % 90 == 0 &&
        dynamic_cast<TJpegGraphic*>(CreateGraphicByExtension(nativeName).get())) {
      TransformProgress(nullptr, 0);
      const bool turned = RunPhotoStep(TPhotoAction::Rotate, path, [&] {
        try {
          return TurnJpegFileLosslessly(nativePath(path), nativePath(target), Angle / 90);
        } catch (const EJpegDamaged&) {
          throw EPhotoError(DamagedPhotoText(name));
        }
      });
      if (turned) {
        TransformProgress(nullptr, 100);
        FProgressBase += 100;
        if (timesRead) RestoreFileTimes(path, times);
        FFileList.ReextractThumbnail(path);
        FFileList.ReloadThumbnailCache();
        continue;
      }
    }

    // The library's English texts reach the user behind a German sentence
    // naming the photo and the command.
    const TPhotoAction action = Resize ? TPhotoAction::Scale : TPhotoAction::Rotate;
    // Scaling reads a JPEG at a reduced DCT scale where that still gives at
    // least the target size; the sizes come from the stored picture.
    int storedW = 0, storedH = 0;
    std::unique_ptr<TDibGraphic> source = RunPhotoStep(action, path, [&] {
      std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(nativeName);
      if (Resize) {
        const TScalingLoad load = LoadPhotoForScaling(
            *g, nativePath(path),
            [](int W, int H, int& TW, int& TH, const void* Context) {
              const int percent = *static_cast<const int*>(Context);
              TW = static_cast<int>(std::clamp<int64_t>(ScaledSize(W, percent), 0, INT32_MAX));
              TH = static_cast<int>(std::clamp<int64_t>(ScaledSize(H, percent), 0, INT32_MAX));
            },
            &P);
        storedW = load.StoredWidth;
        storedH = load.StoredHeight;
      } else {
        g->LoadFromFile(nativePath(path));
      }
      return g;
    });
    // A damaged photo is never written over; a copy of it is made with a note.
    if (PhotoLoadedDamaged(*source)) {
      if (inPlace) throw EPhotoError(DamagedPhotoText(name));
      FMessages.AddMessage(DamagedSourceText(name));
    }
    std::unique_ptr<TDibGraphic> dest = CreateGraphicByExtension(nativeName);
    // The photo's metadata goes along; scaling keeps its orientation.
    CarryPhotoMetadata(*source, *dest);

    if (Resize) {
      const int64_t w = ScaledSize(storedW, P);
      const int64_t h = ScaledSize(storedH, P);
      // Refused here, before anything is allocated; a size below 1 is left
      // to the transform, which names it.
      if (w >= 1 && h >= 1)
        RunPhotoStep(action, path, [&] { CheckImageSize(w, h, BitsPerPixel(source->ImageFormat())); });
      TResizeTransform resize;
      resize.OnTransformProgress = onProgress;
      resize.Resample = false;
      resize.TargetFormat = source->ImageFormat();
      resize.NewWidth = static_cast<int>(w);
      resize.NewHeight = static_cast<int>(h);
      RunPhotoStep(action, path, [&] { resize.ApplyOnDest(*source, *dest); });
      if (Rotate) {
        // The turn starts from the scaled picture.
        source = std::move(dest);
        dest = CreateGraphicByExtension(nativeName);
      }
      FProgressBase += 100;
    }
    if (Rotate) {
      // The turn starts from the picture as it is shown and is written upright.
      TurnPhotoUpright(*source);
      CarryPhotoMetadata(*source, *dest);
      KeepPhotoQuality(*source, *dest);
      TRotateTransform rotate;
      rotate.OnTransformProgress = onProgress;
      rotate.RotationAngle = double(Angle);
      RunPhotoStep(action, path, [&] { rotate.ApplyOnDest(*source, *dest); });
      FProgressBase += 100;
    }
    source.reset();  // not needed for the save; frees the full-size picture early

    if (target == path) {
      RunPhotoStep(TPhotoAction::Save, target, [&] { dest->SaveToFile(nativePath(target)); });
    } else {
      // A copy keeps the source's permission bits: a private photo's copy stays private.
      struct stat source {};
      const int mode = ::stat(QFile::encodeName(path).constData(), &source) == 0 ? int(source.st_mode & 0777) : -1;
      RunPhotoStep(TPhotoAction::Save, target, [&] {
        WriteFileAtomically(nativePath(target), [&](TStream& stream) { dest->SaveToStream(stream); }, mode);
      });
    }
    dest.reset();

    // The source keeps its times (the rewritten photo, or the original of a copy).
    if (timesRead) RestoreFileTimes(path, times);

    FFileList.ReextractThumbnail(path);
    FFileList.ReloadThumbnailCache();
  }

  FFileList.RefreshPreview();
  if (FFileList.ShowsThumbnails())
    FFileList.ReloadThumbnailCache();
  else if (mode == TBatchTargetMode::Rename)
    FFileList.RebuildList();
  else
    FFileList.RefreshFirstSelected();
  FProgress.SetProgressPosition(0);
  const QString summary = ProcessedSummaryText(count);
  FProgress.SetStatusText(summary);
  FMessages.AddMessage(summary);
  return TBatchOutcome::Done;
}
