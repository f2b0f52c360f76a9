// The batch scale and rotate commands: sizes, target modes and their
// questions, progress and texts, file times, rotation and failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <ctime>

#include "app/core/leftover_files.h"
#include "app/core/photo_errors.h"
#include "imaging/core/library.h"
#include "tests/app/batch_test_support.h"

using namespace batch_test;

namespace {

bool Has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(BatchTexts, LibraryErrorsAreWrappedNamingThePhotoAndTheAction) {
  EXPECT_EQ(PhotoErrorText(TPhotoAction::Save, "/x/IMG_2005.jpg", "Empty input file"),
            "Das Foto IMG_2005.jpg kann nicht gespeichert werden: Empty input file");
  EXPECT_EQ(PhotoErrorText(TPhotoAction::Rotate, "a.png", ""), "Das Foto a.png kann nicht gedreht werden.");
  // The innermost step names the action; a German text is not wrapped twice.
  try {
    RunPhotoStep(TPhotoAction::Scale, "/x/a.jpg", [] {
      RunPhotoStep(TPhotoAction::Save, "/y/b.jpg", [] { throw std::runtime_error("Cannot create file"); });
    });
    ADD_FAILURE() << "no error";
  } catch (const EPhotoError& e) {
    EXPECT_EQ(e.Text(), "Das Foto b.jpg kann nicht gespeichert werden: Cannot create file");
  }
  EXPECT_EQ(RunPhotoStep(TPhotoAction::Open, "a.jpg", [] { return 7; }), 7);
}

TEST(BatchTexts, SummaryAndStatusAndRounding) {
  EXPECT_EQ(ProcessedSummaryText(0), "0 Dateien verarbeitet.");
  EXPECT_EQ(ProcessedSummaryText(1), "1 Datei verarbeitet.");
  EXPECT_EQ(ProcessedSummaryText(3), "3 Dateien verarbeitet.");
  EXPECT_EQ(ProcessingStatusText("a.jpg"), "Verarbeite a.jpg...");
  // halves go to the even neighbour
  EXPECT_EQ(ScaledSize(25, 50), 12);
  EXPECT_EQ(ScaledSize(35, 50), 18);
  EXPECT_EQ(ScaledSize(1, 50), 0);
  EXPECT_EQ(ScaledSize(3, 50), 2);
  EXPECT_EQ(ScaledSize(101, 99), 100);  // 99.99
  EXPECT_EQ(ScaledSize(640, 100), 640);
  // the product does not overflow 32 bits
  EXPECT_EQ(ScaledSize(100000, 2147483647), 2147483647000LL);
}

// 25 x 35 at 50 % gives 12 x 18; 100 % keeps the size and rewrites the photo.
TEST_F(BatchFixture, ScalesInPlaceWithHalvesToEven) {
  QStringList paths = MakePhotos({"a.jpg"});
  Settings.Percent = 50;
  EXPECT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{12, 18}));

  const ino_t before = InodeOf(Dir / "a.jpg");
  Settings.Percent = 100;
  EXPECT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{12, 18}));
  EXPECT_NE(InodeOf(Dir / "a.jpg"), before) << "100 % must still rewrite the photo";
}

