// The options dialog driven as a user drives it: pages by the main window's
// actions, Cancel after changes everywhere, Ok in one save, the slide
// interval, the send-to default, bookmark and tool editing with buttons and
// keys, the placeholder menu, the program chooser and the file types.
#include "app/dia_show.h"
#include "app/mail_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/settings_panel_model.h"
#include "app/options_dialog.h"
#include "app/themes.h"
#include "components/dialog_seam.h"
#include "components/file_associations.h"
#include "components/ini_file.h"
#include "components/mf_edit.h"
#include "components/mf_num_edit.h"
#include "components/registry_store.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

// An unreadable or absent file reads as "<missing>", so before/after comparisons still hold when a
// file was never written.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first and the file is truncated, so a test can place a file at any depth
// below the home.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Clicks a radio button or check box on its indicator, where a user clicks.
void ClickBox(QWidget* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

// The click lands in the centre of the row inside the viewport, so selection goes through the
// list's own mouse handling; Ctrl as modifier toggles the row.
void ClickItem(QListWidget* list, int row, Qt::KeyboardModifiers mods = {}) {
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, rect.center());
}

QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// Each test gets a sandboxed home with a Fotos folder and a config folder; SendTo and Registry
// hold the paths the dialog reads and writes.
class OptionsWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    for (const char* d : {"Fotos", ".config/norbel"}) MakeFolder(d);
    SendTo = Home + "/.local/share/norbel/SendTo";
    Registry = Home + "/.config/norbel/registry.json";
    SetCurrentTheme("Default");
  }

  // Objects are destroyed in reverse order of Start, dialog first, because the dialog and the
  // viewer were built on hosts owned by the window; the folder chooser hook and the theme are
  // reset so no test leaks them into the next.
  void TearDown() override {
    Settings.reset();
    DiaShow.reset();
    Window.reset();
    TSettingsPanelModel::SetFolderChooserHook({});
    SetCurrentTheme("Default");
  }

  // Start must run before RunDialog or Execute, because both use Settings; the window is shown and
  // pending events are processed before browsing to Fotos.
  TwNorbelPixaLumeMain& Start() {
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    DiaShow = std::make_unique<TwDiaShow>(&Window->ViewerHost());
    Window->SetViewer(DiaShow.get());
    Settings = std::make_unique<TwNorbelPixaLumeSettings>(&Window->OptionsHost());
    Window->SetOptionsDialog(Settings.get());
    Window->show();
    QCoreApplication::processEvents();
    Parts(*Window).tvFolders->browseTo(Home + "/Fotos");
    return *Window;
  }

  // Runs the dialog from Trigger (an action or Execute); Body works in the
  // shown dialog, then Ok or Abbrechen is clicked. Returns Execute's result
  // when Trigger is an Execute.
  void RunDialog(const std::function<void()>& trigger, const std::function<void(TwNorbelPixaLumeSettings&)>& body,
                 bool ok) {
    // The zero-delay timer is queued before the trigger, so it fires inside the dialog's modal
    // event loop; if the trigger never enters such a loop, ran stays false and the test fails.
    bool ran = false;
    QTimer::singleShot(0, [&] {
      ran = true;
      // The body only runs while the dialog is actually shown, so a trigger that opens nothing
      // does not click a hidden button.
      if (Settings->isVisible()) {
        body(*Settings);
        QTest::mouseClick(ok ? Settings->btOk : Settings->btCancel, Qt::LeftButton);
      }
      // A failed assertion in body must not leave the modal dialog open.
      if (Settings->isVisible()) Settings->reject();
    });
    // The trigger blocks until the dialog is closed by the timer's Ok, Cancel or reject.
    trigger();
    EXPECT_TRUE(ran);
  }
  // Execute opens the given page directly and returns the dialog's result, true for Ok and false
  // for Cancel.
  bool Execute(int page, const std::function<void(TwNorbelPixaLumeSettings&)>& body, bool ok) {
    bool result = false;
    RunDialog([&] { result = Settings->Execute(page); }, body, ok);
    return result;
  }

  QString SendTo, Registry;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  std::unique_ptr<TwDiaShow> DiaShow;
  std::unique_ptr<TwNorbelPixaLumeSettings> Settings;
};

