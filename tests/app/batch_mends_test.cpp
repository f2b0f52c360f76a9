// What the batch refuses before it touches a photo: a percentage below 1, a
// missing or relative copy folder, rename-rule targets that would land on a
// selected photo or on each other, and sizes beyond the image library's cap.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "app/core/leftover_files.h"
#include "app/core/photo_errors.h"
#include "base/safe_files.h"
#include "imaging/core/library.h"
#include "tests/app/batch_test_support.h"

#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace batch_test;

namespace {

// A refusal shows one warning with an OK button that names the cause and
// leaves files, progress and message panel alone.
void ExpectRefused(TRecorder& R, const std::string& needle) {
  ASSERT_EQ(R.Questions.size(), 1u);
  EXPECT_EQ(R.Questions[0].Kind, mkWarning);
  EXPECT_EQ(R.Questions[0].Buttons, mbsOK);
  EXPECT_NE(R.Questions[0].Text.toStdString().find(needle), std::string::npos)
      << R.Questions[0].Text.toStdString();
  EXPECT_EQ(R.Events, std::vector<std::string>{"ask"});
  EXPECT_TRUE(R.Positions.empty());
}

TEST_F(BatchFixture, PercentBelowOneIsRefusedBeforeAnythingIsRead) {
  QStringList paths = MakePhotos({"a.jpg"});
  paths << Q(Dir / "missing.jpg");  // would fail if it were read
  for (int percent : {0, -5, -2147483647 - 1}) {
    R = TRecorder();
    Settings.Percent = percent;
    auto before = Snapshot();
    EXPECT_EQ(Resize(paths), TBatchOutcome::Refused) << percent;
    ExpectRefused(R, "mindestens 1 %");
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(BatchFixture, EmptyOrRelativeCopyFolderIsRefused) {
  QStringList paths = MakePhotos({"a.jpg"});
  Settings.TargetMode = TBatchTargetMode::Copy;
  const std::vector<std::pair<QString, std::string>> cases = {
      {"", "kein Zielverzeichnis"}, {"out", "\"out\""}, {"./out", "\"./out\""},
      {"~/Bilder", "\"~/Bilder\""}};
  for (const auto& [folder, needle] : cases) {
    R = TRecorder();
    Settings.CopyFolder = folder;
    auto before = Snapshot();
    EXPECT_EQ(Resize(paths), TBatchOutcome::Refused) << folder.toStdString();
    ExpectRefused(R, needle);
    EXPECT_EQ(Snapshot(), before);
  }
}

struct TargetCase {
  const char* Mask;
  int ZeroFill;
  int Start;
  const char* Needle;  // the file the warning names
};

// Test names show the case, not the bytes (and addresses) of the struct.
void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << '"' << c.Mask << "\" fill " << c.ZeroFill << " from " << c.Start;
}

class RenameTargets : public BatchFixture, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(RenameTargets, CollisionsAndBadNamesChangeNothing) {
  const TargetCase& c = GetParam();
  QStringList paths = MakePhotos({"1.jpg", "2.jpg", "a.jpg"});
  Settings.TargetMode = TBatchTargetMode::Rename;
  Settings.Percent = 50;
  Settings.Mask = c.Mask;
  Settings.ZeroFill = c.ZeroFill;
  Settings.StartNumber = c.Start;
  auto before = Snapshot();
  EXPECT_EQ(Resize(paths), TBatchOutcome::Refused) << c.Mask;
  ExpectRefused(R, c.Needle);
  EXPECT_EQ(Snapshot(), before);
}

// One byte more than a folder entry may hold.
const std::string kTooLongMask = std::string(NAME_MAX - 3, 'x') + "%e";

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameTargets,
    ::testing::Values(
        TargetCase{"%f", 0, 1, "\"1.jpg\""},            // its own source
        TargetCase{"%B%E", 0, 1, "\"1.jpg\""},          // the same, in other letters
        TargetCase{"%n%e", 0, 2, "\"2.jpg\""},          // another selected photo
        TargetCase{"x%e", 0, 1, "denselben Namen"},     // two copies, one name
        TargetCase{"%n%e", 1, 9, "\"1.jpg\" überschreiben"},  // 9, 0, 1: 1.jpg is selected
        TargetCase{"", 0, 1, "keinen gültigen"},
        TargetCase{".", 0, 1, "keinen gültigen"},
        TargetCase{"..", 0, 1, "keinen gültigen"},
        TargetCase{kTooLongMask.c_str(), 0, 1, "keinen gültigen"},
        TargetCase{"sub/%f", 0, 1, "keinen gültigen"},
        TargetCase{"../%f", 0, 1, "keinen gültigen"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return "Case" + std::to_string(info.index); });

// A target that is a symbolic link to a selected photo would write over it.
TEST_F(BatchFixture, RenameTargetLinkedToASelectedPhotoIsRefused) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"});
  fs::create_symlink(Dir / "b.jpg", Dir / "k_a.jpg");
  Settings.TargetMode = TBatchTargetMode::Rename;
  Settings.Mask = "k_%f";
  auto before = Snapshot();
  EXPECT_EQ(Resize(paths), TBatchOutcome::Refused);
  ExpectRefused(R, "\"b.jpg\"");
  EXPECT_EQ(Snapshot(), before);
}

// Sizes are computed in 64 bits and refused before they are allocated.
TEST_F(BatchFixture, SizeBeyondTheCapIsRefusedAtThatFile) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"}, 100, 100);
  const auto bytes = FileBytes(Dir / "a.jpg");
  Settings.Percent = 2147483647;  // 2147483647 x 2147483647 pixels
  EXPECT_THROW(Resize(paths), EPhotoError);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), bytes);

  const uint64_t cap = MaxImageBytes();
  SetMaxImageBytes(1 << 20);
  Settings.Percent = 1000;  // 1000 x 1000 x 3 bytes
  EXPECT_THROW(Resize(paths), EPhotoError);
  SetMaxImageBytes(cap);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), bytes);
  EXPECT_TRUE(R.Messages.empty());
}

