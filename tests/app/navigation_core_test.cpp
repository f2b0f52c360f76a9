// The logic behind folder navigation, the message log, new items,
// bookmarks and external tools: history, argument building, names that
// never replace anything.
#include "app/core/external_tools.h"
#include "app/core/folder_history.h"
#include "app/core/message_log.h"
#include "app/core/new_items.h"
#include "tests/app/native_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

namespace {

// Reads the whole file through QFile; a file that cannot be opened yields "<missing>", so it never
// compares equal to an expected empty content such as the emptied log further down.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes bytes, truncating any old content, then adds the extra permissions to those the file
// already has, e.g. ExeOwner for scripts; a failed open stops only this helper, since a gtest
// fatal assertion returns from the function it is in.
void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {}) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  f.write(bytes);
  f.close();
  if (extra) f.setPermissions(f.permissions() | extra);
}

}  // namespace

// Visits to "/a", "/b" and "/c" make three entries; a repeated visit of the current folder returns
// false and adds nothing.
TEST(FolderHistory, BackAndForwardLists) {
  TFolderHistory h;
  EXPECT_FALSE(h.CanGoBack());
  EXPECT_FALSE(h.CanGoForward());
  h.Visit("/a");
  EXPECT_FALSE(h.CanGoBack()) << "at the first entry there is nothing behind";
  h.Visit("/b");
  h.Visit("/c");
  EXPECT_FALSE(h.Visit("/c")) << "the current folder again is no new entry";
  // Back moves the current position to "/b" without removing anything: what lies before it is
  // listed as back entries, what lies after it as forward entries.
  EXPECT_EQ(h.Back(), "/b");
  EXPECT_EQ(h.BackEntries(), QStringList({"/a"}));
  EXPECT_EQ(h.ForwardEntries(), QStringList({"/c"}));
  EXPECT_TRUE(h.CanGoBack());
  EXPECT_TRUE(h.CanGoForward());
  // Showing the current folder after the step back changes nothing.
  EXPECT_FALSE(h.Visit("/b"));
  EXPECT_EQ(h.Forward(), "/c");
  // After stepping forward to "/c" the back entries are listed nearest first, so "/b" comes before
  // "/a".
  EXPECT_EQ(h.BackEntries(), QStringList({"/b", "/a"})) << "most recent first";
  EXPECT_TRUE(h.ForwardEntries().isEmpty());
  EXPECT_EQ(h.Forward(), "") << "nothing ahead";
  // A new folder after going back drops what lay ahead.
  h.Back();
  h.Back();
  // Two steps back from "/c" land on "/a"; visiting "/d" there cuts off "/b" and "/c", leaving
  // only "/a" and "/d".
  h.Visit("/d");
  EXPECT_EQ(h.Entries(), QStringList({"/a", "/d"}));
  EXPECT_FALSE(h.CanGoForward());
  // An index past the end answers an empty text and leaves the current entry as it was.
  EXPECT_EQ(h.GoTo(5), "");
  EXPECT_EQ(h.Current(), "/d");
}

// A folder that is gone leaves the list, the current one staying current;
// a fresh start keeps only the folder shown.
TEST(FolderHistory, RemoveAndRestart) {
  TFolderHistory h;
  // The five visits give the entries "/a", "/b", "/a", "/c", "/d" at indices 0 to 4, so index 3 is
  // "/c".
  for (const char* f : {"/a", "/b", "/a", "/c", "/d"}) h.Visit(f);
  h.GoTo(3);  // "/c"
  h.Remove(1);  // "/b": the two "/a" now stand together and are one visit
  EXPECT_EQ(h.Entries(), QStringList({"/a", "/c", "/d"}));
  EXPECT_EQ(h.Current(), "/c");
  // After the merge "/c" sits at index 1, so this asks to remove the current entry, which is
  // refused; index 7 lies outside the list and is ignored too.
  h.Remove(1);  // the current entry itself stays
  h.Remove(7);
  EXPECT_EQ(h.Entries(), QStringList({"/a", "/c", "/d"}));
  // Index 2 is "/d", the only entry ahead, so nothing is left to go forward to.
  h.Remove(2);
  EXPECT_EQ(h.ForwardEntries(), QStringList());
  EXPECT_EQ(h.BackEntries(), QStringList({"/a"}));
  h.Restart("/x");
  EXPECT_EQ(h.Entries(), QStringList({"/x"}));
  EXPECT_FALSE(h.CanGoBack());
  // Restarting with an empty folder leaves no entry at all.
  h.Restart("");
  EXPECT_TRUE(h.Entries().isEmpty());
}