TEST_F(BatchFixture, OriginalModeAsksAndRunsInOrderWithProgressAndSummary) {
  QStringList paths = MakePhotos({"b.jpg", "a.jpg"});
  Settings.Percent = 50;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);

  ASSERT_EQ(R.Questions.size(), 1u);
  EXPECT_EQ(R.Questions[0].Headline, "Achtung - Dateien werden verändert!");
  EXPECT_EQ(R.Questions[0].Text,
            "Eine Skalierung der Dateien im Originalverzeichnis verändert die Dateien "
            "unwiderruflich.\n\nWollen Sie die Aktion trotzdem durchführen?");
  EXPECT_EQ(R.Questions[0].Kind, mkWarning);
  EXPECT_EQ(R.Questions[0].Buttons, mbsYesNo);

  const std::vector<std::string> expected = {
      "ask", "clear messages", "max 200",
      "status Verarbeite b.jpg...", "reextract b.jpg", "reload cache",
      "status Verarbeite a.jpg...", "reextract a.jpg", "reload cache",
      "refresh preview", "refresh first",
      "status 2 Dateien verarbeitet.", "message 2 Dateien verarbeitet."};
  EXPECT_EQ(R.Events, expected);
  EXPECT_EQ(R.Messages, std::vector<QString>{"2 Dateien verarbeitet."});

  // 0 at the start, the first file within 0..100, the second within
  // 100..200, reaching the maximum, and 0 at the end.
  ASSERT_GE(R.Positions.size(), 4u);
  EXPECT_EQ(R.Positions.front(), 0);
  EXPECT_EQ(R.Positions.back(), 0);
  EXPECT_EQ(R.Positions[R.Positions.size() - 2], 200);
  int last = 0;
  for (std::size_t i = 1; i + 1 < R.Positions.size(); ++i) {
    EXPECT_GE(R.Positions[i], last);
    last = R.Positions[i];
  }
  EXPECT_TRUE(std::find(R.Positions.begin(), R.Positions.end(), 100) != R.Positions.end());
}

// No, Escape (which gives No in a Yes/No question) and the close box (2)
// end the command with nothing changed, not even the message panel.
TEST_F(BatchFixture, AnythingButYesChangesNothing) {
  QStringList paths = MakePhotos({"a.jpg"});
  Settings.Percent = 50;
  for (int answer : {int(mrNo), int(mrCancel), int(mrOk), 0}) {
    auto before = Snapshot();
    R = TRecorder();
    R.Answers = {answer};
    EXPECT_EQ(Resize(paths), TBatchOutcome::Cancelled) << answer;
    EXPECT_EQ(R.Events, std::vector<std::string>{"ask"}) << answer;
    EXPECT_TRUE(R.Positions.empty());
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(BatchFixture, NoSelectionStillAsksAndReportsNothingProcessed) {
  Settings.Percent = 50;
  EXPECT_EQ(Resize({}), TBatchOutcome::Done);
  EXPECT_EQ(R.Questions.size(), 1u);
  EXPECT_EQ(R.Max, 0);
  EXPECT_EQ(R.Messages, std::vector<QString>{"0 Dateien verarbeitet."});
  EXPECT_EQ(R.Status, "0 Dateien verarbeitet.");
  EXPECT_EQ(R.Positions.back(), 0);
}

TEST_F(BatchFixture, CopyModeWritesCopiesAndLeavesTheOriginals) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"});
  fs::create_directory(Dir / "out");
  auto originals = FileBytes(Dir / "a.jpg");
  SetTimes(Dir / "a.jpg", 1000000000);
  Settings.Percent = 50;
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  const time_t start = std::time(nullptr);
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_TRUE(R.Questions.empty()) << "another folder is not asked about";
  EXPECT_EQ(PhotoSize(Dir / "out" / "a.jpg"), (Size{12, 18}));
  EXPECT_EQ(PhotoSize(Dir / "out" / "b.jpg"), (Size{12, 18}));
  // the source keeps its times (checked before the test reads it), the copy
  // carries the time it was written
  EXPECT_EQ(TimesOf(Dir / "a.jpg").LastWrite.tv_sec, 1000000000);
  EXPECT_EQ(TimesOf(Dir / "a.jpg").LastWrite.tv_nsec, 987654321);
  EXPECT_EQ(TimesOf(Dir / "a.jpg").LastAccess.tv_sec, 1000000000);
  EXPECT_GE(TimesOf(Dir / "out" / "a.jpg").LastWrite.tv_sec, start - 1);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), originals);
  // thumbnails of the sources
  EXPECT_TRUE(Has(R.Events, "reextract a.jpg"));

  // an existing copy is written over without a question
  R = TRecorder();
  Settings.Percent = 200;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_TRUE(R.Questions.empty());
  EXPECT_EQ(PhotoSize(Dir / "out" / "a.jpg"), (Size{50, 70}));
}

