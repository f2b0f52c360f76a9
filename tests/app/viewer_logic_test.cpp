// The viewer's window-free part: its settings keys, the walk through the
// list, the status texts from catalogue or file times, and turning a photo
// in place.
#include "app/core/capture_date.h"
#include "app/core/catalogue_store.h"
#include "app/core/file_times.h"
#include "app/core/print_orders.h"
#include "app/core/viewer_logic.h"
#include "components/ini_file.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/photo_metadata.h"
#include "platform/db/catalogue_date.h"

#include <gtest/gtest.h>

#include <ctime>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "tests/exif_payload.h"

namespace {

std::string N(const QString& p) { return QFile::encodeName(p).toStdString(); }

// Left third red, the rest blue, so a turn shows in the pixels.
void MakePhoto(const QString& path, int w, int h) {
  TJpegGraphic g;
  g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) g.SetPixel(x, y, x < w / 3 ? 0xFF0000u : 0x0000FFu);
  g.SaveToFile(N(path));
}

void SetTimes(const QString& path, time_t seconds) {
  utimbuf t{};
  t.actime = seconds;
  t.modtime = seconds + 60;
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &t), 0);
}

class ViewerLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterImageFormats();
    ASSERT_TRUE(Dir.isValid());
    Folder = Dir.path();
    Store.SetCurrentFolder(Folder);
  }
  QTemporaryDir Dir;
  QString Folder;
  TCatalogueStore Store;
};

TEST(ViewerSettingsTest, DefaultsAndWhatIsWrittenWhenMaximizedOrNot) {
  QTemporaryDir dir;
  TkxIniFile ini(dir.path() + "/kxpxlum.ini");
  const TViewerSettings d = ReadViewerSettings(ini);
  EXPECT_EQ(d.Top, -1);
  EXPECT_EQ(d.Left, -1);
  EXPECT_EQ(d.Width, -1);
  EXPECT_EQ(d.Height, -1);
  EXPECT_FALSE(d.Maximized);
  EXPECT_FALSE(d.FullScreen);
  EXPECT_EQ(d.SlideShowInterval, 5);
  EXPECT_TRUE(d.FullScreenTip);

  TViewerSettings s;
  s.Top = 10, s.Left = 20, s.Width = 640, s.Height = 480, s.SlideShowInterval = 12;
  WriteViewerSettings(ini, s);
  EXPECT_EQ(ini.ReadString("Options", "PreviewTop", ""), "10");
  EXPECT_EQ(ini.ReadString("Options", "PreviewLeft", ""), "20");
  EXPECT_EQ(ini.ReadString("Options", "PreviewWidth", ""), "640");
  EXPECT_EQ(ini.ReadString("Options", "PreviewHeight", ""), "480");
  EXPECT_EQ(ini.ReadString("Options", "PreviewMaximized", ""), "0");
  EXPECT_EQ(ini.ReadString("Options", "PreviewFullScreen", ""), "0");
  EXPECT_EQ(ini.ReadString("Options", "SlideShowInterval", ""), "12");
  EXPECT_EQ(ini.ReadString("Options", "FullScreenTip", "none"), "none");

  // Maximized: the bounds of the normal window stay as they were.
  TViewerSettings m;
  m.Maximized = true, m.FullScreen = true, m.Top = 0, m.Width = 1920;
  WriteViewerSettings(ini, m);
  const TViewerSettings r = ReadViewerSettings(ini);
  EXPECT_EQ(r.Top, 10);
  EXPECT_EQ(r.Width, 640);
  EXPECT_TRUE(r.Maximized);
  EXPECT_TRUE(r.FullScreen);

  WriteFullScreenTip(ini, false);
  EXPECT_FALSE(ReadViewerSettings(ini).FullScreenTip);
}

TEST(ViewerSettingsTest, TheSlideIntervalIsBoundedToOneToNinetySeconds) {
  QTemporaryDir dir;
  TkxIniFile ini(dir.path() + "/kxpxlum.ini");
  // 0 would tick without pause, 3000000 s overflow the timer's milliseconds.
  const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {90, 90}, {91, 90}, {3000000, 90}};
  for (const auto& [stored, expected] : cases) {
    ini.WriteInteger("Options", "SlideShowInterval", stored);
    EXPECT_EQ(ReadViewerSettings(ini).SlideShowInterval, expected) << stored;
    TViewerSettings s;
    s.SlideShowInterval = stored;
    WriteViewerSettings(ini, s);
    EXPECT_EQ(ini.ReadInteger("Options", "SlideShowInterval", -1), expected) << stored;
  }
}

