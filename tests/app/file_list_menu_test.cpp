// The file list's context menus, the Delete key, drags from the thumbnail
// view and the folder tree's one menu, driven with the mouse and keys.
#include "tests/app/batch_test_support.h"
#include "tests/app/catalogue_records.h"

#include "app/catalogue_controller.h"
#include "app/command_runner.h"
#include "app/core/catalogue_store.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace batch_test;

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(10);
  }
  return true;
}

QStringList Captions(QMenu* menu) {
  QStringList captions;
  for (QAction* a : menu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return captions;
}

QMenu* OpenPopup() {
  WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void CloseAllPopups() {
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  QCoreApplication::processEvents();
}

void WriteRecords(const QString& folder, const std::map<QString, QString>& records) {
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  ASSERT_TRUE(store.OpenCatalogue(true));
  for (const auto& [name, description] : records) store.Add(name, 0, description);
  store.CloseCatalogue();
}

class FileListMenuTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
    Other = MakeFolder("Fotos/Andere");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) MakePhoto(fs::path((Photos + "/" + name).toStdString()), 8, 6);
  }
  void TearDown() override {
    CloseAllPopups();
    Window.reset();
  }

  TwNorbelPixaLumeMain& Start() {
    Window = OpenWindowOn(Photos);
    Window->LayoutControl().acViewThumbnails->trigger();
    QCoreApplication::processEvents();
    return *Window;
  }

  QAbstractItemView* View() const { return Parts(*Window).lvFiles->currentView(); }
  QPoint TileCentre(const QString& name) const {
    const int row = Parts(*Window).lvFiles->rowOf(name);
    EXPECT_GE(row, 0) << name.toStdString();
    return View()->visualRect(View()->model()->index(row, 0)).center();
  }
  QPoint EmptySpot() const {
    const QRect area = View()->viewport()->rect();
    return QPoint(area.right() - 4, area.bottom() - 4);
  }
  // A right-click as the window system delivers it: the press, the release,
  // then the context menu event at that place.
  void RightClick(const QPoint& at) {
    QWidget* viewport = View()->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menu);
    QCoreApplication::processEvents();
  }
  // Opens the sub-menu of the popup by its key and returns it.
  QMenu* OpenSubmenu(QMenu* menu, Qt::Key key) {
    QTest::keyClick(menu, key);
    QMenu* sub = nullptr;
    WaitFor([&] {
      sub = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      return sub && sub != menu;
    });
    return sub != menu ? sub : nullptr;
  }

  // Right-clicks folder's node in the tree, runs act on the menu that opens
  // and gives the menu's captions.
  QStringList TreeMenu(const QString& folder, const std::function<void(QMenu*)>& act) {
    ShellFolderTree* tree = Parts(*Window).tvFolders;
    QModelIndex node;
    EXPECT_TRUE(WaitFor([&] {
      node = tree->indexOfPath(folder);
      if (!node.isValid()) return false;
      tree->scrollTo(node);
      return !tree->visualRect(node).isEmpty();
    })) << folder.toStdString();
    QStringList captions;
    QTimer::singleShot(0, [&] {
      QMenu* menu = OpenPopup();
      if (!menu) return;
      captions = Captions(menu);
      act(menu);
    });
    const QPoint at = tree->visualRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    QCoreApplication::processEvents();
    return captions;
  }

  QString Photos, Other;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

}  // namespace

