// The batch rename through the main window's actions on a folder of small
// JPEGs, the dialogs answered through the seam and the rename dialog's hook.
#include "tests/app/batch_test_support.h"
#include "tests/thread_cpu_time.h"

#include "app/batch_controller.h"
#include "app/core/batch_rename.h"
#include "app/progress_dialog.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/rename_files_dialog.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace batch_test;

// Each test gets a sandboxed home with registered image formats and a Fotos folder. TearDown first
// clears TwRenameFiles' static exec hook, whose lambdas capture a test's locals, and then destroys
// the window.
class RenameWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
  }

  void TearDown() override {
    TwRenameFiles::SetExecHook({});
    Window.reset();
  }

  bool Exists(const QString& name) const { return QFile::exists(Photos + "/" + name); }

  // The window on the photo folder with a.jpg and b.JPG, both selected.
  TwNorbelPixaLumeMain& Start() {
    // The photos are 20 by 10 pixels; "earlier line" lets each test see whether a rename cleared
    // the panel or kept it.
    for (const char* n : {"a.jpg", "b.JPG"}) MakePhoto(fs::path((Photos + "/" + n).toStdString()), 20, 10);
    Window = OpenWindowOn(Photos);
    Window->findChild<QAction*>("acSelectAll")->trigger();
    EXPECT_EQ(Window->SelectedPaths().size(), 2);
    Window->AddMessage("earlier line");
    return *Window;
  }

  // These are the main window's rule fields, which acRename reads directly without opening the
  // dialog.
  void SetRule(TwNorbelPixaLumeMain& w, const QString& mask, int zeros, int start) {
    Parts(w).edMask->SetText(mask);
    Parts(w).edZeros->setValue(zeros);
    Parts(w).edStartAt->setValue(start);
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(RenameWindowTest, RenameRenamesTheSelectionAndItsRecords) {
  TwNorbelPixaLumeMain& w = Start();
  // The catalogue is opened for writing to add a record for a.jpg and is closed before the rename,
  // which must move the record itself.
  ASSERT_TRUE(w.OpenCatalogue(true));
  w.Catalogue().Add("a.jpg", 0, "Strand");
  w.CloseCatalogue();
  SetRule(w, "Urlaub_%n%e", 3, 1);
  EXPECT_TRUE(w.Batch().acRename->isEnabled());
  EXPECT_EQ(w.Batch().acRename->text(), QStringLiteral("U&mbenennen"));

  // A script with no answers: empty Requests afterwards shows that no dialog was asked for.
  TDialogScript script;
  w.Batch().acRename->trigger();
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(Exists("Urlaub_001.jpg"));
  EXPECT_TRUE(Exists("Urlaub_002.JPG"));
  EXPECT_FALSE(Exists("a.jpg"));
  EXPECT_EQ(w.Messages(), (QStringList{"a.jpg -> Urlaub_001.jpg", "b.JPG -> Urlaub_002.JPG"}));
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
  // Events are processed so the file list is rebuilt before its rows are read.
  QCoreApplication::processEvents();
  QStringList listed;
  for (int row = 0; row < Parts(w).lvFiles->count(); ++row) listed << Parts(w).lvFiles->item(row).name;
  EXPECT_TRUE(listed.contains("Urlaub_001.jpg")) << listed.join(",").toStdString();

  ASSERT_TRUE(w.OpenCatalogue(false));
  EXPECT_FALSE(w.Catalogue().Find("a.jpg"));
  ASSERT_TRUE(w.Catalogue().Find("Urlaub_001.jpg"));
  EXPECT_EQ(w.Catalogue().ReadDescription(), "Strand");
  w.CloseCatalogue();
}

TEST_F(RenameWindowTest, MaskWithoutPlaceholderShowsTheRenamePage) {
  TwNorbelPixaLumeMain& w = Start();
  SetRule(w, "Urlaub", 0, 1);
  // The settings dock is hidden and shows page 0 first, so the test can see that the warning
  // brings up page 1.
  Parts(w).dpSettings->hide();
  Parts(w).pcSettings->setCurrentIndex(0);
  TDialogScript script({DialogAnswer(mrOk)});
  w.Batch().acRename->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Headline, QString::fromUtf8("Umbenennen nicht möglich."));
  EXPECT_EQ(script.Requests()[0].Text, QString::fromUtf8(rename_texts::NoPlaceholderText));
  EXPECT_EQ(script.Requests()[0].MessageKind, int(mkWarning));
  EXPECT_FALSE(Parts(w).dpSettings->isHidden());
  EXPECT_EQ(Parts(w).pcSettings->currentIndex(), 1);
  EXPECT_TRUE(Exists("a.jpg"));
  EXPECT_EQ(w.Messages(), QStringList{"earlier line"});
}

