#include "app/core/photo_pipeline.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

#include "app/core/file_times.h"
#include "app/core/sepia_transform.h"
#include "base/file_name_text.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/photo_metadata.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/transforms/format_conversion.h"
#include "imaging/transforms/gray_transform.h"
#include "imaging/transforms/resize_transform.h"
#include "imaging/transforms/rotate_transform.h"
#include "imaging/transforms/stretch.h"

QString DamagedPhotoText(const QString& Name) {
  return QStringLiteral("Die Datei \"") + Name +
         QStringLiteral("\" ist beschädigt (unvollständige oder fehlerhafte Bilddaten) und wird "
                        "deshalb nicht verändert.");
}

QString DamagedSourceText(const QString& Name) {
  return QStringLiteral("Die Datei \"") + Name +
         QStringLiteral("\" ist beschädigt; die Kopie enthält nur den lesbaren Teil des Bildes.");
}

QString SkippedSegmentsText(const QString& Name, long Skipped) {
  return QStringLiteral("Die Datei \"") + Name +
         QStringLiteral("\" hat mehr Metadaten-Abschnitte, als übernommen werden: %1 davon fehlen im Ergebnis, "
                        "leere und unbekannte zuerst.")
             .arg(Skipped);
}

TPhotoStep ScaleStep(TPhotoSizeRule TargetSize) {
  TPhotoStep step;
  step.Kind = TPhotoStepKind::Scale;
  step.TargetSize = std::move(TargetSize);
  return step;
}

TPhotoStep TurnStep(double Angle) {
  TPhotoStep step;
  step.Kind = TPhotoStepKind::Turn;
  step.Angle = Angle;
  return step;
}

TPhotoStep LosslessTurnStep(double Angle) {
  TPhotoStep step = TurnStep(Angle);
  step.Kind = TPhotoStepKind::LosslessTurn;
  return step;
}

TPhotoStep EffectStep(TPhotoEffect Apply) {
  TPhotoStep step;
  step.Kind = TPhotoStepKind::Effect;
  step.Apply = std::move(Apply);
  return step;
}

namespace {

// How a step moves its pixels, done over the alpha as a picture of its own
// (Source's size, each alpha as a gray in true colour) into Moved; none:
// the pixels stay where they are (an effect changes colours only).
using TAlphaMove = std::function<void(const TDibGraphic& Alpha, TDibGraphic& Moved)>;

// The one road of transparency through a step: the alpha each pixel of
// Source is written with goes where the step takes the pixel (scaled by the
// same stretch, turned by the same turn), and Dest is arranged to be written
// with it. A key colour or an alpha table of the photo would mark other
// pixels once the colours have moved; where the result cannot say the
// alpha at all, it has no transparency.
void carryTransparency(const TDibGraphic& Source, TDibGraphic& Dest, const TAlphaMove& Move) {
  auto* png = dynamic_cast<TPngGraphic*>(&Dest);
  if (png == nullptr) return;
  const auto* from = dynamic_cast<const TPngGraphic*>(&Source);
  std::vector<uint8_t> alpha = from != nullptr ? from->PixelAlpha() : std::vector<uint8_t>();
  if (!alpha.empty() && Move) {
    TDibGraphic plane, moved;
    const int w = Source.Width(), h = Source.Height();
    plane.NewImage(w, h, ifRgb24, nullptr, 0, 0);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = plane.ScanLine(y);
      const uint8_t* a = alpha.data() + size_t(y) * size_t(w);
      for (int x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = a[x];
    }
    Move(plane, moved);
    alpha.clear();
    if (moved.Width() == Dest.Width() && moved.Height() == Dest.Height()) {
      alpha.resize(size_t(moved.Width()) * size_t(moved.Height()));
      for (int y = 0; y < moved.Height(); ++y) {
        const uint8_t* row = moved.ScanLine(y);
        for (int x = 0; x < moved.Width(); ++x) alpha[size_t(y) * size_t(moved.Width()) + size_t(x)] = row[3 * x];
      }
    }
  }
  png->CarryPixelAlpha(alpha);
}

}  // namespace

