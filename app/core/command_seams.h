// What a command started from the main window (batch, rename, camera fetch,
// print orders, mail) asks of the window, as small interfaces: the logic in
// this folder opens no window and tests script these.
#pragma once

#include <QString>

#include "components/message_kinds.h"  // TMessageKind, TMessageButtons, mrYes, mrNo ... (the answers)

// Asks the user. Returns the dialog result: 1 OK, 2 Cancel (also the close
// box), 6 Yes, 7 No, 8 All, 9 No to all, 10 Yes to all. An empty Headline
// takes the kind's default ("Warnung").
class TCommandPrompter {
 public:
  virtual ~TCommandPrompter() = default;
  virtual int ShowMessage(const QString& Headline, const QString& Text, TMessageKind Kind,
                          TMessageButtons Buttons) = 0;
};

// The busy (hourglass) cursor while a command works; calls nest. Nothing
// shows it without a window.
class TBusyIndicator {
 public:
  virtual ~TBusyIndicator() = default;
  virtual void SetBusy(bool /*Busy*/) {}
};

// The main window's progress bar and status panel 1 (and its busy cursor).
class TCommandProgressSink : public TBusyIndicator {
 public:
  virtual ~TCommandProgressSink() = default;
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgressPosition(int Position) = 0;
  // Status panel 1 := Text, and the status bar repaints at once (a step on
  // the interface thread may run long before events are handled again).
  virtual void SetStatusText(const QString& Text) = 0;
  // Called again and again while a command waits for its worker threads:
  // the window repaints and handles input meanwhile (with the commands
  // that would interfere disabled). Nothing to do without a window.
  virtual void ProcessPendingEvents() {}
};

// The busy cursor for one scope: on at construction, off on every way out.
// Without an indicator (nullptr) nothing shows.
class TBusyScope {
 public:
  explicit TBusyScope(TBusyIndicator* Indicator) : FIndicator(Indicator) {
    if (FIndicator) FIndicator->SetBusy(true);
  }
  explicit TBusyScope(TBusyIndicator& Indicator) : TBusyScope(&Indicator) {}
  ~TBusyScope() {
    if (FIndicator) FIndicator->SetBusy(false);
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TBusyIndicator* FIndicator;
};

// The main window's message panel.
class TCommandMessageLog {
 public:
  virtual ~TCommandMessageLog() = default;
  virtual void ClearMessages() = 0;
  virtual void AddMessage(const QString& Text) = 0;
};
