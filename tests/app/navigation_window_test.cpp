// Folder navigation, the file clipboard, send-to, the "Neu" menu, the
// message panel's commands, bookmarks and tools, driven through the main
// window's buttons, menus and keys.
#include "tests/app/batch_test_support.h"
#include "tests/app/catalogue_records.h"

#include "app/core/catalogue_store.h"
#include "app/core/external_tools.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/transfer_controller.h"
#include "components/dialog_seam.h"
#include "components/file_dialogs.h"
#include "components/ini_file.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/native_files.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

// Readable paths in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace batch_test;

// Makes an 8 by 6 test photo at path, passing the QString through std::string; the tests with
// raw-byte names call MakePhoto with NativePath instead.
void Photo(const QString& path) { MakePhoto(fs::path(path.toStdString()), 8, 6); }

// Records each launch request instead of starting a process, so tests can compare the exact
// program and argument list. SetUp installs it through TBookmarksController::SetToolLauncher.
class TRecordingToolLauncher : public TToolLauncher {
 public:
  // Stores the program followed by its arguments as one list and reports success, so the caller
  // treats the start as done.
  bool StartProgram(const QString& Program, const QStringList& Arguments) override {
    Calls << QStringList{Program} + Arguments;
    return true;
  }
  // Records the target under the label "xdg-open", so default-program openings land in Calls
  // alongside program starts.
  bool OpenWithDefaultProgram(const QString& Target) override {
    Calls << QStringList{"xdg-open", Target};
    return true;
  }
  // One entry per request, in call order; element 0 is the program, or "xdg-open".
  QList<QStringList> Calls;
};

// Seeds a folder's catalogue with name-to-description records before the window opens, so tests
// can check that records travel with moved and copied files; the catalogue must open or the test
// fails.
void WriteRecords(const QString& folder, const std::map<QString, QString>& records) {
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  ASSERT_TRUE(store.OpenCatalogue(true));
  for (const auto& [name, description] : records) store.Add(name, 0, description);
  store.CloseCatalogue();
}

// Turns a menu's items into comparable strings, with "-" for separators. text() is taken as set on
// the action, so where the window escaped an ampersand the expected caption reads "&&".
QStringList Captions(QMenu* menu) {
  QStringList captions;
  for (QAction* a : menu->actions()) captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return captions;
}

// Replaces the file's content with bytes (Truncate). Owner execute permission is added only after
// closing, so the test's shell scripts can be run.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Each test gets a sandboxed Home holding Fotos/A, Fotos/B, Fotos/C and .config, with Photos set
// to Home/Fotos. The recording launcher is registered for the whole test and removed in TearDown.
class NavigationWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first and is wrapped, so a fatal failure there ends this SetUp instead
    // of building folders in a missing home.
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    for (const char* d : {"Fotos/A", "Fotos/B", "Fotos/C", ".config"}) MakeFolder(d);
    Photos = Home + "/Fotos";
    // This hook is global: every tool start goes to Launcher until TearDown clears it.
    // ToolsMenuAndKeys clears it early to see a start fail.
    TBookmarksController::SetToolLauncher(&Launcher);
  }

  void TearDown() override {
    // The hook is cleared and the window destroyed here, while Launcher still exists; as a later
    // member, Launcher would otherwise be destroyed before Window.
    TBookmarksController::SetToolLauncher(nullptr);
    Window.reset();
  }

  // Opens the main window on folder and keeps it in Window; Browse, ClickRows, PressOnList and
  // ButtonOf all dereference Window, so call this first.
  TwNorbelPixaLumeMain& Start(const QString& folder) {
    Window = OpenWindowOn(folder);
    return *Window;
  }

  // Navigates through the folder tree, then runs pending events so the file list can follow. It
  // checks both that the tree accepted the path and that the list now shows it; EXPECT lets a
  // failed browse go on.
  void Browse(const QString& folder) {
    EXPECT_TRUE(Parts(*Window).tvFolders->browseTo(folder)) << folder.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(*Window).lvFiles->folder(), folder);
  }

  // Clicks the file list's rows in the details view, the later ones with Ctrl.
  void ClickRows(const QStringList& names) {
    TwNorbelPixaLumeMain& w = *Window;
    // The details view is chosen so each name is one row, addressed by its index in column 0.
    w.LayoutControl().acViewDetails->trigger();
    QAbstractItemView* view = Parts(w).lvFiles->currentView();
    bool first = true;
    for (const QString& name : names) {
      // rowOf gives a negative row for a name that is not listed, which stops the test here.
      const int row = Parts(w).lvFiles->rowOf(name);
      ASSERT_GE(row, 0) << name.toStdString();
      const QRect rect = view->visualRect(view->model()->index(row, 0));
      // The first click is plain and replaces any earlier selection; each later click adds with
      // Ctrl.
      QTest::mouseClick(view->viewport(), Qt::LeftButton, first ? Qt::KeyboardModifiers{} : Qt::ControlModifier,
                        rect.center());
      first = false;
    }
    // The selection comes back in list order, not click order. Clicking "c.jpg" and then "a b.jpg"
    // therefore expects {"a b.jpg", "c.jpg"}.
    QStringList sorted = names;
    sorted.sort();
    ASSERT_EQ(w.SelectedNames(), sorted) << "selected, in list order";
  }

  // Sends a key press to the file list's view; true when someone consumed it.
  bool PressOnList(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* view = Parts(*Window).lvFiles->currentView();
    // Focus goes to the view first, so the key arrives where a real keystroke would.
    view->setFocus();
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    const bool consumed = QApplication::sendEvent(view, &press);
    // A release follows the press as in a real keystroke; only the press's result is reported.
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(view, &release);
    return consumed;
  }

  // Finds the button that tbNavigate made for action. The result is null when the action has no
  // widget there or the widget is not a QToolButton.
  QToolButton* ButtonOf(QAction* action) {
    return qobject_cast<QToolButton*>(Parts(*Window).tbNavigate->widgetForAction(action));
  }

  QString Photos;
  // Owned by the fixture and reset in TearDown.
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  // Declared after Window, so it is destroyed before Window; this is why TearDown resets Window
  // itself.
  TRecordingToolLauncher Launcher;
};

}  // namespace

