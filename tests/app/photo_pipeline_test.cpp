// The one road of a photo through load, steps and save, as each of its
// callers takes it: from the file, from a picture the caller has loaded, the
// lossless turn of the file, and the save of a picture made elsewhere.
#include "tests/app/batch_test_support.h"

#include "app/core/photo_errors.h"
#include "app/core/photo_pipeline.h"
#include "imaging/formats/photo_metadata.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace batch_test;

const std::vector<std::uint8_t> kComment = {'v', 'o', 'm', ' ', 'S', 'e', 'e'};

// A photo W x H with a comment segment, the metadata every road must keep.
void MakeCommentedPhoto(const fs::path& Path, int W, int H) {
  TJpegGraphic g;
  g.NewImage(W, H, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) g.SetPixel(x, y, x < W / 2 ? 0xFF0000u : 0x0000FFu);
  g.Markers = {{0xFE, kComment}};
  g.SaveToFile(Path.string());
}

bool KeepsComment(const fs::path& Path) {
  TFileStream s(Path.string(), fmOpenRead);
  for (const npl::jpeg::Marker& m : ReadJpegMetadata(s))
    if (m.Code == 0xFE && m.Data == kComment) return true;
  return false;
}

std::unique_ptr<TDibGraphic> LoadedPicture(const fs::path& Path) {
  auto g = std::make_unique<TJpegGraphic>();
  g->LoadUpright = true;
  g->LoadFromFile(Path.string());
  return g;
}

TPhotoStep Half() {
  return ScaleStep([](int W, int H, int& TW, int& TH) {
    TW = W / 2;
    TH = H / 2;
  });
}

// How a caller goes down the road: over the photo itself or into a copy.
struct Road {
  const char* Name;
  int W, H;  // 64 x 48 is made of whole blocks, 50 x 30 is not
  bool CallerReads;  // the caller read the photo already: its access time moved before the road began
  bool KeepsTimes;   // written over, the photo keeps its times (the effects dialog's save takes the time of the save)
  std::function<QStringList(const QString& Source, const QString& Target)> Run;
};

// A job of Steps from Source into Target, run; Loaded as the caller has it.
QStringList RunJob(const QString& Source, const QString& Target, std::vector<TPhotoStep> Steps,
                   std::shared_ptr<TDibGraphic> Loaded = nullptr) {
  TPhotoJob job;
  job.Source = Source;
  job.Target = Target;
  job.Steps = std::move(Steps);
  if (Loaded) job.Loaded = [Loaded]() -> const TDibGraphic& { return *Loaded; };
  return RunPhotoJob(job).Notes;
}

std::vector<Road> Roads() {
  std::vector<Road> roads;
  roads.push_back({"scale from the file", 64, 48, false, true,
                   [](const QString& S, const QString& T) { return RunJob(S, T, {Half()}); }});
  roads.push_back({"lossless turn", 64, 48, false, true,
                   [](const QString& S, const QString& T) { return RunJob(S, T, {LosslessTurnStep(90)}); }});
  roads.push_back({"decoded turn of partial blocks", 50, 30, false, true,
                   [](const QString& S, const QString& T) { return RunJob(S, T, {LosslessTurnStep(270)}); }});
  roads.push_back({"turn of a loaded picture", 64, 48, true, true, [](const QString& S, const QString& T) {
                     return RunJob(S, T, {TurnStep(90)}, LoadedPicture(NativePath(S)));
                   }});
  roads.push_back({"save of a picture made elsewhere", 64, 48, true, false, [](const QString& S, const QString& T) {
                     std::shared_ptr<TDibGraphic> shown = LoadedPicture(NativePath(S));
                     return SavePhotoResult(S, T, *shown, [&](TStream& Stream) {
                       TJpegGraphic out;
                       out.Assign(shown.get());
                       CarryPhotoMetadata(*shown, out);
                       out.SaveToStream(Stream);
                     });
                   }});
  return roads;
}

