// The runner of the commands that change files, driven through the window
// as a user does while a Ctrl+S batch of real photos runs: every road into
// such a command is refused, the read-only mode switched meanwhile leaves
// the window as a fresh start in that mode has it, the viewer refuses its
// turn, and what arrives during a transfer's question waits for its end.
#include "tests/app/batch_test_support.h"

#include "app/batch_controller.h"
#include "app/bookmarks_controller.h"
#include "app/camera_controller.h"
#include "app/catalogue_controller.h"
#include "app/core/external_tools.h"
#include "app/dia_show.h"
#include "app/layout_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/orders_controller.h"
#include "app/transfer_controller.h"
#include "components/dialog_seam.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "components/usb_notify.h"
#include "imaging/qt/image_scroll_box.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

using namespace batch_test;

// Stands in for the tool launcher: it records the program or the target it was asked to start
// instead of starting anything, and always reports success, so a test sees that a tool was reached
// by finding Started non-empty.
class TRecordingLauncher : public TToolLauncher {
 public:
  bool StartProgram(const QString& Program, const QStringList&) override {
    Started << Program;
    return true;
  }
  bool OpenWithDefaultProgram(const QString& Target) override {
    Started << Target;
    return true;
  }
  // Every program or target asked for, in order; the batch test expects this list to stay empty.
  QStringList Started;
};

class CommandRunnerWindowTest : public SandboxHomeTest {
 protected:
  // Eight photos p0.jpg to p7.jpg of 1600×1200 go into Photos, the folder the window opens on.
  // Target lies inside Photos, so the tree shows it below the shown folder. Outside holds one
  // small photo that the clipboard and the drops offer.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
    Target = MakeFolder("Fotos/Ziel");
    Outside = MakeFolder("Draussen");
    for (int i = 0; i < 8; ++i) {
      Names << QStringLiteral("p%1.jpg").arg(i);
      MakePhoto(fs::path((Photos + "/" + Names.last()).toStdString()), 1600, 1200);
    }
    MakePhoto(fs::path((Outside + "/fremd.jpg").toStdString()), 40, 30);
  }

  // The execute hook and the tool launcher refer to locals of the test that just ran, so both are
  // cleared before anything else. The viewer is freed before the window it was attached to.
  void TearDown() override {
    TwDiaShow::SetExecuteHook({});
    TBookmarksController::SetToolLauncher(nullptr);
    Viewer.reset();
    Window.reset();
  }

  // Original size at 50 per cent makes a resize batch turn each 1600×1200 photo into 800×600,
  // which the tests check afterwards. Every row is selected by keys, so Ctrl+S covers all eight
  // photos.
  TwNorbelPixaLumeMain& Start() {
    Window = OpenWindowOn(Photos);
    Viewer = std::make_unique<TwDiaShow>(&Window->ViewerHost());
    Window->SetViewer(Viewer.get());
    Parts(*Window).rbOriginal->setChecked(true);
    Parts(*Window).edPercent->setValue(50);
    SelectAllByKeys();
    return *Window;
  }

  // The list shows a different view for each layout style, so the current one is fetched again
  // each time.
  QAbstractItemView* View() const { return qobject_cast<QAbstractItemView*>(Parts(*Window).lvFiles->currentView()); }

  // Home puts the focus on the first row, and Shift+End then extends the selection to the last
  // row.
  void SelectAllByKeys() {
    QAbstractItemView* view = View();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
  }

  // Every action of the window by name, with the list's and the tree's edits.
  std::map<QString, bool> States() const {
    // Actions without an object name are left out, since the map is keyed by name.
    std::map<QString, bool> states;
    // Back and forward follow the folders visited, which differ between runs.
    for (QAction* a : Window->findChildren<QAction*>())
      if (!a->objectName().isEmpty() && a->objectName() != "acGoBack" && a->objectName() != "acGoForward")
        states[a->objectName()] = a->isEnabled();
    states["lvFiles read-only"] = Parts(*Window).lvFiles->isReadOnly();
    states["tvFolders read-only"] = Parts(*Window).tvFolders->isReadOnly();
    return states;
  }

  // Runs Ctrl+S over the selection; During runs once, at the batch's first
  // handled event.
  void RunBatch(const std::function<void()>& During) {
    // The key press returns only when the batch is over. The batch handles events while it runs,
    // so the 1 ms timer fires inside it; the BatchRunning check keeps During from running before
    // the batch has begun, and done keeps it to a single call.
    bool done = false;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!Window->Batch().BatchRunning() || done) return;
      done = true;
      During();
    });
    timer.start();
    QAbstractItemView* view = View();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    timer.stop();
    // If done is still false, the batch ran without handling events, and nothing a user could do
    // during it was tested.
    ASSERT_TRUE(done) << "no events were handled while the batch ran";
  }

  // Opens the menu bar's menu that holds Action and clicks the item, as a user does.
  void ClickMenuItem(QAction* Action) {
    // The menu is opened at the window's corner, and events are handled so it is laid out before
    // actionGeometry is read; the click then lands on the centre of the item.
    for (QAction* top : Parts(*Window).tbMenu->actions()) {
      QMenu* menu = top->menu();
      if (!menu || !menu->actions().contains(Action)) continue;
      menu->popup(Window->mapToGlobal(QPoint(0, 0)));
      QCoreApplication::processEvents();
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action).center());
      QCoreApplication::processEvents();
      return;
    }
    // A non-fatal failure, so the caller goes on with its other checks.
    ADD_FAILURE() << "no menu holds " << Action->objectName().toStdString();
  }

  QString Photos, Target, Outside;
  QStringList Names;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> Viewer;
};

