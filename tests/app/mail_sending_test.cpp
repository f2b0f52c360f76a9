// The mail command without a window: copy names in the private temporary
// folder, scaled sizes, the program and its argument list, our send-to entry.
#include "tests/app/batch_test_support.h"

#include "app/core/mail_sending.h"
#include "app/core/program_folders.h"
#include "base/file_name_text.h"
#include "components/ini_file.h"
#include "imaging/core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtCore/qtestsupport_core.h>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

using namespace batch_test;

// Records every start instead of starting anything.
class TRecordingLauncher : public TMailLauncher {
 public:
  struct Start {
    QString Program;
    QStringList Arguments;
  };
  std::vector<Start> Starts;
  bool Result = true;
  bool StartDetached(const QString& Program, const QStringList& Arguments) override {
    Starts.push_back({Program, Arguments});
    return Result;
  }
};

TEST(MailCopySizeTest, LongerSideIsFixedAndTheOtherRoundsHalfToEven) {
  struct Case {
    int W, H, Side, EW, EH;
  };
  const Case cases[] = {
      {2000, 1500, 640, 640, 480}, {1500, 2000, 640, 480, 640}, {1000, 1000, 320, 320, 320},
      {3000, 2000, 640, 640, 427}, // 426.67
      {300, 200, 640, 300, 200},   // never enlarged
      {640, 480, 800, 640, 480},   // "800 x 600 Pixel" keeps a smaller photo as it is
      {480, 640, 640, 480, 640},   // a photo of exactly that size too
      {640, 5, 320, 320, 2},       // 2.5 goes to the even 2
      {640, 7, 320, 320, 4},       // 3.5 goes to the even 4
      {7, 640, 320, 4, 320},       // portrait, the same
      {1024, 768, 1024, 1024, 768},
      {100000, 10, 320, 320, 1},   // a strip keeps one pixel
  };
  for (const Case& c : cases) {
    const TMailCopySize s = MailCopySize(c.W, c.H, c.Side);
    EXPECT_EQ(s.Width, c.EW) << c.W << "x" << c.H << " to " << c.Side;
    EXPECT_EQ(s.Height, c.EH) << c.W << "x" << c.H << " to " << c.Side;
  }
}

TEST(MailCopySizeTest, SizesByStoredValue) {
  const std::pair<int, int> table[] = {{0, 0}, {1, 320}, {2, 640}, {3, 800}, {4, 1024}, {5, 0}, {-1, 0}};
  for (auto [stored, side] : table) EXPECT_EQ(MailLongerSide(stored), side) << stored;
}

class MailTest : public BatchFixture {
 protected:
  void SetUp() override {
    BatchFixture::SetUp();
    // Blanks and quotes in every path the mail program gets.
    Temp = Q(Dir) + QStringLiteral("/mail \"temp\" dir");
    Photos = Q(Dir) + QStringLiteral("/my photos");
    SendTo = Q(Dir) + QStringLiteral("/data/norbel/SendTo");
    ASSERT_TRUE(QDir().mkpath(Temp));
    ASSERT_TRUE(QDir().mkpath(Photos));
  }

