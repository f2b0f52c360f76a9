// Renames that never replace, the name check, atomic replacement and copies.
#include "base/safe_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace safe_files;

namespace {

// Each test gets a private folder that mkdtemp creates under the system's temporary directory, and
// TearDown deletes it. The helpers below address files by name inside that folder.
class SafeFilesTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the six trailing X's in place, so the pattern must be a writable buffer. When
  // it succeeds, the same string holds the created folder's path.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "npl-safe-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  // The folder first gets full owner rights, so that removal still works if a test left it without
  // write or search permission. The error_code overloads keep a failed cleanup from throwing
  // inside TearDown.
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Names may contain a subfolder, such as "Urlaub/x.jpg", because they are simply joined to the
  // folder with a slash.
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // The file is written in binary mode, so NUL, 0xFF and other bytes arrive unchanged. The
  // temporary stream closes, and so flushes, at the end of the statement.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every entry of the folder, so that a temporary file left behind shows.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    // directory_iterator never yields "." or "..", and its order is unspecified. Sorting makes the
    // list comparable with a fixed expected vector.
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // lstat reports a symbolic link itself rather than its target, which the S_ISLNK checks depend
  // on. If lstat fails, a failure is recorded and the zeroed struct is returned.
  struct stat statOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(path(name).c_str(), &st), 0) << name;
    return st;
  }
  std::string dir;
};

// Every errno value that open, read, write, close, rename, link, mkdir,
// rmdir or unlink can give has a German text of its own; none is the
// system's English one. A socket named "s.jpg" opened as a file gives ENXIO.
TEST(FileErrorTextTest, EveryFileErrorHasItsGermanText) {
  // The list covers the errno values the comment above names for the file calls. Every one must
  // map to a text of its own.
  const int errors[] = {EACCES, EPERM,  ENOENT, EEXIST,  ENOTEMPTY, ENOSPC, EDQUOT, EROFS,     EISDIR,
                        ENOTDIR, ENAMETOOLONG, EIO, EBUSY, ETXTBSY, EXDEV, ENXIO, ENODEV, ELOOP,
                        EMLINK, EMFILE, ENFILE, ENOMEM, EFBIG, EOVERFLOW, EINVAL, EBADF, EFAULT,
                        EINTR,  EAGAIN, EPIPE,  EDESTADDRREQ, ENOTSUP, ENOSYS, ESTALE, ETIMEDOUT, ENOLCK};
  // Two checks make sure a value does not fall through to a generic answer: the text must differ
  // from strerror's, and it must not contain the fallback word "Systemfehler".
  for (int e : errors) {
    const std::string text = FileErrorText(e);
    EXPECT_NE(text, std::strerror(e)) << e;
    EXPECT_EQ(text.find("Systemfehler"), std::string::npos) << e << ": " << text;
  }
  EXPECT_EQ(FileErrorText(ENXIO), "Das ist keine gewöhnliche Datei (ein Socket oder ein Gerät ohne Gegenstelle)");
  // A number without a text of its own gets the fallback, which is "Systemfehler Nr. " followed by
  // the number, e.g. 4242.
  EXPECT_EQ(FileErrorText(4242), "Systemfehler Nr. 4242");
}

