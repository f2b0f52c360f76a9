// The viewer window on a folder of photos: opening, walking, the slide
// show, the status panels, full screen, turning in place, ordering and its
// settings.
#include "app/core/capture_date.h"
#include "app/core/file_times.h"
#include "app/dia_show.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_placement.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/qt/image_scroll_box.h"
#include "platform/db/catalogue_date.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utime.h>

#include <functional>
#include <memory>

#include "tests/exif_payload.h"

namespace {

std::string N(const QString& p) { return QFile::encodeName(p).toStdString(); }

// The viewer hides the pointer over itself, never the program's.
bool PointerHidden(TwDiaShow& v) {
  return v.cursor().shape() == Qt::BlankCursor && v.imShow->viewport()->cursor().shape() == Qt::BlankCursor;
}

class ViewerWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    for (const char* d : {"Fotos", "Leer", ".config/norbel"}) MakeFolder(d);
    Photos = Home + "/Fotos";
    MakePhoto("a.jpg", 30, 18);
    MakePhoto("b.jpg", 20, 10);
    MakePhoto("c.jpg", 16, 12);
  }
  void TearDown() override {
    TwDiaShow::SetOrderSelectionHandler({});
    DiaShow.reset();
    Window.reset();
  }

  void MakePhoto(const QString& name, int w, int h) {
    TJpegGraphic g;
    g.NewImage(w, h, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) g.SetPixel(x, y, 0x00FF00u);
    g.SaveToFile(N(Photos + "/" + name));
  }
  QString IniValue(const QString& key) {
    TkxIniFile ini(IniPath);
    return ini.ReadString("Options", key, "<none>");
  }

  void Start(const QString& folder) {
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
    Window->SetViewer(DiaShow.get());
    Window->show();
    QCoreApplication::processEvents();
    Parts(*Window).tvFolders->browseTo(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Parts(*Window).lvFiles->folder() == folder; }, 3000));
    if (folder == Photos) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Parts(*Window).lvFiles->count() == 3; }, 3000));
    }
    Parts(*Window).lvFiles->clearSelection();
  }
  int Row(const QString& name) { return Parts(*Window).lvFiles->rowOf(name); }

  // Execute with Body run inside the modal showing; a viewer still open
  // afterwards is closed with "Schließen".
  bool RunViewer(const std::function<void(TwDiaShow&)>& body) {
    QTimer::singleShot(0, [&] {
      body(*DiaShow);
      if (DiaShow->isVisible()) DiaShow->acClose->trigger();
    });
    return DiaShow->Execute();
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> DiaShow;
};

TEST_F(ViewerWindowTest, WalksTheListAndSelectMarksTheShownPhoto) {
  Start(Photos);
  bool mainHidden = false, mainDisabled = false;
  const bool selected = RunViewer([&](TwDiaShow& v) {
    mainHidden = !Window->isVisible();
    mainDisabled = !Window->isEnabled();
    EXPECT_EQ(v.CurrentName(), "a.jpg");  // nothing focused: the first photo
    EXPECT_EQ(v.CurrentFile(), Photos + "/a.jpg");
    EXPECT_EQ(v.PanelText(0), "a.jpg");
    EXPECT_EQ(v.PanelText(1), "30 x 18");
    EXPECT_TRUE(v.PanelText(3).isEmpty());
    v.acPrev->trigger();  // nothing before the first
    EXPECT_EQ(v.CurrentName(), "a.jpg");
    v.acLast->trigger();
    EXPECT_EQ(v.CurrentName(), "c.jpg");
    EXPECT_EQ(v.PanelText(1), "16 x 12");
    v.acNext->trigger();  // nothing after the last
    EXPECT_EQ(v.CurrentName(), "c.jpg");
    // The slide show goes on from the last photo to the first.
    v.tiDiaShow->setInterval(20);
    v.acDiaShow->trigger();
    EXPECT_TRUE(v.acDiaShow->isChecked());
    EXPECT_TRUE(QTest::qWaitFor([&] { return v.CurrentName() == "a.jpg"; }, 10000));
    v.acDiaShow->trigger();
    EXPECT_FALSE(v.acDiaShow->isChecked());
    v.acFirst->trigger();
    v.acNext->trigger();
    EXPECT_EQ(v.CurrentName(), "b.jpg");
    EXPECT_TRUE(Parts(*Window).lvFiles->selectedPaths().isEmpty());  // walking leaves the selection alone
    v.acSelect->trigger();
  });
  EXPECT_TRUE(selected);
  EXPECT_TRUE(mainHidden);
  EXPECT_TRUE(mainDisabled);
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->isEnabled());
  EXPECT_FALSE(DiaShow->tiDiaShow->isActive());
  EXPECT_EQ(Parts(*Window).lvFiles->selectedPaths(), QStringList({Photos + "/b.jpg"}));
  EXPECT_EQ(Parts(*Window).lvFiles->focusedRow(), Row("b.jpg"));

  // Closing keeps the selection; the viewer opens on the focused photo.
  const bool again = RunViewer([&](TwDiaShow& v) {
    EXPECT_EQ(v.CurrentName(), "b.jpg");
    QTest::keyClick(&v, Qt::Key_End);
    EXPECT_EQ(v.CurrentName(), "c.jpg");
    QTest::keyClick(&v, Qt::Key_PageUp);
    EXPECT_EQ(v.CurrentName(), "b.jpg");
    QTest::keyClick(&v, Qt::Key_Escape);
  });
  EXPECT_FALSE(again);
  EXPECT_EQ(Parts(*Window).lvFiles->selectedPaths(), QStringList({Photos + "/b.jpg"}));
}

