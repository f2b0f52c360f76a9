/*
 * Tests the program's open, save and folder dialogs, which are built on QFileDialog. Most tests
 * install a TScopedDialogAnswerer. Its callback receives a DialogRequest carrying the live dialog,
 * checks the dialog's widgets and options, and returns a DialogAnswer (a modal result plus
 * optional name text) in place of user input. The other tests run the real dialog through
 * npl_test::DriveDialog and press keys and click it. The static helpers QtNameFilters,
 * WithDefaultExt and FileDialogAnswerPath are checked against case tables. The FileDialogTest
 * fixture gives each test a fresh temporary folder with four subfolders, and the helper functions
 * read Qt's filter combo and sidebar by their object names.
 */
#include "components/file_dialogs.h"

#include "base/file_name_text.h"
#include "components/dialog_seam.h"
#include "tests/components/dialog_driver.h"

#include <QComboBox>
#include <QDir>
#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Collects the labels of Qt's file-type combo, found by its object name. Without such a child the
// list is empty, so a check fails by comparing lists instead of dereferencing null.
QStringList ComboTexts(QFileDialog* dialog) {
  QStringList texts;
  if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// The filter shown, counted from 0 (-1 when there is no filter box).
int ShownFilter(QFileDialog* dialog) {
  auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  return combo ? combo->currentIndex() : -1;
}

// Reads the sidebar places back as local paths, so they compare directly with the strings passed
// to SetPlaces.
QStringList SidebarPaths(QFileDialog* dialog) {
  QStringList paths;
  for (const QUrl& url : dialog->sidebarUrls()) paths << url.toLocalFile();
  return paths;
}

// Each test gets its own QTemporaryDir, removed with the fixture, so places and initial folders
// always exist and nothing leaks between tests.
class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    // All four subfolders are made before any test body runs, so places such as home, pictures and
    // camera count as existing.
    for (const char* sub : {"home", "pictures", "camera", "docs"}) ASSERT_TRUE(QDir(root).mkpath(sub));
  }
  // Joins with a slash without normalising, so Path("home/") keeps its trailing slash and differs
  // as a string from Path("home").
  QString Path(const QString& name) const { return root + QLatin1Char('/') + name; }

  QTemporaryDir tmp;
  QString root;
};

// Each classic "description|pattern" pair becomes one Qt name filter "description (patterns)".
// Semicolons and the blanks after them turn into spaces, and the description is kept even when it
// already names the patterns. So "Textdateien (*.txt)|*.txt" becomes "Textdateien (*.txt)
// (*.txt)". An empty pattern becomes "*", an empty description takes the pattern text, and a
// trailing description with no pattern is dropped.
TEST(FileDialogFilters, ClassicFilterBecomesQtNameFilters) {
  struct Case {
    QString filter;
    QStringList expected;
  } cases[] = {
      {"Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*", {"Textdateien (*.txt) (*.txt)", "Alle Dateien (*.*) (*.*)"}},
      {"Programme|*.exe;*.bat;*.com|Alle Dateien|*.*", {"Programme (*.exe *.bat *.com)", "Alle Dateien (*.*)"}},
      {"JPEG-Format (*.jpg;*.jpeg)|*.jpg; *.jpeg", {"JPEG-Format (*.jpg;*.jpeg) (*.jpg *.jpeg)"}},
      {"", {}},
      {"Text|*.txt|Ohne Muster", {"Text (*.txt)"}},  // a description without its pattern is dropped
      {"Leer|", {"Leer (*)"}},
      {"|*.png", {"*.png (*.png)"}},
  };
  // Streaming the filter text makes a failure name its case.
  for (const Case& c : cases) EXPECT_EQ(TkxOpenDialog::QtNameFilters(c.filter), c.expected) << c.filter.toStdString();
}

