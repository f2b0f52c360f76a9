// The one runner of the commands that change files or the folder shown.
//
// A command holds it for its whole run (THold), questions included. While a
// hold lives, every action flagged ChangesFiles is off, and so are the file
// list's and the folder tree's own renames, drops and pastes. What is enabled
// is computed, never restored: UpdateStates derives each ruled action's state
// from its own condition, the runner's state and the read-only mode, and runs
// whenever one of them changes. Work that arrives meanwhile (a camera volume,
// a scan asked for) waits in one queue and starts once nothing runs, from the
// event loop: never from a destructor, never inside a command's question.
//
// A command whose later steps go to the folder shown (a batch, a fetch)
// also keeps the folder: while it runs a folder change is refused,
// whichever road it takes (IsFolderKept).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QAction;

class TCommandRunner : public QObject {
 public:
  enum class TKeeps {
    Commands,           // a catalogue scan: leaving the folder stops it instead
    CommandsAndFolder,  // a batch or a fetch
  };

  // The ruled actions are looked up among Owner's children at any depth.
  // SetEditsOff(true) switches the list's and the tree's own edits off (a
  // command runs or the read-only mode is on), SetEditsOff(false) on.
  TCommandRunner(QObject& Owner, std::function<void(bool Off)> SetEditsOff);
  ~TCommandRunner() override;
  TCommandRunner(const TCommandRunner&) = delete;
  TCommandRunner& operator=(const TCommandRunner&) = delete;

  // Flags Action as one that changes files (or starts a command that does);
  // gives Action back, so it is flagged where it is made.
  static QAction* ChangesFiles(QAction* Action);
  static bool IsChangingFiles(const QAction* Action);
  // Flags Action as one that is off in read-only mode.
  static QAction* OffWhenReadOnly(QAction* Action);
  static bool IsOffWhenReadOnly(const QAction* Action);
  // Action's own condition (a selection, a history to go back in), set once
  // where the action is made; without one an action is on unless the runner
  // or the mode say otherwise. Whoever learns that a condition changed asks
  // for UpdateStates: no other code switches an action on or off.
  void SetCondition(QAction* Action, std::function<bool()> Condition);

  // True while a command holds the runner.
  bool IsHeld() const { return FHolds > 0; }
  // How many holds live (a scan's among them).
  int Holds() const { return FHolds; }
  // True while a command keeps the folder shown: a folder change is refused.
  bool IsFolderKept() const { return FFolderHolds > 0; }

  void SetReadOnly(bool ReadOnly);
  bool ReadOnly() const { return FReadOnly; }

  // Every ruled action's state from its condition, the runner and the mode;
  // then the listeners (another window's actions) are told.
  void UpdateStates();
  // Listener runs after every UpdateStates, for as long as Context lives.
  void OnStatesChanged(QObject* Context, std::function<void()> Listener);

  // Task starts once nothing runs, from the event loop. A task queued under
  // a Key that waits already takes its place (a second camera arrival, a
  // second scan asked for).
  void WhenIdle(const QString& Key, std::function<void()> Task);
  // The waiting task of Key goes without running.
  void Drop(const QString& Key);
  bool IsWaiting(const QString& Key) const;

  // Runs Command for its whole run with the runner held; false, and nothing
  // run, while another command holds it. A command run from inside one
  // that RunCommand started (an order's clean-up) is its own part and runs.
  bool RunCommand(TKeeps Keeps, const std::function<void()>& Command);

  // The runner for one scope; holds nest, in any order of release.
  class THold {
   public:
    THold(TCommandRunner& Runner, TKeeps Keeps);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TCommandRunner& FRunner;
    TKeeps FKeeps;
  };

 private:
  void Acquire(TKeeps Keeps);
  void Release(TKeeps Keeps);
  void ScheduleQueue();
  void RunQueue();

  QObject& FOwner;
  std::function<void(bool)> FSetEditsOff;
  int FHolds = 0;
  int FFolderHolds = 0;
  bool FReadOnly = false;
  bool FEditsOff = false;  // the list's and the tree's edits start on
  bool FQueueScheduled = false;
  int FRunDepth = 0;  // RunCommand's own runs under way
  std::map<const QAction*, std::function<bool()>> FConditions;
  std::vector<std::pair<QPointer<QObject>, std::function<void()>>> FListeners;
  std::deque<std::pair<QString, std::function<void()>>> FQueue;
};
