// The main window's side of the command seams (core/command_seams.h): the
// prompter that answers through the message dialog, the wait cursor, and the
// one adapter that shows a command's progress, status text, busy cursor and
// messages in the window. Every command (batch, rename, camera fetch,
// orders, mail) uses these.
#pragma once

#include <memory>
#include <vector>

#include "app/core/command_seams.h"
#include "app/transfer_controller.h"

class TwNorbelPixaLumeMain;

// Shows the busy cursor while alive (only where a GUI application runs).
class THourglassCursor {
 public:
  THourglassCursor();
  ~THourglassCursor();
  THourglassCursor(const THourglassCursor&) = delete;
  THourglassCursor& operator=(const THourglassCursor&) = delete;

 private:
  bool FActive = false;
};

// The wait cursor of the application for a command's busy calls; they nest.
class TWaitCursor : public TBusyIndicator {
 public:
  void SetBusy(bool Busy) override;

 private:
  std::vector<std::unique_ptr<THourglassCursor>> FBusy;
};

// The prompter of the program: ShowMessageDlg with help context 0.
class TDialogPrompter : public TCommandPrompter {
 public:
  int ShowMessage(const QString& Headline, const QString& Text, TMessageKind Kind,
                  TMessageButtons Buttons) override;
};

// The window's progress bar, status panel 1, cursor and message panel.
// Lives for one command.
class TWindowProgress : public TCommandProgressSink, public TCommandMessageLog {
 public:
  explicit TWindowProgress(TwNorbelPixaLumeMain& Window);
  ~TWindowProgress() override;

  void SetProgressMax(int Max) override;
  void SetProgressPosition(int Position) override;
  void SetStatusText(const QString& Text) override;
  void SetBusy(bool Busy) override;

  void ClearMessages() override;
  void AddMessage(const QString& Text) override;

 protected:
  TwNorbelPixaLumeMain& FWindow;

 private:
  TWaitCursor FBusy;
};

// What the transfer controller asks of the window: its message panel, its
// read-only mode, and the catalogue's scan, panel and tile details.
class TWindowTransferSeams : public TTransferWindow {
 public:
  explicit TWindowTransferSeams(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  void AddMessage(const QString& Text) override;
  bool ReadOnlyMode() const override;
  TCommandLock& Runner() override;
  bool NewItemsAllowed() const override;
  QString CurrentFolder() const override;
  void PrepareCatalogueForTransfer() override;
  void CatalogueRecordsChanged() override;
  void ScanAfterChange() override;
  void RefreshCataloguePanel() override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