TEST_F(ViewerWindowTest, AnEmptyListShowsNothing) {
  Start(Home + "/Leer");
  EXPECT_FALSE(DiaShow->Execute());
  EXPECT_FALSE(DiaShow->isVisible());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->isEnabled());
}

TEST_F(ViewerWindowTest, AnUnreadablePhotoReportsAndTheMainWindowStaysUsable) {
  QFile f(Photos + "/a.jpg");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("kein JPEG");
  f.close();
  Start(Photos);
  TDialogScript dialogs({}, mrOk);
  Parts(*Window).acViewFile->trigger();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, TDialogKind::ErrorBox);
  EXPECT_TRUE(dialogs.Requests()[0].Text.startsWith("Das Foto a.jpg kann nicht angezeigt werden: "))
      << dialogs.Requests()[0].Text.toStdString();
  EXPECT_FALSE(DiaShow->isVisible());
  EXPECT_TRUE(Window->isVisible());
  EXPECT_TRUE(Window->isEnabled());
}

// The date panel's text as shown, and whether it fits its panel uncut.
QString ShownDate(TwDiaShow& v, bool* whole) {
  const QList<QLabel*> panels = v.sbStatus->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  if (panels.size() != 4) return "<panels>";
  QLabel* date = panels[2];
  *whole = date->text() == v.PanelText(2) &&
           date->fontMetrics().horizontalAdvance(date->text()) <= date->contentsRect().width();
  return date->text();
}

TEST_F(ViewerWindowTest, CataloguePanelsShowTheRecord) {
  Start(Photos);
  const double date = DateTimeToCatalogueDate(QDateTime(QDate(2004, 7, 1), QTime(9, 30, 0)));
  const double midnight = DateTimeToCatalogueDate(QDateTime(QDate(2008, 12, 24), QTime(0, 0, 0)));
  ASSERT_TRUE(Window->Catalogue().OpenCatalogue(true));
  Window->Catalogue().Add("a.jpg", date, "Am Strand");
  Window->Catalogue().Add("c.jpg", midnight, "");
  Window->Catalogue().CloseCatalogue();
  RunViewer([&](TwDiaShow& v) {
    // One form for every date, the year in four digits, shown whole.
    bool whole = false;
    EXPECT_EQ(ShownDate(v, &whole), "01.07.2004 09:30:00");
    EXPECT_TRUE(whole);
    EXPECT_EQ(v.PanelText(3), "Am Strand");
    v.acNext->trigger();  // no record: the photo's own date
    EXPECT_EQ(v.PanelText(2), PhotoCaptureDateTime(Photos + "/b.jpg").toString("dd.MM.yyyy HH:mm:ss"));
    EXPECT_TRUE(v.PanelText(3).isEmpty());
    v.acNext->trigger();
    EXPECT_EQ(ShownDate(v, &whole), "24.12.2008 00:00:00");
    EXPECT_TRUE(whole);
  });
}