// The extension is added only when the last path component has no dot. A leading dot in ext is not
// doubled: "/tmp/log" with ".jpg" gives "/tmp/log.jpg".
TEST(FileDialogFilters, DefaultExtensionOnlyForNamesWithoutOne) {
  struct Case {
    QString name, ext, expected;
  } cases[] = {
      {"/tmp/log", "txt", "/tmp/log.txt"},
      {"/tmp/log.csv", "txt", "/tmp/log.csv"},
      {"/tmp/log.", "txt", "/tmp/log."},              // a trailing dot asks for no extension
      {"/tmp/a.folder/log", "txt", "/tmp/a.folder/log.txt"},  // a dot in the folder does not count
      {"/tmp/log", "", "/tmp/log"},
      {"/tmp/log", ".jpg", "/tmp/log.jpg"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TkxOpenDialog::WithDefaultExt(c.name, c.ext), c.expected) << c.name.toStdString();
}

TEST_F(FileDialogTest, SaveDialogShowsTitleFiltersAndPlacesAndAppendsTheDefaultExtension) {
  TkxSaveDialog dSave;
  dSave.SetTitle(QStringLiteral("Mitteilungen speichern unter"));
  dSave.SetFilter(QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
  dSave.SetDefaultExt(QStringLiteral("txt"));
  dSave.SetInitialDir(Path("docs"));
  // Missing folders and repeats are left out; the order stays.
  dSave.SetPlaces({Path("home"), Path("missing"), Path("pictures"), Path("home/"), Path("camera")});

  bool checked = false;
  // The answerer stands in for the user: its callback sees the request and the dialog, and the
  // DialogAnswer it returns decides what Execute reports.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_TRUE(dialog);
    // Returning cancel when the cast fails keeps the later checks from dereferencing null.
    if (!dialog) return DialogAnswer{mrCancel};
    EXPECT_EQ(r.Kind, TDialogKind::FileSave);
    EXPECT_EQ(r.Caption, "Mitteilungen speichern unter");
    EXPECT_EQ(dialog->windowTitle(), "Mitteilungen speichern unter");
    // For a save dialog without a preset name, r.Text carries the starting folder.
    EXPECT_EQ(r.Text, Path("docs"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));  // the overwrite question is on by default
    // The combo shows only the descriptions, without the pattern part that QtNameFilters appends.
    EXPECT_EQ(ComboTexts(dialog), (QStringList{"Textdateien (*.txt)", "Alle Dateien (*.*)"}));
    EXPECT_EQ(SidebarPaths(dialog), (QStringList{Path("home"), Path("pictures"), Path("camera")}));
    EXPECT_EQ(r.ButtonCaptions, (QStringList{"Speichern", "Abbrechen"}));
    checked = true;
    // The answer "protokoll" has no extension, so it is resolved against the initial folder docs
    // and gets the default extension: docs/protokoll.txt.
    return DialogAnswer{mrOk, QStringLiteral("protokoll")};
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_TRUE(checked);
  EXPECT_EQ(dSave.FileName(), Path("docs/protokoll.txt"));
  EXPECT_EQ(dSave.Files(), QStringList{Path("docs/protokoll.txt")});
  // FilterIndex counts from 1, unlike ShownFilter, so the first filter reads back as 1.
  EXPECT_EQ(dSave.FilterIndex(), 1);
  // The chosen extension equals the default, so ofExtensionDifferent stays clear.
  EXPECT_FALSE(dSave.Options() & ofExtensionDifferent);
}

TEST_F(FileDialogTest, FilterIndexSelectsAndReturnsTheChosenFilter) {
  TkxSaveDialog dSave;
  dSave.SetFilter(QStringLiteral(
      "JPEG-Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmap-Format (*.bmp)|*.bmp|PNG-Format (*.png)|*.png"));
  dSave.SetDefaultExt(QStringLiteral("png"));
  // Index 3, counted from 1, is the PNG filter, which the combo shows at index 2.
  dSave.SetFilterIndex(3);
  dSave.SetOptions(dSave.Options() | ofOverwritePrompt);
  dSave.SetFileName(Path("pictures/Kopie von bild.png"));
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(ComboTexts(dialog),
              (QStringList{"JPEG-Format (*.jpg;*.jpeg)", "Bitmap-Format (*.bmp)", "PNG-Format (*.png)"}));
    EXPECT_EQ(ShownFilter(dialog), 2);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    // With FileName preset, the dialog starts in that file's folder and the name field holds only
    // the last component, blanks included.
    EXPECT_EQ(r.Text, Path("pictures"));  // the folder of FileName
    EXPECT_EQ(r.FieldText, "Kopie von bild.png");
    // Selecting by the filter's text acts as the user switching to the bitmap filter, so
    // FilterIndex must come back as 2.
    dialog->selectNameFilter(dialog->nameFilters().at(1));  // the user picks the bitmap filter
    return DialogAnswer{mrOk, QStringLiteral("neu.bmp")};
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_EQ(dSave.FilterIndex(), 2);
  EXPECT_EQ(dSave.FileName(), Path("pictures/neu.bmp"));
  // The extension bmp differs from the default png, so the flag is set.
  EXPECT_TRUE(dSave.Options() & ofExtensionDifferent);

  // An index out of range starts at the first filter.
  dSave.SetFilterIndex(7);
  TScopedDialogAnswerer again([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(ShownFilter(dialog), 0);
    // An answer without text keeps the name already set, which is the previous result neu.bmp.
    return DialogAnswer{mrOk};  // the preset name confirmed
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_EQ(dSave.FileName(), Path("pictures/neu.bmp"));
  // The index out of range is replaced by 1, the filter actually shown.
  EXPECT_EQ(dSave.FilterIndex(), 1);
}

TEST_F(FileDialogTest, SaveDialogAsksBeforeReplacingUnlessTheCallerSaysNo) {
  TkxSaveDialog dSave;
  // Save dialogs start with ofOverwritePrompt set and open dialogs without it.
  EXPECT_TRUE(dSave.Options() & ofOverwritePrompt);
  EXPECT_FALSE(TkxOpenDialog().Options() & ofOverwritePrompt);
  for (bool asked : {true, false}) {
    // The option is cleared once, before the second pass, and stays cleared for it.
    if (!asked) dSave.SetOptions(dSave.Options() & ~ofOverwritePrompt);
    bool seen = false;
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
      EXPECT_TRUE(dialog);
      // Qt's DontConfirmOverwrite must be the opposite of asked. Only then is seen set true.
      if (dialog) seen = dialog->testOption(QFileDialog::DontConfirmOverwrite) != asked;
      return DialogAnswer{mrCancel};
    });
    // A cancelled run makes Execute return false.
    EXPECT_FALSE(dSave.Execute());
    EXPECT_TRUE(seen) << asked;
  }
}

// Under the program filter only folders, executables and desktop entries
// are listed; under "Alle Dateien" every file. The dialog names the chosen
// filter by its description alone, since the patterns are hidden.
TEST_F(FileDialogTest, ProgramFilterListsOnlyPrograms) {
  // Every file gets the same shell line, but only werkzeug gets the owner's execute bit. So only
  // the permission and the .desktop name set werkzeug and start.desktop apart from notiz.txt.
  auto write = [&](const QString& name, bool executable) {
    QFile f(Path("docs/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
  };
  write("werkzeug", true);
  write("notiz.txt", false);
  write("start.desktop", false);
  TkxOpenDialog dOpen;
  dOpen.SetInitialDir(Path("docs"));
  // Both filters use the pattern "*", so any difference in the listing comes from
  // SetExecutableFilterIndex(1) marking the first filter as the program filter.
  dOpen.SetFilter(QStringLiteral("Programme|*|Alle Dateien|*"));
  dOpen.SetExecutableFilterIndex(1);
  for (int filter : {1, 2}) {
    dOpen.SetFilterIndex(filter);
    QStringList listed;
    QString named;
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
      named = dialog->selectedNameFilter();
      // A file counts as listed only when the dialog's proxy maps its source index to a valid one.
      // Without a proxy or file-system model the run is cancelled and the listing stays empty.
      QAbstractProxyModel* proxy = dialog->proxyModel();
      auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
      if (!files) return DialogAnswer{mrCancel};
      const QModelIndex folder = files->index(Path("docs"));
      // QFileSystemModel fills in the background. The loop waits at most 300 × 10 ms = 3 s for the
      // three files before reading rows.
      for (int i = 0; i < 300 && files->rowCount(folder) < 3; ++i) QTest::qWait(10);
      for (int row = 0; row < files->rowCount(folder); ++row) {
        const QModelIndex index = files->index(row, 0, folder);
        if (proxy->mapFromSource(index).isValid()) listed << files->fileName(index);
      }
      return DialogAnswer{mrCancel};
    });
    EXPECT_FALSE(dOpen.Execute());
    listed.sort();
    // The dialog reports the filter by its description alone.
    EXPECT_EQ(named, filter == 1 ? "Programme" : "Alle Dateien");
    EXPECT_EQ(listed, filter == 1 ? QStringList({"start.desktop", "werkzeug"})
                                  : QStringList({"notiz.txt", "start.desktop", "werkzeug"}))
        << filter;
  }
}

TEST_F(FileDialogTest, CancelLeavesTheResultAsItWas) {
  TkxOpenDialog dOpen;
  // The name and the index are preset before the filter, and every failed run below must leave
  // them as they are.
  dOpen.SetFileName(Path("docs/alt.exe"));
  dOpen.SetFilterIndex(2);
  dOpen.SetFilter(QStringLiteral("Programme|*.exe;*.bat;*.com|Alle Dateien|*.*"));
  // Both mrCancel and mrNone count as no choice, even though the answer carries a name.
  for (int result : {int(mrCancel), int(mrNone)}) {
    TScopedDialogAnswerer answer([&](const DialogRequest&) { return DialogAnswer{result, QStringLiteral("neu")}; });
    EXPECT_FALSE(dOpen.Execute());
    EXPECT_EQ(dOpen.FileName(), Path("docs/alt.exe"));
    // Files stays empty because no run here ever succeeded.
    EXPECT_TRUE(dOpen.Files().isEmpty());
    EXPECT_EQ(dOpen.FilterIndex(), 2);
  }
  // Confirming with no name at all is no choice either.
  TScopedDialogAnswerer empty([&](const DialogRequest&) { return DialogAnswer{mrOk, QStringLiteral("  ")}; });
  EXPECT_FALSE(dOpen.Execute());
  EXPECT_EQ(dOpen.FileName(), Path("docs/alt.exe"));
}

TEST_F(FileDialogTest, OpenDialogDefaultsAndPlacesBarSwitch) {
  TkxOpenDialog dOpen;
  EXPECT_TRUE(dOpen.ShowPlacesBar());
  EXPECT_EQ(dOpen.DefaultView(), ovList);
  // Without SetPlaces the places are DefaultPlaces(), whose first entry is the home folder.
  EXPECT_EQ(dOpen.Places(), TkxOpenDialog::DefaultPlaces());
  EXPECT_EQ(dOpen.Places().first(), QDir::homePath());
  dOpen.SetInitialDir(Path("docs"));
  dOpen.SetPlaces({Path("home"), Path("camera")});
  for (bool shown : {true, false}) {
    dOpen.SetShowPlacesBar(shown);
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
      EXPECT_EQ(r.Kind, TDialogKind::FileOpen);
      EXPECT_EQ(r.Caption, "Öffnen");
      EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
      // The sidebar is Qt's child widget named "sidebar".
      auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"));
      EXPECT_TRUE(sidebar);
      if (sidebar) {
        // isHidden tells whether the widget was hidden explicitly, whether or not the dialog
        // window is on screen yet.
        EXPECT_EQ(!sidebar->isHidden(), shown);
      }
      const QStringList expected = shown ? QStringList{Path("home"), Path("camera")} : QStringList{};
      // When the bar is switched off, the sidebar also lists no places.
      EXPECT_EQ(SidebarPaths(dialog), expected);
      return DialogAnswer{mrCancel};
    });
    EXPECT_FALSE(dOpen.Execute());
  }
  TkxSaveDialog dSave;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    // Without SetTitle, the caption follows the dialog kind: "Öffnen" for open, "Speichern unter"
    // for save.
    EXPECT_EQ(r.Caption, "Speichern unter");
    return DialogAnswer{mrCancel};
  });
  EXPECT_FALSE(dSave.Execute());
}

