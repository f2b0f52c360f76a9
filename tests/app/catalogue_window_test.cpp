// The main window's catalogue wiring: the start-up scan, the scan on folder
// change, the command "Verzeichnis katalogisieren" and a damaged catalogue.
#include "dialog_seam.h"
#include "hidden_file.h"
#include "ini_file.h"
#include "main_window.h"
#include "shell_file_list.h"
#include "shell_folder_tree.h"
#include "sandbox_home.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <memory>
#include <vector>

namespace {

class CatalogueWindowTest : public SandboxHomeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp());
    Photos = Home + "/Fotos";
    Other = Home + "/Andere";
    Empty = Home + "/Leer";
    for (const QString& f : {Photos, Other, Empty}) QDir().mkpath(f);
    MakePhoto(Photos + "/a.png");
    MakePhoto(Photos + "/b.png");
    MakePhoto(Other + "/c.png");
    QFile note(Empty + "/notiz.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("kein Foto");
    note.close();
  }
  void TearDown() override {
    Window.reset();
  }

  static void MakePhoto(const QString& path) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(path, "PNG"));
  }
  void Start(bool scanOnFolderChange) {
    WriteIni("[Options]\nPath=" + Photos.toUtf8() + "\nCatFolderChange=" + (scanOnFolderChange ? "1" : "0") + "\n");
    Window = std::make_unique<TwNorbelPixaLumeMain>();
    Window->show();
    QCoreApplication::processEvents();
  }
  // Lets the file list's watcher and timers run for a while.
  static void Settle(int ms = 600) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QStringList RecordNames() {
    QStringList names;
    if (!Window->OpenCatalogue(false)) return names;
    Window->Catalogue().Walk([&](CatalogueTable&) {
      names << Window->Catalogue().ReadFileName();
      return false;
    });
    Window->CloseCatalogue();
    return names;
  }
  static QByteArray Hash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }

  QString Photos, Other, Empty;
  std::unique_ptr<TwNorbelPixaLumeMain> Window;
};

TEST_F(CatalogueWindowTest, CommandCataloguesTheShownFolder) {
  Start(false);
  TwNorbelPixaLumeMain& w = *Window;
  ASSERT_EQ(w.GetCurrentFolder(), Photos);
  EXPECT_EQ(w.GetCatalogueFileName(), Photos + "/kxpxlum.abs");
  EXPECT_EQ(w.dbFotos->DatabaseName(), "FOTODATA");
  EXPECT_EQ(w.dbCopy->DatabaseName(), "COPYDATA");
  EXPECT_EQ(w.tblFotos->TableName(), "FOTOS");
  EXPECT_EQ(w.tblCopy->TableName(), "FOTOS");
  Settle();
  EXPECT_FALSE(QFileInfo::exists(Photos + "/kxpxlum.abs"));  // the option is off

  EXPECT_TRUE(w.acDbAddFolder->isEnabled());
  EXPECT_EQ(w.acDbAddFolder->text(), "&Verzeichnis katalogisieren");
  EXPECT_EQ(w.acDbAddFolder->statusTip(), QString::fromUtf8("Fügt alle Dateien des aktuellen Verzeichnisses in den Katalog ein"));
  w.acDbAddFolder->trigger();
  ASSERT_TRUE(QFileInfo::exists(Photos + "/kxpxlum.abs"));
  EXPECT_TRUE(IsMarkedHidden(Photos + "/kxpxlum.abs"));
  EXPECT_FALSE(w.dbFotos->Connected());
  EXPECT_EQ(RecordNames(), QStringList({"a.png", "b.png"}));

  // A photo deleted outside: the next run of the command drops its record.
  ASSERT_TRUE(QFile::remove(Photos + "/a.png"));
  w.lvFiles->rebuild();
  w.acDbAddFolder->trigger();
  EXPECT_EQ(RecordNames(), QStringList({"b.png"}));
}

TEST_F(CatalogueWindowTest, ScansAtStartAndOnFolderChangeWhenAsked) {
  Start(true);
  TwNorbelPixaLumeMain& w = *Window;
  EXPECT_EQ(RecordNames(), QStringList({"a.png", "b.png"}));

  ASSERT_TRUE(w.tvFolders->browseTo(Other));
  QCoreApplication::processEvents();
  ASSERT_EQ(w.lvFiles->folder(), Other);
  EXPECT_TRUE(QFileInfo::exists(Other + "/kxpxlum.abs"));
  EXPECT_EQ(RecordNames(), QStringList({"c.png"}));

  // A folder without photos gets no catalogue.
  ASSERT_TRUE(w.tvFolders->browseTo(Empty));
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(Empty + "/kxpxlum.abs"));

  // Back in a catalogued folder, the scans the watcher sets off come to rest:
  // the catalogue is not written again and again.
  ASSERT_TRUE(w.tvFolders->browseTo(Photos));
  Settle();
  const QByteArray settled = Hash(Photos + "/kxpxlum.abs");
  const QDateTime written = QFileInfo(Photos + "/kxpxlum.abs").lastModified();
  Settle();
  EXPECT_EQ(Hash(Photos + "/kxpxlum.abs"), settled);
  EXPECT_EQ(QFileInfo(Photos + "/kxpxlum.abs").lastModified(), written);

  // With the option off, a folder change scans nothing.
  w.cbScanFolderChange->setChecked(false);
  MakePhoto(Other + "/d.png");
  ASSERT_TRUE(w.tvFolders->browseTo(Other));
  Settle(300);
  EXPECT_EQ(RecordNames(), QStringList({"c.png"}));
}

TEST_F(CatalogueWindowTest, DamagedCatalogueIsReportedOnceInTheMessagePanel) {
  const QByteArray junk("kein Katalog, nur Text\n");
  {
    QFile f(Photos + "/kxpxlum.abs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
  }
  TDialogScript dialogs({}, mrOk);
  Start(true);
  ASSERT_NE(Window, nullptr);
  Settle();
  // Away and back again: the scans of both visits stay quiet.
  ASSERT_TRUE(Window->tvFolders->browseTo(Other));
  Settle(200);
  ASSERT_TRUE(Window->tvFolders->browseTo(Photos));
  Settle(200);
  EXPECT_TRUE(dialogs.Requests().empty());  // no box at all
  int lines = 0;
  for (const QString& line : Window->Messages())
    if (line.startsWith("Der Katalog " + Photos + "/kxpxlum.abs kann nicht gelesen werden")) ++lines;
  EXPECT_EQ(lines, 1) << Window->Messages().join("\n").toStdString();
  EXPECT_FALSE(Window->dbFotos->Connected());
  QFile f(Photos + "/kxpxlum.abs");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), junk);
}

}  // namespace
