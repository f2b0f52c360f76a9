// The catalogue following the user's work in the main window: drops on the
// folder tree, "Einfügen" in its menu, renames in place, the tile details and
// their hints, the thumbnail cache in read-only folders, the catalogue panel
// and the catalogue editor (Ctrl+K).
#include "app/batch_controller.h"
#include "app/catalogue_controller.h"
#include "app/core/catalogue_store.h"
#include "app/core/print_orders.h"
#include "app/core/viewer_logic.h"
#include "app/db_edit.h"
#include "base/file_name_text.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/transfer_controller.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/mf_date_time_edit.h"
#include "components/mf_edit.h"
#include "imaging/formats/jpeg_graphic.h"
#include "platform/db/catalogue_date.h"
#include "platform/shell/shell_clipboard.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/catalogue_refusal.h"
#include "tests/full_disk_layer.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "tests/exif_payload.h"
#include "tests/app/local_zone.h"

namespace {

const QChar CR(13);

class CatalogueFollowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = Home + "/Fotos";
    Other = Home + "/Andere";
    for (const QString& f : {Photos, Other}) QDir().mkpath(f);
    MakePhoto(Photos + "/a.png");
    MakePhoto(Photos + "/b.png");
    QApplication::clipboard()->clear();
  }
  void TearDown() override {
    FEditor.reset();
    Window.reset();
    for (const QString& path : FProtected) ::chmod(QFile::encodeName(path).constData(), 0755);
  }

  static void MakePhoto(const QString& path, int width = 20, int height = 10) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(path, "PNG"));
  }
  void Protect(const QString& path, mode_t mode) {
    FProtected << path;
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
  }

  TwNorbelPixaLumeMain& Start(const QByteArray& options = "CatFolderChange=0\n") {
    QDir().mkpath(Home + "/.config/norbel");
    QFile ini(Home + "/.config/norbel/kxpxlum.ini");
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Options]\nPath=" + Photos.toUtf8() + "\n" + options);
    ini.close();
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    FEditor = std::make_unique<TwDbEdit>(&Window->CatalogueEditorHost());
    Window->SetCatalogueEditor(FEditor.get());
    Window->show();
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(*Window).lvFiles->folder(), Photos);
    // The start-up scan runs beside the window, with the commands off.
    EXPECT_TRUE(WaitFor([this] { return !Window->CatalogueController().CatalogueScanRunning(); }));
    return *Window;
  }
  static void Settle(int ms = 300) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  template <class Pred>
  static bool WaitFor(Pred pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
      if (t.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // Records of folder's catalogue: name -> description (date given).
  static void WriteRecords(const QString& folder, const std::map<QString, QString>& records,
                           const QDateTime& date = QDateTime(QDate(2020, 5, 1), QTime(10, 0))) {
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    ASSERT_TRUE(store.OpenCatalogue(true));
    for (const auto& [name, description] : records) {
      if (store.Find(name))
        store.Change(description, DateTimeToCatalogueDate(date));
      else
        store.Add(name, DateTimeToCatalogueDate(date), description);
    }
    store.CloseCatalogue();
  }
  // "name=description" per record in index order; {"<none>"} without a catalogue.
  static QStringList Records(const QString& folder) {
    if (!QFileInfo::exists(folder + "/kxpxlum.abs")) return {"<none>"};
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    QStringList out;
    if (!store.OpenCatalogue(false)) return {"<unreadable>"};
    store.Walk([&](CatalogueTable&) {
      out << store.ReadFileName() + "=" + store.ReadDescription();
      return false;
    });
    return out;
  }
  static double RecordDate(const QString& folder, const QString& name) {
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    if (!store.OpenCatalogue(false) || !store.Find(name)) return -1;
    return store.ReadDateTime();
  }

  // The centre of folder's node in the tree, brought into view.
  QPoint TreePoint(const QString& folder) {
    ShellFolderTree* tree = Parts(*Window).tvFolders;
    QModelIndex index;
    EXPECT_TRUE(WaitFor([&] {
      index = tree->indexOfPath(folder);
      if (!index.isValid()) return false;
      tree->scrollTo(index);
      return !tree->visualRect(index).isEmpty();
    })) << folder.toStdString();
    return tree->visualRect(index).center();
  }
  // Drags paths over folder's node and drops them there, the keys held.
  void DropOnTree(const QString& folder, const QStringList& paths, Qt::KeyboardModifiers keys) {
    const QPoint at = TreePoint(folder);
    QWidget* viewport = Parts(*Window).tvFolders->viewport();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at), offered, &mime, Qt::LeftButton, keys);
    QApplication::sendEvent(viewport, &drop);
  }
  // Clicks the photo's row of the file list (details view).
  void ClickPhoto(const QString& name, Qt::KeyboardModifiers keys = Qt::NoModifier) {
    ShellFileList* list = Parts(*Window).lvFiles;
    const int row = list->rowOf(name);
    ASSERT_GE(row, 0) << name.toStdString();
    QAbstractItemView* view = list->currentView();
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, keys, view->visualRect(index).center());
  }
  // F2 on the file list's focused photo, the new name typed, Return.
  void RenameFocusedInPlace(const QString& newName) {
    QTest::keyClick(Parts(*Window).lvFiles->currentView(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, newName);
    QTest::keyClick(editor, Qt::Key_Return);
  }
  int ErrorBoxes(const TDialogScript& script) const {
    int n = 0;
    for (const DialogRequest& r : script.Requests()) n += r.Kind == TDialogKind::ErrorBox;
    return n;
  }

  QString Photos, Other;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDbEdit> FEditor;

 private:
  QStringList FProtected;
};

// --- drops and pastes -------------------------------------------------------------

TEST_F(CatalogueFollowTest, DropOfTwoPhotosMovesOrCopiesTheirRecords) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({}, mrCancel);

  // With Ctrl: copies; both catalogues hold the records, the target's is made.
  DropOnTree(Other, {Photos + "/a.png", Photos + "/b.png"}, Qt::ControlModifier);
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png") && QFileInfo::exists(Other + "/a.png"));
  EXPECT_EQ(Records(Other), QStringList({"a.png=Strand", "b.png=Berg"}));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));

  // Without: moves (one file system); the records leave with the photos.
  const QString third = Home + "/Dritte";
  QDir().mkpath(third);
  DropOnTree(third, {Photos + "/a.png", Photos + "/b.png"}, Qt::NoModifier);
  EXPECT_FALSE(QFileInfo::exists(Photos + "/a.png"));
  EXPECT_TRUE(QFileInfo::exists(third + "/b.png"));
  EXPECT_EQ(Records(third), QStringList({"a.png=Strand", "b.png=Berg"}));
  EXPECT_EQ(Records(Photos), QStringList());
  EXPECT_EQ(Parts(w).lvFiles->count(), 0);  // the list shows what is left
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
}

// The record comes from the photo's own folder, whatever folder is shown;
// a drop onto the photo's own folder carries nothing.
TEST_F(CatalogueFollowTest, DropFromAnotherFolderAndOntoTheOwnFolder) {
  MakePhoto(Other + "/c.png");
  WriteRecords(Other, {{"c.png", "aus Andere"}});
  WriteRecords(Photos, {{"a.png", "Strand"}, {"c.png", "gleicher Name, andere Datei"}});
  Start();
  TDialogScript script({}, mrCancel);

  DropOnTree(Photos, {Photos + "/a.png"}, Qt::NoModifier);
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png"));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "c.png=gleicher Name, andere Datei"}));

  const QString third = Home + "/Dritte";
  QDir().mkpath(third);
  DropOnTree(third, {Other + "/c.png"}, Qt::NoModifier);
  EXPECT_EQ(Records(third), QStringList({"c.png=aus Andere"}));
  EXPECT_EQ(Records(Other), QStringList());
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "c.png=gleicher Name, andere Datei"}));
}