TEST_F(ViewerWindowTest, APhotosOwnDateHasTheSameFormShownWhole) {
  const QString photo = Photos + "/a.jpg";
  const QDateTime written(QDate(2008, 10, 22), QTime(16, 29, 37));
  utimbuf t{time_t(written.toSecsSinceEpoch()), time_t(written.toSecsSinceEpoch())};
  ASSERT_EQ(::utime(QFile::encodeName(photo).constData(), &t), 0);
  Start(Photos);
  RunViewer([&](TwDiaShow& v) {
    bool whole = false;
    EXPECT_EQ(ShownDate(v, &whole), "22.10.2008 16:29:37");
    EXPECT_TRUE(whole);
  });
}

TEST_F(ViewerWindowTest, TurningInPlaceKeepsTheFileTimes) {
  const QString photo = Photos + "/a.jpg";
  utimbuf t{1000000000, 1000000000};
  ASSERT_EQ(::utime(QFile::encodeName(photo).constData(), &t), 0);
  Start(Photos);
  RunViewer([&](TwDiaShow& v) {
    v.acRotateRight->trigger();
    EXPECT_EQ(v.PanelText(1), "18 x 30");
    TJpegGraphic g;
    g.LoadFromFile(N(photo));
    EXPECT_EQ(g.Width(), 18);
    EXPECT_EQ(g.Height(), 30);
    v.acRotateLeft->trigger();
    EXPECT_EQ(v.PanelText(1), "30 x 18");
  });
  TFileTimes times;
  ASSERT_TRUE(ReadFileTimes(photo, times));
  EXPECT_EQ(times.LastWrite.tv_sec, 1000000000);
}

// A large photo fitted to a small window holds a reduced picture, for
// display only: turning it in place (its size no whole number of blocks, so
// the pixels are turned, not the file) writes the full photo with its
// metadata, and zooming to 100 % shows it in full.
TEST_F(ViewerWindowTest, ALargePhotoIsShownReducedButTurnedAndZoomedInFull) {
  MakeFolder("Gross");
  const QString photo = Home + "/Gross/gross.jpg";
  {
    TJpegGraphic g;
    g.NewImage(1602, 1202, ifRgb24, nullptr, 72, 72);
    for (int y = 0; y < 1202; ++y)
      for (int x = 0; x < 1602; ++x) g.SetPixel(x, y, x < 801 ? 0xFF0000u : 0x0000FFu);
    npl_test::ExifFields fields;
    fields.dateTimeOriginal = "2004:07:01 09:30:15";
    g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    g.SaveToFile(N(photo));
  }
  Start(Home + "/Gross");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Parts(*Window).lvFiles->count() == 1; }, 3000));
  DiaShow->resize(400, 330);
  RunViewer([&](TwDiaShow& v) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QCoreApplication::processEvents();
    EXPECT_EQ(v.PanelText(1), "1602 x 1202");
    EXPECT_LE(v.imShow->Graphic()->Width() * 2, 1602);
    EXPECT_EQ(v.imShow->EffectiveZoomPercent() <= 100, true);

    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    QTest::keyClick(&v, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(v.PanelText(1), "1202 x 1602");
    TJpegGraphic turned;
    turned.LoadFromFile(N(photo));
    EXPECT_EQ(turned.Width(), 1202);
    EXPECT_EQ(turned.Height(), 1602);
    // Turned clockwise, the red left half is now at the top.
    EXPECT_GT((turned.GetPixel(600, 10) >> 16) & 0xFF, 0xC0u);
    EXPECT_GT(turned.GetPixel(600, 1590) & 0xFF, 0xC0u);
    EXPECT_EQ(PhotoCaptureDateTime(photo), QDateTime(QDate(2004, 7, 1), QTime(9, 30, 15)));
    EXPECT_LE(v.imShow->Graphic()->Height() * 2, 1602);  // shown reduced again

    v.imShow->SetZoomPercent(100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.imShow->Graphic()->Width() == 1202; }, 3000));
    EXPECT_EQ(v.imShow->Graphic()->Height(), 1602);
    EXPECT_EQ(v.PanelText(1), "1202 x 1602");
  });
}

