// Copying and moving files into a folder over real files in a temporary
// folder (another file system and failures come from a scripted file
// system), and the catalogue records that follow only the carried photos.
#include "app/core/catalogue_store.h"
#include "app/core/catalogue_transfer.h"
#include "app/core/file_transfer.h"
#include "base/file_name_text.h"
#include "platform/db/catalogue_date.h"
#include "tests/app/catalogue_records.h"
#include "tests/app/catalogue_refusal.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>

namespace {

struct TScriptedPrompter : TCommandPrompter {
  struct Question {
    QString Headline, Text;
    TMessageButtons Buttons;
  };
  std::deque<int> Answers;  // given in turn; mrCancel when empty
  QList<Question> Questions;
  int ShowMessage(const QString& Headline, const QString& Text, TMessageKind, TMessageButtons Buttons) override {
    Questions.append({Headline, Text, Buttons});
    if (Answers.empty()) return mrCancel;
    const int a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

// The real file system; a rename of a source photo can claim another file
// system, and copies or removals can be made to fail.
struct TScriptedFileSystem : TTransferFileSystem {
  bool OtherFileSystem = false;
  std::function<int(const QString& from)> CopyFails;
  std::function<int(const QString& path)> RemoveFails;
  QStringList Removed;

  int RenameNoReplace(const QString& From, const QString& To) override {
    if (OtherFileSystem && !QFileInfo(From).fileName().startsWith('.')) return EXDEV;
    return TTransferFileSystem::RenameNoReplace(From, To);
  }
  int RenameReplacing(const QString& From, const QString& To) override {
    if (OtherFileSystem && !QFileInfo(From).fileName().startsWith('.')) return EXDEV;
    return TTransferFileSystem::RenameReplacing(From, To);
  }
  QString CopyToTemporary(const QString& From, const QString& To, int* Error) override {
    if (CopyFails)
      if (const int e = CopyFails(From)) {
        *Error = e;
        return QString();
      }
    return TTransferFileSystem::CopyToTemporary(From, To, Error);
  }
  int RemoveFile(const QString& Path) override {
    if (RemoveFails)
      if (const int e = RemoveFails(Path)) return e;
    Removed << QFileInfo(Path).fileName();
    return TTransferFileSystem::RemoveFile(Path);
  }
};

class FileTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    From = FDir.path() + "/Von";
    To = FDir.path() + "/Nach";
    EmptyFolders();
  }

  // Both folders made anew and empty, for the next case of a table.
  void EmptyFolders() {
    QDir(From).removeRecursively();
    QDir(To).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(From));
    ASSERT_TRUE(QDir().mkpath(To));
  }