TEST(FolderHistory, ParentFolder) {
  // A trailing slash and a doubled slash are ignored, and neither the root nor an empty path has a
  // parent, both answering "".
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a"}, {"/a", "/"}, {"/", ""}, {"", ""}, {"/a/b/", "/a"}, {"/a//b", "/a"},
  };
  for (const auto& [folder, parent] : cases) EXPECT_EQ(ParentFolder(folder), parent) << folder;
}

TEST(ExternalTools, EntryIsCutAtTheFirstTwoBars) {
  struct Case {
    const char* Entry;
    const char* Title;
    const char* Command;
    const char* Parameters;
  };
  // Missing parts come out empty, and a fourth part ("d") is dropped.
  const Case cases[] = {
      {"Gimp|/usr/bin/gimp|%f", "Gimp", "/usr/bin/gimp", "%f"},
      {"Titel|befehl", "Titel", "befehl", ""},
      {"nur", "nur", "", ""},
      {"", "", "", ""},
      {"a|b|c|d", "a", "b", "c"},
  };
  for (const Case& c : cases) {
    const TToolEntry e = SplitToolEntry(QString::fromUtf8(c.Entry));
    EXPECT_EQ(e.Title, c.Title) << c.Entry;
    EXPECT_EQ(e.Command, c.Command) << c.Entry;
    EXPECT_EQ(e.Parameters, c.Parameters) << c.Entry;
  }
}

