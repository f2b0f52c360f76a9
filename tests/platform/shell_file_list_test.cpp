/*
 * Tests a file list widget and its clipboard helpers. A fixture makes a temporary folder and gives
 * the list a photo filter before any browse. Then browseTo fills the rows that every row, name,
 * selection and view query reads. Later tests cover rebuilds and watcher updates that keep the
 * selection, the five view styles sharing one selection, renaming through the model, and read-only
 * mode. The clipboard tests check GNOME and KDE formats and byte-exact paths. A mouse fixture
 * clicks and types on whichever view the style shows.
 */
#include "base/file_name_text.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "tests/platform/shell_test_support.h"

#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using namespace shell_test;

namespace {

// Each test gets a fresh temporary folder and a fresh list, so nothing listed or selected carries
// over between tests.
class ShellFileListTest : public ::testing::Test {
 protected:
  // The filter is set before any browse; tests that want folders or unfiltered names clear it with
  // setEnumFilter({}) before calling browseTo.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    list.setEnumFilter(photoFilter);
    list.resize(800, 600);
  }
  // Paths are built from dir.path() as it stands, so list.folder() and item paths must come back
  // in this same form for the equality checks to hold.
  QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
  // Names come back in row order, so comparing this list also checks how the list sorts.
  QStringList names() const {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i).name;
    return out;
  }
  QTemporaryDir dir;
  ShellFileList list;
};

TEST_F(ShellFileListTest, PhotoFilterDecidesWhatIsListed) {
  // Only some of these names pass the filter: x.jpe, x.gif, x.tif, noextension and the bare name
  // "jpg" are left out, and case in the extension does not matter.
  for (const char* name : {"IMG_0001.JPG", "x.JpEg", "b.png", "c.bmp", "d.pcx", ".hidden.jpg",
                           "x.jpe", "x.gif", "x.tif", "noextension", "jpg"})
    touch(path(QString::fromLatin1(name)));
  // A folder whose name ends in .jpg must still not be listed while the photo filter is on.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
  ASSERT_TRUE(list.browseTo(dir.path()));
  // Ordering ignores case, so "b.png" comes before "IMG_0001.JPG". ".hidden.jpg" sorts first, and
  // hidden files are listed rather than dropped.
  EXPECT_EQ(names(), (QStringList{".hidden.jpg", "b.png", "c.bmp", "d.pcx", "IMG_0001.JPG", "x.JpEg"}));
  const int row = list.rowOf(path("IMG_0001.JPG"));
  ASSERT_GE(row, 0);
  EXPECT_EQ(list.item(row).path, path("IMG_0001.JPG"));
  EXPECT_EQ(list.item(row).displayName(), QStringLiteral("IMG_0001.JPG"));
  EXPECT_TRUE(list.item(row).lastWriteTime().isValid());
  // rowOf accepts a bare name here and a full path above; the hidden file is flagged through
  // isHidden.
  EXPECT_TRUE(list.item(list.rowOf(QStringLiteral(".hidden.jpg"))).isHidden);
}

// The columns speak the language of the user interface (the program makes
// German the default locale), whatever locale the desktop runs in.
TEST_F(ShellFileListTest, SizeAndDateColumnsAreWrittenInTheDefaultLocale) {
  // The default locale is process-wide, so it is saved here and restored before the checks, and
  // later tests see it unchanged.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  // The file holds 1300 * 1024 = 1,331,200 bytes, which the size column shows as "1.300 KB": KB
  // counts 1024 bytes, and German groups thousands with a dot.
  touch(path("a.jpg"), QByteArray(1300 * 1024, 'x'));
  QFile f(path("a.jpg"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Only the day-month prefix and the time suffix are checked below, so the year format is left
  // open.
  ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2004, 12, 24), QTime(18, 30)), QFileDevice::FileModificationTime));
  f.close();
  ASSERT_TRUE(list.browseTo(dir.path()));
  const int row = list.rowOf(path("a.jpg"));
  ASSERT_GE(row, 0);
  ShellFileModel* model = list.model();
  const QString size = model->index(row, ShellFileModel::SizeColumn).data().toString();
  const QString date = model->index(row, ShellFileModel::DateColumn).data().toString();
  QLocale::setDefault(before);
  EXPECT_EQ(size, QStringLiteral("1.300 KB"));
  EXPECT_TRUE(date.startsWith(QStringLiteral("24.12.")) && date.endsWith(QStringLiteral("18:30")))
      << date.toStdString();
}

