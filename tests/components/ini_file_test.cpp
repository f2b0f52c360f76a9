// The settings file: where it lies, the profile behaviour and the quote rule.
#include "components/ini_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// A file that cannot be opened reads as empty, so a missing file and an empty one compare alike.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. An open failure stops the calling test.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Each test's files live in its own temporary folder.
class IniTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }
};

// ------------------------------------------------------------ location

struct LocationCase {
  const char* name;
  bool appDataExists;
  std::optional<QByteArray> bootstrap;  // nullopt: no file beside the executable
  // True when the settings file is expected in appData/norbel, false when it is expected beside
  // the executable.
  bool expectUserFolder;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class IniLocationTest : public IniTest, public ::testing::WithParamInterface<LocationCase> {};

TEST_P(IniLocationTest, ChoosesWorkingFile) {
  const LocationCase& c = GetParam();
  QDir(dir.path()).mkpath("bin");
  const QString exe = Path("bin/kxpxlum");
  const QString appData = Path("config");
  if (c.appDataExists) QDir(dir.path()).mkpath("config");
  if (c.bootstrap) WriteBytes(Path("bin/kxpxlum.ini"), *c.bootstrap);
  // For as long as paths lives, the executable path and the application-data folder point into the
  // temporary folder.
  TkxIniPathOverride paths(exe, appData);

  // Reads the Userspecific key of the Settings section from the file beside the executable to
  // decide where the working settings file lies.
  TkxIniFile ini = TkxIniFile::CreateFromSwitch("Settings", "Userspecific", true);

  if (c.expectUserFolder) {
    EXPECT_EQ(ini.FileName(), appData + "/norbel/kxpxlum.ini");
    // Choosing the user folder also creates the norbel folder.
    EXPECT_TRUE(QFileInfo(appData + "/norbel").isDir());
  } else {
    EXPECT_EQ(ini.FileName(), Path("bin/kxpxlum.ini"));
  }
  // The bootstrap step never writes the file beside the executable.
  EXPECT_EQ(QFileInfo::exists(Path("bin/kxpxlum.ini")), c.bootstrap.has_value());
  if (c.bootstrap) {
    EXPECT_EQ(ReadBytes(Path("bin/kxpxlum.ini")), *c.bootstrap);
  }
}

// Section and key names match in any case and with blanks around "=". Only the value 0 keeps the
// file beside the executable, and a non-number or a missing key means the user folder. Without an
// application-data folder the file always lies beside the executable.
INSTANTIATE_TEST_SUITE_P(
    Table, IniLocationTest,
    ::testing::Values(LocationCase{"NoBootstrap", true, std::nullopt, true},
                      LocationCase{"SwitchZero", true, QByteArray("[Settings]\nUserspecific=0\n"), false},
                      LocationCase{"SwitchOne", true, QByteArray("[settings]\nUSERSPECIFIC = 1\n"), true},
                      LocationCase{"SwitchNotANumber", true, QByteArray("[Settings]\nUserspecific=nein\n"), true},
                      LocationCase{"SwitchMissing", true, QByteArray("[Settings]\nOther=0\n"), true},
                      LocationCase{"NoAppDataFolder", false, std::nullopt, false},
                      LocationCase{"NoAppDataSwitchZero", false, QByteArray("[Settings]\nUserspecific=0\n"), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniTest, CreateWithFlagsNamesAfterExecutable) {
  TkxIniPathOverride paths(Path("tools/pxl.bin"), Path("nowhere"));
  EXPECT_EQ(TkxIniFile::CreateWithFlags("x.ini", 0).FileName(), "x.ini");
  // The executable's name with its extension replaced: tools/pxl.bin gives tools/pxl.ini in the
  // same folder.
  EXPECT_EQ(TkxIniFile::CreateWithFlags("", kxIniNameAfterExecutable).FileName(), Path("tools/pxl.ini"));
  // The application-data folder "nowhere" does not exist, so Create(true) falls back to the file
  // beside the executable.
  EXPECT_EQ(TkxIniFile::Create(true).FileName(), Path("tools/pxl.ini"));  // no application-data folder
}

TEST(IniPlaces, ApplicationDataFolderFollowsXdg) {
  // Both variables are saved for restoring afterwards. isNull tells an unset variable from one set
  // empty.
  const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME"), oldHome = qgetenv("HOME");
  qputenv("HOME", "/home/u");
  qputenv("XDG_CONFIG_HOME", "/data/cfg");
  EXPECT_EQ(ApplicationDataFolder(), "/data/cfg");
  // Only an absolute XDG_CONFIG_HOME counts. Otherwise the folder is HOME/.config.
  qputenv("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
  EXPECT_EQ(ApplicationDataFolder(), "/home/u/.config");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(ApplicationDataFolder(), "/home/u/.config");
  qputenv("HOME", oldHome);
  if (oldXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", oldXdg);
}

// ------------------------------------------------------------ quotes

struct QuoteCase {
  QString value;
  QByteArray stored;  // the line written
};

// A value whose first or last character is a quote of either kind or a blank is wrapped in one
// pair of double quotes, and any other value is stored raw. Reading drops that one outer pair, so
// every value comes back as written.
TEST_F(IniTest, QuotedValuesReadBackAsWritten) {
  const QuoteCase cases[] = {
      {"\"abc\"", "k=\"\"abc\"\""}, {"\"ab\"", "k=\"\"ab\"\""}, {"abc", "k=abc"},
      {"\"\"", "k=\"\"\"\""},       {"\"\"a\"\"", "k=\"\"\"a\"\"\""}, {"'abc'", "k=\"'abc'\""},
      {"\"abc", "k=\"\"abc\""},     {"abc'", "k=\"abc'\""},     {"'", "k=\"'\""},
      {" padded ", "k=\" padded \""}, {"", "k="},               {"a \"b\" c", "k=a \"b\" c"},
  };
  TkxIniFile ini(Path("q.ini"));
  for (const QuoteCase& c : cases) {
    ini.WriteString("S", "k", c.value);
    // The whole file must stay one header and one line, so each write replaces the key in place.
    EXPECT_EQ(ReadBytes(Path("q.ini")), "[S]\nk" + c.stored.mid(1) + "\n") << c.value.toStdString();
    EXPECT_EQ(ini.ReadString("S", "k", "-"), c.value) << c.value.toStdString();
  }
}

// The profile layer strips a pair only when first and last characters are the same quote and there
// are at least two of them. So the lone quote in e stays, and d loses only its outer pair.
TEST_F(IniTest, ProfileLayerDropsOneMatchingPair) {
  WriteBytes(Path("p.ini"), "[S]\na=\"x\"\nb='y'\nc=\"z'\nd=\"\"\"w\"\"\"\ne=\"\n");
  TIniFile ini(Path("p.ini"));
  EXPECT_EQ(ini.ReadString("S", "a", ""), "x");
  EXPECT_EQ(ini.ReadString("S", "b", ""), "y");
  EXPECT_EQ(ini.ReadString("S", "c", ""), "\"z'");  // not a matching pair
  EXPECT_EQ(ini.ReadString("S", "d", ""), "\"\"w\"\"");
  EXPECT_EQ(ini.ReadString("S", "e", ""), "\"");
}

// ------------------------------------------------------------ names, defaults, limits

TEST_F(IniTest, NamesIgnoreCaseAndBlanksAreTrimmed) {
  // Comment lines, blanks around brackets, keys and values, and a non-ASCII key are all accepted.
  // Names match regardless of case.
  WriteBytes(Path("n.ini"), "; comment\n  [ Options ]  \n  Theme =  Office2003  \nÄrger=1\n");
  TIniFile ini(Path("n.ini"));
  EXPECT_EQ(ini.ReadString("OPTIONS", "theme", ""), "Office2003");
  EXPECT_EQ(ini.ReadString("options", "ärger", ""), "1");
  EXPECT_EQ(ini.ReadString("Missing", "Theme", "def"), "def");
  EXPECT_EQ(ini.ReadString("Options", "Missing", "def"), "def");
  EXPECT_EQ(TIniFile(Path("none.ini")).ReadString("Options", "Theme", "def"), "def");

  // Only the matching line is rewritten, as Key=Value with the key's spelling from the file. Every
  // other line is kept byte for byte, indented header included.
  ini.WriteString("OPTIONS", "THEME", "Roma");  // replaces the existing key in place
  EXPECT_EQ(ReadBytes(Path("n.ini")), "; comment\n  [ Options ]  \nTheme=Roma\nÄrger=1\n");
}

TEST_F(IniTest, ReadReturnsAtMost2047Characters) {
  TIniFile ini(Path("l.ini"));
  // 3000 characters are stored in full, but a read returns at most 2047 of them.
  ini.WriteString("S", "k", QString(3000, u'x'));
  EXPECT_EQ(ini.ReadString("S", "k", "").size(), 2047);
}

// Integers accept 0x or 0X hex and signed decimal. Trailing junk, an empty value or a number
// beyond int give the default. ReadBool reads 0 as false, any other number as true, and a
// non-number as the default.
TEST_F(IniTest, IntegersAndBooleans) {
  WriteBytes(Path("i.ini"), "[S]\nhex=0x1F\nHEX2=0X10\ndec=-12\nbad=12a\nempty=\nzero=0\ntwo=2\nbig=99999999999\n");
  TkxIniFile ini(Path("i.ini"));
  EXPECT_EQ(ini.ReadInteger("S", "hex", 7), 31);
  EXPECT_EQ(ini.ReadInteger("S", "hex2", 7), 16);
  EXPECT_EQ(ini.ReadInteger("S", "dec", 7), -12);
  EXPECT_EQ(ini.ReadInteger("S", "bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "empty", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "big", 7), 7);
  EXPECT_FALSE(ini.ReadBool("S", "zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "two", false));
  EXPECT_TRUE(ini.ReadBool("S", "bad", true));
  ini.WriteBool("B", "on", true);
  ini.WriteBool("B", "off", false);
  ini.WriteInteger("B", "n", -5);
  // Values come in file order as key=value, with booleans written as 1 and 0.
  EXPECT_EQ(ini.ReadSectionValues("B"), QStringList({"on=1", "off=0", "n=-5"}));
}

// ------------------------------------------------------------ sections

TEST_F(IniTest, ReadSectionKeepsOrderAndEraseSectionKeepsTheRest) {
  // A CR LF file with comments, a duplicate key and a blank line before the last section.
  const QByteArray text =
      "; settings\r\n[Bookmarks]\r\nZ=1\r\nA=2\r\n; kept\r\nm=3\r\nA=dup\r\n[Tools]\r\nT1=x\r\n\r\n[Last]\r\nq=1\r\n";
  WriteBytes(Path("s.ini"), text);
  TkxIniFile ini(Path("s.ini"));
  // Each key is listed once, in file order, so the duplicate A is not repeated.
  EXPECT_EQ(ini.ReadSection("bookmarks"), QStringList({"Z", "A", "m"}));
  EXPECT_EQ(ini.ReadString("Bookmarks", "a", ""), "2");  // the first of duplicate keys
  EXPECT_EQ(ini.ReadSections(), QStringList({"Bookmarks", "Tools", "Last"}));
  EXPECT_TRUE(ini.SectionExists("TOOLS"));
  EXPECT_TRUE(ini.ValueExists("Tools", "t1"));
  EXPECT_FALSE(ini.ValueExists("Tools", "t2"));

  // The section goes from its header through its lines, including the blank line before the next
  // section. Comments elsewhere are kept.
  ini.EraseSection("TOOLS");
  EXPECT_EQ(ReadBytes(Path("s.ini")),
            "; settings\r\n[Bookmarks]\r\nZ=1\r\nA=2\r\n; kept\r\nm=3\r\nA=dup\r\n[Last]\r\nq=1\r\n");
  EXPECT_FALSE(ini.SectionExists("Tools"));

  // A new key goes after the section's last key line, with the file's line break.
  ini.WriteString("Bookmarks", "New", "v");
  // A section not yet present is appended at the end, with the file's CR LF.
  ini.WriteString("Fresh", "k", "1");
  EXPECT_EQ(ReadBytes(Path("s.ini")),
            "; settings\r\n[Bookmarks]\r\nZ=1\r\nA=2\r\n; kept\r\nm=3\r\nA=dup\r\nNew=v\r\n[Last]\r\nq=1\r\n"
            "[Fresh]\r\nk=1\r\n");
  // DeleteKey matches names regardless of case and removes only that key.
  ini.DeleteKey("bookmarks", "z");
  EXPECT_EQ(ini.ReadSection("Bookmarks"), QStringList({"A", "m", "New"}));
  ini.EraseSection("NotThere");  // nothing to do
}

// ------------------------------------------------------------ encodings

TEST_F(IniTest, Utf16FileStaysUtf16AndForeignBytesSurvive) {
  // A UTF-16 little-endian file built by hand: the byte-order mark, then the low byte and the high
  // byte of each character.
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : QString("[S]\r\nName=Jürgen\r\n")) {
    utf16.append(char(c.unicode() & 0xFF));
    utf16.append(char(c.unicode() >> 8));
  }
  WriteBytes(Path("w.ini"), utf16);
  TkxIniFile wide(Path("w.ini"));
  EXPECT_EQ(wide.ReadString("s", "name", ""), "Jürgen");
  wide.WriteString("S", "Ort", "Köln");
  QByteArray expected("\xFF\xFE", 2);
  for (QChar c : QString("[S]\r\nName=Jürgen\r\nOrt=Köln\r\n")) {
    expected.append(char(c.unicode() & 0xFF));
    expected.append(char(c.unicode() >> 8));
  }
  // The rewrite keeps the byte-order mark, the UTF-16 encoding and CR LF.
  EXPECT_EQ(ReadBytes(Path("w.ini")), expected);

  // A line that is no valid UTF-8 is written back byte for byte.
  const QByteArray latin("[A]\nx=M\xFCller\n[B]\ny=1\n");
  WriteBytes(Path("l.ini"), latin);
  TkxIniFile legacy(Path("l.ini"));
  legacy.WriteString("B", "y", "2");
  // Only the changed line is re-encoded. The other lines are copied unchanged.
  EXPECT_EQ(ReadBytes(Path("l.ini")), QByteArray("[A]\nx=M\xFCller\n[B]\ny=2\n"));

  const QByteArray bom("\xEF\xBB\xBF[S]\nk=ä\n");
  WriteBytes(Path("b.ini"), bom);
  TkxIniFile withBom(Path("b.ini"));
  EXPECT_EQ(withBom.ReadString("S", "k", ""), "ä");
  withBom.WriteString("S", "k", "ö");
  // A UTF-8 byte-order mark is kept on rewrite.
  EXPECT_EQ(ReadBytes(Path("b.ini")), QByteArray("\xEF\xBB\xBF[S]\nk=ö\n"));
}

// ------------------------------------------------------------ refused writes

TEST_F(IniTest, RefusedWritesThrowAndLeaveTheFile) {
  const QByteArray text("[S]\nk=1\n");
  WriteBytes(Path("r.ini"), text);
  TkxIniFile ini(Path("r.ini"));
  struct Refused {
    const char* what;
    QString section, key, value;
  };
  // Each refused input would let a section, key or value split into another line, key or section
  // when read back. An empty key has nothing to name.
  const Refused cases[] = {
      {"value with line break", "S", "k", "a\nb=c"}, {"value with CR", "S", "k", "a\rb"},
      {"section with ]", "S]x", "k", "v"},           {"section with line break", "S\n[T", "k", "v"},
      {"key with =", "S", "a=b", "v"},                 {"key with ]", "S", "a]", "v"},
      {"key with line break", "S", "a\nb", "v"},     {"empty key", "S", "", "v"},
      {"key opening a section", "S", "[T", "v"},
  };
  for (const Refused& c : cases) {
    try {
      ini.WriteString(c.section, c.key, c.value);
      ADD_FAILURE() << c.what << " was written";
    } catch (const EIniFileException& e) {
      // The message names the file the write was meant for.
      EXPECT_EQ(e.Message(), "nach " + Path("r.ini") + " kann nicht geschrieben werden") << c.what;
    }
    EXPECT_EQ(ReadBytes(Path("r.ini")), text) << c.what;
  }

  // A write-protected file and a missing folder.
  ASSERT_EQ(::chmod(QFile::encodeName(Path("r.ini")).constData(), 0444), 0);
  EXPECT_THROW(ini.WriteString("S", "k", "2"), EIniFileException);
  EXPECT_THROW(ini.EraseSection("S"), EIniFileException);
  EXPECT_EQ(ReadBytes(Path("r.ini")), text);
  // Writing does not create missing folders, and WriteBool is refused like WriteString.
  TkxIniFile missing(Path("no/such/folder/x.ini"));
  EXPECT_THROW(missing.WriteString("S", "k", "1"), EIniFileException);
  EXPECT_THROW(missing.WriteBool("S", "k", true), EIniFileException);
}

TEST_F(IniTest, WriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  WriteBytes(Path("m.ini"), "[S]\nk=1\n");
  ASSERT_EQ(::chmod(QFile::encodeName(Path("m.ini")).constData(), 0640), 0);
  TkxIniFile ini(Path("m.ini"));
  ini.WriteString("S", "k", "2");
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("m.ini")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // After the write the folder holds only m.ini, hidden files counted, and its mode 0640 is
  // unchanged.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"m.ini"}));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

// BeginUpdate nests, and only the outermost EndUpdate writes, once. Reads during the update see
// the pending changes, and a copy writes into the same pending state.
TEST_F(IniTest, UpdateWritesTheFileOnceAndReadsSeeItsWrites) {
  WriteBytes(Path("u.ini"), "; kept\n[S]\nk=1\n[Old]\nx=1\n");
  TkxIniFile ini(Path("u.ini"));
  const QByteArray before = ReadBytes(Path("u.ini"));
  ini.BeginUpdate();
  ini.BeginUpdate();
  ini.WriteInteger("S", "k", 2);
  ini.WriteString("S", "name", " mit Blanks ");
  ini.EraseSection("Old");
  TkxIniFile copy = ini;  // copies share the update
  copy.WriteBool("T", "on", true);
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
  EXPECT_EQ(ini.ReadString("S", "name", ""), " mit Blanks ");
  EXPECT_FALSE(ini.SectionExists("Old"));
  ini.EndUpdate();
  EXPECT_EQ(ReadBytes(Path("u.ini")), before) << "the inner EndUpdate writes nothing";
  // DiskWrites counts the writes this object made to disk, still 0 while the outer update is open.
  EXPECT_EQ(ini.DiskWrites(), 0);
  ini.EndUpdate();
  EXPECT_EQ(ini.DiskWrites(), 1);
  // One write carries every change: the comment is kept, the padded value is quoted, Old is gone,
  // and the copy's section T is appended.
  EXPECT_EQ(ReadBytes(Path("u.ini")), QByteArray("; kept\n[S]\nk=2\nname=\" mit Blanks \"\n[T]\non=1\n"));

  // Dropped writes, and a file that became write-protected: nothing stored.
  ini.BeginUpdate();
  ini.WriteInteger("S", "k", 3);
  // CancelUpdate drops the pending change, and reads return to the stored value.
  ini.CancelUpdate();
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
  const QByteArray stored = ReadBytes(Path("u.ini"));
  ini.BeginUpdate();
  ini.WriteInteger("S", "k", 4);
  ASSERT_EQ(::chmod(QFile::encodeName(Path("u.ini")).constData(), 0444), 0);
  // A failing EndUpdate throws, leaves the file as it was, and drops the pending value, so reads
  // give 2 again.
  EXPECT_THROW(ini.EndUpdate(), EIniFileException);
  EXPECT_EQ(ReadBytes(Path("u.ini")), stored);
  EXPECT_EQ(ini.ReadInteger("S", "k", 0), 2);
  // A new file is made by the update as by a write.
  TkxIniFile fresh(Path("neu.ini"));
  fresh.BeginUpdate();
  fresh.WriteString("A", "b", "c");
  EXPECT_EQ(fresh.ReadString("A", "b", ""), "c");
  fresh.EndUpdate();
  EXPECT_EQ(ReadBytes(Path("neu.ini")), QByteArray("[A]\nb=c\n"));
}

TEST_F(IniTest, WindowsTextRuleKeepsWindows1252AndSettingsFilesStayUtf8) {
  WriteBytes(Path("w.ini"), "[S]\r\nk=M\xFCnchen\r\n");
  // Under the WindowsText rule, bytes that are not UTF-8 are read as Windows-1252 text.
  EXPECT_EQ(TIniFile(Path("w.ini"), TIniTextRule::WindowsText).ReadString("S", "k", ""), QString::fromUtf8("München"));
  // Without the rule such bytes are no text of ours and stay untouched.
  TIniFile plain(Path("w.ini"));
  plain.WriteString("S", "other", QString::fromUtf8("ä"));
  // The plain reader keeps the foreign line byte for byte, writes new text as UTF-8, and follows
  // the file's CR LF.
  EXPECT_EQ(ReadBytes(Path("w.ini")), QByteArray("[S]\r\nk=M\xFCnchen\r\nother=\xC3\xA4\r\n"));
  // A new file under the rule: ASCII with CR LF.
  TIniFile windows(Path("n.ini"), TIniTextRule::WindowsText);
  windows.WriteString("S", "k", "abc");
  // A new file under the rule gets CR LF line ends.
  EXPECT_EQ(ReadBytes(Path("n.ini")), QByteArray("[S]\r\nk=abc\r\n"));
}

}  // namespace