TPhotoEffect GrayscaleEffect() {
  return [](const TDibGraphic& Source, TDibGraphic& Dest, const TDozazaruProgressEvent& Progress) {
    TConvertToGrayTransform gray;
    gray.OnTransformProgress = Progress;
    gray.ApplyOnDest(Source, Dest);
    // Shown and saved as true colour with equal channels.
    TImageFormatTransform toRgb;
    toRgb.TargetFormat = ifRgb24;
    toRgb.Apply(Dest);
    carryTransparency(Source, Dest, nullptr);
  };
}

TPhotoEffect SepiaEffect(int Depth) {
  const uint8_t depth = static_cast<uint8_t>(std::clamp(Depth, 0, 255));
  return [depth](const TDibGraphic& Source, TDibGraphic& Dest, const TDozazaruProgressEvent& Progress) {
    TSepiaTransform sepia;
    sepia.OnTransformProgress = Progress;
    sepia.Depth = depth;
    sepia.ApplyCopy(Source, Dest);
    carryTransparency(Source, Dest, nullptr);
  };
}

namespace {

// The step's target size for the stored size, bounded to what an image may have.
void targetSizeOf(const TPhotoStep& Step, int StoredWidth, int StoredHeight, int& Width, int& Height) {
  Width = StoredWidth;
  Height = StoredHeight;
  if (Step.TargetSize) Step.TargetSize(StoredWidth, StoredHeight, Width, Height);
}

int quarterOrientation(double Angle) {
  const int whole = WholeRotationAngle(Angle);
  return whole >= 0 && whole % 90 == 0 ? npl::exif::QuarterTurnOrientation(whole / 90) : 0;
}

}  // namespace

void ApplyPhotoStep(const TPhotoStep& Step, const TDibGraphic& Source, TDibGraphic& Dest,
                    const TDozazaruProgressEvent& Progress) {
  switch (Step.Kind) {
    case TPhotoStepKind::Scale: {
      int w = 0, h = 0;
      targetSizeOf(Step, Source.Width(), Source.Height(), w, h);
      // Refused here, before anything is allocated; a size below 1 is left
      // to the transform, which names it.
      if (w >= 1 && h >= 1) CheckImageSize(w, h, BitsPerPixel(Source.ImageFormat()));
      TResizeTransform resize;
      resize.OnTransformProgress = Progress;
      resize.Resample = false;
      resize.TargetFormat = Source.ImageFormat();
      resize.NewWidth = w;
      resize.NewHeight = h;
      resize.ApplyOnDest(Source, Dest);
      carryTransparency(Source, Dest, [&](const TDibGraphic& Alpha, TDibGraphic& Moved) {
        Moved.NewImage(w, h, ifRgb24, nullptr, 0, 0);
        StretchDib(Alpha, Moved,
                   npl::ScalingStretchMode(Source.Width(), Source.Height(), BitsPerPixel(Source.ImageFormat())));
      });
      // The scaled photo keeps its orientation tag.
      CarryPhotoMetadata(Source, Dest);
      return;
    }
    case TPhotoStepKind::Turn:
    case TPhotoStepKind::LosslessTurn: {
      // The turn starts from the picture as it is shown and is written upright.
      const TDibGraphic* from = &Source;
      std::unique_ptr<TDibGraphic> upright;
      if (PhotoOrientation(Source) != 1) {
        upright = Source.createSameDib();
        upright->Assign(&Source);
        CarryPhotoMetadata(Source, *upright);
        TurnPhotoUpright(*upright);
        from = upright.get();
      }
      CarryPhotoMetadata(*from, Dest);
      KeepPhotoQuality(Source, Dest);
      TRotateTransform rotate;
      rotate.OnTransformProgress = Progress;
      rotate.RotationAngle = Step.Angle;
      rotate.ApplyOnDest(*from, Dest);
      carryTransparency(*from, Dest, [&](const TDibGraphic& Alpha, TDibGraphic& Moved) {
        TRotateTransform turn;  // corners it adds are white, i.e. opaque, as the colours' are
        turn.RotationAngle = Step.Angle;
        turn.ApplyOnDest(Alpha, Moved);
      });
      upright.reset();
      PhotoTurned(Dest, quarterOrientation(Step.Angle));
      return;
    }
    case TPhotoStepKind::Effect:
      if (Step.Apply) Step.Apply(Source, Dest, Progress);
      CarryPhotoMetadata(Source, Dest);
      return;
  }
}

