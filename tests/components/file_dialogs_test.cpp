#include "components/file_dialogs.h"

#include "components/dialog_seam.h"
#include "tests/components/dialog_driver.h"

#include <QComboBox>
#include <QDir>
#include <QAbstractProxyModel>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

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

QStringList SidebarPaths(QFileDialog* dialog) {
  QStringList paths;
  for (const QUrl& url : dialog->sidebarUrls()) paths << url.toLocalFile();
  return paths;
}

class FileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    for (const char* sub : {"home", "pictures", "camera", "docs"}) ASSERT_TRUE(QDir(root).mkpath(sub));
  }
  QString Path(const QString& name) const { return root + QLatin1Char('/') + name; }

  QTemporaryDir tmp;
  QString root;
};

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
  for (const Case& c : cases) EXPECT_EQ(TkxOpenDialog::QtNameFilters(c.filter), c.expected) << c.filter.toStdString();
}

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
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_TRUE(dialog);
    if (!dialog) return DialogAnswer{mrCancel};
    EXPECT_EQ(r.Kind, TDialogKind::FileSave);
    EXPECT_EQ(r.Caption, "Mitteilungen speichern unter");
    EXPECT_EQ(dialog->windowTitle(), "Mitteilungen speichern unter");
    EXPECT_EQ(r.Text, Path("docs"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));  // the overwrite question is on by default
    EXPECT_EQ(ComboTexts(dialog), (QStringList{"Textdateien (*.txt)", "Alle Dateien (*.*)"}));
    EXPECT_EQ(SidebarPaths(dialog), (QStringList{Path("home"), Path("pictures"), Path("camera")}));
    EXPECT_EQ(r.ButtonCaptions, (QStringList{"Speichern", "Abbrechen"}));
    checked = true;
    return DialogAnswer{mrOk, QStringLiteral("protokoll")};
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_TRUE(checked);
  EXPECT_EQ(dSave.FileName(), Path("docs/protokoll.txt"));
  EXPECT_EQ(dSave.Files(), QStringList{Path("docs/protokoll.txt")});
  EXPECT_EQ(dSave.FilterIndex(), 1);
  EXPECT_FALSE(dSave.Options() & ofExtensionDifferent);
}

TEST_F(FileDialogTest, FilterIndexSelectsAndReturnsTheChosenFilter) {
  TkxSaveDialog dSave;
  dSave.SetFilter(QStringLiteral(
      "JPEG-Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmap-Format (*.bmp)|*.bmp|PNG-Format (*.png)|*.png"));
  dSave.SetDefaultExt(QStringLiteral("png"));
  dSave.SetFilterIndex(3);
  dSave.SetOptions(dSave.Options() | ofOverwritePrompt);
  dSave.SetFileName(Path("pictures/Kopie von bild.png"));
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(ComboTexts(dialog),
              (QStringList{"JPEG-Format (*.jpg;*.jpeg)", "Bitmap-Format (*.bmp)", "PNG-Format (*.png)"}));
    EXPECT_EQ(ShownFilter(dialog), 2);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(r.Text, Path("pictures"));  // the folder of FileName
    EXPECT_EQ(r.FieldText, "Kopie von bild.png");
    dialog->selectNameFilter(dialog->nameFilters().at(1));  // the user picks the bitmap filter
    return DialogAnswer{mrOk, QStringLiteral("neu.bmp")};
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_EQ(dSave.FilterIndex(), 2);
  EXPECT_EQ(dSave.FileName(), Path("pictures/neu.bmp"));
  EXPECT_TRUE(dSave.Options() & ofExtensionDifferent);

  // An index out of range starts at the first filter.
  dSave.SetFilterIndex(7);
  TScopedDialogAnswerer again([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(ShownFilter(dialog), 0);
    return DialogAnswer{mrOk};  // the preset name confirmed
  });
  ASSERT_TRUE(dSave.Execute());
  EXPECT_EQ(dSave.FileName(), Path("pictures/neu.bmp"));
  EXPECT_EQ(dSave.FilterIndex(), 1);
}

TEST_F(FileDialogTest, SaveDialogAsksBeforeReplacingUnlessTheCallerSaysNo) {
  TkxSaveDialog dSave;
  EXPECT_TRUE(dSave.Options() & ofOverwritePrompt);
  EXPECT_FALSE(TkxOpenDialog().Options() & ofOverwritePrompt);
  for (bool asked : {true, false}) {
    if (!asked) dSave.SetOptions(dSave.Options() & ~ofOverwritePrompt);
    bool seen = false;
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
      EXPECT_TRUE(dialog);
      if (dialog) seen = dialog->testOption(QFileDialog::DontConfirmOverwrite) != asked;
      return DialogAnswer{mrCancel};
    });
    EXPECT_FALSE(dSave.Execute());
    EXPECT_TRUE(seen) << asked;
  }
}