TEST_F(OptionsWindowTest, ActionsOpenTheirPagesWithTheFocusOfThePage) {
  TwNorbelPixaLumeMain& w = Start();
  struct Case {
    QAction* action;
    int page;
    QString caption;
    QWidget* focus;
  };
  // Each action is paired with the page it must open, that page's caption and the widget that must
  // hold the focus.
  const Case cases[] = {
      {w.findChild<QAction*>("acViewOptions"), 0, "Anzeige", Settings->cbTheme},
      {w.BookmarkControl().acBookmarksEdit, 3, "Lesezeichen", Settings->lbBookmarks},
      {w.BookmarkControl().acEditTools, 4, "Tools", Settings->lbTools},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.action->isEnabled());
    // Every action's dialog is closed with Cancel, so the checks only concern what is shown.
    RunDialog([&] { c.action->trigger(); },
              [&](TwNorbelPixaLumeSettings& s) {
                EXPECT_EQ(s.pcSettings->currentIndex(), c.page);
                EXPECT_EQ(s.pcSettings->tabText(c.page), c.caption);
                EXPECT_EQ(s.focusWidget(), c.focus) << c.caption.toStdString();
              },
              false);
  }
  // Out-of-range pages fall back to page 0: -1 with Cancel returns false, and 42 with Ok returns
  // true.
  EXPECT_FALSE(Execute(-1, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.pcSettings->currentIndex(), 0); }, false));
  EXPECT_TRUE(Execute(42, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.pcSettings->currentIndex(), 0); }, true));
  // The pages and the focus of "Optionen", "Mailversand" and "Dateitypen".
  QStringList tabs;
  for (int i = 0; i < Settings->pcSettings->count(); ++i) tabs << Settings->pcSettings->tabText(i);
  EXPECT_EQ(tabs, QStringList({"Anzeige", "Bearbeiten", "Optionen", "Lesezeichen", "Tools", "Mailversand", "Dateitypen"}));
  Execute(2, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.focusWidget(), s.edCameraPath); }, false);
  Execute(5, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.focusWidget(), s.rbSendTo); }, false);
  Execute(6, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.focusWidget(), s.lbFileTypes); }, false);
  EXPECT_EQ(Settings->windowTitle(), "Einstellungen");
  EXPECT_EQ(Settings->cbTheme->count(), ThemeNames().size());
  EXPECT_EQ(Settings->cbTheme->itemText(26), "Office2003");
}

// The ini and registry files are read as bytes before the dialog so that Cancel can be proven to
// write nothing at all.
TEST_F(OptionsWindowTest, CancelAfterChangesOnEveryPageLeavesEverythingAsItWas) {
  TwNorbelPixaLumeMain& w = Start();
  w.BookmarkControl().Bookmarks = QStringList{Home + "/Fotos", Home + "/Pictures"};
  w.BookmarkControl().Tools = QStringList{"Gimp|/usr/bin/gimp|%a"};
  Parts(w).edPercent->setValue(50);
  // Saving first makes the files on disk match the controls, so any later byte difference can only
  // come from the dialog.
  w.SaveAllSettings();
  const QByteArray iniBefore = ReadBytes(IniPath);
  const QByteArray registryBefore = ReadBytes(Registry);
  const int interval = DiaShow->tiDiaShow->interval();

  // Every page is visited and changed, and the changes are checked as taking effect inside the
  // dialog before Cancel throws them away.
  EXPECT_FALSE(Execute(
      0,
      [&](TwNorbelPixaLumeSettings& s) {
        s.cbTheme->setCurrentIndex(s.cbTheme->findText("Office2003"));
        s.pcSettings->setCurrentIndex(1);
        ClickBox(s.rbRename);
        s.edPercent->setValue(75);
        QTest::keyClicks(s.edMask, "x%n");
        s.pcSettings->setCurrentIndex(2);
        ClickBox(s.cbScanCamera);
        ClickBox(s.rbMoveFromCamera);
        s.edDiaShowIntervall->SetValue(33);
        s.pcSettings->setCurrentIndex(3);
        ClickItem(s.lbBookmarks, 0);
        QTest::mouseClick(s.btDeleteBookmark, Qt::LeftButton);
        s.pcSettings->setCurrentIndex(4);
        QTest::keyClicks(s.edToolTitle, "Neu");
        QTest::mouseClick(s.btNewTool, Qt::LeftButton);
        s.pcSettings->setCurrentIndex(5);
        ClickBox(s.rbSimpleMail);
        s.cbMailSize->setCurrentIndex(3);
        EXPECT_TRUE(s.rbRename->isChecked() && s.cbScanCamera->isChecked() && s.rbMoveFromCamera->isChecked());
        EXPECT_TRUE(s.rbSimpleMail->isChecked());
        EXPECT_EQ(s.lbBookmarks->count(), 1);
        // Clicking New with the typed title added a second tool to the dialog's own copy, next to
        // Gimp.
        EXPECT_EQ(s.FTools.size(), 2);
        s.pcSettings->setCurrentIndex(6);
        ClickItem(s.lbFileTypes, 1);
        // Space on the selected row toggles its check box, here the second file type.
        QTest::keyClick(s.lbFileTypes, Qt::Key_Space);
        EXPECT_EQ(s.lbFileTypes->item(1)->checkState(), Qt::Checked);
      },
      false));
  // After Cancel the theme, the main window's controls, the slide timer and the bookmark and tool
  // lists all keep their earlier values.
  EXPECT_EQ(CurrentThemeName(), "Default");
  EXPECT_TRUE(Parts(w).rbCopy->isChecked());
  EXPECT_EQ(Parts(w).edPercent->value(), 50);
  EXPECT_EQ(Parts(w).edMask->text(), "");
  EXPECT_FALSE(Parts(w).cbScanCamera->isChecked());
  EXPECT_TRUE(Parts(w).rbCopyFromCamera->isChecked());
  EXPECT_EQ(DiaShow->tiDiaShow->interval(), interval);
  EXPECT_EQ(w.BookmarkControl().Bookmarks, QStringList({Home + "/Fotos", Home + "/Pictures"}));
  EXPECT_EQ(w.BookmarkControl().Tools, QStringList{"Gimp|/usr/bin/gimp|%a"});
  EXPECT_EQ(ReadBytes(IniPath), iniBefore);
  EXPECT_EQ(ReadBytes(Registry), registryBefore);

  // The ticked bitmap is forgotten with the Cancel: the next Ok changes no association.
  EXPECT_TRUE(Execute(
      6, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.lbFileTypes->item(1)->checkState(), Qt::Unchecked); }, true));
  // The following Ok on an untouched file type page must not register the bitmap type ticked
  // before the Cancel.
  EXPECT_EQ(ReadBytes(Registry), registryBefore);
  EXPECT_TRUE(Settings->FAssociate->GetAssociatedExtensions().isEmpty());
}

