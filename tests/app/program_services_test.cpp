/*
 * Tests small program services: which names count as photos, how command-line arguments become a
 * folder, a file or nothing, what the cleanup of the program's private temporary folder deletes,
 * and where the pictures, SendTo and executable folders are found. Every test builds its files in
 * a QTemporaryDir. Touch writes a one-byte file and only then sets its permissions. EnvGuard
 * points TMPDIR, HOME and the XDG variables into that sandbox for one test scope and restores them
 * when it is destroyed, so folder lookups read the sandbox and not the real home.
 */
#include "app/core/command_line.h"
#include "app/core/photo_names.h"
#include "app/core/program_folders.h"
#include "base/file_name_text.h"
#include "imaging/core/helpers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

// The permissions are set after the file is closed, so a read-only file (ReadOwner alone) can
// still be created; a failed open ends only this void helper, and the calling test goes on with
// the failure recorded.
void Touch(const QString& path, QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
  f.close();
  f.setPermissions(perms);
}

// Sets an environment variable while alive.
class EnvGuard {
 public:
  // FHad is read before qputenv overwrites the variable, so the destructor can tell a variable
  // that was unset from one that was set to an empty value.
  EnvGuard(const char* name, const QString& value) : FName(name), FHad(qEnvironmentVariableIsSet(name)) {
    FOld = qgetenv(name);
    qputenv(name, value.toLocal8Bit());
  }
  // A variable that existed gets its old bytes back, one that did not is removed rather than left
  // empty; guards in one scope are destroyed in reverse order, so they unwind cleanly.
  ~EnvGuard() {
    if (FHad) qputenv(FName, FOld);
    else qunsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name passed in must outlive the guard; the string literals
  // used in these tests do.
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

}  // namespace

// Index 0 must be .jpg and index 4 .pcx, which fixes the list's order. Only the last extension
// counts, in any letter case: x.tar.jpg is listed, bild.jpg.txt is not. A leading dot is still
// listed, and a folder is never listed, not even one named Ordner.jpg.
TEST(PhotoFilter, ListsPhotosByExtensionInAnyCaseAndNeverFolders) {
  EXPECT_EQ(PhotoExtensions()[0], ".jpg");
  EXPECT_EQ(PhotoExtensions()[4], ".pcx");
  struct Case {
    const char* Name;
    bool Folder;
    bool Listed;
  };
  const Case cases[] = {
      {"IMG_0001.JPG", false, true}, {"x.JpEg", false, true},   {"a.png", false, true},
      {"b.BMP", false, true},        {"c.pcx", false, true},    {".versteckt.jpg", false, true},
      {"x.tar.jpg", false, true},    {"x.jpe", false, false},   {"x.tif", false, false},
      {"x.gif", false, false},       {"ohne", false, false},    {"bild.jpg.txt", false, false},
      {"punkt.", false, false},      {"Ordner.jpg", true, false}, {"Ordner", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PhotoListFilter(QString::fromUtf8(c.Name), c.Folder), c.Listed) << c.Name;
}

TEST(CommandLine, ClassifiesFolderFileAndNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString base = QDir(dir.path()).canonicalPath();
  QDir(base).mkpath("Fotos/Urlaub");
  Touch(base + "/Fotos/IMG_1.JPG");
  Touch(base + "/Fotos/notiz.txt");

  // A relative argument is resolved against the second argument, the working folder; an existing
  // folder gives Kind Folder with its absolute path.
  TCommandLineTarget t = ClassifyCommandLine({"Urlaub"}, base + "/Fotos");
  EXPECT_EQ(t.Kind, TCommandLineKind::Folder);
  EXPECT_EQ(t.Folder, base + "/Fotos/Urlaub");

  // The ".." segments are folded away, and the file's folder is filled in alongside the file.
  t = ClassifyCommandLine({"Fotos/../Fotos/IMG_1.JPG"}, base);
  EXPECT_EQ(t.Kind, TCommandLineKind::File);
  EXPECT_EQ(t.File, base + "/Fotos/IMG_1.JPG");
  EXPECT_EQ(t.Folder, base + "/Fotos");

  // A file that is no photo only opens its folder; the viewer stays shut.
  t = ClassifyCommandLine({base + "/Fotos/notiz.txt"}, "/");
  EXPECT_EQ(t.Kind, TCommandLineKind::Folder);
  EXPECT_EQ(t.Folder, base + "/Fotos");
  EXPECT_TRUE(t.File.isEmpty());

  // A missing file, no arguments and an empty argument all give None.
  EXPECT_EQ(ClassifyCommandLine({"gibtsnicht.jpg"}, base).Kind, TCommandLineKind::None);
  EXPECT_EQ(ClassifyCommandLine({}, base).Kind, TCommandLineKind::None);
  EXPECT_EQ(ClassifyCommandLine({""}, base).Kind, TCommandLineKind::None);

  // Names that are no UTF-8 (Latin-1), found by their bytes.
  const QString odd = base + "/" + FileNameText("d\xE4\xFC");
  // Folder and file are made with POSIX calls on the raw bytes, so they exist on disk exactly as
  // bytes that are not UTF-8; finding them proves that FileNameText and NativeFileName round-trip
  // such names.
  ASSERT_EQ(::mkdir(NativeFileName(odd).constData(), 0755), 0);
  const int fd = ::open(NativeFileName(odd + "/" + FileNameText("caf\xE9.jpg")).constData(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  t = ClassifyCommandLine({FileNameText("d\xE4\xFC")}, base);
  EXPECT_EQ(t.Kind, TCommandLineKind::Folder);
  EXPECT_EQ(t.Folder, odd);
  t = ClassifyCommandLine({odd + "/" + FileNameText("caf\xE9.jpg")}, "/");
  EXPECT_EQ(t.Kind, TCommandLineKind::File);
  EXPECT_EQ(t.Folder, odd);
  // The overload taking an error_code does not throw; the odd-named entries are removed by their
  // native path before the QTemporaryDir is destroyed.
  std::error_code ignored;
  std::filesystem::remove_all(NativePath(base), ignored);
}

// With TMPDIR in the sandbox the private folder must lie inside it, and GetTempFolder must return
// that same folder.
TEST(TempMailCopies, OnlyOurOwnFolderIsCleanedUp) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EnvGuard tmp("TMPDIR", dir.path());
  const QString priv = QString::fromStdString(PrivateTempFolder());
  ASSERT_TRUE(priv.startsWith(dir.path()));
  EXPECT_EQ(GetTempFolder(), priv);

  // The private folder gets a write-protected copy, a .TMP file, a phone-style name, an unrelated
  // name and a link to a read-only file outside it. The shared folder gets a file with the same
  // phone-style name.
  Touch(priv + "/PXL0.jpg", QFileDevice::ReadOwner);  // write-protected copy
  Touch(priv + "/PXL0.TMP");
  Touch(priv + "/PXL_20240101_120000.jpg");
  Touch(priv + "/anderes.jpg");
  // A photo of a phone in the shared temporary folder is none of ours.
  Touch(dir.path() + "/PXL_20240101_120000.jpg");
  Touch(dir.path() + "/ziel.jpg", QFileDevice::ReadOwner);
  ASSERT_TRUE(QFile::link(dir.path() + "/ziel.jpg", priv + "/PXL_link.jpg"));

  DeleteTempMailCopies();

  EXPECT_FALSE(QFile::exists(priv + "/PXL0.jpg"));
  EXPECT_FALSE(QFile::exists(priv + "/PXL0.TMP"));
  EXPECT_FALSE(QFile::exists(priv + "/PXL_20240101_120000.jpg"));
  // The link is checked as a link, because QFile::exists would follow it to its target, which
  // still exists.
  EXPECT_FALSE(QFileInfo(priv + "/PXL_link.jpg").isSymLink());
  EXPECT_TRUE(QFile::exists(priv + "/anderes.jpg"));
  EXPECT_TRUE(QFile::exists(dir.path() + "/PXL_20240101_120000.jpg"));
  // The link's target is neither deleted nor made writable.
  EXPECT_TRUE(QFile::exists(dir.path() + "/ziel.jpg"));
  EXPECT_FALSE(QFile(dir.path() + "/ziel.jpg").permissions() & QFileDevice::WriteOwner);
}

// HOME and both XDG variables point into the sandbox, so every lookup below sees only folders this
// test makes.
TEST(SystemFolders, PictureAndSendToFolders) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = QDir(dir.path()).canonicalPath();
  EnvGuard h("HOME", home);
  EnvGuard c("XDG_CONFIG_HOME", home + "/.config");
  EnvGuard d("XDG_DATA_HOME", home + "/data");

  // The result is checked again after mkpath, so GetPictureFolder looks afresh on each call: home
  // first, then the new Pictures folder.
  EXPECT_EQ(GetPictureFolder(), home);  // no pictures folder yet: the home folder
  QDir(home).mkpath("Pictures");
  EXPECT_EQ(GetPictureFolder(), home + "/Pictures");

  // The SendTo folder is empty until data/norbel/SendTo exists under XDG_DATA_HOME.
  EXPECT_TRUE(GetSendToFolder().isEmpty());
  QDir(home).mkpath("data/norbel/SendTo");
  EXPECT_EQ(GetSendToFolder(), home + "/data/norbel/SendTo");

  EXPECT_EQ(GetExecutableFolder(), QCoreApplication::applicationDirPath());
}