TEST(ViewerPlacementTest, APlaceOffEveryScreenIsNotTaken) {
  const QList<QRect> screens{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)};
  const struct {
    QRect Bounds;
    bool OnScreen;
  } rows[] = {
      {QRect(100, 100, 808, 627), true},
      {QRect(2000, 500, 808, 627), true},     // on the second screen
      {QRect(3300, 100, 808, 627), false},    // right of both
      {QRect(-790, 100, 808, 627), false},    // only 18 pixels of its top left of the first
      {QRect(100, 1070, 808, 627), false},    // below the first, left of the second's bottom
      {QRect(100, -40, 808, 627), false},     // the title bar above the screen
  };
  for (const auto& row : rows)
    EXPECT_EQ(PlacementOnScreen(row.Bounds, screens), row.OnScreen) << row.Bounds.x() << "," << row.Bounds.y();
  EXPECT_FALSE(PlacementOnScreen(QRect(0, 0, 800, 600), {}));
}

TEST(ViewerStepTest, StepsThroughTheRowsAndTheSlideShowWraps) {
  const TViewerRows three{[] { return 0; }, [] { return 2; }, [](int r) { return r < 2 ? r + 1 : -1; },
                          [](int r) { return r > 0 ? r - 1 : -1; }};
  struct Case {
    TViewerStep step;
    int current;
    int expected;
  };
  const Case cases[] = {
      {TViewerStep::First, 1, 0},     {TViewerStep::Last, 0, 2},      {TViewerStep::Next, 0, 1},
      {TViewerStep::Next, 2, -1},     {TViewerStep::Previous, 2, 1},  {TViewerStep::Previous, 0, -1},
      {TViewerStep::SlideShow, 1, 2}, {TViewerStep::SlideShow, 2, 0}, {TViewerStep::Next, -1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewerStepRow(c.step, c.current, three), c.expected) << int(c.step) << " from " << c.current;

  const TViewerRows empty{[] { return -1; }, [] { return -1; }, [](int) { return -1; }, [](int) { return -1; }};
  EXPECT_EQ(ViewerStepRow(TViewerStep::SlideShow, -1, empty), -1);
  EXPECT_EQ(ViewerStepRow(TViewerStep::First, -1, empty), -1);
}

TEST(ViewerTextsTest, SizeAndDateTexts) {
  EXPECT_EQ(ImageSizeText(1024, 768), "1024 x 768");
  const QDateTime local(QDate(2005, 3, 5), QTime(14, 7, 9));
  timespec t{};
  t.tv_sec = time_t(local.toSecsSinceEpoch());
  EXPECT_EQ(ViewerDateTimeText(t), "05.03.2005 14:07:09");
}

TEST_F(ViewerLogicTest, WithoutCatalogueTheFileTimeAndNoDescription) {
  const QString photo = Folder + "/a.jpg";
  MakePhoto(photo, 8, 6);
  const QDateTime written(QDate(2005, 3, 5), QTime(14, 7, 9));
  SetTimes(photo, time_t(written.toSecsSinceEpoch()) - 60);
  TFileTimes times;
  ASSERT_TRUE(ReadFileTimes(photo, times));
  const TViewerPhotoTexts texts = DescribeViewerPhoto(Store, "a.jpg", photo);
  // A photo without a capture date shows its last write.
  EXPECT_EQ(texts.Date, ViewerDateTimeText(times.LastWrite));
  EXPECT_EQ(texts.Date, "05.03.2005 14:07:09");
  EXPECT_TRUE(texts.Description.isEmpty());
  EXPECT_FALSE(QFile::exists(Folder + "/kxpxlum.abs"));  // looking creates no catalogue
}

TEST_F(ViewerLogicTest, WithCatalogueTheRecordElseThePhotosOwnDate) {
  MakePhoto(Folder + "/a.jpg", 8, 6);
  MakePhoto(Folder + "/b.jpg", 8, 6);
  const double date = DateTimeToCatalogueDate(QDateTime(QDate(2004, 7, 1), QTime(9, 30, 0)));
  ASSERT_TRUE(Store.OpenCatalogue(true));
  Store.Add("A.JPG", date, "Am Strand");
  Store.CloseCatalogue();

  // Keys ignore letter case.
  const TViewerPhotoTexts a = DescribeViewerPhoto(Store, "a.jpg", Folder + "/a.jpg");
  EXPECT_EQ(a.Date, "01.07.2004 09:30:00");  // the form of the photo's own date
  EXPECT_EQ(a.Description, "Am Strand");
  EXPECT_FALSE(Store.IsOpen());

  // No record: the date the photo has everywhere else.
  TFileTimes times;
  ASSERT_TRUE(ReadFileTimes(Folder + "/b.jpg", times));
  const TViewerPhotoTexts b = DescribeViewerPhoto(Store, "b.jpg", Folder + "/b.jpg");
  EXPECT_EQ(b.Date, ViewerDateTimeText(times.LastWrite));
  EXPECT_TRUE(b.Description.isEmpty());
  EXPECT_FALSE(Store.IsOpen());
}

TEST_F(ViewerLogicTest, ARecordNeverDatedShowsThePhotosOwnDate) {
  const QString photo = Folder + "/a.jpg";
  MakePhoto(photo, 8, 6);
  SetTimes(photo, time_t(QDateTime(QDate(2005, 3, 5), QTime(14, 6, 9)).toSecsSinceEpoch()));
  ASSERT_TRUE(Store.OpenCatalogue(true));
  Store.Add("a.jpg", 0, "Ohne Datum");
  Store.CloseCatalogue();
  TFileTimes times;
  ASSERT_TRUE(ReadFileTimes(photo, times));
  const TViewerPhotoTexts texts = DescribeViewerPhoto(Store, "a.jpg", photo);
  EXPECT_EQ(texts.Date, ViewerDateTimeText(times.LastWrite));
  EXPECT_FALSE(texts.Date.startsWith("30.12.1899"));
  EXPECT_EQ(texts.Description, "Ohne Datum");
  EXPECT_FALSE(Store.IsOpen());
}

TEST_F(ViewerLogicTest, ADamagedCatalogueCountsAsNoneAndIsReportedOnce) {
  const QString photo = Folder + "/a.jpg";
  MakePhoto(photo, 8, 6);
  {
    QFile f(Folder + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Katalog");
  }
  QStringList lines;
  Store.Faults().SetSink([&](const QString& line) { lines << line; });
  TFileTimes times;
  ASSERT_TRUE(ReadFileTimes(photo, times));
  for (int i = 0; i < 3; ++i) {
    const TViewerPhotoTexts texts = DescribeViewerPhoto(Store, "a.jpg", photo);
    EXPECT_EQ(texts.Date, ViewerDateTimeText(times.LastWrite));
    EXPECT_TRUE(texts.Description.isEmpty());
  }
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith("Der Katalog " + Folder + "/kxpxlum.abs kann nicht gelesen werden")) << lines[0].toStdString();
  EXPECT_FALSE(Store.IsOpen());
}

TEST_F(ViewerLogicTest, TurningRightThenLeftGivesTheFirstPictureAndKeepsTheTimes) {
  const QString photo = Folder + "/Urlaub 01.jpg";
  MakePhoto(photo, 30, 18);
  SetTimes(photo, 1100000000);

  auto load = [&] {
    auto g = std::make_unique<TJpegGraphic>();
    g->LoadFromFile(N(photo));
    return g;
  };
  auto first = load();
  // As in the viewer, the photo was read before it is turned.
  TFileTimes before;
  ASSERT_TRUE(ReadFileTimes(photo, before));
  EXPECT_EQ(before.LastWrite.tv_sec, 1100000060);
  RotatePhotoInPlace(photo, *first, 90.0);
  auto turned = load();
  EXPECT_EQ(turned->Width(), 18);
  EXPECT_EQ(turned->Height(), 30);
  // Turned clockwise, the red left third is now at the top.
  EXPECT_GT((turned->GetPixel(9, 2) >> 16) & 0xFF, 0x80u);
  EXPECT_GT(turned->GetPixel(9, 27) & 0xFF, 0x80u);

  // Reading the turned photo may move its access time on (relatime compares it with
  // the change time that restoring the times set), so the second turn keeps what it found.
  TFileTimes beforeSecond;
  ASSERT_TRUE(ReadFileTimes(photo, beforeSecond));
  RotatePhotoInPlace(photo, *turned, 270.0);
  TFileTimes after;
  ASSERT_TRUE(ReadFileTimes(photo, after));
  auto back = load();
  EXPECT_EQ(back->Width(), 30);
  EXPECT_EQ(back->Height(), 18);
  EXPECT_GT((back->GetPixel(2, 9) >> 16) & 0xFF, 0x80u);
  EXPECT_GT(back->GetPixel(27, 9) & 0xFF, 0x80u);

  EXPECT_EQ(after.LastWrite.tv_sec, before.LastWrite.tv_sec);
  EXPECT_EQ(after.LastAccess.tv_sec, beforeSecond.LastAccess.tv_sec);
  // No temporary file is left beside the photo.
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList({"Urlaub 01.jpg"}));
}