// All pages' changes are copied back to the main window and written with a single disk write of
// the ini file.
TEST_F(OptionsWindowTest, OkCopiesEverythingBackInOneSave) {
  TwNorbelPixaLumeMain& w = Start();
  w.SaveAllSettings();
  // The ini's write counter is read after the explicit save, so only the dialog's writes are
  // counted.
  const int writesBefore = Parts(w).IniFile->DiskWrites();
  // The hook stands in for the folder chooser: it gets the current camera folder, replaces it with
  // Pictures and returns true as an accepted choice.
  TSettingsPanelModel::SetFolderChooserHook([&](QWidget*, QString& folder) {
    EXPECT_EQ(folder, Parts(w).edCameraPath->text());
    folder = Home + "/Pictures";
    return true;
  });
  EXPECT_TRUE(Execute(
      1,
      [&](TwNorbelPixaLumeSettings& s) {
        EXPECT_TRUE(s.rbCopy->isChecked());
        // Page 1 opens with the focus on the copy radio button, which is the checked one.
        EXPECT_EQ(s.focusWidget(), s.rbCopy);
        ClickBox(s.rbOriginal);
        s.edPercent->setValue(25);
        QTest::keyClicks(s.edMask, "Bild_%n");
        s.edZeros->setValue(3);
        s.pcSettings->setCurrentIndex(0);
        s.cbTheme->setCurrentIndex(s.cbTheme->findText("Whidbey"));
        s.pcSettings->setCurrentIndex(2);
        // Clicking the edit's button goes through the folder chooser hook set above.
        QTest::mouseClick(s.edCameraPath->Button(), Qt::LeftButton);
        ClickBox(s.rbMoveFromCamera);
        ClickBox(s.cbCacheThumbs);
        s.pcSettings->setCurrentIndex(5);
        s.cbMailSize->setCurrentIndex(2);
      },
      true));
  // The difference of the counter is exactly one: Ok saves once, not once per changed value.
  EXPECT_EQ(Parts(w).IniFile->DiskWrites() - writesBefore, 1);
  EXPECT_EQ(CurrentThemeName(), "Whidbey");
  EXPECT_TRUE(Parts(w).rbOriginal->isChecked());
  // Choosing to change the original disables the main window's target folder field.
  EXPECT_FALSE(Parts(w).edFolder->isEnabled());
  EXPECT_EQ(Parts(w).edPercent->value(), 25);
  EXPECT_EQ(Parts(w).edMask->text(), "Bild_%n");
  EXPECT_EQ(Parts(w).edZeros->value(), 3);
  EXPECT_EQ(Parts(w).edCameraPath->text(), Home + "/Pictures");
  EXPECT_TRUE(Parts(w).rbMoveFromCamera->isChecked());
  EXPECT_TRUE(Parts(w).cbCacheThumbs->isChecked());
  TkxIniFile ini(IniPath);
  EXPECT_EQ(ini.ReadString("Options", "Theme", ""), "Whidbey");
  EXPECT_EQ(ini.ReadInteger("Options", "Percentage", 0), 25);
  EXPECT_EQ(ini.ReadInteger("Options", "ChangeOriginal", 0), 1);
  EXPECT_EQ(ini.ReadString("Options", "CameraFolder", ""), Home + "/Pictures");
  EXPECT_EQ(ini.ReadBool("Options", "CacheThumbs", false), true);
  EXPECT_EQ(ini.ReadInteger("Options", "EMailSize", 0), 2);
  // The fallback is true, so a false result proves the key was written, even though the mail kind
  // was not touched.
  EXPECT_EQ(ini.ReadBool("Options", "SimpleEMailClient", true), false);
}

