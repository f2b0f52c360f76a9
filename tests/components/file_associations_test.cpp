// File-type associations over the registry store, and the desktop files that
// make them visible. Every test runs in its own HOME and XDG folders.
#include "components/file_associations.h"
#include "components/registry_store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The blank in this path is what the Exec-line quoting is tested against. The same path also
// serves as the icon path and as the start of the shell command.
const QString kExe = QStringLiteral("/opt/norbel pixa/norbelPixaLume");

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare equal.
QByteArray ReadAll(const QString& fileName) {
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. A failed ASSERT here returns only from this helper, not from
// the test.
void WriteAll(const QString& fileName, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Sets an environment variable for the guard's lifetime. On destruction it puts back the old
// value, or unsets the variable if it was unset before.
class EnvGuard {
 public:
  // FHad is needed because qgetenv returns an empty array both for an unset variable and for an
  // empty value.
  EnvGuard(const char* name, const QString& value) : FName(name), FHad(qEnvironmentVariableIsSet(name)) {
    FOld = qgetenv(name);
    qputenv(name, value.toUtf8());
  }
  ~EnvGuard() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard. The fixture passes string
  // literals.
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

// Each test gets its own temporary folder, with HOME and the XDG folders pointed into it. The
// component is set up with explicit paths and a refresh callback that only counts.
class AssociationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Members are destroyed in reverse order of declaration, so these guards restore the
    // environment before FDir, which is declared first, removes the folder.
    FHome = std::make_unique<EnvGuard>("HOME", Path("home"));
    FConfig = std::make_unique<EnvGuard>("XDG_CONFIG_HOME", Path("home/.config"));
    FData = std::make_unique<EnvGuard>("XDG_DATA_HOME", Path("home/.local/share"));
    Paths.RegistryFileName = Path("home/.config/norbel/registry.json");
    Paths.ApplicationsFolder = Path("home/.local/share/applications");
    Paths.MimeAppsListFileName = Path("home/.config/mimeapps.list");
    // Records how often the desktop database would be refreshed and for which folder. Tests use it
    // to check that unchanged entries cause no refresh.
    Paths.RefreshDesktopDatabase = [this](const QString& folder) {
      ++RefreshCalls;
      RefreshedFolder = folder;
    };
    Assoc.SetPaths(Paths);
    // The key name is the type key, and Icon 1 later shows up as "<exe>,1" in DefaultIcon.
    Assoc.SetKeyName(QStringLiteral("norbelPixaLume.JPG"));
    Assoc.SetPathToApp(kExe);
    Assoc.SetIconPath(kExe);
    Assoc.SetIcon(1);
    Assoc.SetShell(kExe + QStringLiteral(" \"%1\""));
    Assoc.SetTypeName(QStringLiteral("norbelPixaLume-JPEG-Datei"));
  }

  QString Path(const char* rel) const { return FDir.path() + u'/' + QString::fromUtf8(rel); }
  QString DesktopFile() const { return Paths.ApplicationsFolder + QStringLiteral("/norbelPixaLume.desktop"); }

  // Opens a new TRegistry on each call, so it reads what the file holds. "<missing>" tells a
  // missing key apart from an empty value.
  QString Value(const QString& key, const QString& name = QString()) const {
    TRegistry reg(HKEY_CLASSES_ROOT, Paths.RegistryFileName);
    return reg.OpenKeyReadOnly(key) ? reg.ReadString(name) : QStringLiteral("<missing>");
  }
  bool Exists(const QString& key) const { return TRegistry(HKEY_CLASSES_ROOT, Paths.RegistryFileName).KeyExists(key); }
  void Put(const QString& key, const QString& name, const QString& value) {
    TRegistry reg(HKEY_CLASSES_ROOT, Paths.RegistryFileName);
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, value);
  }
  // A type of another program, and an extension naming it.
  void PutForeignType(const QString& ext, const QString& type) {
    // Writes a whole type for another program (description, icon, open command) and then points
    // the extension's default at it.
    Put(type, "", "Other image");
    Put(type + "\\DefaultIcon", "", "/usr/bin/otherviewer,0");
    Put(type + "\\Shell\\Open\\Command", "", "/usr/bin/otherviewer \"%1\"");
    Put(ext, "", type);
  }

  QTemporaryDir FDir;
  std::unique_ptr<EnvGuard> FHome, FConfig, FData;
  TDesktopAssociationPaths Paths;
  TkxAssociate Assoc;
  int RefreshCalls = 0;
  QString RefreshedFolder;
};

