/*
 * Drives the whole main window inside a sandboxed home folder. The fixture adds a Fotos folder
 * with two one-colour PNGs and a text file; Start builds the window and its viewer, and Stop
 * closes and frees them, which writes the settings to IniPath. Tests seed the INI with WriteIni
 * before Start, reach private controls through Parts(), and reopen the INI after Stop to see what
 * was kept. Dialog requests are recorded by TDialogScript and viewer openings go through
 * TwDiaShow's execute hook, so the tests can count boxes and opened files.
 */
#include "app/core/program_folders.h"
#include "app/dia_show.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/transfer_controller.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"


#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// A fresh account with a folder of photos.
class MainWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    // Stops the set-up at once if the sandbox home could not be prepared, before any folder is
    // made.
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = MakeFolder("Fotos");
    MakePhoto(Photos + "/a.png", Qt::red);
    MakePhoto(Photos + "/b.png", Qt::blue);
    // A file that is not a photo, used to show that the photo filter keeps it out of the file list
    // and the viewer.
    WriteText(Photos + "/notiz.txt", "kein Foto");
  }

  void TearDown() override {
    // The execute hook is shared by the whole process and its lambdas may capture locals of the
    // finished test, so it is cleared before anything else is freed.
    TwDiaShow::SetExecuteHook({});
    Window.reset();
    DiaShow.reset();
  }

  static void MakePhoto(const QString& path, Qt::GlobalColor color) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(color);
    // Writes a 40 by 30 PNG filled with a single colour.
    ASSERT_TRUE(image.save(path, "PNG"));
  }
  static void WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  // The window as the program starts it, with the viewer beside it.
  TwNorbelPixaLumeMain& Start(bool show = true) {
    // With show false the window stays hidden, which is enough for tests that only look at state;
    // with show true, processEvents lets the work done at show time run before the test goes on.
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    // The viewer is built on the window's ViewerHost and then handed to the window through
    // SetViewer.
    DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
    Window->SetViewer(DiaShow.get());
    if (show) {
      Window->show();
      QCoreApplication::processEvents();
    }
    return *Window;
  }
  // Closes and frees the window as the end of the run does.
  void Stop() {
    // Returns at once when there is no window, so a test may call Stop before the TearDown reset
    // without harm.
    if (!Window) return;
    // Closing is what makes the window write its settings, so tests read IniPath only after this
    // call.
    Window->close();
    DiaShow.reset();
    Window.reset();
  }

  QString Photos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> DiaShow;
};

QAction* FindAction(TwNorbelPixaLumeMain& w, const char* name) {
  // Searches alActions by object name and returns nullptr when no action has that name.
  for (QAction* a : Parts(w).alActions)
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

}  // namespace

TEST_F(MainWindowTest, FirstStartGivesTheDefaults) {
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_EQ(w.windowTitle(), "norbelPixaLume - " + Home + "/Pictures");
  EXPECT_EQ(Parts(w).edPercent->value(), 100);
  EXPECT_TRUE(Parts(w).rbCopy->isChecked());
  EXPECT_EQ(Parts(w).edFolder->text(), Home + "/Pictures");
  // The target folder field is enabled because copy mode is checked; the target mode test ties the
  // two together.
  EXPECT_TRUE(Parts(w).edFolder->isEnabled());
  EXPECT_EQ(Parts(w).tvFolders->selectedPath(), Home + "/Pictures");
  EXPECT_EQ(Parts(w).edMask->text(), "");
  EXPECT_EQ(Parts(w).edZeros->value(), 0);
  EXPECT_EQ(Parts(w).edStartAt->value(), 1);
  // The user's pictures folder, not the program's own, which is not theirs to write.
  EXPECT_EQ(Parts(w).edCameraPath->text(), Home + "/Pictures");
  EXPECT_EQ(Parts(w).edOrderFolder->text(), Home + "/Pictures/Bestellungen");
  EXPECT_TRUE(Parts(w).rbCopyFromCamera->isChecked());
  EXPECT_FALSE(Parts(w).cbLeaveLastFoto->isChecked() || Parts(w).cbCacheThumbs->isChecked() || Parts(w).cbScanFolderChange->isChecked() ||
               Parts(w).cbScanCamera->isChecked());
  EXPECT_EQ(w.LayoutControl().Layout(), TLayoutMode::SmallPreview);
  EXPECT_EQ(Parts(w).lvFiles->viewStyle(), ShellViewStyle::Details);
  EXPECT_FALSE(Parts(w).FReadOnlyMode);
  EXPECT_TRUE(w.Transfer().acCut->isEnabled() && w.Transfer().acCopy->isEnabled() && w.Transfer().acPaste->isEnabled());
  EXPECT_EQ(Parts(w).pcSettings->count(), 5);
  EXPECT_EQ(Parts(w).pcSettings->currentIndex(), 0);
  EXPECT_TRUE(Parts(w).tbFolder->isHidden());
  EXPECT_TRUE(w.LayoutControl().acViewSettings->isChecked());
  EXPECT_EQ(Parts(w).pbFortschritt->maximum(), 100);
  EXPECT_EQ(Parts(w).pbFortschritt->width(), 120);
  // The number fields take any number the commands may be given; the zero
  // fill takes 0 to 10 digits.
  for (QSpinBox* spin : {Parts(w).edPercent, Parts(w).edStartAt}) {
    EXPECT_LE(spin->minimum(), -999999);
    EXPECT_GE(spin->maximum(), 999999);
  }
  EXPECT_EQ(Parts(w).edZeros->minimum(), 0);
  EXPECT_EQ(Parts(w).edZeros->maximum(), 10);
}