TEST_F(RenameWindowTest, DialogIsPrefilledAndCancelChangesNothing) {
  TwNorbelPixaLumeMain& w = Start();
  SetRule(w, "Foto_%n%e", 2, 7);
  EXPECT_EQ(w.Batch().acRenameDialog->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
  EXPECT_EQ(w.Batch().acRenameDialog->text(), QStringLiteral("&Umbenennen..."));
  // The hook returns 2, which is taken as cancel: the edits made inside the dialog are dropped and
  // the window's fields keep their values. The QPointer turning null shows the dialog was deleted
  // after the call.
  QPointer<TwRenameFiles> seen;
  TwRenameFiles::SetExecHook([&](TwRenameFiles& d) {
    seen = &d;
    EXPECT_EQ(d.windowTitle(), "Dateien umbenennen");
    EXPECT_EQ(d.parentWidget(), &w);
    EXPECT_EQ(d.edMask->text(), "Foto_%n%e");
    EXPECT_EQ(d.edFillNumbers->value(), 2);
    EXPECT_EQ(d.edStartNumbering->value(), 7);
    d.edMask->setText("Anders_%n%e");
    d.edStartNumbering->setValue(1);
    return 2;
  });
  w.Batch().acRenameDialog->trigger();
  EXPECT_TRUE(seen.isNull());  // freed after the call
  EXPECT_EQ(Parts(w).edMask->Text(), "Foto_%n%e");
  EXPECT_EQ(Parts(w).edZeros->value(), 2);
  EXPECT_EQ(Parts(w).edStartAt->value(), 7);
  EXPECT_TRUE(Exists("a.jpg"));
  EXPECT_EQ(w.Messages(), QStringList{"earlier line"});
}

TEST_F(RenameWindowTest, DialogOkTakesItsValuesAndRenames) {
  TwNorbelPixaLumeMain& w = Start();
  SetRule(w, "Foto_%n%e", 0, 1);
  // Returning 1 accepts: the dialog's values are copied into the window's fields, and the rename
  // runs from 5.
  TwRenameFiles::SetExecHook([](TwRenameFiles& d) {
    d.edMask->setText("Urlaub_%n%e");
    d.edFillNumbers->setValue(3);
    d.edStartNumbering->setValue(5);
    return 1;
  });
  w.Batch().acRenameDialog->trigger();
  EXPECT_EQ(Parts(w).edMask->Text(), "Urlaub_%n%e");
  EXPECT_EQ(Parts(w).edZeros->value(), 3);
  EXPECT_EQ(Parts(w).edStartAt->value(), 5);
  EXPECT_TRUE(Exists("Urlaub_005.jpg"));
  EXPECT_TRUE(Exists("Urlaub_006.JPG"));
}

TEST_F(RenameWindowTest, CollidingNamesAreRefusedWithNothingChanged) {
  TwNorbelPixaLumeMain& w = Start();
  // a.jpg and b.JPG both map to "same" plus their extension, names that differ only in letter
  // case, so the second file, b.JPG, is refused.
  SetRule(w, "same%e%", 0, 1);  // a.jpg and b.JPG: same.jpg and same.JPG
  TDialogScript script({DialogAnswer(mrOk)});
  w.Batch().acRename->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.endsWith("Es wurde nichts umbenannt."));
  EXPECT_TRUE(Exists("a.jpg"));
  EXPECT_TRUE(Exists("b.JPG"));
  // The panel keeps its lines and gets the reason, naming the file.
  ASSERT_EQ(w.Messages().size(), 2);
  EXPECT_EQ(w.Messages()[0], "earlier line");
  EXPECT_EQ(w.Messages()[1], script.Requests()[0].Text);
  EXPECT_TRUE(w.Messages()[1].contains("\"b.JPG\""));
}