TEST_F(CatalogueFollowTest, AnswerNeinKeepsThatPhotoAndItsRecord) {
  MakePhoto(Other + "/b.png", 5, 5);
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  WriteRecords(Other, {{"b.png", "schon da"}});
  Start();
  TDialogScript script({DialogAnswer(mrNo)}, mrCancel);

  DropOnTree(Other, {Photos + "/a.png", Photos + "/b.png"}, Qt::NoModifier);
  ASSERT_EQ(script.Requests().size(), 1u);
  const DialogRequest& q = script.Requests()[0];
  EXPECT_EQ(q.Headline, "Datei ersetzen?");
  EXPECT_TRUE(q.Text.contains("\"b.png\"")) << q.Text.toStdString();
  EXPECT_EQ(q.ButtonCaptions, QStringList({"&Ja", "&Nein", "Abbrechen", "&Alle"}));
  EXPECT_TRUE(QFileInfo::exists(Photos + "/b.png"));
  EXPECT_EQ(QImage(Other + "/b.png").width(), 5);  // the old file is untouched
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg"}));
  EXPECT_EQ(Records(Other), QStringList({"a.png=Strand", "b.png=schon da"}));
}

// "Einfügen" in the menu of a folder other than the selected one writes
// that folder's catalogue; cut photos move and take their records.
TEST_F(CatalogueFollowTest, PasteThroughAnotherFoldersMenu) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Photos + "/a.png"}, true));

  bool shown = false;
  QTimer::singleShot(0, [&] {
    WaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 2000);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    shown = menu == Parts(w).pmFolders && Parts(w).miFoldersPaste->isEnabled();
    QTest::keyClick(menu, Qt::Key_E);  // "&Einfügen"
  });
  const QPoint at = TreePoint(Other);
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, Parts(w).tvFolders->viewport()->mapToGlobal(at));
  QApplication::sendEvent(Parts(w).tvFolders->viewport(), &click);
  EXPECT_TRUE(shown);
  EXPECT_EQ(w.GetCurrentFolder(), Photos);
  EXPECT_TRUE(QFileInfo::exists(Other + "/a.png"));
  EXPECT_FALSE(QFileInfo::exists(Photos + "/a.png"));
  EXPECT_EQ(Records(Other), QStringList({"a.png=Strand"}));
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg"}));
  // A cut is pasted once.
  QStringList paths;
  bool cut = false;
  EXPECT_FALSE(readFileClipboardData(QApplication::clipboard()->mimeData(), &paths, &cut));
}

// "Einfügen" in the file list takes the road of every drop and paste: while
// its question is open neither a scan nor a second paste starts; at the end
// a photo that could not be carried is named in the message panel and in
// one warning, and the panel shows the record that came with the photo.
TEST_F(CatalogueFollowTest, ListPasteAsksAloneWarnsOnceAndRefreshesThePanel) {
  MakePhoto(Photos + "/c.png");
  MakePhoto(Other + "/b.png", 5, 5);
  WriteRecords(Photos, {{"b.png", "neu"}, {"c.png", "verschwunden"}});
  WriteRecords(Other, {{"b.png", "alt"}});
  TwNorbelPixaLumeMain& w = Start("CatFolderChange=1\n");
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  QApplication::clipboard()->setMimeData(makeFileClipboardData({Photos + "/b.png", Photos + "/c.png"}, false));
  ASSERT_TRUE(QFile::remove(Photos + "/c.png"));  // gone by the time of the paste
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  QCoreApplication::processEvents();
  ASSERT_TRUE(WaitFor([&] { return !w.CatalogueController().CatalogueScanRunning(); }));
  ClickPhoto("b.png");
  ASSERT_EQ(Parts(w).edDescription->text(), "alt");
  auto* paste = qobject_cast<QToolButton*>(Parts(w).tbNavigate->widgetForAction(w.Transfer().acPaste));
  ASSERT_NE(paste, nullptr);

  int questions = 0;
  bool scanWhileAsking = false;
  std::vector<DialogRequest> others;
  {
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      if (r.Headline != "Datei ersetzen?") {
        others.push_back(r);
        return DialogAnswer{mrOk};
      }
      ++questions;
      // Meanwhile the list re-reads the folder, and "Einfügen" is clicked once more.
      Parts(w).lvFiles->rebuild();
      QCoreApplication::processEvents();
      scanWhileAsking = scanWhileAsking || w.CatalogueController().CatalogueScanRunning();
      QTest::mouseClick(paste, Qt::LeftButton);
      return DialogAnswer{mrYes};
    });
    QTest::mouseClick(paste, Qt::LeftButton);
  }
  ASSERT_TRUE(WaitFor([&] { return !w.CatalogueController().CatalogueScanRunning(); }));  // the scan after the paste
  EXPECT_EQ(questions, 1) << "a click on \"Einfügen\" is refused while a paste asks";
  EXPECT_FALSE(scanWhileAsking);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(others[0].Headline, "Nicht alle Dateien wurden übertragen.");
  EXPECT_TRUE(others[0].Text.contains("c.png")) << others[0].Text.toStdString();
  const QStringList messages = w.Messages();
  EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QString& m) { return m.contains("c.png"); }))
      << messages.join("\n").toStdString();
  EXPECT_EQ(QImage(Other + "/b.png").width(), 20);
  EXPECT_EQ(Records(Other), QStringList({"b.png=neu"}));
  EXPECT_EQ(Parts(w).edDescription->text(), "neu");
}

// A target catalogue that cannot be written: one error box naming it and
// saying that the photos stayed with their descriptions; nothing moved.
TEST_F(CatalogueFollowTest, WriteProtectedTargetCatalogueKeepsThePhotosWithTheirRecords) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  WriteRecords(Other, {});
  Protect(Other + "/kxpxlum.abs", 0444);
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({}, mrOk);
  DropOnTree(Other, {Photos + "/a.png", Photos + "/b.png"}, Qt::NoModifier);
  EXPECT_EQ(ErrorBoxes(script), 1);
  ASSERT_EQ(script.Requests().size(), 1u);
  const QString& text = script.Requests()[0].Text;
  EXPECT_TRUE(text.contains(Other + "/kxpxlum.abs") && text.contains("schreibgeschützt") &&
              text.contains("nicht verschoben"))
      << text.toStdString();
  EXPECT_TRUE(w.Messages().contains(text)) << w.Messages().join("\n").toStdString();
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png") && QFileInfo::exists(Photos + "/b.png"));
  EXPECT_FALSE(QFileInfo::exists(Other + "/a.png"));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
}

// A name that differs only in letter case is asked about as an equal one.
TEST_F(CatalogueFollowTest, DropOntoANameInAnotherLetterCaseAsks) {
  MakePhoto(Other + "/A.png", 5, 5);
  WriteRecords(Photos, {{"a.png", "Strand"}});
  WriteRecords(Other, {{"A.png", "schon da"}});
  Start();
  TDialogScript script({DialogAnswer(mrNo)}, mrCancel);
  DropOnTree(Other, {Photos + "/a.png"}, Qt::NoModifier);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Headline, "Datei ersetzen?");
  EXPECT_TRUE(script.Requests()[0].Text.contains("\"A.png\"")) << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png"));
  EXPECT_EQ(QDir(Other).entryList({"*.png"}), QStringList({"A.png"}));
  EXPECT_EQ(Records(Other), QStringList({"A.png=schon da"}));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand"}));
}

// Photos from two folders, one of whose catalogues is damaged: the error is
// shown once, and the other folder's record still goes with its photo.
TEST_F(CatalogueFollowTest, DamagedCatalogueOfOnePhotoKeepsNoOtherRecordBehind) {
  MakePhoto(Other + "/c.png");
  WriteRecords(Other, {{"c.png", "aus Andere"}});
  {
    QFile f(Photos + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Katalog\n");
  }
  const QString third = Home + "/Dritte";
  QDir().mkpath(third);
  Start();
  TDialogScript script({}, mrOk);
  DropOnTree(third, {Photos + "/a.png", Other + "/c.png"}, Qt::NoModifier);
  EXPECT_EQ(ErrorBoxes(script), 1);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.contains(Photos + "/kxpxlum.abs")) << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(QFileInfo::exists(third + "/a.png") && QFileInfo::exists(third + "/c.png"));
  EXPECT_EQ(Records(third), QStringList({"c.png=aus Andere"}));
  EXPECT_EQ(Records(Other), QStringList());
}

// --- rename in place ----------------------------------------------------------------

