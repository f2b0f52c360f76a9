// Folder descriptions without a window: finding "Desktop.ini" in any letter
// case, the encodings Windows writes, writes over a read-only result, failed
// writes, the cache a painting tree uses, and removable media.
#include "app/core/folder_description.h"
#include "app/core/removable_media.h"
#include "components/ini_file.h"
#include "platform/db/hidden_file.h"
#include "base/file_name_text.h"
#include "tests/app/native_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Replaces the file's content with exactly these bytes, so each case controls the encoding and
// line ends byte for byte. If the open fails, the ASSERT_TRUE leaves only this helper, and the
// calling test records the failure and goes on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file that cannot be opened reads as an empty array, the same as an empty file, so a comparison
// with expected bytes fails instead of throwing.
QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the FF FE mark, then each UTF-16 code unit with its low byte first. For example, 'Ä'
// (U+00C4) becomes C4 00 and '\r' becomes 0D 00; a character outside the Basic Multilingual Plane
// arrives as two surrogate QChars and is written as two units.
QByteArray Utf16LeWithMark(const QString& text) {
  QByteArray bytes("\xFF\xFE", 2);
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  return bytes;
}

// Keeps only the permission, setuid, setgid and sticky bits (mask 07777), so a file chmodded to
// 0444 compares equal to 0444u. A path that stat cannot reach yields 0.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every test starts with an empty "Fotos" folder inside its own temporary directory, which
// QTemporaryDir deletes with all its contents when the fixture is destroyed.
class FolderDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Folder = FDir.path() + "/Fotos";
    ASSERT_TRUE(QDir().mkpath(Folder));
  }
  // Only the folder's mode needs restoring: removing a 0444 file takes write permission on its
  // folder, not on the file, so once the folder is 0755 again the temporary tree can be deleted.
  void TearDown() override {
    // Read-only files and folders must not outlive the test.
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
  }
  QTemporaryDir FDir;
  QString Folder;
};

// Without any description file, lookup and reading both give a null QString, while
// FolderDescriptionFileFor still names the path a new file would get. A folder that does not exist
// reads as empty instead of failing.
TEST_F(FolderDescriptionTest, NoFileGivesNothing) {
  EXPECT_EQ(FindFolderDescriptionFile(Folder), QString());
  EXPECT_EQ(ReadFolderDescription(Folder), QString());
  EXPECT_EQ(FolderDescriptionFileFor(Folder), Folder + "/Desktop.ini");
  EXPECT_EQ(ReadFolderDescription(FDir.path() + "/missing"), QString());
  // A folder named like the file is no description file.
  QDir().mkpath(Folder + "/desktop.ini");
  EXPECT_EQ(FindFolderDescriptionFile(Folder), QString());
}

// The cases share one Desktop.ini and each overwrites the last, so every case is read on its own;
// c.what names the failing case in the output.
TEST_F(FolderDescriptionTest, ReadsStoredValuesInTheEncodingsWindowsWrites) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QString expected;
  };
  // The Windows-1252 literal is split after \xDF because a hex escape swallows every hex digit
  // that follows, so "\xDFe" would be one escape instead of two characters. That case's bytes
  // above 0x7F are not valid UTF-8, so the expected text only comes out through the code page. The
  // last case has the section but no InfoTip key and reads as empty.
  const Case cases[] = {
      {"ASCII, CR LF", "[.ShellClassInfo]\r\nInfoTip=Urlaub 2004\r\n", "Urlaub 2004"},
      {"Windows-1252 umlauts", "[.ShellClassInfo]\r\nInfoTip=Gr\xFC\xDF" "e aus K\xF6ln \x80\r\n",
       QString::fromUtf8("Grüße aus Köln €")},
      {"UTF-8 without mark", "[.ShellClassInfo]\nInfoTip=Gr\xC3\xBC\xC3\x9F" "e\n", QString::fromUtf8("Grüße")},
      {"UTF-16LE with mark", Utf16LeWithMark(QString::fromUtf8("[.ShellClassInfo]\r\nInfoTip=Ärger\r\n")),
       QString::fromUtf8("Ärger")},
      {"section and key in other case", "[.shellclassinfo]\r\ninfotip=klein\r\n", "klein"},
      {"no value", "[.ShellClassInfo]\r\nIconResource=x.ico,0\r\n", ""},
  };
  for (const Case& c : cases) {
    WriteBytes(Folder + "/Desktop.ini", c.bytes);
    EXPECT_EQ(ReadFolderDescription(Folder), c.expected) << c.what;
  }
}