  QString Photo(const QString& name, int w = 30, int h = 20) {
    const QString path = Photos + "/" + name;
    MakePhoto(QFile::encodeName(path).toStdString(), w, h);
    return path;
  }
  static std::string Bytes(const QString& path) { return FileBytes(QFile::encodeName(path).toStdString()); }
  QStringList TempEntries() const { return QDir(Temp).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  QString Temp, Photos, SendTo;
  TMailSettings Mail;
  TRecordingLauncher Launcher;
};

TEST_F(MailTest, UnchangedCopiesAreExactUnderReservedPxlNamesAndTheCleanUpRemovesAll) {
  const QStringList photos = {Photo("Urlaub 1.JPG"), Photo("b \"quoted\".jpeg"), Photo("c.JPG")};
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("/opt/My Mail/mail");
  const QStringList copies = MailSelection(photos, Mail, Temp, SendTo, Launcher);

  ASSERT_EQ(copies.size(), 3);
  const QRegularExpression name(QStringLiteral("^PXL[0-9A-F]+-[0-9]+-[0-9]+-[0-9a-f]{8}\\.(JPG|jpeg)$"));
  for (int i = 0; i < 3; ++i) {
    const QFileInfo copy(copies[i]);
    EXPECT_EQ(copy.absolutePath(), Temp);
    EXPECT_TRUE(name.match(copy.fileName()).hasMatch()) << copy.fileName().toStdString();
    EXPECT_EQ(copy.suffix(), QFileInfo(photos[i]).suffix());  // the extension keeps its case
    EXPECT_EQ(Bytes(copies[i]), Bytes(photos[i]));
    // Next to each copy the empty reservation of its name.
    const QFileInfo reserved(Temp + "/" + copy.completeBaseName() + ".TMP");
    EXPECT_TRUE(reserved.isFile()) << reserved.fileName().toStdString();
    EXPECT_EQ(reserved.size(), 0);
  }
  EXPECT_EQ(QStringList(copies).removeDuplicates(), 0);
  EXPECT_EQ(TempEntries().size(), 6);

  // The program as stored, blanks and all, and each copy one argument as it is.
  ASSERT_EQ(Launcher.Starts.size(), 1u);
  EXPECT_EQ(Launcher.Starts[0].Program, QStringLiteral("/opt/My Mail/mail"));
  EXPECT_EQ(Launcher.Starts[0].Arguments, copies);

  EXPECT_EQ(DeleteTempMailCopiesIn(Temp), 6);
  EXPECT_TRUE(TempEntries().isEmpty());
  for (const QString& p : photos) EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
}

// The window's wait cursor is on while each unchanged copy is written, and
// off again after it.
TEST_F(MailTest, TheBusyCursorShowsAroundEachUnchangedCopy) {
  struct TRecordingBusy : TBusyIndicator {
    std::vector<bool> Calls;
    void SetBusy(bool Busy) override { Calls.push_back(Busy); }
  } busy;
  const QStringList photos = {Photo("a.jpg"), Photo("b.jpg")};
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("/opt/mail");
  EXPECT_EQ(MailSelection(photos, Mail, Temp, SendTo, Launcher, &busy).size(), 2);
  EXPECT_EQ(busy.Calls, std::vector<bool>({true, false, true, false}));
}

TEST_F(MailTest, ScaledCopiesGetTheLongerSideOfTheSetting) {
  const QStringList photos = {Photo("land.jpg", 640, 480), Photo("hoch.jpg", 480, 640), Photo("breit.jpg", 480, 320),
                              Photo("klein.jpg", 300, 200)};
  Mail.EMailSize = 1;  // 320 pixels
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("mailer");
  const QStringList copies = MailSelection(photos, Mail, Temp, SendTo, Launcher);
  ASSERT_EQ(copies.size(), 4);
  EXPECT_EQ(PhotoSize(QFile::encodeName(copies[0]).toStdString()), (Size{320, 240}));
  EXPECT_EQ(PhotoSize(QFile::encodeName(copies[1]).toStdString()), (Size{240, 320}));
  EXPECT_EQ(PhotoSize(QFile::encodeName(copies[2]).toStdString()), (Size{320, 213}));  // 213.33
  // A photo smaller than the setting goes unchanged, byte for byte.
  EXPECT_EQ(Bytes(copies[3]), Bytes(photos[3]));
  // The photos themselves stay as they were.
  EXPECT_EQ(PhotoSize(QFile::encodeName(photos[0]).toStdString()), (Size{640, 480}));
  ASSERT_EQ(Launcher.Starts.size(), 1u);
  EXPECT_EQ(Launcher.Starts[0].Arguments, copies);
}

// A damaged photo's scaled copy holds its readable part and is noted for the
// message panel as the batch notes a copy of it; a sound photo and a damaged
// one that goes byte for byte give no note.
TEST_F(MailTest, ADamagedPhotoIsNotedAsTheBatchNotesIt) {
  const QString sound = Photo("gut.jpg", 640, 480);
  const QString damaged = Photo("kaputt.jpg", 640, 480);
  Truncate(QFile::encodeName(damaged).toStdString());
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("mailer");
  for (const int size : {1, 0}) {
    SCOPED_TRACE(size);
    Mail.EMailSize = size;
    TRecorder log;
    const QStringList copies = MailSelection({sound, damaged}, Mail, Temp, SendTo, Launcher, nullptr, &log);
    ASSERT_EQ(copies.size(), 2);
    if (size == 1) {
      EXPECT_EQ(log.Messages, std::vector<QString>{DamagedSourceText(QStringLiteral("kaputt.jpg"))});
      EXPECT_EQ(PhotoSize(QFile::encodeName(copies[1]).toStdString()), (Size{320, 240}));
    } else {
      EXPECT_TRUE(log.Messages.empty());
      EXPECT_EQ(Bytes(copies[1]), Bytes(damaged));
    }
  }
  EXPECT_EQ(Launcher.Starts.size(), 2u);
}

TEST_F(MailTest, NothingSelectedMakesNothingAndStartsNothing) {
  EXPECT_TRUE(MailSelection({}, Mail, Temp, SendTo, Launcher).isEmpty());
  EXPECT_TRUE(Launcher.Starts.empty());
  EXPECT_TRUE(TempEntries().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(SendTo));
}

TEST_F(MailTest, AFailingPhotoStopsTheRequestBeforeAnyStart) {
  // Scaling needs a format class; BMP has none.
  const QString bmp = Photos + "/bild.bmp";
  batch_test::WriteBytes(QFile::encodeName(bmp).toStdString(), "BM not really");
  Mail.EMailSize = 2;
  EXPECT_THROW(MailSelection({Photo("a.jpg"), bmp}, Mail, Temp, SendTo, Launcher), std::exception);
  EXPECT_TRUE(Launcher.Starts.empty());

  // An unchanged copy that cannot be made is an error, not an empty attachment.
  Mail.EMailSize = 0;
  try {
    MailSelection({Photos + "/fehlt.jpg"}, Mail, Temp, SendTo, Launcher);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("fehlt.jpg"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(Launcher.Starts.empty());
  // What was made is ours alone and goes with the clean-up.
  EXPECT_GT(DeleteTempMailCopiesIn(Temp), 0);
  EXPECT_TRUE(TempEntries().isEmpty());
}

TEST_F(MailTest, AnEmptySendToEntryStopsBeforeAnyCopy) {
  Mail.SimpleEMailClient = false;
  for (const QString& empty : {QString(), QStringLiteral("  ")}) {
    Mail.SendToEMailClient = empty;
    try {
      MailSelection({Photo("a.jpg")}, Mail, Temp, SendTo, Launcher);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(mail_texts::NoSendToEntry));
    }
    EXPECT_TRUE(Launcher.Starts.empty());
    EXPECT_TRUE(TempEntries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SendTo));
  }
}

TEST_F(MailTest, AProgramThatCannotBeStartedIsReported) {
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("/nowhere/mailer");
  Launcher.Result = false;
  try {
    MailSelection({Photo("a.jpg")}, Mail, Temp, SendTo, Launcher);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()),
              QStringLiteral("Das Mailprogramm /nowhere/mailer konnte nicht gestartet werden: die Datei gibt es nicht."));
  }
}