TEST_F(CatalogueFollowTest, RenameInPlaceTakesTheRecordAlongAndEscapeChangesNothing) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  QAbstractItemView* view = Parts(w).lvFiles->currentView();

  ClickPhoto("a.png");
  QTest::keyClick(view, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(w.CatalogueController().EditedFileName(), "a.png");
  editor->selectAll();
  QTest::keyClicks(editor, "Meer.png");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle(100);
  EXPECT_TRUE(QFileInfo::exists(Photos + "/Meer.png"));
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg", "Meer.png=Strand"}));

  ClickPhoto("b.png");
  QTest::keyClick(view, Qt::Key_F2);
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "weg.png");
  QTest::keyClick(editor, Qt::Key_Escape);
  Settle(100);
  EXPECT_TRUE(w.CatalogueController().EditedFileName().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/b.png"));
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg", "Meer.png=Strand"}));
}

// F2 selects the name without its extension, so a typed name keeps it. A
// name without a photo's extension is refused unasked (the photo would leave
// the list for good); another photo extension is asked about first.
TEST_F(CatalogueFollowTest, RenameInPlaceKeepsTheExtensionAndAsksBeforeChangingIt) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  QAbstractItemView* view = Parts(w).lvFiles->currentView();
  TDialogScript script({DialogAnswer(mrOk), DialogAnswer(mrNo), DialogAnswer(mrYes)}, mrCancel);

  ClickPhoto("a.png");
  QTest::keyClick(view, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->selectedText(), "a");
  QTest::keyClicks(editor, "Meer");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle(100);
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/Meer.png"));
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg", "Meer.png=Strand"}));

  struct Case {
    QString typed;
    QString headline;  // of the one dialog shown
    QString stays;     // the name the photo has afterwards
  };
  const Case cases[] = {
      {"Gipfel", "Umbenennen nicht möglich.", "b.png"},
      {"b.jpg", "Soll die Dateinamenerweiterung geändert werden?", "b.png"},  // "Nein"
      {"b.jpg", "Soll die Dateinamenerweiterung geändert werden?", "b.jpg"},  // "Ja"
  };
  size_t shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString() + " -> " + c.stays.toStdString());
    ClickPhoto("Meer.png");  // a second click on b.png would start a slow rename click
    ClickPhoto("b.png");
    ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace(c.typed));
    ASSERT_TRUE(WaitFor([&] { return script.Requests().size() > shown; }));
    Settle(100);
    ASSERT_EQ(script.Requests().size(), ++shown);
    EXPECT_EQ(script.Requests().back().Headline, c.headline);
    EXPECT_TRUE(script.Requests().back().Text.contains("\"b.png\"")) << script.Requests().back().Text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Photos + "/" + c.stays));
    EXPECT_GE(Parts(w).lvFiles->rowOf(c.stays), 0) << "the list still shows it";
    EXPECT_EQ(Records(Photos), QStringList({c.stays + "=Berg", "Meer.png=Strand"}));
    if (c.stays != "b.png") break;
    EXPECT_TRUE(w.CatalogueController().EditedFileName().isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(Photos + "/Gipfel"));
}

// F2 on photos whose names are no UTF-8 (Latin-1 bytes): the file is found
// by its bytes, a typed name replaces it, an edited one keeps the bytes
// the user left, and each record follows.
TEST_F(CatalogueFollowTest, RenameInPlaceOfNamesThatAreNoUtf8) {
  const QString cafe = FileNameText("caf\xE9.png"), umlauts = FileNameText("\xE4\xFC.png");
  for (const QString& name : {cafe, umlauts}) {
    MakePhoto(Photos + "/neu.png");
    ASSERT_EQ(::rename(QFile::encodeName(Photos + "/neu.png").constData(), NativeFileName(Photos + "/" + name)), 0);
  }
  WriteRecords(Photos, {{cafe, "Cafe"}, {umlauts, "Umlaute"}});
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({}, mrOk);
  ClickPhoto(cafe);
  ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace("Kaffee.png"));
  Settle(100);
  ClickPhoto(umlauts);
  QTest::keyClick(Parts(w).lvFiles->currentView(), Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Home);
  QTest::keyClicks(editor, "Neu_");
  QTest::keyClick(editor, Qt::Key_Return);
  Settle(100);
  EXPECT_TRUE(script.Requests().empty()) << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(PathExists(Photos + "/Kaffee.png"));
  EXPECT_TRUE(PathExists(Photos + "/Neu_" + umlauts));
  EXPECT_FALSE(PathExists(Photos + "/" + cafe) || PathExists(Photos + "/" + umlauts));
  EXPECT_EQ(Records(Photos), QStringList({"Kaffee.png=Cafe", "Neu_" + umlauts + "=Umlaute"}));
}

// F2 when the record cannot follow: on a full disk the intent cannot be
// written and the file keeps its name; when only the renamed record is
// refused, the file goes back. Either way one German message names the photo
// (and no table), and the description stays with it, also on the next open.
TEST_F(CatalogueFollowTest, RenameInPlaceKeepsTheDescriptionWhenTheRecordCannotFollow) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  TDialogScript script({}, mrOk);
  const QString catalogue = Photos + "/kxpxlum.abs";
  std::unique_ptr<full_disk::Installed> layer;
  struct Case {
    const char* What;
    std::function<void()> Refuse, Allow;
    QString Says;
  };
  const Case cases[] = {
      {"full disk",
       [&] {
         layer = std::make_unique<full_disk::Installed>();
         full_disk::Full = true;
       },
       [&] { layer.reset(); }, QString::fromUtf8("Der Datenträger ist voll")},
      {"the renamed record refused", [&] { RefuseCatalogueWrites(catalogue, "NEW.Filename = 'NEU.png'"); },
       [&] {
         sqlite3* raw = nullptr;
         ASSERT_EQ(sqlite3_open(QFile::encodeName(catalogue).constData(), &raw), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(raw, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(raw);
       },
       QString::fromUtf8("ihr Datensatz kann dem neuen Namen nicht folgen")},
  };
  size_t shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ClickPhoto("b.png");
    ClickPhoto("a.png");
    c.Refuse();
    ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace("NEU.png"));
    ASSERT_TRUE(WaitFor([&] { return script.Requests().size() > shown; }));
    ASSERT_EQ(script.Requests().size(), ++shown);
    const QString text = script.Requests().back().Text;
    EXPECT_TRUE(text.startsWith("Die Datei \"a.png\" kann nicht in \"NEU.png\" umbenannt werden: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(c.Says)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("Die Datei behält ihren Namen und ihre Beschreibung."))) << text.toStdString();
    for (const char* table : {"Tabelle", "FOTOS", "RENAMES"}) EXPECT_FALSE(text.contains(table)) << text.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png"));
    EXPECT_FALSE(QFileInfo::exists(Photos + "/NEU.png"));
    EXPECT_GE(Parts(w).lvFiles->rowOf("a.png"), 0) << "the list still shows it";
    if (QString(c.What) == "full disk") {
      // The batch rename refuses on the full disk too, naming the catalogue and no table.
      Parts(w).edMask->SetText("neu_%n%e");
      w.Batch().acRename->trigger();
      ASSERT_EQ(script.Requests().size(), ++shown);
      const QString refusal = script.Requests().back().Text;
      EXPECT_TRUE(refusal.contains(catalogue) && refusal.contains(c.Says)) << refusal.toStdString();
      for (const char* table : {"Tabelle", "FOTOS", "RENAMES"})
        EXPECT_FALSE(refusal.contains(table)) << refusal.toStdString();
      EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png"));
    }
    c.Allow();
    EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));
    w.Catalogue().CatalogueCurrentFolder();  // the next open, with a scan
    EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));
  }
  // With room again F2 works, and the record follows.
  ClickPhoto("b.png");
  ClickPhoto("a.png");
  ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace("NEU.png"));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Photos + "/NEU.png"); }));
  EXPECT_EQ(script.Requests().size(), shown);
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg", "NEU.png=Strand"}));
}

