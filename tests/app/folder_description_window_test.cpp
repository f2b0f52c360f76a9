// Folder descriptions in the main window: the label of "Aktuelles
// Verzeichnis", the tree's node texts, the editor with its failures, and
// removable media.
#include "app/folder_description_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Writes exactly these bytes. If the open fails, the ASSERT leaves only this helper, and the test
// goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Gives the permission and special bits only (mask 07777), or 0 when stat fails.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Builds on SandboxHomeTest's Home folder and MakeFolder. Each test opens at most one main window
// at a time through Start, and TearDown destroys it.
class FolderDescriptionWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    for (const char* d : {"Fotos", "Stick/DCIM"}) MakeFolder(d);
    Fotos = Home + "/Fotos";
    // A mount table in which Home/Stick is a removable stick.
    QDir(Home).mkpath("sys/devices/sdq/sdq1");
    WriteBytes(Home + "/sys/devices/sdq/removable", "1\n");
    WriteBytes(Home + "/sys/devices/sdq/sdq1/partition", "1\n");
    QFile::link(Home + "/sys/devices/sdq/sdq1", Home + "/sys/sdq1");
    // Mount 40 puts Home + "/Stick" on /dev/sdq1, which the sys tree above marks removable; the
    // root's sda2 has no entry in that tree.
    WriteBytes(Home + "/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n40 22 8:1 / " + Home.toUtf8() +
                                        "/Stick rw - vfat /dev/sdq1 rw\n");
    // The tables are set on the controller class, not on one window, so TearDown clears them to
    // keep them out of later tests.
    TFolderDescriptionController::SetRemovableMediaTables(Home + "/mountinfo", Home + "/sys");
  }
  void TearDown() override {
    // The window is destroyed before the tables are cleared and before Fotos gets its mode back.
    Window.reset();
    TFolderDescriptionController::SetRemovableMediaTables({}, {});
    ::chmod(QFile::encodeName(Fotos).constData(), 0755);
  }

  // Each call replaces any earlier window with a new one. processEvents lets the shown window
  // handle its pending events before the tree browses, and a failed browse is recorded without
  // stopping the test.
  TwNorbelPixaLumeMain& Start(const QString& folder) {
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    Window->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Parts(*Window).tvFolders->browseTo(folder));
    return *Window;
  }
  // A path the tree has not loaded gives an invalid index, whose data is an empty string.
  QString NodeText(const QString& folder) {
    return Parts(*Window).tvFolders->indexOfPath(folder).data(Qt::DisplayRole).toString();
  }
  // The folder's node once the tree has read its parent.
  QString WaitedNodeText(const QString& folder) {
    // Polls for up to 3000 ms until the tree has an index for the folder; on timeout the
    // expectation fails and the empty text is returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Parts(*Window).tvFolders->indexOfPath(folder).isValid(); }, 3000));
    return NodeText(folder);
  }

  QString Fotos;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(FolderDescriptionWindowTest, LabelAndTreeShowTheDescriptionOrTheName) {
  TwNorbelPixaLumeMain& w = Start(Fotos);
  // With no description, the bar stays hidden and the bold label shows the folder's own name.
  EXPECT_TRUE(Parts(w).tbFolder->isHidden());
  EXPECT_TRUE(Parts(w).txFolderDescription->font().bold());
  EXPECT_EQ(Parts(w).txFolderDescription->text(), "Fotos");
  EXPECT_EQ(WaitedNodeText(Fotos), "Fotos");

  WriteBytes(Fotos + "/Desktop.ini", "[.ShellClassInfo]\r\nInfoTip=Urlaub 2004\r\n");
  // Browsing away and back makes the label read the file written after the window opened.
  Parts(w).tvFolders->browseTo(Home + "/Pictures");
  Parts(w).tvFolders->browseTo(Fotos);
  EXPECT_EQ(Parts(w).txFolderDescription->text(), "Urlaub 2004");
  EXPECT_EQ(w.FolderDescriptions().ReadFolderDescription(Fotos), "Urlaub 2004");
  // A node with a description shows the name followed by the description in parentheses; a node
  // without one shows the name only.
  EXPECT_EQ(NodeText(Fotos), "Fotos (Urlaub 2004)");
  EXPECT_EQ(NodeText(Home + "/Pictures"), "Pictures");

  // A Windows-1252 file with umlauts, named in lower case.
  QFile::remove(Fotos + "/Desktop.ini");
  WriteBytes(Fotos + "/desktop.ini", "[.ShellClassInfo]\r\nInfoTip=Gr\xFC\xDF" "e aus M\xFCnchen\r\n");
  // The refresh reads the new lower-case file without browsing away. The literal above is split
  // after \xDF so that the 'e' does not join the hex escape.
  w.FolderDescriptions().RefreshFolderDescription();
  EXPECT_EQ(Parts(w).txFolderDescription->text(), QString::fromUtf8("Grüße aus München"));
  EXPECT_EQ(NodeText(Fotos), QString::fromUtf8("Fotos (Grüße aus München)"));

  // The bar is shown and hidden by its action.
  w.LayoutControl().acViewFolderDescription->trigger();
  EXPECT_FALSE(Parts(w).tbFolder->isHidden());
  EXPECT_EQ(Parts(w).tbFolder->allowedAreas(), Qt::TopToolBarArea | Qt::BottomToolBarArea);
}