// The copy folder is the shown folder however it is written: with a trailing
// "/", through "." and "..", or as a symbolic link to it.
TEST_F(BatchFixture, CopyIntoTheShownFolderAsks) {
  QStringList paths = MakePhotos({"a.jpg"});
  fs::create_directory(Dir / "sub");
  fs::create_directory_symlink(Dir, Dir / "link");
  Settings.Percent = 50;
  Settings.TargetMode = TBatchTargetMode::Copy;
  const std::vector<QString> sameFolders = {Q(Dir), Q(Dir) + "/", Q(Dir) + "//",
                                            Q(Dir / "sub") + "/..", Q(Dir) + "/./",
                                            Q(Dir / "link"), Q(Dir / "link") + "/"};
  for (const QString& folder : sameFolders) {
    R = TRecorder();
    R.Answers = {mrNo};
    auto before = Snapshot();
    Settings.CopyFolder = folder;
    EXPECT_EQ(Resize(paths), TBatchOutcome::Cancelled) << folder.toStdString();
    ASSERT_EQ(R.Questions.size(), 1u) << folder.toStdString();
    EXPECT_EQ(R.Questions[0].Headline, "Achtung - Dateien werden überschrieben!");
    EXPECT_EQ(R.Questions[0].Text,
              "Die zu verarbeitenden Dateien befinden sich bereits im Zielverzeichnis. Die "
              "Originaldateien werden deshalb überschrieben.\n\nWollen Sie die Aktion trotzdem "
              "durchführen?");
    EXPECT_EQ(R.Questions[0].Buttons, mbsYesNo);
    EXPECT_EQ(R.Events, std::vector<std::string>{"ask"});
    EXPECT_EQ(Snapshot(), before);
  }
  // Yes writes over the originals, which keep their times.
  R = TRecorder();
  SetTimes(Dir / "a.jpg", 1100000000);
  Settings.CopyFolder = Q(Dir / "link") + "/";
  EXPECT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{12, 18}));
  EXPECT_EQ(TimesOf(Dir / "a.jpg").LastWrite.tv_sec, 1100000000);
  EXPECT_TRUE(fs::is_symlink(Dir / "link"));
}

TEST_F(BatchFixture, RenameModeCopiesUnderTheRuleWithoutAQuestion) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"});
  Settings.Percent = 50;
  Settings.TargetMode = TBatchTargetMode::Rename;
  Settings.Mask = "%b_klein%e";
  Settings.StartNumber = 1;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_TRUE(R.Questions.empty());
  EXPECT_EQ(PhotoSize(Dir / "a_klein.jpg"), (Size{12, 18}));
  EXPECT_EQ(PhotoSize(Dir / "b_klein.jpg"), (Size{12, 18}));
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{25, 35}));
  EXPECT_EQ(R.Events[R.Events.size() - 3], "rebuild list");

  Settings.Mask = "%n%e";
  Settings.StartNumber = 5;
  Settings.ZeroFill = 3;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "005.jpg"), (Size{12, 18}));
  EXPECT_EQ(PhotoSize(Dir / "006.jpg"), (Size{12, 18}));

  // another extension in the name: still written as JPEG
  Settings.Mask = "%b.png";
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(FileBytes(Dir / "a.png").substr(0, 3), std::string("\xFF\xD8\xFF"));
}

TEST_F(BatchFixture, ThumbnailViewReloadsTheCacheAtTheEnd) {
  QStringList paths = MakePhotos({"a.jpg"});
  R.Thumbnails = true;
  Settings.TargetMode = TBatchTargetMode::Rename;
  Settings.Mask = "k_%f";
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  const std::vector<std::string> tail(R.Events.end() - 5, R.Events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"reload cache", "refresh preview", "reload cache",
                                            "status 1 Datei verarbeitet.",
                                            "message 1 Datei verarbeitet."}));
}