// Expects a leading dot to be added and a file name to be cut at its first dot ("a.tar.gz" gives
// ".tar.gz"). Text that already starts with a dot is kept ("..x"). StripLeadingDot removes a
// single dot only.
TEST(AssociationNames, NormalizeExtensionAndStripLeadingDot) {
  const struct {
    const char* in;
    const char* normalized;
  } cases[] = {{"jpg", ".jpg"}, {".jpg", ".jpg"}, {"x.jpg", ".jpg"}, {"a.b.c", ".b.c"},
               {"a.tar.gz", ".tar.gz"}, {"png", ".png"}, {"..x", "..x"}};
  for (const auto& c : cases) EXPECT_EQ(TkxAssociate::NormalizeExtension(c.in), QString(c.normalized)) << c.in;
  EXPECT_EQ(TkxAssociate::StripLeadingDot(".jpg"), "jpg");
  EXPECT_EQ(TkxAssociate::StripLeadingDot("jpg"), "jpg");
  EXPECT_EQ(TkxAssociate::StripLeadingDot("..x"), ".x");
}

TEST(AssociationNames, ConstructorDefaults) {
  TkxAssociate a;
  EXPECT_EQ(a.ShellCmd(), "Open");
  EXPECT_EQ(a.Icon(), 0);
  EXPECT_FALSE(a.ShowInNew());
  EXPECT_FALSE(a.QuickView());
  EXPECT_TRUE(a.KeyName().isEmpty());
}

// Expects the path in double quotes followed by " %f".
TEST(AssociationNames, ExecLineQuotesThePath) {
  EXPECT_EQ(DesktopExecLine("/usr/bin/norbelPixaLume"), "\"/usr/bin/norbelPixaLume\" %f");
  EXPECT_EQ(DesktopExecLine("/opt/a b/x"), "\"/opt/a b/x\" %f");
  // Inside quotes ", `, $ and \ get a backslash, which the string rule doubles;
  // a literal % is written %%.
  EXPECT_EQ(DesktopExecLine("/o/a\"b"), "\"/o/a\\\\\"b\" %f");
  EXPECT_EQ(DesktopExecLine("/o/$HOME`x`"), "\"/o/\\\\$HOME\\\\`x\\\\`\" %f");
  // A single backslash in the path is first escaped to two, and then doubled again by the string
  // rule to four.
  EXPECT_EQ(DesktopExecLine("/o/a\\b"), "\"/o/a\\\\\\\\b\" %f");
  EXPECT_EQ(DesktopExecLine("/o/100%"), "\"/o/100%%\" %f");
}

// Expects lookup with or without a dot and regardless of case. An unknown or empty extension
// yields "".
TEST(AssociationNames, MimeTypes) {
  EXPECT_EQ(MimeTypeForExtension(".jpg"), "image/jpeg");
  EXPECT_EQ(MimeTypeForExtension("JPEG"), "image/jpeg");
  EXPECT_EQ(MimeTypeForExtension(".png"), "image/png");
  EXPECT_EQ(MimeTypeForExtension(".nosuchextensionatall"), "");
  EXPECT_EQ(MimeTypeForExtension(""), "");
}

// ---- registry store ------------------------------------------------------

