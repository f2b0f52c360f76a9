// The catalogue under crashes and refusals: what a killed creation leaves,
// another program's files, a batch rename or a transfer between folders
// killed between a file and its record, and a catalogue that cannot be
// written.
#include "app/core/batch_rename.h"
#include "app/core/catalogue_store.h"
#include "app/core/catalogue_transfer.h"
#include "base/file_name_text.h"
#include "platform/db/hidden_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Files by their bytes: some names here are no UTF-8.
QByteArray ReadAll(const QString& path) {
  QFile f;
  const int fd = ::open(NativeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return QByteArray();
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data) {
  QFile f;
  const int fd = ::open(NativeFileName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
  f.write(data);
}

QStringList Entries(const QString& folder) {
  QStringList names = FolderEntryNames(folder, TFolderEntryKind::Files);
  names.sort(Qt::CaseSensitive);
  return names;
}

// Names through the environment of a child, byte for byte.
QString NamesForChild(const QStringList& names) {
  QStringList coded;
  for (const QString& name : names) coded << QString::fromLatin1(NativeFileName(name).toPercentEncoding());
  return coded.join(',');
}
QStringList NamesFromParent(const QByteArray& coded) {
  QStringList names;
  for (const QByteArray& name : coded.split(',')) names << FileNameText(QByteArray::fromPercentEncoding(name));
  return names;
}

// Name on disk -> description of its record, for every record.
std::map<QString, QString> Descriptions(TCatalogueStore& store) {
  std::map<QString, QString> out;
  if (!store.OpenCatalogue(false)) return out;
  store.Walk([&](CatalogueTable&) {
    out[store.ReadFileName()] = store.ReadDescription();
    return false;
  });
  store.CloseCatalogue();
  return out;
}

struct Silent : TCommandPrompter, TCommandProgressSink, TCommandMessageLog, TRenameFileList {
  QStringList Log;
  QStringList Shown;
  int ShowMessage(const QString&, const QString& t, TMessageKind, TMessageButtons) override {
    Shown << t;
    return 1;
  }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void SetStatusText(const QString&) override {}
  void ClearMessages() override { Log.clear(); }
  void AddMessage(const QString& t) override { Log << t; }
  void RebuildList() override {}
};

// Stops the process dead: tells the parent and waits there for its kill -9.
[[noreturn]] void StopHere() {
  std::fputs("stopped\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

// The real file system that stops the process after a number of file steps.
struct StoppingFileSystem : TPosixRenameFileSystem {
  int StopAfter = 0;
  int Calls = 0;
  int RenameNoReplace(const QString& from, const QString& to) override {
    const int result = TPosixRenameFileSystem::RenameNoReplace(from, to);
    if (++Calls == StopAfter) StopHere();
    return result;
  }
};

// The same for every file step of a transfer.
struct StoppingTransferFileSystem : TTransferFileSystem {
  int StopAfter = 0;
  int Calls = 0;
  void Stepped() {
    if (++Calls == StopAfter) StopHere();
  }
  int RenameNoReplace(const QString& from, const QString& to) override {
    const int result = TTransferFileSystem::RenameNoReplace(from, to);
    Stepped();
    return result;
  }
  int RenameReplacing(const QString& from, const QString& to) override {
    const int result = TTransferFileSystem::RenameReplacing(from, to);
    Stepped();
    return result;
  }
  QString CopyToTemporary(const QString& from, const QString& to, int* error) override {
    const QString result = TTransferFileSystem::CopyToTemporary(from, to, error);
    Stepped();
    return result;
  }
  int RemoveFile(const QString& path) override {
    const int result = TTransferFileSystem::RemoveFile(path);
    Stepped();
    return result;
  }
};

// Starts this test program with only the test named, in env; true when it
// reported "stopped" (it is then killed with kill -9), false when it ran to
// its end.
bool RunChildUntilStopped(const QString& test, const std::map<QString, QString>& env) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [key, value] : env) environment.insert(key, value);
  child.setProcessEnvironment(environment);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=" + test});
  EXPECT_TRUE(child.waitForStarted());
  QByteArray out;
  while (!out.contains("stopped\n") && child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(200);
    out += child.readAllStandardOutput();
  }
  out += child.readAllStandardOutput();
  const bool stopped = out.contains("stopped\n");
  if (stopped) {
    ::kill(pid_t(child.processId()), SIGKILL);
    EXPECT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  } else {
    child.waitForFinished();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
  }
  return stopped;
}

class CatalogueCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Folder = QDir(FDir.path()).canonicalPath();
    Catalogue = Folder + "/kxpxlum.abs";
    Store.SetCurrentFolder(Folder);
  }
  void MakePhotos(const QStringList& names) {
    for (const QString& n : names) WriteAll(Folder + "/" + n, NativeFileName(n));
  }
  // Each photo with a record whose description is the photo's first name.
  void Describe(const QStringList& names) {
    MakePhotos(names);
    ASSERT_TRUE(Store.OpenCatalogue(true));
    for (const QString& n : names) Store.Add(n, 1, "about " + n);
    Store.CloseCatalogue();
  }
  // Every photo on disk has its own description under its name.
  void ExpectDescriptionsFollowTheFiles() {
    const std::map<QString, QString> records = Descriptions(Store);
    for (const QString& name : Entries(Folder)) {
      if (name == "kxpxlum.abs" || name == ".hidden") continue;
      const auto it = records.find(name);
      ASSERT_NE(it, records.end()) << "no record for " << name.toStdString();
      EXPECT_EQ(it->second, "about " + FileNameText(ReadAll(Folder + "/" + name)))
          << name.toStdString();
    }
  }

  // Runs the child test of this suite with the variables set and kills it
  // with kill -9 once it says it stopped.
  static void KillChildWhenStopped(const char* test, const std::vector<std::pair<QString, QString>>& variables) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables) env.insert(name, value);
    child.setProcessEnvironment(env);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {QStringLiteral("--gtest_filter=CatalogueCrashTest.") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("stopped\n") && child.waitForReadyRead(30000)) out += child.readAllStandardOutput();
    ASSERT_TRUE(out.contains("stopped\n")) << out.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  }

  void TearDown() override {
    // By bytes: QTemporaryDir leaves names that are no UTF-8 behind.
    Store.CloseCatalogue();
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(FDir.path()), ignored);
  }

  QTemporaryDir FDir;
  QString Folder, Catalogue;
  TCatalogueStore Store;
};