// In the details, F2 edits the name of the row whichever column was
// clicked last.
TEST_F(CatalogueFollowTest, RenameInPlaceFromAnyColumnOfTheDetails) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  w.findChild<QAction*>("acViewDetails")->trigger();
  QTreeView* details = Parts(w).lvFiles->detailsView();
  ASSERT_EQ(Parts(w).lvFiles->currentView(), details);
  for (const int column : {ShellFileModel::SizeColumn, ShellFileModel::TypeColumn, ShellFileModel::DateColumn}) {
    SCOPED_TRACE(column);
    const QString from = column == ShellFileModel::TypeColumn ? "Meer1.png" : column == ShellFileModel::DateColumn ? "Meer2.png" : "a.png";
    const QString to = column == ShellFileModel::SizeColumn ? "Meer1.png" : column == ShellFileModel::TypeColumn ? "Meer2.png" : "Meer3.png";
    const QModelIndex cell = details->model()->index(Parts(w).lvFiles->rowOf(from), column);
    details->scrollTo(cell);
    QTest::mouseClick(details->viewport(), Qt::LeftButton, Qt::NoModifier, details->visualRect(cell).center());
    ASSERT_EQ(details->currentIndex().column(), column);
    QTest::keyClick(details, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opened no editor";
    EXPECT_EQ(editor->text(), from);
    editor->selectAll();
    QTest::keyClicks(editor, to);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Photos + "/" + to); }));
  }
  EXPECT_EQ(Records(Photos), QStringList({"b.png=Berg", "Meer3.png=Strand"}));
}

// What a killed move left goes on the next open of each folder, without a
// scan: an empty or zeroed catalogue journal beside the source's catalogue,
// one that still held a transaction (SQLite rolls that back first), and
// the half-made catalogue of a target with no photos. Others' files stay.
TEST_F(CatalogueFollowTest, OpeningAFolderClearsWhatAKilledMoveLeft) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  const QString journal = Photos + "/kxpxlum.abs-journal";
  const QString halfMade = Other + "/.kxpxlum.abs.~pxl-999999998-fedcba9876543210.tmp";
  const QString foreign = Other + "/.kxpxlum.abs.~andere.tmp";
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  struct Case {
    const char* What;
    std::function<void()> Leave;
  };
  const Case cases[] = {
      {"empty journal", [&] { write(journal, QByteArray()); }},
      {"zeroed journal", [&] { write(journal, QByteArray(4096, '\0')); }},
      {"journal of a killed write",
       [&] {
         // The files as a writer killed in the middle of its transaction
         // leaves them, its changed pages already in the catalogue.
         const QString file = Photos + "/kxpxlum.abs";
         sqlite3* raw = nullptr;
         ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(raw, "PRAGMA cache_size=1; BEGIN; UPDATE FOTOS SET Description = 'halb';", nullptr,
                                nullptr, nullptr),
                   SQLITE_OK);
         QFile::remove(file + ".killed");
         QFile::remove(journal + ".killed");
         ASSERT_TRUE(QFile::copy(file, file + ".killed") && QFile::copy(journal, journal + ".killed"));
         sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
         sqlite3_close(raw);
         ASSERT_TRUE(QFile::remove(file) && QFile::rename(file + ".killed", file));
         QFile::remove(journal);
         ASSERT_TRUE(QFile::rename(journal + ".killed", journal));
       }},
  };
  write(foreign, "nicht von uns");
  TwNorbelPixaLumeMain& w = Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(Parts(w).tvFolders->browseTo(Home));
    QCoreApplication::processEvents();
    c.Leave();
    ASSERT_TRUE(QFileInfo::exists(journal));
    write(halfMade, "halb angelegt");
    ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
    ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->folder() == Photos; }));
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));
    ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
    ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->folder() == Other; }));
    EXPECT_FALSE(QFileInfo::exists(halfMade));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_FALSE(QFileInfo::exists(Other + "/kxpxlum.abs"));
  }
}

// A rename onto a name the folder holds is refused with one German message
// naming both files; nothing changes, the next rename works as usual.
TEST_F(CatalogueFollowTest, RenameInPlaceOntoAnExistingNameSaysWhyAndChangesNothing) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  TwNorbelPixaLumeMain& w = Start();
  QAbstractItemView* view = Parts(w).lvFiles->currentView();
  TDialogScript script({}, mrOk);

  ClickPhoto("a.png");
  QTest::keyClick(view, Qt::Key_F2);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "b.png");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return !script.Requests().empty(); }));
  Settle(100);
  ASSERT_EQ(script.Requests().size(), 1u);
  const DialogRequest& shown = script.Requests()[0];
  EXPECT_EQ(shown.Kind, TDialogKind::Message);
  EXPECT_EQ(shown.Headline, "Umbenennen nicht möglich.");
  EXPECT_EQ(shown.Text, "Die Datei \"a.png\" kann nicht in \"b.png\" umbenannt werden: die Datei \"b.png\" gibt es schon.");
  EXPECT_TRUE(w.CatalogueController().EditedFileName().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a.png") && QFileInfo::exists(Photos + "/b.png"));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));

  // A name another photo holds in other letters is taken too: the catalogue
  // knows the two as one.
  MakePhoto(Photos + "/P02.png");
  MakePhoto(Photos + "/p01.png");
  WriteRecords(Photos, {{"P02.png", "Gipfel"}, {"p01.png", "Tal"}});
  Parts(w).lvFiles->rebuild();
  ClickPhoto("p01.png");
  ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace("p02.png"));
  ASSERT_TRUE(WaitFor([&] { return script.Requests().size() == 2; }));
  EXPECT_EQ(script.Requests()[1].Headline, "Umbenennen nicht möglich.");
  EXPECT_EQ(script.Requests()[1].Text,
            "Die Datei \"p01.png\" kann nicht in \"p02.png\" umbenannt werden: die Datei \"P02.png\" gibt es schon.");
  EXPECT_FALSE(QFileInfo::exists(Photos + "/p02.png"));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg", "p01.png=Tal", "P02.png=Gipfel"}));
  // Only the letters of its own name changed: that is no clash.
  ClickPhoto("a.png");
  ClickPhoto("p01.png");
  ASSERT_NO_FATAL_FAILURE(RenameFocusedInPlace("P01.png"));
  Settle(100);
  EXPECT_EQ(script.Requests().size(), 2u);
  EXPECT_TRUE(QFileInfo::exists(Photos + "/P01.png"));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg", "P01.png=Tal", "P02.png=Gipfel"}));

  // The folder tree says the same of a folder.
  ASSERT_TRUE(QDir(Photos).mkdir("Sommer") && QDir(Photos).mkdir("Winter"));
  const QPoint at = TreePoint(Photos + "/Sommer");
  QTest::mouseClick(Parts(w).tvFolders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  Settle(100);
  QTest::keyClick(Parts(w).tvFolders, Qt::Key_F2);
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Winter");
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return script.Requests().size() == 3; }));
  EXPECT_EQ(script.Requests()[2].Text, "Der Ordner \"Sommer\" kann nicht in \"Winter\" umbenannt werden: "
                                       "Eine Datei oder ein Ordner dieses Namens ist schon vorhanden.");
  EXPECT_TRUE(QDir(Photos + "/Sommer").exists() && QDir(Photos + "/Winter").exists());
}

// --- tiles ---------------------------------------------------------------------------

TEST_F(CatalogueFollowTest, TilesAndHintsShowFourLines) {
  const QDateTime date(QDate(2004, 12, 24), QTime(18, 30));
  const QString longText = "Ein sehr langer Text, der in keine Kachel passt, so lang ist er";
  WriteRecords(Photos, {{"a.png", longText}}, date);
  TwNorbelPixaLumeMain& w = Start();
  w.LayoutControl().acViewThumbnails->trigger();
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  ASSERT_TRUE(Parts(w).lvFiles->thumbnailOptions().details);
  ASSERT_TRUE(Parts(w).lvFiles->thumbnailOptions().hideCaptions);
  ASSERT_TRUE(WaitFor([&] {
    return Parts(w).lvFiles->thumbnails()->imageSize(Photos + "/a.png").isValid() &&
           Parts(w).lvFiles->thumbnails()->imageSize(Photos + "/b.png").isValid();
  }));
  const int a = Parts(w).lvFiles->rowOf("a.png"), b = Parts(w).lvFiles->rowOf("b.png");
  const QString dateText = CatalogueDateText(DateTimeToCatalogueDate(date));
  EXPECT_EQ(Parts(w).lvFiles->tileDetails(a, true), longText + CR + dateText + CR + "a.png" + CR + "20x10");
  const QStringList tile = Parts(w).lvFiles->tileDetails(a, false).split(CR);
  ASSERT_EQ(tile.size(), 4);
  EXPECT_TRUE(tile[0].endsWith(QChar(0x2026)) && tile[0].size() < longText.size()) << tile[0].toStdString();
  EXPECT_EQ(tile[0], w.CatalogueController().FitTextToTile(longText));
  EXPECT_EQ(tile.mid(1), QStringList({dateText, "a.png", "20x10"}));
  // Without record: an empty first line and the file's date.
  const QString fileDate = CatalogueDateText(DateTimeToCatalogueDate(QFileInfo(Photos + "/b.png").lastModified()));
  EXPECT_EQ(Parts(w).lvFiles->tileDetails(b, false), CR + fileDate + CR + "b.png" + CR + "20x10");

  // The hint as the user sees it over the tile.
  QListView* view = Parts(w).lvFiles->listView();
  const QPoint at = view->visualRect(view->model()->index(a, 0)).center();
  QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), longText + "\n" + dateText + "\na.png\n20x10");
  QToolTip::hideText();

  // Painting reads the catalogue once, not once per tile.
  const int loads = w.CatalogueController().CatalogueDetails().LoadCount();
  for (int i = 0; i < 5; ++i) view->viewport()->repaint();
  EXPECT_EQ(w.CatalogueController().CatalogueDetails().LoadCount(), loads);
  // A change of the catalogue file is seen.
  WriteRecords(Photos, {{"b.png", "neu"}}, date);
  EXPECT_EQ(Parts(w).lvFiles->tileDetails(b, true).section(CR, 0, 0), "neu");
}