TEST_F(NavigationWindowTest, BackForwardAndUp) {
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  QToolButton* back = ButtonOf(w.NavigationControl().acGoBack);
  QToolButton* forward = ButtonOf(w.NavigationControl().acGoForward);
  ASSERT_TRUE(back && forward);
  EXPECT_EQ(back->menu(), w.NavigationControl().tiGoBack);
  EXPECT_EQ(back->popupMode(), QToolButton::MenuButtonPopup);
  // Counts the back entries already present on A, so the later check allows for them. After A to B
  // to C and one step back, the back list holds one more entry: A.
  const int historyBefore = int(w.NavigationControl().vsHistory().BackEntries().size());
  Browse(Photos + "/B");
  Browse(Photos + "/C");
  // The click at x = 4 hits the button's main part, which acts as Back. In MenuButtonPopup mode,
  // the arrow part would open tiGoBack instead.
  QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(4, back->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/B");
  // Newest first: the first back entry is A, the folder shown before B.
  EXPECT_EQ(Captions(w.NavigationControl().tiGoBack).mid(0, 1), QStringList({Photos + "/A"}));
  EXPECT_EQ(Captions(w.NavigationControl().tiGoBack).size(), historyBefore + 1);
  EXPECT_EQ(Captions(w.NavigationControl().tiGoForward), QStringList({Photos + "/C"}));
  EXPECT_TRUE(back->isEnabled());
  EXPECT_TRUE(forward->isEnabled());

  // The forward drop-down's entry goes there; then nothing lies ahead.
  w.NavigationControl().tiGoForward->actions().at(0)->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/C");
  EXPECT_FALSE(forward->isEnabled());
  // After going forward to C, Back lists B and then A, newest first.
  EXPECT_EQ(Captions(w.NavigationControl().tiGoBack).mid(0, 2), QStringList({Photos + "/B", Photos + "/A"}));

  // Up goes to the parent, and at "/" nothing happens.
  QTest::mouseClick(ButtonOf(w.NavigationControl().acPrevFolder), Qt::LeftButton);
  EXPECT_EQ(w.CurrentFolder(), Photos);
  EXPECT_EQ(w.windowTitle(), "norbelPixaLume - " + Photos) << "the caption follows the folder";
  Browse("/");
  // The history is copied at "/", so the test shows that Up there neither moves nor adds an entry.
  const auto entries = w.NavigationControl().vsHistory().Entries();
  w.NavigationControl().acPrevFolder->trigger();
  EXPECT_EQ(w.CurrentFolder(), "/");
  EXPECT_EQ(w.NavigationControl().vsHistory().Entries(), entries);
  EXPECT_EQ(w.windowTitle(), "norbelPixaLume - /");
}

// "Zurück" lists only the folders shown in this run; a folder that is gone
// is dropped when chosen, and the window stays where it is.
TEST_F(NavigationWindowTest, HistoryHoldsThisRunsFoldersAndDropsGoneOnes) {
  // The session ini names A as the last folder while the command line opens B; A must not enter
  // the history.
  WriteIni(("[Options]\nPath=" + Photos + "/A\n").toUtf8());
  Window = std::make_unique<TwNorbelPixaLumeMain>();
  TwNorbelPixaLumeMain& w = *Window;
  // The folder comes from the command-line list; the second argument is the working directory.
  w.OpenCommandLine({Photos + "/B"}, Home);
  w.show();
  ASSERT_EQ(w.CurrentFolder(), Photos + "/B");
  EXPECT_TRUE(w.NavigationControl().tiGoBack->actions().isEmpty()) << "the last session's folder was never shown";
  EXPECT_FALSE(w.NavigationControl().acGoBack->isEnabled());

  Browse(Photos + "/C");
  Browse(Photos + "/A");
  // With A current, Back lists C and then B, newest first.
  ASSERT_EQ(Captions(w.NavigationControl().tiGoBack), QStringList({Photos + "/C", Photos + "/B"}));
  // Renaming C makes the newest back entry point at a missing folder before it is chosen.
  ASSERT_TRUE(QDir(Photos).rename("C", "C2"));
  // Choosing the missing folder leaves the window and the file list on A and drops only that
  // entry, so B remains.
  w.NavigationControl().tiGoBack->actions().at(0)->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/A");
  EXPECT_EQ(Parts(w).lvFiles->folder(), Photos + "/A");
  EXPECT_EQ(Captions(w.NavigationControl().tiGoBack), QStringList({Photos + "/B"}));
  EXPECT_TRUE(w.NavigationControl().acGoBack->isEnabled());
  // Back reaches B, the first folder of the run, and then has nothing left.
  w.NavigationControl().acGoBack->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/B");
  EXPECT_FALSE(w.NavigationControl().acGoBack->isEnabled());
}

// "Zurück", "Vor" and "Neu › Ordner" work in a folder whose name is no
// UTF-8 as in any other.
TEST_F(NavigationWindowTest, BackForwardAndNewFolderInAFolderNamedInOtherBytes) {
  // native_files::Odd builds the folder name from raw bytes, so it is created, listed and removed
  // through the native_files helpers rather than through QDir.
  const QString odd = Photos + "/" + native_files::Odd("d\xE4\xFC");
  ASSERT_TRUE(native_files::MakeFolder(odd));
  TwNorbelPixaLumeMain& w = Start(odd);
  ASSERT_EQ(w.CurrentFolder(), odd);
  Browse(Photos + "/A");
  QToolButton* back = ButtonOf(w.NavigationControl().acGoBack);
  QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(4, back->height() / 2));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.CurrentFolder(), odd);
  EXPECT_EQ(Parts(w).lvFiles->folder(), odd);
  EXPECT_EQ(Captions(w.NavigationControl().tiGoForward), QStringList({Photos + "/A"}));
  Browse(Photos + "/B");
  // The newest back entry is the odd folder, from which B was reached.
  w.NavigationControl().tiGoBack->actions().at(0)->trigger();
  EXPECT_EQ(w.CurrentFolder(), odd);
  // The y coordinate reuses back's height, hitting the forward button's main part at x = 4.
  QTest::mouseClick(ButtonOf(w.NavigationControl().acGoForward), Qt::LeftButton, {}, QPoint(4, back->height() / 2));
  EXPECT_EQ(w.CurrentFolder(), Photos + "/B");

  w.NavigationControl().tiGoBack->actions().at(0)->trigger();
  ASSERT_EQ(w.CurrentFolder(), odd);
  // The "Neu" menu is popped up and closed first, so its items are filled in before the first one,
  // "Ordner", is triggered.
  Parts(w).pmNewMenu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  Parts(w).pmNewMenu->close();
  Parts(w).pmNewMenu->actions().at(0)->trigger();
  // Names returns raw byte names, so the new folder is shown to be the only entry, created inside
  // the odd folder.
  EXPECT_EQ(native_files::Names(odd), QByteArrayList{"Neuer Ordner"});
  EXPECT_EQ(w.CurrentFolder(), odd + "/Neuer Ordner");
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor && Parts(w).tvFolders->isAncestorOf(editor)) << "its name is open for editing";
  // The default name is replaced and committed with Return. The wait gives the tree time to see
  // the rename before the current folder is checked.
  editor->selectAll();
  QTest::keyClicks(editor, "Urlaub");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::qWait(300);
  EXPECT_EQ(native_files::Names(odd), QByteArrayList{"Urlaub"});
  EXPECT_EQ(w.CurrentFolder(), odd + "/Urlaub");
  // The raw-named tree is removed through native_files as well.
  native_files::RemoveTree(odd);
}

