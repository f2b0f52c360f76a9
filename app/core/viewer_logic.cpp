#include "core/viewer_logic.h"

#include "core/photo_errors.h"

#include "core/batch_transform.h"
#include "core/capture_date.h"
#include "core/catalogue_store.h"
#include "core/dib_graphic.h"
#include "core/file_times.h"
#include "formats/format_registry.h"
#include "formats/jpeg_graphic.h"
#include "ini_file.h"
#include "transforms/rotate_transform.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {
const QString kOptions = QStringLiteral("Options");
const QString kTop = QStringLiteral("PreviewTop");
const QString kLeft = QStringLiteral("PreviewLeft");
const QString kWidth = QStringLiteral("PreviewWidth");
const QString kHeight = QStringLiteral("PreviewHeight");
const QString kMaximized = QStringLiteral("PreviewMaximized");
const QString kFullScreen = QStringLiteral("PreviewFullScreen");
const QString kInterval = QStringLiteral("SlideShowInterval");
const QString kTip = QStringLiteral("FullScreenTip");

std::string nativePath(const QString& Path) { return QFile::encodeName(Path).toStdString(); }

// Closes the catalogue however the reading ends.
struct CatalogueCloser {
  TCatalogueStore& Store;
  ~CatalogueCloser() { Store.CloseCatalogue(); }
};
}  // namespace

int SlideShowSeconds(long long Seconds) { return int(std::clamp(Seconds, 1LL, 90LL)); }

TViewerSettings ReadViewerSettings(const TkxIniFile& Ini) {
  TViewerSettings s;
  s.Top = Ini.ReadInteger(kOptions, kTop, -1);
  s.Left = Ini.ReadInteger(kOptions, kLeft, -1);
  s.Width = Ini.ReadInteger(kOptions, kWidth, -1);
  s.Height = Ini.ReadInteger(kOptions, kHeight, -1);
  s.Maximized = Ini.ReadBool(kOptions, kMaximized, false);
  s.FullScreen = Ini.ReadBool(kOptions, kFullScreen, false);
  s.SlideShowInterval = SlideShowSeconds(Ini.ReadInteger(kOptions, kInterval, 5));
  s.FullScreenTip = Ini.ReadBool(kOptions, kTip, true);
  return s;
}

void WriteViewerSettings(TkxIniFile& Ini, const TViewerSettings& Settings) {
  if (Settings.Maximized) {
    Ini.WriteBool(kOptions, kMaximized, true);
  } else {
    Ini.WriteInteger(kOptions, kTop, Settings.Top);
    Ini.WriteInteger(kOptions, kLeft, Settings.Left);
    Ini.WriteInteger(kOptions, kWidth, Settings.Width);
    Ini.WriteInteger(kOptions, kHeight, Settings.Height);
    Ini.WriteBool(kOptions, kMaximized, false);
  }
  Ini.WriteBool(kOptions, kFullScreen, Settings.FullScreen);
  Ini.WriteInteger(kOptions, kInterval, SlideShowSeconds(Settings.SlideShowInterval));
}

bool PlacementOnScreen(const QRect& Bounds, const QList<QRect>& Screens) {
  const QRect titleBar(Bounds.left(), Bounds.top(), Bounds.width(), 30);
  for (const QRect& screen : Screens) {
    const QRect seen = titleBar.intersected(screen);
    if (seen.width() >= 40 && seen.height() >= 20) return true;
  }
  return false;
}

void WriteFullScreenTip(TkxIniFile& Ini, bool Show) { Ini.WriteBool(kOptions, kTip, Show); }

int ViewerStepRow(TViewerStep Step, int Current, const TViewerRows& Rows) {
  switch (Step) {
    case TViewerStep::First:
      return Rows.First();
    case TViewerStep::Last:
      return Rows.Last();
    case TViewerStep::Previous:
      return Current < 0 ? -1 : Rows.Previous(Current);
    case TViewerStep::Next:
      return Current < 0 ? -1 : Rows.Next(Current);
    case TViewerStep::SlideShow: {
      const int next = Current < 0 ? -1 : Rows.Next(Current);
      return next >= 0 ? next : Rows.First();
    }
  }
  return -1;
}