// Under the program filter only folders, executables and desktop entries
// are listed; under "Alle Dateien" every file. The dialog names the chosen
// filter by its description alone, since the patterns are hidden.
TEST_F(FileDialogTest, ProgramFilterListsOnlyPrograms) {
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
  dOpen.SetFilter(QStringLiteral("Programme|*|Alle Dateien|*"));
  dOpen.SetExecutableFilterIndex(1);
  for (int filter : {1, 2}) {
    dOpen.SetFilterIndex(filter);
    QStringList listed;
    QString named;
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
      named = dialog->selectedNameFilter();
      QAbstractProxyModel* proxy = dialog->proxyModel();
      auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
      if (!files) return DialogAnswer{mrCancel};
      const QModelIndex folder = files->index(Path("docs"));
      (void)QTest::qWaitFor([&] { return files->rowCount(folder) >= 3; }, 10000);
      for (int row = 0; row < files->rowCount(folder); ++row) {
        const QModelIndex index = files->index(row, 0, folder);
        if (proxy->mapFromSource(index).isValid()) listed << files->fileName(index);
      }
      return DialogAnswer{mrCancel};
    });
    EXPECT_FALSE(dOpen.Execute());
    listed.sort();
    EXPECT_EQ(named, filter == 1 ? "Programme" : "Alle Dateien");
    EXPECT_EQ(listed, filter == 1 ? QStringList({"start.desktop", "werkzeug"})
                                  : QStringList({"notiz.txt", "start.desktop", "werkzeug"}))
        << filter;
  }
}

TEST_F(FileDialogTest, CancelLeavesTheResultAsItWas) {
  TkxOpenDialog dOpen;
  dOpen.SetFileName(Path("docs/alt.exe"));
  dOpen.SetFilterIndex(2);
  dOpen.SetFilter(QStringLiteral("Programme|*.exe;*.bat;*.com|Alle Dateien|*.*"));
  for (int result : {int(mrCancel), int(mrNone)}) {
    TScopedDialogAnswerer answer([&](const DialogRequest&) { return DialogAnswer{result, QStringLiteral("neu")}; });
    EXPECT_FALSE(dOpen.Execute());
    EXPECT_EQ(dOpen.FileName(), Path("docs/alt.exe"));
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
      auto* sidebar = dialog->findChild<QWidget*>(QStringLiteral("sidebar"));
      EXPECT_TRUE(sidebar);
      if (sidebar) {
        EXPECT_EQ(!sidebar->isHidden(), shown);
      }
      const QStringList expected = shown ? QStringList{Path("home"), Path("camera")} : QStringList{};
      EXPECT_EQ(SidebarPaths(dialog), expected);
      return DialogAnswer{mrCancel};
    });
    EXPECT_FALSE(dOpen.Execute());
  }
  TkxSaveDialog dSave;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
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
  dOpen.SetOptions(ofAllowMultiSelect | ofFileMustExist | ofHideReadOnly);
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    auto* dialog = qobject_cast<QFileDialog*>(r.Dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(dialog->isSizeGripEnabled());
    return DialogAnswer{mrOk, QStringLiteral("a\nb.png\n") + Path("camera/c.jpg")};
  });
  ASSERT_TRUE(dOpen.Execute());
  EXPECT_EQ(dOpen.Files(), (QStringList{Path("docs/a.jpg"), Path("docs/b.png"), Path("camera/c.jpg")}));
  EXPECT_EQ(dOpen.FileName(), Path("docs/a.jpg"));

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
  ASSERT_FALSE(HasDialogAnswerer());
  bool result = false;
  npl_test::DrivenResult driven = npl_test::DriveDialog(
      [&] {
        result = dSave.Execute();
        return int(result);
      },
      [&](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(edit);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("notiz"));
        QTest::keyClick(edit, Qt::Key_Return);
      });
  EXPECT_FALSE(driven.leftOpen);
  ASSERT_TRUE(result);
  EXPECT_EQ(dSave.FileName(), Path("docs/notiz.txt"));
  EXPECT_EQ(dSave.FilterIndex(), 1);
}

}  // namespace