TEST_F(NavigationWindowTest, FirstEntryLeavesBackDisabled) {
  // The window is constructed but never shown or opened on a folder.
  Window = std::make_unique<TwNorbelPixaLumeMain>();
  // With one folder shown or none, there is nothing to go back to.
  EXPECT_LE(Window->NavigationControl().vsHistory().Entries().size(), 1);
  EXPECT_FALSE(Window->NavigationControl().acGoBack->isEnabled());
  EXPECT_FALSE(Window->NavigationControl().acGoForward->isEnabled());
}

TEST_F(NavigationWindowTest, CutAndCopyPutTheirOwnClipboardFormats) {
  Photo(Photos + "/A/a b.jpg");
  Photo(Photos + "/A/c.jpg");
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  // Both photos are selected, one name with a space, which the clipboard's URIs must carry and
  // readFileClipboardData must return unchanged.
  ClickRows({"a b.jpg", "c.jpg"});
  const QStringList both = {Photos + "/A/a b.jpg", Photos + "/A/c.jpg"};

  // Cut writes every format fileClipboardFormats names. The GNOME list starts with "cut\n", and
  // the KDE cut marker is "1".
  QTest::mouseClick(ButtonOf(w.Transfer().acCut), Qt::LeftButton);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  for (const QString& format : fileClipboardFormats()) EXPECT_TRUE(data->hasFormat(format)) << format.toStdString();
  EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("cut\n"));
  EXPECT_EQ(data->data("application/x-kde-cutselection"), "1");
  QStringList paths;
  bool cut = false;
  // Paths come back in selection order, and the cut flag comes from the formats present.
  ASSERT_TRUE(readFileClipboardData(data, &paths, &cut));
  EXPECT_EQ(paths, both);
  EXPECT_TRUE(cut) << "\"Ausschneiden\" cuts";

  QTest::mouseClick(ButtonOf(w.Transfer().acCopy), Qt::LeftButton);
  data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(readFileClipboardData(data, &paths, &cut));
  EXPECT_EQ(paths, both);
  EXPECT_FALSE(cut) << "\"Kopieren\" copies";
  EXPECT_TRUE(data->data("x-special/gnome-copied-files").startsWith("copy\n"));

  // What a file manager put there (its own GNOME format alone) is read back.
  auto* foreign = new QMimeData;
  // The GNOME list is "cut\n" followed by the file URL, with its space percent-encoded by
  // toEncoded.
  foreign->setData("x-special/gnome-copied-files",
                   "cut\n" + QUrl::fromLocalFile(Photos + "/A/a b.jpg").toEncoded());
  // The clipboard takes ownership of foreign, so it is not deleted here.
  QApplication::clipboard()->setMimeData(foreign);
  ASSERT_TRUE(readFileClipboardData(QApplication::clipboard()->mimeData(), &paths, &cut));
  EXPECT_EQ(paths, QStringList({Photos + "/A/a b.jpg"}));
  EXPECT_TRUE(cut);

  // Read-only mode switches all three off.
  Parts(w).acViewReadOnly->trigger();
  EXPECT_FALSE(w.Transfer().acCut->isEnabled());
  EXPECT_FALSE(w.Transfer().acCopy->isEnabled());
  EXPECT_FALSE(w.Transfer().acPaste->isEnabled());
}

