// The main window's side of the command seams (command_feedback.h): the one
// adapter that shows a command's progress, status text, busy cursor and
// messages in the window, and the window as the transfers see it. Only the
// window's own files include this; controllers know the interfaces alone.
#pragma once

#include "app/command_feedback.h"
#include "app/transfer_controller.h"

class TwNorbelPixaLumeMain;

// The window's progress bar, status panel 1, cursor and message panel.
// Lives for one command.
class TWindowProgress : public TCommandFeedback {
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
class TMainWindowTransferSeam : public TTransferWindow {
 public:
  explicit TMainWindowTransferSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  void AddMessage(const QString& Text) override;
  bool ReadOnlyMode() const override;
  TCommandRunner& CommandRunner() override;
  bool NewItemsAllowed() const override;
  QString CurrentFolder() const override;
  void PrepareCatalogueForTransfer() override;
  void CatalogueRecordsChanged() override;
  void ScanAfterChange() override;
  void RefreshCataloguePanel() override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
