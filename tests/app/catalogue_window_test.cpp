// The main window's catalogue wiring: the start-up scan, the scan on folder
// change, the command "Verzeichnis katalogisieren" running beside the window
// and stopped by Escape or a folder change, and a damaged catalogue.
#include "app/batch_controller.h"
#include "app/catalogue_controller.h"
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "platform/db/hidden_file.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"
#include "tests/app/sandbox_home.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QTest>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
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
    TCatalogueScanRun::SetPhotoHook({});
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
  static bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
  }
  // The scan runs beside the window; its end comes through the event loop.
  bool WaitForScan() {
    return WaitFor([this] { return !Window->CatalogueController().CatalogueScanRunning(); });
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
  EXPECT_EQ(Parts(w).dbFotos->DatabaseName(), "FOTODATA");
  EXPECT_EQ(w.Catalogue().dbCopy.DatabaseName(), "COPYDATA");
  EXPECT_EQ(Parts(w).tblFotos->TableName(), "FOTOS");
  EXPECT_EQ(w.Catalogue().tblCopy.TableName(), "FOTOS");
  Settle();
  EXPECT_FALSE(QFileInfo::exists(Photos + "/kxpxlum.abs"));  // the option is off

  EXPECT_TRUE(w.CatalogueController().acDbAddFolder->isEnabled());
  EXPECT_EQ(w.CatalogueController().acDbAddFolder->text(), "&Verzeichnis katalogisieren");
  EXPECT_EQ(w.CatalogueController().acDbAddFolder->statusTip(), QString::fromUtf8("Fügt alle Dateien des aktuellen Verzeichnisses in den Katalog ein"));
  w.CatalogueController().acDbAddFolder->trigger();
  ASSERT_TRUE(WaitForScan());
  ASSERT_TRUE(QFileInfo::exists(Photos + "/kxpxlum.abs"));
  EXPECT_TRUE(IsMarkedHidden(Photos + "/kxpxlum.abs"));
  EXPECT_FALSE(Parts(w).dbFotos->Connected());
  EXPECT_EQ(RecordNames(), QStringList({"a.png", "b.png"}));

  // A photo deleted outside: the next run of the command drops its record.
  ASSERT_TRUE(QFile::remove(Photos + "/a.png"));
  Parts(w).lvFiles->rebuild();
  w.CatalogueController().acDbAddFolder->trigger();
  ASSERT_TRUE(WaitForScan());
  EXPECT_EQ(RecordNames(), QStringList({"b.png"}));
}

