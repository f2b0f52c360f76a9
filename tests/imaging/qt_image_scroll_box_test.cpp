// The image view: loading through the registry and the picture fallback,
// clearing, saving atomically, its events, and what it puts on the screen.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageWriter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <sys/stat.h>

#include "imaging/formats/bmp_dib.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "imaging/qt/imaging_qt.h"
#include "tests/imaging/core_test_format.h"
#include "tests/test_data.h"

namespace {

// Colours are packed as 0xRRGGBB, the form GetPixel returns and rgbOf produces.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

uint32_t rgbOf(QRgb c) { return uint32_t(qRed(c)) << 16 | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)); }

// An unopenable file gives an empty vector, so a missing file never equals any non-empty content.
std::vector<uint8_t> ReadAll(const QString& name) {
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  return std::vector<uint8_t>(b.begin(), b.end());
}

// Creates or truncates the file and writes the bytes exactly as given.
void WriteAll(const QString& name, const std::vector<uint8_t>& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A BMP file of the image, through the packed DIB.
void WriteBmp(const QString& name, const TDibGraphic& img) {
  TMemoryStream s;
  // The image goes through a packed DIB into real BMP bytes, so loading them exercises the view's
  // picture fallback.
  WriteBmpFileFromPackedDib(SaveToPackedDib(img), s);
  WriteAll(name, s.Bytes());
}

// 4 x 2 quadrants: red, green on top; blue, white below.
void Quadrants(TDibGraphic& img, TImageFormat format = ifRgb24) {
  img.NewImage(4, 2, format, nullptr, 0, 0);
  // Columns 0 to 1 form the left half and 2 to 3 the right half, so each quadrant is 2 x 1 pixels.
  for (int x = 0; x < 4; ++x) {
    img.SetPixel(x, 0, x < 2 ? kRed : kGreen);
    img.SetPixel(x, 1, x < 2 ? kBlue : kWhite);
  }
}

// Each test gets a fresh view, a temporary folder, the progress values in order and a count of
// OnNewGraphic calls.
class ViewTest : public ::testing::Test {
 protected:
  // Runs once for the suite: it registers TST for TTestGraphic, so the files from writeTestFile
  // load through the registry.
  static void SetUpTestSuite() {
    InstallImagingQtHooks();
    RegisterGraphicExtension("TST", "Test file", GraphicClassOf<TTestGraphic>());
  }
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Every progress value is appended in order, so tests can check the first value, the last
    // value or every step.
    view.OnReadWriteProgress = [this](void*, uint8_t p) { progress.push_back(p); };
    view.OnNewGraphic = [this](TDibGraphic*) { ++newGraphics; };
  }
  QString path(const char* name) const { return dir.filePath(name); }
  // Each array describes one image; the tests read its five bytes as width, height and red, green,
  // blue, so {3, 2, 255, 0, 0} is a 3 x 2 red image.
  QString writeTestFile(const char* name, std::initializer_list<std::array<uint8_t, 5>> images) {
    auto s = MakeTestFile(images);
    WriteAll(path(name), s->Bytes());
    return path(name);
  }
  // Hidden files are listed too, so a temporary file left over from a save would show up.
  std::vector<QString> folderEntries() const {
    std::vector<QString> names;
    for (const QString& n : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden)) names.push_back(n);
    return names;
  }

  QTemporaryDir dir;
  // The view under test; its handlers are set in SetUp.
  TImageScrollBox view;
  std::vector<int> progress;
  int newGraphics = 0;
};

}  // namespace

TEST_F(ViewTest, LoadsRegisteredFormatsAllFramesOrOne) {
  const QString name = writeTestFile("two.TST", {{3, 2, 255, 0, 0}, {5, 4, 0, 0, 255}});
  // Index 0 loads every image as frames: here two frames, with the first one shown, 3 pixels wide.
  view.LoadFromFile(name, 0);
  EXPECT_EQ(view.FileName(), name);
  ASSERT_NE(dynamic_cast<TTestGraphic*>(view.Graphic()), nullptr);
  EXPECT_EQ(view.Graphic()->FrameCount(), 2);
  EXPECT_EQ(view.Graphic()->Width(), 3);
  EXPECT_EQ(newGraphics, 1);

  progress.clear();
  // Index 2 loads only the second image, as a graphic with no frames, 5 pixels wide and blue.
  view.LoadFromFile(name, 2);
  ASSERT_FALSE(progress.empty());  // the reader reports to the view's handler
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(view.Graphic()->FrameCount(), 0);
  EXPECT_EQ(view.Graphic()->Width(), 5);
  EXPECT_EQ(view.Graphic()->GetPixel(0, 0), kBlue);

  view.SetFileName(QString());  // an empty name clears
  EXPECT_TRUE(view.Graphic()->Empty());
  view.SetFileName(name);  // any other loads image 1
  EXPECT_EQ(view.Graphic()->Width(), 3);
  EXPECT_EQ(view.FileName(), name);
}

