/*
 * Exercises the core helpers: when NotifyProgress calls its handler and which percent it returns,
 * the range-checked rounding and small integer helpers, the nesting busy-cursor counter, the
 * per-user temporary folder and exclusive temp names, date-time formatting, and library start and
 * shutdown steps. Tests that install a global hook set it back to nullptr at the end. The
 * CoreTempFolder fixture points TMPDIR at a fresh folder and restores it afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "imaging/core/helpers.h"
#include "imaging/core/library.h"
#include "imaging/core/palettes.h"
#include "imaging/core/progress.h"

namespace {

TEST(CoreNotifyProgress, TheOneRule) {
  EXPECT_EQ(NotifyProgress(nullptr, 5, 0, 10, 255, nullptr), 0);  // no handler
  int calls = 0, last = -1;
  void* sender = &calls;
  TDozazaruProgressEvent handler = [&](void* s, uint8_t p) {
    EXPECT_EQ(s, sender);
    ++calls;
    last = p;
  };
  struct Case {
    int position, min, max;
    uint8_t lastPercent;
    int result;
    bool reports;
  };
  // Each row is position, min, max, last reported percent, expected percent and whether the
  // handler fires. It fires only when the percent differs from lastPercent, so 255 always reports.
  // Positions are clamped, so -5 gives 0 and 20 gives 100, and an empty or reversed range gives 0.
  // The result is truncated: 2 of 0..3 is 66.67, so 66. INT_MAX-1 over the full int range likewise
  // truncates to 99 without overflowing.
  const Case cases[] = {
      {5, 0, 10, 255, 50, true},   {5, 0, 10, 50, 50, false},  {3, 3, 3, 255, 0, true},
      {3, 3, 3, 0, 0, false},      {9, 10, 5, 7, 0, true},     {-5, 0, 10, 255, 0, true},
      {20, 0, 10, 255, 100, true}, {2, 0, 3, 0, 66, true},     {100, 0, 100, 255, 100, true},
      {INT_MAX, 0, INT_MAX, 255, 100, true}, {INT_MAX - 1, INT_MIN, INT_MAX, 255, 99, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    calls = 0;
    EXPECT_EQ(NotifyProgress(sender, c.position, c.min, c.max, c.lastPercent, handler), c.result);
    EXPECT_EQ(calls, c.reports ? 1 : 0);
    if (c.reports) {
      EXPECT_EQ(last, c.result);
    }
  }
}

TEST(CoreHelpers, NumbersTable) {
  EXPECT_EQ(SafeTrunc(-2.7), -2);
  EXPECT_EQ(SafeTrunc(1e15 + 0.5), 1000000000000000LL);
  EXPECT_EQ(SafeCeil(2.1), 3);
  EXPECT_EQ(SafeCeil(-2.1), -2);
  EXPECT_EQ(SafeCeil(4.0), 4);
  EXPECT_EQ(SafeFloor(-2.1), -3);
  EXPECT_EQ(SafeFloor(2.9), 2);
  EXPECT_EQ(SafeFloor(-3.0), -3);
  // 2147483646.5 rounds up to INT_MAX and fits, but 2147483647.5 rounds one past it and must
  // throw, as must NaN and huge values; SafeFloor has the same bound below INT_MIN.
  EXPECT_EQ(SafeCeil(2147483646.5), 2147483647);
  for (double bad : {1e30, -1e30, std::nan(""), 2147483647.5, 3e9})
    EXPECT_THROW(SafeCeil(bad), Exception) << bad;
  EXPECT_THROW(SafeFloor(-2147483648.5), Exception);
  try {
    SafeTrunc(1e300);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DzMisc unit: Error in SafeTrunc.");
    EXPECT_STREQ(e.ClassName(), "Exception");
  }
  EXPECT_DOUBLE_EQ(RoundToDecimals(89.99999, 3), 90.0);
  EXPECT_DOUBLE_EQ(RoundToDecimals(12.3456, 2), 12.35);
  EXPECT_DOUBLE_EQ(RoundToDecimals(-1.25, 0), -1.0);
  EXPECT_EQ(ClampInt(150, 0, 100), 100);
  EXPECT_EQ(ClampInt(-5, 0, 100), 0);
  // Min is applied first and Max last, so a reversed range yields Max.
  EXPECT_EQ(ClampInt(5, 10, 1), 1);  // Max wins
  int a = 1, b = 2;
  SwapInts(a, b);
  EXPECT_EQ(a * 10 + b, 21);
  EXPECT_TRUE(HasAllBits(0b1110, 0b0110));
  EXPECT_FALSE(HasAllBits(0b1010, 0b0110));
  // Inclusive sizes count both edges: 5 - 2 + 1 = 4 and 9 - 3 + 1 = 7.
  EXPECT_EQ(RectWidthInclusive({2, 3, 5, 9}), 4);
  EXPECT_EQ(RectHeightInclusive({2, 3, 5, 9}), 7);
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
  EXPECT_EQ(AddBackslash("/tmp"), "/tmp/");
}

TEST(CoreHelpers, BusyCursorNests) {
  std::vector<bool> hook;
  // The hook fires only on the first Begin and the last End, so nested work shows as one busy
  // period.
  SetBusyCursorHook([&](bool busy) { hook.push_back(busy); });
  BeginBusyCursor();
  BeginBusyCursor();
  EndBusyCursor();
  EXPECT_EQ(hook, (std::vector<bool>{true}));  // the hourglass stays
  EndBusyCursor();
  EXPECT_EQ(hook, (std::vector<bool>{true, false}));
  EndBusyCursor();  // unpaired: ignored
  EXPECT_EQ(BusyCursorCount(), 0);
  {
    BusyCursorGuard guard;
    EXPECT_EQ(BusyCursorCount(), 1);
  }
  EXPECT_EQ(BusyCursorCount(), 0);
  SetBusyCursorHook(nullptr);
}

class CoreTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/npl_core_tmpdir_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Whether TMPDIR was set at all is remembered too, so TearDown can unset it rather than leave
    // it pointing at the deleted folder.
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TMPDIR", root_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
    std::filesystem::remove_all(root_);
  }
  std::string root_, old_;
  bool hadOld_ = false;
};

TEST_F(CoreTempFolder, PrivateFolderAndExclusiveNames) {
  const std::string folder = PrivateTempFolder();
  EXPECT_EQ(folder, root_ + "/norbelPixaLume-" + std::to_string(getuid()));
  struct stat st{};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string first = CreateTempFile("Dz", "jpg");
  EXPECT_EQ(first, folder + "/Dz0.jpg");
  EXPECT_TRUE(std::filesystem::exists(first));  // created, so nobody else gets it
  // The extension may come with or without its dot, and the lowest unused number wins. With
  // Dz0.jpg taken the next name is Dz1.jpg, while the name without an extension has no clash and
  // gets Dz0.
  EXPECT_EQ(CreateTempFile("Dz", ".jpg"), folder + "/Dz1.jpg");
  EXPECT_EQ(CreateTempFile("Dz", ""), folder + "/Dz0");
  std::filesystem::remove(first);
  EXPECT_EQ(CreateTempFile("Dz", "jpg"), folder + "/Dz0.jpg");
}

TEST_F(CoreTempFolder, ForeignFolderIsRefused) {
  // A file planted under the folder's name is not used.
  const std::string planted = root_ + "/norbelPixaLume-" + std::to_string(getuid());
  std::ofstream(planted) << "x";
  try {
    PrivateTempFolder();
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "DzMisc.CreateTempFile.GetTempPath failed");
  }
  EXPECT_THROW(CreateTempFile("Dz", "jpg"), Exception);
}

TEST(CoreHelpers, DateFormatsArePure) {
  const TDateTime t = EncodeDateTime(2023, 7, 4, 9, 5, 3, 250);
  EXPECT_EQ(FormatDateAs("yyyy:mm:dd", t), "2023:07:04");
  EXPECT_EQ(FormatTimeAs("hh:nn:ss", t), "09:05:03");
  EXPECT_EQ(FormatDateTimeText("dd-mm-yyyy_hh-nn", t), "04-07-2023_09-05");
  EXPECT_EQ(FormatDateTimeText("d.m.yy h:mm zzz", t), "4.7.23 9:05 250");
  EXPECT_EQ(FormatDateTimeText("ddd dddd mmm mmmm", t), "Tue Tuesday Jul July");
  EXPECT_EQ(FormatDateTimeText("hh:nn am/pm 'yyyy'", EncodeDateTime(2023, 7, 4, 15, 30)),
            "03:30 pm yyyy");
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn", 0.0), "1899-12-30 00:00");
  // The whole part picks the day and the size of the fraction gives the time from midnight, so
  // -1.25 is the day before day zero at 06:00.
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  EXPECT_EQ(FormatDateTimeText("yyyy-mm-dd hh:nn:ss", 0.999999999), "1899-12-31 00:00:00");  // rounded to the ms first
}

TEST(CoreLibrary, StartIsIdempotentAndRunsSteps) {
  std::vector<int> order;
  AddLibraryStep([&] { order.push_back(1); }, [&] { order.push_back(-1); });
  DzImageLibraryStart();
  DzImageLibraryStart();
  EXPECT_TRUE(DzImageLibraryStarted());
  AddLibraryStep([&] { order.push_back(2); }, [&] { order.push_back(-2); });
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  DzImageLibraryShutdown();
  DzImageLibraryShutdown();
  // Shutdown undoes the steps in reverse order of registration, and a second call runs none of
  // them.
  EXPECT_EQ(order, (std::vector<int>{1, 2, -2, -1}));
  EXPECT_NE(GetDefaultPalette(ifGray16), nullptr);  // palettes outlive the shutdown
}

}  // namespace
