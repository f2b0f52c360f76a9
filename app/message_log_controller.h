// The message panel's commands: "Mitteilungen löschen", "Speichern unter..."
// (the log into a text file, each line ending CR LF) and "Kopieren" (the same
// text to the clipboard), with their actions and the save dialog. The lines
// are the window's; the text lies in core/message_log.h.
#pragma once

#include "app/action_maker.h"

#include <QObject>
#include <QStringList>

class QAction;
class TkxSaveDialog;

// What the message log's commands ask of the main window.
class TMessageLogWindow {
 public:
  virtual ~TMessageLogWindow() = default;
  // The panel's lines, oldest first.
  virtual QStringList Messages() const = 0;
  virtual void ClearMessages() = 0;
};

class TMessageLogController : public QObject {
  Q_OBJECT

 public:
  // dSave is made as a child of Parent, the dialogs' owner.
  TMessageLogController(TMessageLogWindow& Window, QObject* Parent);

  // Makes the three actions as the window's own.
  void CreateActions(const TActionMaker& Make);
  QAction* acClearMessages = nullptr;
  QAction* acExportMessages = nullptr;
  QAction* acCopyMessages = nullptr;
  QList<QAction*> Actions() const { return {acClearMessages, acExportMessages, acCopyMessages}; }

  void acClearMessagesExecute();
  // The log into a file chosen with dSave; an existing file is replaced only
  // after the dialog's question.
  void acExportMessagesExecute();
  void acCopyMessagesExecute();
  TkxSaveDialog* dSave = nullptr;

 private:
  TMessageLogWindow& FWindow;
};