TEST_F(ViewTest, PictureFallbackKeepsBmpDepthWithProgressSteps) {
  for (TImageFormat format : {ifRgb24, ifColor256, ifBlackWhite, ifColor16}) {
    SCOPED_TRACE(ImageFormatName(format));
    TDibGraphic img;
    Quadrants(img, format);
    WriteBmp(path("q.bmp"), img);
    progress.clear();
    view.LoadFromFile(path("q.bmp"), 0);
    // The picture fallback reports the fixed steps 0, 25, 90 and 100 for every BMP depth.
    EXPECT_EQ(progress, (std::vector<int>{0, 25, 90, 100}));
    // The result is a plain TDibGraphic that keeps the file's own depth.
    EXPECT_STREQ(view.Graphic()->ClassName(), "TDibGraphic");
    EXPECT_EQ(view.Graphic()->ImageFormat(), format);
    EXPECT_EQ(view.Graphic()->GetPixel(3, 1), img.GetPixel(3, 1));
    EXPECT_EQ(view.Graphic()->GetPixel(0, 0), img.GetPixel(0, 0));
  }
  // No progress without UseProgressEvent; a BMP signature is enough under another name.
  progress.clear();
  TFileStream stream(QFile::encodeName(path("q.bmp")).toStdString(), fmOpenRead);
  // The last argument, false, turns progress events off, which is why the progress list stays
  // empty.
  auto g = view.CreateGraphicFromStream(stream, "clipboard-data", 0, false);
  EXPECT_EQ(g->Width(), 4);
  EXPECT_TRUE(progress.empty());
}

TEST_F(ViewTest, IconBecomesTrueColourOnBlack) {
  QImage icon(2, 1, QImage::Format_ARGB32);
  icon.setPixel(0, 0, qRgba(255, 255, 255, 0));
  icon.setPixel(1, 0, qRgba(0, 0, 255, 255));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Skipped where Qt has no ICO writer.
  if (!QImageWriter(&buffer, "ico").write(icon)) GTEST_SKIP() << "no ICO writer in this Qt";
  const QByteArray& b = buffer.data();
  WriteAll(path("i.ico"), std::vector<uint8_t>(b.begin(), b.end()));
  view.LoadFromFile(path("i.ico"), 0);
  // Icon alpha is composed onto black: the transparent pixel reads 0 and the opaque blue pixel
  // stays blue.
  EXPECT_EQ(view.Graphic()->ImageFormat(), ifRgb24);
  EXPECT_EQ(view.Graphic()->GetPixel(0, 0), 0u);
  EXPECT_EQ(view.Graphic()->GetPixel(1, 0), kBlue);
}