TEST_F(AssociationTest, StoreKeysIgnoreCaseAndKeepTheirNames) {
  {
    // The block scope ends this object before the read-back below, which opens the file anew.
    TRegistry reg(HKEY_CLASSES_ROOT, Paths.RegistryFileName);
    ASSERT_TRUE(reg.OpenKey("Alpha\\Beta", true));
    reg.WriteString("", "default");
    reg.WriteString("Named", "one");
    // Value names compare without case. The first spelling stays, and the value is replaced.
    reg.WriteString("NAMED", "two");  // the same value
    EXPECT_EQ(reg.GetValueNames(), QStringList({"", "Named"}));
    // Both keys appear directly under the root in the listing below.
    ASSERT_TRUE(reg.OpenKey("\\zeta", true));
    ASSERT_TRUE(reg.OpenKey(".Jpg", true));
  }
  TRegistry reg(HKEY_CLASSES_ROOT, Paths.RegistryFileName);  // read back from the file
  EXPECT_TRUE(reg.KeyExists("ALPHA\\beta"));
  ASSERT_TRUE(reg.OpenKeyReadOnly("alpha\\BETA"));
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadString("named"), "two");
  EXPECT_EQ(reg.ReadString("missing"), "");
  // A key opened read-only makes any write throw.
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);  // opened read-only
  ASSERT_TRUE(reg.OpenKeyReadOnly(""));
  EXPECT_EQ(reg.GetKeyNames(), QStringList({".Jpg", "Alpha", "zeta"}));  // sorted, case ignored

  // Deleting a key also removes its subkeys. A second delete of the same key returns false.
  EXPECT_TRUE(reg.DeleteKey("alpha"));  // with its subkeys
  EXPECT_FALSE(reg.KeyExists("Alpha\\Beta"));
  EXPECT_FALSE(reg.DeleteKey("alpha"));
  EXPECT_FALSE(reg.OpenKey("nothing", false));
  // The other root is a separate tree.
  TRegistry user(HKEY_CURRENT_USER, Paths.RegistryFileName);
  EXPECT_FALSE(user.KeyExists("zeta"));
}

// Expects each object to see the other's writes without reopening its key. a reads b's value while
// a still has "k" open.
TEST_F(AssociationTest, StoreSeesChangesOfAnotherObject) {
  TRegistry a(HKEY_CLASSES_ROOT, Paths.RegistryFileName), b(HKEY_CLASSES_ROOT, Paths.RegistryFileName);
  EXPECT_FALSE(b.KeyExists("k"));
  ASSERT_TRUE(a.OpenKey("k", true));
  a.WriteString("", "1");
  ASSERT_TRUE(b.OpenKey("k", false));
  EXPECT_EQ(b.ReadString(""), "1");
  b.WriteString("v", "2");
  EXPECT_EQ(a.ReadString("v"), "2");
}

TEST_F(AssociationTest, StoreFailedWriteThrowsAndKeepsTheFile) {
  // The store's folder cannot be made: its parent is a plain file.
  WriteAll(Path("blocker"), "x");
  TRegistry reg(HKEY_CLASSES_ROOT, Path("blocker/norbel/registry.json"));
  // A store that cannot be created makes OpenKey return false rather than throw.
  EXPECT_FALSE(reg.OpenKey("k", true));

  // A file that is no store of ours is never overwritten.
  const QByteArray foreign = "this is not our store\n";
  WriteAll(Paths.RegistryFileName, foreign);
  TRegistry other(HKEY_CLASSES_ROOT, Paths.RegistryFileName);
  // A file that cannot be read as a store also makes OpenKey fail, and its bytes must stay
  // untouched.
  EXPECT_FALSE(other.OpenKey("k", true));
  EXPECT_EQ(ReadAll(Paths.RegistryFileName), foreign);
  Assoc.SetQuickView(true);
  try {
    Assoc.RegisterType();
    FAIL() << "no error";
  } catch (const ERegistryException& e) {
    // The component turns the failed OpenKey into an ERegistryException with exactly this message.
    EXPECT_EQ(e.Message(), QStringLiteral("Konnte Daten für '' nicht setzen"));
  }
  EXPECT_EQ(ReadAll(Paths.RegistryFileName), foreign);
  // The failure stops the work before the desktop side: no desktop file is written and no refresh
  // is run.
  EXPECT_FALSE(QFileInfo::exists(DesktopFile()));  // no notification after a failure
  EXPECT_EQ(RefreshCalls, 0);
}

