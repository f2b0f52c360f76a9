#include "app/core/batch_transform.h"

#include <QFile>

#include <sys/stat.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/file_times.h"
#include "app/core/leftover_files.h"
#include "app/core/photo_errors.h"
#include "app/core/photo_names.h"
#include "app/core/rename_rule.h"
#include "base/file_name_text.h"
#include "base/safe_files.h"
#include "components/kl_utils.h"
#include "imaging/core/stream.h"
#include "imaging/formats/jpeg_graphic.h"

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

int64_t ScaledSize(int64_t Size, int Percent) {
  const int64_t product = Size * int64_t(Percent);
  return static_cast<int64_t>(std::nearbyint(static_cast<double>(product) / 100.0));
}

namespace {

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
  if (Path.isEmpty() || ::stat(NativeFileName(Path).constData(), &st) != 0) return false;
  Id = {st.st_dev, st.st_ino};
  return true;
}

// The path with symbolic links, "." and ".." resolved as far as it exists;
// used to compare paths that do not exist (yet).
std::string canonicalText(const QString& Path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(NativePath(Path), ec);
  if (ec) p = std::filesystem::path(NativePath(Path)).lexically_normal();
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

TBatchProcessor::TBatchProcessor(TCommandPrompter& Prompter, TCommandProgressSink& Progress,
                                 TBatchFileList& FileList, TCommandMessageLog& Messages)
    : FPrompter(Prompter), FProgress(Progress), FFileList(FileList), FMessages(Messages) {}

TBatchOutcome TBatchProcessor::ResizeSelection(const QStringList& SelectedPaths,
                                               const TBatchSettings& Settings) {
  return ProcessSelection(SelectedPaths, Settings, {BatchScaleStep(Settings.Percent)});
}

TBatchOutcome TBatchProcessor::RotateSelection(const QStringList& SelectedPaths,
                                               const TBatchSettings& Settings, int Angle) {
  return ProcessSelection(SelectedPaths, Settings, {LosslessTurnStep(Angle)});
}

// --- plan, check, ask ---------------------------------------------------------------

bool TBatchPlan::Scales() const {
  return std::any_of(Steps.begin(), Steps.end(), [](const TPhotoStep& s) { return s.Kind == TPhotoStepKind::Scale; });
}

TPhotoStep BatchScaleStep(int Percent) {
  return ScaleStep([Percent](int W, int H, int& TW, int& TH) {
    TW = static_cast<int>(std::clamp<int64_t>(ScaledSize(W, Percent), 0, INT32_MAX));
    TH = static_cast<int>(std::clamp<int64_t>(ScaledSize(H, Percent), 0, INT32_MAX));
  });
}

TBatchPlan PlanBatch(const QStringList& SelectedPaths, const TBatchSettings& Settings,
                     std::vector<TPhotoStep> Steps) {
  TBatchPlan plan;
  plan.Steps = std::move(Steps);
  plan.Settings = Settings;
  const bool Resize = plan.Scales();
  const TBatchTargetMode mode = Settings.TargetMode;
  plan.Items.reserve(static_cast<std::size_t>(SelectedPaths.size()));
  for (int i = 0; i < int(SelectedPaths.size()); ++i) {
    const QString& path = SelectedPaths[i];
    QString target;
    if (Resize && mode == TBatchTargetMode::Copy)
      target = JoinPath(Settings.CopyFolder, FileNamePart(path));
    else if (Resize && mode == TBatchTargetMode::Rename)
      target = JoinPath(FolderPart(path), BuildNewName(Settings.Mask, Settings.ZeroFill, path,
                                                       qint64(Settings.StartNumber) + i));
    else
      target = path;
    plan.Items.push_back({path, target});
  }
  return plan;
}

QString CheckBatchPlan(const TBatchPlan& Plan) {
  const TBatchSettings& settings = Plan.Settings;
  const TBatchTargetMode mode = settings.TargetMode;
  const int count = int(Plan.Items.size());
  const bool Resize = Plan.Scales();
  if (Resize && settings.Percent < 1)
    return QStringLiteral("Ungültiger Faktor: ") + QString::number(settings.Percent) +
           QStringLiteral(" %. Der Faktor muss mindestens 1 % betragen.");

  if (Resize && mode == TBatchTargetMode::Copy) {
    if (settings.CopyFolder.isEmpty())
      return QStringLiteral("Es ist kein Zielverzeichnis für die Kopien angegeben.");
    if (!settings.CopyFolder.startsWith(QLatin1Char('/')))
      return QStringLiteral("Das Zielverzeichnis ") + quoted(settings.CopyFolder) +
             QStringLiteral(" ist kein vollständiger Pfad.");
  }
  if (!Resize || mode != TBatchTargetMode::Rename) return QString();

  // A copy must never land on a selected photo (its own source included)
  // nor on another copy of the same run.
  std::vector<FileId> selectedIds(static_cast<std::size_t>(count));
  std::vector<bool> selectedHasId(static_cast<std::size_t>(count));
  std::vector<std::string> selectedTexts(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    selectedHasId[i] = fileIdOf(Plan.Items[i].Path, selectedIds[i]);
    selectedTexts[i] = canonicalText(Plan.Items[i].Path);
  }
  std::vector<std::string> targetTexts;
  std::vector<std::pair<FileId, bool>> targetIds;
  for (int i = 0; i < count; ++i) {
    const TBatchItem& item = Plan.Items[static_cast<std::size_t>(i)];
    const QString name = FileNamePart(item.Path);
    const QString newName = FileNamePart(item.Target);
    const QString ruleName = BuildNewName(settings.Mask, settings.ZeroFill, item.Path,
                                          qint64(settings.StartNumber) + i);
    if (!safe_files::IsValidFileName(NativeFileName(ruleName).toStdString()))
      return QStringLiteral("Die Umbenenn-Regel ergibt für die Datei ") + quoted(name) +
             QStringLiteral(" keinen gültigen Dateinamen: ") + quoted(ruleName) + QStringLiteral(".");
    const std::string text = canonicalText(item.Target);
    FileId id;
    const bool hasId = fileIdOf(item.Target, id);
    for (int j = 0; j < count; ++j) {
      if (text == selectedTexts[j] || (hasId && selectedHasId[j] && id == selectedIds[j]))
        return QStringLiteral("Die Kopie der Datei ") + quoted(name) + QStringLiteral(" (") +
               quoted(newName) + QStringLiteral(") würde die ausgewählte Datei ") +
               quoted(FileNamePart(Plan.Items[static_cast<std::size_t>(j)].Path)) +
               QStringLiteral(" überschreiben.");
    }
    for (int j = 0; j < i; ++j) {
      if (text == targetTexts[j] || (hasId && targetIds[j].second && id == targetIds[j].first))
        return QStringLiteral("Die Kopien der Dateien ") +
               quoted(FileNamePart(Plan.Items[static_cast<std::size_t>(j)].Path)) +
               QStringLiteral(" und ") + quoted(name) + QStringLiteral(" erhielten denselben Namen ") +
               quoted(newName) + QStringLiteral(".");
    }
    targetTexts.push_back(text);
    targetIds.emplace_back(id, hasId);
  }
  return QString();
}

bool AskBatchPlan(const TBatchPlan& Plan, TCommandPrompter& Prompter) {
  if (!Plan.Scales()) return true;  // rotation asks nothing
  const TBatchSettings& settings = Plan.Settings;
  if (settings.TargetMode == TBatchTargetMode::Copy) {
    bool landsOnOriginals = sameFolder(settings.CopyFolder, settings.CurrentFolder);
    for (std::size_t i = 0; i < Plan.Items.size() && !landsOnOriginals; ++i)
      landsOnOriginals = sameFolder(settings.CopyFolder, FolderPart(Plan.Items[i].Path));
    if (landsOnOriginals &&
        !isAnswerYes(Prompter.ShowMessage(QString::fromUtf8(batch_texts::OverwriteHeadline),
                                          QString::fromUtf8(batch_texts::OverwriteText), mkWarning,
                                          mbsYesNo)))
      return false;
  }
  if (settings.TargetMode == TBatchTargetMode::Original &&
      !isAnswerYes(Prompter.ShowMessage(QString::fromUtf8(batch_texts::ModifyHeadline),
                                        QString::fromUtf8(batch_texts::ModifyText), mkWarning, mbsYesNo)))
    return false;
  return true;
}

// --- one photo ------------------------------------------------------------------------

namespace {

// The photo's times are in Result already.
void prepareInto(const TBatchPlan& Plan, int Index, std::atomic<int>& Progress, TPreparedPhoto& Result) {
  const TBatchItem& item = Plan.Items[static_cast<std::size_t>(Index)];
  TPhotoJob job;
  job.Source = item.Path;
  job.Target = item.Target;
  job.Steps = Plan.Steps;
  // The library's English texts reach the user behind a German sentence
  // naming the photo and the command.
  job.Action = Plan.Scales() ? TPhotoAction::Scale : TPhotoAction::Rotate;
  job.Progress = [&Progress](int Percent) { Progress.store(Percent, std::memory_order_relaxed); };
  // A copy keeps the source's permission bits: a private photo's copy stays
  // private. The photo itself keeps its own.
  if (item.Target != item.Path) {
    struct stat st {};
    if (::stat(NativeFileName(item.Path).constData(), &st) == 0) job.Mode = int(st.st_mode & 0777);
  }
  // The notes stay also when the photo fails: they are shown before its error.
  TPhotoResult photo;
  struct TakeOver {
    TPhotoResult& From;
    TPreparedPhoto& To;
    ~TakeOver() {
      To.File = From.File;
      To.Notes << From.Notes;
    }
  } takeOver{photo, Result};
  PreparePhotoJob(job, photo);
}

// Before the photo is read at all: reading may move its access time on.
void readTimes(const TBatchPlan& Plan, int Index, TPreparedPhoto& Result) {
  Result.TimesRead = ReadFileTimes(Plan.Items[static_cast<std::size_t>(Index)].Path, Result.Times);
}

void prepareCatching(const TBatchPlan& Plan, int Index, std::atomic<int>& Progress, TPreparedPhoto& Result) {
  try {
    prepareInto(Plan, Index, Progress, Result);
  } catch (...) {
    DiscardPreparedFile(Result.File);
    Result.Error = std::current_exception();
  }
}

}  // namespace

// --- the pool --------------------------------------------------------------------------

int BatchDefaultWorkers() { return std::max(1, int(std::thread::hardware_concurrency())); }

uint64_t BatchMemoryBudget() {
  const uint64_t gib = uint64_t(1) << 30;
  const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return gib;
  return std::min(gib, uint64_t(pages) * uint64_t(pageSize) / 4);
}

uint64_t BatchPhotoMemoryEstimate(const TBatchPlan& Plan, int Index) {
  const std::string path = NativePath(Plan.Items[static_cast<std::size_t>(Index)].Path);
  int w = 0, h = 0;
  bool gray = false;
  if (ReadJpegStoredSize(path, w, h, gray)) {
    const uint64_t channels = gray ? 1 : 3;
    const uint64_t stored = uint64_t(w) * uint64_t(h) * channels;
    const TPhotoStep* scale = Plan.Steps.empty() || Plan.Steps.front().Kind != TPhotoStepKind::Scale
                                  ? nullptr
                                  : &Plan.Steps.front();
    if (!scale) return stored * 2 + stored / 2;  // source, result, the turn's rows
    int scaledW = w, scaledH = h;
    if (scale->TargetSize) scale->TargetSize(w, h, scaledW, scaledH);
    const uint64_t tw = uint64_t(std::max(scaledW, 0)), th = uint64_t(std::max(scaledH, 0));
    const int m = gray ? 8 : JpegShrinkNumerator(w, h, int(tw), int(th));
    const uint64_t loaded = (uint64_t(w) * m + 7) / 8 * ((uint64_t(h) * m + 7) / 8) * channels;
    return loaded + tw * th * channels * (Plan.Steps.size() > 1 ? 2 : 1) + (uint64_t(1) << 20);
  }
  // Other formats: their stored size is not known before decoding; a
  // generous multiple of the file's size.
  struct stat st {};
  const uint64_t bytes = ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
  return std::max<uint64_t>(bytes * 8, uint64_t(4) << 20);
}

namespace {

// Prepares the photos of a plan on worker threads, lowest index first, with
// at most as many in memory at once as the budget holds (never fewer than
// one) and no more than a few dozen results waiting to be committed. The
// owner takes the results in order with Take.
class TPhotoPool {
 public:
  TPhotoPool(const TBatchPlan& Plan, int Workers)
      : FPlan(Plan), FCount(int(Plan.Items.size())), FBudget(BatchMemoryBudget()),
        FLookahead(std::max(4, Workers * 4)), FProgress(static_cast<std::size_t>(FCount)),
        FResults(static_cast<std::size_t>(FCount)), FDone(static_cast<std::size_t>(FCount), false) {
    const int threads = std::clamp(Workers, 1, std::max(1, FCount));
    for (int t = 0; t < threads && FCount > 0; ++t) FThreads.emplace_back([this] { Work(); });
  }

  ~TPhotoPool() {
    Stop();
    // What no one took is removed: its original stays untouched.
    for (int i = FTaken; i < FCount; ++i) DiscardPreparedFile(FResults[static_cast<std::size_t>(i)].File);
  }

  // Waits for photo Index (the one after the last taken), calling Waiting
  // with its progress so far every few milliseconds.
  template <class WaitingFn>
  TPreparedPhoto& Take(int Index, WaitingFn&& Waiting) {
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FDone[static_cast<std::size_t>(Index)]) {
      FChanged.wait_for(lock, std::chrono::milliseconds(15));
      const int progress = FProgress[static_cast<std::size_t>(Index)].load(std::memory_order_relaxed);
      lock.unlock();
      Waiting(progress);
      lock.lock();
    }
    FTaken = Index + 1;
    FChanged.notify_all();
    return FResults[static_cast<std::size_t>(Index)];
  }

  // Ends the workers after the photos they are at; what they made stays to
  // be discarded.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FStopping = true;
    }
    FChanged.notify_all();
    for (std::thread& t : FThreads)
      if (t.joinable()) t.join();
  }

 private:
  void Work() {
    for (;;) {
      std::unique_lock<std::mutex> lock(FMutex);
      FChanged.wait(lock, [&] { return FStopping || FNext >= FCount || FNext < FTaken + FLookahead; });
      if (FStopping || FNext >= FCount) return;
      const int index = FNext++;
      lock.unlock();
      TPreparedPhoto result;
      readTimes(FPlan, index, result);
      const uint64_t need = BatchPhotoMemoryEstimate(FPlan, index);
      lock.lock();
      FChanged.wait(lock, [&] { return FStopping || FInFlight == 0 || FInUse + need <= FBudget; });
      if (FStopping) return;
      ++FInFlight;
      FInUse += need;
      lock.unlock();
      prepareCatching(FPlan, index, FProgress[static_cast<std::size_t>(index)], result);
      lock.lock();
      --FInFlight;
      FInUse -= need;
      FResults[static_cast<std::size_t>(index)] = std::move(result);
      FDone[static_cast<std::size_t>(index)] = true;
      lock.unlock();
      FChanged.notify_all();
    }
  }

  const TBatchPlan& FPlan;
  const int FCount;
  const uint64_t FBudget;
  const int FLookahead;
  std::vector<std::atomic<int>> FProgress;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<TPreparedPhoto> FResults;
  std::vector<bool> FDone;
  int FNext = 0;
  int FTaken = 0;
  int FInFlight = 0;
  uint64_t FInUse = 0;
  bool FStopping = false;
  std::vector<std::thread> FThreads;
};

}  // namespace