// A creation killed after the file was made left 0 bytes, or the header
// without its table: one of ours, so it opens as a fresh catalogue. The same
// from another program (a WAL database, too) stays byte for byte, without
// a ".hidden" entry or a -wal or -shm file.
TEST_F(CatalogueCrashTest, LeftoversOfAKilledCreationOpenFreshAndForeignFilesStay) {
  const auto headerOnly = [&](const char* sql) {
    QFile::remove(Catalogue);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Catalogue).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  };
  struct Case {
    const char* What;
    std::function<void()> Make;
    bool Ours;
  };
  const std::vector<Case> cases = {
      {"0 bytes", [&] { WriteAll(Catalogue, QByteArray()); }, true},
      {"header of ours", [&] { headerOnly("PRAGMA application_id=1313885251"); }, true},
      {"WAL database of another program",
       [&] { headerOnly("PRAGMA journal_mode=WAL; CREATE TABLE t (x); INSERT INTO t VALUES (1);"); }, false},
  };
  MakePhotos({"a.jpg", "b.jpg"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    QFile::remove(Folder + "/.hidden");
    c.Make();
    const QByteArray before = ReadAll(Catalogue);
    if (c.Ours) {
      Store.CatalogueCurrentFolder();
      EXPECT_EQ(Descriptions(Store), (std::map<QString, QString>{{"a.jpg", ""}, {"b.jpg", ""}}));
      EXPECT_TRUE(IsMarkedHidden(Catalogue));
      EXPECT_EQ(Entries(Folder), (QStringList{".hidden", "a.jpg", "b.jpg", "kxpxlum.abs"}));
    } else {
      EXPECT_THROW(Store.CatalogueCurrentFolder(), CatalogueError);
      EXPECT_THROW(Store.OpenCatalogue(false), CatalogueError);
      EXPECT_EQ(ReadAll(Catalogue), before);
      EXPECT_EQ(Entries(Folder), (QStringList{"a.jpg", "b.jpg", "kxpxlum.abs"}));
    }
  }
}