// A catalogue that cannot be read: the tiles paint as without one, no box,
// one line in the message panel for the folder.
TEST_F(CatalogueFollowTest, DamagedCatalogueWhilePaintingIsReportedOnceInTheMessages) {
  {
    QFile f(Photos + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Katalog\n");
  }
  TDialogScript script({}, mrOk);
  TwNorbelPixaLumeMain& w = Start();
  w.LayoutControl().acViewThumbnails->trigger();
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  w.ClearMessages();
  for (int i = 0; i < 3; ++i) {
    Parts(w).lvFiles->listView()->viewport()->repaint();
    EXPECT_TRUE(Parts(w).lvFiles->tileDetails(0, false).startsWith(CR));
  }
  EXPECT_TRUE(script.Requests().empty());
  ASSERT_EQ(w.Messages().size(), 1);
  EXPECT_TRUE(w.Messages()[0].contains(Photos)) << w.Messages()[0].toStdString();
}

TEST_F(CatalogueFollowTest, NoThumbnailCacheFileInAReadOnlyFolder) {
  TwNorbelPixaLumeMain& w = Start("CatFolderChange=0\nCacheThumbs=1\n");
  ASSERT_TRUE(Parts(w).cbCacheThumbs->isChecked());
  w.LayoutControl().acViewThumbnails->trigger();
  ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->thumbnails()->imageSize(Photos + "/a.png").isValid(); }));
  Protect(Photos, 0555);
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  QCoreApplication::processEvents();
  EXPECT_FALSE(Parts(w).lvFiles->thumbnails()->autoSave());
  EXPECT_FALSE(QFileInfo::exists(Photos + "/kxpxlum.tnc"));
  // Leaving a writable folder again follows the check box.
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Home));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Parts(w).lvFiles->thumbnails()->autoSave());
  Parts(w).cbCacheThumbs->click();
  EXPECT_FALSE(Parts(w).lvFiles->thumbnails()->autoSave());
  EXPECT_FALSE(Parts(w).lvFiles->thumbnails()->autoLoad());
}

TEST_F(CatalogueFollowTest, RefreshThumbnailsWithCtrlQ) {
  TwNorbelPixaLumeMain& w = Start();
  w.LayoutControl().acViewThumbnails->trigger();
  ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->thumbnails()->imageSize(Photos + "/a.png").isValid(); }));
  EXPECT_EQ(w.CatalogueController().acDbRefreshThumbnails->shortcut(), QKeySequence("Ctrl+Q"));
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_NE(Parts(w).lvFiles->thumbnails()->state(Photos + "/a.png"), ThumbnailProvider::State::Ready);
  EXPECT_TRUE(WaitFor([&] {
    return Parts(w).lvFiles->thumbnails()->state(Photos + "/a.png") == ThumbnailProvider::State::Ready;
  }));
}

// --- the catalogue panel -------------------------------------------------------------

TEST_F(CatalogueFollowTest, PanelShowsAndSavesTheFirstSelectedPhoto) {
  WriteRecords(Photos, {{"a.png", "Strand"}}, QDateTime(QDate(2020, 5, 1), QTime(10, 0)));
  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  ASSERT_FALSE(Parts(w).dpCatalogue->isHidden());

  ClickPhoto("a.png");
  EXPECT_EQ(Parts(w).edDescription->text(), "Strand");
  EXPECT_EQ(Parts(w).edDate->Date(), QDate(2020, 5, 1));
  EXPECT_EQ(Parts(w).edTime->Time(), QTime(10, 0));
  EXPECT_TRUE(Parts(w).btSaveComment->isEnabled());

  // No record yet, in a folder with a catalogue: the file's own date.
  ClickPhoto("b.png");
  const QDateTime written = QFileInfo(Photos + "/b.png").lastModified();
  EXPECT_EQ(Parts(w).edDescription->text(), "");
  EXPECT_EQ(Parts(w).edDate->Date(), written.date());
  EXPECT_EQ(Parts(w).edTime->Time().toString("HH:mm:ss"), written.time().toString("HH:mm:ss"));

  // Typed into the fields, saved with the button.
  Parts(w).edDescription->setFocus();
  QTest::keyClicks(Parts(w).edDescription, "Heiligabend");
  ASSERT_TRUE(Parts(w).edDate->SetText("24.12.2004"));
  ASSERT_TRUE(Parts(w).edTime->SetText("18:30:00"));
  QTest::mouseClick(Parts(w).btSaveComment, Qt::LeftButton);
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Heiligabend"}));
  EXPECT_EQ(CatalogueDateToDateTime(RecordDate(Photos, "b.png")), QDateTime(QDate(2004, 12, 24), QTime(18, 30)));

  // Enter in the description saves too; only the first selected photo is written.
  ClickPhoto("a.png");
  ClickPhoto("b.png", Qt::ControlModifier);
  EXPECT_EQ(Parts(w).edDescription->text(), "Strand");
  Parts(w).edDescription->setFocus();
  Parts(w).edDescription->selectAll();
  QTest::keyClicks(Parts(w).edDescription, "Sand");
  QTest::keyClick(Parts(w).edDescription, Qt::Key_Return);
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Sand", "b.png=Heiligabend"}));
  EXPECT_FALSE(Parts(w).btSaveComment->focusPolicy() & Qt::TabFocus);
}

// A save the engine refuses: one error box, the text stays in the field,
// and the catalogue is closed, so the next photo's panel reads as usual.
// Moving on tries the typed text once more and says so again, with the
// text kept in the message panel; after that nothing is pending.
TEST_F(CatalogueFollowTest, PanelSaveThatIsRefusedIsShownOnceAndLeavesNothingPending) {
  WriteRecords(Photos, {{"a.png", "Strand"}, {"b.png", "Berg"}});
  RefuseCatalogueWrites(Photos + "/kxpxlum.abs", "NEW.Description = 'kaputt'");
  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  TDialogScript script({}, mrOk);
  ClickPhoto("a.png");
  Parts(w).edDescription->setFocus();
  Parts(w).edDescription->selectAll();
  QTest::keyClicks(Parts(w).edDescription, "kaputt");
  QTest::mouseClick(Parts(w).btSaveComment, Qt::LeftButton);
  EXPECT_EQ(ErrorBoxes(script), 1);
  EXPECT_EQ(Parts(w).edDescription->text(), "kaputt");
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
  w.ClearMessages();
  ClickPhoto("b.png");
  EXPECT_EQ(Parts(w).edDescription->text(), "Berg");
  EXPECT_EQ(ErrorBoxes(script), 2);
  ASSERT_EQ(w.Messages().size(), 1) << w.Messages().join("\n").toStdString();
  EXPECT_TRUE(w.Messages()[0].endsWith("Der Text war: \"kaputt\"")) << w.Messages()[0].toStdString();
  ClickPhoto("a.png");
  ClickPhoto("b.png");
  EXPECT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand", "b.png=Berg"}));
}

