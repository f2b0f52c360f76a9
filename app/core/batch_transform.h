// The batch commands "Skalieren", "Rechts drehen" and "Links drehen" over
// the photos selected in the file list, without a window: the main window
// reads its settings panel into a TBatchSettings value, hands over the
// selected paths and implements the file-list interface below and the
// command seams (command_seams.h); tests and the benchmark script them.
//
//   TBatchProcessor batch(prompter, progress, fileList, messages);
//   RunShowingErrors([&] { batch.ResizeSelection(selectedPaths, settings); });
//
// A file that fails (unknown extension, unreadable or corrupt photo, target
// that cannot be written) ends the batch at that file with the exception
// passed on to the caller, which shows its message once; the files before it
// stay processed, the failing one and those after it are unchanged, and the
// progress bar, status text and message panel keep their last state.
//
// The photos are decoded, transformed and written to temporary files beside
// their targets by a pool of worker threads; the calling thread puts them
// into place strictly in selection order (rename, file times, thumbnail,
// progress), so that what the user sees is what a batch of one photo after
// the other shows, only sooner. While it waits for a worker it lets the
// window repaint (TCommandProgressSink::ProcessPendingEvents).
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "app/core/command_seams.h"  // TCommandPrompter, TCommandProgressSink, TCommandMessageLog
#include "app/core/file_times.h"
#include "app/core/photo_pipeline.h"  // TPhotoStep, the damaged photo's texts
#include "imaging/core/stream.h"  // TPreparedFile

// What the batch asks of the file list and the preview.
class TBatchFileList {
 public:
  virtual ~TBatchFileList() = default;
  // Re-extracts one file's thumbnail (also when its last-write time is unchanged).
  virtual void ReextractThumbnail(const QString& Path) = 0;
  // Reloads the shown folder's thumbnail cache file.
  virtual void ReloadThumbnailCache() = 0;
  // Rebuilds the list keeping its selection (new copies appear).
  virtual void RebuildList() = 0;
  // Refreshes the first selected item of the list.
  virtual void RefreshFirstSelected() = 0;
  // True when the list's view style shows thumbnails.
  virtual bool ShowsThumbnails() const = 0;
  // The main window's RefreshPreview.
  virtual void RefreshPreview() = 0;
};

// rbOriginal, rbCopy, rbRename.
enum class TBatchTargetMode { Original, Copy, Rename };

// The settings panel as the batch reads it once per command.
struct TBatchSettings {
  int Percent = 100;                                     // edPercent
  TBatchTargetMode TargetMode = TBatchTargetMode::Original;
  QString CopyFolder;                                    // edFolder (an absolute path)
  QString Mask = QStringLiteral("%f");                   // edMask
  int ZeroFill = 0;                                      // edZeros
  int StartNumber = 1;                                   // edStartAt
  QString CurrentFolder;                                 // the folder selected in the tree
};

// How a command ended without an error.
enum class TBatchOutcome {
  Done,       // every selected file processed, summary written
  Cancelled,  // a question was not answered with Yes: nothing changed
  Refused,    // a warning stopped the command before anything was touched
};

// The texts of the batch.
namespace batch_texts {
extern const char* const OverwriteHeadline;  // "Achtung - Dateien werden überschrieben!"
extern const char* const OverwriteText;      // "Die zu verarbeitenden ... trotzdem durchführen?"
extern const char* const ModifyHeadline;     // "Achtung - Dateien werden verändert!"
extern const char* const ModifyText;         // "Eine Skalierung ... trotzdem durchführen?"
}  // namespace batch_texts

// "Verarbeite " + Name + "...".
QString ProcessingStatusText(const QString& Name);
// "1 Datei verarbeitet.", "3 Dateien verarbeitet.", "0 Datei verarbeitet.".
QString ProcessedSummaryText(int Count);

// Round(Size x Percent / 100.0): the product in 64 bits, the division in
// floating point, an exact half to the even neighbour (25 at 50 % gives 12,
// 35 gives 18).
int64_t ScaledSize(int64_t Size, int Percent);