TEST_F(CommandRunnerWindowTest, EveryRoadIntoAFileCommandIsRefusedWhileABatchRuns) {
  TwNorbelPixaLumeMain& w = Start();
  // Counts the viewer's starts through the execute hook instead of opening it.
  int viewerOpened = 0;
  TwDiaShow::SetExecuteHook([&](const QString&) { ++viewerOpened; });
  TRecordingLauncher tools;
  TBookmarksController::SetToolLauncher(&tools);
  w.BookmarkControl().Tools = QStringList{QStringLiteral("Anzeigen|/bin/true|%f")};
  // With a foreign photo on the clipboard, a paste that got through would copy fremd.jpg into
  // Photos or Target; the drop-or-paste check looks for exactly that.
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Outside + "/fremd.jpg"}, false));

  // Any question is answered yes, so a command that got as far as asking would also go on.
  // Requests() counts the questions, and a new one during the batch counts as a road reached.
  TDialogScript script({DialogAnswer(mrYes)});
  QStringList reached;
  auto reach = [&](bool happened, const QString& road) {
    if (happened) reached << road;
  };
  RunBatch([&] {
    const size_t asked = script.Requests().size();
    // Each style has its own view, so every road through the list is tried once per style.
    QAction* styles[] = {w.LayoutControl().acViewIcons, w.LayoutControl().acViewList, w.LayoutControl().acViewDetails, w.LayoutControl().acViewThumbnails};
    for (QAction* style : styles) {
      style->trigger();
      QCoreApplication::processEvents();
      QAbstractItemView* view = View();
      view->setFocus();
      const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
      view->setCurrentIndex(first);
      const int before = viewerOpened;
      QTest::keyClick(view, Qt::Key_Return);
      reach(viewerOpened != before, style->objectName() + ": Enter");
      const QPoint at = view->visualRect(first).center();
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
      reach(viewerOpened > before, style->objectName() + ": double-click");
      // F2 would start an inline rename: a line edit inside the view holding the focus. Escape
      // drops it again, so no name changes.
      QTest::keyClick(view, Qt::Key_F2);
      auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      const bool editing = editor && view->isAncestorOf(editor);
      reach(editing, style->objectName() + ": F2");
      if (editing) QTest::keyClick(editor, Qt::Key_Escape);
      QTest::keyClick(view, Qt::Key_Delete);
      reach(script.Requests().size() != asked, style->objectName() + ": Delete");
      // The context menu may open, but none of its open, rename or trash items may be on. It is
      // hidden before the next style.
      QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
      reach(w.FileMenuControl().pmListContext->isVisible() &&
                (w.FileMenuControl().miRenameInPlace->isEnabled() || w.FileMenuControl().miTrash->isEnabled() || w.FileMenuControl().miOpen->isEnabled()),
            style->objectName() + ": context menu");
      w.FileMenuControl().pmListContext->hide();
    }
    // The preview's double-click and F9 are both compared against the count taken here, so a
    // viewer start by either one shows.
    const int before = viewerOpened;
    QWidget* preview = w.PreviewWidget();
    QTest::mouseDClick(preview, Qt::LeftButton, {}, preview->rect().center());
    reach(viewerOpened != before, "preview double-click");
    QTest::keyClick(View(), Qt::Key_F9);
    reach(viewerOpened != before, "F9");
    // Each action is looked for on the three toolbars. Clicking its button counts as reached if it
    // asks a question or opens any modal window.
    for (QAction* a : {w.Transfer().acPaste, w.Transfer().acCut, Parts(w).acEffects, w.Orders().acOrder1}) {
      QWidget* button = nullptr;
      for (QToolBar* bar : {Parts(w).tbNavigate, Parts(w).tbActions, Parts(w).tbOrderFiles})
        if (!button) button = bar->widgetForAction(a);
      if (!button) {
        ADD_FAILURE() << "no toolbar button for " << a->objectName().toStdString();
        continue;
      }
      QTest::mouseClick(button, Qt::LeftButton);
      reach(script.Requests().size() != asked || QApplication::activeModalWidget() != nullptr,
            a->objectName() + ": toolbar button");
    }
    QTest::keyClick(View(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    reach(!tools.Started.isEmpty(), "tool key");
    reach(w.NavigationControl().NewItemsAllowed(), "new items");

    // The tree's context menu on a folder: what changes files is off.
    QStringList treeItemsOn;
    // The context menu runs its own event loop inside sendEvent, and this queued call runs within
    // that loop: it notes the file-changing items that are on, with their & markers stripped, and
    // hides the menu, which ends the loop.
    QTimer::singleShot(0, [&] {
      for (QMenu* menu : w.findChildren<QMenu*>()) {
        if (!menu->isVisible()) continue;
        for (QAction* a : menu->actions()) {
          const QString text = a->text().remove(u'&');
          if (a->isEnabled() && (text == "Ausschneiden" || text == "Einfügen" || text.startsWith("Umbenennen") ||
                                 text.startsWith("In den Papierkorb") || text == "Neu"))
            treeItemsOn << text;
        }
        menu->hide();
      }
    });
    {
      QAbstractItemView* tree = Parts(w).tvFolders;
      const QModelIndex node = Parts(w).tvFolders->indexOfPath(Target);
      tree->scrollTo(node);
      const QPoint at = tree->visualRect(node).center();
      QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(tree->viewport(), &menuEvent);
    }
    reach(!treeItemsOn.isEmpty(), "tree menu: " + treeItemsOn.join(", "));

    // A drop of a photo from elsewhere onto the tree's folder and the list.
    auto drop = [&](QAbstractItemView* on, const QPoint& at) {
      // The mime data belongs to the test and is freed only after both events, which are sent
      // synchronously. The enter event comes first, as in a real drag.
      auto* data = new QMimeData;
      data->setUrls({QUrl::fromLocalFile(Outside + "/fremd.jpg")});
      QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(on->viewport(), &enter);
      QDropEvent dropped(at, Qt::CopyAction, data, Qt::LeftButton, {});
      QCoreApplication::sendEvent(on->viewport(), &dropped);
      delete data;
    };
    QAbstractItemView* tree = Parts(w).tvFolders;
    const QModelIndex node = Parts(w).tvFolders->indexOfPath(Target);
    tree->scrollTo(node);
    drop(tree, tree->visualRect(node).center());
    drop(View(), View()->rect().center());
    reach(QFileInfo::exists(Target + "/fremd.jpg") || QFileInfo::exists(Photos + "/fremd.jpg"), "drop or paste");
  });

  // After the batch, all eight photos must be 800×600, which is half of 1600×1200, and paste must
  // be on again, with the foreign photo still on the clipboard.
  EXPECT_TRUE(reached.isEmpty()) << "reached during the batch: " << reached.join(", ").toStdString();
  EXPECT_TRUE(tools.Started.isEmpty());
  EXPECT_EQ(w.Messages().last(), "8 Dateien verarbeitet.");
  for (const QString& n : Names)
    EXPECT_EQ(PhotoSize(fs::path((Photos + "/" + n).toStdString())), (Size{800, 600})) << n.toStdString();
  EXPECT_TRUE(w.Transfer().acPaste->isEnabled());
}

// A stray shortcut or a queued signal reaches an action whatever its
// enabled state: the runner itself refuses the command while another runs.
TEST_F(CommandRunnerWindowTest, AFileCommandTriggeredWhileABatchRunsIsRefusedByTheRunner) {
  // An orders folder and a camera folder with a photo in it give those commands something to
  // change, so a command that ran would show up in the snapshot.
  TwNorbelPixaLumeMain& w = Start();
  const QString orders = MakeFolder("Bestellungen");
  Parts(w).edOrderFolder->setText(orders);
  const QString camera = MakeFolder("Kamera");
  MakePhoto(fs::path((camera + "/k.jpg").toStdString()), 40, 30);
  Parts(w).edCameraPath->setText(camera);
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Outside + "/fremd.jpg"}, false));
  // The names in the folders a command could change; the photos the batch
  // itself rewrites meanwhile keep theirs.
  auto snapshot = [&] {
    std::set<std::string> names;
    for (const QString& root : {Photos, Outside, orders, camera})
      for (const auto& entry : fs::recursive_directory_iterator(root.toStdString()))
        if (entry.path().filename().string().find(".~pxl-") == std::string::npos) names.insert(entry.path().string());
    return names;
  };
  QStringList headlines;
  // Each headline is kept and every question is answered yes, so a command that asked would also
  // carry on.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    headlines << r.Headline;
    return DialogAnswer(mrYes);
  });
  QStringList ran;
  RunBatch([&] {
    const QList<QAction*> commands = {w.Orders().acOrder1,        w.Orders().acClearOrders,
                                      w.Batch().acRotateRight,    w.Batch().acResize,
                                      w.Batch().acRename,         w.Transfer().acPaste,
                                      w.Camera().acCamera,        w.CatalogueController().acDbAddFolder,
                                      w.FileMenuControl().miTrash};
    for (QAction* a : commands) {
      // A failed assertion here leaves only the During lambda, not the whole test.
      ASSERT_NE(a, nullptr);
      const auto before = snapshot();
      const qsizetype asked = headlines.size();
      const QStringList messages = w.Messages();
      a->setEnabled(true);  // as a stale state would leave it
      // A refused command returns at once: no events are handled meanwhile,
      // so the batch itself changes nothing in the log.
      a->trigger();
      // A command counts as run if it changed a file name, asked a question, logged a message or
      // opened a modal window.
      if (snapshot() != before || headlines.size() != asked || w.Messages() != messages ||
          QApplication::activeModalWidget())
        ran << a->objectName() + (headlines.size() != asked ? " (asked " + headlines.last() + ")" : QString());
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
      // Gives the forced-on action its true state back before the next one is tried.
      w.CommandRunner().UpdateStates();
    }
  });
  EXPECT_TRUE(ran.isEmpty()) << "ran during the batch: " << ran.join(", ").toStdString();
  EXPECT_EQ(w.Messages().last(), "8 Dateien verarbeitet.");
  EXPECT_TRUE(QDir(orders).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(camera + "/k.jpg"));
}