// Ok without a change gives every value back as it was shown: the main
// window's controls, the lists, the slide interval and the settings file.
TEST_F(OptionsWindowTest, OkWithoutChangesGivesEveryValueBackAsItWas) {
  TwNorbelPixaLumeMain& w = Start();
  // Values snapshots every setting the dialog carries back; the defaulted == compares all fields
  // at once.
  struct Values {
    bool original, copy, rename, copyFromCamera, moveFromCamera, leaveLast, scanFolder, scanCamera, cacheThumbs;
    QString folder, mask, camera, order;
    int percent, zeros, startAt, interval;
    QStringList bookmarks, tools;
    QString theme;
    bool operator==(const Values&) const = default;
  };
  const auto read = [&] {
    return Values{Parts(w).rbOriginal->isChecked(),       Parts(w).rbCopy->isChecked(),          Parts(w).rbRename->isChecked(),
                  Parts(w).rbCopyFromCamera->isChecked(), Parts(w).rbMoveFromCamera->isChecked(), Parts(w).cbLeaveLastFoto->isChecked(),
                  Parts(w).cbScanFolderChange->isChecked(), Parts(w).cbScanCamera->isChecked(),  Parts(w).cbCacheThumbs->isChecked(),
                  Parts(w).edFolder->text(),              Parts(w).edMask->text(),               Parts(w).edCameraPath->text(),
                  Parts(w).edOrderFolder->text(),         Parts(w).edPercent->value(),           Parts(w).edZeros->value(),
                  Parts(w).edStartAt->value(),            DiaShow->tiDiaShow->interval(), w.BookmarkControl().Bookmarks,
                  w.BookmarkControl().Tools,                         CurrentThemeName()};
  };
  // Two states are tried: the program's start, and every control moved off its start, including
  // edges such as 250 percent, the maximum zero count, a negative start number, the 90 s interval,
  // a folder with spaces, a non-ASCII bookmark and a tool with empty parts.
  const struct {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"as the program starts", [] {}},
      {"every control away from its start",
       [&] {
         Parts(w).rbRename->click();
         Parts(w).rbMoveFromCamera->setChecked(true);
         for (QCheckBox* box : {Parts(w).cbLeaveLastFoto, Parts(w).cbScanFolderChange, Parts(w).cbScanCamera, Parts(w).cbCacheThumbs})
           box->setChecked(!box->isChecked());
         Parts(w).edFolder->setText(Home + "/Kopien mit Leerzeichen");
         Parts(w).edMask->setText("Urlaub_%n%e");
         Parts(w).edCameraPath->setText(Home + "/Kamera");
         Parts(w).edOrderFolder->setText(Home + "/Bestellungen/");
         Parts(w).edPercent->setValue(250);
         Parts(w).edZeros->setValue(Parts(w).edZeros->maximum());
         Parts(w).edStartAt->setValue(-7);
         DiaShow->tiDiaShow->setInterval(90000);
         w.BookmarkControl().Bookmarks = QStringList{Home + "/Fotos", Home + "/Ä Ö"};
         w.BookmarkControl().Tools = QStringList{"Gimp|/usr/bin/gimp|%a", "Leer||"};
         SetCurrentTheme("Whidbey");
         // Mail settings are written straight into the ini, because the main window has no control
         // for them.
         Parts(w).IniFile->WriteBool("Options", "SimpleEMailClient", true);
         Parts(w).IniFile->WriteString("Options", "MailClientPath", Home + "/bin/mail er");
         Parts(w).IniFile->WriteInteger("Options", "EMailSize", 4);
       }},
  };
  for (const auto& c : cases) {
    c.set();
    // Saving before the snapshot puts the changed state into the ini, which the dialog loads from
    // on opening.
    w.SaveAllSettings();
    const Values before = read();
    // Ok with nothing touched must give every value back unchanged.
    EXPECT_TRUE(Execute(0, [](TwNorbelPixaLumeSettings&) {}, true)) << c.what;
    EXPECT_TRUE(read() == before) << c.what;
    // The first Ok also writes the keys only the dialog keeps; a second one
    // writes the file as it is.
    const QString written = QString::fromUtf8(ReadBytes(IniPath));
    // A second untouched Ok must leave the ini byte for byte as the first one left it.
    EXPECT_TRUE(Execute(0, [](TwNorbelPixaLumeSettings&) {}, true)) << c.what;
    EXPECT_TRUE(read() == before) << c.what;
    EXPECT_EQ(QString::fromUtf8(ReadBytes(IniPath)).toStdString(), written.toStdString()) << c.what;
  }
}