TEST_F(MailTest, TheMessageSaysWhichProgramAndWhy) {
  const QString plain = Photos + "/kein-programm.txt";
  batch_test::WriteBytes(QFile::encodeName(plain).toStdString(), "text");
  const struct {
    QString Program;
    bool Simple;
    QString Expected;
  } rows[] = {
      {"", true, "Es ist kein Mailprogramm eingestellt."},
      {"/nowhere/mailer", true, "Das Mailprogramm /nowhere/mailer konnte nicht gestartet werden: die Datei gibt es nicht."},
      {Photos, true, "Das Mailprogramm " + Photos + " konnte nicht gestartet werden: das ist ein Verzeichnis."},
      {plain, true, "Das Mailprogramm " + plain + " konnte nicht gestartet werden: die Datei ist nicht ausführbar."},
      {SendTo + "/weg", false,
       "Der Senden-an-Eintrag " + SendTo + "/weg konnte nicht gestartet werden: die Datei gibt es nicht."},
  };
  for (const auto& row : rows) EXPECT_EQ(MailStartFailureText(row.Program, row.Simple), row.Expected);
}

TEST_F(MailTest, NamesOfOtherFilesAreNeverTaken) {
  // A file of that name that is not ours: passed over, left as it is.
  const QString taken = Temp + "/" + MailCopyBaseName(0) + ".jpg";
  batch_test::WriteBytes(QFile::encodeName(taken).toStdString(), "theirs");
  const QString copy = ReserveMailCopyName(Temp, ".jpg");
  EXPECT_NE(copy, taken);
  EXPECT_EQ(Bytes(taken), "theirs");
  EXPECT_FALSE(QFileInfo::exists(Temp + "/" + MailCopyBaseName(0) + ".TMP"));  // its reservation was taken back
  EXPECT_TRUE(QFileInfo(copy).isFile());
  EXPECT_EQ(QFileInfo(copy).size(), 0);

  // A reservation left by an earlier request is no free name either.
  const QString next = ReserveMailCopyName(Temp, ".png");
  EXPECT_NE(QFileInfo(next).completeBaseName(), QFileInfo(copy).completeBaseName());
}