TEST_F(ViewTest, PublicIconsLoadOrFailCleanly) {
  NPL_REQUIRE_TESTDATA();
  const QString folder = QString::fromStdString((npl_test::testdataDir() / "ico").string());
  int loaded = 0;
  QDirIterator it(folder, {"*.ico", "*.cur"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString name = it.next();
    // Each public icon or cursor either loads as 24-bit or throws. After a throw, the view shows
    // an empty graphic and has no file name.
    try {
      view.LoadFromFile(name, 0);
      EXPECT_EQ(view.Graphic()->ImageFormat(), ifRgb24) << name.toStdString();
      ++loaded;
    } catch (const Exception& e) {
      EXPECT_TRUE(view.Graphic()->Empty());
      EXPECT_TRUE(view.FileName().isEmpty());
    }
  }
  EXPECT_GT(loaded, 5);
}

TEST_F(ViewTest, FailedLoadLeavesAnEmptyGraphicAndNoFileName) {
  const QString good = writeTestFile("good.tst", {{2, 2, 0, 255, 0}});
  view.LoadFromFile(good, 0);
  // Recorded so the test can show that a failed load does not fire OnNewGraphic.
  const int before = newGraphics;

  // The reader fails: its exception passes on, the view shows an empty graphic.
  const QString bad = writeTestFile("bad.tst", {{0, 1, 0, 0, 0}});
  // The image has width 0, so the test reader throws, and its exception type reaches the caller
  // unchanged.
  EXPECT_THROW(view.LoadFromFile(bad, 0), ETestFormatError);
  ASSERT_NE(view.Graphic(), nullptr);
  EXPECT_TRUE(view.Graphic()->Empty());
  EXPECT_TRUE(view.FileName().isEmpty());
  EXPECT_EQ(newGraphics, before);
  // ... so a save afterwards cannot reach the file shown before.
  EXPECT_EQ(TTestGraphic::Live, 0);  // the failed reader's object was freed

  view.LoadFromFile(good, 0);
  // An unknown extension fails with that extension named in the message.
  WriteAll(path("junk.xyz"), {1, 2, 3, 4});
  try {
    view.LoadFromFile(path("junk.xyz"), 0);
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
  EXPECT_TRUE(view.Graphic()->Empty());
  EXPECT_TRUE(view.FileName().isEmpty());

  // A BMP signature with too few bytes after it fails as an invalid graphic, not as an open error.
  WriteAll(path("broken.bmp"), {'B', 'M', 0, 0});
  EXPECT_THROW(view.LoadFromFile(path("broken.bmp"), 0), EInvalidGraphic);

  // A file that cannot be opened changes nothing.
  view.LoadFromFile(good, 0);
  // Opening fails before anything is replaced, so the earlier name and the 2-pixel-wide image
  // remain.
  EXPECT_THROW(view.LoadFromFile(path("missing.tst"), 0), EFOpenError);
  EXPECT_EQ(view.FileName(), good);
  EXPECT_EQ(view.Graphic()->Width(), 2);
}

TEST_F(ViewTest, ClearEmptiesGraphicNameAndAnnotation) {
  view.LoadFromFile(writeTestFile("a.tst", {{2, 2, 0, 255, 0}, {1, 1, 0, 0, 0}}), 0);
  view.SetAnnotationText("note");
  QSignalSpy changed(&view, &TImageScrollBox::graphicChanged);
  TDibGraphic* before = view.Graphic();
  view.Clear();
  // Clear empties the same object in place. It emits graphicChanged once and counts as a new
  // graphic: one call from the load and one from Clear.
  EXPECT_EQ(view.Graphic(), before);
  EXPECT_TRUE(view.Graphic()->Empty());
  EXPECT_EQ(view.Graphic()->FrameCount(), 0);
  EXPECT_TRUE(view.FileName().isEmpty());
  EXPECT_TRUE(view.AnnotationText().isEmpty());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(newGraphics, 2);
}

TEST_F(ViewTest, SaveWritesThroughAFreshObjectAndReports) {
  TDibGraphic img;
  Quadrants(img);
  WriteBmp(path("q.bmp"), img);
  view.LoadFromFile(path("q.bmp"), 0);
  TImageScrollBox* sender = nullptr;
  TDibGraphic* saved = nullptr;
  // The handler receives the view and the object that will write; since this save targets .jpg, it
  // sets that writer's quality.
  view.OnBeforeSave = [&](TImageScrollBox* s, TDibGraphic* g) {
    sender = s;
    saved = g;
    static_cast<TJpegGraphic*>(g)->SaveQuality = 100;
  };
  progress.clear();
  view.SaveToFile(path("out.jpg"));
  EXPECT_EQ(sender, &view);
  ASSERT_NE(saved, nullptr);
  // After a successful save, the view's file name becomes the saved path.
  EXPECT_EQ(view.FileName(), path("out.jpg"));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);

  // Loading the file back with TJpegGraphic confirms that a 4 x 2 JPEG was written.
  TJpegGraphic back;
  back.LoadFromFile(QFile::encodeName(path("out.jpg")).toStdString());
  EXPECT_EQ(back.Width(), 4);
  EXPECT_EQ(back.Height(), 2);

  TMemoryStream stream;
  view.OnBeforeSave = nullptr;
  // Saving to a stream takes the extension without its dot and needs no file name; the test format
  // writes 7 bytes here.
  view.SaveToStream(stream, "tst");
  EXPECT_EQ(stream.Size(), 7);
}

TEST_F(ViewTest, SaveRefusesUnregisteredExtensionsBeforeTouchingTheFile) {
  view.LoadFromFile(writeTestFile("a.tst", {{2, 2, 0, 255, 0}}), 0);
  WriteAll(path("keep.bmp"), {1, 2, 3});
  // Both names are refused with the same message, which carries the extension with its dot, or
  // nothing when there is none.
  for (const char* name : {"keep.bmp", "noext"}) {
    try {
      view.SaveToFile(path(name));
      ADD_FAILURE() << name;
    } catch (const EDozazaruError& e) {
      const std::string ext = std::string(name) == "keep.bmp" ? ".bmp" : "";
      EXPECT_EQ(e.what(), "Graphic files of " + ext + " format are not supported or not registered");
    }
  }
  // keep.bmp keeps its bytes, no noext file appears and the file name stays unchanged, so the
  // refusal comes before any file is opened.
  EXPECT_EQ(ReadAll(path("keep.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(QFile::exists(path("noext")));
  EXPECT_EQ(view.FileName(), path("a.tst"));
}

TEST_F(ViewTest, FailingSaveLeavesTheOldFileUntouched) {
  const QString name = writeTestFile("photo.tst", {{9, 9, 1, 2, 3}});
  const std::vector<uint8_t> original = ReadAll(name);
  const std::vector<QString> entries = folderEntries();
  view.LoadFromFile(writeTestFile("other.tst", {{2, 2, 0, 255, 0}}), 0);
  const std::vector<QString> entriesAfterLoad = folderEntries();
  // FailWriteAfter = 2 makes the test writer throw during the save.
  view.OnBeforeSave = [](TImageScrollBox*, TDibGraphic* g) { static_cast<TTestGraphic*>(g)->FailWriteAfter = 2; };
  EXPECT_THROW(view.SaveToFile(name), ETestFormatError);
  // The target keeps its old bytes, so the failed write went elsewhere, and that file was removed.
  EXPECT_EQ(ReadAll(name), original);
  EXPECT_EQ(folderEntries(), entriesAfterLoad);  // no temporary file left
  EXPECT_EQ(view.FileName(), path("other.tst"));

  // A write-protected file is refused as it stands.
  view.OnBeforeSave = nullptr;
  // Mode 0444 makes the file read-only. The save then throws EFCreateError, and the bytes stay.
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
  EXPECT_THROW(view.SaveToFile(name), EFCreateError);
  EXPECT_EQ(ReadAll(name), original);
  ::chmod(QFile::encodeName(name).constData(), 0644);

  view.SaveToFile(name);  // and a good save replaces it
  EXPECT_NE(ReadAll(name), original);
}

TEST_F(ViewTest, ReadAheadGraphicIsShownInsteadOfReading) {
  auto ahead = std::make_unique<TDibGraphic>();
  ahead->NewImage(7, 3, ifRgb24, nullptr, 0, 0);
  TDibGraphic* raw = ahead.get();
  // The stored name differs from the loaded one only in case, and the read-ahead graphic is still
  // taken. The file does not exist, so the graphic cannot come from reading it.
  view.SetReadAhead(path("Next.JPG"), std::move(ahead));
  view.LoadFromFile(path("next.jpg"), 0);  // the file does not exist
  EXPECT_EQ(view.Graphic(), raw);
  EXPECT_EQ(view.FileName(), path("next.jpg"));
  EXPECT_TRUE(view.ReadAheadFileName().isEmpty());
  EXPECT_EQ(newGraphics, 1);
}

// --- on the screen --------------------------------------------------------------------

TEST_F(ViewTest, DrawsTheLoadedImageIntoTheWindow) {
  TDibGraphic img;
  Quadrants(img, ifColor256);
  WriteBmp(path("q.bmp"), img);
  view.resize(200, 100);
  view.SetBackgroundColor(Qt::black);
  // With FitEnlarges on, fitting may enlarge: the 4 x 2 image fills 200 x 100, fifty times larger,
  // which is 5000 %.
  view.SetFitEnlarges(true);
  view.show();
  // Waits until the window is exposed, so grab() returns painted pixels.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.LoadFromFile(path("q.bmp"), 0);

  // Fit to page: 4 x 2 becomes 200 x 100.
  QImage shot = view.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(200, 100));
  EXPECT_EQ(rgbOf(shot.pixel(10, 10)), kRed);
  EXPECT_EQ(rgbOf(shot.pixel(190, 10)), kGreen);
  EXPECT_EQ(rgbOf(shot.pixel(10, 90)), kBlue);
  EXPECT_EQ(rgbOf(shot.pixel(190, 90)), kWhite);
  EXPECT_DOUBLE_EQ(view.EffectiveZoomPercent(), 5000.0);

  // 100 %, centred: the 4 x 2 pixels in the middle, background around them.
  view.SetZoomPercent(100);
  shot = view.grab().toImage();
  // At 100 % the image is centred: (200-4)/2 = 98 and (100-2)/2 = 49.
  EXPECT_EQ(view.ImageRect(), QRect(98, 49, 4, 2));
  EXPECT_EQ(rgbOf(shot.pixel(98, 49)), kRed);
  EXPECT_EQ(rgbOf(shot.pixel(101, 50)), kWhite);
  EXPECT_EQ(rgbOf(shot.pixel(97, 49)), 0u);
  // ViewportToImage reverses that placement: (101,50) minus (98,49) is image pixel (3,1), the
  // white quadrant.
  EXPECT_EQ(view.ViewportToImage(QPoint(101, 50)), QPoint(3, 1));

  // Without centring, the image starts at the viewport's top-left corner.
  view.SetCentered(false);
  shot = view.grab().toImage();
  EXPECT_EQ(rgbOf(shot.pixel(0, 0)), kRed);

  // Clear redraws with nothing shown.
  view.Clear();
  shot = view.grab().toImage();
  // After Clear, only the black background is painted.
  EXPECT_EQ(rgbOf(shot.pixel(0, 0)), 0u);
}

TEST_F(ViewTest, ZoomScrollPanAndEndOfScroll) {
  TDibGraphic img;
  Quadrants(img);
  WriteBmp(path("q.bmp"), img);
  view.resize(100, 50);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.LoadFromFile(path("q.bmp"), 0);
  EXPECT_EQ(view.ZoomMode(), zmFitToPage);
  // The 4 x 2 image already fits the 100 x 50 window, and without FitEnlarges it stays at 100 %.
  EXPECT_DOUBLE_EQ(view.EffectiveZoomPercent(), 100.0);  // fits and does not enlarge

  // The value is clamped to 3200 %, which gives 128 x 64 and overflows the window, so the
  // horizontal bar gets a range.
  view.SetZoomPercent(10000);  // clamped to 3200: 128 x 64 in a 100 x 50 window
  EXPECT_DOUBLE_EQ(view.ZoomPercent(), 3200.0);
  EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);

  // Fit width scales the image to the window's width, leaving nothing to scroll horizontally.
  view.SetZoomMode(zmFitWidth);
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);

  view.SetZoomPercent(3200);
  view.SetScrollBarsVisible(false);
  EXPECT_FALSE(view.verticalScrollBar()->isVisible());
  view.SetMouseMode(mmPan);
  // Dragging from (50,50) to (30,40) in pan mode scrolls against the movement: 20 to the right and
  // 10 down, even with the bars hidden.
  QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(50, 50));
  // The move is built by hand so that it reports the left button held during the move.
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), QPointF(30, 40), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(view.viewport(), &move);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(30, 40));
  EXPECT_EQ(view.horizontalScrollBar()->value(), 20);
  EXPECT_EQ(view.verticalScrollBar()->value(), 10);

  std::vector<TScrollEnd> ends;
  QObject::connect(&view, &TImageScrollBox::scrolledPastEnd, [&](TScrollEnd e) { ends.push_back(e); });
  // Already at the bottom, a wheel step down (angle delta -120) cannot scroll further, so it emits
  // scrolledPastEnd with seBottom.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &down);
  EXPECT_EQ(ends, std::vector<TScrollEnd>{seBottom});
}