// A value beginning with '@' reads as empty, whether it has a comma and index, no comma at all, or
// an environment variable. ReadStoredFolderDescription still returns the raw text, so a caller can
// tell an indirect value from a missing one.
TEST_F(FolderDescriptionTest, IndirectFormReadsAsEmptyButIsStoredAsSuch) {
  for (const char* value : {"@shell32.dll,-21770", "@nolibrary", "@%SystemRoot%\\x.dll,12"}) {
    WriteBytes(Folder + "/Desktop.ini", QByteArray("[.ShellClassInfo]\r\nInfoTip=") + value + "\r\n");
    EXPECT_EQ(ReadFolderDescription(Folder), QString()) << value;
    EXPECT_EQ(ReadStoredFolderDescription(Folder), QString::fromLatin1(value));
  }
}

// Writing into a folder whose file is named "desktop.ini" rewrites that file: the folder then
// holds exactly one file and no second "Desktop.ini". After the rename to upper case the same text
// is still found, so lookup ignores letter case.
TEST_F(FolderDescriptionTest, LowerCaseFileIsFoundAndKeptOnWrite) {
  WriteBytes(Folder + "/desktop.ini", "[.ShellClassInfo]\r\nInfoTip=vom Stick\r\n");
  EXPECT_EQ(FindFolderDescriptionFile(Folder), Folder + "/desktop.ini");
  EXPECT_EQ(ReadFolderDescription(Folder), "vom Stick");
  WriteFolderDescription(Folder, "neu");
  EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList{"desktop.ini"});
  EXPECT_EQ(ReadFolderDescription(Folder), "neu");

  QFile::rename(Folder + "/desktop.ini", Folder + "/DESKTOP.INI");
  EXPECT_EQ(FindFolderDescriptionFile(Folder), Folder + "/DESKTOP.INI");
  EXPECT_EQ(ReadFolderDescription(Folder), "neu");
}

// Which entry of a folder is its description file: "Desktop.ini" before
// "desktop.ini" before any other letter case, a file or a link to one only;
// found also in a folder whose name is no UTF-8.
TEST_F(FolderDescriptionTest, FindsTheFileInAnyCaseByTheFolderBytes) {
  // The names in files get a written description file, those in folders a directory, and those in
  // links a symlink. The expected name is relative to the folder, and an empty one means no file
  // may be found.
  struct Case {
    const char* what;
    QStringList files, folders, links;
    QString expected;
  };
  const Case cases[] = {
      {"all three cases", {"DESKTOP.INI", "desktop.ini", "Desktop.ini"}, {}, {}, "Desktop.ini"},
      {"lower before other", {"DeskTop.Ini", "desktop.ini"}, {}, {}, "desktop.ini"},
      {"other case only", {"DESKTOP.ini"}, {}, {}, "DESKTOP.ini"},
      {"a folder of the name is skipped", {"desktop.INI"}, {"Desktop.ini"}, {}, "desktop.INI"},
      {"a link to a file counts", {"x.txt"}, {}, {"DESKTOP.INI"}, "DESKTOP.INI"},
      {"like names are none", {"Desktop.ini~", "Desktop.in", "xDesktop.ini"}, {}, {}, ""},
  };
  // The last part of the second folder's name holds a byte that is no UTF-8, and the folder is
  // created with ::mkdir on the native bytes, not through QDir.
  const QString odd = FileNameText(QByteArray(FDir.path().toUtf8() + "/caf\xE9"));
  ASSERT_EQ(::mkdir(NativeFileName(odd).constData(), 0755), 0);
  // Each case first removes and recreates its folder, so no entry of an earlier case is left; this
  // also clears the odd folder made above before its first case.
  for (const QString& folder : {Folder, odd}) {
    for (const Case& c : cases) {
      std::filesystem::remove_all(NativeFileName(folder).toStdString());
      ASSERT_EQ(::mkdir(NativeFileName(folder).constData(), 0755), 0);
      for (const QString& f : c.files) {
        const QByteArray path = NativeFileName(folder + u'/' + f);
        // The test files are made with stdio on native bytes, so their names inside the odd folder
        // never pass through QFile's name conversion.
        FILE* out = std::fopen(path.constData(), "wb");
        ASSERT_NE(out, nullptr) << path.constData();
        std::fputs("[.ShellClassInfo]\r\nInfoTip=da\r\n", out);
        std::fclose(out);
      }
      for (const QString& d : c.folders) ASSERT_EQ(::mkdir(NativeFileName(folder + u'/' + d).constData(), 0755), 0);
      // The link target "x.txt" is relative to the link's own folder. The only case with a link
      // also lists x.txt among its files, so the link resolves to a regular file.
      for (const QString& l : c.links)
        ASSERT_EQ(::symlink("x.txt", NativeFileName(folder + u'/' + l).constData()), 0);
      // An empty expected name means the lookup must return a null QString, not the folder path
      // with a trailing slash.
      const QString expected = c.expected.isEmpty() ? QString() : folder + u'/' + c.expected;
      EXPECT_EQ(FindFolderDescriptionFile(folder), expected) << c.what;
      // The text is read back only in the UTF-8 folder; in the odd folder the test checks only
      // which file is found.
      if (folder == Folder) {
        EXPECT_EQ(ReadFolderDescription(folder), c.expected.isEmpty() ? QString() : "da") << c.what;
      }
    }
  }
}

