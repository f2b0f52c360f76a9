// The one lock of the commands that change files. Such an action is flagged
// where it is made (ChangesFiles); while a command holds the lock (one that
// lets the window's events run while it works: a batch, a camera fetch, a
// catalogue scan) every flagged action is off, and so are the file list's
// and the folder tree's own renames, drops and pastes. Afterwards all is as
// it was before the first hold.
//
// A command whose later steps go to the folder shown (a batch's thumbnail
// re-extracts, cache reloads and final refresh; a fetch's list rebuild and
// scan) also keeps the folder: while it runs a folder change is refused,
// whichever road it takes (IsFolderKept).
#pragma once

#include <QList>
#include <QPointer>

#include <functional>
#include <utility>

class QAction;
class QObject;

class TCommandLock {
 public:
  enum class TKeeps {
    Commands,           // a catalogue scan: leaving the folder stops it instead
    CommandsAndFolder,  // a batch or a fetch
  };

  // The flagged actions are looked up among Owner's children at any depth.
  // SetEditsLocked(true) switches the list's and the tree's own edits off,
  // SetEditsLocked(false) brings back what the window's mode says.
  TCommandLock(QObject& Owner, std::function<void(bool Locked)> SetEditsLocked);
  ~TCommandLock();
  TCommandLock(const TCommandLock&) = delete;
  TCommandLock& operator=(const TCommandLock&) = delete;

  // Flags Action as one that changes files (or starts a command that does);
  // gives Action back, so it is flagged where it is made.
  static QAction* ChangesFiles(QAction* Action);
  static bool IsChangingFiles(const QAction* Action);

  bool IsLocked() const { return FHolds > 0; }
  // True while a command keeps the folder shown: a folder change is refused.
  bool IsFolderKept() const { return FFolderHolds > 0; }

  // The lock for one scope; holds nest, in any order of release.
  class THold {
   public:
    THold(TCommandLock& Lock, TKeeps Keeps);
    ~THold();
    THold(const THold&) = delete;
    THold& operator=(const THold&) = delete;

   private:
    TCommandLock& FLock;
    TKeeps FKeeps;
  };

 private:
  void Acquire(TKeeps Keeps);
  void Release(TKeeps Keeps);

  QObject& FOwner;
  std::function<void(bool)> FSetEditsLocked;
  int FHolds = 0;
  int FFolderHolds = 0;
  // The flagged actions' states before the first hold.
  QList<std::pair<QPointer<QAction>, bool>> FStates;
};