// Cut, copy and paste of names in other bytes than UTF-8 (Latin-1 here), in
// a folder named so too: the clipboard's URIs say the bytes ("%FC"), as the
// file managers write them, and are read back to the same bytes; a list a
// file manager wrote pastes as well.
TEST_F(NavigationWindowTest, CutCopyAndPasteCarryNamesInOtherBytes) {
  using native_files::Odd;
  // A raw-byte folder name and two raw-byte photo names. The photo bytes are read back below, so
  // each later copy or move can be compared with them.
  const QString trees = Photos + "/" + Odd("B\xE4ume");
  ASSERT_TRUE(native_files::MakeFolder(trees));
  const QString blossom = Odd("Bl\xFCte.jpg"), bud = Odd("Kn\xF6spe.jpg");
  MakePhoto(fs::path(NativePath(trees + "/" + blossom)), 8, 6);
  MakePhoto(fs::path(NativePath(trees + "/" + bud)), 9, 6);
  const QByteArray blossomBytes = native_files::Read(trees + "/" + blossom);
  const QByteArray budBytes = native_files::Read(trees + "/" + bud);
  std::vector<DialogRequest> asked;
  // Every dialog is answered OK and recorded. The loop at the end fails on any entry, so none of
  // these pastes may ask.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    asked.push_back(r);
    return DialogAnswer{mrOk};
  });
  TwNorbelPixaLumeMain& w = Start(trees);

  // "Ausschneiden" in the Latin-1 folder, "Einfügen" in its parent: moved.
  ClickRows({blossom});
  QTest::mouseClick(ButtonOf(w.Transfer().acCut), Qt::LeftButton);
  const QByteArray gnome = QApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files");
  // The GNOME list ends with the name's bytes percent-encoded, as is the text/uri-list form.
  EXPECT_TRUE(gnome.endsWith("/Fotos/B%E4ume/Bl%FCte.jpg")) << gnome.toStdString();
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->data("text/uri-list").contains("/B%E4ume/Bl%FCte.jpg"));
  Browse(Photos);
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_EQ(native_files::Read(Photos + "/" + blossom), blossomBytes);
  // Only the other photo stays in the raw-named folder; the cut one has moved to Photos.
  EXPECT_EQ(native_files::Names(trees), QByteArrayList{"Kn\xF6spe.jpg"});
  EXPECT_GE(Parts(w).lvFiles->rowOf(blossom), 0) << "the list shows the pasted photo";

  // "Kopieren" of a Latin-1 name, "Einfügen" in an ASCII folder: copied.
  Browse(trees);
  ClickRows({bud});
  QTest::mouseClick(ButtonOf(w.Transfer().acCopy), Qt::LeftButton);
  Browse(Photos + "/A");
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_EQ(native_files::Read(Photos + "/A/" + bud), budBytes);
  EXPECT_EQ(native_files::Read(trees + "/" + bud), budBytes);

  // What file managers put there: GNOME's list (a copy), then KDE's (a cut,
  // the host named), each for the Latin-1 name.
  const QByteArray uri = "file://" + QByteArray(NativeFileName(trees + "/" + bud)).toPercentEncoding("/");
  auto* fromGnome = new QMimeData;
  fromGnome->setData("x-special/gnome-copied-files", "copy\n" + uri);
  QApplication::clipboard()->setMimeData(fromGnome);
  Browse(Photos + "/B");
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_EQ(native_files::Read(Photos + "/B/" + bud), budBytes);
  auto* fromKde = new QMimeData;
  // Lines of text/uri-list end with CRLF.
  fromKde->setData("text/uri-list", "file://localhost" + uri.mid(7) + "\r\n");
  // The KDE marker "1" makes this list a cut, so pasting removes the source.
  fromKde->setData("application/x-kde-cutselection", "1");
  QApplication::clipboard()->setMimeData(fromKde);
  Browse(Photos + "/C");
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_EQ(native_files::Read(Photos + "/C/" + bud), budBytes);
  // The raw-named folder is now empty: the first photo moved earlier, and the second moved with
  // the KDE cut.
  EXPECT_EQ(native_files::Names(trees), QByteArrayList{});
  for (const DialogRequest& r : asked) ADD_FAILURE() << "asked: " << r.Text.toStdString();
}