// With no filter, the folder "zz" comes before "a.jpg" even though it sorts later by name.
TEST_F(ShellFileListTest, WithoutFilterFoldersComeFirst) {
  list.setEnumFilter({});
  touch(path("a.jpg"));
  QDir(dir.path()).mkdir(QStringLiteral("zz"));
  list.browseTo(dir.path());
  EXPECT_EQ(names(), (QStringList{"zz", "a.jpg"}));
  EXPECT_TRUE(list.item(0).isFolder);
}

// Rows are selected in the order 3, 0, 2, but every accessor below reports them in row order.
TEST_F(ShellFileListTest, SelectionComesInListOrderAndNeighboursFollowIt) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) touch(path(QString::fromLatin1(n)));
  list.browseTo(dir.path());
  list.setSelected(3);
  list.setSelected(0);
  list.setSelected(2);
  EXPECT_EQ(list.selectedNames(), (QStringList{"a.jpg", "c.jpg", "d.jpg"}));
  EXPECT_EQ(list.selectedPaths(), (QStringList{path("a.jpg"), path("c.jpg"), path("d.jpg")}));
  // The first selected path is the lowest selected row, not the one selected first.
  EXPECT_EQ(list.firstSelectedPath(), path("a.jpg"));
  list.setSelected(0, false);
  EXPECT_EQ(list.selectedNames(), (QStringList{"c.jpg", "d.jpg"}));

  list.setFocusedRow(2);
  EXPECT_EQ(list.focusedRow(), 2);
  EXPECT_EQ(list.firstRow(), 0);
  EXPECT_EQ(list.lastRow(), 3);
  // The neighbour queries return -1 past either end instead of wrapping around.
  EXPECT_EQ(list.nextRow(2), 3);
  EXPECT_EQ(list.nextRow(3), -1);
  EXPECT_EQ(list.previousRow(0), -1);

  list.selectAll();
  EXPECT_EQ(list.selectedRows().size(), 4);
  list.clearSelection();
  EXPECT_TRUE(list.selectedPaths().isEmpty());

  // A path that is not listed is skipped silently, and the rest are still selected in list order.
  list.selectPaths({path("d.jpg"), path("b.jpg"), path("missing.jpg")});
  EXPECT_EQ(list.selectedNames(), (QStringList{"b.jpg", "d.jpg"}));
}

// Browsing to a file opens its folder, then selects and focuses that file; here b.jpg lands on row
// 1 after a.jpg.
TEST_F(ShellFileListTest, BrowsingToAFileSelectsAndFocusesIt) {
  touch(path("a.jpg"));
  touch(path("b.jpg"));
  ASSERT_TRUE(list.browseTo(path("b.jpg")));
  EXPECT_EQ(list.folder(), dir.path());
  EXPECT_EQ(list.selectedNames(), QStringList{"b.jpg"});
  EXPECT_EQ(list.focusedRow(), 1);
  EXPECT_FALSE(list.browseTo(path("nothing-here")));
}

