/*
 * Scoped wait cursors, stacked for nested busy calls, and a prompter that answers through the
 * message dialog.
 */
#include "app/command_feedback.h"

#include <QCursor>
#include <QGuiApplication>

#include "components/message_dialog.h"

THourglassCursor::THourglassCursor() {
  // Without a GUI application FActive stays false, so the destructor restores nothing.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    FActive = true;
  }
}

THourglassCursor::~THourglassCursor() {
  if (FActive) QGuiApplication::restoreOverrideCursor();
}

void TWaitCursor::SetBusy(bool Busy) {
  // Qt's override cursors stack: each true adds one and each false drops one, and a false with
  // none pending does nothing.
  if (Busy) FBusy.push_back(std::make_unique<THourglassCursor>());
  else if (!FBusy.empty()) FBusy.pop_back();
}

int TDialogPrompter::ShowMessage(const QString& Headline, const QString& Text, TMessageKind Kind,
                                 TMessageButtons Buttons) {
  return ShowMessageDlg(Headline, Text, Kind, Buttons, 0);
}