TEST(ExternalTools, ArgumentsReplaceEachPlaceholderOnce) {
  const QStringList two = {"/Bilder/a b.jpg", "/Bilder/c\"d %a.jpg"};
  struct Case {
    const char* Parameters;
    QStringList Selected;
    QStringList Expected;
  };
  // The cases expect "%f" to give the first selected path and "%a" every path, each as its own
  // argument; quotes around a placeholder or an uppercase letter change nothing, and a placeholder
  // inside a word repeats that word's prefix for each path, as "--all=" twice.
  const Case cases[] = {
      {"%f", two, {"/Bilder/a b.jpg"}},
      {"\"%f\"", two, {"/Bilder/a b.jpg"}},
      {"%F", two, {"/Bilder/a b.jpg"}},
      {"\"%a\"", two, two},
      {"%A", two, two},
      // A "%a" inside the second path is never read again.
      {"-x %a -y", two, {"-x", "/Bilder/a b.jpg", "/Bilder/c\"d %a.jpg", "-y"}},
      {"--in=%f --all=%a", two, {"--in=/Bilder/a b.jpg", "--all=/Bilder/a b.jpg", "--all=/Bilder/c\"d %a.jpg"}},
      {"-v  --size 3", two, {"-v", "--size", "3"}},
      {"\"a b\" 'c \"d' e\\ f \"g\\\"h\"", two, {"a b", "c \"d", "e f", "g\"h"}},
      {"'%f'", two, {"%f"}},
      {"%%f", two, {"%/Bilder/a b.jpg"}},
      {"\"%f\"", {}, {""}},
      {"%f", {}, {}},
      {"\"%a\" -z", {}, {"-z"}},
      {"", two, {}},
      {"\"offen", two, {"offen"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToolArguments(QString::fromUtf8(c.Parameters), c.Selected), c.Expected) << c.Parameters;
}

namespace {
// Records each call in Calls instead of starting anything; Succeed decides what both calls return,
// so the failure messages can be reached.
class TRecordingLauncher : public TToolLauncher {
 public:
  bool StartProgram(const QString& Program, const QStringList& Arguments) override {
    Calls << QStringList({"start", Program}) + Arguments;
    return Succeed;
  }
  bool OpenWithDefaultProgram(const QString& Target) override {
    Calls << QStringList({"open", Target});
    return Succeed;
  }
  QList<QStringList> Calls;
  bool Succeed = true;
};
}  // namespace

// The program is made executable so it is started with its arguments, while the non-executable
// document and the URL are opened instead.
TEST(ExternalTools, CommandStartedOrOpened) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString program = dir.filePath("werkzeug mit blank");
  WriteFile(program, "#!/bin/sh\n", QFile::ExeOwner);
  const QString document = dir.filePath("liesmich.txt");
  WriteFile(document, "text");
  const QStringList selected = {"/x/a.jpg", "/x/b.jpg"};

  TRecordingLauncher launcher;
  EXPECT_EQ(RunToolEntry("Werkzeug|" + program + "|\"%a\"", selected, launcher), "");
  EXPECT_EQ(RunToolEntry("Text|" + document + "|%f", selected, launcher), "");
  EXPECT_EQ(RunToolEntry("Netz|https://example.org/|%f", selected, launcher), "");
  // "sh" has no slash and is looked up on PATH, so the recorded program is a full path ending in
  // "/sh"; "ignoriert" after a third bar never reaches the arguments.
  EXPECT_EQ(RunToolEntry("Shell|sh|-c %f|ignoriert", selected, launcher), "");
  ASSERT_EQ(launcher.Calls.size(), 4);
  EXPECT_EQ(launcher.Calls[0], QStringList({"start", program, "/x/a.jpg", "/x/b.jpg"}));
  EXPECT_EQ(launcher.Calls[1], QStringList({"open", document})) << "a document opens in its program";
  EXPECT_EQ(launcher.Calls[2], QStringList({"open", "https://example.org/"}));
  EXPECT_EQ(launcher.Calls[3].mid(2), QStringList({"-c", "/x/a.jpg"})) << "found on PATH, nothing after a third bar";
  EXPECT_TRUE(launcher.Calls[3][1].endsWith("/sh"));

  // A tool that cannot be started says so, naming its command.
  launcher.Succeed = false;
  EXPECT_EQ(RunToolEntry("Weg|/nirgends/prog|%f", selected, launcher),
            "Das Programm \"/nirgends/prog\" konnte nicht gestartet werden.");
  // An empty command part is reported by the tool's title, before any launcher call.
  EXPECT_EQ(RunToolEntry("Leer||%f", selected, launcher), "Für das Tool \"Leer\" ist kein Programm angegeben.");
}

// A tool whose program (or xdg-open) ends in failure is reported, naming it,
// and for xdg-open's "nothing set up" what to set up.
TEST(ExternalTools, FailingEndsAreSaid) {
  // The end record holds program, exit code and a third value that the texts show as the signal;
  // only xdg-open with status 3 gets the hint about the desktop settings.
  EXPECT_EQ(ToolEndText("Mein Tool|/usr/bin/prog|%f", {"/usr/bin/prog", 2, 0}),
            "Das Tool \"Mein Tool\" (/usr/bin/prog) endete mit Status 2.");
  EXPECT_EQ(ToolEndText("Karte|https://karte.example/|", {"xdg-open", 3, 0}),
            "Das Tool \"Karte\" (xdg-open) endete mit Status 3: auf diesem Rechner ist kein Programm für diese "
            "Aufgabe eingerichtet. Richten Sie in den Einstellungen des Desktops ein Programm ein, das "
            "\"https://karte.example/\" öffnet.");
  EXPECT_EQ(ToolEndText("T|/bin/x|", {"/bin/x", 0, 11}), "Das Tool \"T\" (/bin/x) wurde durch das Signal 11 beendet.");

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = dir.filePath("fails.sh");
  WriteFile(script, "#!/bin/sh\nexit 4\n", QFile::ExeOwner);
  // This launcher really starts the script, so RunToolEntry returns "" because the start itself
  // worked; the exit status 4 arrives later through OnFailure.
  TProcessToolLauncher launcher;
  QList<TProgramEnd> ends;
  launcher.OnFailure = [&](const TProgramEnd& end) { ends << end; };
  EXPECT_EQ(RunToolEntry("T|" + script + "|", {}, launcher), "");
  // Events are processed up to 200 times with 20 ms pauses, about 4 seconds, until the failure has
  // been delivered.
  for (int i = 0; i < 200 && ends.isEmpty(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  ASSERT_EQ(ends.size(), 1);
  EXPECT_EQ(ends[0].Program, script);
  EXPECT_EQ(ends[0].ExitCode, 4);
}

TEST(ExternalTools, ActuallyStartsWithoutShell) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString out = dir.filePath("args.txt");
  const QString script = dir.filePath("args.sh");
  // The script writes each argument it receives in brackets, one per line, into "$0.out" beside
  // itself.
  WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.out\"\n", QFile::ExeOwner);
  TProcessToolLauncher launcher;
  // The names hold ";" and "$(...)": they must arrive unchanged as two arguments, and no x.jpg may
  // appear, which could only happen if a shell read them.
  const QStringList selected = {dir.filePath("a b;touch x.jpg"), dir.filePath("$(c).jpg")};
  EXPECT_EQ(RunToolEntry("T|" + script + "|%a", selected, launcher), "");
  QByteArray got;
  // Polls up to 100 times every 50 ms, about 5 seconds, until the output file has content.
  for (int i = 0; i < 100 && got.isEmpty(); ++i) {
    QThread::msleep(50);
    got = QFile::exists(script + ".out") ? ReadAll(script + ".out") : QByteArray();
  }
  EXPECT_EQ(got, "[" + selected[0].toUtf8() + "]\n[" + selected[1].toUtf8() + "]\n");
  EXPECT_FALSE(QFile::exists(dir.filePath("x.jpg")));
}

// AddBookmark refuses an empty path and an exact duplicate; the comparison keeps case, so "Bilder"
// and "bilder" are both kept, in the order added.
TEST(Bookmarks, AddedOnceAndCaseMatters) {
  QStringList b;
  EXPECT_TRUE(AddBookmark(b, "/home/u/Bilder"));
  EXPECT_FALSE(AddBookmark(b, "/home/u/Bilder"));
  EXPECT_TRUE(AddBookmark(b, "/home/u/bilder")) << "another folder on Linux";
  EXPECT_FALSE(AddBookmark(b, ""));
  EXPECT_EQ(b, QStringList({"/home/u/Bilder", "/home/u/bilder"}));
  // Each "&" is doubled so that no character becomes a menu shortcut; the trailing "&&" becomes
  // four.
  EXPECT_EQ(MenuCaptionText("Fotos & Filme &&"), "Fotos && Filme &&&&");
}

TEST(MessageLog, LinesEndWithCrLf) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Every line, the last one too, ends in CR LF, and an empty list gives an empty text.
  EXPECT_EQ(MessageLogText({"eins", "zwei: ä"}), "eins\r\nzwei: ä\r\n");
  EXPECT_EQ(MessageLogText({}), "");
  const QString file = dir.filePath("log.txt");
  // The old content is longer than the new, so the expected bytes show it is truncated rather than
  // overwritten in place; "ü" is written as its UTF-8 bytes.
  WriteFile(file, "alter Inhalt, länger als der neue");
  SaveMessageLog(file, {"a", "ü"});
  EXPECT_EQ(ReadAll(file), QByteArray("a\r\n\xc3\xbc\r\n"));
  // An empty log still leaves the file in place, now empty.
  SaveMessageLog(file, {});
  EXPECT_EQ(ReadAll(file), QByteArray());
  EXPECT_TRUE(QFileInfo(file).exists());
  // A folder that does not exist must throw a runtime_error naming the full path; ADD_FAILURE
  // catches the case where nothing is thrown.
  try {
    SaveMessageLog(dir.filePath("fehlt/log.txt"), {"a"});
    ADD_FAILURE() << "no error for a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.filePath("fehlt/log.txt"))) << e.what();
  }
}

