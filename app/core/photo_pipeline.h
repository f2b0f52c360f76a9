// The one road of a photo from its file to a written file, taken by the
// batch, the viewer's turn, the mail copies and the effects dialog:
//
//   load    upright as its orientation says; a JPEG that is only to be
//           scaled down is decoded at a reduced DCT scale;
//   steps   scale, turn, an effect; or the lossless turn of a JPEG file,
//           which needs no decoding at all;
//   save    the photo's metadata carried over, written to a temporary file
//           beside the target and renamed into place; a photo a job writes
//           over keeps its last-access and last-write times (the save of a
//           picture made elsewhere, SavePhotoResult, takes the time of the
//           save).
//
// A photo whose data is damaged is never written over (DamagedPhotoText); a
// copy of it is made from the readable part, with a note (DamagedSourceText).
// Failures raise EPhotoError worded for the user, naming the photo.
//
//   TPhotoJob job;
//   job.Source = job.Target = Path;
//   job.Steps = {LosslessTurnStep(90)};
//   RunPhotoJob(job);
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "app/core/photo_errors.h"
#include "imaging/core/image_types.h"  // TDozazaruProgressEvent
#include "imaging/core/stream.h"  // TPreparedFile

class TDibGraphic;

// The stop at a damaged photo that was to be written over, and the note
// about a damaged photo of which a copy was made; both name the file.
QString DamagedPhotoText(const QString& Name);
QString DamagedSourceText(const QString& Name);
// The note about a photo with more metadata segments than a written photo
// carries (Skipped of them left out).
QString SkippedSegmentsText(const QString& Name, long Skipped);

// The size a scale step gives a photo of the stored size.
using TPhotoSizeRule = std::function<void(int StoredWidth, int StoredHeight, int& Width, int& Height)>;
// An effect over the whole picture, from Source into Dest.
using TPhotoEffect =
    std::function<void(const TDibGraphic& Source, TDibGraphic& Dest, const TDozazaruProgressEvent& Progress)>;

enum class TPhotoStepKind {
  Scale,         // to the size TargetSize gives (area average, in the photo's own pixel format)
  Turn,          // clockwise by Angle degrees, from the picture as shown; written upright
  LosslessTurn,  // the file turned by Angle (a multiple of 90) where its format can do so without
                 // decoding (a JPEG made of whole blocks), else as Turn; the only step of its job
  Effect,        // Apply over the picture
};

struct TPhotoStep {
  TPhotoStepKind Kind = TPhotoStepKind::Scale;
  TPhotoSizeRule TargetSize;  // Scale
  double Angle = 0;           // Turn, LosslessTurn
  TPhotoEffect Apply;         // Effect
};

TPhotoStep ScaleStep(TPhotoSizeRule TargetSize);
TPhotoStep TurnStep(double Angle);
TPhotoStep LosslessTurnStep(double Angle);
TPhotoStep EffectStep(TPhotoEffect Apply);

// The effects of the effects dialog: a grayscale picture stored as true
// colour with equal channels, and the sepia toning of the given depth.
TPhotoEffect GrayscaleEffect();
TPhotoEffect SepiaEffect(int Depth);

// Runs one picture step from Source into Dest (a fresh object of the
// written class); Dest takes Source's metadata. Scale and Effect keep the
// orientation tag; a turn starts from the picture as shown (Source itself
// is left as it is) and leaves Dest upright. A LosslessTurn runs here as
// Turn. Raises the library's own exceptions.
void ApplyPhotoStep(const TPhotoStep& Step, const TDibGraphic& Source, TDibGraphic& Dest,
                    const TDozazaruProgressEvent& Progress = nullptr);

struct TPhotoJob {
  QString Source;  // the photo's file
  QString Target;  // the file written; Source itself when the photo is written over
  std::vector<TPhotoStep> Steps;
  // What a failing load or step says could not be done ("skaliert", "gedreht").
  TPhotoAction Action = TPhotoAction::Scale;
  // The picture the caller has loaded already (upright), used instead of
  // loading Source; asked for only when a step needs the pixels.
  std::function<const TDibGraphic&()> Loaded;
  // A first scale step that keeps the stored size writes nothing: the
  // result says SizeKept and the caller copies the file as it is.
  bool CopyWhenSizeKept = false;
  // The written file's permission bits; -1: an existing target keeps its
  // own, a new one gets the default.
  int Mode = -1;
  // The job's progress, 0 to 100 for each step in turn (so 0 to 100 x the
  // number of steps).
  std::function<void(int Percent)> Progress;
};

struct TPhotoResult {
  TPreparedFile File;    // the result beside Target, not yet in place
  QStringList Notes;     // a damaged source of a copy, metadata left out
  bool SizeKept = false;  // see CopyWhenSizeKept; nothing was written
};

// True when the job writes over its own photo.
bool WritesOverPhoto(const TPhotoJob& Job);

// Loads the photo, runs the steps and writes the result to a flushed
// temporary file beside the target (Result.File), for the caller to commit:
// several photos are prepared on worker threads and committed in order.
// Safe on any thread. Raises worded for the user, leaving nothing on disk
// and the notes made up to the failure in Result.
void PreparePhotoJob(const TPhotoJob& Job, TPhotoResult& Result);

// PreparePhotoJob, then the result put into place (File no longer
// pending), its folder synced and the photo's times set back to what they
// were before it was read.
TPhotoResult RunPhotoJob(const TPhotoJob& Job);

// The save alone, for a picture made elsewhere (the effects dialog shows its
// result before it is saved): Loaded is the photo Source as it was loaded.
// Refused when Loaded is damaged and Target is the photo itself; otherwise
// Writer fills the new file, which replaces Target atomically and carries
// the time of the save, also over the photo. Returns the notes (a damaged
// source).
QStringList SavePhotoResult(const QString& Source, const QString& Target, const TDibGraphic& Loaded,
                            const std::function<void(TStream& Stream)>& Writer);

// True when both paths name one file: the same path, or links and "x/../x"
// that lead to it.
bool SamePhotoFile(const QString& A, const QString& B);
