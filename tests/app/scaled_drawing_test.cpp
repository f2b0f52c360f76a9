// Photos drawn whole and at device pixels whatever the desktop's scale:
// CTest runs this once as it is and once each with QT_SCALE_FACTOR 1.25, 1.5
// and 2. A wide and a tall photo, each with a red band along its right edge
// and a blue one along its bottom, in the preview and in the viewer (F9),
// windowed and in full screen: the last device column and row of the shown
// picture are the bands', and every device column (or row) of the picture
// shows a source line of its own, which no picture drawn in logical pixels
// and then enlarged can do.
#include "app/dia_show.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace {

// Body pixels carry their column (ForColumns) or row in red and blue and a
// green of 200, so no body pixel is taken for a band.
uint32_t BodyColour(int x, int y, bool forColumns) {
  const int n = forColumns ? x : y;
  return uint32_t(n & 255) << 16 | 200u << 8 | uint32_t((n >> 8) & 255);
}

void FillPhoto(TDibGraphic& g, int w, int h, bool forColumns) {
  g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
  const int band = std::max(4, w / 40), bottomBand = std::max(4, h / 40);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = g.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      uint32_t c = BodyColour(x, y, forColumns);
      if (x >= w - band) c = 0xFF0000u;
      if (y >= h - bottomBand) c = 0x0000FFu;
      row[3 * x] = uint8_t(c);
      row[3 * x + 1] = uint8_t(c >> 8);
      row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
}

bool Reddish(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }
bool Bluish(QRgb c) { return qBlue(c) > 200 && qGreen(c) < 80 && qRed(c) < 80; }

struct Shot {
  QImage image;    // the view's window in device pixels
  QRect picture;   // where the picture stands in it, in device pixels
  double ratio = 1;
};

Shot Grab(TImageScrollBox* view) {
  Shot s;
  s.ratio = view->viewport()->devicePixelRatioF();
  s.image = view->viewport()->grab().toImage();
  const QRect r = view->ImageRect();
  const int left = int(std::lround(r.left() * s.ratio)), top = int(std::lround(r.top() * s.ratio));
  const int right = int(std::lround((r.left() + r.width()) * s.ratio));
  const int bottom = int(std::lround((r.top() + r.height()) * s.ratio));
  s.picture = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & s.image.rect();
  return s;
}

// Why the shot does not show the picture whole; empty when it does.
std::string NotWhole(const Shot& s) {
  if (s.picture.width() < 20 || s.picture.height() < 20) return "the picture is hardly shown";
  const int midY = s.picture.top() + s.picture.height() / 2, midX = s.picture.left() + s.picture.width() / 3;
  std::string why;
  if (!Reddish(s.image.pixel(s.picture.right(), midY)))
    why += "last column not drawn (x " + std::to_string(s.picture.right()) + " of " +
           std::to_string(s.image.width()) + "); ";
  if (!Bluish(s.image.pixel(midX, s.picture.bottom())))
    why += "last row not drawn (y " + std::to_string(s.picture.bottom()) + " of " +
           std::to_string(s.image.height()) + "); ";
  return why;
}

// The share of device columns (or rows) along the middle of the body that
// show a source line of their own.
double OwnLines(const Shot& s, bool columns) {
  std::set<std::pair<int, int>> seen;
  int count = 0;
  const QRect r = s.picture;
  const int n = columns ? r.width() : r.height();
  for (int i = 0; i < n * 9 / 10; ++i) {
    const QRgb c = columns ? s.image.pixel(r.left() + i, r.top() + r.height() / 3)
                           : s.image.pixel(r.left() + r.width() / 3, r.top() + i);
    seen.insert({qRed(c), qBlue(c)});
    ++count;
  }
  return count ? double(seen.size()) / count : 0;
}

class ScaledDrawingTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
    TPngGraphic png;
    FillPhoto(png, 1600, 686, true);
    png.SaveToFile(QFile::encodeName(Photos + "/breit.png").toStdString());
    FillPhoto(png, 686, 1600, false);
    png.SaveToFile(QFile::encodeName(Photos + "/hoch.png").toStdString());
  }
  void TearDown() override {
    DiaShow.reset();
    Window.reset();
  }

  void Select(const QString& name) {
    QAbstractItemView* view = Parts(*Window).lvFiles->currentView();
    const QModelIndex index = Parts(*Window).lvFiles->model()->index(Parts(*Window).lvFiles->rowOf(name), 0);
    ASSERT_TRUE(index.isValid()) << name.toStdString();
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->PreviewFileName().endsWith("/" + name); }, 5000));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
  }

  void ExpectWholeAndSharp(TImageScrollBox* view, bool columns, const std::string& where) {
    QCoreApplication::processEvents();
    const Shot s = Grab(view);
    EXPECT_EQ(NotWhole(s), "") << where << " at " << s.ratio;
    // Minified, every device line shows a source line of its own.
    EXPECT_GT(OwnLines(s, columns), 0.9) << where << " at " << s.ratio << ": drawn coarser than the device";
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> DiaShow;
};

TEST_F(ScaledDrawingTest, PreviewViewerAndFullScreenShowThePhotoWholeAtDevicePixels) {
  Window = OpenWindowOn(Photos);
  Window->resize(900, 700);
  DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
  Window->SetViewer(DiaShow.get());
  DiaShow->resize(500, 400);
  for (const QString name : {"breit.png", "hoch.png"}) {
    SCOPED_TRACE(name.toStdString());
    const bool wide = name == "breit.png";
    ASSERT_NO_FATAL_FAILURE(Select(name));
    ExpectWholeAndSharp(Parts(*Window).imPreview, wide, "preview");

    bool ran = false;
    QTimer::singleShot(0, [&] {
      TwDiaShow& v = *DiaShow;
      ran = QTest::qWaitForWindowExposed(&v);
      ExpectWholeAndSharp(v.imShow, wide, "viewer");
      {
        TScopedDialogAnswerer tip([](const DialogRequest&) { return DialogAnswer(mrOk, std::nullopt, true); });
        v.acFullscreen->trigger();
      }
      EXPECT_TRUE(QTest::qWaitFor([&] { return v.geometry() == v.screen()->geometry(); }, 10000));
      ExpectWholeAndSharp(v.imShow, wide, "full screen");
      v.acFullscreen->trigger();
      v.acClose->trigger();
    });
    QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_F9);
    EXPECT_TRUE(ran);
  }
}

// A camera's photo in the viewer is decoded reduced to the window; at a
// scale factor the window has more device pixels than logical ones, and the
// reduction must not fall below them.
TEST_F(ScaledDrawingTest, TheViewerDecodesACameraPhotoForTheDevicePixels) {
  {
    TJpegGraphic g;
    FillPhoto(g, 4608, 1976, true);
    g.SaveToFile(QFile::encodeName(Photos + "/kamera.jpg").toStdString());
  }
  Window = OpenWindowOn(Photos);
  DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
  Window->SetViewer(DiaShow.get());
  DiaShow->resize(500, 400);
  ASSERT_NO_FATAL_FAILURE(Select("kamera.jpg"));
  bool ran = false;
  QTimer::singleShot(0, [&] {
    TwDiaShow& v = *DiaShow;
    ran = QTest::qWaitForWindowExposed(&v);
    QCoreApplication::processEvents();
    const Shot s = Grab(v.imShow);
    EXPECT_EQ(NotWhole(s), "");
    EXPECT_GE(v.imShow->Graphic()->Width(), s.picture.width());
    EXPECT_LT(v.imShow->Graphic()->Width(), 4608) << "the photo should be decoded reduced";
    v.acClose->trigger();
  });
  QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_F9);
  EXPECT_TRUE(ran);
}

}  // namespace