// A photo taken in the hour the clocks skip (the camera knows nothing of
// it): saving its description in the panel keeps its date and time.
TEST_F(CatalogueFollowTest, PanelKeepsADateInTheHourClocksSkip) {
  const TBerlinZone berlin;
  const QDate day(2024, 3, 31);
  const QTime time(2, 30);
  WriteRecords(Photos, {{"a.png", "Nacht"}}, QDateTime(day, time));
  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  ClickPhoto("a.png");
  EXPECT_EQ(Parts(w).edDate->Date(), day);
  EXPECT_EQ(Parts(w).edTime->Time(), time);
  Parts(w).edDescription->setFocus();
  Parts(w).edDescription->end(false);
  QTest::keyClicks(Parts(w).edDescription, " der Zeitumstellung");
  QTest::keyClick(Parts(w).edDescription, Qt::Key_Return);
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Nacht der Zeitumstellung"}));
  EXPECT_DOUBLE_EQ(RecordDate(Photos, "a.png"), 45382 + 2.5 / 24);
}

// "Speichern" where no catalogue can be made, and Enter in a write-protected
// one: a German error naming the catalogue, and the text stays typed.
TEST_F(CatalogueFollowTest, PanelSaveThatCannotBeDoneSaysSoAndKeepsTheText) {
  MakePhoto(Other + "/c.png");
  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  TDialogScript script({}, mrOk);
  Protect(Other, 0555);
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  QCoreApplication::processEvents();
  ClickPhoto("c.png");
  ASSERT_TRUE(Parts(w).btSaveComment->isEnabled());
  Parts(w).edDescription->setFocus();
  QTest::keyClicks(Parts(w).edDescription, "Hafen");
  QTest::mouseClick(Parts(w).btSaveComment, Qt::LeftButton);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Kind, TDialogKind::ErrorBox);
  EXPECT_EQ(script.Requests()[0].Text, "Die Beschreibung von \"c.png\" wurde nicht gespeichert. Der Katalog \"" +
                                           Other + "/kxpxlum.abs\" kann nicht angelegt werden: der Ordner ist "
                                                   "schreibgeschützt.");
  EXPECT_EQ(Parts(w).edDescription->text(), "Hafen");
  EXPECT_FALSE(QFileInfo::exists(Other + "/kxpxlum.abs"));

  // Leaving the folder tries once more, says so again and keeps the text
  // in the message panel.
  w.ClearMessages();
  WriteRecords(Photos, {{"a.png", "Strand"}});
  Protect(Photos + "/kxpxlum.abs", 0444);
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[1].Text, script.Requests()[0].Text);
  ASSERT_EQ(w.Messages().size(), 1);
  EXPECT_EQ(w.Messages()[0], script.Requests()[0].Text + " Der Text war: \"Hafen\"");
  ClickPhoto("a.png");
  EXPECT_FALSE(Parts(w).btSaveComment->isEnabled());
  Parts(w).edDescription->setFocus();
  Parts(w).edDescription->selectAll();
  QTest::keyClicks(Parts(w).edDescription, "Sand");
  QTest::keyClick(Parts(w).edDescription, Qt::Key_Return);
  ASSERT_EQ(script.Requests().size(), 3u);
  EXPECT_EQ(script.Requests()[2].Text, "Die Beschreibung von \"a.png\" wurde nicht gespeichert. Der Katalog \"" +
                                           Photos + "/kxpxlum.abs\" ist schreibgeschützt.");
  EXPECT_EQ(Parts(w).edDescription->text(), "Sand");
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand"}));
}

// Text typed and not saved goes with its photo when the panel is about to
// show another photo or another folder; a folder shown with nothing
// selected leaves the panel empty, with nothing to save.
TEST_F(CatalogueFollowTest, PanelSavesTypedTextBeforeItShowsAnotherPhotoOrFolder) {
  WriteRecords(Photos, {{"a.png", "Strand"}});
  MakePhoto(Other + "/c.png");
  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  TDialogScript script({}, mrOk);
  ClickPhoto("a.png");
  Parts(w).edDescription->setFocus();
  Parts(w).edDescription->end(false);
  QTest::keyClicks(Parts(w).edDescription, " am Meer");
  ClickPhoto("b.png");
  EXPECT_EQ(Parts(w).edDescription->text(), "");
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand am Meer"}));

  Parts(w).edDescription->setFocus();
  QTest::keyClicks(Parts(w).edDescription, "Berg");
  ASSERT_TRUE(Parts(w).edTime->SetText("07:45:00"));
  const QPoint at = TreePoint(Other);
  QTest::mouseClick(Parts(w).tvFolders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->folder() == Other; }));
  EXPECT_EQ(Records(Photos), QStringList({"a.png=Strand am Meer", "b.png=Berg"}));
  EXPECT_EQ(CatalogueDateToDateTime(RecordDate(Photos, "b.png")).time(), QTime(7, 45));
  EXPECT_TRUE(Parts(w).lvFiles->firstSelectedPath().isEmpty());
  EXPECT_EQ(Parts(w).edDescription->text(), "");
  EXPECT_TRUE(Parts(w).edDate->IsEmpty() && Parts(w).edTime->IsEmpty());
  EXPECT_TRUE(Parts(w).edDate->Text().isEmpty());
  EXPECT_FALSE(Parts(w).btSaveComment->isEnabled());
  EXPECT_FALSE(Parts(w).edDescription->isEnabled());
  EXPECT_EQ(Records(Other), QStringList({"<none>"}));
  EXPECT_TRUE(script.Requests().empty());

  // Shown without a change, nothing is written when the panel moves on.
  ClickPhoto("c.png");
  EXPECT_TRUE(Parts(w).edDescription->isEnabled());
  EXPECT_FALSE(Parts(w).edDate->IsEmpty());
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  EXPECT_EQ(Records(Other), QStringList({"<none>"}));
}

// Photos whose names are no UTF-8 (Latin-1 bytes from an old camera) each
// keep a record of their own: described through the panel, found again by
// their bytes, kept by the next scan, and a third such photo shows nothing
// of the others.
TEST_F(CatalogueFollowTest, PanelKeepsARecordOfItsOwnForEachNameThatIsNoUtf8) {
  const QByteArray bytes[] = {"caf\xE9.png", "\xE4\xFC.png", "\xF6\xDF.png"};
  for (const QByteArray& b : bytes) {
    MakePhoto(Photos + "/neu.png");
    ASSERT_EQ(::rename(QFile::encodeName(Photos + "/neu.png").constData(),
                       (QFile::encodeName(Photos) + '/' + b).constData()),
              0);
  }
  const QString cafe = FileNameText(bytes[0]), umlauts = FileNameText(bytes[1]), third = FileNameText(bytes[2]);
  TwNorbelPixaLumeMain& w = Start("CatFolderChange=1\n");
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  const auto describe = [&](const QString& name, const QString& text) {
    ClickPhoto(name);
    Parts(w).edDescription->setFocus();
    Parts(w).edDescription->selectAll();
    QTest::keyClicks(Parts(w).edDescription, text);
    QTest::keyClick(Parts(w).edDescription, Qt::Key_Return);
  };
  TDialogScript script({}, mrOk);
  describe(cafe, "Cafe");
  describe(umlauts, "Umlaute");
  ClickPhoto(third);
  EXPECT_EQ(Parts(w).edDescription->text(), "");
  describe(third, "Eszett");
  ClickPhoto(umlauts);
  EXPECT_EQ(Parts(w).edDescription->text(), "Umlaute");
  ClickPhoto(cafe);
  EXPECT_EQ(Parts(w).edDescription->text(), "Cafe");
  // The scan finds each file by its bytes and keeps its record.
  w.CatalogueController().acDbAddFolder->trigger();
  ASSERT_TRUE(WaitFor([&] { return !w.CatalogueController().CatalogueScanRunning(); }));
  QStringList records = Records(Photos);
  records.sort();
  QStringList expected{"a.png=", "b.png=", cafe + "=Cafe", umlauts + "=Umlaute", third + "=Eszett"};
  expected.sort();
  EXPECT_EQ(records, expected);
  EXPECT_TRUE(script.Requests().empty()) << script.Requests()[0].Text.toStdString();
}