// The child's side of the kill test: renames with the real store and file
// system and stops after the given file step. Runs only when started by the
// test below.
TEST_F(CatalogueCrashTest, RenameChild) {
  const QByteArray folder = qgetenv("NPL_RENAME_CHILD_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by RenameKilledBetweenFileAndRecordLosesNoDescription";
  TCatalogueStore store;
  store.SetCurrentFolder(QString::fromUtf8(folder));
  StoppingFileSystem fs;
  fs.StopAfter = qEnvironmentVariableIntValue("NPL_RENAME_CHILD_STOP");
  Silent window;
  TStoreRenameCatalogue catalogue(store);
  TBatchRenamer renamer(window, window, window, catalogue, window, &fs);
  QStringList paths;
  for (const QString& name : NamesFromParent(qgetenv("NPL_RENAME_CHILD_FILES")))
    paths << QString::fromUtf8(folder) + "/" + name;
  renamer.RenameSelection(paths, {qEnvironmentVariable("NPL_RENAME_CHILD_MASK"), 0, 1});
  ADD_FAILURE() << "the batch should have been killed";
}

// A batch rename killed with kill -9 between a file step and its record:
// the next open of the catalogue puts every description under the name its
// photo has on disk, also for a ring with a photo under its temporary name.
TEST_F(CatalogueCrashTest, RenameKilledBetweenFileAndRecordLosesNoDescription) {
  struct Case {
    const char* What;
    QStringList Files;
    QString Mask;
    int StopAfter;
    bool Ring;
  };
  const Case cases[] = {
      {"three photos, after the first file step", {"a.jpg", "b.jpg", "c.jpg"}, "neu_%n%e", 1, false},
      {"three photos, after the second", {"a.jpg", "b.jpg", "c.jpg"}, "neu_%n%e", 2, false},
      {"ring, after parking", {"3.jpg", "1.jpg", "2.jpg"}, "%n.jpg", 1, true},
      {"ring, after its second step", {"3.jpg", "1.jpg", "2.jpg"}, "%n.jpg", 2, true},
      {"ring, before the parked photo's step", {"3.jpg", "1.jpg", "2.jpg"}, "%n.jpg", 3, true},
      {"letter case only, after parking", {"a.jpg"}, "A%e", 1, true},
      {"names that are no UTF-8, after the first file step",
       {FileNameText("caf\xE9.jpg"), FileNameText("\xE4\xFC.jpg"), FileNameText("\xF6\xDF.jpg")}, "%b_%n%e", 1,
       false},
      {"names that are no UTF-8, after the second", {FileNameText("\xE4\xFC.jpg"), FileNameText("\xF6\xDF.jpg")},
       "%b_%n%e", 2, false},
      // The parked name takes the extension's bytes along.
      {"letter case only, an extension that is no UTF-8, after parking", {FileNameText("a.jp\xE9")}, "A%e", 1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    for (const QString& name : Entries(Folder)) ::unlink(NativeFileName(Folder + "/" + name).constData());
    Describe(c.Files);

    ASSERT_NO_FATAL_FAILURE(KillChildWhenStopped("RenameChild", {{"NPL_RENAME_CHILD_FOLDER", Folder},
                                                                 {"NPL_RENAME_CHILD_FILES", NamesForChild(c.Files)},
                                                                 {"NPL_RENAME_CHILD_MASK", c.Mask},
                                                                 {"NPL_RENAME_CHILD_STOP", QString::number(c.StopAfter)}}));

    // The files stand where the kill left them; the records follow on open,
    // which also finishes a ring whose first photo is still parked.
    // The records renamed since the last commit are in a journal that the
    // next open rolls back.
    QStringList killed = Entries(Folder);
    killed.removeAll("kxpxlum.abs-journal");
    EXPECT_EQ(killed.size(), c.Files.size() + 2);
    EXPECT_EQ(!killed.filter("~umbenennen-").isEmpty(), c.Ring) << killed.join(' ').toStdString();
    ExpectDescriptionsFollowTheFiles();
    EXPECT_FALSE(Entries(Folder).contains("kxpxlum.abs-journal"));
    if (c.Ring) {
      const QStringList finished = Entries(Folder);
      EXPECT_TRUE(finished.filter("~umbenennen-").isEmpty()) << finished.join(' ').toStdString();
      for (qsizetype i = 0; i < c.Files.size(); ++i) {
        const QString wanted = c.Mask == "A%e" ? "A" + c.Files[i].mid(1) : QString::number(i + 1) + ".jpg";
        EXPECT_EQ(ReadAll(Folder + "/" + wanted), NativeFileName(c.Files[i])) << wanted.toStdString();
      }
    }
    EXPECT_EQ(Descriptions(Store).size(), size_t(c.Files.size()));
    // No intent is left: a later scan keeps every description.
    Store.CatalogueCurrentFolder(QStringList(Entries(Folder)).filter(".jpg"));
    ExpectDescriptionsFollowTheFiles();
  }
}

// The child's side of the F2 kill test: renames a.jpg to NEU.jpg in place
// with the real store and file system and stops after the given step of
// the four (the intent, the file, the record, its commit).
TEST_F(CatalogueCrashTest, InPlaceRenameChild) {
  const QByteArray folder = qgetenv("NPL_INPLACE_CHILD_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by InPlaceRenameKilledAtAnyStepKeepsTheDescription";
  TCatalogueStore store;
  store.SetCurrentFolder(QString::fromUtf8(folder));
  const int stopAfter = qEnvironmentVariableIntValue("NPL_INPLACE_CHILD_STOP");
  int steps = 0;
  const auto stepped = [&] {
    if (++steps == stopAfter) StopHere();
  };
  struct Files : TPosixRenameFileSystem {
    std::function<void()> Stepped;
    int RenameNoReplace(const QString& from, const QString& to) override {
      const int result = TPosixRenameFileSystem::RenameNoReplace(from, to);
      Stepped();
      return result;
    }
  } files;
  files.Stepped = stepped;
  struct Catalogue : TStoreRenameCatalogue {
    using TStoreRenameCatalogue::TStoreRenameCatalogue;
    std::function<void()> Stepped;
    TRenameCatalogueStart BeginRenames(const QList<TRenameMove>& moves) override {
      const TRenameCatalogueStart start = TStoreRenameCatalogue::BeginRenames(moves);
      Stepped();
      return start;
    }
    void RenameCatalogueRecord(const QString& from, const QString& to) override {
      TStoreRenameCatalogue::RenameCatalogueRecord(from, to);
      Stepped();
    }
    void CommitRenames() override {
      TStoreRenameCatalogue::CommitRenames();
      Stepped();
    }
  } catalogue(store);
  catalogue.Stepped = stepped;
  const QString failure = RenamePhotoInPlace(catalogue, QString::fromUtf8(folder) + "/a.jpg", "NEU.jpg", &files);
  ADD_FAILURE() << "the rename should have been killed: " << failure.toStdString();
}

// F2 killed with kill -9 after each of its steps: the next open puts the
// description under the name the photo has on disk, and no intent is left
// that a later scan could trip over.
TEST_F(CatalogueCrashTest, InPlaceRenameKilledAtAnyStepKeepsTheDescription) {
  for (int stop = 1; stop <= 4; ++stop) {
    SCOPED_TRACE(stop);
    for (const QString& name : Entries(Folder)) ::unlink(NativeFileName(Folder + "/" + name).constData());
    Describe({"a.jpg", "b.jpg"});
    ASSERT_NO_FATAL_FAILURE(KillChildWhenStopped(
        "InPlaceRenameChild", {{"NPL_INPLACE_CHILD_FOLDER", Folder}, {"NPL_INPLACE_CHILD_STOP", QString::number(stop)}}));
    EXPECT_EQ(PathExists(Folder + "/NEU.jpg"), stop >= 2);
    EXPECT_NE(PathExists(Folder + "/a.jpg"), stop >= 2);
    ExpectDescriptionsFollowTheFiles();
    EXPECT_EQ(Descriptions(Store).size(), 2u);
    Store.CatalogueCurrentFolder(QStringList(Entries(Folder)).filter(".jpg"));
    ExpectDescriptionsFollowTheFiles();
    EXPECT_EQ(Descriptions(Store).size(), 2u);
  }
}

// The child's side of the kill test below: scans the folder and stops dead
// before the given photo.
TEST_F(CatalogueCrashTest, ScanChild) {
  const QByteArray folder = qgetenv("NPL_SCAN_CHILD_FOLDER");
  if (folder.isEmpty()) GTEST_SKIP() << "started by ScanKilledMidwayLeavesWholeRecords";
  TCatalogueStore store;
  store.SetCurrentFolder(QString::fromUtf8(folder));
  const int stopAt = qEnvironmentVariableIntValue("NPL_SCAN_CHILD_STOP");
  TCatalogueScanControl control;
  control.Photo = [&](int index, const QString&) {
    if (index < stopAt) return;
    std::fputs("stopped\n", stdout);
    std::fflush(stdout);
    for (;;) ::pause();
  };
  store.CatalogueCurrentFolder(ListPhotoNames(QString::fromUtf8(folder)), control);
  ADD_FAILURE() << "the scan should have been killed";
}

// A scan killed with kill -9 in the middle of its records leaves a catalogue
// that opens, with the descriptions it held and whole records only: those
// of the transactions committed before the kill. The next scan completes it
// and takes the journal the kill left away.
TEST_F(CatalogueCrashTest, ScanKilledMidwayLeavesWholeRecords) {
  QStringList names;
  for (int i = 0; i < 2500; ++i) names << QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
  MakePhotos(names);
  ASSERT_TRUE(Store.OpenCatalogue(true));
  Store.Add("IMG_0001.jpg", 5, "about IMG_0001.jpg");
  Store.CloseCatalogue();

  for (int stopAt : {300, 2300}) {
    SCOPED_TRACE(stopAt);
    ASSERT_NO_FATAL_FAILURE(KillChildWhenStopped(
        "ScanChild", {{"NPL_SCAN_CHILD_FOLDER", Folder}, {"NPL_SCAN_CHILD_STOP", QString::number(stopAt)}}));

    int records = 0;
    qsizetype last = -1;
    ASSERT_TRUE(Store.OpenCatalogue(false));
    Store.Walk([&](CatalogueTable&) {
      ++records;
      const QString name = Store.ReadFileName();
      last = std::max(last, names.indexOf(name));
      EXPECT_TRUE(QFileInfo::exists(Folder + "/" + name)) << name.toStdString();
      EXPECT_GT(Store.ReadDateTime(), 1.0) << name.toStdString();
      EXPECT_EQ(Store.ReadDescription(), name == "IMG_0001.jpg" ? "about IMG_0001.jpg" : "");
      return false;
    });
    Store.CloseCatalogue();
    // The records committed before the kill, of the photos in list order
    // up to some point, never beyond where the scan was; before photo 2,300
    // a transaction has been committed (it holds 2,000 changes at most).
    EXPECT_LE(records, stopAt + 1);
    if (records > 1) {
      EXPECT_EQ(last + 1, records);
    }
    if (stopAt > 2000) {
      EXPECT_GT(records, 1);
    }
  }
  Store.CatalogueCurrentFolder(names);
  EXPECT_FALSE(QFileInfo::exists(Catalogue + "-journal"));  // the write ended what the kill left
  EXPECT_EQ(Descriptions(Store).size(), 2500u);
  EXPECT_EQ(Descriptions(Store)["IMG_0001.jpg"], "about IMG_0001.jpg");
}

// Renames in a folder whose catalogue cannot be written go ahead; the
// message panel says once that the descriptions stayed behind.
TEST_F(CatalogueCrashTest, ReadOnlyCatalogueGetsOneLineInTheMessagePanel) {
  Describe({"a.jpg", "b.jpg"});
  ASSERT_EQ(::chmod(QFile::encodeName(Catalogue).constData(), 0444), 0);
  const QByteArray before = ReadAll(Catalogue);
  Silent window;
  TStoreRenameCatalogue catalogue(Store);
  TBatchRenamer renamer(window, window, window, catalogue, window);
  EXPECT_EQ(renamer.RenameSelection({Folder + "/a.jpg", Folder + "/b.jpg"}, {"x%n%e", 0, 1}),
            TRenameOutcome::Done);
  EXPECT_TRUE(QFileInfo::exists(Folder + "/x1.jpg"));
  EXPECT_TRUE(QFileInfo::exists(Folder + "/x2.jpg"));
  ASSERT_EQ(window.Log.size(), 3);
  EXPECT_EQ(window.Log[2], QString::fromUtf8("Der Katalog \"") + Catalogue +
                               QString::fromUtf8("\" ist schreibgeschützt: die Beschreibungen der umbenannten "
                                                 "Fotos konnten ihren neuen Namen nicht folgen."));
  EXPECT_TRUE(window.Shown.isEmpty());
  Store.CloseCatalogue();
  EXPECT_EQ(ReadAll(Catalogue), before);
  ::chmod(QFile::encodeName(Catalogue).constData(), 0644);
}

// The stale record under the new name and the renamed record change in one
// transaction: a catalogue that refuses the second change keeps both.
TEST_F(CatalogueCrashTest, StaleRecordAndRenamedRecordChangeTogether) {
  Describe({"a.jpg"});
  ASSERT_TRUE(Store.OpenCatalogue(false));
  Store.Add("b.jpg", 2, "stale");
  Store.CloseCatalogue();
  ASSERT_TRUE(QFile::rename(Folder + "/a.jpg", Folder + "/b.jpg"));
  // The catalogue refuses the renamed record (as a full disk would) after
  // the stale one went.
  const auto exec = [&](const char* sql) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Catalogue).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  };
  exec("CREATE TRIGGER refuse BEFORE INSERT ON FOTOS BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_THROW(Store.RenameCatalogueRecord("a.jpg", "b.jpg"), CatalogueError);
  EXPECT_EQ(Descriptions(Store), (std::map<QString, QString>{{"a.jpg", "about a.jpg"}, {"b.jpg", "stale"}}));
  exec("DROP TRIGGER refuse");
  Store.RenameCatalogueRecord("a.jpg", "b.jpg");
  EXPECT_EQ(Descriptions(Store), (std::map<QString, QString>{{"b.jpg", "about a.jpg"}}));
}

// --- transfers between folders -------------------------------------------------

class TransferCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child is killed: it makes no folder that would stay behind.
    if (!qEnvironmentVariableIsEmpty("NPL_TRANSFER_TO")) return;
    FDisk.emplace(QDir::currentPath() + QStringLiteral("/npl-transfer-XXXXXX"));
    ASSERT_TRUE(FDisk->isValid());
  }

  // Each photo's content names it; its description is "about " + content.
  static void Prepare(const QString& folder, const std::map<QString, QString>& photos) {
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    ASSERT_TRUE(store.OpenCatalogue(true));
    for (const auto& [name, content] : photos) {
      WriteAll(folder + "/" + name, content.toUtf8());
      store.Add(name, 1, "about " + content);
    }
    store.CloseCatalogue();
  }
  static QStringList Photos(const QString& folder) { return QDir(folder).entryList({"*.jpg"}, QDir::Files); }
  // Every photo in folder has its own description in folder's catalogue.
  static void ExpectDescribed(const QString& folder) {
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    ASSERT_TRUE(store.OpenCatalogue(false));
    for (const QString& name : Photos(folder)) {
      ASSERT_TRUE(store.Find(name)) << "no record for " << (folder + "/" + name).toStdString();
      EXPECT_EQ(store.ReadDescription(), "about " + QString::fromUtf8(ReadAll(folder + "/" + name)))
          << (folder + "/" + name).toStdString();
    }
    store.CloseCatalogue();
  }
  struct Scenario {
    QString What, From, To, Mode;
  };
  // One transfer stopped at stop and killed, then the next start; false when
  // the transfer ended before reaching stop (it is checked all the same).
  bool KillAndReopen(const Scenario& s, const QString& stop) {
    SCOPED_TRACE((s.What + ", " + stop).toStdString());
    Prepare(s.From, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}});
    Prepare(s.To, {{"a.jpg", "old A"}, {"B.jpg", "old B"}});
    const bool stopped = RunChildUntilStopped("TransferCrashTest.Child", {{"NPL_TRANSFER_FROM", s.From},
                                                                         {"NPL_TRANSFER_TO", s.To},
                                                                         {"NPL_TRANSFER_MODE", s.Mode},
                                                                         {"NPL_TRANSFER_STOP", stop}});
    // The next start: the scan of one folder, then of the other. The open
    // of either one finishes a move: no moved photo is doubled after it.
    QStringList contents;
    const auto readContents = [&] {
      contents.clear();
      for (const QString& folder : {s.From, s.To})
        for (const QString& name : Photos(folder)) contents << QString::fromUtf8(ReadAll(folder + "/" + name));
    };
    TCatalogueStore from, to;
    from.SetCurrentFolder(s.From);
    to.SetCurrentFolder(s.To);
    const bool sourceFirst = ++FRuns % 2;
    for (TCatalogueStore* store : sourceFirst ? std::vector{&from, &to} : std::vector{&to, &from}) {
      store->CatalogueCurrentFolder();
      readContents();
      for (const char* content : {"A", "B", "C"}) {
        if (s.Mode != "move" || contents.count(content) < 2) continue;
        ADD_FAILURE() << content << " doubled after the open of the " << (store == &from ? "source" : "target");
        ++FDoubled;
      }
    }
    ExpectDescribed(s.From);
    ExpectDescribed(s.To);
    // No photo is lost on the way.
    for (const char* content : {"A", "B", "C"}) EXPECT_TRUE(contents.contains(content)) << content;
    return stopped;
  }
  // At each catalogue stage, then after each file step until the transfer ends.
  void KillAtEveryStep(const Scenario& s) {
    for (int stage = 0; stage < 3; ++stage) EXPECT_TRUE(KillAndReopen(s, QStringLiteral("stage %1").arg(stage)));
    int call = 1;
    while (call < 40 && KillAndReopen(s, QStringLiteral("call %1").arg(call))) ++call;
    EXPECT_GT(call, 4) << s.What.toStdString();  // each photo's file steps were cut off
    EXPECT_LT(call, 40) << s.What.toStdString();
  }

  // On the disk of the build tree, never a memory disk: the test's own folder.
  std::optional<QTemporaryDir> FDisk;
  int FRuns = 0;
  int FDoubled = 0;  // opens after which a moved photo lay in both folders
};