// Every road refuses to write over a damaged photo with the same text and
// leaves it byte for byte; into a copy it goes with the same note.
TEST_F(BatchFixture, ADamagedPhotoIsRefusedAndNotedAlikeOnEveryRoad) {
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.Name);
    fs::remove_all(Dir / "out");
    fs::create_directory(Dir / "out");
    MakePhoto(Dir / "Bild.jpg", road.W, road.H);
    Truncate(Dir / "Bild.jpg");
    const std::string before = FileBytes(Dir / "Bild.jpg");
    const QString photo = Q(Dir / "Bild.jpg");
    try {
      road.Run(photo, photo);
      ADD_FAILURE() << "no refusal";
    } catch (const EPhotoError& e) {
      EXPECT_EQ(e.Text(), DamagedPhotoText(QStringLiteral("Bild.jpg")));
    }
    EXPECT_EQ(FileBytes(Dir / "Bild.jpg"), before);
    EXPECT_EQ(fs::directory_iterator(Dir / "out"), fs::directory_iterator());

    // The lossless turn reads the file alone and cannot make a readable copy.
    if (std::string(road.Name) == "lossless turn") continue;
    const QStringList notes = road.Run(photo, Q(Dir / "out" / "Bild.jpg"));
    EXPECT_EQ(notes, QStringList{DamagedSourceText(QStringLiteral("Bild.jpg"))});
    EXPECT_TRUE(fs::exists(Dir / "out" / "Bild.jpg"));
    EXPECT_EQ(FileBytes(Dir / "Bild.jpg"), before);
  }
}

// A photo written over keeps its metadata on every road, and nothing is
// left beside it; it keeps its times where its command does (the save of a
// picture made elsewhere is a save like any other: the time of the save).
TEST_F(BatchFixture, APhotoWrittenOverKeepsItsMetadataOnEveryRoadAndItsTimesWhereItsCommandDoes) {
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.Name);
    MakeCommentedPhoto(Dir / "Bild.jpg", road.W, road.H);
    SetTimes(Dir / "Bild.jpg", 1000000000);
    const TFileTimes before = TimesOf(Dir / "Bild.jpg");
    const time_t started = ::time(nullptr);
    EXPECT_TRUE(road.Run(Q(Dir / "Bild.jpg"), Q(Dir / "Bild.jpg")).isEmpty());
    const TFileTimes after = TimesOf(Dir / "Bild.jpg");
    if (!road.KeepsTimes) {
      EXPECT_GE(after.LastWrite.tv_sec, started - 1);
    } else {
      EXPECT_EQ(after.LastWrite.tv_sec, before.LastWrite.tv_sec);
      EXPECT_EQ(after.LastWrite.tv_nsec, before.LastWrite.tv_nsec);
    }
    if (!road.CallerReads) {
      EXPECT_EQ(after.LastAccess.tv_sec, before.LastAccess.tv_sec);
    }
    EXPECT_TRUE(KeepsComment(Dir / "Bild.jpg"));
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(Dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Bild.jpg"});
  }
}

// Steps run in order, each from the result of the one before, and the job's
// progress counts 100 for each.
TEST_F(BatchFixture, StepsRunInOrderAndCountTheirProgressInTurn) {
  MakePhoto(Dir / "a.jpg", 64, 48);
  std::vector<int> progress;
  TPhotoJob job;
  job.Source = Q(Dir / "a.jpg");
  job.Target = Q(Dir / "b.jpg");
  job.Steps = {Half(), TurnStep(90), EffectStep(GrayscaleEffect())};
  job.Progress = [&](int P) { progress.push_back(P); };
  RunPhotoJob(job);
  EXPECT_EQ(PhotoSize(Dir / "b.jpg"), (Size{24, 32}));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 300);
  TJpegGraphic g;
  g.LoadFromFile((Dir / "b.jpg").string());
  const uint32_t c = g.GetPixel(12, 4);  // red on top after the turn, gray now
  EXPECT_LE(std::abs(int((c >> 16) & 0xFF) - int((c >> 8) & 0xFF)), 2);
  EXPECT_LE(std::abs(int(c & 0xFF) - int((c >> 8) & 0xFF)), 2);
}

// A scale that keeps the stored size writes nothing when the caller copies
// such a photo as it is (the mail copies), and reads no further.
TEST_F(BatchFixture, AScaleThatKeepsTheSizeWritesNothingWhenTheCallerCopies) {
  MakePhoto(Dir / "a.jpg", 30, 20);
  TPhotoJob job;
  job.Source = Q(Dir / "a.jpg");
  job.Target = Q(Dir / "b.jpg");
  job.Steps = {ScaleStep([](int W, int H, int& TW, int& TH) {
    TW = W;
    TH = H;
  })};
  job.CopyWhenSizeKept = true;
  const TPhotoResult result = RunPhotoJob(job);
  EXPECT_TRUE(result.SizeKept);
  EXPECT_FALSE(fs::exists(Dir / "b.jpg"));
}

}  // namespace
