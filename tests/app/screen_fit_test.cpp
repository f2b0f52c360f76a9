// Every window opens within the screen's available area, frame included,
// with its buttons on it: also where a stored size or place, or the design's
// size, is larger than the screen. CTest runs these once more on a 1280×1024
// screen at the scales 1, 1.25 and 2, where a 794×700 design is 1588×1400.
#include "app/db_edit.h"
#include "app/dia_show.h"
#include "app/foto_effects.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/progress_dialog.h"
#include "app/rename_files_dialog.h"
#include "components/about_box.h"
#include "components/dialog_placement.h"
#include "components/dialog_seam.h"
#include "components/message_dialog.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "platform/shell/shell_file_list.h"
#include "tests/app/main_window_parts.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <sstream>

namespace {

std::string Text(const QRect& r) {
  std::ostringstream out;
  out << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
  return out.str();
}

QRect Available(const QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  return screen->availableGeometry();
}

// The part of widget on the screen that no parent cuts off, in global
// coordinates.
QRect SeenPart(const QWidget* widget) {
  QRect seen(widget->mapToGlobal(QPoint()), widget->size());
  for (const QWidget* p = widget->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
    seen &= QRect(p->mapToGlobal(QPoint()), p->size());
  return seen;
}

// Why window does not fit its screen; empty when its frame lies within the
// available area and each of its shown buttons can be seen whole.
std::string Outside(const QWidget* window) {
  std::string why;
  const QRect area = Available(window), frame = window->frameGeometry();
  if (!area.contains(frame)) why += "frame " + Text(frame) + " outside " + Text(area) + "; ";
  for (const QPushButton* b : window->findChildren<QPushButton*>()) {
    if (!b->isVisibleTo(window) || b->window() != window) continue;
    const QRect whole(b->mapToGlobal(QPoint()), b->size());
    const QRect seen = SeenPart(b) & area;
    if (seen != whole) why += "\"" + b->text().toStdString() + "\" " + Text(whole) + " seen " + Text(seen) + "; ";
  }
  return why;
}

class ScreenFitTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
  }
  void TearDown() override {
    Viewer.reset();
    Editor.reset();
    Options.reset();
    Effects.reset();
    Window.reset();
  }
  void MakePhoto(const QString& name, int width = 640, int height = 480) {
    TJpegGraphic g;
    g.NewImage(width, height, ifRgb24, nullptr, 72, 72);
    g.SaveToFile(QFile::encodeName(Photos + "/" + name).toStdString());
  }
  // The main window on the photos, the first photo selected by a click.
  void Open() {
    Window = OpenWindowOn(Photos);
    ASSERT_GT(Parts(*Window).lvFiles->count(), 0);
    QAbstractItemView* view = Parts(*Window).lvFiles->currentView();
    const QRect first = view->visualRect(view->model()->index(0, 0, view->rootIndex())) & view->viewport()->rect();
    ASSERT_GE(first.height(), 4) << "the list shows no row";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(Parts(*Window).lvFiles->selectedRows(), QList<int>{0});
  }
  // Runs start, which opens a modal dialog; check runs once the dialog of
  // type D is shown, then close ends it.
  template <class D>
  void WhileShown(const std::function<void()>& start, const std::function<void(D&)>& check,
                  const std::function<void(D&)>& close) {
    bool seen = false;
    std::function<void()> look = [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) {
          ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
          seen = true;
          check(*d);
          close(*d);
          return;
        }
      QTimer::singleShot(10, look);
    };
    QTimer::singleShot(0, look);
    start();
    EXPECT_TRUE(seen);
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> Viewer;
  std::unique_ptr<TwDbEdit> Editor;
  std::unique_ptr<TwNorbelPixaLumeSettings> Options;
  std::unique_ptr<TwFotoEffects> Effects;
};

// The main window, with a size larger than the screen and a place off it
// stored, and without any: within the screen, menu and status bar on it.
TEST_F(ScreenFitTest, TheMainWindowOpensOnTheScreen) {
  MakePhoto("a.jpg");
  const QByteArray stored[] = {"", "[Options]\nWidth=3000\nHeight=2400\n",
                               "[Options]\nWidth=3000\nHeight=2400\nLeft=-900\nTop=-700\n",
                               "[Options]\nWidth=560\nHeight=500\nLeft=5000\nTop=4000\n"};
  for (const QByteArray& ini : stored) {
    SCOPED_TRACE(ini.toStdString());
    WriteIni(ini);
    Window = OpenWindowOn(Photos);
    EXPECT_EQ(Outside(Window.get()), "");
    for (QWidget* bar : {static_cast<QWidget*>(Window->menuBar()), static_cast<QWidget*>(Window->statusBar())}) {
      EXPECT_TRUE(bar->isVisible());
      EXPECT_EQ(SeenPart(bar) & Available(Window.get()), QRect(bar->mapToGlobal(QPoint()), bar->size()));
    }
    if (ini.contains("Width=560")) {
      EXPECT_EQ(Window->size(), QSize(560, 500)) << "a size that fits stays";
    }
    Window.reset();
  }
}

// The viewer (F9) with a stored size larger than the screen and a place
// right of it.
TEST_F(ScreenFitTest, TheViewerOpensOnTheScreen) {
  MakePhoto("a.jpg");
  WriteIni("[Options]\nPreviewWidth=3000\nPreviewHeight=2400\nPreviewLeft=4000\nPreviewTop=-500\n");
  ASSERT_NO_FATAL_FAILURE(Open());
  Viewer = std::make_unique<TwDiaShow>(&Window->ViewerHost());
  Window->SetViewer(Viewer.get());
  WhileShown<TwDiaShow>(
      [&] { QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_F9); },
      [&](TwDiaShow& v) { EXPECT_EQ(Outside(&v), ""); }, [](TwDiaShow& v) { v.acClose->trigger(); });
}