// One file is added and one removed on disk before rebuild, so the list changes under the existing
// selection.
TEST_F(ShellFileListTest, RebuildKeepsSelectionAndFocus) {
  for (const char* n : {"b.jpg", "c.jpg", "d.jpg"}) touch(path(QString::fromLatin1(n)));
  list.browseTo(dir.path());
  list.setSelected(list.rowOf(QStringLiteral("c.jpg")));
  list.setSelected(list.rowOf(QStringLiteral("d.jpg")));
  list.setFocusedRow(list.rowOf(QStringLiteral("d.jpg")));
  touch(path("a.jpg"));
  QFile::remove(path("b.jpg"));
  QSignalSpy finished(&list, &ShellFileList::updateFinished);
  list.rebuild();
  // The spy is read right after rebuild returns, so updateFinished must be emitted during the
  // call, exactly once.
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(names(), (QStringList{"a.jpg", "c.jpg", "d.jpg"}));
  EXPECT_EQ(list.selectedNames(), (QStringList{"c.jpg", "d.jpg"}));
  EXPECT_EQ(list.item(list.focusedRow()).name, QStringLiteral("d.jpg"));
}

// The watcher updates the list asynchronously, so the counts are polled with waitFor.
TEST_F(ShellFileListTest, WatcherBringsNewAndRemovedFilesKeepingSelection) {
  touch(path("b.jpg"));
  touch(path("c.jpg"));
  list.browseTo(dir.path());
  list.setSelected(list.rowOf(QStringLiteral("c.jpg")));
  touch(path("a.jpg"));
  touch(path("ignored.txt"));
  // ignored.txt fails the filter, so the count stops at 3 rather than 4.
  ASSERT_TRUE(waitFor([&] { return list.count() == 3; }));
  EXPECT_EQ(names(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(list.selectedNames(), QStringList{"c.jpg"});
  QFile::remove(path("b.jpg"));
  // Removing b.jpg moves c.jpg from row 2 to row 1, yet it stays selected.
  ASSERT_TRUE(waitFor([&] { return list.count() == 2; }));
  EXPECT_EQ(list.selectedNames(), QStringList{"c.jpg"});
}

// Each entry gives the view one style must show: the details view, or the list view with its mode
// and flow.
struct StyleCase {
  ShellViewStyle style;
  bool details;
  QListView::ViewMode mode;
  QListView::Flow flow;
};

TEST_F(ShellFileListTest, EachViewStyleShowsItsView) {
  touch(path("a.jpg"));
  list.browseTo(dir.path());
  // The list is shown so that isVisible reflects which view the style made current.
  list.show();
  const StyleCase cases[] = {
      {ShellViewStyle::Icons, false, QListView::IconMode, QListView::LeftToRight},
      {ShellViewStyle::SmallIcons, false, QListView::ListMode, QListView::LeftToRight},
      {ShellViewStyle::List, false, QListView::ListMode, QListView::TopToBottom},
      {ShellViewStyle::Details, true, QListView::ListMode, QListView::TopToBottom},
      {ShellViewStyle::Thumbnails, false, QListView::IconMode, QListView::LeftToRight},
  };
  // The selection is made once, before the loop, and every style must still report it.
  list.setSelected(0);
  for (const StyleCase& c : cases) {
    SCOPED_TRACE(int(c.style));
    list.setViewStyle(c.style);
    EXPECT_EQ(list.viewStyle(), c.style);
    EXPECT_EQ(list.currentView()->isVisible(), true);
    if (c.details) {
      EXPECT_EQ(list.currentView(), list.detailsView());
      EXPECT_FALSE(list.listView()->isVisible());
      // The details view shows all four model columns.
      EXPECT_EQ(list.model()->columnCount(), 4);  // name, size, type, date
    } else {
      EXPECT_EQ(list.currentView(), list.listView());
      EXPECT_EQ(list.listView()->viewMode(), c.mode);
      EXPECT_EQ(list.listView()->flow(), c.flow);
    }
    EXPECT_EQ(list.selectedNames(), QStringList{"a.jpg"});  // one selection for every style
  }
  // A stored value that names no style gives the design's details view.
  list.setViewStyle(static_cast<ShellViewStyle>(7));
  EXPECT_EQ(list.viewStyle(), ShellViewStyle::Details);
}

TEST_F(ShellFileListTest, ThumbnailOptionsShapeTheTiles) {
  list.setViewStyle(ShellViewStyle::Thumbnails);
  ShellThumbnailOptions o;
  o.tileSize = QSize(120, 90);
  list.setThumbnailOptions(o);
  // The cell is the tile plus 30 pixels each way, so width 120 + 30 = 150, and whatever height is
  // left over above 90 + 30 is the caption.
  const int captionHeight = list.tileCellSize().height() - 90 - 30;
  EXPECT_GT(captionHeight, 0);
  EXPECT_EQ(list.tileCellSize().width(), 150);
  EXPECT_EQ(list.listView()->gridSize(), list.tileCellSize());
  o.details = true;
  o.hideCaptions = true;
  list.setThumbnailOptions(o);
  // With details on and captions hidden, the height becomes 90 + 54 + 30 = 174.
  EXPECT_EQ(list.tileCellSize(), QSize(150, 90 + 54 + 30));
  EXPECT_EQ(list.listView()->gridSize(), QSize(150, 174));
  // The hook is installed before the file is listed, and tileDetails passes the row and the hint
  // flag to it.
  list.setTileDetailsHook([](int row, bool hint) {
    return QStringLiteral("desc\r%1\r%2").arg(row).arg(hint ? "hint" : "tile");
  });
  touch(path("a.jpg"));
  list.browseTo(dir.path());
  EXPECT_EQ(list.tileDetails(0, true), QStringLiteral("desc\r0\rhint"));
  // Row 5 does not exist with a single file, so the result is empty.
  EXPECT_TRUE(list.tileDetails(5, false).isEmpty());
}

TEST_F(ShellFileListTest, ShellExecuteCanBeRefused) {
  list.setEnumFilter({});
  QDir(dir.path()).mkdir(QStringLiteral("sub"));
  list.browseTo(dir.path());
  QStringList asked;
  bool refuse = true;
  // The handler receives each activated path together with an out flag; leaving the flag false
  // refuses the open.
  QObject::connect(&list, &ShellFileList::shellExecute, [&](const QString& p, bool* allow) {
    asked << p;
    *allow = !refuse;
  });
  const QModelIndex sub = list.model()->index(list.rowOf(QStringLiteral("sub")), 0);
  // Emitting activated on the current view stands in for a double click or Enter on the folder.
  emit list.currentView()->activated(sub);
  EXPECT_EQ(asked, QStringList{path("sub")});
  EXPECT_EQ(list.folder(), dir.path());  // refused: nothing opened
  refuse = false;
  emit list.currentView()->activated(sub);
  EXPECT_EQ(list.folder(), path("sub"));
  // browseToParent reports success and returns to the folder that was left.
  EXPECT_TRUE(list.browseToParent());
  EXPECT_EQ(list.folder(), dir.path());
}

// Renames go through the model's setData, the same path the in-place editor takes.
TEST_F(ShellFileListTest, RenameInPlaceNeverReplacesAndFiresEvents) {
  touch(path("a.jpg"), "AAA");
  touch(path("b.jpg"), "BBB");
  list.browseTo(dir.path());
  QSignalSpy edited(&list, &ShellFileList::edited);
  QSignalSpy failed(&list, &ShellFileList::renameFailed);
  const QModelIndex a = list.model()->index(list.rowOf(QStringLiteral("a.jpg")), 0);
  // The target name already exists, so the rename fails, and renameFailed carries the old path and
  // a full message.
  EXPECT_FALSE(list.model()->setData(a, QStringLiteral("b.jpg")));
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed[0][0].toString(), path("a.jpg"));
  EXPECT_EQ(failed[0][1].toString(), QStringLiteral("Die Datei \"a.jpg\" kann nicht in \"b.jpg\" umbenannt werden: "
                                                    "Eine Datei oder ein Ordner dieses Namens ist schon vorhanden."));
  QFile b(path("b.jpg"));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), QByteArray("BBB"));  // the other photo is untouched
  // A name with a slash would move the file to another folder, so it is refused as an invalid file
  // name.
  EXPECT_FALSE(list.model()->setData(a, QStringLiteral("sub/x.jpg")));
  ASSERT_EQ(failed.count(), 2);
  EXPECT_TRUE(failed[1][1].toString().endsWith(QStringLiteral(": Der Name ist kein gültiger Dateiname.")));
  // A successful rename emits edited with the old and new full paths, and the file is moved on
  // disk.
  EXPECT_TRUE(list.model()->setData(a, QStringLiteral("c.jpg")));
  ASSERT_EQ(edited.count(), 1);
  EXPECT_EQ(edited[0][0].toString(), path("a.jpg"));
  EXPECT_EQ(edited[0][1].toString(), path("c.jpg"));
  EXPECT_TRUE(QFile::exists(path("c.jpg")));
  EXPECT_FALSE(QFile::exists(path("a.jpg")));
}

