// The batch commands driven through the main window's actions and shortcuts
// on a folder of small JPEGs, with the dialogs answered through the seam.
#include "tests/app/batch_test_support.h"

#include "app/camera_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/main_window_batch.h"
#include "base/file_name_text.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "imaging/qt/image_scroll_box.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "platform/shell/thumbnail_decoder.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QGuiApplication>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using namespace batch_test;

constexpr time_t kOldTime = 1000000000;  // 2001-09-09

// A fresh account with the program's window on a folder of photos.
class MainBatchTest : public SandboxHomeTest {
 protected:
  // The base fixture's SetUp runs first, inside ASSERT_NO_FATAL_FAILURE, so a broken sandbox ends
  // the test before any file is made. Image formats are registered before the first photo is
  // written or read. Both folders are created here: copies are written into "Kopien", and the
  // navigation test browses there.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    for (const char* d : {"Fotos", "Kopien"}) MakeFolder(d);
    Photos = Home + "/Fotos";
  }

  // Destroying the window here, rather than at the end of each test, also clears it after a failed
  // ASSERT, so the next test never meets a leftover window.
  void TearDown() override {
    Window.reset();
  }

  // Goes through toStdString, which gives UTF-8 bytes, so it only fits names that are the same in
  // every encoding; the Latin-1 test builds its path from raw bytes instead.
  fs::path P(const QString& name) const { return fs::path((Photos + "/" + name).toStdString()); }

  // Photos of W x H in the folder, their times set far into the past.
  void MakePhotos(const QStringList& names, int w, int h) {
    // Each photo gets its old times right after it is written, so every later time check compares
    // against kOldTime and not against the moment of creation.
    for (const QString& n : names) {
      MakePhoto(P(n), w, h);
      SetTimes(P(n), kOldTime);
    }
  }

  // The window shown on the photo folder, every photo selected.
  TwNorbelPixaLumeMain& Start() {
    // The whole folder is selected through the action found by its object name, so each command
    // starts on every file the folder holds.
    Window = OpenWindowOn(Photos);
    Window->findChild<QAction*>("acSelectAll")->trigger();
    return *Window;
  }

  // Presses key with Ctrl (and More) in the file list, as the user does.
  void PressCtrl(Qt::Key key, Qt::KeyboardModifiers More = {}) {
    // The key goes to the list's current view, which gets focus first, so the shortcut is resolved
    // the way a real key press is, not by calling trigger() on the action.
    QWidget* view = Parts(*Window).lvFiles->currentView();
    view->setFocus();
    QTest::keyClick(view, key, Qt::ControlModifier | More);
  }

  // A snapshot of the files' contents by name; comparing two snapshots shows that a refused or
  // failed command left each file unchanged, byte for byte.
  std::map<QString, std::string> Bytes(const QStringList& names) const {
    std::map<QString, std::string> m;
    for (const QString& n : names) m[n] = FileBytes(P(n));
    return m;
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

// Red takes bits 16 to 23 of the pixel and Blue the lowest 8 bits; for 0xFF2040E0, Red gives 0x20
// = 32 and Blue gives 0xE0 = 224.
int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
int Blue(uint32_t c) { return int(c & 0xFF); }

TEST_F(MainBatchTest, CtrlSScalesTheSelectionInPlaceKeepingTheTimes) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  MakePhotos({"c.jpg"}, 25, 35);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);
  // Three photos of two sizes are selected, so a single Ctrl+S has to handle the 40 x 30 pair and
  // the odd-sized 25 x 35 photo.
  ASSERT_EQ(w.SelectedPaths().size(), 3);
  // All three file commands must be enabled while there is a selection, before any shortcut is
  // pressed.
  for (QAction* a : {w.Batch().acResize, w.Batch().acRotateRight, w.Batch().acRotateLeft}) EXPECT_TRUE(a->isEnabled());
  EXPECT_EQ(w.Batch().acResize->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  EXPECT_EQ(w.Batch().acRotateRight->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
  EXPECT_EQ(w.Batch().acRotateLeft->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));

  // The script answers the dialogs in order and records each request. One Yes is queued for the
  // confirmation; it is built before the key press so that the question is answered at once and
  // never waits.
  TDialogScript script({DialogAnswer(mrYes)});
  PressCtrl(Qt::Key_S);

  ASSERT_EQ(script.Requests().size(), 1u);
  const DialogRequest& q = script.Requests()[0];
  EXPECT_EQ(q.Kind, TDialogKind::Message);
  EXPECT_EQ(q.Headline, QString::fromUtf8("Achtung - Dateien werden verändert!"));
  EXPECT_EQ(q.Text, QString::fromUtf8(batch_texts::ModifyText));
  EXPECT_EQ(q.Buttons, mbsYesNo);

  EXPECT_EQ(PhotoSize(P("a.jpg")), (Size{20, 15}));
  EXPECT_EQ(PhotoSize(P("b.jpg")), (Size{20, 15}));
  EXPECT_EQ(PhotoSize(P("c.jpg")), (Size{12, 18}));  // halves to the even neighbour
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
    // Both the seconds and the nanosecond part of the write time must match, so the rewrite
    // restores the full write time, not just the whole seconds.
    const TFileTimes t = TimesOf(P(n));
    EXPECT_EQ(t.LastWrite.tv_sec, kOldTime) << n;
    EXPECT_EQ(t.LastWrite.tv_nsec, 987654321) << n;
  }
  EXPECT_EQ(w.Messages(), QStringList{"3 Dateien verarbeitet."});
  EXPECT_EQ(Parts(w).lbMessages->currentRow(), 0);
  EXPECT_EQ(w.StatusText(), "3 Dateien verarbeitet.");
  // With three files the bar's range ends at 300, it is back at 0 afterwards, and FProgressBase
  // has moved on to that same 300.
  EXPECT_EQ(Parts(w).pbFortschritt->maximum(), 300);
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
  EXPECT_EQ(Parts(w).FProgressBase, 300);
  // No wait cursor may be left behind once the batch is over.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(w.SelectedPaths().size(), 3);  // the selection stays for the next command
}