// A right-click on a photo outside the selection makes it the selection and
// shows the shell's menu; "F&oto" turns and orders that photo.
TEST_F(FileListMenuTest, RightClickOnAPhotoTurnsAndOrdersItFromFoto) {
  TwNorbelPixaLumeMain& w = Start();
  const QString orders = MakeFolder("Bestellungen");
  Parts(w).edOrderFolder->SetText(orders);
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("a.jpg"));
  ASSERT_EQ(w.SelectedNames(), QStringList({"a.jpg"}));

  RightClick(TileCentre("c.jpg"));
  EXPECT_EQ(w.SelectedNames(), QStringList({"c.jpg"}));
  QMenu* menu = OpenPopup();
  ASSERT_EQ(menu, w.FileMenuControl().pmListContext);
  EXPECT_EQ(Captions(menu), QStringList({"Öffnen", "Öffnen mit", "-", "&Ausschneiden", "&Kopieren", "&Einfügen", "-",
                                         "Umbenennen", "In den Papierkorb verschieben", "-", "Senden an", "-",
                                         "F&oto"}));
  EXPECT_EQ(menu->defaultAction(), w.FileMenuControl().miOpen);
  QMenu* foto = OpenSubmenu(menu, Qt::Key_O);
  ASSERT_EQ(foto, Parts(w).pmShellContext);
  QTest::keyClick(foto, Qt::Key_R);  // "&Rechts drehen"
  EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
  EXPECT_EQ(PhotoSize(fs::path((Photos + "/c.jpg").toStdString())), (Size{6, 8})) << "the clicked photo turned";
  EXPECT_EQ(PhotoSize(fs::path((Photos + "/a.jpg").toStdString())), (Size{8, 6})) << "the one selected before not";

  // Ordering: the clicked photo goes into the order folder.
  TDialogScript answers({}, mrYes);
  RightClick(TileCentre("b.jpg"));
  menu = OpenPopup();
  ASSERT_EQ(menu, w.FileMenuControl().pmListContext);
  foto = OpenSubmenu(menu, Qt::Key_O);
  ASSERT_EQ(foto, Parts(w).pmShellContext);
  QTest::keyClick(foto, Qt::Key_1);  // "&1 Ex. bestellen"
  EXPECT_TRUE(WaitFor([&] { return w.Messages().contains("1 Datei bestellt."); }));
  const QStringList ordered = QDir(orders + "/1").entryList({"*.jpg"}, QDir::Files);
  ASSERT_EQ(ordered.size(), 1);
  EXPECT_EQ(FileBytes(fs::path((orders + "/1/" + ordered[0]).toStdString())),
            FileBytes(fs::path((Photos + "/b.jpg").toStdString())))
      << "the clicked photo is the one ordered";

  // "Umbenennen" opens the clicked photo's name for editing in place.
  RightClick(TileCentre("a.jpg"));
  menu = OpenPopup();
  ASSERT_EQ(menu, w.FileMenuControl().pmListContext);
  menu->setActiveAction(w.FileMenuControl().miRenameInPlace);
  QTest::keyClick(menu, Qt::Key_Return);
  QLineEdit* editor = nullptr;
  EXPECT_TRUE(WaitFor([&] { return (editor = View()->findChild<QLineEdit*>()) && editor->isVisible(); }));
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), "a.jpg");
  QTest::keyClick(editor, Qt::Key_Escape);
}

// "Öffnen mit" lists the desktop's programs for the photo's type, the
// default first, and starts the chosen one with the selection.
TEST_F(FileListMenuTest, OpenWithStartsTheDesktopsProgram) {
  const QString apps = MakeFolder(".local/share/applications");
  const QString out = Home + "/geoeffnet.txt";
  QFile script(Home + "/bin/zeige.sh");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n")
                   .toUtf8());
  script.close();
  script.setPermissions(script.permissions() | QFile::ExeOwner);
  QFile entry(apps + "/testbetrachter.desktop");
  ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
  entry.write(("[Desktop Entry]\nType=Application\nName=Testbetrachter\nMimeType=image/jpeg;\nExec=" + Home +
               "/bin/zeige.sh %F\n")
                  .toUtf8());
  entry.close();
  MakeFolder(".config");
  QFile defaults(Home + "/.config/mimeapps.list");
  ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
  defaults.write("[Default Applications]\nimage/jpeg=testbetrachter.desktop\n");
  defaults.close();

  TwNorbelPixaLumeMain& w = Start();
  RightClick(TileCentre("b.jpg"));
  QMenu* menu = OpenPopup();
  ASSERT_EQ(menu, w.FileMenuControl().pmListContext);
  menu->setActiveAction(w.FileMenuControl().tiOpenWith->menuAction());
  QMenu* with = OpenSubmenu(menu, Qt::Key_Right);
  ASSERT_EQ(with, w.FileMenuControl().tiOpenWith);
  ASSERT_FALSE(with->actions().isEmpty());
  EXPECT_EQ(with->actions().first()->text(), "Testbetrachter") << "the default program first";
  QTest::keyClick(with, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(out); }, 8000));
  QFile got(out);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(got.readAll()), Photos + "/b.jpg\n");
  EXPECT_TRUE(w.Messages().isEmpty());
}