// Read-only mode blocks every change to files but still allows copying.
TEST_F(ShellFileListTest, ReadOnlyTurnsOffRenamingCutAndPaste) {
  touch(path("a.jpg"));
  list.browseTo(dir.path());
  list.setSelected(0);
  list.setReadOnly(true);
  const QModelIndex a = list.model()->index(0, 0);
  EXPECT_FALSE(list.model()->flags(a) & Qt::ItemIsEditable);
  EXPECT_FALSE(list.model()->setData(a, QStringLiteral("z.jpg")));
  EXPECT_TRUE(QFile::exists(path("a.jpg")));
  EXPECT_EQ(list.listView()->editTriggers(), QAbstractItemView::NoEditTriggers);
  // Drags may only copy, so a drop elsewhere cannot move the photo away.
  EXPECT_EQ(list.model()->supportedDragActions(), Qt::CopyAction);
  EXPECT_FALSE(list.cutToClipboard());
  EXPECT_FALSE(list.pasteFromClipboard());
  QSignalSpy copied(&list, &ShellFileList::clipboardCopied);
  EXPECT_TRUE(list.copyToClipboard());
  EXPECT_EQ(copied.count(), 1);
  list.setReadOnly(false);
  EXPECT_TRUE(list.model()->flags(a) & Qt::ItemIsEditable);
}