// A name from an old camera in Latin-1 ("caf\xe9.jpg", no UTF-8) is listed,
// shown, thumbnailed and scaled: every step finds the file by its own bytes.
TEST_F(MainBatchTest, ANameThatIsNoUtf8IsListedShownThumbnailedAndScaled) {
  // The path is joined from raw bytes with operator/, not built through a QString, so the file on
  // disk really has the Latin-1 byte in its name.
  const fs::path photo = fs::path(Photos.toStdString()) / "caf\xE9.jpg";
  MakePhoto(photo, 40, 30);
  SetTimes(photo, kOldTime);
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_EQ(w.SelectedPaths().size(), 1);
  const QString path = w.SelectedPaths()[0];
  // NativeFileName has to turn the list's QString back into exactly the bytes on disk; every later
  // step depends on that.
  EXPECT_EQ(NativeFileName(path).toStdString(), photo.string());
  EXPECT_EQ(w.PreviewFileName(), path);
  EXPECT_EQ(Parts(w).imPreview->Graphic()->Width(), 40);
  EXPECT_TRUE(w.PreviewMessage().isEmpty()) << w.PreviewMessage().toStdString();
  QSize size;
  QString error;
  // makeThumbnail reports the source size through the out-parameter; the error text is only
  // printed when no thumbnail comes back.
  const QImage thumb = makeThumbnail(path, QSize(20, 20), &size, &error);
  EXPECT_FALSE(thumb.isNull()) << error.toStdString();
  EXPECT_EQ(size, QSize(40, 30));

  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);
  TDialogScript script({DialogAnswer(mrYes)});
  PressCtrl(Qt::Key_S);
  EXPECT_EQ(w.Messages(), QStringList{"1 Datei verarbeitet."});
  EXPECT_EQ(PhotoSize(photo), (Size{20, 15}));
  EXPECT_EQ(TimesOf(photo).LastWrite.tv_sec, kOldTime);
  // The folder still holds one entry: scaling wrote over the file under its byte name and created
  // no second file with a re-encoded name.
  EXPECT_EQ(std::distance(fs::directory_iterator(photo.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(MainBatchTest, NoEscapeAndTheCloseBoxChangeNothing) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);
  const auto before = Bytes({"a.jpg", "b.jpg"});
  // No (Escape answers No too) and the close box (Cancel).
  for (int answer : {int(mrNo), int(mrCancel)}) {
    SCOPED_TRACE(answer);
    // The panels get distinct values before each run, so any change made by a refused batch would
    // show in the checks below.
    w.ClearMessages();
    w.AddMessage("vorher");
    w.SetStatusText("Status vorher");
    Parts(w).pbFortschritt->setRange(0, 100);
    Parts(w).pbFortschritt->setValue(42);
    TDialogScript script({DialogAnswer(answer)});
    w.Batch().acResize->trigger();
    // Exactly one question is asked, and after the refusal nothing else happens.
    EXPECT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(Bytes({"a.jpg", "b.jpg"}), before);
    EXPECT_EQ(w.Messages(), QStringList{"vorher"});
    EXPECT_EQ(w.StatusText(), "Status vorher");
    EXPECT_EQ(Parts(w).pbFortschritt->value(), 42);
    EXPECT_EQ(TimesOf(P("a.jpg")).LastWrite.tv_sec, kOldTime);
  }
}

TEST_F(MainBatchTest, CtrlRAndCtrlLTurnThePhotosThemselvesAndAskNothing) {
  // Left half red, right half blue.
  MakePhotos({"rechts.jpg", "links.jpg"}, 40, 30);
  TwNorbelPixaLumeMain& w = Start();
  // The copy mode is for scaling only: a rotation writes over the photo.
  Parts(w).rbCopy->setChecked(true);
  Parts(w).edFolder->setText(Home + "/Kopien");
  // The empty script records any dialog that does appear; the rotations must ask nothing.
  TDialogScript script;

  // One photo is selected per command, so each rotation turns one file. The list of messages
  // afterwards holds only the summary of the last command.
  Parts(w).lvFiles->selectPaths({Photos + "/rechts.jpg"});
  PressCtrl(Qt::Key_R);
  Parts(w).lvFiles->selectPaths({Photos + "/links.jpg"});
  PressCtrl(Qt::Key_L);

  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(QDir(Home + "/Kopien").isEmpty());
  EXPECT_EQ(w.Messages(), QStringList{"1 Datei verarbeitet."});
  for (const char* n : {"rechts.jpg", "links.jpg"}) {
    // Both directions turn 40 x 30 into 30 x 40, and both keep the old write time.
    EXPECT_EQ(PhotoSize(P(n)), (Size{30, 40})) << n;
    EXPECT_EQ(TimesOf(P(n)).LastWrite.tv_sec, kOldTime) << n;
  }
  // Clockwise, the left edge becomes the top; counter-clockwise, the bottom.
  TJpegGraphic right, left;
  right.LoadFromFile(P("rechts.jpg").string());
  left.LoadFromFile(P("links.jpg").string());
  // The thresholds (above 180, below 80) allow for the colour error of a lossy JPEG.
  const auto red = [](uint32_t c) { return Red(c) > 180 && Blue(c) < 80; };
  const auto blue = [](uint32_t c) { return Blue(c) > 180 && Red(c) < 80; };
  // In the turned 30 x 40 image, (15, 5) lies near the top middle and (15, 34) near the bottom
  // middle.
  EXPECT_TRUE(red(right.GetPixel(15, 5)) && blue(right.GetPixel(15, 34)));
  EXPECT_TRUE(blue(left.GetPixel(15, 5)) && red(left.GetPixel(15, 34)));
}

TEST_F(MainBatchTest, AFailureEndsTheBatchAtThatFileAndShowsItsMessageOnce) {
  MakePhotos({"a.jpg", "b.jpg", "d.jpg", "e.jpg"}, 40, 30);
  // A file with a .jpg name whose content cannot be decoded; its length is passed so the string
  // holds exactly these 14 bytes.
  WriteBytes(P("c.jpg"), std::string("\xFF\xD8\xFF kein JPEG", 14));
  TwNorbelPixaLumeMain& w = Start();
  // Five files are selected, with the broken one third. The expectations below depend on the batch
  // taking the files in name order: a and b are done before c fails.
  ASSERT_EQ(w.SelectedPaths().size(), 5);
  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);
  const auto untouched = Bytes({"c.jpg", "d.jpg", "e.jpg"});

  // The second argument answers the error box that follows the scripted Yes, so the failure does
  // not block the test.
  TDialogScript script({DialogAnswer(mrYes)}, mrOk);
  w.Batch().acResize->trigger();

  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[1].Kind, TDialogKind::ErrorBox);
  EXPECT_TRUE(script.Requests()[1].Text.startsWith("Das Foto c.jpg kann nicht skaliert werden: "))
      << script.Requests()[1].Text.toStdString();
  EXPECT_EQ(PhotoSize(P("a.jpg")), (Size{20, 15}));
  EXPECT_EQ(PhotoSize(P("b.jpg")), (Size{20, 15}));
  EXPECT_EQ(Bytes({"c.jpg", "d.jpg", "e.jpg"}), untouched);
  // The panels keep their last state: no summary.
  EXPECT_TRUE(w.Messages().isEmpty());
  // The status line still shows the progress text for the file that failed.
  EXPECT_EQ(w.StatusText(), "Verarbeite c.jpg...");
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The failure turns the command back on, just as a batch that ends normally does.
  EXPECT_TRUE(w.Batch().acResize->isEnabled());
}

