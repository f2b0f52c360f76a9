// The order commands through the main window's actions and shortcuts, the
// dialogs answered through the seam.
#include "app/core/print_orders.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "app/orders_controller.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/mf_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Each test starts from a window open on a folder of two small images, both selected, with the
// order folder field pointing at Base, which does not exist until an order makes it.
class OrdersWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    // The sandbox must be fully set up before Home is used below, so a fatal failure there stops
    // SetUp at once.
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = MakeFolder("Fotos");
    Base = Home + "/Bestellung";
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    for (const char* n : {"a.jpg", "b.png"}) ASSERT_TRUE(image.save(Photos + "/" + n));

    Window = OpenWindowOn(Photos);
    // Selecting all makes both photos the selection that every order command copies.
    Window->findChild<QAction*>("acSelectAll")->trigger();
    Parts(*Window).edOrderFolder->SetText(Base);
  }

  void TearDown() override {
    Window.reset();
  }

  // Lists only the files in the folder, sorted by name, so order subfolders and the folder's own
  // entries are not counted.
  QStringList Names(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
  // Returns the newest entry of the message list, or an empty string while the list is empty.
  QString LastMessage() const {
    return Parts(*Window).lbMessages->count() ? Parts(*Window).lbMessages->item(Parts(*Window).lbMessages->count() - 1)->text() : QString();
  }

  QString Photos, Base;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(OrdersWindowTest, OrderActionsAndShortcutCopyTheSelection) {
  ASSERT_EQ(Window->SelectedPaths().size(), 2);
  // Any dialog that does come would be answered with mrNo; the empty request list at the end shows
  // that none came.
  TDialogScript script({}, mrNo);
  ASSERT_TRUE(Window->Orders().acOrder2->isEnabled());
  Window->Orders().acOrder2->trigger();
  EXPECT_EQ(Names(Base + "/2").size(), 2);
  EXPECT_EQ(LastMessage(), "2 Dateien bestellt.");
  EXPECT_EQ(Window->StatusText(), "2 Dateien bestellt.");
  // The base folder is stored with a trailing slash once it has been examined, which is why the
  // later Ctrl+1 order asks nothing.
  EXPECT_EQ(Window->Orders().FCheckedOrderFolder, Base + "/");

  QWidget* view = Parts(*Window).lvFiles->currentView();
  view->setFocus();
  // Ctrl+1 on the focused file view orders one print of each selected file into Base/1.
  QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
  EXPECT_EQ(Names(Base + "/1").size(), 2);
  EXPECT_TRUE(script.Requests().empty());  // the base folder was examined in this run
}

// A new user's first order: the default order folder is a folder of its own
// in the pictures folder, made by the order, and no question comes, however
// full the pictures folder is.
TEST_F(OrdersWindowTest, TheDefaultOrderFolderIsAFolderOfItsOwn) {
  Window.reset();
  // Removing the settings file before reopening makes the window start as if for the first time,
  // without a saved order folder.
  ASSERT_TRUE(QFile::remove(IniPath));  // a first start
  const QString pictures = Home + "/Pictures";
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(pictures + "/schon_da.jpg"));
  QDir(pictures).mkpath("Urlaub/1");
  ASSERT_TRUE(image.save(pictures + "/Urlaub/1/strand.jpg"));
  Window = OpenWindowOn(Photos);
  const QString folder = pictures + "/Bestellungen";
  EXPECT_EQ(Parts(*Window).edOrderFolder->Text(), folder);
  // The default folder is only named at start; the first order creates it.
  EXPECT_FALSE(QFileInfo::exists(folder));

  QWidget* view = Parts(*Window).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  // The script is set only after Ctrl+A has selected both files, so it covers just the order.
  TDialogScript script({}, mrNo);
  QTest::keyClick(view, Qt::Key_1, Qt::ControlModifier);
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_EQ(Names(folder + "/1").size(), 2);
  // Of the pictures folder's entries, only Bestellungen is new; the photo and subfolder already
  // there are left as they were.
  EXPECT_EQ(QDir(pictures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"Bestellungen", "schon_da.jpg", "Urlaub"}));
}

TEST_F(OrdersWindowTest, NumberPromptOrdersOnOkOnly) {
  {
    // Cancelling the number prompt must create nothing; the prompt's field starts at 1.
    TDialogScript script({DialogAnswer(mrCancel)});
    Window->Orders().acOrderN->trigger();
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Kind, TDialogKind::InputInteger);
    EXPECT_EQ(script.Requests()[0].Headline, "Bestellen von Abzügen");
    EXPECT_EQ(script.Requests()[0].Text, "Geben Sie die gewünschte Anzahl ein.");
    EXPECT_EQ(script.Requests()[0].FieldLabel, "Anzahl Abzüge");
    EXPECT_EQ(script.Requests()[0].FieldText, "1");
  }
  EXPECT_FALSE(QFileInfo::exists(Base));
  {
    // The second request is the message that follows the prompt.
    TDialogScript script({DialogAnswer(mrOk, QStringLiteral("0"))});
    Window->Orders().acOrderN->trigger();
    ASSERT_EQ(script.Requests().size(), 2u);  // below 1: no order, and a message says so
    EXPECT_EQ(script.Requests()[1].Headline, "Keine Abzüge bestellt.");
    EXPECT_EQ(script.Requests()[1].Text,
              "Die Anzahl der Abzüge muss mindestens 1 sein; 0 Abzüge werden nicht bestellt.");
    EXPECT_EQ(script.Requests()[1].Kind, TDialogKind::Message);
  }
  EXPECT_FALSE(QFileInfo::exists(Base));
  // The number entered becomes the name of the order subfolder, here 12.
  TDialogScript script({DialogAnswer(mrOk, QStringLiteral("12"))});
  Window->Orders().acOrderN->trigger();
  EXPECT_EQ(Names(Base + "/12").size(), 2);
}

TEST_F(OrdersWindowTest, LeftoverQuestionLeadsToTheCleanUp) {
  Window->Orders().acOrder3->trigger();
  ASSERT_EQ(Names(Base + "/3").size(), 2);
  // Clearing the checked folder makes the next order examine Base again and find the leftover
  // order 3.
  Window->Orders().FCheckedOrderFolder.clear();  // as in a new run
  // The first yes agrees to clean up the leftovers, the second confirms the deletion; afterwards
  // order 3 is gone and order 1 is made.
  TDialogScript script({DialogAnswer(mrYes), DialogAnswer(mrYes)});
  Window->Orders().acOrder1->trigger();
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(script.Requests()[0].Headline, "Bestellverzeichnis ist nicht leer.");
  EXPECT_EQ(script.Requests()[1].Headline, "Achtung - Dateien werden gelöscht!");
  EXPECT_FALSE(QFileInfo::exists(Base + "/3"));
  EXPECT_EQ(Names(Base + "/1").size(), 2);

  TDialogScript clear({DialogAnswer(mrYes)});
  // Clearing the orders removes the order subfolders but keeps Base itself.
  Window->Orders().acClearOrders->trigger();
  EXPECT_FALSE(QFileInfo::exists(Base + "/1"));
  EXPECT_TRUE(QFileInfo::exists(Base));
  // The last message reports deleting the second file, whose name in the order folder begins with
  // 0002_.
  EXPECT_TRUE(LastMessage().startsWith("Lösche " + Base + "/1/0002_"));
}

}  // namespace
