/*
 * Derives which actions are enabled from a hold count, a read-only mode and per-action conditions,
 * and reruns that one derivation, UpdateStates, whenever an input changes. Holds nest through
 * THold; the first and last rerun it, and the last also schedules the keyed task queue. Queued
 * tasks run from a zero-delay timer until one of them takes a hold.
 */
#include "app/command_runner.h"

#include "components/error_box.h"

#include <QAction>
#include <QObject>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace {

constexpr const char* kChangesFiles = "nplChangesFiles";
constexpr const char* kOffWhenReadOnly = "nplOffWhenReadOnly";

}  // namespace

TCommandRunner::TCommandRunner(QObject& Owner, std::function<void(bool Off)> SetEditsOff)
    : FOwner(Owner), FSetEditsOff(std::move(SetEditsOff)) {}

TCommandRunner::~TCommandRunner() = default;

QAction* TCommandRunner::ChangesFiles(QAction* Action) {
  if (Action) Action->setProperty(kChangesFiles, true);
  return Action;
}

bool TCommandRunner::IsChangingFiles(const QAction* Action) {
  return Action && Action->property(kChangesFiles).toBool();
}

QAction* TCommandRunner::OffWhenReadOnly(QAction* Action) {
  if (Action) Action->setProperty(kOffWhenReadOnly, true);
  return Action;
}

bool TCommandRunner::IsOffWhenReadOnly(const QAction* Action) {
  return Action && Action->property(kOffWhenReadOnly).toBool();
}

void TCommandRunner::SetCondition(QAction* Action, std::function<bool()> Condition) {
  if (!Action) return;
  // The destroyed connection is added only for a new key, so setting a condition again adds no
  // second one; it erases the entry before the pointer dangles.
  if (!FConditions.count(Action))
    connect(Action, &QObject::destroyed, this, [this, Action] { FConditions.erase(Action); });
  FConditions[Action] = std::move(Condition);
}

void TCommandRunner::SetReadOnly(bool ReadOnly) {
  FReadOnly = ReadOnly;
  UpdateStates();
}

void TCommandRunner::UpdateStates() {
  // The edits first: a condition may ask whether the list takes edits.
  const bool editsOff = IsHeld() || FReadOnly;
  // The callback fires only on a change, so repeated updates do not re-apply the same edits state.
  if (editsOff != FEditsOff) {
    FEditsOff = editsOff;
    if (FSetEditsOff) FSetEditsOff(editsOff);
  }
  // The owner's actions, and those of another parent that have a condition
  // here (a menu made apart from the window).
  QList<QAction*> actions = FOwner.findChildren<QAction*>();
  // True when FOwner is an ancestor, meaning findChildren already listed the action and it must
  // not be added twice.
  auto owned = [this](const QObject* o) {
    while (o && o != &FOwner) o = o->parent();
    return o != nullptr;
  };
  for (const auto& [action, condition] : FConditions)
    if (!owned(action)) actions << const_cast<QAction*>(action);
  for (QAction* a : actions) {
    const bool changes = IsChangingFiles(a);
    const bool offReadOnly = IsOffWhenReadOnly(a);
    const auto condition = FConditions.find(a);
    const bool ruled = changes || offReadOnly || condition != FConditions.end();
    if (!ruled) continue;
    // A stored empty function counts as true. Example: a ChangesFiles action whose condition
    // returns true is on when idle, off while held.
    bool on = condition == FConditions.end() || !condition->second || condition->second();
    if (changes && IsHeld()) on = false;
    if (offReadOnly && FReadOnly) on = false;
    a->setEnabled(on);
  }
  // A listener may go while the others are told.
  const auto listeners = FListeners;
  for (const auto& [context, listener] : listeners)
    if (context) listener();
}

void TCommandRunner::OnStatesChanged(QObject* Context, std::function<void()> Listener) {
  FListeners.erase(std::remove_if(FListeners.begin(), FListeners.end(), [](const auto& l) { return !l.first; }),
                   FListeners.end());
  FListeners.emplace_back(Context, std::move(Listener));
}

void TCommandRunner::WhenIdle(const QString& Key, std::function<void()> Task) {
  const auto waiting =
      std::find_if(FQueue.begin(), FQueue.end(), [&](const auto& entry) { return entry.first == Key; });
  // A replaced task keeps the queue position of the one it replaces.
  if (waiting != FQueue.end())
    waiting->second = std::move(Task);
  else
    FQueue.emplace_back(Key, std::move(Task));
  if (!IsHeld()) ScheduleQueue();
}

void TCommandRunner::Drop(const QString& Key) {
  FQueue.erase(std::remove_if(FQueue.begin(), FQueue.end(), [&](const auto& entry) { return entry.first == Key; }),
               FQueue.end());
}

bool TCommandRunner::IsWaiting(const QString& Key) const {
  return std::any_of(FQueue.begin(), FQueue.end(), [&](const auto& entry) { return entry.first == Key; });
}

void TCommandRunner::ScheduleQueue() {
  // The flag keeps at most one zero-delay timer pending.
  if (FQueueScheduled || FQueue.empty()) return;
  FQueueScheduled = true;
  QTimer::singleShot(0, this, [this] { RunQueue(); });
}

void TCommandRunner::RunQueue() {
  FQueueScheduled = false;
  // A task that starts a command (a fetch, a scan) holds the runner: the
  // rest waits for its end, which schedules the queue again.
  while (!IsHeld() && !FQueue.empty()) {
    // Moved out and popped before running, so a task that queues under its own key adds a new
    // entry.
    auto task = std::move(FQueue.front().second);
    FQueue.pop_front();
    if (task) RunShowingErrors(task);
  }
}

bool TCommandRunner::RunCommand(TKeeps Keeps, const std::function<void()>& Command) {
  // A bare THold, such as a scan's, leaves the depth at 0 and refuses; inside RunCommand's own
  // command the depth is at least 1, so a nested command runs.
  if (IsHeld() && FRunDepth == 0) return false;
  THold hold(*this, Keeps);
  ++FRunDepth;
  // Declared after the hold, so it is destroyed first, and the depth drops even when Command
  // throws.
  struct TDepth {
    int& Depth;
    ~TDepth() { --Depth; }
  } depth{FRunDepth};
  Command();
  return true;
}

void TCommandRunner::Acquire(TKeeps Keeps) {
  if (Keeps == TKeeps::CommandsAndFolder) ++FFolderHolds;
  if (FHolds++ == 0) UpdateStates();
}

void TCommandRunner::Release(TKeeps Keeps) {
  if (Keeps == TKeeps::CommandsAndFolder) --FFolderHolds;
  if (--FHolds > 0) return;
  // The last release recomputes the states, then lets waiting tasks start.
  UpdateStates();
  ScheduleQueue();
}

TCommandRunner::THold::THold(TCommandRunner& Runner, TKeeps Keeps) : FRunner(Runner), FKeeps(Keeps) { FRunner.Acquire(FKeeps); }

TCommandRunner::THold::~THold() { FRunner.Release(FKeeps); }