// Every byte string comes back from its text as it was; UTF-8 reads as
// UTF-8, and each byte of anything else as one character of its own.
TEST(FileNameTextTest, EveryNameComesBackAsItsBytes) {
  // Each case pairs raw name bytes with the expected UTF-16 text. A byte that is not part of valid
  // UTF-8 becomes U+DC00 plus the byte, so 0xE9 becomes U+DCE9. This is how an invalid byte keeps
  // its exact value.
  const struct {
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {"foto.jpg", u"foto.jpg"},
      {"caf\xC3\xA9.jpg", u"caf\u00E9.jpg"},            // UTF-8
      {"caf\xE9.jpg", u"caf\xDCE9.jpg"},                  // Latin-1 from an old camera
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},              // four bytes, a surrogate pair
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                      // overlong
      {"\xED\xB3\xA9", u"\xDCED\xDCB3\xDCA9"},           // an encoded surrogate is no UTF-8
      {"\xE2\x82", u"\xDCE2\xDC82"},                      // cut short
      {"\xEF\xBF\xBD", u"\uFFFD"},                        // the replacement character itself
  };
  // Both directions are checked, so every case must round-trip as well as decode as expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(FileNameText(c.Bytes), c.Text);
    EXPECT_EQ(FileNameBytes(c.Text), c.Bytes);
  }
  // The fixed seed makes the 2000 random names the same on every run. Each name has 0 to 11 bytes.
  // About one byte in eight is forced into 0x80–0xFF, which makes broken multibyte sequences
  // common.
  std::mt19937 random(28);
  for (int i = 0; i < 2000; ++i) {
    std::string bytes(size_t(random() % 12), '\0');
    for (char& b : bytes) b = char(random() % 8 == 0 ? 0x80 + random() % 0x80 : random() % 256);
    ASSERT_EQ(FileNameBytes(FileNameText(bytes)), bytes);
  }
  // Text no name gives: a lone surrogate of another kind.
  EXPECT_EQ(FileNameBytes(u"a\xD800" u"b"), "a\xEF\xBF\xBD" "b");
}

// NAME_MAX limits bytes, not characters. Where it is 255, 127 umlauts take 254 bytes and pass,
// while one more umlaut makes 256 bytes and fails.
TEST(IsValidFileNameTest, NamesAFolderCanHold) {
  const std::string longest(NAME_MAX, 'x');
  std::string umlauts;  // two bytes each
  for (int i = 0; i < NAME_MAX / 2; ++i) umlauts += "\xC3\xA4";
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"", false},
      {".", false},
      {"..", false},
      {"/", false},
      {"a/b", false},
      {std::string("a\0b", 3), false},
      {longest + "x", false},
      {umlauts + "\xC3\xA4", false},  // NAME_MAX counts bytes, not letters
      {longest, true},
      {umlauts, true},
      {"...", true},
      {".hidden", true},
      {"Foto 1.jpg", true},
  };
  // The byte count is printed because names that differ only in length look alike in the output.
  for (const auto& c : cases) EXPECT_EQ(IsValidFileName(c.name), c.valid) << c.name.size() << " bytes: " << c.name;
}

// Both ways of renaming: with the kernel's flag and the fallback.
class RenameTest : public SafeFilesTest, public ::testing::WithParamInterface<int (*)(const std::string&,
                                                                                       const std::string&)> {};

// The rename functions return an errno value, with 0 for success, instead of -1. Any existing
// destination, even a link whose target is missing, counts as taken. Both source and destination
// must then be left as they were.
TEST_P(RenameTest, NeverReplacesAnything) {
  auto rename = GetParam();
  write("a.jpg", "A");
  write("b.jpg", "B");
  ASSERT_EQ(::symlink("nowhere.jpg", path("dangling.jpg").c_str()), 0);
  const struct {
    const char* to;
    int error;
  } refused[] = {{"b.jpg", EEXIST}, {"dangling.jpg", EEXIST}};
  for (const auto& c : refused) EXPECT_EQ(rename(path("a.jpg"), path(c.to)), c.error) << c.to;
  EXPECT_EQ(read("a.jpg"), "A");
  EXPECT_EQ(read("b.jpg"), "B");
  EXPECT_TRUE(S_ISLNK(statOf("dangling.jpg").st_mode));
  // A missing source is reported as ENOENT, not as a clash with the destination.
  EXPECT_EQ(rename(path("missing.jpg"), path("c.jpg")), ENOENT);

  EXPECT_EQ(rename(path("a.jpg"), path("c.jpg")), 0);
  EXPECT_EQ(read("c.jpg"), "A");
  // After the successful move, a.jpg is gone and no helper entry is left in the folder.
  EXPECT_EQ(entries(), (std::vector<std::string>{"b.jpg", "c.jpg", "dangling.jpg"}));
}