// The child's side: one transfer with the real store and file system that
// stops at the given step ("call N" after the N-th file step, "stage N" at
// that stage). Runs only when started by the test below.
TEST_F(TransferCrashTest, Child) {
  const QString to = qEnvironmentVariable("NPL_TRANSFER_TO");
  if (to.isEmpty()) GTEST_SKIP() << "started by KilledAtAnyStepOnOneFileSystemLosesNoDescription and the other tests of this fixture";
  const QString stop = qEnvironmentVariable("NPL_TRANSFER_STOP");
  StoppingTransferFileSystem fs;
  if (stop.startsWith("call ")) fs.StopAfter = stop.mid(5).toInt();
  struct Replacing : TCommandPrompter {
    int ShowMessage(const QString&, const QString&, TMessageKind, TMessageButtons) override { return mrAll; }
  } prompter;
  TPhotoTransfer transfer(prompter, &fs);
  transfer.OnStage = [&](TTransferStage stage) {
    if (stop == QStringLiteral("stage %1").arg(int(stage))) StopHere();
  };
  QStringList paths;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) paths << qEnvironmentVariable("NPL_TRANSFER_FROM") + "/" + name;
  const TTransferResult r = transfer.Transfer(
      paths, to, qEnvironmentVariable("NPL_TRANSFER_MODE") == "copy" ? TTransferMode::Copy : TTransferMode::Move);
  EXPECT_EQ(r.Done.size(), 3);
  EXPECT_TRUE(r.CatalogueErrors.isEmpty()) << r.CatalogueErrors.join('\n').toStdString();
}