TEST_F(CatalogueFollowTest, PanelLayoutOneRowWhenWide) {
  TwNorbelPixaLumeMain& w = Start();
  QWidget* panel = Parts(w).pnCatalogue;
  panel->resize(369, 200);
  EXPECT_EQ(Parts(w).edDescription->x(), 8);
  EXPECT_EQ(Parts(w).edDescription->width(), 369 - 16);
  EXPECT_EQ(Parts(w).edDate->x(), 8);
  EXPECT_EQ(Parts(w).txDate->y(), Parts(w).edDescription->geometry().bottom() + 1 + 8);
  EXPECT_EQ(Parts(w).edDate->y(), Parts(w).txDate->geometry().bottom() + 1 + 2);
  EXPECT_EQ(Parts(w).txTime->y(), Parts(w).edDate->geometry().bottom() + 1 + 8);
  EXPECT_EQ(Parts(w).edTime->y(), Parts(w).txTime->geometry().bottom() + 1 + 2);
  EXPECT_EQ(Parts(w).btSaveComment->geometry().topLeft(), QPoint(8, Parts(w).edTime->geometry().bottom() + 1 + 8));

  // One row (from 370, or where the font needs more): the button at the
  // right, the time and the date before it, each as wide as its text and
  // label, the description taking the rest.
  panel->resize(600, 200);
  EXPECT_EQ(Parts(w).btSaveComment->geometry().right(), 600 - 8 - 1);
  EXPECT_EQ(Parts(w).edTime->geometry().right(), Parts(w).btSaveComment->x() - 8 - 1);
  EXPECT_EQ(Parts(w).edDate->geometry().right(), Parts(w).edTime->x() - 8 - 1);
  EXPECT_GE(Parts(w).edDate->width(), Parts(w).txDate->width());
  EXPECT_EQ(Parts(w).edDescription->geometry(), QRect(8, Parts(w).edDate->y(), Parts(w).edDate->x() - 16, Parts(w).edDescription->height()));
  EXPECT_EQ(Parts(w).txTime->pos(), QPoint(Parts(w).edTime->x(), 8));
  EXPECT_EQ(Parts(w).txDate->pos(), QPoint(Parts(w).edDate->x(), 8));
}

// --- the catalogue editor --------------------------------------------------------------

class CatalogueEditorTest : public CatalogueFollowTest {
 protected:
  // Ctrl+K in the file list; inside runs while the editor is shown, then
  // the editor is closed with "Schließen" unless inside closed it.
  void RunEditor(const std::function<void(TwDbEdit&)>& inside) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
      TwDbEdit& d = *FEditor;
      if (!d.isVisible()) return;
      inside(d);
      ran = true;
      if (d.isVisible()) QTest::mouseClick(d.btClose, Qt::LeftButton);
      // A save that failed keeps "Schließen" from closing; the test must end.
      if (d.isVisible()) d.reject();
    });
    // After an earlier dialog the main window takes the keys again.
    QApplication::setActiveWindow(Window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QWidget* view = Parts(*Window).lvFiles->currentView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(FEditor->isVisible());
  }
  static QStringList Lines(const TwDbEdit& d) {
    QStringList lines;
    for (int i = 0; i < d.lbFotos->count(); ++i) lines << d.lbFotos->item(i)->text();
    return lines;
  }
  static QString Selected(const TwDbEdit& d) {
    return d.lbFotos->currentItem() ? d.lbFotos->currentItem()->text() : QString();
  }
};

TEST_F(CatalogueEditorTest, OpensOnTheFocusedPhotoIgnoringLetterCase) {
  MakePhoto(Photos + "/C.png");
  WriteRecords(Photos, {{"A.PNG", "eins"}, {"b.png", "zwei"}, {"C.png", "drei"}});
  TwNorbelPixaLumeMain& w = Start();
  ClickPhoto("b.png");
  ClickPhoto("a.png", Qt::ControlModifier);  // the focused one, spelt "A.PNG" in the catalogue
  RunEditor([&](TwDbEdit& d) {
    EXPECT_EQ(d.windowTitle(), "Katalog bearbeiten");
    EXPECT_EQ(d.size(), QSize(563, 476));
    EXPECT_EQ(Lines(d), QStringList({"A.PNG", "b.png", "C.png"}));
    EXPECT_EQ(Selected(d), "A.PNG");
    EXPECT_EQ(d.edDescription->text(), "eins");
    EXPECT_TRUE(d.edDescription->isEnabled());
  });
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
}

TEST_F(CatalogueEditorTest, PageKeysSaveTheShownRecordAndStopAtTheEnds) {
  WriteRecords(Photos, {{"a.png", "eins"}, {"b.png", "zwei"}},
               QDateTime(QDate(2020, 5, 1), QTime(10, 0)));
  Start();
  RunEditor([&](TwDbEdit& d) {
    ASSERT_EQ(Selected(d), "a.png");  // no focused photo: the first line
    // Page Up on the first line: nothing, and the list does not see the key.
    QTest::keyClick(d.lbFotos, Qt::Key_PageUp);
    EXPECT_EQ(Selected(d), "a.png");
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "Eins!");
    QTest::keyClick(d.edDescription, Qt::Key_PageDown);
    EXPECT_EQ(Selected(d), "b.png");
    EXPECT_EQ(d.edDescription->text(), "zwei");
    EXPECT_EQ(Records(Photos), QStringList({"a.png=Eins!", "b.png=zwei"}));
    // Only the time changed: the date stays.
    ASSERT_TRUE(d.edTime->SetText("08:15:00"));
    QTest::keyClick(d.lbFotos, Qt::Key_PageDown);  // the last line: nothing
    EXPECT_EQ(Selected(d), "b.png");
    QTest::keyClick(d.lbFotos, Qt::Key_PageUp);
    EXPECT_EQ(Selected(d), "a.png");
    EXPECT_EQ(CatalogueDateToDateTime(RecordDate(Photos, "b.png")), QDateTime(QDate(2020, 5, 1), QTime(8, 15)));
    // Nothing changed: nothing written.
    const QDateTime before = QFileInfo(Photos + "/kxpxlum.abs").lastModified();
    QTest::keyClick(d.lbFotos, Qt::Key_PageDown);
    EXPECT_EQ(QFileInfo(Photos + "/kxpxlum.abs").lastModified(), before);
  });
}

// "Schließen" saves what was typed; Escape leaves without saving.
TEST_F(CatalogueEditorTest, CloseSavesAndEscapeDoesNot) {
  WriteRecords(Photos, {{"a.png", "eins"}});
  Start();
  RunEditor([&](TwDbEdit& d) {
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "gesichert");
  });
  EXPECT_EQ(Records(Photos), QStringList({"a.png=gesichert", "b.png="}));
  RunEditor([&](TwDbEdit& d) {
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "verworfen");
    QTest::keyClick(d.edDescription, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Accepted);
  });
  EXPECT_EQ(Records(Photos), QStringList({"a.png=gesichert", "b.png="}));
}

// An empty catalogue, then one with records: usable the second time.
TEST_F(CatalogueEditorTest, EmptyCatalogueThenRecords) {
  const QString empty = Home + "/Leer";
  QDir().mkpath(empty);
  WriteRecords(empty, {});
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(empty));
  QCoreApplication::processEvents();
  RunEditor([&](TwDbEdit& d) {
    EXPECT_EQ(d.lbFotos->count(), 0);
    EXPECT_FALSE(d.edDescription->isEnabled());
    EXPECT_FALSE(d.edDate->isEnabled());
    QTest::keyClick(d.lbFotos, Qt::Key_PageDown);
    QTest::mouseClick(d.btSave, Qt::LeftButton);
  });
  EXPECT_EQ(Records(empty), QStringList());
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  RunEditor([&](TwDbEdit& d) {
    EXPECT_EQ(Lines(d), QStringList({"a.png", "b.png"}));  // the opening scanned the folder
    EXPECT_TRUE(d.edDescription->isEnabled());
    EXPECT_TRUE(d.edDate->isEnabled());
  });
}