// Names from an old camera in Latin-1 (no UTF-8): Ctrl+A and the mask
// "%b_%n%e" through Ctrl+N rename each photo by its own bytes, keeping
// them in the new name, and each record follows its photo.
TEST_F(RenameWindowTest, NamesThatAreNoUtf8AreRenamedByTheirBytesWithTheirRecords) {
  const QByteArray before[] = {"caf\xE9.jpg", "\xE4\xFC.jpg", "\xF6\xDF.JPG"};
  const QByteArray after[] = {"caf\xE9_1.jpg", "\xE4\xFC_2.jpg", "\xF6\xDF_3.JPG"};
  // The names are made through native byte paths, so on disk they are exactly these bytes;
  // FileNameText turns them into text for the catalogue.
  for (const QByteArray& n : before) MakePhoto(fs::path(NativePath(Photos)) / n.toStdString(), 20, 10);
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  ASSERT_TRUE(w.OpenCatalogue(true));
  for (const QByteArray& n : before) w.Catalogue().Add(FileNameText(n), 0, "von " + FileNameText(n));
  w.CloseCatalogue();
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  // Ctrl+A and Ctrl+N are sent to the file view, the route a user's keys take.
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(w.SelectedPaths().size(), 3);
  TwRenameFiles::SetExecHook([](TwRenameFiles& d) {
    d.edMask->setText("%b_%n%e");
    d.edStartNumbering->setValue(1);
    d.edFillNumbers->setValue(0);
    return 1;
  });
  TDialogScript script;
  QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(script.Requests().empty()) << script.Requests()[0].Text.toStdString();
  QStringList log;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(fs::exists(fs::path(NativePath(Photos)) / after[i].toStdString())) << i;
    EXPECT_FALSE(fs::exists(fs::path(NativePath(Photos)) / before[i].toStdString())) << i;
    log << FileNameText(before[i]) + " -> " + FileNameText(after[i]);
  }
  EXPECT_EQ(w.Messages(), log);
  ASSERT_TRUE(w.OpenCatalogue(false));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(w.Catalogue().Find(FileNameText(after[i]))) << i;
    EXPECT_EQ(w.Catalogue().ReadDescription(), "von " + FileNameText(before[i]));
    // Converted back to native bytes, each record's file name must equal the new name's bytes
    // exactly.
    EXPECT_EQ(NativeFileName(w.Catalogue().ReadFileName()), after[i]);
  }
  // Three records: each one was moved, none was copied.
  EXPECT_EQ(w.Catalogue().tblFotos.RecordCount(), 3);
  w.CloseCatalogue();
}

// Both the window's field and the dialog's spin box clamp the fill to 0 through 10.
TEST_F(RenameWindowTest, TheZeroFillTakesZeroToTenDigits) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edZeros->setValue(999999999);
  EXPECT_EQ(Parts(w).edZeros->value(), 10);
  Parts(w).edZeros->setValue(-4);
  EXPECT_EQ(Parts(w).edZeros->value(), 0);
  int dialogFill = -1;
  TwRenameFiles::SetExecHook([&](TwRenameFiles& d) {
    d.edFillNumbers->setValue(999999999);
    dialogFill = d.edFillNumbers->value();
    return 2;
  });
  w.Batch().acRenameDialog->trigger();
  TwRenameFiles::SetExecHook({});
  EXPECT_EQ(dialogFill, 10);
}