TEST(NewItems, NamesNeverReplace) {
  // Number 1 keeps the name as it is; with keep set the number goes before the last extension, so
  // "a.b.txt" gives "a.b (2).txt", while a name starting with a dot, or without one, gets it at
  // the end.
  const std::tuple<const char*, int, bool, const char*> names[] = {
      {"Neuer Ordner", 1, false, "Neuer Ordner"},  {"Neuer Ordner", 2, false, "Neuer Ordner (2)"},
      {"Brief.odt", 3, true, "Brief (3).odt"},     {"a.b.txt", 2, true, "a.b (2).txt"},
      {".versteckt", 2, true, ".versteckt (2)"},   {"ohne", 2, true, "ohne (2)"},
  };
  for (const auto& [base, n, keep, expected] : names) EXPECT_EQ(NumberedItemName(base, n, keep), expected) << base;

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The parent is taken in its canonical form, and every expected path is built from it.
  const QString parent = QDir(dir.path()).canonicalPath();
  EXPECT_EQ(CreateNewFolder(parent), parent + "/Neuer Ordner");
  EXPECT_EQ(CreateNewFolder(parent), parent + "/Neuer Ordner (2)");
  EXPECT_TRUE(QFileInfo(parent + "/Neuer Ordner (2)").isDir());
  // A file taking the next name is passed over, not replaced.
  WriteFile(parent + "/Neuer Ordner (3)", "meins");
  // "(3)" is taken by a file, so the next folder gets "(4)", and the file keeps its content.
  EXPECT_EQ(CreateNewFolder(parent), parent + "/Neuer Ordner (4)");
  EXPECT_EQ(ReadAll(parent + "/Neuer Ordner (3)"), "meins");

  QDir(parent).mkdir("Vorlagen");
  const QString script = parent + "/Vorlagen/Skript.sh";
  WriteFile(script, "#!/bin/sh\n", QFile::ExeOwner);
  WriteFile(parent + "/Skript.sh", "schon da");
  // "Skript.sh" already exists, so the copy is numbered before its extension; it gets the
  // template's content and executable permission, and the existing file is untouched.
  EXPECT_EQ(CreateFromTemplate(parent, script), parent + "/Skript (2).sh");
  EXPECT_EQ(ReadAll(parent + "/Skript (2).sh"), "#!/bin/sh\n");
  EXPECT_EQ(ReadAll(parent + "/Skript.sh"), "schon da");
  EXPECT_TRUE(QFileInfo(parent + "/Skript (2).sh").isExecutable()) << "the template's permissions";
  EXPECT_THROW(CreateNewFolder(parent + "/fehlt"), std::runtime_error);
  EXPECT_THROW(CreateFromTemplate(parent, parent + "/keine Vorlage"), std::runtime_error);
  // The reason is the shared German one, never the system's English text.
  try {
    CreateNewFolder(parent + "/Skript.sh");
    ADD_FAILURE() << "a folder inside a file";
  } catch (const std::runtime_error& e) {
    // A file standing where a folder is expected gives the German text for a path part that is no
    // folder, with the full path of the folder that was to be made.
    EXPECT_EQ(QString::fromUtf8(e.what()), "Der Ordner \"" + parent +
                                                "/Skript.sh/Neuer Ordner\" konnte nicht angelegt werden: Ein Teil des "
                                                "Pfades ist kein Ordner.");
  }
  // No ADD_FAILURE here, as the earlier EXPECT_THROW already checked that it throws; only the
  // German text for a missing entry is checked.
  try {
    CreateNewFolder(parent + "/fehlt");
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(": Die Datei oder der Ordner ist nicht vorhanden.")) << e.what();
  }
}

TEST(NewItems, TemplatesOfTheUserFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString home = QDir(dir.path()).canonicalPath();
  // HOME and XDG_CONFIG_HOME are pointed into the temporary folder so the templates folder is read
  // from the user-dirs.dirs written here; results are stored first and checked only after both
  // values are restored, so no failing ASSERT can leave them changed.
  const QByteArray savedHome = qgetenv("HOME"), savedConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
  QDir(home).mkpath(".config");
  QDir(home).mkpath("Vorlagen/Unterordner");
  WriteFile(home + "/.config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\n");
  WriteFile(home + "/Vorlagen/Textdokument.txt", "");
  WriteFile(home + "/Vorlagen/Brief.odt", "x");
  WriteFile(home + "/Vorlagen/.versteckt", "x");
  const QString folder = UserTemplatesFolder();
  // The hidden file and the subfolder are not expected in the list; captions lose their extension
  // and come sorted, so "Brief" comes before "Textdokument".
  const QList<TTemplateItem> items = ListTemplates(folder);
  // Without a templates entry the tool answers the home folder: no templates.
  WriteFile(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
  const QString none = UserTemplatesFolder();
  qputenv("HOME", savedHome);
  if (savedConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", savedConfig);

  EXPECT_EQ(folder, home + "/Vorlagen");
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Caption, "Brief");
  EXPECT_EQ(items[1].Caption, "Textdokument");
  EXPECT_EQ(items[1].Path, home + "/Vorlagen/Textdokument.txt");
  EXPECT_EQ(none, "");
}

// A folder and a template whose names are no UTF-8: "Neu" makes its items
// in that folder, and the template is listed and copied under its bytes.
TEST(NewItems, NamesThatAreNoUtf8) {
  using namespace native_files;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = QDir(dir.path()).canonicalPath();
  const struct {
    const char* Parent;
    const char* Templates;
    const char* Template;
  } cases[] = {{"d\xE4\xFC", "Vorlagen", "Brief.txt"}, {"Fotos", "Vorl\xE4gen", "Brief \xE9.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Parent) + ", " + c.Templates + "/" + c.Template);
    const QString parent = root + "/" + Odd(c.Parent), templates = root + "/" + Odd(c.Templates);
    const QString source = templates + "/" + Odd(c.Template);
    ASSERT_TRUE(MakeFolder(parent) && MakeFolder(templates) && Write(source, "Vorlage"));
    EXPECT_EQ(CreateNewFolder(parent), parent + "/Neuer Ordner");
    EXPECT_EQ(CreateNewFolder(parent), parent + "/Neuer Ordner (2)");
    const QList<TTemplateItem> items = ListTemplates(templates);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].Path, source);
    EXPECT_EQ(items[0].Caption, Odd(c.Template).chopped(4));
    EXPECT_EQ(CreateFromTemplate(parent, source), parent + "/" + Odd(c.Template));
    // Names compares the raw bytes of the entries, sorted, so the copied template, starting with
    // "B", comes before both new folders.
    EXPECT_EQ(Names(parent), (QByteArrayList{c.Template, "Neuer Ordner", "Neuer Ordner (2)"}));
    EXPECT_EQ(Read(parent + "/" + Odd(c.Template)), "Vorlage");
    // Both trees are removed with native calls at the end of each case, before the temporary
    // folder's own cleanup.
    RemoveTree(parent);
    RemoveTree(templates);
  }
}