TEST_F(MailTest, SettingsKeysAndDefaults) {
  const QString file = Q(Dir) + "/kxpxlum.ini";
  TIniFile ini(file);
  const TMailSettings d = ReadMailSettings(ini);
  EXPECT_FALSE(d.SimpleEMailClient);
  EXPECT_EQ(d.MailClientPath, QString());
  EXPECT_EQ(d.SendToEMailClient, QStringLiteral("E-Mail-Empfänger"));
  EXPECT_EQ(d.EMailSize, 0);

  ini.WriteBool("Options", "SimpleEMailClient", true);
  ini.WriteString("Options", "MailClientPath", "/usr/bin/thunderbird");
  ini.WriteString("Options", "SendToEMailClient", "Mail.desktop");
  ini.WriteInteger("Options", "EMailSize", 3);
  const TMailSettings s = ReadMailSettings(TIniFile(file));
  EXPECT_TRUE(s.SimpleEMailClient);
  EXPECT_EQ(s.MailClientPath, QStringLiteral("/usr/bin/thunderbird"));
  EXPECT_EQ(s.SendToEMailClient, QStringLiteral("Mail.desktop"));
  EXPECT_EQ(s.EMailSize, 3);
}

TEST_F(MailTest, ProgramPathBySettings) {
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = QStringLiteral("/opt/Mail Programm/mail");
  EXPECT_EQ(GetMailClientPath(Mail, SendTo), QStringLiteral("/opt/Mail Programm/mail"));  // no quotes
  Mail.SimpleEMailClient = false;
  EXPECT_EQ(GetMailClientPath(Mail, SendTo), SendTo + QStringLiteral("/E-Mail-Empfänger"));
  Mail.SendToEMailClient.clear();
  EXPECT_EQ(GetMailClientPath(Mail, SendTo), SendTo + QStringLiteral("/"));

  qputenv("XDG_DATA_HOME", (Q(Dir) + "/data").toLocal8Bit());
  EXPECT_EQ(MailSendToFolderPath(), SendTo);
  qunsetenv("XDG_DATA_HOME");
}

