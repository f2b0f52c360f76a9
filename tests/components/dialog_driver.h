// Drives a modal dialog with real key and mouse events: show() runs the
// dialog's routine, act() gets the dialog once it is up. A dialog that act()
// left open is then closed through its close box, and that is reported.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace npl_test {

struct DrivenResult {
  int result = -1000;
  bool leftOpen = false;  // act() did not end the dialog; the close box did
};

template <class Show>
DrivenResult DriveDialog(Show show, std::function<void(QDialog*)> act) {
  DrivenResult driven;
  bool acted = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      ADD_FAILURE() << "no modal dialog is up";
      return;
    }
    dialog->activateWindow();
    (void)QTest::qWaitForWindowActive(dialog, 1000);
    acted = true;
    act(dialog);
    if (dialog->isVisible()) {
      driven.leftOpen = true;
      dialog->close();
      if (dialog->isVisible()) dialog->done(-999);
    }
  });
  driven.result = show();
  EXPECT_TRUE(acted);
  return driven;
}

// A key sent where the user's key would go: the dialog's focus widget.
inline void PressKey(QDialog* dialog, Qt::Key key) {
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != dialog) target = dialog;
  QTest::keyClick(target, key);
}

}  // namespace npl_test