// On empty space: the folder's menu, the selection gone; the menu key opens
// the selection's menu.
TEST_F(FileListMenuTest, EmptySpaceOffersPasteAndNewAndTheMenuKeyTheSelection) {
  TwNorbelPixaLumeMain& w = Start();
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("b.jpg"));
  RightClick(EmptySpot());
  EXPECT_TRUE(w.SelectedNames().isEmpty());
  QMenu* menu = OpenPopup();
  ASSERT_EQ(menu, w.FileMenuControl().pmListBackground);
  EXPECT_EQ(Captions(menu), QStringList({"&Einfügen", "-", "&Neu"}));
  QMenu* created = OpenSubmenu(menu, Qt::Key_N);
  ASSERT_EQ(created, Parts(w).pmNewMenu);
  QTest::keyClick(created, Qt::Key_Return);  // "Ordner", the first item
  EXPECT_TRUE(WaitFor([&] { return QFileInfo(Photos + "/Neuer Ordner").isDir(); }));
  CloseAllPopups();
  if (auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget())) QTest::keyClick(editor, Qt::Key_Escape);

  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  w.LayoutControl().acViewThumbnails->trigger();
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("a.jpg"));
  QTest::qWait(50);
  QTest::keyClick(View(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(OpenPopup(), w.FileMenuControl().pmListContext);
  CloseAllPopups();
  QTest::keyClick(View(), Qt::Key_Menu);
  EXPECT_EQ(OpenPopup(), w.FileMenuControl().pmListContext);
  EXPECT_EQ(w.SelectedNames(), QStringList({"a.jpg"}));
}

// Delete: after the question the photos go into the home's trash, each with
// its ".trashinfo"; "Nein" and read-only mode leave everything. (GLib keeps
// the first home it sees for the whole process: the test needs a process of
// its own, as CTest gives every test.)
TEST_F(FileListMenuTest, DeleteMovesToTheTrashAfterTheQuestion) {
  WriteRecords(Photos, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).cbScanFolderChange->setChecked(true);
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("a.jpg"));
  {
    TDialogScript answers({DialogAnswer(mrNo)});
    QTest::keyClick(View(), Qt::Key_Delete);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Headline, "In den Papierkorb verschieben");
    EXPECT_TRUE(answers.Requests()[0].Text.contains("\"a.jpg\"")) << answers.Requests()[0].Text.toStdString();
  }
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.jpg"));

  const QString trash = Home + "/.local/share/Trash";
  {
    TDialogScript answers({DialogAnswer(mrYes)});
    QTest::keyClick(View(), Qt::Key_Delete);
    EXPECT_EQ(answers.Requests().size(), 1u);
  }
  EXPECT_FALSE(QFileInfo::exists(Photos + "/a.jpg"));
  EXPECT_TRUE(QFileInfo::exists(trash + "/files/a.jpg"));
  QFile info(trash + "/info/a.jpg.trashinfo");
  ASSERT_TRUE(info.open(QIODevice::ReadOnly));
  const QString note = QString::fromUtf8(info.readAll());
  EXPECT_TRUE(note.contains("[Trash Info]")) << note.toStdString();
  EXPECT_TRUE(note.contains("Path=" + QUrl::toPercentEncoding(Photos + "/a.jpg", "/"))) << note.toStdString();
  EXPECT_LT(Parts(w).lvFiles->rowOf("a.jpg"), 0) << "the list no longer shows it";
  // The rescan waits for the trash to end, then runs beside the window.
  EXPECT_TRUE(WaitFor([&] {
    return !w.CatalogueController().CatalogueScanRunning() && !w.CommandRunner().IsWaiting("scan");
  }));
  const QStringList records = CatalogueRecords(Photos);
  EXPECT_TRUE(records.contains("b.jpg=Berg") && !records.join(",").contains("a.jpg"))
      << "the catalogue lets it go as any photo that left: " << records.join(",").toStdString();

  // Read-only: the key does nothing, the menu item is off.
  Parts(w).acViewReadOnly->trigger();
  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("b.jpg"));
  {
    TDialogScript answers({}, mrYes);
    QTest::keyClick(View(), Qt::Key_Delete);
    EXPECT_TRUE(answers.Requests().empty());
  }
  EXPECT_TRUE(QFileInfo::exists(Photos + "/b.jpg"));
  RightClick(TileCentre("b.jpg"));
  EXPECT_EQ(OpenPopup(), w.FileMenuControl().pmListContext);
  EXPECT_FALSE(w.FileMenuControl().miTrash->isEnabled());
}

