/*
 * Carries out the message panel's three commands. The constructor builds the save dialog, and
 * CreateActions makes each action through the window's action maker. Each action's handler either
 * clears the window's lines or turns them into text for a file or the clipboard.
 */
#include "app/message_log_controller.h"

#include "app/core/message_log.h"
#include "components/file_dialogs.h"

#include <QApplication>
#include <QClipboard>

TMessageLogController::TMessageLogController(TMessageLogWindow& Window, QObject* Parent)
    : QObject(Parent), FWindow(Window) {
  // The dialog is parented to Parent rather than to the controller, so the owner of the dialogs
  // frees it.
  dSave = new TkxSaveDialog(Parent);
  dSave->setObjectName(QStringLiteral("dSave"));
  dSave->SetTitle(QStringLiteral("Mitteilungen speichern unter"));
  dSave->SetFilter(QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
  dSave->SetDefaultExt(QStringLiteral("txt"));
  dSave->SetShowPlacesBar(true);
  // An existing file is replaced only after the dialog's usual question.
  dSave->SetOptions(dSave->Options() | ofOverwritePrompt);
}

void TMessageLogController::CreateActions(const TActionMaker& Make) {
  acClearMessages = Make("acClearMessages", QStringLiteral("Mitteilungen &löschen"), {},
                         QStringLiteral("Löscht die Mitteilungszeilen"), QStringLiteral("edit-clear"),
                         [this] { acClearMessagesExecute(); });
  acExportMessages = Make("acExportMessages", QStringLiteral("&Speichern unter..."), {},
                          QStringLiteral("Speichert die Mitteilungen in einer Datei"),
                          QStringLiteral("document-save-as"), [this] { acExportMessagesExecute(); });
  acCopyMessages = Make("acCopyMessages", QStringLiteral("&Kopieren"), {},
                        QStringLiteral("Kopiert die Mitteilungen in die Zwischenablage"), QStringLiteral("edit-copy"),
                        [this] { acCopyMessagesExecute(); });
}

void TMessageLogController::acClearMessagesExecute() { FWindow.ClearMessages(); }

void TMessageLogController::acExportMessagesExecute() {
  // A cancelled dialog writes nothing.
  if (dSave->Execute()) SaveMessageLog(dSave->FileName(), FWindow.Messages());
}

void TMessageLogController::acCopyMessagesExecute() {
  // Replaces whatever text the clipboard held.
  QApplication::clipboard()->setText(MessageLogText(FWindow.Messages()));
}
