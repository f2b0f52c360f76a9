#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "imaging/core/dib_graphic.h"
#include "tests/imaging/core_test_format.h"
#include "tests/imaging/imaging_test_support.h"

namespace {

TEST(CoreFrames, SingleImageWithLoadAllFramesLoadsNormally) {
  auto file = MakeTestFile({{{3, 2, 10, 20, 30}}});
  TTestGraphic g;
  g.LoadAllFrames = true;
  g.LoadFromStream(*file);
  EXPECT_FALSE(g.LoadAllFrames);  // switched off and stays off
  EXPECT_EQ(g.FrameCount(), 0);
  EXPECT_EQ(g.CurrentFrame(), -1);
  EXPECT_EQ(g.Width(), 3);
  EXPECT_EQ(g.GetPixel(2, 1), MakeColor(10, 20, 30));
}

TEST(CoreFrames, ThreeImagesBecomeThreeFrames) {
  auto file = MakeTestFile({{{1, 1, 1, 0, 0}}, {{2, 2, 2, 0, 0}}, {{3, 3, 3, 0, 0}}});
  TTestGraphic g;
  int changes = 0;
  g.OnChange = [&](void* sender) {
    EXPECT_EQ(sender, &g);
    ++changes;
  };
  g.LoadAllFrames = true;
  g.LoadFromStream(*file);
  EXPECT_EQ(g.FrameCount(), 3);
  EXPECT_EQ(g.CurrentFrame(), 1);
  EXPECT_EQ(changes, 1);  // showing frame 1
  EXPECT_EQ(g.Width(), 1);
  EXPECT_STREQ(g.Frames(3)->ClassName(), "TTestGraphic");  // made by the virtual constructor
  EXPECT_EQ(g.Frames(3)->GetPixel(0, 0), MakeColor(3, 0, 0));

  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.SetCurrentFrame(4); }), "Frame 4 does not exist");
  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.Frames(0); }), "Frame 0 does not exist");
  g.SetCurrentFrame(1);  // its current value: nothing
  EXPECT_EQ(changes, 1);
  g.SetCurrentFrame(3);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(g.Width(), 3);

  // A single-image load reads image FrameIndex at the position.
  TTestGraphic one;
  one.FrameIndex = 2;
  file->SetPosition(0);
  one.LoadFromStream(*file);
  EXPECT_EQ(one.Width(), 2);
  EXPECT_EQ(one.FrameCount(), 0);

  // AssignFrames copies into plain image objects; ClearFrames empties.
  TDibGraphic copy;
  copy.AssignFrames(g);
  EXPECT_EQ(copy.FrameCount(), 3);
  EXPECT_STREQ(copy.Frames(2)->ClassName(), "TDibGraphic");
  EXPECT_EQ(copy.Frames(2)->Width(), 2);
  EXPECT_TRUE(copy.Empty());  // the picture itself is not copied
  copy.ClearFrames();
  EXPECT_EQ(copy.FrameCount(), 0);
  EXPECT_EQ(copy.CurrentFrame(), -1);
}

TEST(CoreFrames, ImageCountZeroRaisesFrameOneDoesNotExist) {
  auto file = MakeTestFile({});
  TTestGraphic g;
  g.LoadAllFrames = true;
  EXPECT_EQ(messageOf<EDozazaruError>([&] { g.LoadFromStream(*file); }), "Frame 1 does not exist");
}

TEST(CoreFrames, FailingLoadFrameFreesTheFrame) {
  // The second frame decodes its pixels and then raises: it must be freed
  // (the sanitizer build reports a leak otherwise), the error passes on, and
  // Animate comes back as it was.
  auto file = MakeTestFile({{{2, 2, 1, 1, 1}}, {{255, 40, 2, 2, 2}}, {{3, 3, 3, 3, 3}}});
  TTestGraphic g;
  g.SetAnimate(true);
  g.LoadAllFrames = true;
  EXPECT_EQ(messageOf<ETestFormatError>([&] { g.LoadFromStream(*file); }), "Bad frame after decoding");
  EXPECT_TRUE(g.Animate());
  EXPECT_EQ(g.FrameCount(), 1);          // the good frame before it stays owned
  EXPECT_EQ(TTestGraphic::Live, 1 + 1);  // g and its one frame: the failed one is gone
  g.ClearFrames();
  EXPECT_EQ(TTestGraphic::Live, 1);

  auto bad = MakeTestFile({{{0, 1, 0, 0, 0}}});
  TTestGraphic single;
  EXPECT_THROW(single.LoadFromStream(*bad), ETestFormatError);
}

TEST(CoreFrames, AnimationTicksCycleThroughFrames) {
  auto file = MakeTestFile({{{1, 1, 1, 0, 0}}, {{2, 1, 2, 0, 0}}, {{3, 1, 3, 0, 0}}});
  TTestGraphic g;
  g.LoadAllFrames = true;
  g.LoadFromStream(*file);
  EXPECT_EQ(g.FrameTimer(), nullptr);  // not made until Animate is switched on
  g.FrameDelay = 120;
  g.SetAnimate(true);
  ASSERT_NE(g.FrameTimer(), nullptr);
  EXPECT_TRUE(g.FrameTimer()->Running());
  EXPECT_EQ(g.FrameTimer()->Interval(), 120);
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    g.FrameTimerTick();
    shown.push_back(g.CurrentFrame());
    EXPECT_EQ(g.Width(), g.CurrentFrame());
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_TRUE(g.FrameTimer()->Running());
  g.SetAnimate(false);
  EXPECT_FALSE(g.FrameTimer()->Running());

  TDibGraphic none;
  none.FrameTimerTick();  // no frames: nothing
  none.SetAnimate(true);  // no frames: the timer is not needed
  EXPECT_EQ(none.FrameTimer(), nullptr);
}