  // A file with the given content, mode and a last-write time in 2019.
  static void MakeFile(const QString& path, const QByteArray& content, mode_t mode = 0644) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    struct timespec times[2] = {{0, UTIME_NOW}, {1560000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
  }
  static QByteArray Content(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static struct stat Stat(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
  }
  QStringList Entries(const QString& folder) const {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
  }
  QStringList Sources(const QStringList& names) const {
    QStringList paths;
    for (const QString& n : names) paths << From + "/" + n;
    return paths;
  }
  static QStringList Names(const QList<TTransferredFile>& files) {
    QStringList names;
    for (const TTransferredFile& f : files) names << QFileInfo(f.Target).fileName();
    return names;
  }

  void TearDown() override {
    // By bytes: QTemporaryDir leaves names that are no UTF-8 behind.
    std::error_code ignored;
    std::filesystem::remove_all(NativePath(FDir.path()), ignored);
  }

  QTemporaryDir FDir;
  QString From, To;
  TScriptedPrompter Prompter;
};

TEST_F(FileTransferTest, MovesAndCopiesKeepingContentTimeAndMode) {
  for (TTransferMode mode : {TTransferMode::Move, TTransferMode::Copy}) {
    SCOPED_TRACE(mode == TTransferMode::Move ? "move" : "copy");
    QDir(To).removeRecursively();
    QDir().mkpath(To);
    MakeFile(From + "/a.jpg", "AAAA", 0640);
    MakeFile(From + "/b.jpg", "BB", 0600);

    const TTransferResult r = TFileTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg"}), To, mode);
    EXPECT_EQ(Names(r.Done), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join('\n').toStdString();
    EXPECT_TRUE(Prompter.Questions.isEmpty());
    // Nothing but the two photos in the target: no temporary file stays.
    EXPECT_EQ(Entries(To), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(Content(To + "/a.jpg"), "AAAA");
    EXPECT_EQ(Stat(To + "/a.jpg").st_mode & 07777, 0640u);
    EXPECT_EQ(Stat(To + "/b.jpg").st_mode & 07777, 0600u);
    EXPECT_EQ(Stat(To + "/b.jpg").st_mtim.tv_sec, 1560000000);
    EXPECT_EQ(Entries(From).size(), mode == TTransferMode::Move ? 0 : 2);
    for (const TTransferredFile& f : r.Done) EXPECT_EQ(f.Moved, mode == TTransferMode::Move);
  }
}

// One question per existing name; each answer decides that file (and "Alle"
// the later ones), "Abbrechen" leaves the rest untouched.
TEST_F(FileTransferTest, AnswersToTheReplaceQuestion) {
  struct Case {
    const char* what;
    std::deque<int> answers;
    int questions;
    QStringList done;           // carried, in order
    QStringList keptInSource;   // still in the source folder afterwards
    bool cancelled;
  };
  const Case cases[] = {
      {"Nein keeps both files", {mrNo, mrNo}, 2, {"c.jpg"}, {"a.jpg", "b.jpg"}, false},
      {"Ja replaces one", {mrYes, mrNo}, 2, {"a.jpg", "c.jpg"}, {"b.jpg"}, false},
      {"Alle replaces every later one unasked", {mrAll}, 1, {"a.jpg", "b.jpg", "c.jpg"}, {}, false},
      {"Abbrechen stops at once", {mrCancel}, 1, {}, {"a.jpg", "b.jpg", "c.jpg"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyFolders();
    MakeFile(From + "/a.jpg", "new a");
    MakeFile(From + "/b.jpg", "new b");
    MakeFile(From + "/c.jpg", "new c");
    MakeFile(To + "/a.jpg", "old a");
    MakeFile(To + "/b.jpg", "old b");
    Prompter.Questions.clear();
    Prompter.Answers = c.answers;

    const TTransferResult r =
        TFileTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg", "c.jpg"}), To, TTransferMode::Move);
    EXPECT_EQ(Prompter.Questions.size(), c.questions);
    EXPECT_EQ(Names(r.Done), c.done);
    EXPECT_EQ(Entries(From), c.keptInSource);
    EXPECT_EQ(r.Cancelled, c.cancelled);
    for (const QString& n : {QString("a.jpg"), QString("b.jpg")}) {
      const bool replaced = c.done.contains(n);
      EXPECT_EQ(Content(To + "/" + n), replaced ? "new " + n.left(1).toUtf8() : "old " + n.left(1).toUtf8()) << n.toStdString();
    }
  }
  ASSERT_FALSE(Prompter.Questions.isEmpty());
  const auto& q = Prompter.Questions.front();
  EXPECT_EQ(q.Headline, "Datei ersetzen?");
  EXPECT_TRUE(q.Text.contains("\"a.jpg\"") && q.Text.contains(To)) << q.Text.toStdString();
  EXPECT_EQ(q.Buttons, MessageButtonBit(mbYes) | MessageButtonBit(mbNo) | MessageButtonBit(mbAll) |
                           MessageButtonBit(mbCancel));
}

TEST_F(FileTransferTest, FilesAlreadyInTheFolderAreKeptUnasked) {
  MakeFile(From + "/a.jpg", "A");
  const TTransferResult r = TFileTransfer(Prompter).Transfer(Sources({"a.jpg"}), From + "/", TTransferMode::Move);
  EXPECT_TRUE(r.Done.isEmpty());
  EXPECT_EQ(r.Kept, Sources({"a.jpg"}));
  EXPECT_TRUE(Prompter.Questions.isEmpty());
  EXPECT_EQ(Content(From + "/a.jpg"), "A");
}

// A move to another file system is a copy; the source goes only after the
// copy is complete, and a failed copy leaves it (and nothing in the target).
TEST_F(FileTransferTest, MoveAcrossFileSystems) {
  MakeFile(From + "/a.jpg", "AAAA", 0604);
  MakeFile(From + "/b.jpg", "BBBB");
  MakeFile(From + "/c.jpg", "CCCC");
  TScriptedFileSystem fs;
  fs.OtherFileSystem = true;
  fs.CopyFails = [](const QString& from) { return from.endsWith("b.jpg") ? ENOSPC : 0; };
  fs.RemoveFails = [](const QString& path) { return path.endsWith("c.jpg") ? EACCES : 0; };

  const TTransferResult r =
      TFileTransfer(Prompter, &fs).Transfer(Sources({"a.jpg", "b.jpg", "c.jpg"}), To, TTransferMode::Move);
  EXPECT_EQ(Names(r.Done), QStringList({"a.jpg", "c.jpg"}));
  ASSERT_EQ(r.Done.size(), 2);
  EXPECT_TRUE(r.Done[0].Moved);
  EXPECT_FALSE(r.Done[1].Moved);  // copied, its source could not go: its record must stay too
  EXPECT_EQ(r.Failed, Sources({"b.jpg"}));
  EXPECT_EQ(Entries(From), QStringList({"b.jpg", "c.jpg"}));
  EXPECT_EQ(Entries(To), QStringList({"a.jpg", "c.jpg"}));
  EXPECT_EQ(Content(To + "/a.jpg"), "AAAA");
  EXPECT_EQ(Stat(To + "/a.jpg").st_mode & 07777, 0604u);
  EXPECT_EQ(Stat(To + "/a.jpg").st_mtim.tv_nsec, 123456789);
  ASSERT_EQ(r.Errors.size(), 2);
  EXPECT_TRUE(r.Errors[0].contains(From + "/b.jpg") && r.Errors[0].contains("nicht genug Platz"))
      << r.Errors[0].toStdString();
  EXPECT_TRUE(r.Errors[1].contains(From + "/c.jpg") && r.Errors[1].contains("nicht entfernt"))
      << r.Errors[1].toStdString();
}

TEST_F(FileTransferTest, FailuresNameTheFileAndTheRestGoesOn) {
  ASSERT_TRUE(QDir().mkpath(From + "/Sub"));
  MakeFile(From + "/b.jpg", "B");
  const TTransferResult r = TFileTransfer(Prompter).Transfer(
      {From + "/weg.jpg", From + "/Sub", From + "/b.jpg"}, To, TTransferMode::Copy);
  EXPECT_EQ(Names(r.Done), QStringList({"b.jpg"}));
  EXPECT_EQ(r.Failed, QStringList({From + "/weg.jpg", From + "/Sub"}));
  ASSERT_EQ(r.Errors.size(), 2);
  EXPECT_TRUE(r.Errors[0].contains("weg.jpg") && r.Errors[0].contains("nicht vorhanden")) << r.Errors[0].toStdString();
  EXPECT_TRUE(r.Errors[1].contains("Ordner")) << r.Errors[1].toStdString();
  EXPECT_FALSE(QFileInfo::exists(To + "/Sub"));
  // A folder moves within one file system.
  const TTransferResult m = TFileTransfer(Prompter).Transfer({From + "/Sub"}, To, TTransferMode::Move);
  EXPECT_EQ(m.Done.size(), 1);
  EXPECT_TRUE(QFileInfo(To + "/Sub").isDir());
}

TEST_F(FileTransferTest, AWriteProtectedFileIsNotReplacedEvenWhenAllowed) {
  for (const TTransferMode mode : {TTransferMode::Copy, TTransferMode::Move}) {
    SCOPED_TRACE(mode == TTransferMode::Copy ? "copy" : "move");
    EmptyFolders();
    MakeFile(From + "/a.jpg", "new a");
    MakeFile(From + "/b.jpg", "new b");
    MakeFile(To + "/a.jpg", "old a", 0444);
    MakeFile(To + "/b.jpg", "old b");
    Prompter.Questions.clear();
    Prompter.Answers = {mrAll};
    const TTransferResult r = TFileTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg"}), To, mode);
    EXPECT_EQ(Names(r.Done), QStringList({"b.jpg"}));
    EXPECT_EQ(r.Failed, QStringList({From + "/a.jpg"}));
    ASSERT_EQ(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].contains("a.jpg") && r.Errors[0].contains("schreibgeschützt")) << r.Errors[0].toStdString();
    EXPECT_EQ(Content(To + "/a.jpg"), "old a");
    EXPECT_EQ(Content(From + "/a.jpg"), "new a");
    EXPECT_EQ(Content(To + "/b.jpg"), "new b");
    EXPECT_EQ(Entries(To), QStringList({"a.jpg", "b.jpg"}));  // no temporary file left
  }
}

// --- the records that follow ------------------------------------------------

class CatalogueTransferTest : public FileTransferTest {
 protected:
  // Writes records name -> description (dated 1 May 2020 + index days).
  static void WriteRecords(const QString& folder, const std::map<QString, QString>& records) {
    TCatalogueStore store;
    store.SetCurrentFolder(folder);
    ASSERT_TRUE(store.OpenCatalogue(true));
    int i = 0;
    for (const auto& [name, description] : records)
      store.Add(name, DateTimeToCatalogueDate(QDateTime(QDate(2020, 5, 1 + i++), QTime(10, 0))), description);
    store.CloseCatalogue();
  }
};

TEST_F(CatalogueTransferTest, RecordsFollowMovedAndCopiedPhotos) {
  for (TTransferMode mode : {TTransferMode::Move, TTransferMode::Copy}) {
    SCOPED_TRACE(mode == TTransferMode::Move ? "move" : "copy");
    EmptyFolders();
    MakeFile(From + "/a.jpg", "A");
    MakeFile(From + "/b.jpg", "B");
    MakeFile(From + "/c.jpg", "C");
    WriteRecords(From, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}, {"c.jpg", "Wald"}});

    const TTransferResult r = TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg"}), To, mode);
    EXPECT_TRUE(r.CatalogueErrors.isEmpty()) << r.CatalogueErrors.join('\n').toStdString();
    EXPECT_EQ(CatalogueRecords(To), QStringList({"a.jpg=Strand", "b.jpg=Berg"}));
    EXPECT_EQ(CatalogueRecords(From), mode == TTransferMode::Move ? QStringList({"c.jpg=Wald"})
                                                         : QStringList({"a.jpg=Strand", "b.jpg=Berg", "c.jpg=Wald"}));
  }
  // The date goes along.
  TCatalogueStore store;
  store.SetCurrentFolder(To);
  ASSERT_TRUE(store.OpenCatalogue(false));
  ASSERT_TRUE(store.Find("B.JPG"));
  EXPECT_EQ(CatalogueDateToDateTime(store.ReadDateTime()), QDateTime(QDate(2020, 5, 2), QTime(10, 0)));
}

// Only what the file operation really carried: a photo the user kept with
// "Nein" keeps its record where it was, and the replaced one's record in the
// target takes the carried data.
TEST_F(CatalogueTransferTest, OnlyCarriedPhotosTakeTheirRecords) {
  MakeFile(From + "/a.jpg", "A");
  MakeFile(From + "/b.jpg", "B");
  MakeFile(To + "/a.jpg", "old");
  WriteRecords(From, {{"a.jpg", "neu"}, {"b.jpg", "Berg"}});
  WriteRecords(To, {{"A.JPG", "alt"}});
  Prompter.Answers = {mrNo};

  TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg"}), To, TTransferMode::Move);
  EXPECT_EQ(CatalogueRecords(From), QStringList({"a.jpg=neu"}));
  EXPECT_EQ(CatalogueRecords(To), QStringList({"A.JPG=alt", "b.jpg=Berg"}));

  // Now "Ja": the target's record of that name (other letter case) takes the carried data.
  Prompter.Answers = {mrYes};
  TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg"}), To, TTransferMode::Move);
  EXPECT_EQ(CatalogueRecords(To), QStringList({"a.jpg=neu", "b.jpg=Berg"}));
  EXPECT_EQ(CatalogueRecords(From), QStringList());
}

TEST_F(CatalogueTransferTest, OwnFolderAndFoldersWithoutCatalogue) {
  MakeFile(From + "/a.jpg", "A");
  WriteRecords(From, {{"a.jpg", "Strand"}});
  // Onto its own folder: nothing carried, nothing removed.
  TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg"}), From, TTransferMode::Move);
  EXPECT_EQ(CatalogueRecords(From), QStringList({"a.jpg=Strand"}));

  // From a folder without catalogue: the target's is created, empty.
  const QString bare = FDir.path() + "/Ohne";
  ASSERT_TRUE(QDir().mkpath(bare));
  MakeFile(bare + "/x.jpg", "X");
  const TTransferResult r = TPhotoTransfer(Prompter).Transfer({bare + "/x.jpg"}, To, TTransferMode::Move);
  EXPECT_TRUE(r.CatalogueErrors.isEmpty());
  EXPECT_EQ(CatalogueRecords(To), QStringList());
  EXPECT_EQ(CatalogueRecords(bare), QStringList({"<none>"}));
}

// The catalogue's keys ignore letter case, the file system does not: a
// name taken in another letter case is asked about as an equal one, and
// "Ja" leaves one photo, under its own name, with the carried record.
TEST_F(CatalogueTransferTest, ANameTakenInAnotherLetterCaseIsAskedAbout) {
  struct Case {
    const char* What;
    TTransferMode Mode;
    int Answer;
    QStringList TargetPhotos, TargetRecords, SourceRecords;
  };
  const Case cases[] = {
      {"move, Nein", TTransferMode::Move, mrNo, {"P01.jpg"}, {"P01.jpg=alt"}, {"p01.jpg=neu"}},
      {"move, Ja", TTransferMode::Move, mrYes, {"p01.jpg"}, {"p01.jpg=neu"}, {}},
      {"copy, Alle", TTransferMode::Copy, mrAll, {"p01.jpg"}, {"p01.jpg=neu"}, {"p01.jpg=neu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EmptyFolders();
    MakeFile(From + "/p01.jpg", "neu");
    MakeFile(To + "/P01.jpg", "alt");
    WriteRecords(From, {{"p01.jpg", "neu"}});
    WriteRecords(To, {{"P01.jpg", "alt"}});
    Prompter.Questions.clear();
    Prompter.Answers = {c.Answer};
    TPhotoTransfer(Prompter).Transfer(Sources({"p01.jpg"}), To, c.Mode);
    ASSERT_EQ(Prompter.Questions.size(), 1);
    EXPECT_EQ(Prompter.Questions[0].Headline, "Datei ersetzen?");
    EXPECT_TRUE(Prompter.Questions[0].Text.contains("\"P01.jpg\"")) << Prompter.Questions[0].Text.toStdString();
    EXPECT_EQ(QDir(To).entryList({"*.jpg"}, QDir::Files), c.TargetPhotos);
    EXPECT_EQ(Content(To + "/" + c.TargetPhotos[0]), c.TargetRecords[0].section('=', 1).toUtf8());
    EXPECT_EQ(CatalogueRecords(To), c.TargetRecords);
    EXPECT_EQ(CatalogueRecords(From), c.SourceRecords);
  }
  // Two photos of one transfer whose names differ in letter case: the second is asked about.
  EmptyFolders();
  const QString other = FDir.path() + "/Dritte";
  ASSERT_TRUE(QDir().mkpath(other));
  MakeFile(From + "/a.jpg", "A");
  MakeFile(other + "/A.jpg", "B");
  Prompter.Questions.clear();
  Prompter.Answers = {mrNo};
  const TTransferResult r = TPhotoTransfer(Prompter).Transfer({From + "/a.jpg", other + "/A.jpg"}, To, TTransferMode::Move);
  EXPECT_EQ(Prompter.Questions.size(), 1);
  EXPECT_EQ(Names(r.Done), QStringList({"a.jpg"}));
  EXPECT_EQ(r.Kept, QStringList({other + "/A.jpg"}));
}

// A target catalogue that cannot be made or written: a move leaves the
// photos with records where they are, a copy goes ahead without records;
// one German text names the catalogue and says what became of the
// descriptions. A photo without a record moves as usual.
TEST_F(CatalogueTransferTest, ATargetCatalogueThatCannotBeWrittenLosesNoDescription) {
  struct Case {
    const char* What;
    std::function<void()> Protect;
    const char* Reason;
  };
  const QString catalogue = To + "/kxpxlum.abs";
  const Case cases[] = {
      {"write-protected catalogue",
       [&] {
         WriteRecords(To, {});
         ::chmod(QFile::encodeName(catalogue).constData(), 0444);
       },
       "schreibgeschützt"},
      {"write-protected folder", [&] { ::chmod(QFile::encodeName(To).constData(), 0555); }, "schreibgeschützt"},
      {"another program's file",
       [&] {
         QFile f(catalogue);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("kein Katalog");
       },
       "kein Katalog"},
  };
  for (const Case& c : cases) {
    // Only the superuser writes into a write-protected folder at all.
    if (std::string(c.What) == "write-protected folder" && ::geteuid() != 0) continue;
    for (const TTransferMode mode : {TTransferMode::Move, TTransferMode::Copy}) {
      const bool move = mode == TTransferMode::Move;
      SCOPED_TRACE(std::string(c.What) + (move ? ", move" : ", copy"));
      ::chmod(QFile::encodeName(To).constData(), 0755);
      EmptyFolders();
      MakeFile(From + "/a.jpg", "A");
      MakeFile(From + "/b.jpg", "B");
      MakeFile(From + "/ohne.jpg", "O");
      WriteRecords(From, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}});
      c.Protect();
      const QByteArray before = Content(catalogue);

      const TTransferResult r =
          TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg", "ohne.jpg"}), To, mode);
      ::chmod(QFile::encodeName(To).constData(), 0755);
      ASSERT_EQ(r.CatalogueErrors.size(), 1);
      const QString& text = r.CatalogueErrors[0];
      EXPECT_TRUE(text.contains(catalogue) && text.contains(c.Reason) && text.contains("\"a.jpg\", \"b.jpg\""))
          << text.toStdString();
      EXPECT_TRUE(text.contains(move ? "nicht verschoben" : "keine Beschreibung")) << text.toStdString();
      EXPECT_EQ(CatalogueRecords(From), QStringList({"a.jpg=Strand", "b.jpg=Berg"}));
      EXPECT_EQ(Content(catalogue), before);
      EXPECT_EQ(Content(From + "/a.jpg"), "A");
      EXPECT_EQ(Content(To + "/ohne.jpg"), "O");
      EXPECT_EQ(Content(To + "/a.jpg"), move ? "<missing>" : "A");
      if (move) {
        EXPECT_EQ(r.Failed, Sources({"a.jpg", "b.jpg"}));
      }
    }
  }
}

// A full disk under both folders: a rename needs no room, the catalogue's
// journal does. Nothing with a record moves, and nothing is written.
TEST_F(CatalogueTransferTest, AFullDiskMovesNoPhotoAwayFromItsRecord) {
  const QString disk = FDir.path() + "/voll";
  ASSERT_TRUE(QDir().mkpath(disk));
  if (::system(("mount -t tmpfs -o size=256k tmpfs '" + disk + "' 2>/dev/null").toUtf8().constData()) != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  struct Unmount {
    QString Path;
    ~Unmount() { (void)::system(("umount '" + Path + "'").toUtf8().constData()); }
  } unmount{disk};
  const QString from = disk + "/Von", to = disk + "/Nach";
  ASSERT_TRUE(QDir().mkpath(from) && QDir().mkpath(to));
  MakeFile(from + "/a.jpg", "A");
  WriteRecords(from, {{"a.jpg", "Strand"}});
  WriteRecords(to, {});
  {
    QFile filler(disk + "/filler");
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
  }
  const QByteArray before = Content(to + "/kxpxlum.abs");
  const TTransferResult r = TPhotoTransfer(Prompter).Transfer({from + "/a.jpg"}, to, TTransferMode::Move);
  ASSERT_EQ(r.CatalogueErrors.size(), 1);
  EXPECT_TRUE(r.CatalogueErrors[0].contains(to + "/kxpxlum.abs") && r.CatalogueErrors[0].contains("voll"))
      << r.CatalogueErrors[0].toStdString();
  EXPECT_EQ(Content(from + "/a.jpg"), "A");
  EXPECT_EQ(Content(to + "/kxpxlum.abs"), before);
  QFile::remove(disk + "/filler");
  EXPECT_EQ(CatalogueRecords(from), QStringList({"a.jpg=Strand"}));
}

// Photos whose names are no UTF-8 (Latin-1 from an old camera) are carried
// by their bytes, each with its own record, also when the records wait in
// the target's intents because it refused them at first.
TEST_F(CatalogueTransferTest, NamesThatAreNoUtf8TakeTheirOwnRecordsAlong) {
  const QString names[] = {FileNameText("caf\xE9.jpg"), FileNameText("\xE4\xFC.jpg"), FileNameText("\xF6\xDF.jpg")};
  const QString descriptions[] = {"Cafe", "Umlaute", "Eszett"};
  for (const bool refused : {false, true}) {
    for (const TTransferMode mode : {TTransferMode::Move, TTransferMode::Copy}) {
      SCOPED_TRACE(std::string(refused ? "refused at first, " : "") + (mode == TTransferMode::Move ? "move" : "copy"));
      // QDir removes no name of other bytes than UTF-8.
      for (const QString& folder : {From, To})
        for (const QString& name : FolderEntryNames(folder)) ::unlink(NativeFileName(folder + "/" + name).constData());
      EmptyFolders();
      std::map<QString, QString> records;
      QStringList sources, expected;
      for (int i = 0; i < 3; ++i) {
        const QByteArray path = NativeFileName(From + "/" + names[i]);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        records[names[i]] = descriptions[i];
        sources << From + "/" + names[i];
        expected << names[i] + "=" + descriptions[i];
      }
      WriteRecords(From, records);
      WriteRecords(To, {});
      if (refused) RefuseCatalogueWrites(To + "/kxpxlum.abs", "1");
      const TTransferResult r = TPhotoTransfer(Prompter).Transfer(sources, To, mode);
      EXPECT_EQ(r.Done.size(), 3);
      EXPECT_TRUE(Prompter.Questions.isEmpty()) << Prompter.Questions[0].Text.toStdString();
      EXPECT_EQ(r.CatalogueErrors.size(), refused ? 1 : 0);
      if (refused) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(To + "/kxpxlum.abs").constData(), &raw), SQLITE_OK);
        sqlite3_exec(raw, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;", nullptr, nullptr, nullptr);
        sqlite3_close(raw);
      }
      QStringList arrived = CatalogueRecords(To);
      arrived.sort();
      expected.sort();
      EXPECT_EQ(arrived, expected);
      for (const QString& name : names) EXPECT_TRUE(PathExists(To + "/" + name));
      if (!refused && mode == TTransferMode::Move) {
        EXPECT_EQ(CatalogueRecords(From), QStringList());
      }
    }
  }
}

// The target refuses the records at the end, after the photos moved (a
// write error): they wait in its intents, the source keeps its own until
// its scan finds the photos gone, and the next open of the target that can
// write gives every photo its description.
TEST_F(CatalogueTransferTest, RecordsRefusedAtTheEndFollowOnTheNextOpen) {
  MakeFile(From + "/a.jpg", "A");
  MakeFile(From + "/b.jpg", "B");
  WriteRecords(From, {{"a.jpg", "Strand"}, {"b.jpg", "Berg"}});
  WriteRecords(To, {});
  RefuseCatalogueWrites(To + "/kxpxlum.abs", "1");
  const TTransferResult r = TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg", "b.jpg"}), To, TTransferMode::Move);
  EXPECT_EQ(Names(r.Done), QStringList({"a.jpg", "b.jpg"}));
  ASSERT_EQ(r.CatalogueErrors.size(), 1);
  EXPECT_TRUE(r.CatalogueErrors[0].contains(To + "/kxpxlum.abs") && r.CatalogueErrors[0].contains("vorgemerkt"))
      << r.CatalogueErrors[0].toStdString();
  EXPECT_EQ(CatalogueRecords(From), QStringList({"a.jpg=Strand", "b.jpg=Berg"}));
  EXPECT_EQ(CatalogueRecords(To), QStringList());  // still refused: the intents wait

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(To + "/kxpxlum.abs").constData(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "DROP TRIGGER refuse_insert; DROP TRIGGER refuse_update;", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(CatalogueRecords(To), QStringList({"a.jpg=Strand", "b.jpg=Berg"}));
}

}  // namespace

namespace {

// The intents table of an earlier build, without the fields of a move, with
// one intent of a transfer whose process is long gone: the next transfer
// into that catalogue goes ahead, and the old intent still gives its photo
// its record.
TEST_F(CatalogueTransferTest, IntentsOfAnEarlierBuildStillWork) {
  MakeFile(From + "/a.jpg", "A");
  MakeFile(To + "/x.jpg", "X");
  WriteRecords(From, {{"a.jpg", "Strand"}});
  WriteRecords(To, {});
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(To + "/kxpxlum.abs").constData(), &raw), SQLITE_OK);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(To + "/x.jpg").constData(), &st), 0);
  const QByteArray sql = "CREATE TABLE TRANSFERS (Batch TEXT NOT NULL DEFAULT '', Writer TEXT NOT NULL DEFAULT '', "
                         "Name TEXT NOT NULL DEFAULT '', Clash TEXT NOT NULL DEFAULT '', FileId TEXT NOT NULL DEFAULT "
                         "'', Signature TEXT NOT NULL DEFAULT '', ReplacedId TEXT NOT NULL DEFAULT '', DateTime REAL "
                         "NOT NULL DEFAULT 0, Description TEXT NOT NULL DEFAULT '');"
                         "INSERT INTO TRANSFERS VALUES ('0123', 'gone:1:1', 'x.jpg', '', '" +
                         QByteArray::number(quint64(st.st_dev)) + ":" + QByteArray::number(quint64(st.st_ino)) +
                         "', '', '', 43000, 'Insel');";
  ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  const TTransferResult r = TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg"}), To, TTransferMode::Move);
  EXPECT_TRUE(r.CatalogueErrors.isEmpty()) << r.CatalogueErrors.join('\n').toStdString();
  EXPECT_EQ(Names(r.Done), QStringList({"a.jpg"}));
  EXPECT_EQ(CatalogueRecords(To), QStringList({"a.jpg=Strand", "x.jpg=Insel"}));
  EXPECT_EQ(CatalogueRecords(From), QStringList());
}