TEST_F(ViewerLogicTest, AnUnregisteredKindIsRefusedBeforeAnythingIsWritten) {
  TJpegGraphic shown;
  shown.NewImage(4, 4, ifRgb24, nullptr, 72, 72);
  const QString path = Folder + "/bild.xyz";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("original");
  }
  EXPECT_ANY_THROW(RotatePhotoInPlace(path, shown, 90.0));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "original");
}

// The scale a fitted view decodes a colour JPEG at: the smallest of the
// fast scales whose sides still cover the larger of the two fits (the
// orientation may turn the picture).
TEST(ViewerFitNumerator, PicksTheSmallestFastScaleThatCoversTheFit) {
  struct Case {
    int W, H, ViewW, ViewH, M;
  } cases[] = {
      {4000, 3000, 1280, 850, 4},  // a camera photo in a common window
      {3000, 4000, 1280, 850, 4},  // stored upright: the same scale
      {4000, 3000, 640, 425, 2},
      {1600, 1200, 200, 150, 1},   // exactly an eighth
      {1602, 1202, 400, 270, 2},
      {1600, 1200, 800, 600, 4},   // exactly half
      {1600, 1200, 801, 601, 8},   // a pixel more than half
      {4000, 3000, 4000, 3000, 8},
      {0, 3000, 1280, 850, 8},
      {4000, 3000, 0, 850, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ViewerFitNumerator(c.W, c.H, c.ViewW, c.ViewH), c.M) << c.W << "x" << c.H << " in " << c.ViewW << "x"
                                                                    << c.ViewH;
}

// Only a colour JPEG the view fits far smaller is decoded reduced, upright
// and with the full size it stands for; anything else is left to the full load.
TEST_F(ViewerLogicTest, AFittedLargeJpegIsDecodedReducedAndUpright) {
  auto make = [&](const QString& name, int orientation, bool gray) {
    TJpegGraphic g;
    g.NewImage(1602, 1202, gray ? ifGray256 : ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < 1202; ++y) std::memset(g.ScanLine(y), y & 0xFF, g.Width() * (gray ? 1 : 3));
    npl_test::ExifFields fields;
    fields.orientation = orientation;
    g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    g.SaveToFile(N(Folder + "/" + name));
    return Folder + "/" + name;
  };
  struct Case {
    QString Path;
    int ViewW, ViewH;
    int M, Width, Height, GraphicW, GraphicH;  // M 8: nothing decoded
  } cases[] = {
      {make("quer.jpg", 1, false), 400, 270, 2, 1602, 1202, 401, 301},
      {make("hoch.jpg", 6, false), 400, 270, 2, 1202, 1602, 301, 401},
      {Folder + "/quer.jpg", 1000, 800, 8, 0, 0, 0, 0},
      {make("grau.jpg", 1, true), 400, 270, 8, 0, 0, 0, 0},
      {make("jpeg.png", 1, false), 400, 270, 8, 0, 0, 0, 0},  // the view reads a .png as PNG
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    const TViewerPicture p = LoadFittedViewerPicture(c.Path, c.ViewW, c.ViewH);
    EXPECT_EQ(p.Numerator, c.M);
    ASSERT_EQ(bool(p.Graphic), c.M < 8);
    if (!p.Graphic) continue;
    EXPECT_EQ(p.Width, c.Width);
    EXPECT_EQ(p.Height, c.Height);
    EXPECT_EQ(p.Graphic->Width(), c.GraphicW);
    EXPECT_EQ(p.Graphic->Height(), c.GraphicH);
    EXPECT_EQ(PhotoOrientation(*p.Graphic), 1);
  }
  // A file that is no JPEG inside is left to the full load to report.
  QFile bad(Folder + "/kaputt.jpg");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("kein JPEG");
  bad.close();
  EXPECT_FALSE(LoadFittedViewerPicture(bad.fileName(), 400, 270).Graphic);
}

}  // namespace