TEST_F(NavigationWindowTest, CutMovesCopyCopiesAndNothingIsReplacedUnasked) {
  const QString from = Photos + "/A", to = Photos + "/B";
  Photo(from + "/a.jpg");
  Photo(from + "/b.jpg");
  // b.jpg gets a fixed last-write time, which its pasted copy must keep.
  SetTimes(fs::path((from + "/b.jpg").toStdString()), 1000000000);
  WriteRecords(from, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}});
  TwNorbelPixaLumeMain& w = Start(from);

  // "Ausschneiden", then "Einfügen" in another folder: moved, its record too.
  ClickRows({"a.jpg"});
  QTest::mouseClick(ButtonOf(w.Transfer().acCut), Qt::LeftButton);
  Browse(to);
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(from + "/a.jpg"));
  EXPECT_TRUE(QFile::exists(to + "/a.jpg"));
  // The moved photo's record leaves A's catalogue and joins B's.
  EXPECT_EQ(CatalogueRecords(to), QStringList({"a.jpg=Strand"}));
  EXPECT_EQ(CatalogueRecords(from), QStringList({"b.jpg=Berg"}));
  EXPECT_GE(Parts(w).lvFiles->rowOf("a.jpg"), 0) << "the list shows the pasted photo";
  const QMimeData* left = QApplication::clipboard()->mimeData();
  // After a cut is pasted, the clipboard is empty or holds no URLs, so a second paste cannot move
  // the files again.
  EXPECT_TRUE(!left || !left->hasUrls()) << "a cut is pasted once";

  // "Kopieren", then "Einfügen": copied, the last-write time kept.
  Browse(from);
  ClickRows({"b.jpg"});
  QTest::mouseClick(ButtonOf(w.Transfer().acCopy), Qt::LeftButton);
  Browse(to);
  QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(from + "/b.jpg"));
  EXPECT_EQ(FileBytes(fs::path((to + "/b.jpg").toStdString())), FileBytes(fs::path((from + "/b.jpg").toStdString())));
  EXPECT_EQ(TimesOf(fs::path((to + "/b.jpg").toStdString())).LastWrite.tv_sec, 1000000000);
  // A copy duplicates the record, and the source keeps its own.
  EXPECT_EQ(CatalogueRecords(to), QStringList({"a.jpg=Strand", "b.jpg=Berg"}));
  EXPECT_EQ(CatalogueRecords(from), QStringList({"b.jpg=Berg"}));

  // Pasting again onto the existing name, answered "Nein": both stay as they are.
  MakePhoto(fs::path((from + "/b.jpg").toStdString()), 20, 10);
  const std::string before = FileBytes(fs::path((to + "/b.jpg").toStdString()));
  std::vector<DialogRequest> asked;
  {
    // The answerer is scoped, so only this paste gets "Nein". The clipboard still holds the copied
    // b.jpg, because a copy, unlike a cut, stays there.
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      asked.push_back(r);
      return DialogAnswer{mrNo};
    });
    QTest::mouseClick(ButtonOf(w.Transfer().acPaste), Qt::LeftButton);
  }
  ASSERT_EQ(asked.size(), 1u);
  // Mnemonic ampersands are removed and the captions sorted, so neither accelerators nor button
  // order affect the comparison.
  QStringList buttons = asked[0].ButtonCaptions;
  buttons.replaceInStrings("&", "");
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({"Abbrechen", "Alle", "Ja", "Nein"}));
  EXPECT_TRUE(asked[0].Text.contains("b.jpg")) << asked[0].Text.toStdString();
  EXPECT_EQ(FileBytes(fs::path((to + "/b.jpg").toStdString())), before);
  // The source keeps its new 20 by 10 content as well.
  EXPECT_EQ(PhotoSize(fs::path((from + "/b.jpg").toStdString())), (Size{20, 10}));
}