// An intent whose writer says no boot id (its machine's could not be read)
// but whose number and start are those of a running process cannot be
// proven ended: the next transfer into that catalogue leaves it alone, and
// one whose start differs is finished as any ended one.
TEST_F(CatalogueTransferTest, AnIntentWithoutBootIdIsLeftWhileItsWriterRuns) {
  const safe_files::TWriterIdentity& own = safe_files::OwnWriterIdentity();
  ASSERT_GT(own.StartTicks, 0u);
  const struct {
    const char* Case;
    unsigned long long Ticks;
    QStringList Records;
  } cases[] = {{"running", own.StartTicks, {"a.jpg=Strand"}},
               {"its number, another start", own.StartTicks + 1, {"a.jpg=Strand", "x.jpg=Insel"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    QDir(To).removeRecursively();
    QDir().mkpath(To);
    QDir(From).removeRecursively();
    QDir().mkpath(From);
    MakeFile(From + "/a.jpg", "A");
    MakeFile(To + "/x.jpg", "X");
    WriteRecords(From, {{"a.jpg", "Strand"}});
    WriteRecords(To, {});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(To + "/x.jpg").constData(), &st), 0);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(To + "/kxpxlum.abs").constData(), &raw), SQLITE_OK);
    const QByteArray sql = "CREATE TABLE TRANSFERS (Batch TEXT NOT NULL DEFAULT '', Writer TEXT NOT NULL DEFAULT '', "
                           "Name TEXT NOT NULL DEFAULT '', Clash TEXT NOT NULL DEFAULT '', FileId TEXT NOT NULL "
                           "DEFAULT '', Signature TEXT NOT NULL DEFAULT '', ReplacedId TEXT NOT NULL DEFAULT '', "
                           "DateTime REAL NOT NULL DEFAULT 0, Description TEXT NOT NULL DEFAULT '');"
                           "INSERT INTO TRANSFERS VALUES ('0123', ':" +
                           QByteArray::number(qlonglong(own.Pid)) + ":" + QByteArray::number(c.Ticks) + "', 'x.jpg', '', '" +
                           QByteArray::number(quint64(st.st_dev)) + ":" + QByteArray::number(quint64(st.st_ino)) +
                           "', '', '', 43000, 'Insel');";
    ASSERT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    const TTransferResult r = TPhotoTransfer(Prompter).Transfer(Sources({"a.jpg"}), To, TTransferMode::Move);
    EXPECT_TRUE(r.CatalogueErrors.isEmpty()) << r.CatalogueErrors.join('\n').toStdString();
    EXPECT_EQ(Names(r.Done), QStringList({"a.jpg"}));
    EXPECT_EQ(CatalogueRecords(To), c.Records);
  }
}

}  // namespace
