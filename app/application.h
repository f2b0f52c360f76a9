// The application object: every event goes through notify, which catches an
// exception that an event handler let through and shows its message in the
// default error box, so no exception crosses Qt's event loop.
#pragma once

#include <QApplication>

class TPixaLumeApplication : public QApplication {
  Q_OBJECT

 public:
  TPixaLumeApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Starts the program: title, the five permanent windows in their order, the
// command line, the event loop until the main window closes, then the
// windows freed in reverse order. Returns the exit code.
int ProgramMain(int argc, char** argv);