TEST_F(MainBatchTest, CopiesGoToTheCopyFolderOrUnderTheRenameRuleAndAppearInTheList) {
  MakePhotos({"a.jpg", "b.jpg"}, 40, 30);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edPercent->setValue(50);
  const auto originals = Bytes({"a.jpg", "b.jpg"});
  TDialogScript script;

  Parts(w).rbCopy->setChecked(true);
  Parts(w).edFolder->setText(Home + "/Kopien");
  w.Batch().acResize->trigger();
  EXPECT_EQ(PhotoSize(fs::path((Home + "/Kopien/a.jpg").toStdString())), (Size{20, 15}));
  EXPECT_EQ(PhotoSize(fs::path((Home + "/Kopien/b.jpg").toStdString())), (Size{20, 15}));
  // A copy is a new file and gets a new write time, unlike a photo scaled in place.
  EXPECT_GT(TimesOf(fs::path((Home + "/Kopien/a.jpg").toStdString())).LastWrite.tv_sec, kOldTime);

  Parts(w).rbRename->setChecked(true);
  // With this mask, a.jpg gives a_klein.jpg: the base name, then "_klein", then the extension.
  Parts(w).edMask->setText("%b_klein%e");
  Parts(w).edStartAt->setValue(1);
  w.Batch().acResize->trigger();
  EXPECT_EQ(PhotoSize(P("a_klein.jpg")), (Size{20, 15}));
  EXPECT_EQ(PhotoSize(P("b_klein.jpg")), (Size{20, 15}));
  // A row for the new file shows that the list was read again from disk.
  EXPECT_GE(Parts(w).lvFiles->rowOf("a_klein.jpg"), 0);  // the list was rebuilt
  EXPECT_EQ(w.SelectedNames(), QStringList({"a.jpg", "b.jpg"}));  // keeping its selection

  EXPECT_TRUE(script.Requests().empty());
  EXPECT_EQ(Bytes({"a.jpg", "b.jpg"}), originals);
  EXPECT_EQ(w.Messages(), QStringList{"2 Dateien verarbeitet."});

  // The copy folder written as the shown folder with a trailing "/" asks
  // first; No leaves everything as it was.
  Parts(w).rbCopy->setChecked(true);
  // The trailing slash means the same folder has to be recognised through a different spelling
  // before the overwrite warning is raised.
  Parts(w).edFolder->setText(Photos + "/");
  TDialogScript no({DialogAnswer(mrNo)});
  w.Batch().acResize->trigger();
  ASSERT_EQ(no.Requests().size(), 1u);
  EXPECT_EQ(no.Requests()[0].Headline, QString::fromUtf8("Achtung - Dateien werden überschrieben!"));
  EXPECT_EQ(Bytes({"a.jpg", "b.jpg"}), originals);
}