// The catalogue editor (Ctrl+K), its list as wide as long names need.
TEST_F(ScreenFitTest, TheCatalogueEditorOpensOnTheScreen) {
  for (int i = 1; i <= 3; ++i) MakePhoto(QStringLiteral("exif-orientation-example-landscape_%1.jpg").arg(i));
  ASSERT_NO_FATAL_FAILURE(Open());
  Editor = std::make_unique<TwDbEdit>(&Window->CatalogueEditorHost());
  Window->SetCatalogueEditor(Editor.get());
  WhileShown<TwDbEdit>(
      [&] { QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_K, Qt::ControlModifier); },
      [&](TwDbEdit& d) {
        EXPECT_EQ(Outside(&d), "");
        EXPECT_TRUE(d.rect().contains(d.pnPreview->geometry()));
        EXPECT_TRUE(d.rect().contains(d.lbFotos->geometry()));
        EXPECT_GE(d.imPreview->height(), 30) << "no photo left to see";
      },
      [](TwDbEdit& d) { QTest::mouseClick(d.btClose, Qt::LeftButton); });
}

// The options dialog ("Einstellungen...").
TEST_F(ScreenFitTest, TheOptionsDialogOpensOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(MakePhoto("a.jpg"));
  ASSERT_NO_FATAL_FAILURE(Open());
  Options = std::make_unique<TwNorbelPixaLumeSettings>(&Window->OptionsHost());
  Window->SetOptionsDialog(Options.get());
  WhileShown<TwNorbelPixaLumeSettings>(
      [&] { Options->Execute(0); }, [&](TwNorbelPixaLumeSettings& d) { EXPECT_EQ(Outside(&d), ""); },
      [](TwNorbelPixaLumeSettings& d) { QTest::mouseClick(d.btCancel, Qt::LeftButton); });
}

// The effects dialog (Ctrl+E): its views give way, "Auf Originalbild
// anwenden" and "Abbrechen" stay on the screen, and "Abbrechen" clicked
// there closes it.
TEST_F(ScreenFitTest, TheEffectsDialogKeepsItsButtonsOnTheScreen) {
  MakePhoto("a.jpg", 1200, 900);
  ASSERT_NO_FATAL_FAILURE(Open());
  Effects = std::make_unique<TwFotoEffects>(&Window->EffectsHost());
  Window->SetEffectsDialog(Effects.get());
  WhileShown<TwFotoEffects>(
      [&] { QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_E, Qt::ControlModifier); },
      [&](TwFotoEffects& d) {
        EXPECT_EQ(Outside(&d), "");
        EXPECT_TRUE(d.btSaveOriginal->isVisible());
        EXPECT_EQ(d.imOriginal->size(), d.imPreview->size()) << "both views show the photo at one size";
        if (Available(&d).width() >= 900 && Available(&d).height() >= 560) {
          EXPECT_GE(d.imOriginal->width(), 390) << "where the design fits, the views keep their size";
        }
      },
      [](TwFotoEffects& d) { QTest::mouseClick(d.btCancel, Qt::LeftButton); });
  EXPECT_FALSE(Effects->isVisible());
}

// The rename dialog, the progress dialog, the about box and a message
// box, over a main window as large as the screen allows.
TEST_F(ScreenFitTest, TheSmallDialogsOpenOnTheScreen) {
  WriteIni("[Options]\nWidth=3000\nHeight=2400\nLeft=0\nTop=0\n");
  MakePhoto("a.jpg");
  ASSERT_NO_FATAL_FAILURE(Open());
  {
    TwRenameFiles rename(Window.get());
    rename.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rename));
    EXPECT_EQ(Outside(&rename), "");
  }
  {
    TwProgressDialog progress(Window.get());
    progress.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&progress));
    EXPECT_EQ(Outside(&progress), "");
  }
  {
    TwNorbelAboutV3 about(Window.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(Outside(&about), "");
  }
  bool asked = false;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    asked = true;
    EXPECT_EQ(Outside(r.Dialog), "");
    return DialogAnswer(mrOk);
  });
  ShowMessageDlg(QStringLiteral("Hinweis"), QStringLiteral("Ein Hinweis über einem großen Fenster."), mkInformation,
                 mbOK);
  EXPECT_TRUE(asked);
}

// The rule itself: a frame larger than the area is cut to it, never below
// the window's minimum; one off an edge comes back; one inside stays.
TEST(FittedFrameTest, CutsToTheAreaAndBringsOntoIt) {
  const QRect area(0, 30, 640, 482);
  struct Case {
    QRect Frame;
    QSize Minimum;
    QRect Fitted;
  } cases[] = {
      {{10, 40, 300, 200}, {0, 0}, {10, 40, 300, 200}},
      {{0, 0, 1588, 1400}, {0, 0}, {0, 30, 640, 482}},
      {{-900, -700, 500, 400}, {0, 0}, {0, 30, 500, 400}},
      {{5000, 4000, 500, 400}, {0, 0}, {140, 112, 500, 400}},
      {{100, 100, 834, 496}, {600, 300}, {0, 30, 640, 482}},
      {{100, 100, 834, 496}, {700, 520}, {0, 30, 700, 520}},
  };
  for (const Case& c : cases) EXPECT_EQ(FittedFrame(c.Frame, c.Minimum, area), c.Fitted) << Text(c.Frame);
}

}  // namespace
