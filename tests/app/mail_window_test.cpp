// "Als E-Mail senden" through the main window's action: the selection copied
// into the private temporary folder, the send-to entry started with the
// copies, an error shown once, the copies gone with the window.
#include "tests/app/batch_test_support.h"

#include "app/mail_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <unistd.h>

#include <memory>

namespace {

using namespace batch_test;

// Opens the main window on a photo folder inside a sandboxed home and replaces the real mail start
// with a hook that only records the program, its arguments and a count of starts. Each test writes
// photos first, opens the window through Start, then sets mail options in the window's own ini
// file and fires the mail action by trigger, by Ctrl+M or through the send-to menu. The checks
// cover the recorded start, the copies in the per-user private folder, the dialogs caught through
// the dialog seam and the message panel. TearDown removes the hook before the window goes, so a
// later test never reaches this fixture's members.
class MailWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    RegisterImageFormats();
    Photos = MakeFolder("Fotos");
    Private = Home + "/tmp/norbelPixaLume-" + QString::number(::getuid());
    // Returning true makes the controller treat the start as successful, so the copies stay for
    // the test to read; Starts stays 0 whenever a request stops early.
    TMailController::SetMailStartHook([this](const QString& program, const QStringList& arguments) {
      Program = program;
      Arguments = arguments;
      ++Starts;
      return true;
    });
  }

  void TearDown() override {
    TMailController::SetMailStartHook({});
    // Destroying the window runs its clean-up of the mail copies in the private folder.
    Window.reset();
  }

  TwNorbelPixaLumeMain& Start() {
    // The photos must exist before this call so that the file list shows them when the window
    // opens.
    Window = OpenWindowOn(Photos);
    return *Window;
  }

  QString Photos, Private;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
  QString Program;
  QStringList Arguments;
  int Starts = 0;
};

TEST_F(MailWindowTest, CtrlMMailsScaledCopiesThroughTheSendToEntry) {
  MakePhoto(fs::path((Photos + "/a b.jpg").toStdString()), 640, 480);
  MakePhoto(fs::path((Photos + "/c.jpg").toStdString()), 480, 640);
  TwNorbelPixaLumeMain& w = Start();
  EXPECT_TRUE(w.Mail().acMailFiles->isEnabled());
  EXPECT_EQ(w.Mail().acMailFiles->shortcut(), QKeySequence(QStringLiteral("Ctrl+M")));
  EXPECT_EQ(w.Mail().acMailFiles->text(), QStringLiteral("Als E-&Mail senden"));

  // Nothing selected: nothing made, nothing started.
  w.Mail().acMailFiles->trigger();
  // The action was fired before anything was selected, so no start is recorded.
  EXPECT_EQ(Starts, 0);

  // The option is written after the window has opened and still takes effect, because the value is
  // read when the action runs. A stored 1 gives a longer side of 320, so 640x480 becomes 320x240
  // and 480x640 becomes 240x320.
  Parts(w).IniFile->WriteInteger("Options", "EMailSize", 1);
  w.findChild<QAction*>("acSelectAll")->trigger();
  ASSERT_EQ(w.SelectedPaths().size(), 2);
  QWidget* view = Parts(w).lvFiles->currentView();
  // The view takes focus first so that the key press reaches the window and its Ctrl+M shortcut.
  view->setFocus();
  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);

  ASSERT_EQ(Starts, 1);
  // With SimpleEMailClient unset, the default entry "E-Mail-Empfänger" in the user's SendTo folder
  // is written on first use and started with the copies.
  const QString entry = Home + "/.local/share/norbel/SendTo/E-Mail-Empfänger";
  EXPECT_EQ(Program, entry);
  EXPECT_EQ(w.Mail().GetMailClientPath(), entry);
  EXPECT_TRUE(QFileInfo(entry).isExecutable());
  ASSERT_EQ(Arguments.size(), 2);
  std::vector<Size> sizes;
  for (const QString& copy : Arguments) {
    EXPECT_EQ(QFileInfo(copy).absolutePath(), Private);
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("PXL"));
    sizes.push_back(PhotoSize(fs::path(copy.toStdString())));
  }
  // In the order of the selection: a b.jpg, then c.jpg.
  EXPECT_EQ(sizes, (std::vector<Size>{{320, 240}, {240, 320}}));

  // The window's clean-up takes the copies and their reservations.
  Window.reset();
  // Both the copies and their empty .TMP reservations are gone, while the photo itself is left in
  // place.
  EXPECT_TRUE(QDir(Private).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(Photos + "/a b.jpg"));
}