TEST_F(MainWindowTest, ActionsMenusAndHints) {
  TwNorbelPixaLumeMain& w = Start(false);
  QStringList menus;
  // The menu bar's top-level entries in order, compared by caption with their accelerator marks.
  for (QAction* a : Parts(w).tbMenu->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&Datei", "&Bearbeiten", "&Katalog", "&Nachbestellen", "&Ansicht", "&Lesezeichen",
                                "&Tools", "&Hilfe"}));
  struct Row {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    bool Enabled;
  };
  const Row rows[] = {
      {"acExit", "&Beenden", "", true},
      {"acViewFile", "B&ildbetrachter...", "F9", true},
      {"acResize", "&Skalieren", "Ctrl+S", true},
      {"acRotateRight", "&Rechts drehen", "Ctrl+R", true},
      {"acRotateLeft", "&Links drehen", "Ctrl+L", true},
      {"acRenameDialog", "&Umbenennen...", "Ctrl+N", true},
      {"acSelectAll", "Alles &markieren", "Ctrl+A", true},
      {"acCamera", "von &Kamera holen", "Ctrl+H", true},
      {"acOrder3", "&3 Ex. bestellen", "Ctrl+3", true},
      {"acOrderN", "E&xemplare bestellen", "Ctrl+0", true},
      {"acViewThumbnails", "&Miniaturansicht", "Ctrl+9", true},
      {"acViewLayoutNoPreview", "Layout &3: ohne Vorschau", "Ctrl+F3", true},
      {"acViewReadOnly", "&Nur-Lesen-Modus", "", true},
      {"acDbEdit", "&Katalog bearbeiten...", "Ctrl+K", true},
      {"acDbRefreshThumbnails", "&Miniaturansichten aktualisieren", "Ctrl+Q", true},
      {"acMailFiles", "Als E-&Mail senden", "Ctrl+M", true},
      {"acUpdateCheck", "Nach Programm&updates suchen...", "", true},
  };
  for (const Row& r : rows) {
    QAction* a = FindAction(w, r.Name);
    ASSERT_NE(a, nullptr) << r.Name;
    EXPECT_EQ(a->text(), QString::fromUtf8(r.Caption)) << r.Name;
    // PortableText gives the same shortcut text on every platform; an empty string means the
    // action has no shortcut.
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), r.Shortcut) << r.Name;
    EXPECT_EQ(a->isEnabled(), r.Enabled) << r.Name;
  }
  EXPECT_EQ(Parts(w).acHomepage->text(), "www.norbel.example-Homepage");
  // Exactly 56 actions, and the loop below requires each one to have a status tip and an icon.
  EXPECT_EQ(Parts(w).alActions.size(), 56);
  for (QAction* a : Parts(w).alActions) {
    EXPECT_FALSE(a->statusTip().isEmpty()) << a->objectName().toStdString();
    EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
  }

  // The hovered action's hint shows in status panel 1, the long part of "short|long".
  QStatusTipEvent tip(Parts(w).acViewReadOnly->statusTip());
  QApplication::sendEvent(&w, &tip);
  EXPECT_EQ(w.StatusText(), Parts(w).acViewReadOnly->statusTip());
  // Only the part after the bar is shown: "Kurz|Der lange Text" gives "Der lange Text".
  w.ShowApplicationHint("Kurz|Der lange Text");
  EXPECT_EQ(w.StatusText(), "Der lange Text");
  w.SetStatusText("Verarbeite a.png...");
  EXPECT_EQ(w.StatusText(), "Verarbeite a.png...");
}