TEST_F(BatchFixture, InPlaceScaleKeepsTheFileTimes) {
  QStringList paths = MakePhotos({"a.jpg"});
  SetTimes(Dir / "a.jpg", 1200000000);
  Settings.Percent = 50;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  const TFileTimes t = TimesOf(Dir / "a.jpg");
  EXPECT_EQ(t.LastWrite.tv_sec, 1200000000);
  EXPECT_EQ(t.LastWrite.tv_nsec, 987654321);
  EXPECT_EQ(t.LastAccess.tv_sec, 1200000000);
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{12, 18}));
}

// Rotation asks nothing, writes over the photo whatever the target mode and
// keeps its times.
TEST_F(BatchFixture, RotationTurnsInPlaceInEveryMode) {
  QStringList paths = MakePhotos({"a.jpg"}, 32, 16);  // left red, right blue
  SetTimes(Dir / "a.jpg", 1300000000);
  Settings.TargetMode = TBatchTargetMode::Rename;
  Settings.Mask = "%b_x%e";
  Settings.Percent = 0;  // not read for a rotation
  ASSERT_EQ(Rotate(paths, 90), TBatchOutcome::Done);
  EXPECT_TRUE(R.Questions.empty());
  EXPECT_FALSE(fs::exists(Dir / "a_x.jpg"));
  EXPECT_EQ(R.Max, 100);
  EXPECT_EQ(R.Events[R.Events.size() - 3], "rebuild list");
  EXPECT_EQ(TimesOf(Dir / "a.jpg").LastWrite.tv_sec, 1300000000);
  {
    TJpegGraphic g;
    g.LoadFromFile((Dir / "a.jpg").string());
    ASSERT_EQ(g.Width(), 16);
    ASSERT_EQ(g.Height(), 32);
    // clockwise: the left (red) half is now on top
    EXPECT_GT((g.GetPixel(8, 4) >> 16) & 0xFF, 200u);
    EXPECT_GT(g.GetPixel(8, 28) & 0xFF, 200u);
  }
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = "";  // not read for a rotation either
  ASSERT_EQ(Rotate(paths, 270), TBatchOutcome::Done);
  TJpegGraphic g;
  g.LoadFromFile((Dir / "a.jpg").string());
  ASSERT_EQ(g.Width(), 32);
  ASSERT_EQ(g.Height(), 16);
  // a quarter turn back: red on the left again
  EXPECT_GT((g.GetPixel(4, 8) >> 16) & 0xFF, 200u);
  EXPECT_GT(g.GetPixel(28, 8) & 0xFF, 200u);
}

TEST_F(BatchFixture, ScaleAndRotateTogetherCountTwoStepsPerFile) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"});
  Settings.Percent = 50;
  TBatchProcessor p(R, R, R, R);
  ASSERT_EQ(p.ProcessSelection(paths, Settings, {BatchScaleStep(Settings.Percent), TurnStep(90)}), TBatchOutcome::Done);
  EXPECT_EQ(R.Max, 400);
  EXPECT_EQ(p.ProgressBase(), 400);
  EXPECT_EQ(R.Positions[R.Positions.size() - 2], 400);
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{18, 12}));
}