TEST_F(NavigationWindowTest, LogSavedAndCopiedWithCrLf) {
  TwNorbelPixaLumeMain& w = Start(Photos);
  const QString file = Home + "/log";
  // The file already has content, so the empty export is seen to replace it.
  WriteFile(file + ".txt", "alter Inhalt");
  {
    // The answer gives the name without ".txt"; the file read back is file + ".txt", so the
    // extension is added to the chosen name.
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      EXPECT_EQ(r.Kind, TDialogKind::FileSave);
      EXPECT_EQ(r.Caption, "Mitteilungen speichern unter");
      return DialogAnswer{mrOk, file};
    });
    // Asking before replacing is left to the dialog; this answerer returns OK without being asked.
    EXPECT_TRUE(w.MessageLogControl().dSave->Options() & ofOverwritePrompt) << "the dialog asks before replacing";
    // An empty log gives an empty file.
    w.MessageLogControl().acExportMessages->trigger();
    QFile saved(file + ".txt");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray());
    saved.close();

    w.AddMessage("a.jpg -> b.jpg");
    w.AddMessage("Fertig: ü");
    w.MessageLogControl().acExportMessages->trigger();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Each message is followed by CRLF and written as UTF-8.
    EXPECT_EQ(saved.readAll(), QByteArray("a.jpg -> b.jpg\r\nFertig: \xc3\xbc\r\n"));
  }
  // Cancelled: nothing written.
  {
    TScopedDialogAnswerer answer([](const DialogRequest&) { return DialogAnswer{mrCancel}; });
    // The file is removed first, so its absence shows that the cancelled export wrote nothing.
    QFile::remove(file + ".txt");
    w.MessageLogControl().acExportMessages->trigger();
    EXPECT_FALSE(QFile::exists(file + ".txt"));
  }
  // Through the panel's pop-up menu: copy, then clear.
  EXPECT_TRUE(Parts(w).pmMessages->actions().contains(w.MessageLogControl().acCopyMessages));
  w.MessageLogControl().acCopyMessages->trigger();
  // Copying gives the same CRLF-terminated text as saving.
  EXPECT_EQ(QApplication::clipboard()->text(), "a.jpg -> b.jpg\r\nFertig: ü\r\n");
  w.MessageLogControl().acClearMessages->trigger();
  EXPECT_EQ(Parts(w).lbMessages->count(), 0);
}