// A rename of 3,000 photos through Ctrl+A and Ctrl+N, typed into the dialog:
// the window answers within 0.3 s throughout, its progress window's
// "Abbrechen" (pressed by key) stops it after the photo in hand, and every
// photo renamed until then has its new name and record while the others
// keep theirs; the log says how many were renamed.
TEST_F(RenameWindowTest, ALongRenameKeepsTheWindowLiveAndAbbrechenStopsIt) {
  // 3,000 copies of one 8-by-8 JPEG. The list gets up to 20 s to fill, every photo is catalogued,
  // and three get descriptions that must follow them.
  constexpr int kPhotos = 3000;
  MakePhoto(fs::path((Photos + "/IMG_0000.jpg").toStdString()), 8, 8);
  for (int i = 1; i < kPhotos; ++i)
    ASSERT_TRUE(QFile::copy(Photos + "/IMG_0000.jpg", Photos + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'))));
  Window = OpenWindowOn(Photos);
  TwNorbelPixaLumeMain& w = *Window;
  QTRY_COMPARE_WITH_TIMEOUT(Parts(w).lvFiles->count(), kPhotos, 20000);
  w.Catalogue().CatalogueCurrentFolder();
  ASSERT_TRUE(w.OpenCatalogue(false));
  for (const char* n : {"IMG_0000.jpg", "IMG_0001.jpg", "IMG_2999.jpg"}) {
    ASSERT_TRUE(w.Catalogue().Find(n));
    w.Catalogue().Change(QStringLiteral("über ") + n, w.Catalogue().ReadDateTime());
  }
  w.CloseCatalogue();

  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(w.SelectedPaths().size(), kPhotos);

  // The longest time between two ticks while the rename runs, and how long
  // a key press to "Abbrechen" waited. The stall is counted in the window
  // thread's own processor time, which is what the rename keeps from the
  // events: on a busy machine the wall clock between two ticks also holds the
  // time other programs had the processor.
  QElapsedTimer clock, sinceTick;
  // keyPosted and keyTaken stay -1 until the key is posted and taken.
  qint64 longestGap = 0, longestWallGap = 0, keyPosted = -1, keyTaken = -1, lastTickCpu = 0;
  // Each tick records the longest gap in this thread's processor time and in wall-clock time since
  // the previous tick.
  const auto tick = [&] {
    const qint64 cpu = ThreadCpuMs();
    longestGap = std::max(longestGap, cpu - lastTickCpu);
    longestWallGap = std::max(longestWallGap, sinceTick.restart());
    lastTickCpu = cpu;
  };
  bool running = false;
  QPointer<QPushButton> cancel;
  // The filter notes a key press reaching the button without taking it, as it returns false.
  struct KeySeen : QObject {
    std::function<void()> Seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::KeyPress && Seen) Seen();
      return false;
    }
  } keySeen;
  keySeen.Seen = [&] {
    if (keyTaken < 0) keyTaken = clock.elapsed();
  };
  QTimer ticks;
  ticks.setInterval(10);
  // The timer fires only while the event loop runs, so ticks measure how often the rename yields.
  // After 300 log lines, it finds the visible progress dialog once and posts a Space press and
  // release to its cancel button.
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (!running) return;
    tick();
    if (keyPosted >= 0 || w.Messages().size() < 300) return;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<TwProgressDialog*>(top); dialog && dialog->isVisible()) cancel = dialog->btCancel;
    if (!cancel) return;
    cancel->installEventFilter(&keySeen);
    keyPosted = clock.elapsed();
    QCoreApplication::postEvent(cancel, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " "));
    QCoreApplication::postEvent(cancel, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " "));
  });
  ticks.start();

  // The hook types the rule into the dialog, clicks OK and starts the clocks; the rename runs
  // after the hook returns, still inside the Ctrl+N key click.
  TwRenameFiles::SetExecHook([&](TwRenameFiles& d) {
    d.show();
    d.edMask->setFocus();
    QTest::keyClick(d.edMask, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.edMask, "Foto_%n%e");
    QTest::keyClick(d.edFillNumbers, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.edFillNumbers, "4");
    QTest::keyClick(d.edStartNumbering, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d.edStartNumbering, "1");
    QTest::mouseClick(d.btOk, Qt::LeftButton);
    running = true;
    clock.start();
    sinceTick.start();
    lastTickCpu = ThreadCpuMs();
    return d.result();
  });
  TDialogScript script;
  // keyClick returns only once the rename has ended.
  QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier);
  running = false;
  const qint64 took = clock.elapsed();
  // A last tick counts the gap up to the end of the rename.
  tick();
  EXPECT_TRUE(script.Requests().empty()) << script.Requests()[0].Text.toStdString();
  EXPECT_LT(longestGap, 300);
  EXPECT_LT(longestWallGap, 3000);  // no hang, however busy the machine
  ASSERT_GE(keyPosted, 0) << "no progress window with \"Abbrechen\" while renaming";
  ASSERT_GE(keyTaken, 0);
  EXPECT_LT(keyTaken - keyPosted, 300);
  // A null QPointer shows the progress dialog was deleted when the rename ended.
  EXPECT_TRUE(cancel.isNull());  // the progress window goes with the rename

  // Renamed up to the photo in hand, in list order; the rest untouched.
  int renamed = 0;
  while (renamed < kPhotos && Exists(QStringLiteral("Foto_%1.jpg").arg(renamed + 1, 4, 10, QChar('0')))) ++renamed;
  std::printf("rename of %d photos: stopped after %lld ms at %d renamed, longest stall %lld ms (%lld ms by the "
              "clock), key answered after %lld ms\n",
              kPhotos, static_cast<long long>(took), renamed, static_cast<long long>(longestGap),
              static_cast<long long>(longestWallGap),
              static_cast<long long>(keyTaken - keyPosted));
  EXPECT_GT(renamed, 0);
  EXPECT_LT(renamed, kPhotos);
  for (int i = 0; i < kPhotos; ++i) {
    const QString old = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
    // Exactly the first "renamed" old names are gone, and every later one is still there.
    ASSERT_EQ(Exists(old), i >= renamed) << old.toStdString();
  }
  const QStringList log = w.Messages();
  // The log holds one line per renamed photo plus the summary line.
  ASSERT_EQ(log.size(), renamed + 1);
  EXPECT_EQ(log.first(), "IMG_0000.jpg -> Foto_0001.jpg");
  EXPECT_EQ(log.last(), QStringLiteral("Umbenennen abgebrochen: %1 von %2 Fotos wurden umbenannt.").arg(renamed).arg(kPhotos));
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);

  ASSERT_TRUE(w.OpenCatalogue(false));
  // The record count is unchanged: records were moved under their new names, not added.
  EXPECT_EQ(w.Catalogue().tblFotos.RecordCount(), kPhotos);
  for (int i = 0; i < kPhotos; ++i) {
    const QString name = i < renamed ? QStringLiteral("Foto_%1.jpg").arg(i + 1, 4, 10, QChar('0'))
                                     : QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
    ASSERT_TRUE(w.Catalogue().Find(name)) << name.toStdString();
  }
  ASSERT_TRUE(w.Catalogue().Find("Foto_0001.jpg"));
  EXPECT_EQ(w.Catalogue().ReadDescription(), QStringLiteral("über IMG_0000.jpg"));
  ASSERT_TRUE(w.Catalogue().Find("IMG_2999.jpg"));
  EXPECT_EQ(w.Catalogue().ReadDescription(), QStringLiteral("über IMG_2999.jpg"));
  w.CloseCatalogue();
}

}  // namespace
