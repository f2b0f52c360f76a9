// The command runner on its own: flagged actions off while any hold lives and
// back to their own states after the last, the list's and the tree's edits
// with them, and the folder kept only while a batch-like hold lives.
#include "app/command_runner.h"

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

using TKeeps = TCommandRunner::TKeeps;

struct RunnerFixture {
  QObject Owner;
  QAction* Flagged = TCommandRunner::ChangesFiles(new QAction(&Owner));
  QAction* FlaggedOff = TCommandRunner::ChangesFiles(new QAction(&Owner));
  QAction* Plain = new QAction(&Owner);
  // A controller's action, one level further down.
  QObject* Controller = new QObject(&Owner);
  QAction* Nested = TCommandRunner::ChangesFiles(new QAction(Controller));
  int EditsLocked = 0, EditsUnlocked = 0;
  TCommandRunner Lock{Owner, [this](bool Locked) { ++(Locked ? EditsLocked : EditsUnlocked); }};

  // FlaggedOff's own condition keeps it off.
  RunnerFixture() {
    Lock.SetCondition(FlaggedOff, [] { return false; });
    Lock.UpdateStates();
  }
  bool AllOff() const { return !Flagged->isEnabled() && !FlaggedOff->isEnabled() && !Nested->isEnabled(); }
  bool AsBefore() const { return Flagged->isEnabled() && !FlaggedOff->isEnabled() && Nested->isEnabled(); }
};

TEST(CommandRunnerTest, HoldsNestInEitherOrderAndRestoreOnceAtTheLast) {
  for (const bool innerFirst : {false, true}) {
    SCOPED_TRACE(innerFirst ? "the inner hold ends first" : "the outer hold ends first");
    RunnerFixture f;
    EXPECT_FALSE(f.Lock.IsLocked());
    auto scan = std::make_unique<TCommandRunner::THold>(f.Lock, TKeeps::Commands);
    EXPECT_TRUE(f.AllOff());
    EXPECT_TRUE(f.Plain->isEnabled()) << "an action that changes no file stays";
    EXPECT_TRUE(f.Lock.IsLocked());
    EXPECT_FALSE(f.Lock.IsFolderKept()) << "leaving the folder stops a scan, it does not keep it";

    auto batch = std::make_unique<TCommandRunner::THold>(f.Lock, TKeeps::CommandsAndFolder);
    EXPECT_TRUE(f.Lock.IsFolderKept());
    if (innerFirst) {
      batch.reset();
      EXPECT_FALSE(f.Lock.IsFolderKept());
      EXPECT_TRUE(f.AllOff()) << "the scan still holds the commands";
      scan.reset();
    } else {
      scan.reset();
      EXPECT_TRUE(f.Lock.IsFolderKept());
      EXPECT_TRUE(f.AllOff()) << "the batch still holds the commands";
      batch.reset();
    }
    EXPECT_FALSE(f.Lock.IsLocked());
    EXPECT_FALSE(f.Lock.IsFolderKept());
    EXPECT_TRUE(f.AsBefore()) << "an action that was off before stays off";
    EXPECT_EQ(f.EditsLocked, 1);
    EXPECT_EQ(f.EditsUnlocked, 1);
  }
}

// A freed action's condition goes with it: an action made later at the same
// address (the allocator hands the freed block out first) has none.
TEST(CommandRunnerTest, AnActionFreedWhileHeldIsForgotten) {
  RunnerFixture f;
  std::vector<QAction*> later;
  {
    TCommandRunner::THold hold(f.Lock, TKeeps::CommandsAndFolder);
    delete f.Nested;
    delete f.FlaggedOff;  // its condition keeps it off
    for (int i = 0; i < 8; ++i) later.push_back(TCommandRunner::ChangesFiles(new QAction(&f.Owner)));
  }
  EXPECT_TRUE(f.Flagged->isEnabled());
  for (QAction* a : later) EXPECT_TRUE(a->isEnabled()) << "a fresh action took a freed one's condition";
}

}  // namespace