// A damaged photo clicked in the list and mailed scaled: the copy goes, and
// the message panel says that it holds only the readable part.
TEST_F(MailWindowTest, ADamagedPhotoIsNotedInTheMessagePanel) {
  MakePhoto(fs::path((Photos + "/kaputt.jpg").toStdString()), 640, 480);
  Truncate(fs::path((Photos + "/kaputt.jpg").toStdString()));
  MakePhoto(fs::path((Photos + "/gut.jpg").toStdString()), 640, 480);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).IniFile->WriteInteger("Options", "EMailSize", 1);
  ShellFileList* list = Parts(w).lvFiles;
  QAbstractItemView* view = list->currentView();
  const QModelIndex index = view->model()->index(list->rowOf("kaputt.jpg"), 0);
  ASSERT_TRUE(index.isValid());
  view->scrollTo(index);
  // A click on that row alone leaves only the damaged photo selected, as the next assertion
  // checks.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  ASSERT_EQ(w.SelectedPaths(), QStringList{Photos + "/kaputt.jpg"});
  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
  ASSERT_EQ(Starts, 1);
  ASSERT_EQ(Arguments.size(), 1);
  // The truncated 640x480 photo is still scaled to 320x240 from the part that can be read.
  EXPECT_EQ(PhotoSize(fs::path(Arguments[0].toStdString())), (Size{320, 240}));
  EXPECT_EQ(w.Messages(), QStringList{DamagedSourceText(QStringLiteral("kaputt.jpg"))});
}

TEST_F(MailWindowTest, AFailingPhotoIsShownOnceAndNothingStarts) {
  MakePhoto(fs::path((Photos + "/a.jpg").toStdString()), 20, 20);
  WriteBytes(fs::path((Photos + "/b.bmp").toStdString()), "BM not a bitmap");
  TwNorbelPixaLumeMain& w = Start();
  // A stored 2 asks for scaling, and the BMP cannot be scaled, so the whole request fails before
  // any start.
  Parts(w).IniFile->WriteInteger("Options", "EMailSize", 2);
  Parts(w).IniFile->WriteBool("Options", "SimpleEMailClient", true);
  Parts(w).IniFile->WriteString("Options", "MailClientPath", "/opt/Mail Programm/mail");
  EXPECT_EQ(w.Mail().GetMailClientPath(), QStringLiteral("/opt/Mail Programm/mail"));
  w.findChild<QAction*>("acSelectAll")->trigger();
  ASSERT_EQ(w.SelectedPaths().size(), 2);

  std::vector<DialogRequest> shown;
  {
    // The answerer is set up inside a block, so it records only the dialogs raised by this one
    // trigger.
    TScopedDialogAnswerer answer([&](const DialogRequest& r) {
      shown.push_back(r);
      return DialogAnswer{mrOk};
    });
    w.Mail().acMailFiles->trigger();
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Kind, TDialogKind::ErrorBox);
  EXPECT_EQ(Starts, 0);
}