// Each AddMessage appends a line and selects it: after "eins" and "zwei" the current row is 1.
TEST_F(MainWindowTest, MessagesSelectTheNewestLine) {
  TwNorbelPixaLumeMain& w = Start(false);
  w.AddMessage("eins");
  w.AddMessage("zwei");
  EXPECT_EQ(w.Messages(), QStringList({"eins", "zwei"}));
  EXPECT_EQ(Parts(w).lbMessages->currentRow(), 1);
  w.ClearMessages();
  EXPECT_TRUE(w.Messages().isEmpty());
}

TEST_F(MainWindowTest, TargetModeTable) {
  struct Case {
    int Stored;
    const char* Checked;
  };
  // 7 names no mode: the design state (original) stays.
  for (const Case& c : {Case{0, "rbCopy"}, Case{1, "rbOriginal"}, Case{2, "rbRename"}, Case{7, "rbOriginal"}}) {
    WriteIni("[Options]\nChangeOriginal=" + QByteArray::number(c.Stored) + "\n");
    TwNorbelPixaLumeMain& w = Start(false);
    // Picks the radio button that is checked, trying original first, then copy, and falling back
    // to rename.
    QRadioButton* checked = Parts(w).rbOriginal->isChecked() ? Parts(w).rbOriginal : Parts(w).rbCopy->isChecked() ? Parts(w).rbCopy : Parts(w).rbRename;
    EXPECT_EQ(checked->objectName(), c.Checked) << c.Stored;
    EXPECT_EQ(Parts(w).edFolder->isEnabled(), Parts(w).rbCopy->isChecked()) << c.Stored;
    Stop();
    TkxIniFile ini(IniPath);
    // What is saved is the mode shown, so a stored 7 comes back as 1.
    EXPECT_EQ(ini.ReadInteger("Options", "ChangeOriginal", -1), c.Stored == 7 ? 1 : c.Stored);
  }
}

TEST_F(MainWindowTest, ViewStyleTable) {
  const ShellViewStyle styles[] = {ShellViewStyle::Icons, ShellViewStyle::List, ShellViewStyle::Details,
                                   ShellViewStyle::Thumbnails, ShellViewStyle::SmallIcons};
  for (int stored = 0; stored <= 5; ++stored) {
    WriteIni("[Options]\nViewStyle=" + QByteArray::number(stored) + "\nThumbDetails=1\n");
    TwNorbelPixaLumeMain& w = Start(false);
    // A stored 5 names no style, so Details is shown and saved as 2.
    const ShellViewStyle expected = stored <= 4 ? styles[stored] : ShellViewStyle::Details;
    EXPECT_EQ(Parts(w).lvFiles->viewStyle(), expected) << stored;
    EXPECT_TRUE(Parts(w).lvFiles->thumbnailOptions().details);
    // Captions are hidden only in the thumbnail view, while ThumbDetails=1 turns details on for
    // every style.
    EXPECT_EQ(Parts(w).lvFiles->thumbnailOptions().hideCaptions, expected == ShellViewStyle::Thumbnails) << stored;
    Stop();
    EXPECT_EQ(TkxIniFile(IniPath).ReadInteger("Options", "ViewStyle", -1), stored <= 4 ? stored : 2);
  }
}

TEST_F(MainWindowTest, ReadOnlyModeTurnsTheClipboardOffAndSurvivesARestart) {
  TwNorbelPixaLumeMain& w = Start();
  // Triggering the action switches read-only mode on, turning off cut, copy and paste and making
  // both the tree and the file list read-only.
  Parts(w).acViewReadOnly->trigger();
  EXPECT_TRUE(Parts(w).FReadOnlyMode);
  EXPECT_TRUE(Parts(w).acViewReadOnly->isChecked());
  EXPECT_FALSE(w.Transfer().acCut->isEnabled() || w.Transfer().acCopy->isEnabled() || w.Transfer().acPaste->isEnabled());
  EXPECT_TRUE(Parts(w).lvFiles->isReadOnly() && Parts(w).tvFolders->isReadOnly());
  Stop();

  // The mode was written when the window was stopped and is read again at start, so the new window
  // begins read-only.
  TwNorbelPixaLumeMain& again = Start();
  EXPECT_TRUE(Parts(again).FReadOnlyMode);
  EXPECT_TRUE(Parts(again).acViewReadOnly->isChecked());
  EXPECT_FALSE(again.Transfer().acCut->isEnabled() || again.Transfer().acCopy->isEnabled() || again.Transfer().acPaste->isEnabled());
  // Switching the mode off through SetReadOnlyMode turns the clipboard actions back on.
  again.SetReadOnlyMode(false);
  EXPECT_TRUE(again.Transfer().acCut->isEnabled() && again.Transfer().acCopy->isEnabled() && again.Transfer().acPaste->isEnabled());
}

