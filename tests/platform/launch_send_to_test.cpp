// The send-to folder's entries: what is listed, and that a desktop entry and
// a program each get the selected files as separate arguments, blanks and
// quotes in the names untouched. Started programs are watched until they
// end: a failing end is reported with its status.
#include "platform/launch/desktop_entry_launcher.h"
#include "platform/launch/program_start.h"
#include "platform/launch/send_to.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

void WriteFile(const QString& path, const QByteArray& bytes, bool executable) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// The lines a started recorder wrote, waiting for it a while.
QStringList WaitForLines(const QString& path) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000) {
    QCoreApplication::processEvents();
    QFile f(path + ".done");
    if (f.exists()) {
      QFile out(path);
      if (!out.open(QIODevice::ReadOnly)) return {"<unreadable>"};
      return QString::fromUtf8(out.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QThread::msleep(20);
  }
  return {"<nothing written>"};
}

class SendToTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Base = QDir(FDir.path()).canonicalPath();
    Folder = Base + "/SendTo";
    QDir(Base).mkpath("SendTo");
    Recorder = Base + "/rec ord.sh";
    // Writes each argument on a line of its own into the file named by $OUT.
    WriteFile(Recorder,
              "#!/bin/sh\nout=\"$1\"; shift\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out\"\n"
              ": > \"$out.done\"\n",
              true);
    Files = {Base + "/Urlaub am Meer.jpg", Base + "/zwei \"Anf\" 'x' %a.jpg"};
  }
  QTemporaryDir FDir;
  QString Base, Folder, Recorder;
  QStringList Files;
};

}  // namespace

TEST_F(SendToTest, ListsProgramsAndDesktopEntries) {
  WriteFile(Folder + "/zeta", "#!/bin/sh\n", true);
  WriteFile(Folder + "/nur Text", "kein Programm", false);
  WriteFile(Folder + "/.versteckt", "#!/bin/sh\n", true);
  WriteFile(Folder + "/bild.desktop",
            "[Desktop Entry]\nType=Application\nName=Alpha Betrachter\nExec=/bin/true %F\n", false);
  WriteFile(Folder + "/kaputt.desktop",
            "[Desktop Entry]\nType=Application\nName=Fehlt\nTryExec=/nirgends/prog\nExec=/nirgends/prog %F\n", false);
  const QList<TSendToTarget> targets = ListSendToTargets(Folder);
  ASSERT_EQ(targets.size(), 2);
  EXPECT_EQ(targets[0].Caption, "Alpha Betrachter");
  EXPECT_TRUE(targets[0].DesktopEntry);
  EXPECT_EQ(targets[0].Path, Folder + "/bild.desktop");
  EXPECT_EQ(targets[1].Caption, "zeta");
  EXPECT_FALSE(targets[1].DesktopEntry);
  EXPECT_TRUE(ListSendToTargets(Base + "/fehlt").isEmpty());
  EXPECT_TRUE(ListSendToTargets("").isEmpty());
}

TEST_F(SendToTest, DesktopEntryGetsEverySelectedFile) {
  const QString out = Base + "/desktop out.txt";
  // The Exec line quotes the recorder's path and its first argument as the
  // desktop-entry rules ask; %F stands for the files, one argument each.
  QString exec = Recorder;
  WriteFile(Folder + "/Recorder.desktop",
            ("[Desktop Entry]\nType=Application\nName=Aufzeichner\nExec=\"" + exec + "\" \"" + out +
             "\" %F\n")
                .toUtf8(),
            false);
  const QList<TSendToTarget> targets = ListSendToTargets(Folder);
  ASSERT_EQ(targets.size(), 1);
  EXPECT_EQ(StartSendToTarget(targets[0], Files), "");
  EXPECT_EQ(WaitForLines(out), Files);
}

TEST_F(SendToTest, ProgramGetsFilesAsArguments) {
  const QString out = Base + "/program out.txt";
  const TSendToTarget target{"rec ord.sh", Recorder, false};
  EXPECT_EQ(StartSendToTarget(target, QStringList{out} + Files), "");
  EXPECT_EQ(WaitForLines(out), Files);
  const TSendToTarget gone{"weg", Base + "/weg", false};
  EXPECT_EQ(StartSendToTarget(gone, Files),
            QString("\"weg\" (%1) konnte nicht gestartet werden. Grund: Die Datei oder der Ordner ist nicht vorhanden.")
                .arg(Base + "/weg"));
}