// A result below one pixel is the resize's own error, the photo stays.
TEST_F(BatchFixture, ResultBelowOnePixelStopsWithThePhotoIntact) {
  QStringList paths = MakePhotos({"a.jpg"}, 1, 3);
  const auto bytes = FileBytes(Dir / "a.jpg");
  Settings.Percent = 10;
  EXPECT_THROW(Resize(paths), EPhotoError);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), bytes);
}

// A copy of a private photo stays private: every copy the batch writes
// takes the source's permission bits.
TEST_F(BatchFixture, CopiesKeepTheSourcesPermissionBits) {
  fs::create_directory(Dir / "kopien");
  for (const TBatchTargetMode mode : {TBatchTargetMode::Copy, TBatchTargetMode::Rename}) {
    R = TRecorder();
    const QStringList paths = MakePhotos({"privat.jpg"});
    ASSERT_EQ(::chmod((Dir / "privat.jpg").c_str(), 0600), 0);
    Settings.TargetMode = mode;
    Settings.Percent = 50;
    Settings.CopyFolder = Q(Dir / "kopien");
    Settings.Mask = "%b_klein%e";
    EXPECT_EQ(Resize(paths), TBatchOutcome::Done);
    const fs::path copy = mode == TBatchTargetMode::Copy ? Dir / "kopien" / "privat.jpg" : Dir / "privat_klein.jpg";
    struct stat st{};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0) << copy;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << copy;
    EXPECT_EQ(PhotoSize(copy), (Size{12, 18}));
  }
}