TEST_F(MainWindowTest, LayoutTwoLoadsNoPreview) {
  // Layout 2 hides the preview, so selecting a photo loads nothing into it.
  WriteIni("[Options]\nLayout=2\nPath=" + Photos.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  ASSERT_EQ(Parts(w).lvFiles->folder(), Photos);
  EXPECT_TRUE(Parts(w).spPreview->isHidden());
  Parts(w).lvFiles->selectPaths({Photos + "/a.png"});
  // Gives the window a turn of the event loop so it can react to the new selection.
  QCoreApplication::processEvents();
  ASSERT_EQ(Parts(w).lvFiles->firstSelectedPath(), Photos + "/a.png");
  EXPECT_TRUE(w.PreviewFileName().isEmpty());
  // Leaving layout 2 loads the selected photo at once.
  w.LayoutControl().SetLayout(TLayoutMode::SmallPreview);
  EXPECT_FALSE(Parts(w).spPreview->isHidden());
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.png");
  Parts(w).lvFiles->selectPaths({Photos + "/b.png"});
  QCoreApplication::processEvents();
  EXPECT_EQ(w.PreviewFileName(), Photos + "/b.png");
}

TEST_F(MainWindowTest, AnUnreadablePreviewIsReportedOnceWithoutABox) {
  WriteText(Photos + "/kaputt.jpg", "das ist kein JPEG");
  WriteIni("[Options]\nPath=" + Photos.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  // Records any dialog request, answering mrOk, so the test can show that no box was asked for.
  TDialogScript dialogs({}, mrOk);
  Parts(w).lvFiles->selectPaths({Photos + "/kaputt.jpg"});
  QCoreApplication::processEvents();
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_TRUE(w.PreviewMessage().startsWith("Das Foto kaputt.jpg kann nicht angezeigt werden: "));
  // The failure is reported once, as the only line in the message panel, with the same text as
  // PreviewMessage.
  EXPECT_EQ(w.Messages(), QStringList{w.PreviewMessage()});
  // The window goes on: the next photo shows.
  Parts(w).lvFiles->selectPaths({Photos + "/a.png"});
  QCoreApplication::processEvents();
  EXPECT_EQ(w.PreviewFileName(), Photos + "/a.png");
  // Loading a readable photo clears the earlier message text.
  EXPECT_TRUE(w.PreviewMessage().isEmpty());
  EXPECT_TRUE(dialogs.Requests().empty());
}

TEST_F(MainWindowTest, PlacementBelowZeroIsIgnored) {
  // The negative Left is not used, while Top, Width and Height are applied as stored.
  WriteIni("[Options]\nLeft=-8\nTop=40\nWidth=700\nHeight=560\n");
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_EQ(w.width(), 700);
  EXPECT_EQ(w.height(), 560);
  EXPECT_NE(w.x(), -8);
  EXPECT_EQ(w.y(), 40);
  Stop();
  TkxIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadInteger("Options", "Width", 0), 700);
  EXPECT_EQ(ini.ReadInteger("Options", "Height", 0), 560);
  // After the window closes, the saved Left is zero or more and Maximized is false.
  EXPECT_GE(ini.ReadInteger("Options", "Left", -1), 0);
  EXPECT_FALSE(ini.ReadBool("Options", "Maximized", true));
}

TEST_F(MainWindowTest, BookmarksAreReadInFileOrderAndRewrittenAsNumbers) {
  // The keys "a", "7" and "0" are read in file order and saved as 0, 1, 2, so key "2" ends up
  // holding "/fotos/null".
  WriteIni("[Bookmarks]\na=/fotos/a\n7=/fotos/sieben\n0=/fotos/null\n");
  TwNorbelPixaLumeMain& w = Start(false);
  EXPECT_EQ(w.BookmarkControl().Bookmarks, QStringList({"/fotos/a", "/fotos/sieben", "/fotos/null"}));
  Stop();
  TkxIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadSection("Bookmarks"), QStringList({"0", "1", "2"}));
  EXPECT_EQ(ini.ReadString("Bookmarks", "2", {}), "/fotos/null");
}