TEST(CoreFrames, InstalledTimerFactoryIsUsedLazily) {
  struct FakeTimer : IFrameTimer {
    std::function<void()> tick;
    int interval = 0;
    bool running = false;
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void Start() override { running = true; }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
  };
  FakeTimer* made = nullptr;
  int factoryCalls = 0;
  SetFrameTimerFactory([&](std::function<void()> onTick) -> std::unique_ptr<IFrameTimer> {
    ++factoryCalls;
    auto t = std::make_unique<FakeTimer>();
    t->tick = std::move(onTick);
    made = t.get();
    return t;
  });
  {
    auto file = MakeTestFile({{{1, 1, 0, 0, 0}}, {{2, 1, 0, 0, 0}}});
    TTestGraphic g;
    g.LoadAllFrames = true;
    g.LoadFromStream(*file);
    EXPECT_EQ(factoryCalls, 0);
    g.SetAnimate(true);
    ASSERT_EQ(factoryCalls, 1);
    made->tick();  // the timer's own tick shows the next frame
    EXPECT_EQ(g.CurrentFrame(), 2);
    EXPECT_TRUE(made->running);
  }
  SetFrameTimerFactory(nullptr);
}

TEST(CoreFrames, SaveFramesToStreamWritesEveryFrame) {
  TTestGraphic writer;
  TMemoryStream out;
  int calls = 0;
  writer.SaveFramesToStream(out, 0, [&](int, bool&) -> TDibGraphic* { ++calls; return nullptr; });
  EXPECT_EQ(out.Size(), 0);
  EXPECT_EQ(calls, 0);

  TDibGraphic kept;
  kept.NewImage(4, 4, ifRgb24, nullptr, 0, 0);
  writer.SaveFramesToStream(out, 3, [&](int index, bool& freeAfterUse) -> TDibGraphic* {
    if (index == 2) return &kept;
    auto* g = new TDibGraphic;  // freed by SaveFramesToStream
    g->NewImage(index, 1, ifRgb24, nullptr, 0, 0);
    g->FillWith(MakeColor(uint8_t(index), 0, 0));
    freeAfterUse = true;
    return g;
  });
  out.SetPosition(0);
  TTestGraphic reader;
  reader.LoadAllFrames = true;
  reader.LoadFromStream(out);
  ASSERT_EQ(reader.FrameCount(), 3);
  EXPECT_EQ(reader.Frames(1)->Width(), 1);
  EXPECT_EQ(reader.Frames(2)->Width(), 4);
  EXPECT_EQ(reader.Frames(3)->GetPixel(0, 0), MakeColor(3, 0, 0));
}

TEST(CoreFrames, ProgressReportsZeroFirstAndHundredLast) {
  auto file = MakeTestFile({{{4, 250, 0, 0, 0}}});
  TTestGraphic g;
  std::vector<int> reports;
  g.OnReadWriteProgress = [&](void* sender, uint8_t percent) {
    EXPECT_EQ(sender, &g);
    reports.push_back(percent);
  };
  g.LoadFromStream(*file);
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front(), 0);
  EXPECT_EQ(reports.back(), 100);
  EXPECT_EQ(reports.size(), 102u);  // 0, then 1..100 once each from the rows, then the final 100
}

TEST(CoreFrames, LoadingOnWorkerThreads) {
  std::vector<std::thread> threads;
  std::vector<int> ok(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &ok] {
      for (int i = 0; i < 10; ++i) {
        auto file = MakeTestFile({{{8, 8, uint8_t(t), 0, 0}}, {{9, 9, 0, 0, 0}}});
        TTestGraphic g;
        g.LoadAllFrames = true;
        g.LoadFromStream(*file);
        ok[t] += g.FrameCount() == 2 && g.GetPixel(7, 7) == MakeColor(uint8_t(t), 0, 0);
      }
    });
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(n, 10);
}

}  // namespace

namespace {

// A format class that forgot its virtual constructor would load its frames
// as plain images; that is refused instead of silently misreading.
class TForgetfulGraphic : public TTestGraphic {
 public:
  const char* ClassName() const override { return "TForgetfulGraphic"; }
};

TEST(CoreFrames, MissingVirtualConstructorIsReported) {
  TForgetfulGraphic g;
  EXPECT_THROW(g.createSameDib(), EDozazaruError);
  TTestGraphic fine;
  EXPECT_STREQ(fine.createSameDib()->ClassName(), "TTestGraphic");
}

TEST(CoreFrames, UnsupportedAssignmentsNameBothClasses) {
  TTestGraphic derived;
  TMetafile meta;
  EXPECT_EQ(messageOf<EDozazaruError>([&] { derived.AssignTo(&meta); }),
            "Cannot assign a TDibGraphic to a TMetafile");
  EXPECT_EQ(messageOf<EConvertError>([&] { derived.Assign(&meta); }),
            "Cannot assign a TMetafile to a TTestGraphic");
}

}  // namespace