// Only the program's own temporary names go, only regular files of the
// user, and only when the process named in them has ended. Names a user may
// well have chosen stay, as do the names older versions wrote.
TEST_F(BatchFixture, LeftoversOfOurOwnPatternsAreRemovedAndNothingElse) {
  struct Case {
    const char* Name;
    bool Ours;
  };
  const Case cases[] = {
      {".IMG_1.jpg.~pxl-999999999-0123456789abcdef.tmp", true},   // an atomic write of an ended run
      {".kxpxlum.abs.~pxl-999999998-fedcba9876543210.tmp", true},  // a catalogue creation
      {".hidden.~pxl-999999997-00000000ffffffff.tmp", true},       // the hidden list
      {".hidden.backup", false},                                   // the user's own
      {".bashrc.copy-1", false},
      {".Urlaub.copy-2024", false},
      {".hidden.Ab3dE9", false},
      {".IMG_1.jpg.0123456789abcdef.tmp", false},
      {".foo.tmp", false},
      {"IMG_1.jpg.~pxl-999999999-0123456789abcdef.tmp", false},
      {".IMG_1.jpg.~pxl-999999999-0123456789ABCDEF.tmp", false},
      {".IMG_1.jpg.~pxl-999999999-0123456789abcde.tmp", false},
      {".IMG_1.jpg.~pxl--0123456789abcdef.tmp", false},
      {".IMG_1.jpg.~pxl-0999-0123456789abcdef.tmp", false},
      {".~pxl-999999999-0123456789abcdef.tmp", false},
      {"~umbenennen-1234-0a1b2c3d.jpg", false},  // a parked photo
      {"kxpxlum.abs-journal", false},            // SQLite rolls back with it
      {".hidden", false},
      {"IMG_1.jpg", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeftoverName(QString::fromUtf8(c.Name)), c.Ours) << c.Name;
    WriteBytes(Dir / c.Name, "x");
  }
  const std::string mine = ".IMG_2.jpg.~pxl-" + std::to_string(::getpid()) + "-0123456789abcdef.tmp";
  WriteBytes(Dir / mine, "x");  // this process may still put it in place
  fs::create_symlink(Dir / "IMG_1.jpg", Dir / ".link.jpg.~pxl-999999999-0123456789abcdef.tmp");
  fs::create_directory(Dir / ".dir.jpg.~pxl-999999999-0123456789abcdef.tmp");

  EXPECT_EQ(RemoveLeftovers(Q(Dir)), 3);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(Dir / c.Name), !c.Ours) << c.Name;
  EXPECT_TRUE(fs::exists(Dir / mine));
  EXPECT_TRUE(fs::is_symlink(Dir / ".link.jpg.~pxl-999999999-0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::is_directory(Dir / ".dir.jpg.~pxl-999999999-0123456789abcdef.tmp"));
}

// The child of the test below: a write prepared and waiting for its turn,
// as in the batch's pool, until the parent kills it.
TEST(LeftoverChild, PendingWriter) {
  const QByteArray target = qgetenv("NPL_PENDING_WRITER_TARGET");
  if (target.isEmpty()) GTEST_SKIP() << "started by ASecondProcesssPendingFileStaysUntilItEnds";
  safe_files::TPreparedReplacement file;
  ASSERT_TRUE(safe_files::PrepareReplacement(
      target.toStdString(), [](int fd) { return ::write(fd, "neu", 3) == 3 ? 0 : errno; }, -1, file));
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

// Another running copy of the program scans the folder while this one's
// prepared file waits: the file stays; once its writer is killed, it goes.
TEST_F(BatchFixture, ASecondProcesssPendingFileStaysUntilItEnds) {
  const QStringList photos = MakePhotos({"a.jpg"});
  const std::string before = FileBytes(Dir / "a.jpg");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("NPL_PENDING_WRITER_TARGET", photos[0]);
  child.setProcessEnvironment(env);
  child.start(QFileInfo("/proc/self/exe").canonicalFilePath(), {"--gtest_filter=LeftoverChild.PendingWriter"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  while (!out.contains("ready\n") && child.waitForReadyRead(20000)) out += child.readAllStandardOutput();
  ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();
  auto pending = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(Dir)) n += IsLeftoverName(Q(e.path().filename()));
    return n;
  };
  ASSERT_EQ(pending(), 1);
  EXPECT_EQ(RemoveLeftovers(Q(Dir)), 0);
  EXPECT_EQ(pending(), 1);

  ::kill(pid_t(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished());
  EXPECT_EQ(RemoveLeftovers(Q(Dir)), 1);
  EXPECT_EQ(pending(), 0);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), before);
}

}  // namespace