// A failure in the third of five photos: two processed, the failing one and
// the last two untouched, no summary.
TEST_F(BatchFixture, FailureStopsAtTheFailingFile) {
  QStringList paths = MakePhotos({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"});
  WriteBytes(Dir / "3.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG at all");
  const auto third = FileBytes(Dir / "3.jpg");
  const auto fourth = FileBytes(Dir / "4.jpg");
  Settings.Percent = 50;
  R.Messages = {"left from before"};
  EXPECT_ANY_THROW(Resize(paths));
  EXPECT_EQ(PhotoSize(Dir / "1.jpg"), (Size{12, 18}));
  EXPECT_EQ(PhotoSize(Dir / "2.jpg"), (Size{12, 18}));
  EXPECT_EQ(FileBytes(Dir / "3.jpg"), third);
  EXPECT_EQ(FileBytes(Dir / "4.jpg"), fourth);
  EXPECT_EQ(PhotoSize(Dir / "5.jpg"), (Size{25, 35}));
  EXPECT_TRUE(R.Messages.empty()) << "cleared at the start, no summary";
  EXPECT_EQ(R.Status, "Verarbeite 3.jpg...");
  EXPECT_FALSE(Has(R.Events, "refresh preview"));
  EXPECT_FALSE(Has(R.Events, "reextract 3.jpg"));
  EXPECT_EQ(R.Positions.back(), 200);
  // no temporary file is left behind
  for (auto& e : fs::directory_iterator(Dir))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST_F(BatchFixture, BmpStopsWithTheRegistryMessage) {
  QStringList paths = MakePhotos({"a.jpg"});
  WriteBytes(Dir / "b.bmp", "BM not read");
  paths << Q(Dir / "b.bmp");
  try {
    Resize(paths);
    FAIL() << "no error";
  } catch (const EPhotoError& e) {
    // The registry's own words, behind the sentence naming the photo.
    EXPECT_EQ(e.Text(), "Das Foto b.bmp kann nicht skaliert werden: "
                        "Graphic files of .bmp format are not supported or not registered");
  }
  EXPECT_EQ(FileBytes(Dir / "b.bmp"), "BM not read");
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{25, 35}));
}

// A write-protected photo is refused in the in-place modes and ends the
// batch there; as the source of a copy it is only read.
TEST_F(BatchFixture, WriteProtectedPhoto) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"});
  fs::permissions(Dir / "a.jpg", fs::perms::owner_read | fs::perms::group_read);
  const auto bytes = FileBytes(Dir / "a.jpg");
  Settings.Percent = 50;
  // The library's refusal, worded for the user.
  EXPECT_THROW(Resize(paths), EPhotoError);
  EXPECT_THROW(Rotate(paths, 90), EPhotoError);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), bytes);
  EXPECT_EQ(PhotoSize(Dir / "b.jpg"), (Size{25, 35}));
  EXPECT_TRUE(R.Messages.empty());

  R = TRecorder();
  fs::create_directory(Dir / "out");
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  EXPECT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "out" / "a.jpg"), (Size{12, 18}));
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), bytes);
}

TEST_F(BatchFixture, MissingCopyFolderFailsAtTheFirstFile) {
  QStringList paths = MakePhotos({"a.jpg"});
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "does-not-exist");
  EXPECT_THROW(Resize(paths), EPhotoError);
  EXPECT_FALSE(fs::exists(Dir / "does-not-exist"));
  EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{25, 35}));
}

}  // namespace

// Scaling a large JPEG decodes it at a reduced DCT scale where each side
// comes out exactly the target or at least twice it; the result keeps the
// exact sizes of the rounding rule for odd sides.
TEST_F(BatchFixture, ShrinkOnLoadKeepsTheExactSizes) {
  struct Case {
    int W, H, TW, TH, M;
  };
  for (const Case& c : {Case{4000, 3000, 2000, 1500, 4},
                        Case{3872, 2403, 1936, 1202, 8},  // 1201.5 rows rounded up would drift
                        Case{4001, 3001, 1000, 750, 4},   // 1/4 would give 1001 x 751
                        Case{4001, 3001, 2000, 1500, 8},  // 2001 x 1501 is neither
                        Case{4000, 3000, 500, 375, 1}, Case{4000, 3000, 3200, 2400, 8}})
    EXPECT_EQ(JpegShrinkNumerator(c.W, c.H, c.TW, c.TH), c.M) << c.W << "x" << c.H << " to " << c.TW;
  MakePhoto(Dir / "big.jpg", 4001, 3001);
  fs::create_directory(Dir / "out");
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  for (const auto& [percent, size] : {std::pair{50, Size{2000, 1500}}, std::pair{25, Size{1000, 750}}}) {
    Settings.Percent = percent;
    ASSERT_EQ(Resize({Q(Dir / "big.jpg")}), TBatchOutcome::Done);
    EXPECT_EQ(PhotoSize(Dir / "out" / "big.jpg"), size) << percent;
  }
}