// --- the batch in its steps ----------------------------------------------------

// One photo of a batch: the selected file and where its result goes.
struct TBatchItem {
  QString Path;    // full path of the selected photo
  QString Target;  // the file written: Path itself in the in-place modes
};

// A command made concrete: what is done, to which photos, written where.
struct TBatchPlan {
  std::vector<TPhotoStep> Steps;  // done to every photo, in this order
  TBatchSettings Settings;
  std::vector<TBatchItem> Items;  // list order
  // A scale step: the target mode applies and the command asks first.
  bool Scales() const;
};

// The scale step of the batch: each side Round(side x Percent / 100)
// (ScaledSize), of the stored picture.
TPhotoStep BatchScaleStep(int Percent);

// The targets of SelectedPaths for Steps: with a scale step the copy
// folder, the rename rule's name in the photo's folder or the photo itself
// (Settings.TargetMode); without one the photo itself.
TBatchPlan PlanBatch(const QStringList& SelectedPaths, const TBatchSettings& Settings,
                     std::vector<TPhotoStep> Steps);
// Why the plan cannot run (a warning naming the file, without the closing
// "nothing changed" sentence), or an empty text when it can. Touches nothing.
QString CheckBatchPlan(const TBatchPlan& Plan);
// The questions of the plan (scaling only); true when the batch may go on,
// that is when every question was answered Yes.
bool AskBatchPlan(const TBatchPlan& Plan, TCommandPrompter& Prompter);

// One photo processed up to the rename: its result lies in a temporary file
// beside the target (or nowhere, on failure).
struct TPreparedPhoto {
  TPreparedFile File;
  bool TimesRead = false;  // the source's times, read before it was opened
  TFileTimes Times;
  QStringList Notes;        // lines for the message panel (a damaged source)
  std::exception_ptr Error;  // the photo's failure, worded for the user
};

// The pool's size: one worker per core.
int BatchDefaultWorkers();
// The memory the photos in flight may take: 1 GiB or a quarter of the
// memory, whichever is smaller.
uint64_t BatchMemoryBudget();
// What processing the photo at Path is expected to need in memory (source,
// result and the transform's work, from the stored size where the header
// tells it).
uint64_t BatchPhotoMemoryEstimate(const TBatchPlan& Plan, int Index);

class TBatchProcessor {
 public:
  TBatchProcessor(TCommandPrompter& Prompter, TCommandProgressSink& Progress, TBatchFileList& FileList,
                  TCommandMessageLog& Messages);

  // The batch of Steps over SelectedPaths (full paths, list order), into
  // the targets PlanBatch gives. Throws the failing file's exception (see
  // the top of this file).
  TBatchOutcome ProcessSelection(const QStringList& SelectedPaths, const TBatchSettings& Settings,
                                 std::vector<TPhotoStep> Steps);
  // ProcessSelection(scale by Settings.Percent): acResizeExecute, Ctrl+S.
  TBatchOutcome ResizeSelection(const QStringList& SelectedPaths, const TBatchSettings& Settings);
  // ProcessSelection(the lossless turn by Angle degrees clockwise, over the
  // photo itself): acRotateRightExecute (90, Ctrl+R), acRotateLeftExecute
  // (270, Ctrl+L).
  TBatchOutcome RotateSelection(const QStringList& SelectedPaths, const TBatchSettings& Settings,
                                int Angle);

  // Progress of the transforms finished in this command (100 each).
  int ProgressBase() const { return FProgressBase; }

  // The number of worker threads; 0 (the default) is BatchDefaultWorkers().
  void SetWorkers(int Count) { FWorkers = Count; }

 private:
  // Puts photo Index of Plan into place on the calling thread.
  void CommitPhoto(const TBatchPlan& Plan, int Index, TPreparedPhoto& Photo);

  TCommandPrompter& FPrompter;
  TCommandProgressSink& FProgress;
  TBatchFileList& FFileList;
  TCommandMessageLog& FMessages;
  int FProgressBase = 0;
  int FWorkers = 0;
};