// The destination "Taken" is an empty folder, which plain rename(2) would replace. Here it must be
// refused with EEXIST.
TEST_P(RenameTest, RenamesFoldersAndLinks) {
  auto rename = GetParam();
  fs::create_directory(path("Urlaub"));
  write("Urlaub/x.jpg", "X");
  fs::create_directory(path("Taken"));
  ASSERT_EQ(::symlink("Urlaub/x.jpg", path("link.jpg").c_str()), 0);

  EXPECT_EQ(rename(path("Urlaub"), path("Taken")), EEXIST);
  EXPECT_EQ(rename(path("Urlaub"), path("Sommer")), 0);
  EXPECT_EQ(read("Sommer/x.jpg"), "X");
  // The link itself moves, not the file it points to.
  EXPECT_EQ(rename(path("link.jpg"), path("moved.jpg")), 0);
  EXPECT_TRUE(S_ISLNK(statOf("moved.jpg").st_mode));
  EXPECT_EQ(entries(), (std::vector<std::string>{"Sommer", "Taken", "moved.jpg"}));
}

// The same tests run once for each function pointer. The name generator labels index 0 "Flag" and
// index 1 "Fallback".
INSTANTIATE_TEST_SUITE_P(Ways, RenameTest, ::testing::Values(&RenameNoReplace, &RenameByLink),
                         [](const auto& info) { return info.index == 0 ? "Flag" : "Fallback"; });

// Changing a file's owner can clear its setuid and setgid bits. This test therefore checks that
// mode 06750 survives together with the owner 1234 and group 5678. Only root may give a file to
// another owner, so the test is skipped for anyone else.
TEST_F(SafeFilesTest, ReplacementKeepsOwnerAndModeWithTheirSpecialBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another owner";
  write("photo.jpg", "old");
  ASSERT_EQ(::chown(path("photo.jpg").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(path("photo.jpg").c_str(), 06750), 0);

  EXPECT_TRUE(ReplaceFileAtomically(path("photo.jpg"), std::string_view("new")));
  const struct stat st = statOf("photo.jpg");
  EXPECT_EQ(read("photo.jpg"), "new");
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  EXPECT_EQ(st.st_mode & 07777, 06750u);  // the change of owner did not clear them
}

// With umask 022, a file that did not exist before gets 0666 & ~022 = 0644. When a mode of 0640 is
// passed, it replaces the old file's 0600. The previous umask is restored at the end.
TEST_F(SafeFilesTest, ReplacementModeForNewFilesAndGivenBits) {
  const mode_t mask = ::umask(022);
  EXPECT_TRUE(ReplaceFileAtomically(path("new.jpg"), std::string_view("n")));
  EXPECT_EQ(statOf("new.jpg").st_mode & 07777, 0644u);
  write("old.jpg", "o");
  ::chmod(path("old.jpg").c_str(), 0600);
  EXPECT_TRUE(ReplaceFileAtomically(path("old.jpg"), std::string_view("p"), 0640));
  EXPECT_EQ(statOf("old.jpg").st_mode & 07777, 0640u);
  ::umask(mask);
}

// Replacing through a link writes the new bytes into the link's target. The link stays a link, and
// Existed reports that the target was already there.
TEST_F(SafeFilesTest, ReplacementFollowsALinkAndKeepsIt) {
  write("real.jpg", "old");
  ASSERT_EQ(::symlink("real.jpg", path("link.jpg").c_str()), 0);
  const TReplaceOutcome outcome = ReplaceFileAtomically(path("link.jpg"), std::string_view("new"));
  EXPECT_TRUE(outcome);
  EXPECT_TRUE(outcome.Existed);
  EXPECT_TRUE(S_ISLNK(statOf("link.jpg").st_mode));
  EXPECT_EQ(read("real.jpg"), "new");
  EXPECT_EQ(entries(), (std::vector<std::string>{"link.jpg", "real.jpg"}));
}

// Each case builds a chain of links that ends nowhere. The replacement must either create the
// final target and keep every link, or fail with the listed errno. Existed stays false in every
// case.
TEST_F(SafeFilesTest, ReplacementThroughADanglingLinkMakesTheFileAndKeepsTheLink) {
  fs::create_directory(path("sub"));
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    const char* made;                                        // empty: refused
    int error;
  } cases[] = {
      {"beside it", {{"link.ini", "new.ini"}}, "new.ini", 0},
      {"chain", {{"link.ini", "second.ini"}, {"second.ini", "sub/end.ini"}}, "sub/end.ini", 0},
      {"absolute", {{"link.ini", "<dir>/sub/abs.ini"}}, "sub/abs.ini", 0},
      {"into a missing folder", {{"link.ini", "nowhere/x.ini"}}, "", ENOENT},
      {"ring", {{"link.ini", "link.ini"}}, "", ELOOP},
  };
  for (const auto& c : cases) {
    for (const auto& [name, to] : c.links) {
      // A target that starts with "<dir>" becomes absolute. substr(5) drops those five characters,
      // so "<dir>/sub/abs.ini" becomes the test folder followed by "/sub/abs.ini".
      const std::string where = to.rfind("<dir>", 0) == 0 ? dir + to.substr(5) : to;
      ASSERT_EQ(::symlink(where.c_str(), path(name).c_str()), 0) << c.what;
    }
    const TReplaceOutcome outcome = ReplaceFileAtomically(path("link.ini"), std::string_view("new"));
    EXPECT_EQ(outcome.Error, c.error) << c.what;
    EXPECT_EQ(bool(outcome), c.error == 0) << c.what;
    EXPECT_FALSE(outcome.Existed) << c.what;
    for (const auto& link : c.links) EXPECT_TRUE(S_ISLNK(statOf(link.first).st_mode)) << c.what;
    if (c.error == 0) {
      EXPECT_EQ(read(c.made), "new") << c.what;
    }
    // The entries are collected first so that removing files does not disturb the iteration. Links
    // and files are removed, but the folder "sub" is kept, so every case starts from the same
    // state.
    std::vector<fs::directory_entry> all(fs::recursive_directory_iterator(dir), {});
    for (const auto& e : all) {
      const std::string name = e.path().filename().string();
      // Temporary files are dot-files, so any entry that starts with '.' is one that was left
      // behind.
      EXPECT_NE(name.front(), '.') << c.what << ": " << name;  // no temporary file left
      if (e.is_symlink() || !e.is_directory()) fs::remove(e.path());
    }
  }
}