// The dialog shows the timer's milliseconds as whole seconds and writes the seconds back times
// 1000.
TEST_F(OptionsWindowTest, SlideIntervalInWholeSecondsWithinItsLimits) {
  Start();
  DiaShow->tiDiaShow->setInterval(7000);
  EXPECT_TRUE(Execute(
      2,
      [](TwNorbelPixaLumeSettings& s) {
        // 7000 ms is shown as 7 with the unit text after it.
        EXPECT_EQ(s.edDiaShowIntervall->Value(), 7);
        EXPECT_EQ(s.edDiaShowIntervall->text(), "7 Sek.");
        s.edDiaShowIntervall->SetValue(12);
      },
      true));
  // 12 seconds chosen gives a 12000 ms timer after Ok.
  EXPECT_EQ(DiaShow->tiDiaShow->interval(), 12000);
  // Whatever the timer got from a settings file, the dialog keeps to 1..90.
  for (auto [ms, shown] : {std::pair{500000, 90}, std::pair{0, 1}, std::pair{-4000, 1}, std::pair{1999, 1}}) {
    // Out-of-range timer values are clamped on display and Ok writes the clamped value back:
    // 500000 gives 90 s, 0 and -4000 give 1 s, and 1999 is cut to 1 s.
    DiaShow->tiDiaShow->setInterval(ms);
    EXPECT_TRUE(Execute(2, [&](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.edDiaShowIntervall->Value(), shown); }, true));
    EXPECT_EQ(DiaShow->tiDiaShow->interval(), shown * 1000) << ms;
  }
}

// The send-to folder holds two entries with extensions and one hidden file, which must not be
// offered.
TEST_F(OptionsWindowTest, SendToDefaultMatchesAnEntryWithExtension) {
  WriteBytes(SendTo + "/Drucker.desktop", "[Desktop Entry]\n");
  WriteBytes(SendTo + "/E-Mail-Empfänger.desktop", "[Desktop Entry]\n");
  WriteBytes(SendTo + "/.versteckt", "");
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_TRUE(Execute(
      5,
      [](TwNorbelPixaLumeSettings& s) {
        // The dialog keeps full file names while the combo box shows captions without extension.
        EXPECT_EQ(s.FSendToFiles, QStringList({"Drucker.desktop", "E-Mail-Empfänger.desktop"}));
        EXPECT_EQ(s.cbSendTo->itemText(1), "E-Mail-Empfänger");
        // The default name "E-Mail-Empfänger" is matched to the second entry by its name without
        // extension.
        EXPECT_EQ(s.cbSendTo->currentIndex(), 1);
        EXPECT_TRUE(s.cbSendTo->isEnabled());
        EXPECT_FALSE(s.edSimpleMail->isEnabled());
      },
      true));
  // Ok stores the matched entry's full file name, not the default name.
  EXPECT_EQ(Parts(w).IniFile->ReadString("Options", "SendToEMailClient", ""), "E-Mail-Empfänger.desktop");
  // No other file was put into the folder.
  EXPECT_FALSE(QFileInfo::exists(SendTo + "/E-Mail-Empfänger"));

  // A stored full name is found again; the other entry chosen is stored whole.
  EXPECT_TRUE(Execute(
      5,
      [](TwNorbelPixaLumeSettings& s) {
        // The full name stored by the last Ok is found again at index 1 before the first entry is
        // chosen.
        EXPECT_EQ(s.cbSendTo->currentIndex(), 1);
        s.cbSendTo->setCurrentIndex(0);
      },
      true));
  EXPECT_EQ(Parts(w).IniFile->ReadString("Options", "SendToEMailClient", ""), "Drucker.desktop");

  // The mail program instead, chosen through the program chooser.
  WriteBytes(Home + "/bin/mailer", "#!/bin/sh\n");
  // The answerer takes the place of the file-open dialog, checks its kind and caption, and returns
  // Ok with the mailer path.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    EXPECT_EQ(r.Kind, TDialogKind::FileOpen);
    EXPECT_EQ(r.Caption, "Programm auswählen");
    return DialogAnswer{mrOk, Home + "/bin/mailer"};
  });
  EXPECT_TRUE(Execute(
      5,
      [&](TwNorbelPixaLumeSettings& s) {
        // Choosing the simple mail program enables its path edit and disables the send-to box.
        ClickBox(s.rbSimpleMail);
        EXPECT_TRUE(s.edSimpleMail->isEnabled());
        EXPECT_FALSE(s.cbSendTo->isEnabled());
        QTest::mouseClick(s.edSimpleMail->Button(), Qt::LeftButton);
        EXPECT_EQ(s.edSimpleMail->text(), Home + "/bin/mailer");
      },
      true));
  EXPECT_TRUE(Parts(w).IniFile->ReadBool("Options", "SimpleEMailClient", false));
  // After Ok the mail controller uses the chosen program's path.
  EXPECT_EQ(w.Mail().GetMailClientPath(), Home + "/bin/mailer");
  // With simple mail stored, page 5 opens with the focus on its radio button; Cancel returns
  // false.
  EXPECT_FALSE(Execute(5, [](TwNorbelPixaLumeSettings& s) { EXPECT_EQ(s.focusWidget(), s.rbSimpleMail); },
                       false));
}