namespace {

// Four workers, a failure in the third of six photos: the first two are put
// into place, the third stays as it was with the message the batch of one
// worker shows for it, the last three are untouched and no temporary file
// is left; what the window is told happens exactly as with one worker.
TEST_F(BatchFixture, FailureInTheThirdOfSixUnderFourWorkersEndsAsWithOne) {
  std::vector<std::vector<std::string>> events;
  std::vector<std::string> texts;
  for (int workers : {1, 4}) {
    R = TRecorder();
    QStringList paths = MakePhotos({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"});
    WriteBytes(Dir / "3.jpg", "\xFF\xD8\xFF\xE0 this is no JPEG at all");
    const auto before = Snapshot();
    Settings.Percent = 50;
    TBatchProcessor p(R, R, R, R);
    p.SetWorkers(workers);
    try {
      p.ResizeSelection(paths, Settings);
      ADD_FAILURE() << "no error with " << workers;
    } catch (const EPhotoError& e) {
      texts.push_back(e.Text().toStdString());
    }
    EXPECT_EQ(PhotoSize(Dir / "1.jpg"), (Size{12, 18})) << workers;
    EXPECT_EQ(PhotoSize(Dir / "2.jpg"), (Size{12, 18})) << workers;
    const auto after = Snapshot();
    for (const char* n : {"3.jpg", "4.jpg", "5.jpg", "6.jpg"}) EXPECT_EQ(after.at(n), before.at(n)) << n;
    EXPECT_EQ(after.size(), before.size()) << "a temporary file was left with " << workers;
    EXPECT_EQ(R.Status, "Verarbeite 3.jpg...");
    events.push_back(R.Events);
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find("3.jpg"), std::string::npos) << texts[0];
  EXPECT_EQ(events[0], events[1]);
}

// A copy batch killed outright in the middle leaves under the final names
// only photos that decode whole; at most hidden temporary files besides.
TEST_F(BatchFixture, KillingTheBatchMidwayLeavesNoHalfWrittenCopy) {
  QStringList paths;
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) names.push_back("p" + std::to_string(i) + ".jpg");
  paths = MakePhotos(names, 640, 480);
  fs::create_directory(Dir / "out");
  Settings.Percent = 50;
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TBatchProcessor p(R, R, R, R);
    p.SetWorkers(4);
    try {
      p.ResizeSelection(paths, Settings);
    } catch (...) {
    }
    ::_exit(0);
  }
  // Killed once the first copies are in place, while the others are on their way.
  auto finalNames = [&] {
    int n = 0;
    for (auto& e : fs::directory_iterator(Dir / "out"))
      if (e.path().filename().string()[0] != '.') ++n;
    return n;
  };
  for (int waited = 0; waited < 20000 && finalNames() < 2; ++waited) ::usleep(1000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the batch ended before it could be killed";

  int whole = 0;
  for (auto& e : fs::directory_iterator(Dir / "out")) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') {
      EXPECT_TRUE(IsLeftoverName(QString::fromStdString(name))) << name;
      continue;
    }
    TJpegGraphic g;
    ASSERT_NO_THROW(g.LoadFromFile(e.path().string())) << name;
    EXPECT_EQ(g.LastLoadWarnings(), 0) << name;
    EXPECT_EQ((Size{g.Width(), g.Height()}), (Size{320, 240})) << name;
    ++whole;
  }
  EXPECT_GE(whole, 2);
  EXPECT_LT(whole, 24);
}

}  // namespace
