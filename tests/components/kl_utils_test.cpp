// String, path and file helpers.
#include "components/kl_utils.h"

#include "components/ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every match is replaced, and the search goes on after the inserted text. Only ASCII letters
// ignore case. An empty search string leaves the text as it is. In "aaa" the first "aa" is
// replaced and the scan resumes at the third 'a', so matches never overlap and the result is "ba".
TEST(KlUtils, ReplaceText) {
  struct Case { QString s, find, replace, expected; };
  const Case cases[] = {
      {"IMG_%F.JPG", "%f", "x", "IMG_x.JPG"},
      {"a%fb", "%f", "100%f", "a100%fb"},  // inserted text is not searched again
      {"abc", "", "x", "abc"},
      {"%f %F %f", "%F", "<%f>", "<%f> <%f> <%f>"},
      {"Äpfel äPFEL", "äpfel", "x", "Äpfel x"},  // only ASCII letters ignore case
      {"aaa", "aa", "b", "ba"},
      {"MixedCase", "xedc", "", "Miase"},
  };
  // The input is streamed into the failure message so a failing row can be identified.
  for (const Case& c : cases) EXPECT_EQ(ReplaceText(c.s, c.find, c.replace), c.expected) << c.s.toStdString();
}

TEST(KlUtils, PathHelpers) {
  EXPECT_EQ(PathDelimiter, QChar(u'/'));
  struct Join { QString folder, name, expected; };
  const Join joins[] = {
      {"/a", "b", "/a/b"}, {"/a/", "/b", "/a//b"}, {"", "b", "b"}, {"/a", "", "/a/"}, {"/a/", "b", "/a/b"},
      {"/a", "/b", "/a/b"},
  };
  for (const Join& j : joins) EXPECT_EQ(JoinPath(j.folder, j.name), j.expected);
  // A '/' is appended even to an empty string. A string that already ends in '/' is returned
  // unchanged.
  EXPECT_EQ(AddTrailingBackslash(""), "/");
  EXPECT_EQ(AddTrailingBackslash("/"), "/");
  EXPECT_EQ(AddTrailingBackslash("/home/u"), "/home/u/");
}

// CutToken returns the text before the first delimiter and removes it, together with the
// delimiter, from the string passed in. Without a delimiter it returns the whole rest and empties
// the string. A leading delimiter yields an empty token.
TEST(KlUtils, CutToken) {
  QString s = "Name|Cmd|Dir";
  EXPECT_EQ(CutToken(s, u'|'), "Name");
  EXPECT_EQ(s, "Cmd|Dir");
  EXPECT_EQ(CutToken(s, u'|'), "Cmd");
  EXPECT_EQ(CutToken(s, u'|'), "Dir");
  EXPECT_EQ(s, "");
  s = "|x";
  EXPECT_EQ(CutToken(s, u'|'), "");
  EXPECT_EQ(s, "x");
}

TEST(KlUtils, TextHelpers) {
  struct Fit { QString s; int width; QString expected; };
  // FitToWidth pads on the left with the fill character, or keeps only the rightmost characters:
  // "12345" at width 4 drops the '1' and gives "2345". A width of zero or less gives an empty
  // string.
  const Fit fits[] = {{"7", 4, "0007"}, {"12345", 4, "2345"}, {"1234", 4, "1234"}, {"12", 0, ""}, {"12", -1, ""},
                      {"", 2, "00"}};
  for (const Fit& f : fits) EXPECT_EQ(FitToWidth(f.s, f.width, u'0'), f.expected) << f.s.toStdString();
  EXPECT_EQ(LeftChars("abcdef", 2), "ab");
  EXPECT_EQ(LeftChars("abc", 9), "abc");
  EXPECT_EQ(LeftChars("abc", 0), "");
  EXPECT_EQ(RightChars("abcdef", 2), "ef");
  EXPECT_EQ(RightChars("abc", 9), "abc");
  // A negative count gives an empty string rather than an error.
  EXPECT_EQ(RightChars("abc", -3), "");
  // The start position counts from 1, so 3 points at 'c'. Start 0 is taken as the whole string,
  // and a start past the end gives an empty string.
  EXPECT_EQ(CopyToEnd("abcdef", 3), "cdef");
  EXPECT_EQ(CopyToEnd("abcdef", 0), "abcdef");
  EXPECT_EQ(CopyToEnd("abc", 4), "");
  EXPECT_EQ(RepeatChar(u'-', 3), "---");
  EXPECT_EQ(RepeatChar(u'-', 0), "");
  EXPECT_EQ(IfThenStr(true, "en", ""), "en");
  EXPECT_EQ(IfThenStr(false, "en", ""), "");
}