TEST_F(FileDialogTest, EveryRunStartsInTheDefaultView) {
  struct Case {
    TkxOpenDialogView view;
    QFileDialog::ViewMode mode;
    QListView::ViewMode listMode;
    int iconSize;  // 0: not checked
  } cases[] = {
      {ovList, QFileDialog::List, QListView::ListMode, 0},
      {ovSmallIcon, QFileDialog::List, QListView::ListMode, 0},
      {ovReport, QFileDialog::Detail, QListView::ListMode, 0},
      {ovLargeIcon, QFileDialog::List, QListView::IconMode, 32},
      {ovThumbnails, QFileDialog::List, QListView::IconMode, 96},
      {ovTile, QFileDialog::List, QListView::IconMode, 48},
  };
  TkxOpenDialog dOpen;
  dOpen.SetInitialDir(Path("docs"));
  for (const Case& c : cases) {
    dOpen.SetDefaultView(c.view);
    // The user switches to details in the first run; the second run starts in the default view again.
    for (int run = 0; run < 2; ++run) {
      TScopedDialogAnswerer answer([&](const DialogRequest& r) {
        auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
        EXPECT_EQ(dialog->viewMode(), c.mode) << int(c.view) << " run " << run;
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        EXPECT_TRUE(list);
        if (list) {
          EXPECT_EQ(list->viewMode(), c.listMode) << int(c.view);
          if (c.iconSize) {
            EXPECT_EQ(list->iconSize(), QSize(c.iconSize, c.iconSize));
          }
        }
        // This switch to details is what the second run must not inherit.
        dialog->setViewMode(QFileDialog::Detail);
        return DialogAnswer{mrCancel};
      });
      EXPECT_FALSE(dOpen.Execute());
    }
  }
}

