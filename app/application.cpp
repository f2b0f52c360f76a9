/*
 * Sends every event through RunShowingErrors, so an exception from a handler is shown rather than
 * escaping Qt.
 */
#include "app/application.h"

#include "components/error_box.h"

TPixaLumeApplication::TPixaLumeApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TPixaLumeApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // When RunShowingErrors returns false, the event is reported to Qt as handled.
  if (!RunShowingErrors([&] { handled = QApplication::notify(receiver, event); })) return true;
  return handled;
}
