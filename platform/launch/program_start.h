// Programs started for the user (xdg-open, xdg-email, the send-to entries,
// tools, the desktop's programs) that are watched until they end: a helper
// such as xdg-email says that it found no mail program only by its exit
// status, so a start that "worked" can still have done nothing. Each program
// is our own child in a session of its own, started with an argument list
// and never through a shell; it is not ended when this program ends, and its
// end is noticed on the GUI thread (a pidfd, else a short poll).
//
//   StartWatchedProgram("xdg-open", {url}, [](const TProgramEnd& end) {
//     ShowWarning(ProgramEndText(end));   // "xdg-open endete mit Status 3"
//   });
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How a watched program ended.
struct TProgramEnd {
  QString Program;   // as it was started
  int ExitCode = 0;  // its exit status, when it exited
  int Signal = 0;    // the signal that ended it, else 0
};

// Called once when a watched program ends in failure: an exit status other
// than 0, or a signal other than the ones a user or the session ends a
// program with (SIGTERM, SIGKILL, SIGINT, SIGHUP, SIGPIPE).
using TProgramFailureHandler = std::function<void(const TProgramEnd&)>;

// Starts Program (a path, or a name looked up on PATH) with Arguments, each
// handed over as it is. False when it cannot be started; Error then holds the
// German reason ("Die Datei oder der Ordner ist nicht vorhanden").
bool StartWatchedProgram(const QString& Program, const QStringList& Arguments, TProgramFailureHandler OnFailure,
                         QString* Error = nullptr);

// Watches a child process that was started elsewhere (a launch through GIO)
// and reaps it; OnFailure as above.
void WatchChildProcess(qint64 Pid, const QString& Program, TProgramFailureHandler OnFailure);

// The German end of a sentence about End: "endete mit Status 3" or "wurde
// durch das Signal 11 beendet".
QString ProgramEndText(const TProgramEnd& End);

// What the exit status of a program of the freedesktop xdg-utils
// (xdg-open, xdg-email) means, in German; empty for other programs and
// statuses: 1 a wrong call, 2 a file that is missing, 3 no program for the
// task is set up, 4 the program for the task failed.
QString XdgUtilsExitMeaning(const QString& Program, int ExitCode);