// ---- registry side of the component ----------------------------------------

TEST_F(AssociationTest, RegisterTypeWritesTheTypeKey) {
  // Icon 2 becomes "<exe>,2", and QuickView adds a subkey whose default is "*".
  Assoc.SetIcon(2);
  Assoc.SetQuickView(true);
  Assoc.RegisterType();
  EXPECT_EQ(Value("norbelPixaLume.JPG"), "norbelPixaLume-JPEG-Datei");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\DefaultIcon"), kExe + ",2");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\Shell\\Open\\Command"), kExe + " \"%1\"");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\QuickView"), "*");

  Assoc.SetQuickView(false);
  // Registering again with QuickView off removes that subkey.
  Assoc.RegisterType();
  EXPECT_FALSE(Exists("norbelPixaLume.JPG\\QuickView"));

  Assoc.UnregisterType();
  EXPECT_FALSE(Exists("norbelPixaLume.JPG"));
  // The second UnregisterType meets no key at all and must not throw.
  Assoc.UnregisterType();  // missing keys are skipped without a word
}

// An extension without a key gets a type named after it ("xyz" gives "xyzfile"). That type is
// filled like the type key would be, while the type key itself is not written. ShowInNew adds
// ShellNew with an empty NullFile value.
TEST_F(AssociationTest, AssociateNewExtensionGetsATypeOfItsOwn) {
  Assoc.SetQuickView(true);
  Assoc.SetShowInNew(true);
  Assoc.Associate("xyz");
  EXPECT_EQ(Value(".xyz"), "xyzfile");
  EXPECT_EQ(Value(".xyz\\ShellNew", "NullFile"), "");
  EXPECT_TRUE(Exists(".xyz\\ShellNew"));
  EXPECT_EQ(Value("xyzfile"), "norbelPixaLume-JPEG-Datei");
  EXPECT_EQ(Value("xyzfile\\DefaultIcon"), kExe + ",1");
  EXPECT_EQ(Value("xyzfile\\Shell\\Open\\Command"), kExe + " \"%1\"");
  EXPECT_EQ(Value("xyzfile\\QuickView"), "*");
  EXPECT_FALSE(Exists("norbelPixaLume.JPG"));
  EXPECT_EQ(Assoc.GetAssociatedExtensions(), QStringList({".xyz"}));
}

// An extension that already names another type is pointed at the type key, and its old default is
// saved as OldAssociation. The foreign type itself is left as it was.
TEST_F(AssociationTest, AssociateTakesAnExistingExtensionAndLeavesTheOtherType) {
  PutForeignType(".jpg", "otherviewer.jpeg");
  Put(".jpg\\ShellNew", "NullFile", "");
  const QByteArray before = ReadAll(Paths.RegistryFileName);
  Assoc.RegisterType();
  Assoc.Associate(".jpg");  // ShowInNew is off: the extension's "new" entry goes
  EXPECT_EQ(Value(".jpg"), "norbelPixaLume.JPG");
  EXPECT_EQ(Value(".jpg", "OldAssociation"), "otherviewer.jpeg");
  EXPECT_FALSE(Exists(".jpg\\ShellNew"));
  EXPECT_EQ(Value("otherviewer.jpeg"), "Other image");
  EXPECT_EQ(Value("otherviewer.jpeg\\Shell\\Open\\Command"), "/usr/bin/otherviewer \"%1\"");
  EXPECT_NE(ReadAll(Paths.RegistryFileName), before);
  // Associating again keeps the other program's default, not ours.
  Assoc.Associate(".jpg");
  EXPECT_EQ(Value(".jpg", "OldAssociation"), "otherviewer.jpeg");

  // A type name differing only in ASCII case stays as stored.
  Put(".jpeg", "", "NORBELPIXALUME.jpg");
  Assoc.Associate(".jpeg");
  // The stored default keeps its spelling and is not rewritten to the type key's name.
  EXPECT_EQ(Value(".jpeg"), "NORBELPIXALUME.jpg");
  // Its default equals no type key exactly, so it is not listed.
  EXPECT_EQ(Assoc.GetAssociatedExtensions(), QStringList({".jpg"}));
}