TEST(KlUtils, StrToIntDefTrimmed) {
  struct Case { QString s; int expected; };
  const Case cases[] = {
      {"  42 ", 42}, {"-17", -17}, {"+5", 5}, {"$1F", 31}, {"x10", 16}, {"0x10", 16}, {"", -1},
      {"   ", -1}, {"4 2", -1}, {"12a", -1}, {"\t42", -1}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"2147483648", -1}, {"99999999999", -1}, {"$7FFFFFFF", 2147483647}, {"$100000000", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToIntDefTrimmed(c.s, -1), c.expected) << c.s.toStdString();
  // Only spaces are stripped, so the trailing tab stays.
  EXPECT_EQ(TrimSpaces("  a b\t "), "a b\t");
}

// ------------------------------------------------------------ files

class FileHelpers : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary folder, which is deleted with its contents when the fixture
  // is destroyed.
  QTemporaryDir dir;
  QString Path(const QString& n) const { return dir.filePath(n); }
  // The helper returns void because gtest's ASSERT macros need that. A failed open ends only this
  // helper, not the test.
  static void Write(const QString& p, const QByteArray& b) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
  }
  static QByteArray Read(const QString& p) {
    QFile f(p);
    // The marker makes a comparison fail visibly when a file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static struct stat Stat(const QString& p) {
    // Zero-initialised so that a failed stat yields mode 0 instead of garbage.
    struct stat st {};
    ::stat(QFile::encodeName(p).constData(), &st);
    return st;
  }
  static void SetMTime(const QString& p, time_t t) {
    // The first entry is the access time and the second the modification time. The odd nanosecond
    // part lets the copy test check that sub-second precision survives.
    struct timespec ts[2] = {{t, 0}, {t, 123456789}};
    ::utimensat(AT_FDCWD, QFile::encodeName(p).constData(), ts, 0);
  }
  // Hidden entries are listed too, so leftover dot-named temporary files would show up.
  QStringList Entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(FileHelpers, ForceDeleteFileClearsProtection) {
  Write(Path("ro.txt"), "x");
  ::chmod(QFile::encodeName(Path("ro.txt")).constData(), 0444);
  // A read-only file is still deleted.
  EXPECT_TRUE(ForceDeleteFile(Path("ro.txt")));
  EXPECT_FALSE(QFile::exists(Path("ro.txt")));
  // A file that is not there counts as deleted.
  EXPECT_TRUE(ForceDeleteFile(Path("never-there.txt")));
}

TEST_F(FileHelpers, ForceDeleteFilePutsProtectionBackWhenTheDeleteFails) {
  // The superuser can unlink from a folder without write permission, so the expected failure would
  // not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser deletes from write-protected folders";
  QDir(dir.path()).mkdir("locked");
  Write(Path("locked/ro.txt"), "x");
  ::chmod(QFile::encodeName(Path("locked/ro.txt")).constData(), 0444);
  ::chmod(QFile::encodeName(Path("locked")).constData(), 0555);
  EXPECT_FALSE(ForceDeleteFile(Path("locked/ro.txt")));
  // The file's 0444 mode must be back after the failed attempt.
  EXPECT_EQ(Stat(Path("locked/ro.txt")).st_mode & 0777, 0444u);
  ::chmod(QFile::encodeName(Path("locked")).constData(), 0755);
}

TEST_F(FileHelpers, CopyKeepsLastWriteTimeAndOverwrites) {
  // A large body ending in a marker, so a truncated copy fails the content comparison.
  Write(Path("src.jpg"), QByteArray(200000, 'a') + "end");
  SetMTime(Path("src.jpg"), 1000000000);
  EXPECT_TRUE(CopyFileReplacing(Path("src.jpg"), Path("new.jpg")));
  EXPECT_EQ(Read(Path("new.jpg")), Read(Path("src.jpg")));
  EXPECT_EQ(Stat(Path("new.jpg")).st_mtim.tv_sec, 1000000000);
  // The modification time must be kept down to the nanosecond.
  EXPECT_EQ(Stat(Path("new.jpg")).st_mtim.tv_nsec, 123456789);

  Write(Path("old.jpg"), "old");
  ::chmod(QFile::encodeName(Path("old.jpg")).constData(), 0640);
  EXPECT_TRUE(CopyFileReplacing(Path("src.jpg"), Path("old.jpg")));
  EXPECT_EQ(Read(Path("old.jpg")), Read(Path("src.jpg")));
  EXPECT_EQ(Stat(Path("old.jpg")).st_mode & 0777, 0640u);  // the destination keeps its bits
  EXPECT_EQ(Entries(), QStringList({"new.jpg", "old.jpg", "src.jpg"}));  // no temporary file left
}