// "Verzeichnis katalogisieren" on a folder of a few hundred photos, each
// held back a little on the worker: the window shows the progress and
// answers keys while the scan runs, with the commands that change files
// off; Escape stops it after a whole record and what it wrote stays; a
// folder change stops it too.
TEST_F(CatalogueWindowTest, CommandRunsBesideTheWindowAndEscapeStopsIt) {
  const QString many = Home + "/Viele";
  QDir().mkpath(many);
  for (int i = 0; i < 300; ++i) {
    const QString to = many + QStringLiteral("/IMG_%1.png").arg(i, 3, 10, QLatin1Char('0'));
    ASSERT_EQ(::link(QFile::encodeName(Photos + "/a.png").constData(), QFile::encodeName(to).constData()), 0);
  }
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizer the window's first paint alone outlasts 300 short
  // holds, and the scan would be over before the window could look.
  static constexpr int kHoldMs = 12;
#else
  static constexpr int kHoldMs = 3;
#endif
  TCatalogueScanRun::SetPhotoHook(
      [](int, const std::atomic<bool>&) { std::this_thread::sleep_for(std::chrono::milliseconds(kHoldMs)); });
  Start(false);
  TwNorbelPixaLumeMain& w = *Window;
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(many));
  ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->folder() == many && Parts(w).lvFiles->count() == 300; }));
  QStringList listed;
  for (int row = 0; row < Parts(w).lvFiles->count(); ++row) listed << Parts(w).lvFiles->item(row).name;
  QWidget* view = Parts(w).lvFiles->currentView();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Home);

  w.CatalogueController().acDbAddFolder->trigger();
  EXPECT_TRUE(w.CatalogueController().CatalogueScanRunning());
  EXPECT_FALSE(w.Batch().acResize->isEnabled());
  EXPECT_FALSE(w.CatalogueController().acDbAddFolder->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return Parts(w).pbFortschritt->value() >= 30; }));
  ASSERT_TRUE(w.CatalogueController().CatalogueScanRunning());
  EXPECT_TRUE(Parts(w).pbFortschritt->isVisible());
  EXPECT_EQ(Parts(w).pbFortschritt->maximum(), 300);
  EXPECT_TRUE(w.StatusText().startsWith("Verarbeite IMG_")) << w.StatusText().toStdString();
  QTest::keyClick(view, Qt::Key_End);
  EXPECT_EQ(Parts(w).lvFiles->focusedRow(), 299);
  ASSERT_TRUE(w.CatalogueController().CatalogueScanRunning());

  const int shown = Parts(w).pbFortschritt->value();
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(w.CatalogueController().CatalogueScanRunning());
  EXPECT_EQ(Parts(w).pbFortschritt->value(), 0);
  EXPECT_TRUE(w.Batch().acResize->isEnabled());
  EXPECT_TRUE(w.CatalogueController().acDbAddFolder->isEnabled());
  QStringList kept = RecordNames();
  EXPECT_GE(kept.size(), shown);
  EXPECT_LT(kept.size(), 300);
  EXPECT_EQ(kept, listed.mid(0, kept.size()));
  EXPECT_EQ(w.StatusText(), QStringLiteral("%1 Dateien verarbeitet.").arg(kept.size()));
  ASSERT_TRUE(w.OpenCatalogue(false));
  w.Catalogue().Walk([&](CatalogueTable&) {
    EXPECT_GT(w.Catalogue().ReadDateTime(), 1.0) << w.Catalogue().ReadFileName().toStdString();
    return false;
  });
  w.CloseCatalogue();

  // Again, and the folder changes meanwhile: it stops there too, and goes
  // on from what it wrote the next time.
  w.CatalogueController().acDbAddFolder->trigger();
  ASSERT_TRUE(WaitFor([&] { return Parts(w).pbFortschritt->value() >= kept.size() + 10; }));
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  EXPECT_FALSE(w.CatalogueController().CatalogueScanRunning());
  EXPECT_FALSE(QFileInfo::exists(Other + "/kxpxlum.abs"));  // the option is off
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(many));
  ASSERT_TRUE(WaitFor([&] { return Parts(w).lvFiles->folder() == many; }));
  const QStringList more = RecordNames();
  EXPECT_GT(more.size(), kept.size());
  EXPECT_EQ(more, listed.mid(0, more.size()));

  TCatalogueScanRun::SetPhotoHook({});
  w.CatalogueController().acDbAddFolder->trigger();
  ASSERT_TRUE(WaitForScan());
  EXPECT_EQ(RecordNames(), listed);
  EXPECT_EQ(w.StatusText(), "300 Dateien verarbeitet.");
}

TEST_F(CatalogueWindowTest, ScansAtStartAndOnFolderChangeWhenAsked) {
  Start(true);
  TwNorbelPixaLumeMain& w = *Window;
  ASSERT_TRUE(WaitForScan());
  EXPECT_EQ(RecordNames(), QStringList({"a.png", "b.png"}));

  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
  QCoreApplication::processEvents();
  ASSERT_EQ(Parts(w).lvFiles->folder(), Other);
  ASSERT_TRUE(WaitForScan());
  EXPECT_TRUE(QFileInfo::exists(Other + "/kxpxlum.abs"));
  EXPECT_EQ(RecordNames(), QStringList({"c.png"}));

  // A folder without photos gets no catalogue.
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Empty));
  QCoreApplication::processEvents();
  EXPECT_FALSE(QFileInfo::exists(Empty + "/kxpxlum.abs"));

  // Back in a catalogued folder, the scans the watcher sets off come to rest:
  // the catalogue is not written again and again.
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Photos));
  Settle();
  const QByteArray settled = Hash(Photos + "/kxpxlum.abs");
  const QDateTime written = QFileInfo(Photos + "/kxpxlum.abs").lastModified();
  Settle();
  EXPECT_EQ(Hash(Photos + "/kxpxlum.abs"), settled);
  EXPECT_EQ(QFileInfo(Photos + "/kxpxlum.abs").lastModified(), written);

  // With the option off, a folder change scans nothing.
  Parts(w).cbScanFolderChange->setChecked(false);
  MakePhoto(Other + "/d.png");
  ASSERT_TRUE(Parts(w).tvFolders->browseTo(Other));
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
  ASSERT_TRUE(Parts(*Window).tvFolders->browseTo(Other));
  Settle(200);
  ASSERT_TRUE(Parts(*Window).tvFolders->browseTo(Photos));
  Settle(200);
  EXPECT_TRUE(dialogs.Requests().empty());  // no box at all
  int lines = 0;
  for (const QString& line : Window->Messages())
    if (line.startsWith("Der Katalog " + Photos + "/kxpxlum.abs kann nicht gelesen werden")) ++lines;
  EXPECT_EQ(lines, 1) << Window->Messages().join("\n").toStdString();
  EXPECT_FALSE(Parts(*Window).dbFotos->Connected());
  QFile f(Photos + "/kxpxlum.abs");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), junk);
}

}  // namespace