// An ASCII text gives an ASCII file with CR LF line ends. Mask 0222 checks that nobody may write
// it, and 0400 that the owner can still read it.
TEST_F(FolderDescriptionTest, NewFileIsAsciiOrUtf16AndReadOnly) {
  WriteFolderDescription(Folder, "Urlaub 2004");
  const QString file = Folder + "/Desktop.ini";
  EXPECT_EQ(ReadBytes(file), QByteArray("[.ShellClassInfo]\r\nInfoTip=Urlaub 2004\r\n"));
  EXPECT_EQ(ModeOf(file) & 0222, 0u);
  EXPECT_NE(ModeOf(file) & 0400, 0u);

  // Removing the read-only file works because deletion needs write permission on the folder only.
  // The text with 'ü' and 'ß' then turns the new file into UTF-16LE.
  QDir(Folder).remove("Desktop.ini");
  WriteFolderDescription(Folder, QString::fromUtf8("Grüße"));
  const QByteArray bytes = ReadBytes(file);
  ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
  // The bytes after the two-byte mark are taken as (size - 2) / 2 UTF-16 code units, and they must
  // decode to the whole file text, including the section line.
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2),
            QString::fromUtf8("[.ShellClassInfo]\r\nInfoTip=Grüße\r\n"));
  EXPECT_EQ(ReadFolderDescription(Folder), QString::fromUtf8("Grüße"));
}

TEST_F(FolderDescriptionTest, RewriteKeepsTheEncodingAndTheRestOfTheFile) {
  const QString file = Folder + "/Desktop.ini";
  WriteBytes(file, "[.ShellClassInfo]\r\nIconResource=C:\\x.ico,0\r\nInfoTip=alt\r\n[ViewState]\r\nMode=4\r\n");
  WriteFolderDescription(Folder, QString::fromUtf8("Köln"));
  // A Windows-1252 file stays one: the umlaut as one byte.
  WriteBytes(file, "[.ShellClassInfo]\r\nInfoTip=M\xFCnchen\r\nIconResource=C:\\x.ico,0\r\n[ViewState]\r\nMode=4\r\n");
  WriteFolderDescription(Folder, QString::fromUtf8("Köln"));
  // The result keeps the line order, with InfoTip still before IconResource, keeps the [ViewState]
  // section, and stores 'ö' as a single byte.
  EXPECT_EQ(ReadBytes(file),
            QByteArray("[.ShellClassInfo]\r\nInfoTip=K\xF6ln\r\nIconResource=C:\\x.ico,0\r\n[ViewState]\r\nMode=4\r\n"));
  // A character outside that code page makes the file UTF-16LE, nothing lost.
  WriteFolderDescription(Folder, QString::fromUtf8("Łódź"));
  EXPECT_TRUE(ReadBytes(file).startsWith("\xFF\xFE"));
  EXPECT_EQ(ReadFolderDescription(Folder), QString::fromUtf8("Łódź"));
  EXPECT_EQ(TIniFile(file).ReadString("ViewState", "Mode", ""), "4");
  // UTF-8 written here stays UTF-8.
  WriteBytes(file, "[.ShellClassInfo]\nInfoTip=\xC3\x84rger\n");
  WriteFolderDescription(Folder, QString::fromUtf8("Öl"));
  // The line ends stay LF only, with no CR added, and 'Ö' is written as its two UTF-8 bytes.
  EXPECT_EQ(ReadBytes(file), QByteArray("[.ShellClassInfo]\nInfoTip=\xC3\x96l\n"));
}