TEST_F(FileHelpers, CopyRefusesWithoutTouchingAnything) {
  Write(Path("src.jpg"), "source");
  Write(Path("ro.jpg"), "protected");
  ::chmod(QFile::encodeName(Path("ro.jpg")).constData(), 0444);
  // ASSERT so that the cases below never run when a link could not be created.
  ASSERT_EQ(::symlink(QFile::encodeName(Path("src.jpg")).constData(), QFile::encodeName(Path("link.jpg")).constData()), 0);
  ASSERT_EQ(::link(QFile::encodeName(Path("src.jpg")).constData(), QFile::encodeName(Path("hard.jpg")).constData()), 0);
  QDir(dir.path()).mkdir("sub");
  struct Case { const char* what; QString source, dest; };
  // The same-file cases cover a path through "..", a symbolic link and a hard link sharing the
  // source's inode. All of them must be refused like a plain self-copy.
  const Case cases[] = {
      {"onto itself", Path("src.jpg"), Path("src.jpg")},
      {"onto itself by another spelling", Path("src.jpg"), Path("sub/../src.jpg")},
      {"onto a link to itself", Path("src.jpg"), Path("link.jpg")},
      {"onto a hard link of itself", Path("src.jpg"), Path("hard.jpg")},
      {"onto a write-protected file", Path("src.jpg"), Path("ro.jpg")},
      {"onto a folder", Path("src.jpg"), Path("sub")},
      {"from a missing file", Path("none.jpg"), Path("x.jpg")},
      {"into a missing folder", Path("src.jpg"), Path("no/x.jpg")},
  };
  // The case description is printed when a case fails.
  for (const Case& c : cases) EXPECT_FALSE(CopyFileReplacing(c.source, c.dest)) << c.what;
  EXPECT_EQ(Read(Path("src.jpg")), "source");
  EXPECT_EQ(Read(Path("ro.jpg")), "protected");
  // No destination and no temporary file may appear for any refused case.
  EXPECT_EQ(Entries(), QStringList({"hard.jpg", "link.jpg", "ro.jpg", "src.jpg"}));
}

// A settings file written again keeps its owner, group and mode, through a
// link too, and leaves no temporary file.
TEST_F(FileHelpers, SettingsWriteKeepsOwnerAndMode) {
  // Only the superuser can hand a file to another owner and group.
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another owner";
  Write(Path("kxpxlum.ini"), "[Options]\nA=1\n");
  ::chown(QFile::encodeName(Path("kxpxlum.ini")).constData(), 1234, 5678);
  ::chmod(QFile::encodeName(Path("kxpxlum.ini")).constData(), 0640);
  // A relative link target is resolved against the link's own folder.
  ASSERT_EQ(::symlink("kxpxlum.ini", QFile::encodeName(Path("link.ini")).constData()), 0);
  // Written through the link, the change lands in the target file, with the new key appended to
  // its section.
  WriteIniString(Path("link.ini"), "Options", "B", "2");
  EXPECT_EQ(Read(Path("kxpxlum.ini")), "[Options]\nA=1\nB=2\n");
  const struct stat st = Stat(Path("kxpxlum.ini"));
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
  // 07777 also checks that no set-id or sticky bit was added.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), QStringList({"kxpxlum.ini", "link.ini"}));
}

TEST_F(FileHelpers, OneShotIniAccessHasNoQuoteRule) {
  // The value is written with its quotes, exactly as given.
  WriteIniString(Path("Desktop.ini"), ".ShellClassInfo", "InfoTip", "\"Urlaub\"");
  EXPECT_EQ(Read(Path("Desktop.ini")), "[.ShellClassInfo]\nInfoTip=\"Urlaub\"\n");
  // Section and key are matched without regard to case, and the surrounding quotes are removed on
  // reading.
  EXPECT_EQ(ReadIniString(Path("Desktop.ini"), ".shellclassinfo", "infotip", "-"), "Urlaub");
  EXPECT_EQ(ReadIniString(Path("none.ini"), "S", "k", "-"), "-");
  // Writing into a missing folder throws instead of failing silently.
  EXPECT_THROW(WriteIniString(Path("no/Desktop.ini"), "S", "k", "v"), EIniFileException);
}

}  // namespace