// The three names are a short one, one of exactly NAME_MAX bytes, and NAME_MAX/2 umlauts plus "x".
// In the last name, cutting for a shorter temporary name falls inside a two-byte character.
TEST_F(SafeFilesTest, TemporaryNameOfALongNameFitsTheFolder) {
  std::string umlauts;  // two bytes each; the cut falls inside one
  for (int i = 0; i < NAME_MAX / 2; ++i) umlauts += "\xC3\xA4";
  const std::string names[] = {
      "Foto.jpg",
      std::string(NAME_MAX - 4, 'x') + ".jpg",
      umlauts + "x",
  };
  write("source.jpg", "photo");
  for (const std::string& name : names) {
    write(name, "old");
    TPreparedReplacement file;
    ASSERT_TRUE(PrepareReplacement(path(name), [](int fd) { return ::write(fd, "new", 3) == 3 ? 0 : errno; }, -1,
                                   file))
        << name.size() << " bytes";
    // The temporary name may be no longer than NAME_MAX, whatever the length of the target's name.
    const std::string temp = fs::path(file.TempName).filename().string();
    EXPECT_LE(temp.size(), size_t(NAME_MAX)) << temp;
    // "." + the name, cut where a character begins + ".~pxl-" + this
    // process's tag (id, start ticks, boot) + "-" + 16 hex digits + ".tmp"
    long writer = 0;
    EXPECT_TRUE(ParseTemporaryName(temp, writer)) << temp;
    EXPECT_EQ(writer, long(::getpid()));
    const std::string mark = ".~pxl-" + WriterNameTag() + "-";
    const size_t at = temp.rfind(mark);
    ASSERT_NE(at, std::string::npos) << temp;
    // After the writer's mark come exactly 16 hex digits and the four characters ".tmp", and
    // nothing else.
    EXPECT_EQ(temp.size(), at + mark.size() + 16 + 4) << temp;
    const std::string stem = temp.substr(1, at - 1);
    EXPECT_EQ(temp.front(), '.');
    EXPECT_EQ(name.rfind(stem, 0), 0u) << temp;
    // The kept stem must be a prefix of the name. It is either the whole name, or it ends before a
    // byte that is not a UTF-8 continuation byte (bits 10xxxxxx). So no character is split.
    EXPECT_TRUE(stem.size() == name.size() || (name[stem.size()] & 0xC0) != 0x80) << temp;
    EXPECT_TRUE(CommitReplacement(file)) << temp;
    EXPECT_EQ(read(name), "new");

    // The copy's temporary file is deleted again. Afterwards the folder must hold only the target
    // and the source, which shows that nothing else was created.
    int error = 0;
    const std::string copy = CopyToTemporaryFile(path("source.jpg"), path(name), error);
    EXPECT_EQ(error, 0) << name.size() << " bytes";
    EXPECT_EQ(::unlink(copy.c_str()), 0);
    std::vector<std::string> expected{name, "source.jpg"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    // The name is removed so that the next case starts with only source.jpg.
    fs::remove(path(name));
  }
}

TEST_F(SafeFilesTest, RefusedOrFailedReplacementLeavesTheFileAsItWas) {
  // The length 19 is given explicitly because the bytes contain a NUL: 2 leading bytes, 15 for "
  // original bytes", and 2 trailing bytes.
  const std::string original("\xFF\xD8 original bytes\0\x01", 19);
  fs::create_directory(path("folder.jpg"));
  const struct {
    const char* what;
    mode_t mode;
    std::function<int(int)> writer;
    TReplaceFailure failure;
    int error;
  } cases[] = {
      {"write-protected", 0444, [](int) { return 0; }, TReplaceFailure::WriteProtected, 0},
      {"writer fails", 0644,
       [](int fd) {
         (void)!::write(fd, "half", 4);
         return EIO;
       },
       TReplaceFailure::System, EIO},
      {"disk full", 0644, [](int) { return ENOSPC; }, TReplaceFailure::System, ENOSPC},
  };
  // At the end of each pass the mode is reset to 0644, so the next pass can write photo.jpg again
  // after the 0444 case.
  for (const auto& c : cases) {
    write("photo.jpg", original);
    ::chmod(path("photo.jpg").c_str(), c.mode);
    const TReplaceOutcome outcome = ReplaceFileAtomically(path("photo.jpg"), c.writer);
    EXPECT_EQ(outcome.Failure, c.failure) << c.what;
    EXPECT_EQ(outcome.Error, c.error) << c.what;
    // In each case the contents, the mode and the folder must be unchanged. That means no
    // temporary file was kept, even after a partial write.
    EXPECT_EQ(read("photo.jpg"), original) << c.what;
    EXPECT_EQ(statOf("photo.jpg").st_mode & 07777, c.mode) << c.what;
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.jpg", "photo.jpg"})) << c.what;
    ::chmod(path("photo.jpg").c_str(), 0644);
  }
  // When the writer throws, the exception reaches the caller. The half-written temporary file must
  // still not replace the original or stay in the folder.
  EXPECT_THROW(ReplaceFileAtomically(path("photo.jpg"),
                                     [](int fd) -> int {
                                       (void)!::write(fd, "half", 4);
                                       throw std::runtime_error("encoder");
                                     }),
               std::runtime_error);
  EXPECT_EQ(read("photo.jpg"), original);
  // A folder as the target is refused as NotRegularFile, and no temporary file is created next to
  // it.
  EXPECT_EQ(ReplaceFileAtomically(path("folder.jpg"), std::string_view("x")).Failure, TReplaceFailure::NotRegularFile);
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder.jpg", "photo.jpg"}));
}

// Until the commit, the old contents stay visible and the temporary file is a second entry. After
// the commit nothing is pending. A discarded preparation removes its temporary file and leaves the
// target untouched.
TEST_F(SafeFilesTest, PreparedReplacementWaitsForItsCommit) {
  write("a.jpg", "old");
  TPreparedReplacement file;
  ASSERT_TRUE(PrepareReplacement(path("a.jpg"), [](int fd) { return ::write(fd, "new", 3) == 3 ? 0 : errno; }, -1,
                                 file));
  EXPECT_EQ(read("a.jpg"), "old");
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_TRUE(CommitReplacement(file));
  EXPECT_FALSE(file.Pending());
  EXPECT_EQ(read("a.jpg"), "new");

  ASSERT_TRUE(PrepareReplacement(path("a.jpg"), [](int) { return 0; }, -1, file));
  DiscardReplacement(file);
  EXPECT_EQ(read("a.jpg"), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.jpg"});
}

// The source's modification time is set to 1000000000 s plus 123456789 ns, and UTIME_OMIT leaves
// its access time alone. Both copies must carry that time down to the nanosecond.
TEST_F(SafeFilesTest, CopyKeepsTheLastWriteTimeAndChoosesTheMode) {
  const mode_t mask = ::umask(022);
  write("source.jpg", "photo");
  ::chmod(path("source.jpg").c_str(), 0666);
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("source.jpg").c_str(), times, 0), 0);
  write("existing.jpg", "older");
  ::chmod(path("existing.jpg").c_str(), 0600);

  EXPECT_TRUE(CopyFileReplacing(path("source.jpg"), path("new.jpg")));
  EXPECT_TRUE(CopyFileReplacing(path("source.jpg"), path("existing.jpg")));
  for (const char* name : {"new.jpg", "existing.jpg"}) {
    EXPECT_EQ(read(name), "photo") << name;
    EXPECT_EQ(statOf(name).st_mtim.tv_sec, 1000000000) << name;
    EXPECT_EQ(statOf(name).st_mtim.tv_nsec, 123456789) << name;
  }
  // A new file gets the source's 0666 less umask 022, which is 0644. A file that already existed
  // keeps its own 0600.
  EXPECT_EQ(statOf("new.jpg").st_mode & 07777, 0644u);  // the source's, less the umask
  EXPECT_EQ(statOf("existing.jpg").st_mode & 07777, 0600u);
  ::umask(mask);

  int error = 0;
  const std::string temp = CopyToTemporaryFile(path("source.jpg"), path("later.jpg"), error);
  ASSERT_FALSE(temp.empty()) << error;
  const std::string name = fs::path(temp).filename().string();
  // The temporary copy is named after the destination with a leading dot, here ".later.jpg.". It
  // keeps the source's mode 0666 unmasked.
  EXPECT_EQ(name.rfind(".later.jpg.", 0), 0u) << name;
  EXPECT_EQ(statOf(name).st_mode & 07777, 0666u);  // exactly the source's
  EXPECT_EQ(statOf(name).st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(read(name), "photo");
}

// Every refused copy must leave the source, the protected file and the folder as they were, and
// create nothing.
TEST_F(SafeFilesTest, CopyIsRefusedWithoutTouchingAnything) {
  write("source.jpg", "photo");
  write("protected.jpg", "keep");
  ::chmod(path("protected.jpg").c_str(), 0444);
  fs::create_directory(path("folder"));
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  const struct {
    const char* source;
    const char* dest;
    TReplaceFailure failure;
    int error;
  } cases[] = {
      {"source.jpg", "source.jpg", TReplaceFailure::System, EINVAL},
      {"source.jpg", "protected.jpg", TReplaceFailure::WriteProtected, 0},
      {"source.jpg", "folder", TReplaceFailure::NotRegularFile, 0},
      {"folder", "copy.jpg", TReplaceFailure::System, EISDIR},
      {"pipe", "copy.jpg", TReplaceFailure::System, EINVAL},  // refused, never waited on
      {"missing.jpg", "copy.jpg", TReplaceFailure::System, ENOENT},
  };
  // Three of the cases need a note. Copying a file onto itself gives EINVAL. A FIFO source is
  // refused with EINVAL before any open that could block. A folder source gives EISDIR.
  for (const auto& c : cases) {
    const TReplaceOutcome outcome = CopyFileReplacing(path(c.source), path(c.dest));
    EXPECT_EQ(outcome.Failure, c.failure) << c.source << " -> " << c.dest;
    EXPECT_EQ(outcome.Error, c.error) << c.source << " -> " << c.dest;
  }
  EXPECT_EQ(read("source.jpg"), "photo");
  EXPECT_EQ(read("protected.jpg"), "keep");
  EXPECT_EQ(entries(), (std::vector<std::string>{"folder", "pipe", "protected.jpg", "source.jpg"}));
}

}  // namespace

