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
  int EditsOff = 0, EditsOn = 0;
  TCommandRunner Runner{Owner, [this](bool Off) { ++(Off ? EditsOff : EditsOn); }};

  // FlaggedOff's own condition keeps it off.
  RunnerFixture() {
    Runner.SetCondition(FlaggedOff, [] { return false; });
    Runner.UpdateStates();
  }
  bool AllOff() const { return !Flagged->isEnabled() && !FlaggedOff->isEnabled() && !Nested->isEnabled(); }
  bool AsBefore() const { return Flagged->isEnabled() && !FlaggedOff->isEnabled() && Nested->isEnabled(); }
};

TEST(CommandRunnerTest, HoldsNestInEitherOrderAndRestoreOnceAtTheLast) {
  for (const bool innerFirst : {false, true}) {
    SCOPED_TRACE(innerFirst ? "the inner hold ends first" : "the outer hold ends first");
    RunnerFixture f;
    EXPECT_FALSE(f.Runner.IsHeld());
    auto scan = std::make_unique<TCommandRunner::THold>(f.Runner, TKeeps::Commands);
    EXPECT_TRUE(f.AllOff());
    EXPECT_TRUE(f.Plain->isEnabled()) << "an action that changes no file stays";
    EXPECT_TRUE(f.Runner.IsHeld());
    EXPECT_FALSE(f.Runner.IsFolderKept()) << "leaving the folder stops a scan, it does not keep it";

    auto batch = std::make_unique<TCommandRunner::THold>(f.Runner, TKeeps::CommandsAndFolder);
    EXPECT_TRUE(f.Runner.IsFolderKept());
    if (innerFirst) {
      batch.reset();
      EXPECT_FALSE(f.Runner.IsFolderKept());
      EXPECT_TRUE(f.AllOff()) << "the scan still holds the commands";
      scan.reset();
    } else {
      scan.reset();
      EXPECT_TRUE(f.Runner.IsFolderKept());
      EXPECT_TRUE(f.AllOff()) << "the batch still holds the commands";
      batch.reset();
    }
    EXPECT_FALSE(f.Runner.IsHeld());
    EXPECT_FALSE(f.Runner.IsFolderKept());
    EXPECT_TRUE(f.AsBefore()) << "an action that was off before stays off";
    EXPECT_EQ(f.EditsOff, 1);
    EXPECT_EQ(f.EditsOn, 1);
  }
}

// A freed action's condition goes with it: an action made later at the same
// address (the allocator hands the freed block out first) has none.
TEST(CommandRunnerTest, AnActionFreedWhileHeldIsForgotten) {
  RunnerFixture f;
  std::vector<QAction*> later;
  {
    TCommandRunner::THold hold(f.Runner, TKeeps::CommandsAndFolder);
    delete f.Nested;
    delete f.FlaggedOff;  // its condition keeps it off
    for (int i = 0; i < 8; ++i) later.push_back(TCommandRunner::ChangesFiles(new QAction(&f.Owner)));
  }
  EXPECT_TRUE(f.Flagged->isEnabled());
  for (QAction* a : later) EXPECT_TRUE(a->isEnabled()) << "a fresh action took a freed one's condition";
}

}  // namespace