TEST_F(FileDialogTest, OpenDialogOptionsAndSeveralFiles) {
  TkxOpenDialog dOpen;
  dOpen.SetInitialDir(Path("docs"));
  dOpen.SetDefaultExt(QStringLiteral("jpg"));
  // With ofAllowMultiSelect the dialog takes several existing files. Without ofEnableSizing there
  // is no size grip.
  dOpen.SetOptions(ofAllowMultiSelect | ofFileMustExist | ofHideReadOnly);
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(dialog->isSizeGripEnabled());
    // Several names come newline-separated in the answer. Relative ones are resolved against docs,
    // a name without an extension gets the default (a becomes a.jpg), and b.png and the absolute
    // camera path are kept.
    return DialogAnswer{mrOk, QStringLiteral("a\nb.png\n") + Path("camera/c.jpg")};
  });
  ASSERT_TRUE(dOpen.Execute());
  EXPECT_EQ(dOpen.Files(), (QStringList{Path("docs/a.jpg"), Path("docs/b.png"), Path("camera/c.jpg")}));
  // FileName is the first entry of Files.
  EXPECT_EQ(dOpen.FileName(), Path("docs/a.jpg"));

  // Without multi-select the mode is a single existing file, and ofEnableSizing turns the size
  // grip on.
  dOpen.SetOptions(ofFileMustExist | ofEnableSizing);
  TScopedDialogAnswerer single([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(dialog->isSizeGripEnabled());
    return DialogAnswer{mrCancel};
  });
  EXPECT_FALSE(dOpen.Execute());
}