TEST_F(MainWindowTest, ToolbarsKeepTheirVisibilityOverARestart) {
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).tbNavigate->hide();
  Parts(w).tbFolder->show();
  // Hidden toolbars and docks are saved with Rev 2000; the messages dock is also saved as docked
  // at "doBottom".
  Parts(w).dpMessages->hide();
  Stop();
  TkxIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadInteger("Toolbar_tbNavigate", "Rev", 0), 2000);
  EXPECT_FALSE(ini.ReadBool("Toolbar_tbNavigate", "Visible", true));
  EXPECT_EQ(ini.ReadString("Toolbar_dpMessages", "DockedTo", {}), "doBottom");

  TwNorbelPixaLumeMain& again = Start();
  EXPECT_TRUE(Parts(again).tbNavigate->isHidden());
  EXPECT_FALSE(Parts(again).tbFolder->isHidden());
  EXPECT_TRUE(Parts(again).dpMessages->isHidden());
  EXPECT_FALSE(Parts(again).tbActions->isHidden());
  // The actions toolbar keeps its default top area, and the messages dock comes back at the
  // bottom.
  EXPECT_EQ(again.toolBarArea(Parts(again).tbActions), Qt::TopToolBarArea);
  EXPECT_EQ(again.dockWidgetArea(Parts(again).dpMessages), Qt::BottomDockWidgetArea);
}

TEST_F(MainWindowTest, ToolbarSectionOfAnotherRevisionIsIgnored) {
  // The tbActions section has Rev 1999 and is ignored, so that toolbar stays visible; the
  // tbOrderFiles section has Rev 2000, so it is hidden and moved to the bottom area.
  WriteIni("[Toolbar_tbActions]\nRev=1999\nVisible=0\n[Toolbar_tbOrderFiles]\nRev=2000\nVisible=0\nDockedTo=doBottom\n");
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_FALSE(Parts(w).tbActions->isHidden());
  EXPECT_TRUE(Parts(w).tbOrderFiles->isHidden());
  EXPECT_EQ(w.toolBarArea(Parts(w).tbOrderFiles), Qt::BottomToolBarArea);
}

TEST_F(MainWindowTest, ClosingTheWindowWritesTheSettings) {
  // Theme is seeded to show that closing leaves that key untouched while it rewrites the others.
  WriteIni("[Options]\nTheme=Stripes\nPath=" + Photos.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).edPercent->setValue(75);
  Parts(w).edMask->setText("Urlaub_%n");
  w.BookmarkControl().Bookmarks << "/fotos";
  Stop();
  TkxIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadString("Options", "Path", {}), Photos);
  EXPECT_EQ(ini.ReadInteger("Options", "Percentage", 0), 75);
  EXPECT_EQ(ini.ReadString("Options", "RenameMask", {}), "Urlaub_%n");
  EXPECT_EQ(ini.ReadString("Options", "Theme", {}), "Stripes");  // the options dialog's key stays as it was
  EXPECT_EQ(ini.ReadString("Bookmarks", "0", {}), "/fotos");
  // Without a stored width the tree fits its names, from 200 up to a third of the window.
  EXPECT_GE(ini.ReadInteger("Options", "TreeWidth", 0), 200);
  // With no stored width the tree width lies between 200 and max(200, 794 / 3), which in integer
  // division is 264.
  EXPECT_LE(ini.ReadInteger("Options", "TreeWidth", 0), std::max(200, 794 / 3));
}

TEST_F(MainWindowTest, AFailedSaveIsReportedOnceAndTheCopiesStillGo) {
  TwNorbelPixaLumeMain& w = Start();
  (void)w;
  const QString priv = GetTempFolder();
  // A leftover copy in the private temporary folder, and an INI file that is made readable only,
  // so the save on close fails.
  WriteText(priv + "/PXL3.jpg", "x");
  WriteText(IniPath, "[Options]\n");
  QFile(IniPath).setPermissions(QFileDevice::ReadOwner);
  TDialogScript dialogs({}, mrOk);
  Stop();
  // The failed save gives exactly one error box, and the leftover copy is still removed.
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, TDialogKind::ErrorBox);
  EXPECT_FALSE(QFile::exists(priv + "/PXL3.jpg"));
}