// In the viewer's window a click on the photo hides and shows the toolbar;
// the pointer stays, there and in the main window.
TEST_F(ViewerWindowTest, AClickInTheWindowKeepsThePointer) {
  Start(Photos);
  RunViewer([&](TwDiaShow& v) {
    ASSERT_FALSE(v.FullScreen());
    QWidget* view = v.imShow->viewport();
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_FALSE(v.tbRotate->isVisible());
    EXPECT_FALSE(PointerHidden(v));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_NE(Window->cursor().shape(), Qt::BlankCursor);
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_TRUE(v.tbRotate->isVisible());
    EXPECT_FALSE(PointerHidden(v));
  });
}

// At its first size every item of the toolbar is in view, none behind the
// extension arrow; the walking, full-screen, slide-show and turning buttons
// show image and text, "Auswählen" and "Schließen" their captions. On a
// screen with room for that size: a smaller one cuts the window to it.
TEST_F(ViewerWindowTest, TheToolbarShowsEveryItemAtTheFirstSize) {
  const TScopedWorkArea room(QRect(0, 0, 1280, 1024));
  Start(Photos);
  RunViewer([&](TwDiaShow& v) {
    EXPECT_EQ(v.width(), 808);
    QToolBar* bar = v.tbRotate;
    auto buttonOf = [bar](QAction* a) -> QToolButton* {
      for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->defaultAction() == a) return b;
      return nullptr;
    };
    const QList<QAction*> items = {v.acFirst,  v.acPrev,   v.acNext,   v.acLast,   v.acFullscreen, v.acDiaShow,
                                   v.acRotateLeft, v.acRotateRight, v.acOrder1, v.acOrder2, v.acOrder3,
                                   v.acOrder4, v.acOrder5, v.acOrderN, v.acSelect, v.acClose};
    int right = -1;
    for (QAction* a : items) {
      QToolButton* button = buttonOf(a);
      ASSERT_NE(button, nullptr) << a->objectName().toStdString();
      EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString();
      EXPECT_TRUE(bar->rect().contains(button->geometry())) << a->objectName().toStdString();
      EXPECT_GT(button->x(), right) << "in the order of the list: " << a->objectName().toStdString();
      right = button->geometry().right();
      // The caption whole on its button.
      if (button->toolButtonStyle() != Qt::ToolButtonIconOnly) {
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->width())
            << a->objectName().toStdString();
      }
    }
    for (QToolButton* ext : bar->findChildren<QToolButton*>("qt_toolbar_ext_button")) EXPECT_FALSE(ext->isVisible());
    for (QAction* a : {v.acFirst, v.acPrev, v.acNext, v.acLast, v.acFullscreen, v.acDiaShow, v.acRotateLeft,
                       v.acRotateRight}) {
      EXPECT_NE(buttonOf(a)->toolButtonStyle(), Qt::ToolButtonIconOnly) << a->objectName().toStdString();
      EXPECT_NE(buttonOf(a)->toolButtonStyle(), Qt::ToolButtonTextOnly) << a->objectName().toStdString();
      EXPECT_FALSE(buttonOf(a)->icon().isNull()) << a->objectName().toStdString();
    }
    EXPECT_EQ(buttonOf(v.acClose)->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(buttonOf(v.acSelect)->toolButtonStyle(), Qt::ToolButtonTextOnly);
    EXPECT_EQ(buttonOf(v.acClose)->text(), "Schließen");
    EXPECT_EQ(buttonOf(v.acDiaShow)->text(), "Dia-Show");
    // The buttons still run their commands.
    QTest::mouseClick(buttonOf(v.acLast), Qt::LeftButton);
    EXPECT_EQ(v.CurrentName(), "c.jpg");
  });
}

