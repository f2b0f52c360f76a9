// What a command started from the main window shows while it works, without
// knowing the window: the busy cursor, the prompter that answers through the
// message dialog, and one interface for a command's progress bar, status
// text, busy cursor and messages, which the window implements
// (window_seams.h). Controllers include this, never the window.
#pragma once

#include <memory>
#include <vector>

#include "app/core/command_seams.h"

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

// The window's progress bar, status panel 1, cursor and message panel for
// one command.
class TCommandFeedback : public TCommandProgressSink, public TCommandMessageLog {};