TEST_F(AssociationTest, AssociateAgainChangesNothing) {
  // The first round gives the unknown extensions types of their own; the
  // second points them at the type key and removes those, leaving no orphan.
  for (int round = 0; round < 2; ++round) {
    // RegisterType comes first in each round, so the second round finds the type key in place.
    Assoc.RegisterType();
    Assoc.Associate(".jpg");
    Assoc.Associate(".png");
  }
  EXPECT_EQ(Value(".jpg"), "norbelPixaLume.JPG");
  EXPECT_FALSE(Exists("jpgfile"));
  EXPECT_FALSE(Exists("pngfile"));
  EXPECT_EQ(Assoc.GetAssociatedExtensions(), QStringList({".jpg", ".png"}));
  // Snapshots are taken after two rounds. A third round must leave every file byte-identical and
  // must trigger no refresh.
  const QByteArray store = ReadAll(Paths.RegistryFileName);
  const QByteArray desktop = ReadAll(DesktopFile());
  const QByteArray mimeApps = ReadAll(Paths.MimeAppsListFileName);
  const int refreshes = RefreshCalls;
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  // "photo.png" normalizes to ".png", so this is the same extension as before.
  Assoc.Associate("photo.png");
  EXPECT_EQ(ReadAll(Paths.RegistryFileName), store);
  EXPECT_EQ(ReadAll(DesktopFile()), desktop);
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), mimeApps);
  EXPECT_EQ(RefreshCalls, refreshes);  // the desktop entry did not change
}

// Unassociate must ignore an extension that names another program's type, whether it is written
// with or without the dot.
TEST_F(AssociationTest, UnassociateLeavesAnotherProgramsExtensionAlone) {
  PutForeignType(".jpg", "otherviewer.jpeg");
  Assoc.RegisterType();
  const QByteArray before = ReadAll(Paths.RegistryFileName);
  Assoc.Unassociate(".jpg");
  Assoc.Unassociate("jpg");
  Assoc.Unassociate(".nothing");  // names no key at all
  EXPECT_EQ(ReadAll(Paths.RegistryFileName), before);

  // An extension naming a type that is no single key name is not ours either.
  Put(".bad", "", "norbelPixaLume.JPG\\Shell");
  // The default "norbelPixaLume.JPG\Shell" contains a backslash, so it does not name the type key.
  // Nothing may be deleted.
  Assoc.Unassociate(".bad");
  EXPECT_TRUE(Exists("norbelPixaLume.JPG\\Shell\\Open\\Command"));
  EXPECT_TRUE(Exists(".bad"));
}

TEST_F(AssociationTest, UnassociateRemovesTypeAndExtension) {
  // In a fresh store the extension gets a type of its own.
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  // In a fresh store the extension gets "jpgfile" even though the type key exists.
  ASSERT_EQ(Value(".jpg"), "jpgfile");
  Assoc.Unassociate(".jpg");
  EXPECT_FALSE(Exists(".jpg"));
  EXPECT_FALSE(Exists("jpgfile"));
  EXPECT_TRUE(Exists("norbelPixaLume.JPG"));  // removed by UnregisterType only

  // An existing extension points at the type key, which goes; the
  // extension gets its old default back and keeps only its own keys.
  Put(".jpg", "", "otherviewer.jpeg");
  Assoc.SetShowInNew(true);
  Assoc.Associate(".jpg");
  ASSERT_EQ(Value(".jpg"), "norbelPixaLume.JPG");
  // "JPG" is expected to match ".jpg" regardless of case.
  Assoc.Unassociate("JPG");
  EXPECT_EQ(Value(".jpg"), "otherviewer.jpeg");
  EXPECT_FALSE(Exists(".jpg\\ShellNew"));  // the one this program added
  // Neither bookkeeping value name may remain anywhere in the file afterwards.
  EXPECT_FALSE(ReadAll(Paths.RegistryFileName).contains("OldAssociation"));
  EXPECT_FALSE(ReadAll(Paths.RegistryFileName).contains("ShellNewAdded"));
  // The type key goes here because no extension names it any more. The next test shows it is kept
  // while another extension still does.
  EXPECT_FALSE(Exists("norbelPixaLume.JPG"));
}