// The first pass leaves the mode off, so the second pass starts off too and then switches it on.
TEST_F(CommandRunnerWindowTest, ReadOnlySwitchedDuringABatchEndsAsAFreshStartInThatMode) {
  // The second start reads the mode the first one left.
  for (const bool readOnlyAfter : {false, true}) {
    SCOPED_TRACE(readOnlyAfter ? "switched on" : "switched on and off again");
    TwNorbelPixaLumeMain& w = Start();
    TDialogScript script({DialogAnswer(mrYes)});
    RunBatch([&] {
      // The mode is switched through the menu bar, as a user would do it during the batch.
      ClickMenuItem(Parts(w).acViewReadOnly);
      if (!readOnlyAfter) ClickMenuItem(Parts(w).acViewReadOnly);
      QCoreApplication::processEvents();
      EXPECT_FALSE(w.Transfer().acPaste->isEnabled()) << "a paste into the folder being processed";
      EXPECT_TRUE(Parts(w).lvFiles->isReadOnly()) << "the list's trash and renames during the batch";
    });
    QCoreApplication::processEvents();
    // Taken after the batch; the fresh start below must come out with the same map.
    const std::map<QString, bool> after = States();
    EXPECT_EQ(after.at("acPaste"), !readOnlyAfter);
    EXPECT_EQ(after.at("acCut"), !readOnlyAfter);
    EXPECT_EQ(after.at("lvFiles read-only"), readOnlyAfter);
    // The viewer goes first; closing the window saves the mode, and a new window opens without a
    // viewer.
    Viewer.reset();
    Window->close();  // saves the mode
    Window.reset();

    Window = OpenWindowOn(Photos);
    // The selection is made again, so that any state that depends on it matches the first run.
    SelectAllByKeys();
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(*Window).acViewReadOnly->isChecked(), readOnlyAfter);
    EXPECT_EQ(States(), after);
    Window.reset();
  }
}