// The file list re-reads the folder while the editor is open (its own saves
// touch the folder, other programs add photos): no scan may close the
// catalogue under the editor or shift its records; the scan comes after.
TEST_F(CatalogueEditorTest, ListScansWaitUntilTheEditorIsClosed) {
  WriteRecords(Photos, {{"a.png", "eins"}, {"b.png", "zwei"}});
  TwNorbelPixaLumeMain& w = Start("CatFolderChange=1\n");
  TDialogScript script({}, mrOk);
  RunEditor([&](TwDbEdit& d) {
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "Eins!");
    QTest::keyClick(d.edDescription, Qt::Key_PageDown);
    ASSERT_EQ(Selected(d), "b.png");
    MakePhoto(Photos + "/0.png");  // sorts before every record
    ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->rowOf("0.png") >= 0; }));
    Settle(400);
    EXPECT_TRUE(Parts(w).tblFotos->Active());
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "Zwei!");
    QTest::keyClick(d.edDescription, Qt::Key_PageUp);
    EXPECT_EQ(Selected(d), "a.png");
    EXPECT_EQ(d.edDescription->text(), "Eins!");
  });
  EXPECT_TRUE(script.Requests().empty()) << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(WaitFor([&] { return !w.CatalogueController().CatalogueScanRunning(); }));  // the scan after the editor
  EXPECT_EQ(Records(Photos), QStringList({"0.png=", "a.png=Eins!", "b.png=Zwei!"}));
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
}

// A save refused on the way to the next record: the list stays on the
// record whose text the fields hold, so "Speichern" writes it there, and
// the refused change is not written by a later move.
TEST_F(CatalogueEditorTest, RefusedSaveStaysOnTheShownRecord) {
  WriteRecords(Photos, {{"a.png", "eins"}, {"b.png", "zwei"}});
  RefuseCatalogueWrites(Photos + "/kxpxlum.abs", "NEW.Description = 'kaputt'");
  Start();
  TDialogScript script({}, mrOk);
  RunEditor([&](TwDbEdit& d) {
    d.edDescription->setFocus();
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "kaputt");
    QTest::keyClick(d.edDescription, Qt::Key_PageDown);
    EXPECT_EQ(ErrorBoxes(script), 1);
    EXPECT_TRUE(script.Requests()[0].Text.contains(Photos + "/kxpxlum.abs")) << script.Requests()[0].Text.toStdString();
    EXPECT_EQ(Selected(d), "a.png");
    EXPECT_EQ(d.edDescription->text(), "kaputt");
    d.edDescription->selectAll();
    QTest::keyClicks(d.edDescription, "gut");
    QTest::mouseClick(d.btSave, Qt::LeftButton);
    QTest::keyClick(d.lbFotos, Qt::Key_PageDown);
    EXPECT_EQ(Selected(d), "b.png");
    EXPECT_EQ(d.edDescription->text(), "zwei");
  });
  EXPECT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(Records(Photos), QStringList({"a.png=gut", "b.png=zwei"}));
}

TEST_F(CatalogueEditorTest, RefusedWithoutPhotosAndReadOnlyCatalogue) {
  const QString bare = Home + "/OhneFotos";
  QDir().mkpath(bare);
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(bare));
  QCoreApplication::processEvents();
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);  // nothing opens
  EXPECT_FALSE(QFileInfo::exists(bare + "/kxpxlum.abs"));

  WriteRecords(Photos, {{"a.png", "eins"}, {"b.png", "zwei"}});
  Protect(Photos + "/kxpxlum.abs", 0444);
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  QCoreApplication::processEvents();
  TDialogScript script({}, mrOk);
  RunEditor([&](TwDbEdit& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Katalog bearbeiten (schreibgeschützt)"));
    EXPECT_EQ(Lines(d), QStringList({"a.png", "b.png"}));
    EXPECT_TRUE(d.edDescription->isReadOnly());
    EXPECT_FALSE(d.btSave->isEnabled());
    QTest::keyClicks(d.edDescription, "x");
    QTest::keyClick(d.lbFotos, Qt::Key_PageDown);
    EXPECT_EQ(Selected(d), "b.png");
  });
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_EQ(Records(Photos), QStringList({"a.png=eins", "b.png=zwei"}));
}

// One date for a photo wherever it is shown: the record's, else the Exif
// capture date, else the file's last write; a damaged catalogue shows the
// photo's own date, never 01.01.1900; the panel saves whole seconds.
TEST_F(CatalogueEditorTest, APhotoHasOneDateInPanelTilesEditorViewerAndOrders) {
  const QString dated = Home + "/Datiert";
  QDir().mkpath(dated);
  const QDateTime recorded(QDate(2020, 5, 1), QTime(10, 0));
  const QDateTime taken(QDate(2004, 7, 1), QTime(9, 30, 15));
  const QDateTime written(QDate(2010, 1, 1), QTime(8, 0, 7));
  auto photo = [&](const QString& name, bool exif) {
    TJpegGraphic g;
    g.NewImage(8, 6, ifRgb24, nullptr, 72, 72);
    if (exif) {
      npl_test::ExifFields fields;
      fields.dateTimeOriginal = "2004:07:01 09:30:15";
      g.Markers.push_back({0xE1, npl_test::MakeExif(fields)});
    }
    g.SaveToFile(QFile::encodeName(dated + "/" + name).toStdString());
    // The last write with milliseconds, which no saved date keeps.
    const struct timespec times[2] = {{time_t(written.toSecsSinceEpoch()), 0},
                                      {time_t(written.toSecsSinceEpoch()), 499000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dated + "/" + name).constData(), times, 0), 0);
  };
  photo("mit_eintrag.jpg", true);
  photo("mit_exif.jpg", true);
  photo("ohne.jpg", false);
  WriteRecords(dated, {{"mit_eintrag.jpg", "Eintrag"}}, recorded);
  struct Case {
    const char* Name;
    QDateTime Date;
  };
  const Case cases[] = {{"mit_eintrag.jpg", recorded}, {"mit_exif.jpg", taken}, {"ohne.jpg", written}};

  TwNorbelPixaLumeMain& w = Start();
  if (Parts(w).dpCatalogue->isHidden()) w.LayoutControl().acViewEditor->trigger();
  w.LayoutControl().acViewThumbnails->trigger();
  w.LayoutControl().acViewDetailsInThumbnail->trigger();
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(dated));
  QCoreApplication::processEvents();
  TCatalogueOrderDates orders(w.Catalogue());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString path = dated + "/" + c.Name;
    ClickPhoto(c.Name);
    EXPECT_EQ(QDateTime(Parts(w).edDate->Date(), Parts(w).edTime->Time()), c.Date);
    EXPECT_EQ(Parts(w).lvFiles->tileDetails(Parts(w).lvFiles->rowOf(c.Name), true).section(CR, 1, 1),
              CatalogueDateText(DateTimeToCatalogueDate(c.Date)));
    const QString viewer = DescribeViewerPhoto(w.Catalogue(), c.Name, path).Date;
    EXPECT_TRUE(viewer == CatalogueDateText(DateTimeToCatalogueDate(c.Date)) ||
                viewer == c.Date.toString("dd.MM.yyyy HH:mm:ss"))
        << viewer.toStdString();
    EXPECT_EQ(orders.CaptureDate(c.Name, path), c.Date);
  }
  RunEditor([&](TwDbEdit& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name);
      const auto lines = d.lbFotos->findItems(c.Name, Qt::MatchExactly);
      ASSERT_EQ(lines.size(), 1);
      d.lbFotos->scrollToItem(lines[0]);
      QTest::mouseClick(d.lbFotos->viewport(), Qt::LeftButton, Qt::NoModifier,
                        d.lbFotos->visualItemRect(lines[0]).center());
      EXPECT_EQ(QDateTime(d.edDate->Date(), d.edTime->Time()), c.Date);
    }
  });
  // Saved from the panel: whole seconds.
  ClickPhoto("ohne.jpg");
  Parts(w).edDescription->setFocus();
  QTest::keyClicks(Parts(w).edDescription, "Winter");
  QTest::keyClick(Parts(w).edDescription, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(RecordDate(dated, "ohne.jpg"), DateTimeToCatalogueDate(written));

  // A catalogue that cannot be read: the photo's own date.
  {
    QFile f(dated + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("kein Katalog\n");
  }
  w.ClearMessages();
  ClickPhoto("mit_exif.jpg");
  ClickPhoto("mit_eintrag.jpg");
  EXPECT_EQ(QDateTime(Parts(w).edDate->Date(), Parts(w).edTime->Time()), taken);
  EXPECT_EQ(Parts(w).edDescription->text(), "");
  EXPECT_EQ(w.Messages().size(), 1) << w.Messages().join("\n").toStdString();
}

}  // namespace