// Where a photo's date is taken from the file, the camera's capture date
// wins over the file's last write: the viewer's status line, the
// catalogue's new records and the print order names. A date that is no date
// leaves the last write.
TEST_F(ViewerLogicTest, TheCaptureDateOfTheExifComesFirst) {
  auto photoWithDate = [&](const QString& path, const std::string& date) {
    TJpegGraphic g;
    g.NewImage(8, 6, ifRgb24, nullptr, 72, 72);
    npl_test::ExifFields fields;
    fields.dateTimeOriginal = date;
    g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    g.SaveToFile(N(path));
    SetTimes(path, time_t(QDateTime(QDate(2010, 1, 1), QTime(8, 0, 0)).toSecsSinceEpoch()));
  };
  const QString dated = Folder + "/a.jpg", undated = Folder + "/b.jpg";
  photoWithDate(dated, "2004:07:01 09:30:15");
  photoWithDate(undated, "0000:00:00 00:00:00");
  const QDateTime taken(QDate(2004, 7, 1), QTime(9, 30, 15));
  const QDateTime written(QDate(2010, 1, 1), QTime(8, 1, 0));

  EXPECT_EQ(PhotoCaptureDateTime(dated), taken);
  EXPECT_EQ(PhotoCaptureDateTime(undated), written);
  EXPECT_FALSE(PhotoCaptureDateTime(Folder + "/missing.jpg").isValid());
  // A FIFO named like a photo is no photo: its own time, never a wait for a writer.
  const QString fifo = Folder + "/c.jpg";
  ASSERT_EQ(::mkfifo(N(fifo).c_str(), 0600), 0);
  SetTimes(fifo, time_t(QDateTime(QDate(2010, 1, 1), QTime(8, 0, 0)).toSecsSinceEpoch()));
  EXPECT_EQ(PhotoCaptureDateTime(fifo), written);
  EXPECT_FALSE(ExifCaptureDateTime(fifo).isValid());
  EXPECT_EQ(DescribeViewerPhoto(Store, "a.jpg", dated).Date, "01.07.2004 09:30:15");
  EXPECT_EQ(DescribeViewerPhoto(Store, "b.jpg", undated).Date, "01.01.2010 08:01:00");
  EXPECT_DOUBLE_EQ(FileLastWriteDate(dated), DateTimeToCatalogueDate(taken));
  EXPECT_EQ(OrderStampText(FileLastWriteDateTime(dated)), "01-07-2004_09-30");
  EXPECT_EQ(OrderStampText(FileLastWriteDateTime(undated)), "01-01-2010_08-01");
}