TEST_F(FolderDescriptionWindowTest, TwoEditsInARowThenAnEmptyText) {
  TwNorbelPixaLumeMain& w = Start(Fotos);
  // The scripted answers are used in order, one per dialog: two accepted texts, one cancel, then
  // an accepted empty text.
  TDialogScript answers({DialogAnswer{mrOk, QString("Urlaub 2004")}, DialogAnswer{mrOk, QString::fromUtf8("Köln")},
                         DialogAnswer{mrCancel, QString("verworfen")}, DialogAnswer{mrOk, QString("")}});
  w.FolderDescriptions().acFolderDescription->trigger();
  EXPECT_EQ(Parts(w).txFolderDescription->text(), "Urlaub 2004");
  // The first edit creates Desktop.ini with no write bits, so the second edit has to write over a
  // read-only file.
  EXPECT_EQ(ModeOf(Fotos + "/Desktop.ini") & 0222, 0u);
  w.FolderDescriptions().acFolderDescription->trigger();
  EXPECT_EQ(Parts(w).txFolderDescription->text(), QString::fromUtf8("Köln"));
  EXPECT_EQ(WaitedNodeText(Fotos), QString::fromUtf8("Fotos (Köln)"));
  w.FolderDescriptions().acFolderDescription->trigger();
  // The cancelled dialog leaves the label at the last stored text.
  EXPECT_EQ(Parts(w).txFolderDescription->text(), QString::fromUtf8("Köln"));
  w.FolderDescriptions().acFolderDescription->trigger();
  // An empty text brings back the folder's name in the label and a node text without parentheses.
  EXPECT_EQ(Parts(w).txFolderDescription->text(), "Fotos");
  EXPECT_EQ(NodeText(Fotos), "Fotos");

  ASSERT_EQ(answers.Requests().size(), 4u);
  // Request 1 belongs to the second edit, so its field holds the description stored by the first
  // edit.
  const DialogRequest& r = answers.Requests()[1];
  EXPECT_EQ(r.Kind, TDialogKind::InputText);
  EXPECT_EQ(r.Headline, "Verzeichnisbeschreibung bearbeiten");
  EXPECT_EQ(r.Text, "Bearbeiten Sie die Beschreibung des aktuellen Verzeichnisses.");
  EXPECT_EQ(r.FieldLabel, "Bezeichnung");
  EXPECT_EQ(r.FieldText, "Urlaub 2004");
  EXPECT_TRUE(w.FolderDescriptions().acFolderDescription->isEnabled());
}

TEST_F(FolderDescriptionWindowTest, FailedWriteOnReadOnlyFolderShowsOneErrorAndKeepsTheLabel) {
  // The superuser writes into any folder of ours; /proc/1 refuses everybody.
  const bool superuser = ::geteuid() == 0;
  const QString folder = superuser ? QStringLiteral("/proc/1") : Fotos;
  if (!superuser) {
    WriteBytes(Fotos + "/Desktop.ini", "[.ShellClassInfo]\r\nInfoTip=alt\r\n");
    ::chmod(QFile::encodeName(Fotos + "/Desktop.ini").constData(), 0444);
  }
  TwNorbelPixaLumeMain& w = Start(folder);
  ASSERT_EQ(Parts(w).tvFolders->selectedPath(), folder);
  const QString label = Parts(w).txFolderDescription->text();
  // As superuser the folder is /proc/1, which has no description, so the label shows its name "1".
  EXPECT_EQ(label, superuser ? "1" : "alt");
  // The folder becomes 0555 only after the window has read the label.
  if (!superuser) ::chmod(QFile::encodeName(Fotos).constData(), 0555);
  int errors = 0;
  QString message;
  // Counts the error boxes and answers every other dialog with OK and the text "neu", so the edit
  // dialog always submits.
  TScopedDialogAnswerer answer([&](const DialogRequest& r) {
    if (r.Kind == TDialogKind::ErrorBox) {
      ++errors;
      message = r.Text;
      return DialogAnswer{mrOk};
    }
    return DialogAnswer{mrOk, QString("neu")};
  });
  w.FolderDescriptions().acFolderDescription->trigger();
  // The failed write shows exactly one error box, and its message names the file's full path; the
  // label stays unchanged.
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(message.contains(folder + "/Desktop.ini")) << message.toStdString();
  EXPECT_EQ(Parts(w).txFolderDescription->text(), label);
  if (!superuser) {
    // The file keeps its read-only mode and its old text.
    EXPECT_EQ(ModeOf(Fotos + "/Desktop.ini"), 0444u);
    EXPECT_EQ(w.FolderDescriptions().ReadFolderDescription(Fotos), "alt");
  }
}

TEST_F(FolderDescriptionWindowTest, RemovableMediaShowTheirDescriptionOnlyInTheLabel) {
  const QString dcim = Home + "/Stick/DCIM";
  WriteBytes(dcim + "/Desktop.ini", "[.ShellClassInfo]\r\nInfoTip=Kamera\r\n");
  WriteBytes(Fotos + "/Desktop.ini", "[.ShellClassInfo]\r\nInfoTip=fest\r\n");
  // Stick/DCIM lies inside the removable mount set up in SetUp, while Fotos is on the fixed root.
  TwNorbelPixaLumeMain& w = Start(dcim);
  EXPECT_EQ(Parts(w).txFolderDescription->text(), "Kamera");
  // The label shows the description, but the tree node of a folder on removable media keeps its
  // plain name.
  EXPECT_EQ(WaitedNodeText(dcim), "DCIM");
  // tvFoldersGetVETText agrees with the node texts: the given name alone for the removable folder,
  // and the name plus description for the fixed one.
  EXPECT_EQ(w.FolderDescriptions().tvFoldersGetVETText(dcim, "DCIM"), "DCIM");
  EXPECT_EQ(w.FolderDescriptions().tvFoldersGetVETText(Fotos, "Fotos"), "Fotos (fest)");
}

}  // namespace