// The real dialog, driven with keys: a name typed without extension comes back with the default one.
TEST_F(FileDialogTest, RealDialogTakesTheTypedName) {
  TkxSaveDialog dSave;
  dSave.SetFilter(QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
  dSave.SetDefaultExt(QStringLiteral("txt"));
  dSave.SetInitialDir(Path("docs"));
  dSave.SetPlaces({Path("home"), Path("camera")});
  // With an answerer installed, the real dialog would not be used, so none may be active here.
  ASSERT_FALSE(HasDialogAnswerer());
  bool result = false;
  // DriveDialog gets one function that runs the modal Execute and one that acts on the shown
  // dialog. leftOpen must be false afterwards, showing that Return closed it.
  npl_test::DrivenResult driven = npl_test::DriveDialog(
      [&] {
        result = dSave.Execute();
        return int(result);
      },
      [&](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        // selectAll makes the typed text replace whatever the name field held.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("notiz"));
        QTest::keyClick(edit, Qt::Key_Return);
      });
  EXPECT_FALSE(driven.leftOpen);
  ASSERT_TRUE(result);
  // "notiz" without an extension comes back in docs with the default txt.
  EXPECT_EQ(dSave.FileName(), Path("docs/notiz.txt"));
  EXPECT_EQ(dSave.FilterIndex(), 1);
}

// The program's file dialogs only choose. In each kind (open, save, folder
// chooser) a file or folder is clicked and then Entf pressed, F2 typed over,
// and the context menu's rename, delete and new-folder items tried: the
// folder stays as it was. A question of Qt's ("Are you sure...") would be
// answered yes, so that a dialog that deletes shows it here.
TEST_F(FileDialogTest, NoDialogRenamesDeletesOrMakesAnything) {
  const QString docs = Path("docs");
  for (const char* name : {"IMG_0040.jpg", "kxpxlum.abs"}) {
    QFile f(docs + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  ASSERT_TRUE(QDir(docs).mkdir("Unter"));
  // Lists files and folders by name, without . and .., so any rename, delete or new folder shows
  // up as a difference from before.
  auto entries = [&] { return QDir(docs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name); };
  const QStringList before = entries();

  // Answers yes to any question of Qt's that comes up meanwhile.
  QTimer yes;
  // Every 20 ms, any visible message box gets its yes or accept button clicked. A confirmation
  // thus cannot block the test, and a dialog that deletes would really delete.
  QObject::connect(&yes, &QTimer::timeout, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == QMessageBox::YesRole || box->buttonRole(b) == QMessageBox::AcceptRole) {
            b->click();
            break;
          }
      }
  });
  yes.start(20);

  // Runs every destructive gesture on the named item in one dialog, checks that the folder is
  // unchanged, and closes the dialog with Escape.
  auto tryEverything = [&](QDialog* dialog, const QString& target) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    ASSERT_TRUE(fileDialog);
    // Qt's ReadOnly option must be set on every dialog kind.
    EXPECT_TRUE(fileDialog->testOption(QFileDialog::ReadOnly));
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_TRUE(list && list->isVisible());
    QModelIndex item;
    // The folder is read in the background. The check waits up to 10 s for the target to appear
    // under the list's root, and the message names the target that never came.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
            const QModelIndex i = list->model()->index(row, 0, list->rootIndex());
            if (i.data().toString() == target) item = i;
          }
          return item.isValid();
        },
        10000))
        << target.toStdString();
    list->scrollTo(item);
    // A click at the centre of the item's rectangle selects it, and the focus goes to the list so
    // that Delete and F2 reach it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_F2);
    // If F2 opened an editor, it holds the focus. Typing "neu" and Return there would rename the
    // item if editing were allowed.
    if (QWidget* editor = QApplication::focusWidget(); editor && editor != list) {
      QTest::keyClicks(editor, QStringLiteral("neu"));
      QTest::keyClick(editor, Qt::Key_Return);
    }
    // The context menu on the item: what changes a file is off, and triggering it does nothing.
    QPointer<QMenu> menu;
    // The checks are queued on a zero timer so they run from the event loop while the context menu
    // is open. Closing the menu afterwards lets the sending code go on.
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                  5000));
      for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == "qt_rename_action" || name == "qt_delete_action" || name == "qt_new_folder_action") {
          EXPECT_FALSE(action->isEnabled()) << name.toStdString();
          // An enabled action is triggered on purpose, so its effect also shows in the folder
          // comparison.
          if (action->isEnabled()) action->trigger();
        }
      }
      menu->close();
    });
    const QPoint at = list->visualRect(item).center();
    // A synthesised context-menu event at the item, in viewport coordinates and with the matching
    // global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    QCoreApplication::processEvents();
    // Qt's own "Neues Verzeichnis" button is out of reach.
    if (auto* qtNew = dialog->findChild<QToolButton*>(QStringLiteral("newFolderButton"))) {
      // The button may exist but must not be both visible and enabled.
      EXPECT_FALSE(qtNew->isVisible() && qtNew->isEnabled());
    }
    EXPECT_EQ(entries(), before) << "after trying on " << target.toStdString();
    QTest::keyClick(dialog, Qt::Key_Escape);
  };

  TkxOpenDialog dOpen;
  dOpen.SetInitialDir(docs);
  npl_test::DriveDialog([&] { return int(dOpen.Execute()); },
                        [&](QDialog* d) { tryEverything(d, QStringLiteral("IMG_0040.jpg")); });
  TkxSaveDialog dSave;
  dSave.SetInitialDir(docs);
  npl_test::DriveDialog([&] { return int(dSave.Execute()); },
                        [&](QDialog* d) { tryEverything(d, QStringLiteral("kxpxlum.abs")); });
  QString chosen;
  // The folder chooser starts in docs with home as its only place, and chosen would receive its
  // result.
  npl_test::DriveDialog([&] { return int(ChooseFolderDialog(nullptr, {Path("home")}, docs, chosen)); },
                        [&](QDialog* d) { tryEverything(d, QStringLiteral("Unter")); });
  // After all three dialog kinds, the folder still has exactly its first entries.
  EXPECT_EQ(entries(), before);
}