// A camera keeps no summer time: a photo taken in the hour the local zone
// skips keeps that capture time, in the catalogue and the order names too.
TEST_F(ViewerLogicTest, ACaptureTimeInTheSkippedHourIsKept) {
  const bool hadZone = qEnvironmentVariableIsSet("TZ");
  const QByteArray oldZone = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  tzset();
  const QString photo = Folder + "/nacht.jpg";
  {
    TJpegGraphic g;
    g.NewImage(8, 6, ifRgb24, nullptr, 72, 72);
    npl_test::ExifFields fields;
    fields.dateTimeOriginal = "2024:03:31 02:30:00";
    g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    g.SaveToFile(N(photo));
  }
  const QDateTime taken = PhotoCaptureDateTime(photo);
  EXPECT_EQ(taken.date(), QDate(2024, 3, 31));
  EXPECT_EQ(taken.time(), QTime(2, 30));
  EXPECT_DOUBLE_EQ(FileLastWriteDate(photo), QDate(1899, 12, 30).daysTo(QDate(2024, 3, 31)) + 2.5 / 24);
  EXPECT_EQ(OrderStampText(FileLastWriteDateTime(photo)), "31-03-2024_02-30");
  if (hadZone)
    qputenv("TZ", oldZone);
  else
    qunsetenv("TZ");
  tzset();
}

TEST_F(ViewerLogicTest, ThePictureIsAskedForOnlyWhenTheFileCannotBeTurnedLosslessly) {
  struct Case {
    int Width, Height;
    int Asks;
  };
  // Whole blocks turn in the file itself; a partial block needs the picture.
  for (const Case c : {Case{32, 16, 0}, Case{30, 18, 1}}) {
    const QString photo = Folder + "/turn.jpg";
    MakePhoto(photo, c.Width, c.Height);
    TJpegGraphic shown;
    shown.LoadFromFile(N(photo));
    int asks = 0;
    RotatePhotoInPlace(
        photo,
        [&]() -> const TDibGraphic& {
          ++asks;
          return shown;
        },
        90.0);
    EXPECT_EQ(asks, c.Asks) << c.Width << "x" << c.Height;
    TJpegGraphic turned;
    turned.LoadFromFile(N(photo));
    EXPECT_EQ(turned.Width(), c.Height);
    EXPECT_EQ(turned.Height(), c.Width);
  }
}