// The file starts at 0664 and marked hidden. After each write its mode is exactly 0444, so the
// earlier bits are replaced, not masked, and the second write succeeds over the read-only result
// of the first.
TEST_F(FolderDescriptionTest, TwoEditsInARowOnTheReadOnlyResultAndHiddenDropped) {
  const QString file = Folder + "/Desktop.ini";
  WriteBytes(file, "[.ShellClassInfo]\r\nInfoTip=alt\r\n");
  ::chmod(QFile::encodeName(file).constData(), 0664);
  ASSERT_TRUE(MarkHidden(file));
  // A hidden mark on another name in the same folder, never made as a file, must survive the
  // description writes; only the description file's own mark is dropped.
  MarkHidden(Folder + "/other");
  WriteFolderDescription(Folder, "eins");
  EXPECT_EQ(ModeOf(file), 0444u);
  WriteFolderDescription(Folder, "zwei");
  EXPECT_EQ(ReadFolderDescription(Folder), "zwei");
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_FALSE(IsMarkedHidden(file));
  EXPECT_TRUE(IsMarkedHidden(Folder + "/other"));
  // An empty text is stored as an empty value.
  WriteFolderDescription(Folder, "");
  EXPECT_EQ(ReadFolderDescription(Folder), QString());
  EXPECT_TRUE(TIniFile(file).ValueExists(".ShellClassInfo", "InfoTip"));
}