// Every file below the home with its bytes, the thumbnail cache aside.
std::map<QString, QByteArray> HomeFiles(const QString& home) {
  // Files are keyed by absolute path, so an added, removed or changed file shows as a map
  // difference.
  std::map<QString, QByteArray> files;
  // Hidden and system files are included so that dot-files written by the dialog are caught.
  QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.startsWith(home + "/.cache/")) files[path] = ReadBytes(path);
  }
  return files;
}

// Pending events are processed before the snapshot so that work left over from Start is not taken
// for a write by the dialog.
TEST_F(OptionsWindowTest, OpeningTheDialogWritesNothing) {
  Start();
  QCoreApplication::processEvents();
  const std::map<QString, QByteArray> before = HomeFiles(Home);
  // The dialog is opened on page 0 and on the mail page, both closed with Cancel.
  for (int page : {-1, 5})
    EXPECT_FALSE(Execute(page, [](TwNorbelPixaLumeSettings& s) {
      // Our send-to entry is offered, though it is not there yet.
      EXPECT_EQ(s.cbSendTo->itemText(s.cbSendTo->currentIndex()), "E-Mail-Empfänger");
    }, false));
  // Offering the own entry does not create the send-to folder.
  EXPECT_FALSE(QFileInfo::exists(SendTo));
  EXPECT_EQ(HomeFiles(Home), before);
}

// With no send-to files the own entry is the only one offered, and Ok with it chosen stores its
// name and points the mail controller into the send-to folder.
TEST_F(OptionsWindowTest, EmptySendToFolderOffersOurOwnEntry) {
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_TRUE(Execute(
      5,
      [](TwNorbelPixaLumeSettings& s) {
        EXPECT_EQ(s.FSendToFiles, QStringList{"E-Mail-Empfänger"});
        EXPECT_EQ(s.cbSendTo->currentIndex(), 0);
      },
      true));
  EXPECT_EQ(Parts(w).IniFile->ReadString("Options", "SendToEMailClient", ""), "E-Mail-Empfänger");
  EXPECT_EQ(w.Mail().GetMailClientPath(), SendTo + "/E-Mail-Empfänger");
  // "Ok" with it chosen installs it.
  EXPECT_TRUE(QFileInfo(SendTo + "/E-Mail-Empfänger").isExecutable());
}