// The radio button chooses the mode. Every other field and the window's current folder must reach
// TBatchSettings unchanged, in each of the three modes.
TEST_F(MainBatchTest, TheSettingsPanelIsReadOncePerCommand) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edPercent->setValue(37);
  Parts(w).edFolder->setText("/ziel");
  Parts(w).edMask->setText("%n%e");
  Parts(w).edZeros->setValue(3);
  Parts(w).edStartAt->setValue(5);
  // Each row pairs a radio button with the mode ReadBatchSettings must report once that button is
  // checked.
  const struct {
    QRadioButton* Button;
    TBatchTargetMode Mode;
  } rows[] = {{Parts(w).rbOriginal, TBatchTargetMode::Original},
              {Parts(w).rbCopy, TBatchTargetMode::Copy},
              {Parts(w).rbRename, TBatchTargetMode::Rename}};
  for (const auto& r : rows) {
    r.Button->setChecked(true);
    const TBatchSettings s = ReadBatchSettings(w.CollectSettings(), w.CurrentFolder());
    EXPECT_EQ(s.TargetMode, r.Mode);
    EXPECT_EQ(s.Percent, 37);
    EXPECT_EQ(s.CopyFolder, "/ziel");
    EXPECT_EQ(s.Mask, "%n%e");
    EXPECT_EQ(s.ZeroFill, 3);
    EXPECT_EQ(s.StartNumber, 5);
    EXPECT_EQ(s.CurrentFolder, Photos);
  }
}