// The queued call is set up before F9 and runs once F9 has opened the viewer (its first check is
// that the viewer shows). It then starts a resize batch from inside the viewer. During the batch
// it reads the viewer's rotate action and presses Ctrl+R. After the batch, Escape closes the
// viewer.
TEST_F(CommandRunnerWindowTest, TheViewerOpenedBeforeABatchRefusesItsTurnWhileTheBatchRuns) {
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({DialogAnswer(mrYes)});
  QString panel;
  bool turnOn = true;
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(Viewer->isVisible());
    QTimer timer;
    timer.setInterval(1);
    bool done = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!w.Batch().BatchRunning() || done) return;
      done = true;
      turnOn = Viewer->findChild<QAction*>("acRotateRight")->isEnabled();
      QTest::keyClick(Viewer.get(), Qt::Key_R, Qt::ControlModifier);
      panel = Viewer->PanelText(3);
    });
    timer.start();
    w.Batch().acResize->trigger();  // a batch the window started while the viewer showed
    timer.stop();
    QTest::keyClick(Viewer.get(), Qt::Key_Escape);
  });
  QWidget* view = View();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Home);
  QTest::keyClick(view, Qt::Key_F9);

  EXPECT_FALSE(turnOn);
  EXPECT_TRUE(panel.contains("p0.jpg") && panel.contains("anderer Befehl")) << panel.toStdString();
  // A turn after the resize would leave p0 at 600×800; 800×600 shows that only the resize
  // happened.
  EXPECT_EQ(PhotoSize(fs::path((Photos + "/p0.jpg").toStdString())), (Size{800, 600})) << "turned or lost";
}

