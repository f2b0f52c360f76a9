/*
 * Switches off every action flagged with the nplChangesFiles property while any hold lives, then
 * gives each one back its own earlier enabled state. Holds are only counted: the first records and
 * disables, the last restores and clears, and the edits callback is told at both ends.
 */
#include "app/command_lock.h"

#include <QAction>
#include <QObject>
#include <QVariant>

namespace {

constexpr const char* kChangesFiles = "nplChangesFiles";

}  // namespace

TCommandLock::TCommandLock(QObject& Owner, std::function<void(bool Locked)> SetEditsLocked)
    : FOwner(Owner), FSetEditsLocked(std::move(SetEditsLocked)) {}

TCommandLock::~TCommandLock() = default;

QAction* TCommandLock::ChangesFiles(QAction* Action) {
  if (Action) Action->setProperty(kChangesFiles, true);
  return Action;
}

bool TCommandLock::IsChangingFiles(const QAction* Action) {
  return Action && Action->property(kChangesFiles).toBool();
}

void TCommandLock::Acquire(TKeeps Keeps) {
  if (Keeps == TKeeps::CommandsAndFolder) ++FFolderHolds;
  // Only the first hold takes the snapshot; a nested hold just counts.
  if (FHolds++ > 0) return;
  FStates.clear();
  for (QAction* a : FOwner.findChildren<QAction*>())
    if (IsChangingFiles(a)) {
      FStates.append({a, a->isEnabled()});
      a->setEnabled(false);
    }
  if (FSetEditsLocked) FSetEditsLocked(true);
}

void TCommandLock::Release(TKeeps Keeps) {
  if (Keeps == TKeeps::CommandsAndFolder) --FFolderHolds;
  if (--FHolds > 0) return;
  for (const auto& [a, enabled] : FStates)
    if (a) a->setEnabled(enabled);
  FStates.clear();
  if (FSetEditsLocked) FSetEditsLocked(false);
}

TCommandLock::THold::THold(TCommandLock& Lock, TKeeps Keeps) : FLock(Lock), FKeeps(Keeps) { FLock.Acquire(FKeeps); }

TCommandLock::THold::~THold() { FLock.Release(FKeeps); }