TEST_F(MainBatchTest, AnEmptySelectionReportsZeroFilesWithAnEmptyBar) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).rbOriginal->setChecked(true);
  // The selection is cleared after Start, so the command runs on no files at all.
  Parts(w).lvFiles->clearSelection();
  TDialogScript script({DialogAnswer(mrYes)});
  w.Batch().acResize->trigger();
  EXPECT_EQ(script.Requests().size(), 1u);  // the question is still asked
  EXPECT_EQ(w.Messages(), QStringList{"0 Dateien verarbeitet."});
  // Not the "busy" look Qt gives an empty range.
  EXPECT_GT(Parts(w).pbFortschritt->maximum(), Parts(w).pbFortschritt->minimum());
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
}

}  // namespace

namespace {

// While the workers are busy the window keeps handling its events: the
// commands that change files are off (a second Ctrl+S starts nothing), a
// close waits for the batch's end, and afterwards all is as before.
TEST_F(MainBatchTest, WhileTheBatchRunsTheWindowStaysLiveWithTheFileCommandsOff) {
  QStringList names;
  for (int i = 0; i < 8; ++i) names << QStringLiteral("p%1.jpg").arg(i);
  // Eight 1600 x 1200 photos keep the batch busy long enough for the 1 ms timer to fire more than
  // once while it runs.
  MakePhotos(names, 1600, 1200);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);

  TDialogScript script({DialogAnswer(mrYes), DialogAnswer(mrYes)});
  int ticks = 0;
  bool commandsOff = true, closedEarly = false;
  QTimer timer;
  timer.setInterval(1);
  // The timer runs only while the batch lets events through; ticks are counted only while
  // BatchRunning() is true.
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!w.Batch().BatchRunning()) return;
    ++ticks;
    // commandsOff starts true and is ANDed at every tick, so a single tick with any of the five
    // commands on (the camera command included) fails the check.
    for (QAction* a : {w.Batch().acResize, w.Batch().acRotateRight, w.Batch().acRotateLeft, w.Batch().acRename,
                       w.Camera().acCamera})
      commandsOff = commandsOff && !a->isEnabled();
    // The second Ctrl+S comes during the first tick. The script has a second Yes queued, so a
    // second batch started in error would be answered rather than block, and the request count
    // shows it.
    if (ticks == 1) PressCtrl(Qt::Key_S);
    if (ticks == 2) {
      // The close is asked for during the second tick; the window has to stay visible until the
      // batch ends.
      w.close();
      closedEarly = !w.isVisible();
    }
  });
  timer.start();
  // This press returns only when the batch is over; the timer is stopped and the results are
  // checked right after it.
  PressCtrl(Qt::Key_S);
  timer.stop();

  EXPECT_GE(ticks, 2) << "no events were handled while the batch ran";
  EXPECT_TRUE(commandsOff);
  EXPECT_FALSE(closedEarly) << "the window closed under the running batch";
  EXPECT_EQ(script.Requests().size(), 1u) << "a second batch started inside the first";
  // 50 percent of 1600 x 1200 gives 800 x 600 for each of the eight photos.
  for (const QString& n : names) EXPECT_EQ(PhotoSize(P(n)), (Size{800, 600})) << n.toStdString();
  EXPECT_EQ(w.Messages(), QStringList{"8 Dateien verarbeitet."});
  EXPECT_FALSE(w.isVisible()) << "the close asked for meanwhile is carried out at the end";
  EXPECT_TRUE(w.Batch().acResize->isEnabled());
}

}  // namespace