// The end of a started program: a failing status (or crash) once, a clean
// end or one the user asked for (SIGTERM) never; the program may have
// ended before the watch looks.
TEST_F(SendToTest, FailingEndsAreReportedOnce) {
  struct Case {
    QStringList command;
    int exitCode;
    int signal;  // -1: no report expected
  } cases[] = {
      {{"sh", "-c", "exit 3"}, 3, 0},
      {{"/bin/sh", "-c", "sleep 0.3; exit 1"}, 1, 0},
      {{"sh", "-c", "kill -SEGV $$"}, 0, SIGSEGV},
      {{"sh", "-c", "exit 0"}, 0, -1},
      {{"sh", "-c", "kill -TERM $$"}, 0, -1},
  };
  for (const Case& c : cases) {
    QList<TProgramEnd> ends;
    QString error;
    ASSERT_TRUE(StartWatchedProgram(c.command.first(), c.command.mid(1), [&](const TProgramEnd& e) { ends << e; },
                                    &error))
        << error.toStdString();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < (c.signal < 0 ? 1200 : 20000) && ends.isEmpty()) {
      QCoreApplication::processEvents();
      QThread::msleep(10);
    }
    if (c.signal < 0) {
      EXPECT_TRUE(ends.isEmpty()) << c.command.join(' ').toStdString();
      continue;
    }
    ASSERT_EQ(ends.size(), 1) << c.command.join(' ').toStdString();
    EXPECT_EQ(ends[0].Program, c.command.first());
    EXPECT_EQ(ends[0].ExitCode, c.exitCode);
    EXPECT_EQ(ends[0].Signal, c.signal);
  }
  QString error;
  EXPECT_FALSE(StartWatchedProgram(Base + "/fehlt", {}, {}, &error));
  EXPECT_EQ(error, "Die Datei oder der Ordner ist nicht vorhanden");
  EXPECT_EQ(ProgramEndText({"x", 3, 0}), "endete mit Status 3");
  EXPECT_EQ(ProgramEndText({"x", 0, 9}), "wurde durch das Signal 9 beendet");
  EXPECT_EQ(XdgUtilsExitMeaning("/usr/bin/xdg-email", 3),
            "auf diesem Rechner ist kein Programm für diese Aufgabe eingerichtet");
  EXPECT_EQ(XdgUtilsExitMeaning("mailer", 3), "");
}

// The handler of a failed end shows a box, whose event loop runs inside the
// watch's own call: the ended child's watch is quiet meanwhile instead of
// being woken without pause (a core at full load while the box is open).
TEST_F(SendToTest, AFailureBoxOpenLeavesTheWatchQuiet) {
  struct Wakes : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::SockAct) ++Count;
      return false;
    }
  } wakes;
  int ends = 0, wakesInBox = -1;
  ASSERT_TRUE(StartWatchedProgram("sh", {"-c", "exit 3"}, [&](const TProgramEnd&) {
    ++ends;
    QCoreApplication::instance()->installEventFilter(&wakes);
    QEventLoop box;
    QTimer::singleShot(300, &box, &QEventLoop::quit);
    box.exec();
    QCoreApplication::instance()->removeEventFilter(&wakes);
    wakesInBox = wakes.Count;
  }));
  QElapsedTimer t;
  t.start();
  while (ends == 0 && t.elapsed() < 20000) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  ASSERT_EQ(ends, 1);
  EXPECT_LE(wakesInBox, 1);
}

// A send-to entry, program or desktop entry, that ends in failure reaches
// the caller's handler; the line names it.
TEST_F(SendToTest, FailingEntryIsReported) {
  WriteFile(Folder + "/scheitert", "#!/bin/sh\nexit 2\n", true);
  WriteFile(Folder + "/scheitert.desktop",
            "[Desktop Entry]\nType=Application\nName=Scheitert auch\nExec=/bin/sh -c \"exit 5\" %F\n", false);
  const QList<TSendToTarget> targets = ListSendToTargets(Folder);
  ASSERT_EQ(targets.size(), 2);
  QList<TProgramEnd> ends;
  for (const TSendToTarget& target : targets)
    EXPECT_EQ(StartSendToTarget(target, Files, [&](const TProgramEnd& e) { ends << e; }), "");
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20000 && ends.size() < 2) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  ASSERT_EQ(ends.size(), 2);
  QList<int> codes{ends[0].ExitCode, ends[1].ExitCode};
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes, QList<int>({2, 5}));
  const TSendToTarget& program = targets[0].DesktopEntry ? targets[1] : targets[0];
  EXPECT_EQ(SendToEndText(program, {program.Path, 2, 0}),
            QString("Der Senden-an-Eintrag \"scheitert\" (%1) endete mit Status 2.").arg(program.Path));
  EXPECT_EQ(SendToEndText(program, {"xdg-email", 3, 0}),
            QString("Der Senden-an-Eintrag \"scheitert\" (%1) endete mit Status 3: auf diesem Rechner ist kein "
                    "Programm für diese Aufgabe eingerichtet.")
                .arg(program.Path));
}