TEST(ShellClipboard, CarriesCutAndCopyForBothDesktops) {
  for (bool cut : {false, true}) {
    // One name contains a space and one a non-ASCII letter, so both are percent-encoded in the
    // URIs.
    std::unique_ptr<QMimeData> data(makeFileClipboardData({"/tmp/a b.jpg", "/tmp/ü.png"}, cut));
    EXPECT_EQ(data->urls().size(), 2);
    const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
    // The GNOME format puts "cut" or "copy" on the first line, then the file URIs.
    EXPECT_TRUE(gnome.startsWith(cut ? "cut\nfile:///tmp/a%20b.jpg" : "copy\nfile:///tmp/a%20b.jpg"));
    EXPECT_EQ(data->data(QStringLiteral("application/x-kde-cutselection")), QByteArray(cut ? "1" : "0"));
    QStringList paths;
    // readCut starts opposite to the expected value, so the check proves the reader actually
    // writes it.
    bool readCut = !cut;
    ASSERT_TRUE(readFileClipboardData(data.get(), &paths, &readCut));
    EXPECT_EQ(paths, (QStringList{"/tmp/a b.jpg", "/tmp/ü.png"}));
    EXPECT_EQ(readCut, cut);
  }
  // Data holding only URLs and the KDE flag must still read as cut.
  QMimeData kde;
  kde.setUrls({QUrl::fromLocalFile(QStringLiteral("/x.jpg"))});
  kde.setData(QStringLiteral("application/x-kde-cutselection"), "1");
  QStringList paths;
  bool cut = false;
  ASSERT_TRUE(readFileClipboardData(&kde, &paths, &cut));
  EXPECT_TRUE(cut);
  QMimeData text;
  text.setText(QStringLiteral("no files"));
  // Plain text without file URLs is not file clipboard data and is refused.
  EXPECT_FALSE(readFileClipboardData(&text, &paths, &cut));
}