// A move or a copy killed with kill -9 before its first file step, after
// each one and between its catalogue steps. Three photos, one replacing a
// photo of the same name, one a photo whose name differs in letter case.
// The next open of both folders (the source's scan first or the target's)
// leaves every photo with its own description in its folder's catalogue.
TEST_F(TransferCrashTest, KilledAtAnyStepOnOneFileSystemLosesNoDescription) {
  const QString disk = FDisk->path();
  KillAtEveryStep({"move", disk + "/Von", disk + "/Nach", "move"});
  KillAtEveryStep({"copy", disk + "/Von", disk + "/Nach", "copy"});
}

// The same between a memory disk and the work disk, both ways: the move is
// a copy there, and the source goes only once the copy is in place.
TEST_F(TransferCrashTest, KilledAtAnyStepAcrossFileSystemsLosesNoDescription) {
  const QString disk = FDisk->path();
  QTemporaryDir memory(QStringLiteral("/dev/shm/npl-transfer-XXXXXX"));
  struct stat a {}, b {};
  if (!memory.isValid() || ::stat(QFile::encodeName(memory.path()).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(disk).constData(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no memory disk on a file system of its own";
  KillAtEveryStep({"move to the memory disk", disk + "/Von", memory.path() + "/Nach", "move"});
  KillAtEveryStep({"move from the memory disk", memory.path() + "/Von", disk + "/Nach", "move"});
  KillAtEveryStep({"copy to the memory disk", disk + "/Von", memory.path() + "/Nach", "copy"});
  EXPECT_EQ(FDoubled, 0);
}

// A move to the memory disk cut off once the first photo's copy is in
// place, before its source is removed (after its third file step), then
// the next open of one folder. The source goes only when the copy is the
// photo as recorded; otherwise both stay, each with the photo's
// description, and the message panel says so once.
TEST_F(TransferCrashTest, CutOffMoveKeepsBothPhotosWhenTheCopyDiffers) {
  QTemporaryDir memory(QStringLiteral("/dev/shm/npl-transfer-XXXXXX"));
  if (!memory.isValid()) GTEST_SKIP() << "no memory disk";
  const QString from = FDisk->path() + "/Von", to = memory.path() + "/Nach";
  const QString source = from + "/a.jpg", copy = to + "/a.jpg";
  const auto setTime = [](const QString& path, time_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  };
  const auto lastWrite = [](const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim.tv_sec;
  };
  struct Case {
    const char* What;
    std::function<void()> Change;
    bool OpenSource;
    bool Finished;  // the source went
  };
  const std::vector<Case> cases = {
      {"untouched, the target opened", {}, false, true},
      {"untouched, the source opened", {}, true, true},
      {"the source written since", [&] { setTime(source, lastWrite(source) + 60); }, false, false},
      {"the copy's bytes differ, size and time alike",
       [&] {
         const time_t t = lastWrite(copy);
         WriteAll(copy, "X");
         setTime(copy, t);
       },
       true, false},
      {"the copy's size differs", [&] { WriteAll(copy, "AA"); }, false, false},
  };
  QStringList notices;
  SetCatalogueNoticeSink(this, [&](const QString& line) { notices << line; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    notices.clear();
    Prepare(from, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}});
    Prepare(to, {{"a.jpg", "old A"}, {"B.jpg", "old B"}});
    ASSERT_TRUE(RunChildUntilStopped("TransferCrashTest.Child", {{"NPL_TRANSFER_FROM", from},
                                                                 {"NPL_TRANSFER_TO", to},
                                                                 {"NPL_TRANSFER_MODE", "move"},
                                                                 {"NPL_TRANSFER_STOP", "call 3"}}));
    ASSERT_EQ(ReadAll(source), "A");
    ASSERT_EQ(ReadAll(copy), "A");
    if (c.Change) c.Change();
    TCatalogueStore opened;
    opened.SetCurrentFolder(c.OpenSource ? from : to);
    opened.CatalogueCurrentFolder();
    EXPECT_EQ(QFileInfo::exists(source), !c.Finished);
    EXPECT_TRUE(QFileInfo::exists(copy));
    if (c.Finished) {
      EXPECT_TRUE(notices.isEmpty()) << notices.join('\n').toStdString();
    } else {
      EXPECT_EQ(notices, QStringList{"Das Verschieben von \"" + source + "\" nach \"" + to +
                                     "\" wurde unterbrochen. Die Datei dort gleicht dem Original nicht, deshalb "
                                     "bleiben beide Dateien erhalten."});
    }
    // Both folders opened: each photo in either has its own description.
    TCatalogueStore other;
    other.SetCurrentFolder(c.OpenSource ? to : from);
    other.CatalogueCurrentFolder();
    ExpectDescribed(from);
    TCatalogueStore target;
    target.SetCurrentFolder(to);
    ASSERT_TRUE(target.OpenCatalogue(false));
    ASSERT_TRUE(target.Find("a.jpg"));
    EXPECT_EQ(target.ReadDescription(), "about A");
    target.CloseCatalogue();
    EXPECT_EQ(notices.size(), c.Finished ? 0 : 1);
  }
  ClearCatalogueNoticeSink(this);
}

// The copy is whole, but the source's folder may not be written any more:
// the source cannot go, so both photos stay with their descriptions and the
// message says why.
TEST_F(TransferCrashTest, CutOffMoveWhoseSourceCannotGoKeepsBothAndSaysWhy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may remove files from a protected folder";
  QTemporaryDir memory(QStringLiteral("/dev/shm/npl-transfer-XXXXXX"));
  if (!memory.isValid()) GTEST_SKIP() << "no memory disk";
  const QString from = FDisk->path() + "/Von", to = memory.path() + "/Nach";
  QStringList notices;
  SetCatalogueNoticeSink(this, [&](const QString& line) { notices << line; });
  Prepare(from, {{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}});
  Prepare(to, {{"a.jpg", "old A"}, {"B.jpg", "old B"}});
  ASSERT_TRUE(RunChildUntilStopped("TransferCrashTest.Child", {{"NPL_TRANSFER_FROM", from},
                                                               {"NPL_TRANSFER_TO", to},
                                                               {"NPL_TRANSFER_MODE", "move"},
                                                               {"NPL_TRANSFER_STOP", "call 3"}}));
  ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), 0555), 0);
  TCatalogueStore opened;
  opened.SetCurrentFolder(to);
  opened.CatalogueCurrentFolder();
  ::chmod(QFile::encodeName(from).constData(), 0755);
  EXPECT_EQ(ReadAll(from + "/a.jpg"), "A");
  EXPECT_EQ(ReadAll(to + "/a.jpg"), "A");
  EXPECT_EQ(notices, QStringList{"Das Verschieben von \"" + from + "/a.jpg\" nach \"" + to +
                                 "\" wurde unterbrochen. Das Original kann nicht entfernt werden (Zugriff "
                                 "verweigert), deshalb bleiben beide Dateien erhalten."});
  ExpectDescribed(from);
  ClearCatalogueNoticeSink(this);
}

}  // namespace
