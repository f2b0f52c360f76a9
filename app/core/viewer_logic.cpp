#include "app/core/viewer_logic.h"

#include "app/core/photo_errors.h"

#include "app/core/capture_date.h"
#include "app/core/catalogue_store.h"
#include "app/core/photo_pipeline.h"
#include "components/ini_file.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/photo_metadata.h"
#include "platform/db/catalogue_date.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include "base/file_name_text.h"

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

QString ViewerDateText(const QDateTime& Time) { return Time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

QString ViewerDateTimeText(const timespec& Time) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(Time.tv_sec) * 1000 + Time.tv_nsec / 1000000);
  return ViewerDateText(t.toLocalTime());
}

TViewerPhotoTexts DescribeViewerPhoto(TCatalogueStore& Store, const QString& Name, const QString& Path) {
  TViewerPhotoTexts texts;
  const QString catalogue = Store.GetCatalogueFileName();
  if (!catalogue.isEmpty() && QFileInfo::exists(catalogue)) {
    CatalogueCloser closer{Store};
    bool dated = false;
    // A catalogue that cannot be read counts as none (reported once).
    const bool read = Store.GuardCatalogue([&] {
      if (Store.OpenCatalogue(false) && Store.Find(Name)) {
        texts.Description = Store.ReadDescription();
        if (HasCatalogueDate(Store.ReadDateTime())) {
          texts.Date = ViewerDateText(CatalogueDateToDateTime(Store.ReadDateTime()));
          dated = true;
        }
      }
    });
    if (read && dated) return texts;
    if (!read) texts = {};
  }
  // No record with a date: the photo's own date, when it was taken.
  const QDateTime taken = PhotoCaptureDateTime(Path);
  if (taken.isValid()) texts.Date = ViewerDateText(taken);
  return texts;
}

void RotatePhotoInPlace(const QString& Path, const TDibGraphic& Shown, double Angle) {
  RotatePhotoInPlace(Path, [&]() -> const TDibGraphic& { return Shown; }, Angle);
}

void RotatePhotoInPlace(const QString& Path, const std::function<const TDibGraphic&()>& ShownPicture,
                        double Angle) {
  // A JPEG is turned from the file in the DCT domain where its size allows:
  // no loss, and its metadata stays as it was but for the orientation.
  TPhotoJob job;
  job.Source = job.Target = Path;
  job.Steps = {LosslessTurnStep(Angle)};
  job.Action = TPhotoAction::Rotate;
  job.Loaded = ShownPicture;
  RunPhotoJob(job);
}

int ViewerFitNumerator(int StoredWidth, int StoredHeight, int ViewWidth, int ViewHeight) {
  if (StoredWidth < 1 || StoredHeight < 1 || ViewWidth < 1 || ViewHeight < 1) return 8;
  // The size the view fits a W x H picture to, as it rounds; never enlarged.
  auto fitted = [&](int w, int h, int& tw, int& th) {
    const double s = std::min({double(ViewWidth) / w, double(ViewHeight) / h, 1.0});
    tw = std::max(1, int(std::nearbyint(w * s)));
    th = std::max(1, int(std::nearbyint(h * s)));
  };
  // The orientation tag may turn the picture a quarter; the stored axes
  // must serve both ways, so each takes the larger of the two fits.
  int tw = 0, th = 0, turnedW = 0, turnedH = 0;
  fitted(StoredWidth, StoredHeight, tw, th);
  fitted(StoredHeight, StoredWidth, turnedW, turnedH);
  tw = std::max(tw, turnedH);
  th = std::max(th, turnedW);
  // Only the scales libjpeg-turbo decodes faster than in full (the others
  // take longer than the full decode). The view draws nearest neighbour, so
  // a decode at least the shown size shows no less than the full picture.
  for (int m : {1, 2, 4})
    if ((int64_t(StoredWidth) * m + 7) / 8 >= tw && (int64_t(StoredHeight) * m + 7) / 8 >= th) return m;
  return 8;
}

TViewerPicture LoadFittedViewerPicture(const QString& Path, int ViewWidth, int ViewHeight) {
  TViewerPicture result;
  const std::string name = NativePath(QFileInfo(Path).fileName());
  if (!FindGraphicClass(name)) return result;
  std::unique_ptr<TDibGraphic> graphic = CreateGraphicByExtension(name);
  auto* jpeg = dynamic_cast<TJpegGraphic*>(graphic.get());
  int storedW = 0, storedH = 0;
  bool gray = false;
  // A header that cannot be read is left to the full load to report.
  if (!jpeg || !ReadJpegStoredSize(NativePath(Path), storedW, storedH, gray) || gray) return result;
  const int m = ViewerFitNumerator(storedW, storedH, ViewWidth, ViewHeight);
  if (m >= 8) return result;
  jpeg->LoadScaleDenominator = 8;
  jpeg->LoadScaleNumerator = m;
  jpeg->LoadFromFile(NativePath(Path));
  // Shown upright, as the view shows every photo.
  const bool turned = npl::exif::OrientationSwapsAxes(PhotoOrientation(*jpeg));
  TurnPhotoUpright(*jpeg);
  result.Width = turned ? storedH : storedW;
  result.Height = turned ? storedW : storedH;
  result.Numerator = m;
  result.Graphic = std::move(graphic);
  return result;
}