TEST_F(NavigationWindowTest, NewFolderTwiceAndTemplates) {
  // user-dirs.dirs sets the templates folder to $HOME/Vorlagen, which resolves inside the
  // sandboxed home.
  WriteFile(Home + "/.config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
  QDir(Home).mkpath("Vorlagen");
  // The template's name has an "&", which the menu shows as "&&".
  WriteFile(Home + "/Vorlagen/Notiz & Text.txt", "Vorlage");
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  EXPECT_TRUE(Parts(w).pmFolders->actions().contains(Parts(w).pmNewMenu->menuAction())) << "the tree's menu holds \"Neu\"";
  Parts(w).pmNewMenu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  // The layout is "Ordner", a separator, then one entry per template, named without its extension.
  EXPECT_EQ(Captions(Parts(w).pmNewMenu), QStringList({"Ordner", "-", "Notiz && Text"}));
  Parts(w).pmNewMenu->close();

  Parts(w).pmNewMenu->actions().at(0)->trigger();
  EXPECT_TRUE(QFileInfo(Photos + "/A/Neuer Ordner").isDir());
  EXPECT_EQ(w.CurrentFolder(), Photos + "/A/Neuer Ordner");
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor && Parts(w).tvFolders->isAncestorOf(editor)) << "its name is open for editing";
  EXPECT_EQ(editor->text(), "Neuer Ordner");
  // Escape keeps the default name, so the next new folder must avoid it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

  Browse(Photos + "/A");
  Parts(w).pmNewMenu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  Parts(w).pmNewMenu->close();
  Parts(w).pmNewMenu->actions().at(0)->trigger();
  // The second new folder avoids the taken name by adding " (2)".
  EXPECT_TRUE(QFileInfo(Photos + "/A/Neuer Ordner (2)").isDir());
  EXPECT_EQ(w.CurrentFolder(), Photos + "/A/Neuer Ordner (2)");
  // Its name typed in: the tree stays on it under that name.
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor && Parts(w).tvFolders->isAncestorOf(editor));
  editor->selectAll();
  QTest::keyClicks(editor, "Urlaub");
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::qWait(300);  // the tree's model sees the old name go
  EXPECT_TRUE(QFileInfo(Photos + "/A/Urlaub").isDir());
  EXPECT_EQ(w.CurrentFolder(), Photos + "/A/Urlaub");
  EXPECT_EQ(Parts(w).lvFiles->folder(), Photos + "/A/Urlaub");

  // A file from a template does not move the tree.
  Browse(Photos + "/B");
  Parts(w).pmNewMenu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  Parts(w).pmNewMenu->close();
  // Triggered twice: the first run makes "Notiz & Text.txt", and the second makes "Notiz & Text
  // (2).txt" with the same content.
  Parts(w).pmNewMenu->actions().at(2)->trigger();
  Parts(w).pmNewMenu->actions().at(2)->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/B");
  QFile made(Photos + "/B/Notiz & Text (2).txt");
  ASSERT_TRUE(made.open(QIODevice::ReadOnly));
  EXPECT_EQ(made.readAll(), "Vorlage");
  EXPECT_TRUE(QFile::exists(Photos + "/B/Notiz & Text.txt"));

  // Deep down the tree a node has little room: the editor of the new
  // folder's name is as wide as the name, within the tree.
  const QString deep = Photos + "/B/Reise/2023/Sommer/Italien/Rom";
  ASSERT_TRUE(QDir().mkpath(deep));
  Browse(deep);
  // A deep path and a tree only 220 px wide leave the node little room for its editor.
  Parts(w).tvFolders->resize(220, Parts(w).tvFolders->height());
  Parts(w).pmNewMenu->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  Parts(w).pmNewMenu->close();
  Parts(w).pmNewMenu->actions().at(0)->trigger();
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor && Parts(w).tvFolders->isAncestorOf(editor));
  // The editor must be at least the default name's width plus 8 px.
  EXPECT_GE(editor->width(), editor->fontMetrics().horizontalAdvance("Neuer Ordner") + 8) << "editor too narrow";
  const QRect inside = Parts(w).tvFolders->viewport()->rect();
  // The editor must lie entirely inside the tree's viewport.
  EXPECT_TRUE(editor->x() >= 0 && editor->x() + editor->width() <= inside.width())
      << editor->x() << "+" << editor->width() << " in " << inside.width();
  QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(NavigationWindowTest, SendToDesktopEntryGetsTheSelectedPaths) {
  Photo(Photos + "/A/Urlaub am Meer.jpg");
  Photo(Photos + "/A/zwei Wörter.jpg");
  const QString sendTo = Home + "/.local/share/norbel/SendTo";
  QDir().mkpath(sendTo);
  const QString out = Home + "/empfangen.txt";
  // The script writes each argument after the first on its own line to "$out.tmp" and then renames
  // it, so the output file appears only when complete.
  WriteFile(Home + "/bin/rec.sh",
            "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
            "mv \"$out.tmp\" \"$out\"\n",
            true);
  // Exec passes the output path, then %F, the selected files as separate arguments. The "&" in
  // Name is shown as "&&".
  WriteFile(sendTo + "/empfang.desktop",
            ("[Desktop Entry]\nType=Application\nName=Empfänger & Co\nExec=" + Home + "/bin/rec.sh \"" + out +
             "\" %F\n")
                .toUtf8());
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  ClickRows({"Urlaub am Meer.jpg", "zwei Wörter.jpg"});
  // The menu is popped up so its entries are built from the SendTo folder.
  Parts(w).tiSendTo->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  ASSERT_EQ(Captions(Parts(w).tiSendTo), QStringList({"Empfänger && Co"}));
  QAction* entry = Parts(w).tiSendTo->actions().at(0);
  EXPECT_TRUE(entry->isEnabled());
  Parts(w).tiSendTo->close();
  entry->trigger();
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(out) && t.elapsed() < 8000) QTest::qWait(20);
  QFile got(out);
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(got.readAll()),
            Photos + "/A/Urlaub am Meer.jpg\n" + Photos + "/A/zwei Wörter.jpg\n");
  // No message line means that starting the entry reported no error.
  EXPECT_EQ(Parts(w).lbMessages->count(), 0);
}

