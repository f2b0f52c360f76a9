// The send-to folder's entries: what is listed, and that a desktop entry and
// a program each get the selected files as separate arguments, blanks and
// quotes in the names untouched.
#include "send_to.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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
  while (t.elapsed() < 8000) {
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
  EXPECT_EQ(StartSendToTarget(gone, Files), QString("\"weg\" (%1) konnte nicht gestartet werden.").arg(Base + "/weg"));
}