namespace {

// A writer is known by its boot and its start, not by its number alone: a
// process that got the number again is no writer, whatever the clock says.
TEST(WriterIdentityTest, AWriterRunsWhileItsNumberAndStartAgree) {
  // This process's identity must be complete: its pid, start ticks above zero, and a boot id. The
  // identity must round-trip through its text. The name tag must round-trip to the same pid and
  // carry a prefix of the boot id.
  const TWriterIdentity& own = OwnWriterIdentity();
  ASSERT_EQ(own.Pid, long(::getpid()));
  ASSERT_GT(own.StartTicks, 0u);
  TWriterIdentity parsed;
  ASSERT_TRUE(ParseWriterIdentityText(WriterIdentityText(own), parsed));
  EXPECT_EQ(parsed.Boot, own.Boot);
  EXPECT_EQ(parsed.StartTicks, own.StartTicks);
  ASSERT_TRUE(ParseWriterNameTag(WriterNameTag(), parsed));
  EXPECT_EQ(parsed.Pid, own.Pid);
  EXPECT_EQ(own.Boot.rfind(parsed.Boot, 0), 0u) << "the name carries the boot id's first digits";

  TWriterIdentity later = own;
  later.StartTicks += 1;
  // The other boot id is the one of the two 8-digit prefixes that this process's boot id does not
  // start with, so the two always differ.
  TWriterIdentity otherBoot = own;
  otherBoot.Boot = "00000000";
  if (own.Boot.rfind("00000000", 0) == 0) otherBoot.Boot = "ffffffff";
  // Only Pid is set here. The rest stays as a default-constructed TWriterIdentity leaves it.
  TWriterIdentity older;  // an older copy's name: the id alone
  older.Pid = own.Pid;
  TWriterIdentity noBoot = own;  // written where the boot id could not be read
  noBoot.Boot.clear();
  TWriterIdentity noBootLater = noBoot;
  noBootLater.StartTicks += 1;
  const struct {
    const char* Case;
    TWriterIdentity Writer;
    bool Running;
  } cases[] = {
      {"this process", own, true},
      {"its number, started at another tick", later, false},
      {"its number and start, another boot", otherBoot, false},
      {"an older name with a running number", older, true},
      {"its number and start, no boot id", noBoot, true},
      {"its number, no boot id, started at another tick", noBootLater, false},
  };
  // The cases show three rules. A writer with a matching pid but a different start tick is not
  // running. A different boot id also means it is not running. A name without a boot id is judged
  // by pid and start alone.
  for (const auto& c : cases) EXPECT_EQ(WriterStillRunning(c.Writer), c.Running) << c.Case;

  // A child writer: running until it is killed, then gone.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The child sends its own /proc/<pid>/stat line back through the pipe and then waits in pause
  // until it is killed. The parent closes its copy of the write end so that read cannot wait
  // forever.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own start, read where the rule reads it.
    char path[64], line[1024] = {};
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(::getpid()));
    const int fd = ::open(path, O_RDONLY);
    const ssize_t n = fd >= 0 ? ::read(fd, line, sizeof line - 1) : -1;
    (void)n;
    (void)!::write(pipeFds[1], line, std::strlen(line));
    ::close(pipeFds[1]);
    for (;;) ::pause();
  }
  ::close(pipeFds[1]);
  char line[1024] = {};
  ASSERT_GT(::read(pipeFds[0], line, sizeof line - 1), 0);
  ::close(pipeFds[0]);
  // The command name in parentheses may contain spaces, so parsing starts after the last ')'. p +
  // 2 skips ") " and lands on field 3. The loop reads up to field 22, the start time in clock
  // ticks since boot.
  const char* p = std::strrchr(line, ')');
  ASSERT_NE(p, nullptr);
  std::istringstream fields(p + 2);
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  TWriterIdentity writer;
  // The boot id is cut to kBootTagDigits, the prefix length a name tag carries.
  writer.Boot = own.Boot.substr(0, kBootTagDigits);
  writer.Pid = child;
  writer.StartTicks = std::strtoull(field.c_str(), nullptr, 10);
  EXPECT_TRUE(WriterStillRunning(writer));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // waitpid reaps the killed child first. A child that is not yet reaped still has a /proc entry.
  EXPECT_FALSE(WriterStillRunning(writer));
}

}  // namespace