// The ShellNew entry already existed before Associate, so it belongs to the other program and must
// survive Unassociate even with ShowInNew on.
TEST_F(AssociationTest, UnassociateGivesAForeignExtensionBackWithItsOwnKeys) {
  PutForeignType(".jpg", "otherviewer.jpeg");
  Put(".jpg\\ShellNew", "NullFile", "");
  Assoc.SetShowInNew(true);
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  EXPECT_EQ(Value(".jpg"), "norbelPixaLume.JPG");
  EXPECT_EQ(Value(".jpg", "OldAssociation"), "otherviewer.jpeg");
  Assoc.Unassociate(".jpg");
  EXPECT_EQ(Value(".jpg"), "otherviewer.jpeg");
  EXPECT_TRUE(Exists(".jpg\\ShellNew"));  // the other program's own entry stays
  EXPECT_EQ(Value("otherviewer.jpeg\\Shell\\Open\\Command"), "/usr/bin/otherviewer \"%1\"");
  EXPECT_FALSE(ReadAll(Paths.RegistryFileName).contains("OldAssociation"));
  EXPECT_TRUE(Assoc.GetAssociatedExtensions().isEmpty());
}

TEST_F(AssociationTest, UnassociateKeepsATypeOtherExtensionsStillName) {
  Put(".jpg", "", "x");
  Put(".jpeg", "", "x");
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  Assoc.Associate(".jpeg");
  // The list is expected to be sorted, which puts ".jpeg" before ".jpg".
  EXPECT_EQ(Assoc.GetAssociatedExtensions(), QStringList({".jpeg", ".jpg"}));
  Assoc.Unassociate(".jpg");
  EXPECT_EQ(Value(".jpg"), "x");  // its default from before
  EXPECT_EQ(Value("norbelPixaLume.JPG\\Shell\\Open\\Command"), kExe + " \"%1\"");
  EXPECT_EQ(Assoc.GetAssociatedExtensions(), QStringList({".jpeg"}));
  Assoc.Unassociate(".jpeg");
  EXPECT_EQ(Value(".jpeg"), "x");
  EXPECT_FALSE(Exists("norbelPixaLume.JPG"));
}

TEST_F(AssociationTest, UnassociateRestoresOldAssociation) {
  Put(".jpg", "", "x");
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  // Adds OldAssociation values to the type key's subkeys by hand. Unassociate must move them back
  // into the defaults and clear them.
  Put("norbelPixaLume.JPG\\DefaultIcon", "OldAssociation", "/usr/bin/old,3");
  Put("norbelPixaLume.JPG\\Shell\\Open\\Command", "OldAssociation", "/usr/bin/old \"%1\"");
  Assoc.Unassociate(".jpg");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\DefaultIcon"), "/usr/bin/old,3");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\Shell\\Open\\Command"), "/usr/bin/old \"%1\"");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\DefaultIcon", "OldAssociation"), "");
  EXPECT_EQ(Value("norbelPixaLume.JPG\\Shell\\Open\\Command", "OldAssociation"), "");
  EXPECT_EQ(Value(".jpg"), "norbelPixaLume.JPG");
}

