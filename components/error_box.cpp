/*
 * Shows an error message. The request first goes to the dialog seam, and only when no answerer
 * takes it does a modal critical QMessageBox run over the dialog main window.
 */
#include "components/error_box.h"

#include "components/dialog_placement.h"
#include "components/dialog_seam.h"
#include "components/message_dialog.h"

#include <QMessageBox>

void ShowErrorBox(const QString& message) {
  DialogRequest request;
  request.Kind = TDialogKind::ErrorBox;
  request.Caption = MessageDialogCaption();
  request.Text = message;
  request.Buttons = mbsOK;
  request.ButtonCaptions << QStringLiteral("Ok");
  request.MessageKind = mkError;
  // Any answer ends the call; its result is not needed because the box offers only Ok.
  if (AskDialogAnswerer(request)) return;
  QMessageBox box(QMessageBox::Critical, request.Caption, message, QMessageBox::Ok, DialogMainWindow());
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void ShowExceptionBox(const std::exception& error) { ShowErrorBox(QString::fromUtf8(error.what())); }