// A press on a thumbnail and a move drag the selection (onto a tree folder,
// with its records); a press on empty space draws the rubber band instead.
TEST_F(FileListMenuTest, ThumbnailsAreDraggedOntoATreeFolder) {
  WriteRecords(Photos, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  ShellFolderTree* tree = Parts(w).tvFolders;
  QModelIndex target;
  ASSERT_TRUE(WaitFor([&] {
    target = tree->indexOfPath(Other);
    if (!target.isValid()) return false;
    tree->scrollTo(target);
    return !tree->visualRect(target).isEmpty();
  }));
  int drags = 0;
  Parts(w).lvFiles->setDragRunner([&](QMimeData* data, Qt::DropActions allowed) {
    ++drags;
    const QPoint at = tree->visualRect(target).center();
    QDragEnterEvent enter(at, allowed, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    QDragMoveEvent move(at, allowed, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QDropEvent drop(QPointF(at), allowed, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
  });
  auto dragFrom = [&](const QPoint& from) {
    QWidget* viewport = View()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
      QMouseEvent move(QEvent::MouseMove, from + QPoint(step * 10, step * 6), viewport->mapToGlobal(from),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(40, 24));
  };

  dragFrom(EmptySpot() - QPoint(40, 24));
  EXPECT_EQ(drags, 0) << "empty space: a rubber band, no drag";

  QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, TileCentre("a.jpg"));
  dragFrom(TileCentre("a.jpg"));
  EXPECT_EQ(drags, 1);
  EXPECT_FALSE(QFileInfo::exists(Photos + "/a.jpg"));
  EXPECT_TRUE(QFileInfo::exists(Other + "/a.jpg"));
  EXPECT_EQ(CatalogueRecords(Other), QStringList({"a.jpg=Strand"}));
  EXPECT_EQ(CatalogueRecords(Photos), QStringList({"b.jpg=Berg"}));

  // A press on a tile outside the selection drags that tile.
  dragFrom(TileCentre("b.jpg"));
  EXPECT_EQ(drags, 2);
  EXPECT_TRUE(QFileInfo::exists(Other + "/b.jpg"));
  EXPECT_TRUE(QFileInfo::exists(Photos + "/c.jpg"));
}

// The tree's menu is one menu with what a folder can do; a right-click
// shows the folder selected without browsing into it; after Escape no
// second menu follows.
TEST_F(FileListMenuTest, TheTreesMenuIsOneMenu) {
  TwNorbelPixaLumeMain& w = Start();
  int menus = 0;
  QStringList captions;
  QString menuFolder;
  const QStringList seen = TreeMenu(Other, [&](QMenu* menu) {
    ++menus;
    menuFolder = Parts(w).tvFolders->menuFolder();
    QTest::keyClick(menu, Qt::Key_Escape);
  });
  QTest::qWait(50);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(seen, QStringList({"&Ausschneiden", "&Kopieren", "&Einfügen", "-", "&Neu", "-", "&Umbenennen",
                               "In den &Papierkorb verschieben"}));
  EXPECT_EQ(menuFolder, Other) << "the folder of the menu shows selected";
  EXPECT_EQ(w.CurrentFolder(), Photos) << "a right-click browses nowhere";
  EXPECT_EQ(Parts(w).lvFiles->folder(), Photos);
  EXPECT_TRUE(Parts(w).tvFolders->menuFolder().isEmpty());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no second menu";
}

// The tree's menu renames, cuts and pastes a folder, and Delete trashes it;
// the folder shown follows each time. Read-only mode and a running command
// leave every folder where it is.
TEST_F(FileListMenuTest, TheTreesMenuRenamesMovesAndTrashesTheFolderShown) {
  static QStringList warnings;
  warnings.clear();
  const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
    if (type != QtDebugMsg) warnings << m;
  });
  const QString target = MakeFolder("Fotos/Ziel");
  MakePhoto(fs::path((Other + "/d.jpg").toStdString()), 8, 6);
  TwNorbelPixaLumeMain& w = Start();
  auto choose = [&](QAction* item) {
    return [item](QMenu* menu) {
      menu->setActiveAction(item);
      QTest::keyClick(menu, Qt::Key_Return);
    };
  };
  auto showing = [&](const QString& folder) {
    return WaitFor([&] { return w.CurrentFolder() == folder && Parts(w).lvFiles->folder() == folder; }) &&
           Parts(w).lvFiles->rowOf("d.jpg") >= 0;
  };
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  ASSERT_TRUE(showing(Other));

  // "Umbenennen" of the folder shown.
  TreeMenu(Other, choose(Parts(w).miFoldersRename));
  QLineEdit* editor = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (editor = Parts(w).tvFolders->findChild<QLineEdit*>()) && editor->isVisible(); }));
  editor->selectAll();
  QTest::keyClicks(editor, "Urlaub");
  QTest::keyClick(editor, Qt::Key_Return);
  const QString renamed = Photos + "/Urlaub";
  EXPECT_TRUE(showing(renamed)) << w.CurrentFolder().toStdString();
  EXPECT_TRUE(QFileInfo(renamed + "/d.jpg").exists());

  // "Ausschneiden", then "Einfügen" on another folder: it moves there, and
  // the window with it.
  TreeMenu(renamed, choose(Parts(w).miFoldersCut));
  TreeMenu(target, choose(Parts(w).miFoldersPaste));
  const QString moved = target + "/Urlaub";
  EXPECT_TRUE(showing(moved)) << w.CurrentFolder().toStdString();
  EXPECT_FALSE(QFileInfo::exists(renamed));

  // Delete on the folder: the question, "Nein" keeps it, "Ja" trashes it and
  // the tree goes to its parent.
  Parts(w).tvFolders->setFocus();
  {
    TDialogScript answers({DialogAnswer(mrNo)});
    QTest::keyClick(Parts(w).tvFolders, Qt::Key_Delete);
    ASSERT_EQ(answers.Requests().size(), 1u);
    EXPECT_EQ(answers.Requests()[0].Headline, "In den Papierkorb verschieben");
    EXPECT_TRUE(answers.Requests()[0].Text.contains("\"Urlaub\"")) << answers.Requests()[0].Text.toStdString();
  }
  EXPECT_TRUE(showing(moved));
  {
    TDialogScript answers({DialogAnswer(mrYes)});
    QTest::keyClick(Parts(w).tvFolders, Qt::Key_Delete);
    EXPECT_EQ(answers.Requests().size(), 1u);
  }
  EXPECT_FALSE(QFileInfo::exists(moved));
  EXPECT_TRUE(QFileInfo::exists(Home + "/.local/share/Trash/files/Urlaub/d.jpg"));
  EXPECT_TRUE(WaitFor([&] { return w.CurrentFolder() == target && Parts(w).lvFiles->folder() == target; }))
      << w.CurrentFolder().toStdString();
  for (const QString& m : warnings) EXPECT_FALSE(m.contains("closeEditor")) << m.toStdString();
  qInstallMessageHandler(before);

  // Read-only mode, then a command holding the runner: nothing that changes
  // a folder is offered, and Delete asks nothing.
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Photos + "/a.jpg"}, false));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "read-only mode" : "command running");
    std::unique_ptr<TCommandRunner::THold> hold;
    if (round == 0)
      Parts(w).acViewReadOnly->trigger();
    else
      hold = std::make_unique<TCommandRunner::THold>(w.CommandRunner(), TCommandRunner::TKeeps::Commands);
    QMap<QString, bool> enabled;
    TreeMenu(Photos, [&](QMenu* menu) {
      for (QAction* a : menu->actions()) enabled[a->text()] = a->isEnabled();
      QTest::keyClick(menu, Qt::Key_Escape);
    });
    for (const char* item : {"&Ausschneiden", "&Einfügen", "&Neu", "&Umbenennen", "In den &Papierkorb verschieben"})
      EXPECT_FALSE(enabled.value(item, true)) << item;
    TDialogScript answers({}, mrYes);
    Parts(w).tvFolders->browseTo(Photos);
    QTest::keyClick(Parts(w).tvFolders, Qt::Key_Delete);
    EXPECT_TRUE(answers.Requests().empty());
    EXPECT_TRUE(QFileInfo(Photos).isDir());
    if (round == 0) Parts(w).acViewReadOnly->trigger();
  }
}