// An empty extension, "." and "x." are expected to do nothing. Separators, "=", line breaks and
// tabs must throw before anything is written, because the file has to match the snapshot at the
// end.
TEST_F(AssociationTest, EmptyAndHostileInputsChangeNothing) {
  Assoc.RegisterType();
  const QByteArray before = ReadAll(Paths.RegistryFileName);
  Assoc.Associate("");
  Assoc.Unassociate("");
  Assoc.Associate(".");
  Assoc.Unassociate("x.");
  for (const char* ext : {"a/b", "..\\x", "j=p", "jp\ng", "jp\rg", "x\tz"})
    EXPECT_THROW(Assoc.Associate(QString::fromUtf8(ext)), ERegistryException) << ext;
  EXPECT_THROW(Assoc.Unassociate("a\\b"), ERegistryException);

  TkxAssociate bad;
  bad.SetPaths(Paths);
  bad.SetKeyName("norbelPixaLume.JPG");
  bad.SetShell(kExe + " \"%1\"");
  bad.SetTypeName("two\nlines");
  EXPECT_THROW(bad.RegisterType(), ERegistryException);
  EXPECT_THROW(bad.Associate(".jpg"), ERegistryException);
  bad.SetTypeName("fine");
  bad.SetKeyName("a\\b");
  EXPECT_THROW(bad.RegisterType(), ERegistryException);
  // After the throwing calls, an empty key name makes each call return without effect.
  bad.SetKeyName("");  // an empty type name is refused quietly
  bad.RegisterType();
  bad.UnregisterType();
  bad.Associate(".jpg");
  EXPECT_EQ(ReadAll(Paths.RegistryFileName), before);
}

// ---- the desktop side ------------------------------------------------------

TEST_F(AssociationTest, DesktopEntryListsTheAssociatedTypes) {
  // Expects one desktop entry listing each MIME type once (.jpg and .jpeg both give image/jpeg).
  // The extension without a MIME type stays in the registry only.
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  Assoc.Associate(".jpeg");
  Assoc.Associate(".png");
  Assoc.Associate(".nosuchextensionatall");  // no MIME type: registry only
  EXPECT_EQ(ReadAll(DesktopFile()),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=norbelPixaLume\n"
            "Exec=\"/opt/norbel pixa/norbelPixaLume\" %f\n"
            "Terminal=false\n"
            "Categories=Graphics;Photography;Viewer;\n"
            "MimeType=image/jpeg;image/png;\n"
            "X-norbelPixaLume-Associations=true\n");
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName),
            "[Default Applications]\n"
            "image/jpeg=norbelPixaLume.desktop;\n"
            "image/png=norbelPixaLume.desktop;\n");
  // At least one refresh is expected, and it must name the applications folder.
  EXPECT_GE(RefreshCalls, 1);
  EXPECT_EQ(RefreshedFolder, Paths.ApplicationsFolder);

  // .jpeg still names image/jpeg after .jpg is gone.
  Assoc.Unassociate(".jpg");
  EXPECT_TRUE(ReadAll(DesktopFile()).contains("MimeType=image/jpeg;image/png;\n"));
  Assoc.Unassociate(".jpeg");
  Assoc.Unassociate(".png");
  Assoc.Unassociate(".nosuchextensionatall");
  EXPECT_FALSE(QFileInfo::exists(DesktopFile()));  // nothing left to open
  // The section header stays even when no default is left in it.
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), "[Default Applications]\n");
}

// Only the refresh callback is set, so the three paths must come from HOME and the XDG variables
// that the fixture's guards point into the temporary folder.
TEST_F(AssociationTest, DefaultPathsFollowTheXdgFolders) {
  TkxAssociate a;
  TDesktopAssociationPaths paths;
  paths.RefreshDesktopDatabase = [this](const QString&) { ++RefreshCalls; };
  a.SetPaths(paths);
  a.SetKeyName("norbelPixaLume.PNG");
  a.SetPathToApp(kExe);
  a.SetShell(kExe + " \"%1\"");
  a.Associate(".png");
  EXPECT_TRUE(QFileInfo::exists(Path("home/.config/norbel/registry.json")));
  EXPECT_TRUE(QFileInfo::exists(Path("home/.local/share/applications/norbelPixaLume.desktop")));
  EXPECT_EQ(ReadAll(Path("home/.config/mimeapps.list")), "[Default Applications]\nimage/png=norbelPixaLume.desktop;\n");
}