QString ImageSizeText(int Width, int Height) {
  return QString::number(Width) + QStringLiteral(" x ") + QString::number(Height);
}

QString ViewerDateTimeText(const timespec& Time) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(Time.tv_sec) * 1000 + Time.tv_nsec / 1000000);
  return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

TViewerPhotoTexts DescribeViewerPhoto(TCatalogueStore& Store, const QString& Name, const QString& Path) {
  TViewerPhotoTexts texts;
  const QString catalogue = Store.GetCatalogueFileName();
  bool dated = false;
  if (!catalogue.isEmpty() && QFileInfo::exists(catalogue)) {
    CatalogueCloser closer{Store};
    // A catalogue that cannot be read counts as none (reported once).
    const bool read = Store.GuardCatalogue([&] {
      if (Store.OpenCatalogue(false) && Store.Find(Name)) {
        texts.Description = Store.ReadDescription();
        if (HasCatalogueDate(Store.ReadDateTime())) {
          texts.Date = Store.ReadDateTimeText();
          dated = true;
        }
      } else {
        dated = true;  // no record: the panels stay empty
      }
    });
    if (read && dated) return texts;
    if (!read) texts = {};
  }
  // No catalogue, or a record never dated: the photo's own date, when it was taken.
  const QDateTime taken = PhotoCaptureDateTime(Path);
  if (taken.isValid()) texts.Date = taken.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  return texts;
}

void RotatePhotoInPlace(const QString& Path, const TDibGraphic& Shown, double Angle) {
  TFileTimes times;
  const bool timesRead = ReadFileTimes(Path, times);
  const QString name = QFileInfo(Path).fileName();
  std::unique_ptr<TDibGraphic> dest = CreateGraphicByExtension(nativePath(name));
  // A JPEG is turned from the file in the DCT domain where its size allows:
  // no loss, and its metadata stays as it was but for the orientation.
  const int whole = WholeRotationAngle(Angle);
  if (whole >= 0 && whole % 90 == 0 && dynamic_cast<TJpegGraphic*>(dest.get())) {
    const bool turned = RunPhotoStep(TPhotoAction::Rotate, Path, [&] {
      try {
        return TurnJpegFileLosslessly(nativePath(Path), nativePath(Path), whole / 90);
      } catch (const EJpegDamaged&) {
        throw EPhotoError(DamagedPhotoText(name));
      }
    });
    if (turned) {
      if (timesRead) RestoreFileTimes(Path, times);
      return;
    }
  }
  if (PhotoLoadedDamaged(Shown)) throw EPhotoError(DamagedPhotoText(name));
  // The turn starts from the picture as shown (upright).
  const TDibGraphic* from = &Shown;
  std::unique_ptr<TDibGraphic> upright;
  if (PhotoOrientation(Shown) != 1) {
    upright = Shown.createSameDib();
    upright->Assign(&Shown);
    CarryPhotoMetadata(Shown, *upright);
    TurnPhotoUpright(*upright);
    from = upright.get();
  }
  {
    TRotateTransform rotate;
    rotate.RotationAngle = Angle;
    RunPhotoStep(TPhotoAction::Rotate, Path, [&] { rotate.ApplyOnDest(*from, *dest); });
  }
  CarryPhotoMetadata(*from, *dest);
  KeepPhotoQuality(Shown, *dest);
  upright.reset();
  // temporary file in the same folder, then renamed
  RunPhotoStep(TPhotoAction::Save, Path, [&] { dest->SaveToFile(nativePath(Path)); });
  dest.reset();
  if (timesRead) RestoreFileTimes(Path, times);
}