TEST_F(FolderDescriptionTest, FailedWriteKeepsFileAndProtection) {
  const QString file = Folder + "/Desktop.ini";
  const QByteArray before = "[.ShellClassInfo]\r\nInfoTip=alt\r\n";
  WriteBytes(file, before);
  ::chmod(QFile::encodeName(file).constData(), 0444);
  // A text the file cannot hold fails after the protection was lifted.
  EXPECT_THROW(WriteFolderDescription(Folder, "zwei\nZeilen"), EIniFileException);
  // Mode and bytes are compared after the throw, so the protection lifted for the write must also
  // be put back on the failing path.
  EXPECT_EQ(ModeOf(file), 0444u);
  EXPECT_EQ(ReadBytes(file), before);
  // A folder nobody may write into, not even the superuser.
  try {
    WriteFolderDescription("/proc/1", "neu");
    // ADD_FAILURE records a non-fatal failure, so the test goes on if the write unexpectedly
    // succeeds.
    ADD_FAILURE() << "write into /proc/1 succeeded";
  } catch (const EIniFileException& e) {
    // The message must name the full path of the file that could not be written.
    EXPECT_TRUE(e.Message().contains("/proc/1/Desktop.ini")) << e.Message().toStdString();
  }
  if (::geteuid() == 0) return;  // the superuser writes into read-only folders
  // With the folder at 0555, the write fails for both file modes; each time the file keeps its own
  // mode and the old text. The folder is made writable again before the next round.
  for (mode_t mode : {mode_t(0444), mode_t(0644)}) {
    ::chmod(QFile::encodeName(file).constData(), mode);
    ::chmod(QFile::encodeName(Folder).constData(), 0555);
    EXPECT_THROW(WriteFolderDescription(Folder, "neu"), EIniFileException);
    EXPECT_EQ(ModeOf(file), mode);
    EXPECT_EQ(ReadFolderDescription(Folder), "alt");
    ::chmod(QFile::encodeName(Folder).constData(), 0755);
  }
  // No file yet: nothing is left behind.
  QFile::remove(file);
  ::chmod(QFile::encodeName(Folder).constData(), 0555);
  EXPECT_THROW(WriteFolderDescription(Folder, "neu"), EIniFileException);
  ::chmod(QFile::encodeName(Folder).constData(), 0755);
  // QDir::Hidden is included so that dot-files count too: the failed write leaves no file, hidden
  // or not.
  EXPECT_TRUE(QDir(Folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// With an interval of 0, every Description call looks at the folder again, so each change below
// shows on the next call.
TEST_F(FolderDescriptionTest, CacheFollowsChangesOfTheFileAndTheFolder) {
  TFolderDescriptionCache cache(0);
  EXPECT_EQ(cache.Description(Folder), QString());
  const QString file = Folder + "/Desktop.ini";
  WriteBytes(file, "[.ShellClassInfo]\r\nInfoTip=eins\r\n");
  EXPECT_EQ(cache.Description(Folder), "eins");
  // Same size, new content: the file's times and inode tell.
  WriteFolderDescription(Folder, "zwei");
  EXPECT_EQ(cache.Description(Folder), "zwei");
  // The rename changes the file's name but not its text, so the cache must find it under the new
  // name and still give "zwei".
  QFile::rename(file, Folder + "/desktop.ini");
  EXPECT_EQ(cache.Description(Folder), "zwei");
  QFile::remove(Folder + "/desktop.ini");
  EXPECT_EQ(cache.Description(Folder), QString());
  // A folder that does not exist also gives an empty text through the cache.
  EXPECT_EQ(cache.Description(FDir.path() + "/missing"), QString());
}

// In a folder whose name is no UTF-8 ("d\xE4\xFC" from an old stick) the
// description is read, written over the read-only result, keeps the rest of
// the file and shows through the cache, as in any other folder.
TEST_F(FolderDescriptionTest, FolderNamedInOtherBytesThanUtf8) {
  using namespace native_files;
  // The same steps run for a plain ASCII name and for a name with bytes that are no UTF-8;
  // SCOPED_TRACE adds the name to every failure inside the loop.
  for (const QByteArray& name : {QByteArray("Bilder"), QByteArray("d\xE4\xFC")}) {
    SCOPED_TRACE(name.toStdString());
    const QString folder = Odd(NativeFileName(FDir.path()) + "/" + name);
    const QString file = folder + "/Desktop.ini";
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(Write(file, "[.ShellClassInfo]\r\nInfoTip=M\xFCnchen\r\n[ViewState]\r\nMode=4\r\n"));
    ::chmod(NativeFileName(file).constData(), 0444);
    TFolderDescriptionCache cache(0);
    EXPECT_EQ(ReadFolderDescription(folder), QString::fromUtf8("München"));
    EXPECT_EQ(cache.Description(folder), QString::fromUtf8("München"));
    EXPECT_NO_THROW(WriteFolderDescription(folder, QString::fromUtf8("Köln")));
    // The text goes back in the file's single-byte code page, 'ö' as one byte, and the [ViewState]
    // section stays.
    EXPECT_EQ(Read(file), QByteArray("[.ShellClassInfo]\r\nInfoTip=K\xF6ln\r\n[ViewState]\r\nMode=4\r\n"));
    // The same cache object shows the new text at once because its interval is 0.
    EXPECT_EQ(cache.Description(folder), QString::fromUtf8("Köln"));
    // Exactly one entry remains, so the write left no extra file behind.
    EXPECT_EQ(Names(folder), QByteArrayList{"Desktop.ini"});
    RemoveTree(folder);
  }
}

// A repaint soon after the last one looks at no file; a change shows once
// the interval has passed, or at once for a folder forgotten on purpose.
TEST_F(FolderDescriptionTest, CacheLooksAtAFolderOncePerInterval) {
  TFolderDescriptionCache cache(300);
  WriteFolderDescription(Folder, "eins");
  EXPECT_EQ(cache.Description(Folder), "eins");
  WriteFolderDescription(Folder, "zwei");
  // This call comes before 300 ms have passed since the first one, so the cache still gives the
  // old text without reading the file.
  EXPECT_EQ(cache.Description(Folder), "eins");
  cache.Forget(Folder);
  EXPECT_EQ(cache.Description(Folder), "zwei");
  WriteFolderDescription(Folder, "drei");
  // The 350 ms wait is longer than the interval, so the next call reads the file again.
  QThread::msleep(350);
  EXPECT_EQ(cache.Description(Folder), "drei");
}

// Builds a block-device tree under "block": each disk folder holds a "removable" flag, each
// partition folder a "partition" number, and a top-level link named after a device or partition
// points to its folder.
class RemovableMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Sys = FDir.path() + "/block";
    // sdz: a removable stick with a partition; sda: a fixed disk.
    for (const char* d : {"devices/sdz/sdz1", "devices/sda/sda2"}) QDir(Sys).mkpath(d);
    WriteBytes(Sys + "/devices/sdz/removable", "1\n");
    WriteBytes(Sys + "/devices/sdz/sdz1/partition", "1\n");
    WriteBytes(Sys + "/devices/sda/removable", "0\n");
    WriteBytes(Sys + "/devices/sda/sda2/partition", "2\n");
    // The links carry the names that follow "/dev/" in the mount table below, which ties each
    // mount's source to its folder in this tree.
    QFile::link(Sys + "/devices/sdz/sdz1", Sys + "/sdz1");
    QFile::link(Sys + "/devices/sda/sda2", Sys + "/sda2");
    // sr0 is a whole device with no partition folder, and its own removable flag is 1.
    QDir(Sys).mkpath("devices/sr0");
    WriteBytes(Sys + "/devices/sr0/removable", "1\n");
    QFile::link(Sys + "/devices/sr0", Sys + "/sr0");
    // mmcblk0: an SD card in a reader slot, which the kernel marks as not removable.
    QDir(Sys).mkpath("devices/mmcblk0/mmcblk0p1");
    QDir(Sys).mkpath("devices/mmcblk0/device");
    WriteBytes(Sys + "/devices/mmcblk0/removable", "0\n");
    WriteBytes(Sys + "/devices/mmcblk0/device/type", "SD\n");
    WriteBytes(Sys + "/devices/mmcblk0/mmcblk0p1/partition", "1\n");
    QFile::link(Sys + "/devices/mmcblk0/mmcblk0p1", Sys + "/mmcblk0p1");
    Table = FDir.path() + "/mountinfo";
    // Each line has the mountinfo layout: mount id, parent id, major:minor, root, mount point,
    // options, a "-" separator, file system type, source and super options. "\\040" puts the
    // kernel's octal escape for a space into the file, so mount 40 sits at "/media/user/STICK A".
    // Mount 41 binds the fixed sda2 inside it, and the tmpfs source names no device.
    WriteBytes(Table,
               "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n"
               "40 22 8:241 / /media/user/STICK\\040A rw - vfat /dev/sdz1 rw\n"
               "41 40 8:2 / /media/user/STICK\\040A/bind rw - ext4 /dev/sda2 rw\n"
               "42 22 11:0 / /media/cd rw - iso9660 /dev/sr0 ro\n"
               "43 22 0:50 / /run/user/1000 rw - tmpfs tmpfs rw\n"
               "44 22 179:1 / /media/user/CARD rw - vfat /dev/mmcblk0p1 rw\n");
  }
  // Sys is the root of the block tree and Table the mount table file; both are passed to
  // TRemovableMedia.
  QTemporaryDir FDir;
  QString Sys, Table;
};

TEST_F(RemovableMediaTest, MountsOfRemovableDisksOnly) {
  TRemovableMedia media(Table, Sys);
  EXPECT_FALSE(media.Contains("/home/user/Bilder"));
  EXPECT_TRUE(media.Contains("/media/user/STICK A"));
  EXPECT_TRUE(media.Contains("/media/user/STICK A/DCIM/100"));
  // "STICK AB" shares the text prefix "STICK A" but is another folder, so a mount only covers
  // paths that continue after a separator.
  EXPECT_FALSE(media.Contains("/media/user/STICK AB"));
  // The innermost mount decides: a fixed disk bound inside the stick.
  EXPECT_FALSE(media.Contains("/media/user/STICK A/bind/x"));
  EXPECT_TRUE(media.Contains("/media/cd"));
  // The tmpfs mount has no block device behind it, so it is not removable.
  EXPECT_FALSE(media.Contains("/run/user/1000"));
  // The SD card counts as removable even though its removable flag is 0.
  EXPECT_TRUE(media.Contains("/media/user/CARD/DCIM"));
  // An unreadable table means no removable media.
  TRemovableMedia none(FDir.path() + "/missing", Sys);
  EXPECT_FALSE(none.Contains("/media/user/STICK A"));
}

}  // namespace