TEST_F(CommandRunnerWindowTest, WhatArrivesDuringATransfersQuestionWaitsForItsEnd) {
  TwNorbelPixaLumeMain& w = Start();
  // A photo of the same name waits in the target: the transfer asks.
  MakePhoto(fs::path((Target + "/p0.jpg").toStdString()), 40, 30);
  const QString camera = MakeFolder("Kamera");
  MakePhoto(fs::path((camera + "/k.jpg").toStdString()), 40, 30);
  Parts(w).edCameraPath->setText(camera);
  w.Camera().FCameraPresent = false;

  bool scanInQuestion = true, cameraAskedInQuestion = true;
  std::vector<QString> headlines;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    headlines.push_back(r.Headline);
    if (headlines.size() == 1) {
      // The transfer's question: a scan and a camera arrive while it is open.
      w.CatalogueController().StartCatalogueScan(false);
      w.Camera().kxUSBUSBVolumeArrival(w.Camera().kxUSB, QString());
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      scanInQuestion = w.CatalogueController().CatalogueScanRunning();
      cameraAskedInQuestion = headlines.size() > 1;
      return DialogAnswer(mrNo);
    }
    return DialogAnswer(mrNo);  // the camera's question, after the transfer
  });
  w.Camera().FCameraPresent = false;
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Photos + "/p0.jpg"}, false));
  // Stops any scan still going, so a scan found running inside the question can only be the one
  // started there.
  w.CatalogueController().StopCatalogueScan();
  QAbstractItemView* tree = Parts(w).tvFolders;
  const QModelIndex node = Parts(w).tvFolders->indexOfPath(Target);
  ASSERT_TRUE(node.isValid());
  // The tree's "Einfügen" into the target folder.
  QTimer::singleShot(0, [&] {
    for (QMenu* menu : w.findChildren<QMenu*>())
      if (menu->isVisible()) {
        for (QAction* a : menu->actions())
          if (a->text().remove('&') == "Einfügen") {
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
          }
        menu->hide();
      }
  });
  tree->scrollTo(node);
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, tree->visualRect(node).center(),
                              tree->viewport()->mapToGlobal(tree->visualRect(node).center()));
  QCoreApplication::sendEvent(tree->viewport(), &menuEvent);

  ASSERT_GE(headlines.size(), 1u) << "the transfer asked nothing";
  EXPECT_FALSE(scanInQuestion) << "a scan started inside the transfer's question";
  EXPECT_FALSE(cameraAskedInQuestion) << "a camera fetch started inside the transfer's question";
  // Once the transfer is over, both start from the queue.
  QElapsedTimer waited;
  waited.start();
  while (headlines.size() < 2 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(headlines.size(), 2u);
  EXPECT_EQ(headlines[1], "Dateien von der Kamera kopieren!");
  // The queued scan is either still running or has already written the catalogue.
  EXPECT_TRUE(w.CatalogueController().CatalogueScanRunning() || QFileInfo::exists(Photos + "/kxpxlum.abs"));
}

}  // namespace
