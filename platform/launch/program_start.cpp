#include "platform/launch/program_start.h"

#include "base/file_name_text.h"
#include "base/safe_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>
#include <vector>

extern char** environ;

namespace {

// One child until it has ended and been reaped; deletes itself then. It
// belongs to the application object, so nothing of it outlives the run, and
// the child itself is never ended by it.
class TChildWatch : public QObject {
 public:
  TChildWatch(pid_t pid, QString program, TProgramFailureHandler onFailure)
      : QObject(QCoreApplication::instance()), FPid(pid), FProgram(std::move(program)),
        FOnFailure(std::move(onFailure)) {
#ifdef SYS_pidfd_open
    FPidFd = int(::syscall(SYS_pidfd_open, pid, 0));
#endif
    if (FPidFd >= 0) {
      FNotifier = new QSocketNotifier(FPidFd, QSocketNotifier::Read, this);
      connect(FNotifier, &QSocketNotifier::activated, this, [this] { Poll(); });
    } else {
      // Kernels without pidfds: a light poll, as often as a user could notice.
      FTimer = new QTimer(this);
      FTimer->setInterval(200);
      connect(FTimer, &QTimer::timeout, this, [this] { Poll(); });
      FTimer->start();
    }
    // It may have ended before the watch began.
    QTimer::singleShot(0, this, [this] { Poll(); });
  }
  ~TChildWatch() override {
    if (FPidFd >= 0) ::close(FPidFd);
  }

 private:
  void Poll() {
    if (FDone) return;
    int status = 0;
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == 0) return;  // still running
    FDone = true;
    // The pidfd of an ended child stays readable: the handler's box runs an
    // event loop of its own, which would otherwise call here without pause.
    if (FNotifier) FNotifier->setEnabled(false);
    if (FTimer) FTimer->stop();
    TProgramEnd end{FProgram, 0, 0};
    bool failed = false;
    if (r == FPid && WIFEXITED(status)) {
      end.ExitCode = WEXITSTATUS(status);
      failed = end.ExitCode != 0;
    } else if (r == FPid && WIFSIGNALED(status)) {
      end.Signal = WTERMSIG(status);
      failed = end.Signal != SIGTERM && end.Signal != SIGKILL && end.Signal != SIGINT && end.Signal != SIGHUP &&
               end.Signal != SIGPIPE;
    }
    // r < 0: someone else reaped it; nothing is known of its end.
    if (failed && FOnFailure) FOnFailure(end);
    deleteLater();
  }

  pid_t FPid;
  QString FProgram;
  TProgramFailureHandler FOnFailure;
  int FPidFd = -1;
  QSocketNotifier* FNotifier = nullptr;
  QTimer* FTimer = nullptr;
  bool FDone = false;
};

}  // namespace

bool StartWatchedProgram(const QString& Program, const QStringList& Arguments, TProgramFailureHandler OnFailure,
                         QString* Error) {
  auto fail = [&](int error) {
    if (Error) *Error = QString::fromStdString(safe_files::FileErrorText(error));
    return false;
  };
  if (Program.isEmpty()) return fail(ENOENT);
  std::vector<QByteArray> native;
  native.reserve(size_t(Arguments.size()) + 1);
  native.push_back(NativeFileName(Program));
  for (const QString& a : Arguments) native.push_back(NativeFileName(a));
  std::vector<char*> argv;
  for (QByteArray& a : native) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&actions);
  // A session of its own, with the signals as a new program expects them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // A name without "/" is looked up on PATH, as a shell would find it.
  const int rc = posix_spawnp(&pid, native.front().constData(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return fail(rc);
  WatchChildProcess(pid, Program, std::move(OnFailure));
  return true;
}

void WatchChildProcess(qint64 Pid, const QString& Program, TProgramFailureHandler OnFailure) {
  if (Pid <= 0) return;
  new TChildWatch(pid_t(Pid), Program, std::move(OnFailure));
}

QString ProgramEndText(const TProgramEnd& End) {
  if (End.Signal != 0) return QStringLiteral("wurde durch das Signal %1 beendet").arg(End.Signal);
  return QStringLiteral("endete mit Status %1").arg(End.ExitCode);
}

QString XdgUtilsExitMeaning(const QString& Program, int ExitCode) {
  const QString name = QFileInfo(Program).fileName();
  if (!name.startsWith(QLatin1String("xdg-"))) return {};
  switch (ExitCode) {
    case 1: return QStringLiteral("der Aufruf war fehlerhaft");
    case 2: return QStringLiteral("eine der übergebenen Dateien ist nicht vorhanden");
    case 3: return QStringLiteral("auf diesem Rechner ist kein Programm für diese Aufgabe eingerichtet");
    case 4: return QStringLiteral("das eingerichtete Programm meldete einen Fehler");
    default: return {};
  }
}