// A save dialog's "Neuer Ordner" goes to the program's maker, with the
// folder shown; the dialog then shows the new folder. Without a maker there
// is no such button.
TEST_F(FileDialogTest, ASaveDialogMakesANewFolderThroughTheProgram) {
  const QString docs = Path("docs");
  QStringList asked;
  // The maker is a global callback. It gets the folder shown and returns the new folder's path,
  // which the dialog must then enter.
  SetNewFolderMaker([&](const QString& Parent) {
    asked << Parent;
    EXPECT_TRUE(QDir(Parent).mkdir("Neuer Ordner"));
    return Parent + "/Neuer Ordner";
  });
  TkxSaveDialog dSave;
  dSave.SetInitialDir(docs);
  npl_test::DriveDialog([&] { return int(dSave.Execute()); },
                        [&](QDialog* d) {
                          auto* button = d->findChild<QToolButton*>(QStringLiteral("npl_newFolderButton"));
                          ASSERT_TRUE(button && button->isVisible());
                          QTest::mouseClick(button, Qt::LeftButton);
                          EXPECT_EQ(qobject_cast<QFileDialog*>(d)->directory().absolutePath(),
                                    docs + "/Neuer Ordner");
                          QTest::keyClick(d, Qt::Key_Escape);
                        });
  // The maker was called exactly once, with the folder shown at that moment.
  EXPECT_EQ(asked, QStringList{docs});
  // An empty maker removes the callback, so the open dialog below has no button.
  SetNewFolderMaker({});
  TkxOpenDialog dOpen;
  dOpen.SetInitialDir(docs);
  npl_test::DriveDialog([&] { return int(dOpen.Execute()); }, [&](QDialog* d) {
    EXPECT_FALSE(d->findChild<QToolButton*>(QStringLiteral("npl_newFolderButton")));
    QTest::keyClick(d, Qt::Key_Escape);
  });
}

