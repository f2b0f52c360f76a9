// The program's default error box: where an operation stops on an error, its
// message is shown once in a critical box captioned MessageDialogCaption()
// with an Ok button. Runs through the dialog seam (TDialogKind::ErrorBox), so
// tests see the message without a window.
#pragma once

#include <QString>

#include <exception>
#include <utility>

void ShowErrorBox(const QString& message);
// The exception's what() read as UTF-8.
void ShowExceptionBox(const std::exception& error);

// Runs action and shows any exception it throws in the error box, so that no
// exception crosses Qt's event loop. True when the action ended normally.
template <class Action>
bool RunShowingErrors(Action&& action) {
  try {
    std::forward<Action>(action)();
    return true;
  } catch (const std::exception& e) {
    ShowExceptionBox(e);
  } catch (...) {
    ShowErrorBox(QStringLiteral("Unbekannter Fehler"));
  }
  return false;
}