TEST_F(MailWindowTest, NoSendToEntryChosenStopsBeforeAnyCopy) {
  MakePhoto(fs::path((Photos + "/a.jpg").toStdString()), 20, 20);
  TwNorbelPixaLumeMain& w = Start();
  Parts(w).IniFile->WriteBool("Options", "SimpleEMailClient", false);
  // An empty entry name ends the request with the no-send-to-entry error before any copy or SendTo
  // folder is made.
  Parts(w).IniFile->WriteString("Options", "SendToEMailClient", "");
  w.findChild<QAction*>("acSelectAll")->trigger();
  ASSERT_EQ(w.SelectedPaths().size(), 1);
  // The folder is compared with its earlier listing, so the check holds whatever the folder held
  // before.
  const QStringList before = QDir(Private).entryList(QDir::Files);

  TDialogScript script({}, mrOk);
  w.Mail().acMailFiles->trigger();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.contains("Mailversand")) << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(script.Requests()[0].Text.contains("Senden an"));
  EXPECT_EQ(Starts, 0);
  EXPECT_EQ(QDir(Private).entryList(QDir::Files), before);  // no copy was made
  EXPECT_FALSE(QFileInfo::exists(Home + "/.local/share/norbel/SendTo"));
}

// Without a mail program xdg-email ends with status 3 and says so only on
// its error output: the window says it in German, naming what to set up,
// through "Mail" and through "Senden an" > "E-Mail-Empfänger" alike.
TEST_F(MailWindowTest, NoMailProgramIsSaidInGerman) {
  // With the hook cleared, the installed send-to script really runs and calls the fake xdg-email,
  // which is found first on PATH.
  TMailController::SetMailStartHook({});  // the real start
  QFile fake(Home + "/bin/xdg-email");
  ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
  fake.write("#!/bin/sh\necho 'xdg-email: no method available' >&2\nexit 3\n");
  fake.close();
  // The fake needs owner execute rights, or the script could not run it.
  fake.setPermissions(fake.permissions() | QFile::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(Home + "/bin") + ":" + path);
  MakePhoto(fs::path((Photos + "/a.jpg").toStdString()), 20, 20);
  TwNorbelPixaLumeMain& w = Start();
  w.findChild<QAction*>("acSelectAll")->trigger();

  std::vector<DialogRequest> shown;
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    shown.push_back(r);
    return DialogAnswer{mrOk};
  });
  // The report only arrives after the started script ends, so the test polls for it instead of
  // checking right after the key press.
  auto waitForMessage = [&] {
    (void)QTest::qWaitFor([&] { return !shown.empty(); }, 20000);
  };
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_M, Qt::ControlModifier);
  waitForMessage();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Headline, "E-Mail nicht angelegt");
  const QString entry = Home + "/.local/share/norbel/SendTo/E-Mail-Empfänger";
  EXPECT_EQ(shown[0].Text,
            "Es wurde keine E-Mail angelegt: Auf diesem Rechner ist kein Mailprogramm eingerichtet (xdg-email, "
            "gestartet vom Senden-an-Eintrag " + entry + ", endete mit Status 3). Richten Sie in den Einstellungen "
            "des Desktops ein Standard-Mailprogramm ein (etwa Thunderbird oder Evolution) oder wählen Sie in den "
            "Optionen auf der Seite \"Mailversand\" ein Mailprogramm.");
  // The text shown in the dialog is also the newest line in the message panel.
  EXPECT_EQ(w.Messages().value(w.Messages().size() - 1), shown[0].Text);

  shown.clear();
  // The menu is popped up and events are processed so that its entries are listed; it is closed
  // before the first entry is fired.
  Parts(w).tiSendTo->popup(QPoint(10, 10));
  QCoreApplication::processEvents();
  QAction* item = Parts(w).tiSendTo->actions().value(0);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "E-Mail-Empfänger");
  Parts(w).tiSendTo->close();
  item->trigger();
  waitForMessage();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].Text.contains("kein Mailprogramm eingerichtet")) << shown[0].Text.toStdString();
  // Puts PATH back so that later tests no longer see the fake xdg-email.
  qputenv("PATH", path);
}

}  // namespace
