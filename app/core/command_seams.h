// What a command started from the main window (batch, rename, camera fetch,
// print orders, mail) asks of the window, as small interfaces: the logic in
// this folder opens no window and tests script these.
#pragma once

#include <QString>

#include "dialog_seam.h"    // mrYes, mrNo ... (the answers)
#include "message_kinds.h"  // TMessageKind, TMessageButtons

// Asks the user. Returns the dialog result: 1 OK, 2 Cancel (also the close
// box), 6 Yes, 7 No, 8 All, 9 No to all, 10 Yes to all. An empty Headline
// takes the kind's default ("Warnung").
class TBatchPrompter {
 public:
  virtual ~TBatchPrompter() = default;
  virtual int ShowMessage(const QString& Headline, const QString& Text, TMessageKind Kind,
                          TMessageButtons Buttons) = 0;
};

// The main window's progress bar and status panel 1.
class TBatchProgressSink {
 public:
  virtual ~TBatchProgressSink() = default;
  virtual void SetProgressMax(int Max) = 0;
  virtual void SetProgressPosition(int Position) = 0;
  // Status panel 1 := Text, and the status bar repaints at once (no window
  // messages are processed during a batch).
  virtual void SetStatusText(const QString& Text) = 0;
  // The busy (hourglass) cursor while a command works; calls nest. Nothing
  // shows it without a window.
  virtual void SetBusy(bool /*Busy*/) {}
  // Called again and again while a command waits for its worker threads:
  // the window repaints and handles input meanwhile (with the commands
  // that would interfere disabled). Nothing to do without a window.
  virtual void ProcessPendingEvents() {}
};

// The busy cursor for one scope: on at construction, off on every way out.
class TBusyScope {
 public:
  explicit TBusyScope(TBatchProgressSink& Sink) : FSink(Sink) { FSink.SetBusy(true); }
  ~TBusyScope() { FSink.SetBusy(false); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

 private:
  TBatchProgressSink& FSink;
};

// The main window's message panel.
class TBatchMessageLog {
 public:
  virtual ~TBatchMessageLog() = default;
  virtual void ClearMessages() = 0;
  virtual void AddMessage(const QString& Text) = 0;
};