// Moves and deletions act on the selected bookmark only, and neither buttons nor Shift+arrow keys
// move an entry past the first or last row.
TEST_F(OptionsWindowTest, BookmarksMoveWithButtonsAndKeysButNotPastTheEnds) {
  TwNorbelPixaLumeMain& w = Start();
  w.BookmarkControl().Bookmarks = QStringList{"/a", "/b", "/c"};
  EXPECT_TRUE(Execute(
      3,
      [](TwNorbelPixaLumeSettings& s) {
        QListWidget* lb = s.lbBookmarks;
        // Nothing selected: only nothing to do.
        EXPECT_FALSE(s.btBookmarkDown->isEnabled());
        EXPECT_FALSE(s.btBookmarkUp->isEnabled());
        EXPECT_FALSE(s.btDeleteBookmark->isEnabled());
        // With nothing selected, Shift+Down and Delete leave the list as it is.
        QTest::keyClick(lb, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(lb, Qt::Key_Delete);
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/b", "/c"}));
        // The first one up, the last one down: no change.
        ClickItem(lb, 0);
        EXPECT_FALSE(s.btBookmarkUp->isEnabled());
        EXPECT_TRUE(s.btBookmarkDown->isEnabled());
        QTest::keyClick(lb, Qt::Key_Up, Qt::ShiftModifier);
        // Calling MoveBookmarkUp directly on the first row also does nothing, not just the
        // disabled button.
        s.MoveBookmarkUp();
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/b", "/c"}));
        ClickItem(lb, 2);
        EXPECT_FALSE(s.btBookmarkDown->isEnabled());
        QTest::keyClick(lb, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/b", "/c"}));
        // The last one up by button, then by Shift+Up, staying selected.
        QTest::mouseClick(s.btBookmarkUp, Qt::LeftButton);
        // "/c" moves from row 2 to row 1, and Shift+Up then takes it to row 0 with its selection
        // kept.
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/c", "/b"}));
        QTest::keyClick(lb, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EQ(Texts(lb), QStringList({"/c", "/a", "/b"}));
        EXPECT_EQ(lb->selectedItems().value(0)->text(), "/c");
        EXPECT_FALSE(s.btBookmarkUp->isEnabled());
        // Del with a modifier deletes too; Ctrl+click takes the selection away.
        QTest::mouseClick(s.btBookmarkDown, Qt::LeftButton);
        // The down button first gives "/a", "/c", "/b" with "/c" selected, then Ctrl+Del removes
        // "/c", leaving "/a" and "/b".
        QTest::keyClick(lb, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/b"}));
        ClickItem(lb, 0);
        // A Ctrl+click on the selected row takes the selection away, which disables the move
        // buttons again.
        ClickItem(lb, 0, Qt::ControlModifier);
        EXPECT_TRUE(lb->selectedItems().isEmpty());
        EXPECT_FALSE(s.btBookmarkDown->isEnabled());
        QTest::keyClick(lb, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(Texts(lb), QStringList({"/a", "/b"}));
      },
      true));
  // Ok copies the list back and the Bookmarks section of the ini then holds two entries.
  EXPECT_EQ(w.BookmarkControl().Bookmarks, QStringList({"/a", "/b"}));
  EXPECT_EQ(Parts(w).IniFile->ReadSection("Bookmarks").size(), 2);
}

// Tools are kept in FTools as "title|program|parameters" strings beside the list of titles, and
// both must stay in step through every edit.
TEST_F(OptionsWindowTest, ToolsAreAddedChangedMovedAndStoredWholly) {
  TwNorbelPixaLumeMain& w = Start();
  w.BookmarkControl().Tools = QStringList{"Gimp|/usr/bin/gimp|%a"};
  // The script answers the two refusal messages with Ok and records them for the checks at the
  // end.
  TDialogScript messages({DialogAnswer{mrOk}, DialogAnswer{mrOk}});
  EXPECT_TRUE(Execute(
      4,
      [](TwNorbelPixaLumeSettings& s) {
        EXPECT_EQ(Texts(s.lbTools), QStringList{"Gimp"});
        EXPECT_EQ(s.edToolTitle->text(), "");
        EXPECT_FALSE(s.btChangeTool->isEnabled());
        QTest::keyClicks(s.edToolTitle, "Bild");
        QTest::keyClicks(s.edToolCommand, "/usr/bin/view");
        // The quoted current file from the placeholder menu.
        QTimer::singleShot(0, [&s] {
          // The timer fires while the placeholder menu is open after the button click; it picks
          // the current-file entry and closes the menu.
          EXPECT_TRUE(s.pmParams->isVisible());
          s.AktuelleDatei1->trigger();
          s.pmParams->close();
        });
        QTest::mouseClick(s.edToolParams->Button(), Qt::LeftButton);
        // The parameter text is waited for, up to 10 s, because the menu entry's text arrives
        // through the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&s] { return !s.edToolParams->text().isEmpty(); }, 10000));
        EXPECT_EQ(s.edToolParams->text(), "\"%f\"");
        // The new tool is appended and selected; as the last row it cannot move down.
        QTest::mouseClick(s.btNewTool, Qt::LeftButton);
        EXPECT_EQ(Texts(s.lbTools), QStringList({"Gimp", "Bild"}));
        EXPECT_EQ(s.FTools.value(1), "Bild|/usr/bin/view|\"%f\"");
        EXPECT_EQ(s.lbTools->selectedItems().value(0)->text(), "Bild");
        EXPECT_FALSE(s.btToolDown->isEnabled());

        // A "|" in the title or the program is refused with a message.
        s.edToolTitle->setText("A|B");
        // New with a "|" in the title is refused and brings the first message.
        QTest::mouseClick(s.btNewTool, Qt::LeftButton);
        s.edToolTitle->setText("Ansicht");
        s.edToolCommand->setText("/usr/bin/x|y");
        // Change with a "|" in the program is refused and brings the second message.
        QTest::mouseClick(s.btChangeTool, Qt::LeftButton);
        EXPECT_EQ(s.FTools, QStringList({"Gimp|/usr/bin/gimp|%a", "Bild|/usr/bin/view|\"%f\""}));
        // Parameters may hold a "|" of a shell pipe... but change the program.
        s.edToolCommand->setText("/usr/bin/eog");
        // Change replaces the selected entry at index 1 and keeps its parameters "\"%f\"".
        QTest::mouseClick(s.btChangeTool, Qt::LeftButton);
        EXPECT_EQ(s.FTools.value(1), "Ansicht|/usr/bin/eog|\"%f\"");
        EXPECT_EQ(s.lbTools->item(1)->text(), "Ansicht");

        // Moves keep FTools and the list in step; the first stays first.
        QTest::keyClick(s.lbTools, Qt::Key_Up, Qt::ShiftModifier);
        // Shift+Up swapped FTools too, and the edit fields still show the selected tool.
        EXPECT_EQ(Texts(s.lbTools), QStringList({"Ansicht", "Gimp"}));
        EXPECT_EQ(s.FTools.value(0), "Ansicht|/usr/bin/eog|\"%f\"");
        EXPECT_EQ(s.edToolCommand->text(), "/usr/bin/eog");
        QTest::mouseClick(s.btToolUp, Qt::LeftButton);
        // Neither the up button nor a direct MoveToolUp moves the first tool.
        s.MoveToolUp();
        EXPECT_EQ(Texts(s.lbTools), QStringList({"Ansicht", "Gimp"}));
        ClickItem(s.lbTools, 1);
        EXPECT_EQ(s.edToolTitle->text(), "Gimp");
        // Shift+Down on the last row changes nothing.
        QTest::keyClick(s.lbTools, Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(s.FTools.value(1), "Gimp|/usr/bin/gimp|%a");
        // Deleting Gimp leaves only Ansicht in FTools.
        QTest::mouseClick(s.btDeleteTool, Qt::LeftButton);
        EXPECT_EQ(s.FTools, QStringList{"Ansicht|/usr/bin/eog|\"%f\""});
        // Nothing is selected after a deletion, so a second Del deletes nothing.
        EXPECT_EQ(s.edToolTitle->text(), "");
        // Del without a selection leaves the single tool in place.
        QTest::keyClick(s.lbTools, Qt::Key_Delete);
        EXPECT_EQ(s.FTools.size(), 1);
      },
      true));
  // Exactly two messages were shown, one per refusal, and the first names the forbidden "|".
  ASSERT_EQ(messages.Requests().size(), 2u);
  EXPECT_TRUE(messages.Requests()[0].Text.contains("\"|\""));
  EXPECT_EQ(w.BookmarkControl().Tools, QStringList{"Ansicht|/usr/bin/eog|\"%f\""});
  // The tool is stored under key "0" of the Tools section, all three parts joined.
  EXPECT_EQ(Parts(w).IniFile->ReadString("Tools", "0", ""), "Ansicht|/usr/bin/eog|\"%f\"");
}

// Another program's type is registered for ".bmp" and ".png" so it can be proven that ticking JPEG
// changes nothing of it.
TEST_F(OptionsWindowTest, TickingOnlyJpegLeavesAnotherProgramsTypesAlone) {
  Start();
  TkxAssociate other;
  other.SetKeyName("Andere.Bilder");
  other.SetTypeName("Bild von anderswo");
  other.SetIconPath("/usr/bin/andere");
  other.SetShell("/usr/bin/andere \"%1\"");
  other.RegisterType();
  other.Associate(".bmp");
  other.Associate(".png");
  const QStringList othersBefore = other.GetAssociatedExtensions();
  ASSERT_EQ(othersBefore.size(), 2);
  // The default value of the ".bmp" key is kept to compare against after the dialog's Ok.
  TRegistry reg(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(reg.OpenKey(".bmp", false));
  const QString bmpType = reg.ReadString("");
  reg.CloseKey();

  // Opening and Ok without touching the page changes no association.
  const QByteArray untouched = ReadBytes(Registry);
  // Ok on an untouched file type page writes nothing into the registry file.
  EXPECT_TRUE(Execute(6, [](TwNorbelPixaLumeSettings&) {}, true));
  EXPECT_EQ(ReadBytes(Registry), untouched);

  EXPECT_TRUE(Execute(
      6,
      [](TwNorbelPixaLumeSettings& s) {
        // All three file types start unticked, because only the other program holds associations.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.lbFileTypes->item(i)->checkState(), Qt::Unchecked);
        ClickItem(s.lbFileTypes, 0);
        QTest::keyClick(s.lbFileTypes, Qt::Key_Space);
        // Ticking the first item counts as a change, so Ok writes associations.
        EXPECT_TRUE(s.FileTypesChanged());
      },
      true));
  QStringList ours = Settings->FAssociate->GetAssociatedExtensions();
  ours.sort();
  // Ticking JPEG associates both ".jpg" and ".jpeg" with this program.
  EXPECT_EQ(ours, QStringList({".jpeg", ".jpg"}));
  EXPECT_EQ(other.GetAssociatedExtensions(), othersBefore);
  EXPECT_EQ(Settings->FAssociate->Icon(), 0);
  // Our type key is registered with its type name as default value.
  ASSERT_TRUE(reg.OpenKey("norbelPixaLume.JPG", false));
  EXPECT_EQ(reg.ReadString(""), "norbelPixaLume-JPEG-Datei");
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey(".bmp", false));
  // ".bmp" still points to the other program's type.
  EXPECT_EQ(reg.ReadString(""), bmpType);
  reg.CloseKey();

  // The next opening shows the JPEG type ticked from the associations; unticking takes it back.
  EXPECT_TRUE(Execute(
      6,
      [](TwNorbelPixaLumeSettings& s) {
        // On reopening the tick comes from the existing associations and by itself counts as no
        // change.
        EXPECT_EQ(s.lbFileTypes->item(0)->checkState(), Qt::Checked);
        EXPECT_FALSE(s.FileTypesChanged());
        ClickItem(s.lbFileTypes, 0);
        QTest::keyClick(s.lbFileTypes, Qt::Key_Space);
      },
      true));
  // Unticking removes both JPEG extensions while the other program's associations stay as they
  // were.
  EXPECT_TRUE(Settings->FAssociate->GetAssociatedExtensions().isEmpty());
  EXPECT_EQ(other.GetAssociatedExtensions(), othersBefore);
}

}  // namespace