TEST_F(MailTest, OurSendToEntryIsInstalledOnFirstUseAndNeverOverwritten) {
  const QString entry = SendTo + QStringLiteral("/E-Mail-Empfänger");
  const QStringList copies = MailSelection({Photo("a.jpg")}, Mail, Temp, SendTo, Launcher);
  ASSERT_EQ(Launcher.Starts.size(), 1u);
  EXPECT_EQ(Launcher.Starts[0].Program, entry);
  EXPECT_EQ(Launcher.Starts[0].Arguments, copies);
  QFile script(entry);
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  EXPECT_EQ(script.readAll(), MailSendToScript());
  struct stat st{};
  ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // The user's own entry of that name stays exactly as it is.
  batch_test::WriteBytes(QFile::encodeName(entry).toStdString(), "#!/bin/sh\nexec my-mailer \"$@\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), 0700), 0);
  MailSelection({Photo("b.jpg")}, Mail, Temp, SendTo, Launcher);
  EXPECT_EQ(Bytes(entry), "#!/bin/sh\nexec my-mailer \"$@\"\n");
  ASSERT_EQ(::stat(QFile::encodeName(entry).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(Launcher.Starts.back().Program, entry);

  // Another entry that is missing is not made up.
  Mail.SendToEMailClient = QStringLiteral("Thunderbird.desktop");
  EXPECT_FALSE(EnsureMailSendToEntry(GetMailClientPath(Mail, SendTo), SendTo));
  EXPECT_FALSE(QFileInfo::exists(SendTo + "/Thunderbird.desktop"));
}

TEST_F(MailTest, TheSendToScriptAttachesEveryFileAsOneArgument) {
  // A stand-in for xdg-email that writes each argument on a line of its own.
  const QString bin = Q(Dir) + "/bin";
  ASSERT_TRUE(QDir().mkpath(bin));
  const QString out = Q(Dir) + "/args.txt";
  batch_test::WriteBytes(QFile::encodeName(bin + "/xdg-email").toStdString(),
                         "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_OUT\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(bin + "/xdg-email").constData(), 0755), 0);
  const QString entry = SendTo + "/" + kMailSendToEntry;
  ASSERT_TRUE(EnsureMailSendToEntry(entry, SendTo));

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("PATH", bin + ":/usr/bin:/bin");
  env.insert("ARGS_OUT", out);
  p.setProcessEnvironment(env);
  const QStringList files = {Temp + "/PXL1.jpg", Temp + "/PXL 2 $HOME `x`.jpg"};
  p.start(entry, files);
  ASSERT_TRUE(p.waitForFinished(10000));
  EXPECT_EQ(p.exitCode(), 0);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(lines, (QStringList{"--attach", files[0], "--attach", files[1]}));
}

TEST_F(MailTest, TheRealCleanUpTouchesNoPhotoOfAnotherProgram) {
  // A phone's photo named "PXL_..." outside our folder stays through a
  // request and the clean-up; the copies in our private folder go.
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(Temp));
  const QString phone = Photo("PXL_20240101_120000.jpg");
  const std::string before = Bytes(phone);
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = "mailer";
  const QString folder = MailTempFolder();
  EXPECT_EQ(folder, Temp + "/norbelPixaLume-" + QString::number(::getuid()));
  const QStringList copies = MailSelection({phone}, Mail, folder, SendTo, Launcher);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(copies[0].startsWith(folder + "/PXL"));
  DeleteTempMailCopies();
  EXPECT_FALSE(QFileInfo::exists(copies[0]));
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(Bytes(phone), before);
  if (savedTmp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", savedTmp);
}

// A second copy's start-up clean-up beside a first copy that mails: the
// first one's fresh copy (written by a real child process) stays while that
// process runs and goes once it is killed; a copy of an older build's form
// stays while another copy of the program uses the same private folder.
TEST_F(MailTest, ASecondCopyLeavesARunningCopysMailCopiesAlone) {
  const QByteArray savedTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(Temp));
  const QString folder = MailTempFolder();

  // Copy A, in the middle of mailing: it reserves its copy and waits.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t mailing = ::fork();
  ASSERT_GE(mailing, 0);
  if (mailing == 0) {
    ::close(pipeFds[0]);
    QByteArray line;
    try {
      line = QFile::encodeName(ReserveMailCopyName(folder, QStringLiteral(".jpg")));
    } catch (...) {
    }
    (void)!::write(pipeFds[1], line.constData(), size_t(line.size()));
    ::close(pipeFds[1]);
    for (;;) ::pause();
  }
  // Whatever fails below, no child outlives the test.
  std::vector<pid_t> children{mailing};
  struct TReaper {
    std::vector<pid_t>& Children;
    ~TReaper() {
      for (const pid_t child : Children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
      }
    }
  } reaper{children};
  ::close(pipeFds[1]);
  char buffer[4096] = {};
  const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  ASSERT_GT(n, 0);
  const QString theirs = QFile::decodeName(QByteArray(buffer, int(n)));
  const QString theirName = QFileInfo(theirs).fileName();
  // Readable for the mail program: "PXL0-<pid>-<start>-<boot>.jpg".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^PXL0-%1-[0-9]+-[0-9a-f]{8}\\.jpg$").arg(mailing))
                  .match(theirName)
                  .hasMatch())
      << theirName.toStdString();

  // Another build of the program (a file of the same name) on the same
  // private folder; the older form of a copy beside it.
  const QString ownName = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName();
  const QString binFolder = Q(Dir) + "/other build";
  ASSERT_TRUE(QDir().mkpath(binFolder));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), binFolder + "/" + ownName));
  const QByteArray program = QFile::encodeName(binFolder + "/" + ownName);
  const QByteArray tmpEnv = "TMPDIR=" + QFile::encodeName(Temp);
  const pid_t older = ::fork();
  ASSERT_GE(older, 0);
  if (older == 0) {
    char* const args[] = {const_cast<char*>(program.constData()), const_cast<char*>("600"), nullptr};
    char* const env[] = {const_cast<char*>(tmpEnv.constData()), nullptr};
    ::execve(program.constData(), args, env);
    ::_exit(127);
  }
  children.push_back(older);
  batch_test::WriteBytes(QFile::encodeName(folder + "/PXL7.jpg").toStdString(), "older");
  EXPECT_TRUE(QTest::qWaitFor([&] { return OtherCopyOfProgramRuns(folder); }, 10000));

  // Copy B starts: nothing of A's goes, nor the older copy.
  const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(before.size(), 3) << before.join(' ').toStdString();  // A's copy, its .TMP, the older copy
  EXPECT_EQ(DeleteTempMailCopiesIn(folder), 0);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), before);

  // A is killed: its copies go; the older one stays while the other build runs.
  ::kill(mailing, SIGKILL);
  ::waitpid(mailing, nullptr, 0);
  children.erase(children.begin());
  EXPECT_EQ(DeleteTempMailCopiesIn(folder), 2);
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("PXL7.jpg")});

  ::kill(older, SIGKILL);
  ::waitpid(older, nullptr, 0);
  children.clear();
  EXPECT_FALSE(OtherCopyOfProgramRuns(folder));
  EXPECT_EQ(DeleteTempMailCopiesIn(folder), 1);
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

  if (savedTmp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", savedTmp);
}