TEST_F(NavigationWindowTest, BookmarksMenusAndKeys) {
  QStringList bookmarks;
  // Twelve bookmark folders with "&" in their names, two more than there are number keys.
  for (int i = 0; i < 12; ++i) {
    const QString folder = Photos + QString("/Z%1 & Co").arg(i);
    QDir().mkpath(folder);
    bookmarks << folder;
  }
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  // The list is set directly, without acBookmarksAdd.
  w.BookmarkControl().Bookmarks = bookmarks;
  Parts(w).tiBookmarks->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  const QList<QAction*> items = Parts(w).tiBookmarks->actions();
  // Three fixed items come before the bookmarks, so bookmark i sits at index 3 + i.
  ASSERT_EQ(items.size(), 3 + 12);
  EXPECT_EQ(items[0], w.BookmarkControl().acBookmarksAdd);
  EXPECT_EQ(items[1], w.BookmarkControl().acBookmarksEdit);
  EXPECT_EQ(items[3]->text(), Photos + "/Z0 && Co");
  for (int i = 0; i < 12; ++i) {
    // Bookmarks 0 to 9 get Ctrl+Shift+0 to Ctrl+Shift+9 in order; the eleventh and twelfth get no
    // shortcut.
    const QKeySequence expected = i < 10 ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + i)) : QKeySequence();
    EXPECT_EQ(items[3 + i]->shortcut(), expected) << i;
  }
  // Opening again rebuilds, never doubles.
  Parts(w).tiBookmarks->close();
  Parts(w).tiBookmarks->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  const QList<QAction*> rebuilt = Parts(w).tiBookmarks->actions();
  EXPECT_EQ(rebuilt.size(), 15);
  Parts(w).tiBookmarks->close();
  // The toolbar's drop-down shows the same list.
  EXPECT_EQ(Parts(w).tbBookmarks->menu(), Parts(w).tiBookmarks);

  EXPECT_TRUE(PressOnList(Qt::Key_0, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(w.CurrentFolder(), Photos + "/Z0 & Co");
  EXPECT_TRUE(PressOnList(Qt::Key_9, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(w.CurrentFolder(), Photos + "/Z9 & Co");
  // A bookmark whose folder is gone does nothing.
  QDir(Photos + "/Z1 & Co").removeRecursively();
  EXPECT_TRUE(PressOnList(Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(w.CurrentFolder(), Photos + "/Z9 & Co");
  // rebuilt[4] is Z1, and rebuilt[14] below is Z11.
  rebuilt[3 + 1]->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/Z9 & Co");
  rebuilt[3 + 11]->trigger();
  EXPECT_EQ(w.CurrentFolder(), Photos + "/Z11 & Co") << "the twelfth works through the menu";

  // Adding the current folder twice keeps one entry; a folder whose name
  // differs in letter case only is another folder.
  w.BookmarkControl().Bookmarks.clear();
  // "b" sits beside "B"; the two are kept as separate bookmarks, so the comparison is
  // case-sensitive.
  QDir().mkpath(Photos + "/b");
  Browse(Photos + "/B");
  w.BookmarkControl().acBookmarksAdd->trigger();
  w.BookmarkControl().acBookmarksAdd->trigger();
  Browse(Photos + "/b");
  w.BookmarkControl().acBookmarksAdd->trigger();
  EXPECT_EQ(w.BookmarkControl().Bookmarks, QStringList({Photos + "/B", Photos + "/b"}));
  EXPECT_TRUE(w.BookmarkControl().acBookmarksEdit->isEnabled()) << "the options dialog edits the list";
}

TEST_F(NavigationWindowTest, ToolsMenuAndKeys) {
  Photo(Photos + "/A/a b.jpg");
  // This name has quotes and a %a, yet the expected call holds it as one literal argument.
  Photo(Photos + "/A/c \"d\" %a.jpg");
  const QString program = Home + "/bin/werkzeug";
  WriteFile(program, "#!/bin/sh\n", true);
  TwNorbelPixaLumeMain& w = Start(Photos + "/A");
  // Each tool is "caption|program|arguments". Here %a expands to every selected path as separate
  // arguments, even inside quotes, and %f to the first.
  w.BookmarkControl().Tools = QStringList{"Alle & jeder|" + program + "|--alle \"%a\" --erste %f", "Zweites|" + program + "|%F"};
  Parts(w).tiTools->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  EXPECT_EQ(Captions(Parts(w).tiTools), QStringList({w.BookmarkControl().acEditTools->text(), "-", "Alle && jeder", "Zweites"}));
  // Tool keys follow letter order: the first tool gets Ctrl+Shift+A, the second Ctrl+Shift+B.
  EXPECT_EQ(Parts(w).tiTools->actions().at(3)->shortcut(), QKeySequence("Ctrl+Shift+B"));
  Parts(w).tiTools->close();

  // The names are clicked in reverse order, yet list order puts "a b.jpg" first, so %f gives
  // first.
  ClickRows({"c \"d\" %a.jpg", "a b.jpg"});
  const QString first = Photos + "/A/a b.jpg", second = Photos + "/A/c \"d\" %a.jpg";
  EXPECT_TRUE(PressOnList(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
  ASSERT_EQ(Launcher.Calls.size(), 1);
  EXPECT_EQ(Launcher.Calls[0], QStringList({program, "--alle", first, second, "--erste", first}));
  // Beyond the list: consumed, nothing started; with Alt nothing at all.
  EXPECT_TRUE(PressOnList(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_TRUE(PressOnList(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
  PressOnList(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(Launcher.Calls.size(), 1);
  Parts(w).tiTools->actions().at(3)->trigger();
  ASSERT_EQ(Launcher.Calls.size(), 2);
  EXPECT_EQ(Launcher.Calls[1], QStringList({program, first}));
  EXPECT_TRUE(w.BookmarkControl().acEditTools->isEnabled()) << "the options dialog edits the list";

  // A tool that cannot be started leaves a line naming it.
  TBookmarksController::SetToolLauncher(nullptr);
  w.BookmarkControl().Tools = QStringList{"Weg|/nirgends/werkzeug|%f"};
  EXPECT_TRUE(PressOnList(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(w.Messages(), QStringList({"Das Programm \"/nirgends/werkzeug\" konnte nicht gestartet werden."}));
}