// A path of other bytes than UTF-8 goes as its bytes, "%XX" in the URI, and
// comes back to the same bytes; the URI forms file managers write are read.
TEST(ShellClipboard, CarriesPathsByTheirBytes) {
  // The bytes E4 and FC are not valid UTF-8; FileNameText keeps them so NativeFileName can restore
  // them.
  const QString odd = FileNameText(QByteArray("/tmp/B\xE4ume/Bl\xFC" "te 100%.jpg"));
  std::unique_ptr<QMimeData> data(makeFileClipboardData({odd}, true));
  // Each raw byte becomes its own %XX escape, a space becomes %20 and a literal % becomes %25.
  EXPECT_EQ(data->data(QStringLiteral("x-special/gnome-copied-files")), "cut\nfile:///tmp/B%E4ume/Bl%FCte%20100%25.jpg");
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), "file:///tmp/B%E4ume/Bl%FCte%20100%25.jpg\r\n");
  QStringList paths;
  bool cut = false;
  ASSERT_TRUE(readFileClipboardData(data.get(), &paths, &cut));
  ASSERT_EQ(paths.size(), 1);
  // The round trip is checked on native bytes, since that is what the file system sees.
  EXPECT_EQ(NativeFileName(paths[0]), NativeFileName(odd));
  EXPECT_TRUE(cut);

  char host[256] = {};
  // A URI naming this machine's host counts as local. One byte is held back so the name stays
  // terminated even if gethostname truncates it.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  const struct {
    QByteArray UriList;
    QByteArrayList Paths;  // as bytes
  } cases[] = {
      {"file:///tmp/B%e4ume/x.jpg\r\n", {"/tmp/B\xE4ume/x.jpg"}},
      {"file://localhost/tmp/a.jpg\nfile:/tmp/b.jpg\n", {"/tmp/a.jpg", "/tmp/b.jpg"}},
      {"file://" + QByteArray(host) + "/tmp/c.jpg", {"/tmp/c.jpg"}},
      {"# a comment\r\nfile:///tmp/%C3%BC.jpg\r\n", {"/tmp/\xC3\xBC.jpg"}},
      {"file://elsewhere/tmp/d.jpg\nhttp://x/e.jpg\nfile:///tmp/%00.jpg\n", {}},
      {"file:///tmp/Ordner/\r\n", {"/tmp/Ordner"}},
  };
  for (const auto& c : cases) {
    QMimeData list;
    list.setData(QStringLiteral("text/uri-list"), c.UriList);
    QByteArrayList got;
    QStringList read;
    // Dropped names are read from text/uri-list alone, so these cases reach the same URI parser.
    GetDroppedFileNames(&list, read);
    for (const QString& p : read) got << NativeFileName(p);
    EXPECT_EQ(got, c.Paths) << c.UriList.toStdString();
  }
}

}  // namespace