// A photo named in other bytes than UTF-8, in a folder named so too, is
// mailed unchanged and scaled like any other.
TEST_F(MailTest, APhotoNamedInOtherBytesIsMailed) {
  const QString folder = FileNameText(QFile::encodeName(Photos) + "/B\xE4ume");
  ASSERT_EQ(::mkdir(NativeFileName(folder).constData(), 0755), 0);
  const QString photo = folder + "/" + FileNameText(QByteArray("Bl\xFC" "te.jpg"));
  MakePhoto(fs::path(NativePath(photo)), 60, 40);
  Mail.SimpleEMailClient = true;
  Mail.MailClientPath = "mailer";
  for (const int size : {0, 1}) {
    Mail.EMailSize = size;
    const QStringList copies = MailSelection({photo}, Mail, Temp, SendTo, Launcher);
    ASSERT_EQ(copies.size(), 1) << size;
    if (size == 0) EXPECT_EQ(FileBytes(NativePath(copies[0])), FileBytes(NativePath(photo)));
    else EXPECT_GT(FileSizeOf(copies[0]), 0);
  }
}

TEST(MailCopyNameTest, TheCleanUpTellsTheFormsApart) {
  const std::string tag = safe_files::WriterNameTag();
  struct Case {
    QString Name;
    TMailCopyName Form;
  };
  const Case cases[] = {
      {"PXL0-" + QString::fromStdString(tag) + ".jpg", TMailCopyName::Tagged},
      {"PXL1F-" + QString::fromStdString(tag) + ".TMP", TMailCopyName::Tagged},
      {"PXL0-" + QString::fromStdString(tag), TMailCopyName::Tagged},
      {QStringLiteral("PXL0.jpg"), TMailCopyName::OlderForm},
      {QStringLiteral("PXL0-12.jpg"), TMailCopyName::OlderForm},  // no writer: treated as an older copy's
      {QStringLiteral("PXL_20240101_120000.jpg"), TMailCopyName::OlderForm},
      {QStringLiteral("pxl0.jpg"), TMailCopyName::NotOurs},
      {QStringLiteral("anderes.jpg"), TMailCopyName::NotOurs},
  };
  for (const Case& c : cases) {
    safe_files::TWriterIdentity writer;
    EXPECT_EQ(ParseMailCopyName(c.Name, writer), c.Form) << c.Name.toStdString();
    if (c.Form == TMailCopyName::Tagged) {
      EXPECT_EQ(writer.Pid, long(::getpid())) << c.Name.toStdString();
    }
  }
}

}  // namespace

TEST_F(MailTest, ADesktopEntryIsStartedWithTheCopiesAsItsFiles) {
  // A mail program given as a desktop entry, with a recorder behind its Exec line.
  const QString out = Q(Dir) + "/entry args.txt";
  const QString recorder = Q(Dir) + "/rec ord.sh";
  batch_test::WriteBytes(QFile::encodeName(recorder).toStdString(),
                         "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.tmp\"\n"
                         "mv \"$out.tmp\" \"$out\"\n");
  ASSERT_EQ(::chmod(QFile::encodeName(recorder).constData(), 0755), 0);
  ASSERT_TRUE(QDir().mkpath(SendTo));
  const QString entry = SendTo + "/Mailer.desktop";
  batch_test::WriteBytes(QFile::encodeName(entry).toStdString(),
                         ("[Desktop Entry]\nType=Application\nName=Mailer\nExec=\"" + recorder + "\" \"" + out +
                          "\" %F\n")
                             .toStdString());
  const QStringList files = {Temp + "/PXL1.jpg", Temp + "/PXL 2 $HOME `x`.jpg"};
  TProcessLauncher launcher;
  ASSERT_TRUE(launcher.StartDetached(entry, files));
  for (int i = 0; i < 400 && !QFileInfo::exists(out); ++i) QThread::msleep(20);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts), files);
  EXPECT_FALSE(launcher.StartDetached(SendTo + "/weg.desktop", files));
}