// A dialog's answer for a name of other bytes than UTF-8, which Qt's listing
// spells with U+FFFD, names the file by its bytes.
TEST_F(FileDialogTest, AnAnswerSpelledByQtFindsTheFileByItsBytes) {
  // The folder and file names are built as raw bytes and created with POSIX calls, so their
  // spelling on disk is set byte for byte.
  const QByteArray folder = QFile::encodeName(Path("docs")) + "/B\xE4ume";
  ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
  const int fd = ::open((folder + "/Bl\xFCte.jpg").constData(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // decodeName gives the string Qt would hand back for this path.
  const QString asQtSpellsIt = QFile::decodeName(folder + "/Bl\xFCte.jpg");
  // FileDialogAnswerPath maps Qt's spelling back to the exact bytes on disk, wrapped as a
  // FileNameText. This works for the file and for its folder alone.
  EXPECT_EQ(FileDialogAnswerPath(asQtSpellsIt), FileNameText(folder + "/Bl\xFCte.jpg"));
  EXPECT_EQ(FileDialogAnswerPath(QFile::decodeName(folder)), FileNameText(folder));
  // A new name typed in such a folder keeps the typed part.
  EXPECT_EQ(FileDialogAnswerPath(QFile::decodeName(folder) + "/neu.txt"), FileNameText(folder) + "/neu.txt");
  // A path that decodes cleanly passes through unchanged.
  EXPECT_EQ(FileDialogAnswerPath(Path("docs")), Path("docs"));
}

}  // namespace