// The view (the preview, the viewer and the effects dialog) shows every
// orientation of the test corpus upright, and saving writes orientation 1.
TEST_F(ViewTest, EveryOrientationIsShownUpright) {
  NPL_REQUIRE_TESTDATA();
  const auto folder = npl_test::testdataDir() / "photos" / "exif-orientation-examples";
  if (!std::filesystem::exists(folder / "Landscape_1.jpg")) GTEST_SKIP() << "orientation examples missing";
  auto file = [&](int o) { return QString::fromStdString((folder / ("Landscape_" + std::to_string(o) + ".jpg")).string()); };
  TJpegGraphic upright;
  upright.LoadFromFile(file(1).toStdString());
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    view.LoadFromFile(file(o), 0);
    const TDibGraphic* g = view.Graphic();
    ASSERT_EQ(g->Width(), 1800);
    ASSERT_EQ(g->Height(), 1200);
    double sum = 0;
    // Samples every third row and every fifth byte of the 3 * 1800 bytes in a row, which is 400 by
    // 1080 samples, the divisor below. A mean difference under 6 allows for JPEG noise.
    for (int y = 0; y < 1200; y += 3)
      for (int x = 0; x < 3 * 1800; x += 5) sum += std::abs(int(g->ScanLine(y)[x]) - int(upright.ScanLine(y)[x]));
    EXPECT_LT(sum / (400.0 * 1080.0), 6.0);
  }
  // After loading and saving orientation 6, the saved file must be 1800 wide, marked with
  // orientation 1 and still carry its markers.
  view.LoadFromFile(file(6), 0);
  view.SaveToFile(path("saved.jpg"));
  TJpegGraphic saved;
  saved.LoadFromFile(path("saved.jpg").toStdString());
  EXPECT_EQ(saved.Width(), 1800);
  EXPECT_EQ(saved.PhotoOrientation(), 1);
  EXPECT_FALSE(saved.Markers.empty());
}