// Every foreign line must survive byte for byte: the comment, other sections, " = " spacing and
// the missing final line break. image/jpeg already names eog, so it is not claimed. The png
// default is added at the end of the Default Applications section.
TEST_F(AssociationTest, ForeignDefaultsAndTheRestOfMimeAppsStay) {
  const QByteArray head =
      "# my settings\n"
      "[Added Associations]\n"
      "image/png=gimp.desktop;\n"
      "\n"
      "[Default Applications]\n"
      "image/jpeg=eog.desktop;gimp.desktop;\n"
      "image/gif=norbelPixaLume.desktop;\n"  // chosen by the user, not by us
      "text/plain = gedit.desktop\n";
  const QByteArray tail =
      "\n"
      "[Removed Associations]\n"
      "image/bmp=foo.desktop;";  // no final line break
  WriteAll(Paths.MimeAppsListFileName, head + tail);
  Assoc.RegisterType();
  Assoc.Associate(".jpg");
  Assoc.Associate(".png");
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), head + "image/png=norbelPixaLume.desktop;\n" + tail);

  // Taking the associations back removes only the default we set.
  Assoc.Unassociate(".jpg");
  Assoc.Unassociate(".png");
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), head + tail);
  EXPECT_FALSE(QFileInfo::exists(DesktopFile()));
}

TEST_F(AssociationTest, DefaultTakenOverByAnotherProgramIsLeftAlone) {
  Assoc.Associate(".png");
  ASSERT_EQ(ReadAll(Paths.MimeAppsListFileName), "[Default Applications]\nimage/png=norbelPixaLume.desktop;\n");
  const QByteArray other = "[Default Applications]\nimage/png=gimp.desktop;norbelPixaLume.desktop;\n";
  WriteAll(Paths.MimeAppsListFileName, other);
  // Once another program's entry comes first, Unassociate leaves the line alone and Associate does
  // not claim it back.
  Assoc.Unassociate(".png");
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), other);
  // Nor is it claimed back later, once it is another program's.
  Assoc.Associate(".png");
  EXPECT_EQ(ReadAll(Paths.MimeAppsListFileName), other);
}

// The write must go through the link to its target, keep the link in place, and keep the target's
// CRLF line ends.
TEST_F(AssociationTest, MimeAppsSymlinkStaysALink) {
  const QString real = Path("dotfiles/mimeapps.list");
  WriteAll(real, "[Default Applications]\r\ntext/plain=gedit.desktop;\r\n");
  QDir().mkpath(QFileInfo(Paths.MimeAppsListFileName).absolutePath());
  ASSERT_TRUE(QFile::link(real, Paths.MimeAppsListFileName));
  Assoc.Associate(".png");
  EXPECT_TRUE(QFileInfo(Paths.MimeAppsListFileName).isSymLink());
  EXPECT_EQ(ReadAll(real),
            "[Default Applications]\r\ntext/plain=gedit.desktop;\r\nimage/png=norbelPixaLume.desktop;\r\n");
}

// With share being a plain file, the applications folder cannot be made. Associate throws after
// the registry write, and that write stays in place.
TEST_F(AssociationTest, DesktopFailureIsReported) {
  // The applications folder cannot be made: its parent is a plain file.
  WriteAll(Path("home/.local/share"), "x");
  Assoc.RegisterType();  // nothing associated yet: no desktop entry needed
  EXPECT_THROW(Assoc.Associate(".png"), ERegistryException);
  EXPECT_EQ(Value(".png"), "pngfile");  // what was stored stays
}

// A relative path or a path with a line break must be refused before any desktop file is written.
TEST_F(AssociationTest, ExecutablePathMustBeAbsoluteAndOneLine) {
  EXPECT_THROW(SyncDesktopAssociations({".png"}, "relative/exe", Paths), ERegistryException);
  EXPECT_THROW(SyncDesktopAssociations({".png"}, "/opt/x\nExec=/bin/evil", Paths), ERegistryException);
  EXPECT_FALSE(QFileInfo::exists(DesktopFile()));
}

}  // namespace