TEST_F(ViewerWindowTest, FullScreenTipToolbarAndPointer) {
  Start(Photos);
  QRect before;
  RunViewer([&](TwDiaShow& v) {
    before = v.geometry();
    {
      TDialogScript dialogs({DialogAnswer(mrOk, std::nullopt, true)});
      QTest::keyClick(&v, Qt::Key_Return, Qt::AltModifier);
      ASSERT_EQ(dialogs.Requests().size(), 1u);
      EXPECT_EQ(dialogs.Requests()[0].Kind, TDialogKind::MessageCheck);
      EXPECT_EQ(dialogs.Requests()[0].Headline, "Vollbildanzeige");
    }
    EXPECT_TRUE(v.FullScreen());
    EXPECT_FALSE(v.sbStatus->isVisible());
    EXPECT_FALSE(v.tbRotate->isVisible());
    EXPECT_EQ(IniValue("FullScreenTip"), "0");
    EXPECT_TRUE(PointerHidden(v));
    QTest::keyClick(&v, Qt::Key_F11);
    EXPECT_TRUE(v.tbRotate->isVisible());
    EXPECT_FALSE(PointerHidden(v));
    QTest::keyClick(&v, Qt::Key_F11);
    EXPECT_FALSE(v.tbRotate->isVisible());
    EXPECT_TRUE(PointerHidden(v));
    // A click on the photo does the same.
    QTest::mouseClick(v.imShow->viewport(), Qt::LeftButton, {}, v.imShow->viewport()->rect().center());
    EXPECT_TRUE(v.tbRotate->isVisible());
    EXPECT_FALSE(PointerHidden(v));
    QTest::mouseClick(v.imShow->viewport(), Qt::LeftButton, {}, v.imShow->viewport()->rect().center());
    EXPECT_FALSE(v.tbRotate->isVisible());
    EXPECT_TRUE(PointerHidden(v));
    // Never the pointer of the whole program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    TDialogScript none;
    v.acFullscreen->trigger();  // leaving shows no tip
    EXPECT_FALSE(v.FullScreen());
    EXPECT_TRUE(v.sbStatus->isVisible());
    v.acFullscreen->trigger();  // and the tip is not shown again
    EXPECT_TRUE(v.FullScreen());
    EXPECT_TRUE(none.Requests().empty());
  });
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(PointerHidden(*DiaShow));  // the pointer comes back when the viewer goes
  DiaShow.reset();
  // Closed in full screen: full screen, with the window's bounds and state
  // from before it, not the screen's.
  EXPECT_EQ(IniValue("PreviewFullScreen"), "1");
  EXPECT_EQ(IniValue("PreviewMaximized"), "0");
  EXPECT_EQ(IniValue("PreviewWidth"), QString::number(before.width()));
  EXPECT_EQ(IniValue("PreviewHeight"), QString::number(before.height()));
  EXPECT_EQ(IniValue("PreviewLeft"), QString::number(before.left()));
  EXPECT_EQ(IniValue("PreviewTop"), QString::number(before.top()));

  // The next viewer starts in full screen and leaves it to those bounds.
  DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
  Window->SetViewer(DiaShow.get());
  EXPECT_TRUE(DiaShow->FullScreen());
  DiaShow->SetFullScreen(false);
  EXPECT_FALSE(DiaShow->isMaximized());
  EXPECT_EQ(DiaShow->size(), before.size());
}

TEST_F(ViewerWindowTest, SettingsAreReadAtCreationAndWrittenAtTheEnd) {
  WriteIni("[Options]\nPreviewLeft=40\nPreviewTop=-1\nPreviewWidth=500\nPreviewHeight=400\nSlideShowInterval=7\n");
  Start(Photos);
  EXPECT_EQ(DiaShow->tiDiaShow->interval(), 7000);
  EXPECT_EQ(DiaShow->width(), 500);
  EXPECT_EQ(DiaShow->height(), 400);
  EXPECT_FALSE(DiaShow->FullScreen());
  DiaShow->tiDiaShow->setInterval(12000);  // as the options dialog does
  DiaShow.reset();
  EXPECT_EQ(IniValue("SlideShowInterval"), "12");
  EXPECT_EQ(IniValue("PreviewWidth"), "500");
  EXPECT_EQ(IniValue("PreviewHeight"), "400");
  EXPECT_EQ(IniValue("PreviewMaximized"), "0");
  EXPECT_EQ(IniValue("PreviewFullScreen"), "0");
}