bool SamePhotoFile(const QString& A, const QString& B) {
  if (A == B) return true;
  const QFileInfo fa(A), fb(B);
  if (QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath())) return true;
  // Links, bind mounts and folders of a case-insensitive file system: the
  // same inode.
  struct stat sa {}, sb {};
  return ::stat(NativeFileName(A).constData(), &sa) == 0 && ::stat(NativeFileName(B).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WritesOverPhoto(const TPhotoJob& Job) { return SamePhotoFile(Job.Source, Job.Target); }

namespace {

QString bareName(const QString& Path) { return QFileInfo(Path).fileName(); }

// A lossless turn of the photo's file where its format has one: the JPEG
// codec turns a picture of whole blocks in the DCT domain. True when done.
bool turnFileLosslessly(const TPhotoJob& Job, const TPhotoStep& Step, TPhotoResult& Result) {
  const int whole = WholeRotationAngle(Step.Angle);
  if (whole < 0 || whole % 90 != 0) return false;
  if (FindGraphicClass(NativePath(bareName(Job.Source))) != GraphicClassOf<TJpegGraphic>()) return false;
  long skipped = 0;
  const bool turned = RunPhotoStep(Job.Action, Job.Source, [&] {
    try {
      return PrepareJpegTurnLosslessly(NativePath(Job.Source), NativePath(Job.Target), whole / 90, Result.File,
                                       &skipped);
    } catch (const EJpegDamaged&) {
      throw EPhotoError(DamagedPhotoText(bareName(Job.Source)));
    }
  });
  if (turned && skipped > 0) Result.Notes << SkippedSegmentsText(bareName(Job.Source), skipped);
  return turned;
}

// The photo as the steps need it: a first scale step reads a JPEG at a
// reduced DCT scale where that still gives at least the target size (the
// stored size is what that step scales from), and keeps the orientation
// tag; a first turn reads the picture upright.
std::unique_ptr<TDibGraphic> loadPhoto(const TPhotoJob& Job, int& StoredWidth, int& StoredHeight) {
  return RunPhotoStep(Job.Action, Job.Source, [&] {
    try {
      const std::string nativeName = NativePath(bareName(Job.Source));
      std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(nativeName);
      if (!Job.Steps.empty() && Job.Steps.front().Kind == TPhotoStepKind::Scale) {
        const TScalingLoad load = LoadPhotoForScaling(
            *g, NativePath(Job.Source),
            [](int W, int H, int& TW, int& TH, const void* Context) {
              targetSizeOf(*static_cast<const TPhotoStep*>(Context), W, H, TW, TH);
            },
            &Job.Steps.front());
        StoredWidth = load.StoredWidth;
        StoredHeight = load.StoredHeight;
      } else {
        // A turn starts from the picture as it is shown: read that way at once.
        const bool turns = !Job.Steps.empty() && (Job.Steps.front().Kind == TPhotoStepKind::Turn ||
                                                  Job.Steps.front().Kind == TPhotoStepKind::LosslessTurn);
        if (turns) SetLoadUpright(*g, true);
        g->LoadFromFile(NativePath(Job.Source));
        StoredWidth = g->Width();
        StoredHeight = g->Height();
      }
      return g;
    } catch (const EJpegDamaged&) {
      // Refused whole (its scans would cost far more than its picture).
      throw EPhotoError(DamagedPhotoText(bareName(Job.Source)));
    }
  });
}

// The result of a failing job is left as far as it came (notes included);
// its file is discarded by the caller.
void preparePhotoJob(const TPhotoJob& Job, TPhotoResult& Result) {
  const bool writesOver = WritesOverPhoto(Job);
  int base = 0;  // the progress of the steps done
  const TDozazaruProgressEvent onProgress = [&](void*, uint8_t Percent) {
    if (Job.Progress) Job.Progress(base + int(Percent));
  };

  if (Job.Steps.size() == 1 && Job.Steps.front().Kind == TPhotoStepKind::LosslessTurn &&
      turnFileLosslessly(Job, Job.Steps.front(), Result)) {
    onProgress(nullptr, 100);
    return;
  }

  // The caller's picture is read, never changed: each step writes a new one.
  std::unique_ptr<TDibGraphic> owned;
  const TDibGraphic* current = nullptr;
  int storedW = 0, storedH = 0;
  const std::string className = NativePath(bareName(Job.Source));
  if (Job.Loaded) {
    // An unregistered format raises before the picture is asked for.
    CreateGraphicByExtension(className);
    current = &Job.Loaded();
    storedW = current->Width();
    storedH = current->Height();
  } else {
    owned = loadPhoto(Job, storedW, storedH);
    current = owned.get();
  }
  if (Job.CopyWhenSizeKept && !Job.Steps.empty() && Job.Steps.front().Kind == TPhotoStepKind::Scale) {
    int w = 0, h = 0;
    targetSizeOf(Job.Steps.front(), storedW, storedH, w, h);
    if (w == storedW && h == storedH) {
      Result.SizeKept = true;
      return;
    }
  }
  // A damaged photo is never written over; a copy of it is made with a note.
  if (PhotoLoadedDamaged(*current)) {
    if (writesOver) throw EPhotoError(DamagedPhotoText(bareName(Job.Source)));
    Result.Notes << DamagedSourceText(bareName(Job.Source));
  }
  if (const long skipped = PhotoSkippedMetadataSegments(*current))
    Result.Notes << SkippedSegmentsText(bareName(Job.Source), skipped);

  // Every result is an object of the photo's own class (className): a copy
  // keeps the photo's format.
  for (TPhotoStep step : Job.Steps) {
    if (step.Kind == TPhotoStepKind::Scale) {
      // The size comes from the stored picture, also when it was read smaller.
      int w = 0, h = 0;
      targetSizeOf(step, storedW, storedH, w, h);
      // A picture of our own that has the size already (a reduced JPEG
      // decode often has) is the result as it is: a 1:1 stretch is a copy.
      if (owned && w == current->Width() && h == current->Height()) {
        onProgress(nullptr, 100);
        base += 100;
        continue;
      }
      step.TargetSize = [w, h](int, int, int& W, int& H) {
        W = w;
        H = h;
      };
    }
    std::unique_ptr<TDibGraphic> dest = CreateGraphicByExtension(className);
    RunPhotoStep(Job.Action, Job.Source, [&] { ApplyPhotoStep(step, *current, *dest, onProgress); });
    owned = std::move(dest);  // the step's source is freed here
    current = owned.get();
    storedW = current->Width();
    storedH = current->Height();
    base += 100;
  }

  if (!owned) {  // no step: the caller's picture written as it is
    owned = CreateGraphicByExtension(className);
    owned->Assign(current);
    CarryPhotoMetadata(*current, *owned);
  }
  RunPhotoStep(TPhotoAction::Save, Job.Target, [&] {
    Result.File = PrepareFileAtomically(
        NativePath(Job.Target), [&](TStream& stream) { owned->SaveToStream(stream); }, Job.Mode);
  });
}

}  // namespace

void PreparePhotoJob(const TPhotoJob& Job, TPhotoResult& Result) {
  try {
    preparePhotoJob(Job, Result);
  } catch (...) {
    DiscardPreparedFile(Result.File);
    throw;
  }
}

TPhotoResult RunPhotoJob(const TPhotoJob& Job) {
  // Before the photo is read at all: reading may move its access time on.
  TFileTimes times;
  const bool timesRead = ReadFileTimes(Job.Source, times);
  TPhotoResult result;
  PreparePhotoJob(Job, result);
  if (result.File.Pending()) {
    RunPhotoStep(TPhotoAction::Save, Job.Target, [&] { CommitPreparedFile(result.File); });
    SyncFolder(result.File.Folder);
  }
  if (timesRead) RestoreFileTimes(Job.Source, times);
  return result;
}

QStringList SavePhotoResult(const QString& Source, const QString& Target, const TDibGraphic& Loaded,
                            const std::function<void(TStream& Stream)>& Writer) {
  const bool writesOver = SamePhotoFile(Source, Target);
  QStringList notes;
  if (PhotoLoadedDamaged(Loaded)) {
    if (writesOver) throw EPhotoError(DamagedPhotoText(bareName(Source)));
    notes << DamagedSourceText(bareName(Source));
  }
  // A picture the user edited and saved: the file carries the time of the
  // save, also when it replaces the photo.
  RunPhotoStep(TPhotoAction::Save, Target, [&] { WriteFileAtomically(NativePath(Target), Writer); });
  return notes;
}