// --- the batch -------------------------------------------------------------------------

void TBatchProcessor::CommitPhoto(const TBatchPlan& Plan, int Index, TPreparedPhoto& Photo) {
  const TBatchItem& item = Plan.Items[static_cast<std::size_t>(Index)];
  for (const QString& note : Photo.Notes) FMessages.AddMessage(note);
  if (Photo.Error) std::rethrow_exception(Photo.Error);
  RunPhotoStep(TPhotoAction::Save, item.Target, [&] { CommitPreparedFile(Photo.File); });
  FProgressBase += 100 * int(Plan.Steps.size());
  FProgress.SetProgressPosition(FProgressBase);
  // The source keeps its times (the rewritten photo, or the original of a copy).
  if (Photo.TimesRead) RestoreFileTimes(item.Path, Photo.Times);
  FFileList.ReextractThumbnail(item.Path);
  FFileList.ReloadThumbnailCache();
}

TBatchOutcome TBatchProcessor::ProcessSelection(const QStringList& SelectedPaths,
                                                const TBatchSettings& Settings, std::vector<TPhotoStep> Steps) {
  const TBatchPlan plan = PlanBatch(SelectedPaths, Settings, std::move(Steps));
  const int count = int(plan.Items.size());

  // Everything that can be checked without touching a photo is checked
  // first, so that a refusal leaves files, list and message panel alone.
  const QString refusal = CheckBatchPlan(plan);
  if (!refusal.isEmpty()) {
    FPrompter.ShowMessage(QString(), refusal + nothingChanged(), mkWarning, mbsOK);
    return TBatchOutcome::Refused;
  }
  if (!AskBatchPlan(plan, FPrompter)) return TBatchOutcome::Cancelled;

  // From here the busy cursor shows; it goes back on every way out.
  TBusyScope busy(FProgress);

  // What an earlier, killed run left half-written beside the photos goes.
  {
    QStringList folders;
    for (const TBatchItem& item : plan.Items)
      if (!folders.contains(FolderPart(item.Path))) folders << FolderPart(item.Path);
    if (plan.Scales() && Settings.TargetMode == TBatchTargetMode::Copy && !folders.contains(Settings.CopyFolder))
      folders << Settings.CopyFolder;
    for (const QString& folder : folders) RemoveLeftovers(folder);
  }

  FMessages.ClearMessages();
  FProgress.SetProgressPosition(0);
  FProgressBase = 0;
  FProgress.SetProgressMax(count * 100 * int(plan.Steps.size()));

  // The renames are made durable once, for every folder written into, after
  // the last one (also when a photo failed: those before it stay done).
  std::set<std::string> committedFolders;
  struct FolderSync {
    std::set<std::string>& Folders;
    ~FolderSync() {
      for (const std::string& folder : Folders) SyncFolder(folder);
    }
  } folderSync{committedFolders};

  // A photo's buffers are freed and asked for again with every photo; a
  // worker thread's heap would hand them back to the system each time and
  // pay the page faults anew. They stay mapped for the batch (pictures up to
  // 32 MiB come from the heap, freed memory is kept up to 256 MiB) and go
  // back once it is over.
  static std::once_flag keepBuffers;
  std::call_once(keepBuffers, [] {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
  struct GiveBack {
    ~GiveBack() { ::malloc_trim(0); }
  } giveBack;
  {
    TPhotoPool pool(plan, FWorkers > 0 ? FWorkers : BatchDefaultWorkers());
    int shown = -1;
    for (int i = 0; i < count; ++i) {
      FProgress.SetStatusText(ProcessingStatusText(FileNamePart(plan.Items[static_cast<std::size_t>(i)].Path)));
      TPreparedPhoto& photo = pool.Take(i, [&](int Percent) {
        // The bar moves with the photo being waited for, as it would if
        // this thread did the work.
        if (FProgressBase + Percent != shown) {
          shown = FProgressBase + Percent;
          FProgress.SetProgressPosition(shown);
        }
        FProgress.ProcessPendingEvents();
      });
      if (photo.File.Pending()) committedFolders.insert(photo.File.Folder);
      CommitPhoto(plan, i, photo);
      shown = FProgressBase;
      // Also when the workers are ahead and nothing had to be waited for,
      // so that the window answers after every photo.
      FProgress.ProcessPendingEvents();
    }
  }
  for (const std::string& folder : committedFolders) SyncFolder(folder);
  committedFolders.clear();

  FFileList.RefreshPreview();
  if (FFileList.ShowsThumbnails())
    FFileList.ReloadThumbnailCache();
  else if (Settings.TargetMode == TBatchTargetMode::Rename)
    FFileList.RebuildList();
  else
    FFileList.RefreshFirstSelected();
  FProgress.SetProgressPosition(0);
  const QString summary = ProcessedSummaryText(count);
  FProgress.SetStatusText(summary);
  FMessages.AddMessage(summary);
  return TBatchOutcome::Done;
}