TEST_F(ViewerWindowTest, TheSlideShowWaitsWhilePromptsAndErrorBoxesAreOpen) {
  Start(Photos);
  QList<QStringList> orders;
  TwDiaShow::SetOrderSelectionHandler([&](int) { orders.append(Parts(*Window).lvFiles->selectedPaths()); });
  RunViewer([&](TwDiaShow& v) {
    v.tiDiaShow->setInterval(10);
    v.acDiaShow->trigger();
    ASSERT_TRUE(v.tiDiaShow->isActive());
    // The number prompt stays open a while; the show must not walk on meanwhile.
    QString shownAtPrompt;
    bool activeInPrompt = true;
    {
      TScopedDialogAnswerer answer([&](const DialogRequest&) {
        shownAtPrompt = v.CurrentName();
        activeInPrompt = v.tiDiaShow->isActive();
        QTest::qWait(80);
        return DialogAnswer(mrOk, QString("3"));
      });
      v.acOrderN->trigger();
    }
    EXPECT_FALSE(activeInPrompt);
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0], QStringList{Photos + "/" + shownAtPrompt});  // the photo of the prompt
    EXPECT_TRUE(v.tiDiaShow->isActive());  // goes on once the prompt is closed
    EXPECT_TRUE(v.acDiaShow->isChecked());

    // A photo that can no longer be loaded: one box, the show stopped while
    // it is open and after it.
    v.tiDiaShow->stop();
    v.acFirst->trigger();
    QFile f(Photos + "/b.jpg");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kein JPEG");
    f.close();
    int boxes = 0;
    bool activeInBox = true;
    {
      TScopedDialogAnswerer answer([&](const DialogRequest& r) {
        if (r.Kind == TDialogKind::ErrorBox) ++boxes;
        activeInBox = v.tiDiaShow->isActive();
        QTest::qWait(80);
        return DialogAnswer(mrOk);
      });
      v.tiDiaShow->start();
      v.acDiaShow->setChecked(true);
      ASSERT_TRUE(QTest::qWaitFor([&] { return boxes > 0; }, 10000));
      QTest::qWait(100);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_FALSE(activeInBox);
    EXPECT_FALSE(v.tiDiaShow->isActive());
    EXPECT_FALSE(v.acDiaShow->isChecked());
  });
}

TEST_F(ViewerWindowTest, ADamagedCatalogueNeitherBlocksNorRepeatsItsError) {
  {
    QFile f(Photos + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Katalog, nur Text\n");
  }
  Start(Photos);
  TDialogScript dialogs({}, mrOk);
  QStringList walked;
  RunViewer([&](TwDiaShow& v) {
    walked << v.CurrentName();
    v.acNext->trigger();
    walked << v.CurrentName();
    v.acNext->trigger();
    walked << v.CurrentName();
    v.acFirst->trigger();
    EXPECT_FALSE(v.PanelText(2).isEmpty());  // the photo's own date
  });
  EXPECT_EQ(walked, (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_TRUE(dialogs.Requests().empty());
  int lines = 0;
  for (const QString& line : Window->Messages())
    if (line.startsWith("Der Katalog " + Photos + "/kxpxlum.abs kann nicht gelesen werden")) ++lines;
  EXPECT_EQ(lines, 1) << Window->Messages().join("\n").toStdString();
}

TEST_F(ViewerWindowTest, OrderingTakesOnlyTheShownPhoto) {
  Start(Photos);
  QList<std::pair<int, QStringList>> orders;
  TwDiaShow::SetOrderSelectionHandler(
      [&](int copies) { orders.append({copies, Parts(*Window).lvFiles->selectedPaths()}); });
  EXPECT_TRUE(DiaShow->acOrder1->isEnabled());
  Parts(*Window).lvFiles->selectAll();
  Parts(*Window).lvFiles->setFocusedRow(Row("b.jpg"));
  RunViewer([&](TwDiaShow& v) {
    v.acLast->trigger();
    v.acOrder2->trigger();
    {
      TDialogScript cancel({DialogAnswer(mrCancel)});
      v.acOrderN->trigger();
    }
    {
      TDialogScript four({DialogAnswer(mrOk, QString("4"))});
      v.acOrderN->trigger();
      ASSERT_EQ(four.Requests().size(), 1u);
      EXPECT_EQ(four.Requests()[0].Headline, "Bestellen von Abzügen");
    }
  });
  ASSERT_EQ(orders.size(), 2);
  EXPECT_EQ(orders[0].first, 2);
  EXPECT_EQ(orders[0].second, QStringList({Photos + "/c.jpg"}));
  EXPECT_EQ(orders[1].first, 4);
  EXPECT_EQ(Parts(*Window).lvFiles->selectedPaths(), QStringList({Photos + "/b.jpg"}));
  EXPECT_EQ(Parts(*Window).lvFiles->focusedRow(), Row("b.jpg"));
}

}  // namespace