namespace {

// A batch works in the folder shown until its end (thumbnails, cache file,
// final refresh): while it runs every road to another folder is refused,
// the tree click, Up, Back and a bookmark key alike; afterwards the same
// click changes the folder.
TEST_F(MainBatchTest, AFolderChangeWhileTheBatchRunsIsRefusedUntilItEnds) {
  QStringList names;
  for (int i = 0; i < 8; ++i) names << QStringLiteral("p%1.jpg").arg(i);
  MakePhotos(names, 1600, 1200);
  const QString copies = Home + "/Kopien";
  TwNorbelPixaLumeMain& w = Start();
  // Back would lead to the copies' folder, and so would bookmark 0.
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(copies));
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  // Everything is selected again after the browsing, so the batch covers all eight photos.
  w.findChild<QAction*>("acSelectAll")->trigger();
  w.BookmarkControl().Bookmarks = QStringList{copies};
  Parts(w).rbOriginal->setChecked(true);
  Parts(w).edPercent->setValue(50);

  QAbstractItemView* tree = Parts(w).tvFolders;
  // The item is scrolled into view before its rectangle is clicked, since a click at a rectangle
  // outside the viewport would miss it.
  auto clickTree = [&](const QString& folder) {
    const QModelIndex index = Parts(w).tvFolders->indexOfPath(folder);
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    QCoreApplication::processEvents();
  };
  // Each road clicks the toolbar's button for an action, not the action itself, so the path a real
  // click takes is the one checked.
  auto navigationButton = [&](QAction* action) {
    return qobject_cast<QToolButton*>(Parts(w).tbNavigate->widgetForAction(action));
  };
  const struct {
    const char* Road;
    std::function<void()> Go;
  } roads[] = {
      {"tree click", [&] { clickTree(copies); }},
      {"Up", [&] { QTest::mouseClick(navigationButton(w.NavigationControl().acPrevFolder), Qt::LeftButton); }},
      {"Back",
       [&] {
         QToolButton* back = navigationButton(w.NavigationControl().acGoBack);
         QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(4, back->height() / 2));
       }},
      {"bookmark key", [&] { PressCtrl(Qt::Key_0, Qt::ShiftModifier); }},
  };

  TDialogScript script({DialogAnswer(mrYes)});
  bool tried = false;
  QStringList moved;
  qsizetype historyIndex = -1;
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // tried makes the roads run only once, at the first tick during the batch.
    if (!w.Batch().BatchRunning() || tried) return;
    tried = true;
    // The history index is noted beforehand: a refused road must not move the history, even if the
    // folder stays the same.
    historyIndex = w.NavigationControl().vsHistory().CurrentIndex();
    for (const auto& r : roads) {
      r.Go();
      // The window's folder and the list's folder are checked separately, since either one could
      // move without the other.
      if (w.CurrentFolder() != Photos || Parts(w).lvFiles->folder() != Photos) moved << QLatin1String(r.Road);
    }
    if (w.NavigationControl().vsHistory().CurrentIndex() != historyIndex) moved << QStringLiteral("history");
  });
  timer.start();
  PressCtrl(Qt::Key_S);
  timer.stop();

  ASSERT_TRUE(tried) << "no events were handled while the batch ran";
  EXPECT_TRUE(moved.isEmpty()) << "the folder changed under the running batch by "
                               << moved.join(QStringLiteral(", ")).toStdString();
  EXPECT_EQ(w.Messages(), QStringList{"8 Dateien verarbeitet."});
  for (const QString& n : names) EXPECT_EQ(PhotoSize(P(n)), (Size{800, 600})) << n.toStdString();
  EXPECT_EQ(Parts(w).lvFiles->folder(), Photos) << "the final refresh showed another folder";

  // After the batch the same click moves to the copies, so the refusal came from the running batch
  // and not from a broken click.
  clickTree(copies);
  EXPECT_EQ(w.CurrentFolder(), copies);
  EXPECT_EQ(Parts(w).lvFiles->folder(), copies);
}

}  // namespace