namespace {

// The user's hand on the list: clicks and keys on the view the style shows.
class ShellFileListMouseTest : public ShellFileListTest {
 protected:
  // Waiting for exposure and forcing a layout gives each item its final rectangle before any click
  // is aimed at it.
  void show(ShellViewStyle style) {
    list.setViewStyle(style);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.currentView()->doItemsLayout();
  }
  // Clicks aim at the centre of column 0 of the row, in viewport coordinates, which is where
  // mouseClick sends them.
  QPoint centre(int row) const {
    return list.currentView()->visualRect(list.model()->index(row, 0)).center();
  }
  void click(int row, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(list.currentView()->viewport(), Qt::LeftButton, mods, centre(row));
  }
  // An open rename editor shows as a visible line edit inside the viewport.
  bool editorOpen() const {
    for (QLineEdit* e : list.currentView()->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return true;
    return false;
  }
  // Longer than a double click, so the next click is a click of its own.
  static void pause() { QTest::qWait(QApplication::doubleClickInterval() + 150); }
};

// Each style is driven the same way, so selection must not depend on which view is showing.
TEST_F(ShellFileListMouseTest, ClicksCtrlShiftAndKeysSelectExactlyWhatTheUserSees) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}) touch(path(QString::fromLatin1(n)));
  list.browseTo(dir.path());
  for (ShellViewStyle style : {ShellViewStyle::Icons, ShellViewStyle::List, ShellViewStyle::Details,
                               ShellViewStyle::Thumbnails, ShellViewStyle::SmallIcons}) {
    SCOPED_TRACE(int(style));
    show(style);
    list.clearSelection();
    click(1);
    EXPECT_EQ(list.selectedNames().join(' '), "b.jpg");
    pause();
    // Shift extends the selection from the anchor b.jpg to the clicked row, giving b, c and d.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(list.selectedNames().join(' '), "b.jpg c.jpg d.jpg");
    pause();
    click(4, Qt::ControlModifier);
    EXPECT_EQ(list.selectedNames().join(' '), "b.jpg c.jpg d.jpg e.jpg");
    pause();
    // Ctrl toggles c.jpg off; b.jpg stays the first selected path.
    click(2, Qt::ControlModifier);
    EXPECT_EQ(list.selectedNames().join(' '), "b.jpg d.jpg e.jpg");
    EXPECT_EQ(list.firstSelectedPath(), path("b.jpg"));
    pause();
    click(0);
    // Shift+End from a.jpg covers all five rows, Home alone collapses to a.jpg, and Ctrl+A selects
    // everything again.
    QTest::keyClick(list.currentView(), Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(list.selectedPaths().size(), 5);
    QTest::keyClick(list.currentView(), Qt::Key_Home);
    EXPECT_EQ(list.selectedNames().join(' '), "a.jpg");
    QTest::keyClick(list.currentView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.selectedPaths().size(), 5);
    pause();
  }
}

// A plain click inside a multiple selection must reduce it to that one item without opening the
// editor.
TEST_F(ShellFileListMouseTest, AClickOnOneOfSeveralSelectsItAloneAndStartsNoRename) {
  for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) touch(path(QString::fromLatin1(n)));
  list.browseTo(dir.path());
  for (ShellViewStyle style : {ShellViewStyle::Thumbnails, ShellViewStyle::Icons, ShellViewStyle::Details}) {
    SCOPED_TRACE(int(style));
    show(style);
    QSignalSpy started(&list, &ShellFileList::editingStarted);
    click(0);
    pause();
    click(2, Qt::ShiftModifier);
    ASSERT_EQ(list.selectedPaths().size(), 3);
    pause();
    // The pause before and after keeps this click from pairing with another into a double click,
    // which would activate the item instead.
    click(1);
    pause();
    EXPECT_EQ(list.selectedNames().join(' '), "b.jpg");
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(started.count(), 0);
    // A slow second click on the one selected item renames it in place, as F2 does.
    click(1);
    // The editor opens only after a delay, so it is polled for up to 3000 ms.
    EXPECT_TRUE(waitFor([&] { return editorOpen(); }, 3000));
    EXPECT_EQ(started.count(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(editorOpen());
    // F2 opens the editor at once, with no wait needed.
    QTest::keyClick(list.currentView(), Qt::Key_F2);
    EXPECT_TRUE(editorOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    pause();
  }
}

}  // namespace