TEST_F(MainWindowTest, StartRemovesLeftoverMailCopies) {
  const QString priv = GetTempFolder();
  WriteText(priv + "/PXL9.jpg", "x");
  // Even the read-only leftover in the private folder is removed at start, while the file in the
  // shared Home/tmp folder is left alone.
  QFile(priv + "/PXL9.jpg").setPermissions(QFileDevice::ReadOwner);
  WriteText(Home + "/tmp/PXL_20240101.jpg", "x");  // someone else's file in the shared folder
  Start(false);
  EXPECT_FALSE(QFile::exists(priv + "/PXL9.jpg"));
  EXPECT_TRUE(QFile::exists(Home + "/tmp/PXL_20240101.jpg"));
}

TEST_F(MainWindowTest, CommandLineFolderFileAndNothing) {
  QStringList viewed;
  TwDiaShow::SetExecuteHook([&](const QString& path) { viewed << path; });
  TwNorbelPixaLumeMain& w = Start(false);

  // A relative folder is resolved against the folder given as the second argument; the window
  // browses there and no viewer opens.
  w.OpenCommandLine({"Fotos"}, Home);  // relative to the current folder
  EXPECT_EQ(Parts(w).tvFolders->selectedPath(), Photos);
  EXPECT_EQ(Parts(w).lvFiles->folder(), Photos);
  EXPECT_TRUE(viewed.isEmpty());

  Parts(w).tvFolders->browseTo(Home + "/Pictures");
  // A photo path selects its folder and the file, and the viewer is opened on it while the main
  // window is still hidden.
  w.OpenCommandLine({"../Fotos/b.png"}, Home + "/Pictures");
  EXPECT_EQ(Parts(w).tvFolders->selectedPath(), Photos);
  EXPECT_EQ(Parts(w).lvFiles->selectedPaths(), QStringList({Photos + "/b.png"}));
  EXPECT_EQ(viewed, QStringList({Photos + "/b.png"}));
  EXPECT_FALSE(w.isVisible());  // the viewer came before the main window

  // A file the photo filter refuses only opens its folder.
  viewed.clear();
  Parts(w).tvFolders->browseTo(Home + "/Pictures");
  // The text file fails the photo filter, so only its folder is opened.
  w.OpenCommandLine({Photos + "/notiz.txt"}, "/");
  EXPECT_EQ(Parts(w).tvFolders->selectedPath(), Photos);
  EXPECT_TRUE(viewed.isEmpty());

  Parts(w).tvFolders->browseTo(Home + "/Pictures");
  // A name that does not exist and an empty argument list both leave the selected folder where it
  // was.
  w.OpenCommandLine({"gibtsnicht"}, Home);
  w.OpenCommandLine({}, Home);
  EXPECT_EQ(Parts(w).tvFolders->selectedPath(), Home + "/Pictures");
  EXPECT_TRUE(viewed.isEmpty());
}

TEST_F(MainWindowTest, AnExceptionInACommandShowsOnceAndTheProgramGoesOn) {
  // Every viewer opening throws, to show that a failing command is turned into a box rather than
  // ending the program.
  TwDiaShow::SetExecuteHook([](const QString&) { throw std::runtime_error("Bildbetrachter kaputt"); });
  WriteIni("[Options]\nPath=" + Photos.toUtf8() + "\n");
  TwNorbelPixaLumeMain& w = Start();
  w.findChild<QAction*>("acSelectAll")->trigger();
  // Select-all selects the two photos; the text file is not in the list.
  EXPECT_EQ(Parts(w).lvFiles->selectedPaths().size(), 2);
  TDialogScript dialogs({}, mrOk);
  Parts(w).acViewFile->trigger();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].Kind, TDialogKind::ErrorBox);
  // The box shows the exception's own text.
  EXPECT_EQ(dialogs.Requests()[0].Text, "Bildbetrachter kaputt");
  // The file list's own opening of a file opens the viewer instead, refusing the shell.
  bool allow = true;
  TwDiaShow::SetExecuteHook([](const QString&) {});
  // The file list's request to open a file goes to the viewer, and the call refuses the shell by
  // setting allow to false.
  w.lvFilesShellExecute(Photos + "/a.png", &allow);
  EXPECT_FALSE(allow);
}
