// The batch keeps what photos are: their metadata through a scale, their
// orientation through a turn, their quality, and a damaged photo is never
// written over.
#include "tests/app/batch_test_support.h"

#include <cmath>

#include "app/core/photo_errors.h"
#include "imaging/formats/exif_tags.h"
#include "imaging/transforms/orientation_transform.h"
#include "tests/exif_payload.h"
#include "tests/imaging/hostile_headers.h"
#include "tests/test_data.h"

namespace {

using namespace batch_test;
using npl::jpeg::Marker;

std::vector<Marker> MarkersOf(const fs::path& Path) {
  TFileStream s(Path.string(), fmOpenRead);
  return ReadJpegMetadata(s);
}

// What a rewritten file carries: the index of other pictures (MPF) stays behind.
std::vector<Marker> Carried(std::vector<Marker> m) {
  std::erase_if(m, [](const Marker& x) {
    return x.Code == 0xE2 && x.Data.size() >= 4 && std::memcmp(x.Data.data(), "MPF\0", 4) == 0;
  });
  return m;
}

std::uint32_t FieldValue(const std::vector<std::uint8_t>& d, std::size_t at, bool isLong, bool big) {
  const int n = isLong ? 4 : 2;
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint32_t(d[at + std::size_t(big ? n - 1 - i : i)]) << (8 * i);
  return v;
}

double MeanDifference(const TDibGraphic& a, const TDibGraphic& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < 3 * a.Width(); ++i) sum += std::abs(int(a.ScanLine(y)[i]) - int(b.ScanLine(y)[i]));
  return sum / (3.0 * a.Width() * a.Height());
}

// A photo with a smooth picture, written at Quality with the given segments.
void MakeCameraPhoto(const fs::path& Path, int W, int H, int Quality, std::vector<Marker> Markers) {
  TJpegGraphic g;
  g.NewImage(W, H, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      g.SetPixel(x, y, MakeColor(uint8_t(40 + 180 * x / W), uint8_t(30 + 200 * y / H), uint8_t(x < W / 3 ? 220 : 50)));
  g.SaveQuality = uint8_t(Quality);
  g.Markers = std::move(Markers);
  g.SaveToFile(Path.string());
}

class CameraPhotos : public BatchFixture, public ::testing::WithParamInterface<const char*> {};

// Every segment of a camera photo comes through a scale byte for byte; in
// the Exif only the pixel dimensions change, to the new size, and the
// orientation stays as it was.
TEST_P(CameraPhotos, ScaleCarriesEveryMetadataSegment) {
  NPL_REQUIRE_TESTDATA();
  const fs::path source = npl_test::testdataDir() / GetParam();
  if (!fs::exists(source)) GTEST_SKIP() << source;
  fs::copy_file(source, Dir / "p.jpg");
  fs::create_directory(Dir / "out");
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  Settings.Percent = 50;
  ASSERT_EQ(Resize({Q(Dir / "p.jpg")}), TBatchOutcome::Done);

  const std::vector<Marker> before = Carried(MarkersOf(Dir / "p.jpg"));
  const std::vector<Marker> after = MarkersOf(Dir / "out" / "p.jpg");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(after.size(), before.size());
  const Size size = PhotoSize(Dir / "out" / "p.jpg");
  bool sawExif = false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(after[i].Code, before[i].Code);
    npl::exif::ExifLayout l;
    if (!npl::exif::ParseExif(before[i].Data.data(), before[i].Data.size(), l)) {
      EXPECT_EQ(after[i].Data, before[i].Data);
      continue;
    }
    sawExif = true;
    ASSERT_EQ(after[i].Data.size(), before[i].Data.size());
    std::vector<std::uint8_t> expected = before[i].Data, got = after[i].Data;
    if (l.WidthAt) {
      EXPECT_EQ(FieldValue(got, l.WidthAt, l.WidthIsLong, l.BigEndian), std::uint32_t(size.W));
      for (std::size_t k = 0; k < (l.WidthIsLong ? 4u : 2u); ++k) expected[l.WidthAt + k] = got[l.WidthAt + k];
    }
    if (l.HeightAt) {
      EXPECT_EQ(FieldValue(got, l.HeightAt, l.HeightIsLong, l.BigEndian), std::uint32_t(size.H));
      for (std::size_t k = 0; k < (l.HeightIsLong ? 4u : 2u); ++k) expected[l.HeightAt + k] = got[l.HeightAt + k];
    }
    EXPECT_EQ(got, expected);  // orientation included
  }
  EXPECT_TRUE(sawExif);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CameraPhotos,
                         ::testing::Values("photos/exif-samples/Canon_40D.jpg",
                                           "photos/exif-samples/Nikon_D70.jpg",
                                           "photos/exif-samples/exif-org/canon-ixus.jpg",
                                           "photos/exif-samples/mobile/jolla.jpg",
                                           "photos/exif-orientation-examples/Landscape_6.jpg"));

// A damaged photo stops the in-place modes and the rotation at that file,
// unchanged byte for byte; the photos before it are done, those after it untouched.
TEST_F(BatchFixture, DamagedPhotoStopsTheInPlaceBatchUnchanged) {
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) fs::remove(Dir / n);
    // 64 x 48: whole iMCUs, so the rotation takes the lossless road.
    QStringList paths = MakePhotos({"a.jpg", "b.jpg", "c.jpg"}, 64, 48);
    Truncate(Dir / "b.jpg");
    const std::string b = FileBytes(Dir / "b.jpg"), c = FileBytes(Dir / "c.jpg");
    R = TRecorder();
    Settings.TargetMode = TBatchTargetMode::Original;
    Settings.Percent = 50;
    try {
      if (rotate) Rotate(paths, 90);
      else Resize(paths);
      FAIL() << "no error";
    } catch (const std::exception& e) {
      const QString text = QString::fromUtf8(e.what());
      EXPECT_TRUE(text.contains(QStringLiteral("\"b.jpg\""))) << e.what();
      EXPECT_TRUE(text.contains(QStringLiteral("beschädigt"))) << e.what();
    }
    EXPECT_EQ(FileBytes(Dir / "b.jpg"), b);
    EXPECT_EQ(FileBytes(Dir / "c.jpg"), c);
    EXPECT_EQ(PhotoSize(Dir / "a.jpg"), rotate ? (Size{48, 64}) : (Size{32, 24}));
  }
  // The same photo at the decoding road of the rotation (partial blocks).
  fs::remove(Dir / "d.jpg");
  QStringList odd = MakePhotos({"d.jpg"}, 50, 30);
  Truncate(Dir / "d.jpg");
  const std::string d = FileBytes(Dir / "d.jpg");
  EXPECT_THROW(Rotate(odd, 270), EPhotoError);
  EXPECT_EQ(FileBytes(Dir / "d.jpg"), d);
}

// A copy of a damaged photo is made, with a line in the message panel.
TEST_F(BatchFixture, CopyOfADamagedPhotoIsMadeWithANote) {
  QStringList paths = MakePhotos({"a.jpg", "b.jpg"}, 64, 48);
  Truncate(Dir / "a.jpg");
  const std::string a = FileBytes(Dir / "a.jpg");
  fs::create_directory(Dir / "out");
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  Settings.Percent = 50;
  ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
  EXPECT_EQ(FileBytes(Dir / "a.jpg"), a);
  EXPECT_EQ(PhotoSize(Dir / "out" / "a.jpg"), (Size{32, 24}));
  EXPECT_EQ(PhotoSize(Dir / "out" / "b.jpg"), (Size{32, 24}));
  ASSERT_EQ(R.Messages.size(), 2u);
  EXPECT_TRUE(R.Messages[0].contains(QStringLiteral("\"a.jpg\"")));
  EXPECT_TRUE(R.Messages[0].contains(QStringLiteral("beschädigt")));
  EXPECT_EQ(R.Messages[1], QStringLiteral("2 Dateien verarbeitet."));
}

// A photo of more segments than a written photo carries (a hostile file of
// thousands of empty segments, or a camera photo behind them) is scaled and
// turned with the segments that carry metadata (the camera's Exif behind
// 599 empty segments, comments), the empty ones dropped first, and the
// message panel says so once per photo, naming it.
TEST_F(BatchFixture, APhotoOfTooManySegmentsKeepsThoseThatCarryMetadataAndGetsANote) {
  const struct {
    const char* Shape;
    int Segments;      // before the Exif: empty APP1 and comments by turns
    bool Commented;    // the comments say "x" (else they are empty)
    std::size_t Kept;  // segments of the written photo
    long Skipped;
  } shapes[] = {
      {"599 empty segments before the camera's Exif", 599, false, 500, 100},
      {"3000 segments, every other one a comment", 3000, true, 1501, 1500},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.Shape);
    fs::remove_all(Dir / "out");
    fs::remove(Dir / "a.jpg");
    R = TRecorder();
    npl_test::ExifFields fields;
    fields.dateTimeOriginal = "2021:05:04 10:11:12";
    fields.width = 64;
    fields.height = 48;
    MakeCameraPhoto(Dir / "a.jpg", 64, 48, 90, {{0xE1, npl_test::MakeExif(fields)}});
    std::string bytes = FileBytes(Dir / "a.jpg");
    std::string segments;
    for (int i = 0; i < shape.Segments; ++i)
      segments += i % 2 ? (shape.Commented ? std::string("\xFF\xFE\x00\x03x", 5) : std::string("\xFF\xFE\x00\x02", 4))
                        : std::string("\xFF\xE1\x00\x02", 4);
    bytes.insert(2, segments);
    WriteBytes(Dir / "a.jpg", bytes);
    const QStringList paths = {Q(Dir / "a.jpg")};
    fs::create_directory(Dir / "out");
    Settings.TargetMode = TBatchTargetMode::Copy;
    Settings.CopyFolder = Q(Dir / "out");
    Settings.Percent = 50;
    const QString note = SkippedSegmentsText("a.jpg", shape.Skipped);
    EXPECT_TRUE(note.contains(QStringLiteral("\"a.jpg\""))) << note.toStdString();
    ASSERT_EQ(Resize(paths), TBatchOutcome::Done);
    EXPECT_EQ(R.Messages, (std::vector<QString>{note, QStringLiteral("1 Datei verarbeitet.")}));
    ASSERT_EQ(Rotate(paths, 90), TBatchOutcome::Done);  // in the DCT domain: 64 x 48 is whole blocks
    EXPECT_EQ(R.Messages, (std::vector<QString>{note, QStringLiteral("1 Datei verarbeitet.")}));
    EXPECT_EQ(PhotoSize(Dir / "out" / "a.jpg"), (Size{32, 24}));
    EXPECT_EQ(PhotoSize(Dir / "a.jpg"), (Size{48, 64}));
    for (const fs::path& written : {Dir / "out" / "a.jpg", Dir / "a.jpg"}) {
      SCOPED_TRACE(written);
      const std::vector<Marker> kept = MarkersOf(written);
      EXPECT_EQ(kept.size(), shape.Kept);
      const Marker* exif = FindExifMarker(kept);
      ASSERT_NE(exif, nullptr);
      npl::exif::ExifLayout l;
      ASSERT_TRUE(npl::exif::ParseExif(exif->Data.data(), exif->Data.size(), l));
      EXPECT_EQ(FieldValue(exif->Data, l.WidthAt, l.WidthIsLong, l.BigEndian), std::uint32_t(PhotoSize(written).W));
      const long comments = std::count_if(kept.begin(), kept.end(), [](const Marker& m) {
        return m.Code == 0xFE && m.Data == std::vector<std::uint8_t>{'x'};
      });
      EXPECT_EQ(comments, shape.Commented ? shape.Segments / 2 : 0);
    }
  }
}

// A photo whose last scan repeats 990 times is refused as damaged by a copy
// and by a turn, at once, and nothing is written.
TEST_F(BatchFixture, APhotoOfScansRepeatedOverAndOverIsRefusedAsDamaged) {
  const hostile::Bytes scans = hostile::RepeatLastScan(hostile::ProgressiveGrayJpeg(4000, 4000), 990);
  WriteBytes(Dir / "s.jpg", std::string(scans.begin(), scans.end()));
  fs::create_directory(Dir / "out");
  Settings.TargetMode = TBatchTargetMode::Copy;
  Settings.CopyFolder = Q(Dir / "out");
  Settings.Percent = 50;
  const std::map<std::string, std::string> before = Snapshot();
  for (bool rotate : {false, true}) {
    SCOPED_TRACE(rotate);
    try {
      if (rotate) Rotate({Q(Dir / "s.jpg")}, 90);
      else Resize({Q(Dir / "s.jpg")});
      FAIL() << "no error";
    } catch (const std::exception& e) {
      EXPECT_EQ(QString::fromUtf8(e.what()), DamagedPhotoText("s.jpg"));
    }
    EXPECT_EQ(Snapshot(), before);
  }
}

// A photo stored sideways with orientation 6 is turned as it is shown: the
// upright picture turned once more, written with orientation 1.
TEST_F(BatchFixture, TurnOfAnOrientationSixPhotoStartsFromTheUprightPicture) {
  NPL_REQUIRE_TESTDATA();
  const fs::path folder = npl_test::testdataDir() / "photos" / "exif-orientation-examples";
  if (!fs::exists(folder / "Landscape_6.jpg")) GTEST_SKIP() << folder;
  fs::copy_file(folder / "Landscape_6.jpg", Dir / "six.jpg");
  fs::permissions(Dir / "six.jpg", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(Rotate({Q(Dir / "six.jpg")}, 90), TBatchOutcome::Done);

  TJpegGraphic turned;
  turned.LoadFromFile((Dir / "six.jpg").string());
  EXPECT_EQ(turned.PhotoOrientation(), 1);
  TJpegGraphic upright;
  upright.LoadFromFile((folder / "Landscape_1.jpg").string());
  ApplyOrientation(upright, 6);  // turned once more, clockwise
  EXPECT_LT(MeanDifference(upright, turned), 4.0);
  // The pixel dimensions say the new size.
  const std::vector<Marker> m = MarkersOf(Dir / "six.jpg");
  const Marker* exif = FindExifMarker(m);
  ASSERT_NE(exif, nullptr);
  npl::exif::ExifLayout l;
  ASSERT_TRUE(npl::exif::ParseExif(exif->Data.data(), exif->Data.size(), l));
  if (l.WidthAt) {
    EXPECT_EQ(FieldValue(exif->Data, l.WidthAt, l.WidthIsLong, l.BigEndian), std::uint32_t(turned.Width()));
  }
}

// A photo whose size is not made of whole iMCUs is decoded, turned and
// written at its own quality, not at 80.
TEST_F(BatchFixture, TurnOfPartialBlocksKeepsTheSourceQuality) {
  MakeCameraPhoto(Dir / "q.jpg", 100, 75, 95, {});
  TJpegGraphic source;
  source.LoadFromFile((Dir / "q.jpg").string());
  ASSERT_EQ(source.SourceQuality(), 95);
  ASSERT_EQ(Rotate({Q(Dir / "q.jpg")}, 90), TBatchOutcome::Done);
  TJpegGraphic turned;
  turned.LoadFromFile((Dir / "q.jpg").string());
  EXPECT_NEAR(turned.SourceQuality(), 95, 1);
  ApplyOrientation(source, 6);
  EXPECT_LT(MeanDifference(source, turned), 1.5);
}

// On the decoding road too the Exif thumbnail turns with the photo: upright
// first as the orientation says, then by the turn, at the new proportions.
TEST_F(BatchFixture, TurnOfPartialBlocksTurnsTheExifThumbnail) {
  TJpegGraphic thumbnail;
  thumbnail.NewImage(20, 15, ifRgb24, nullptr, 72, 72);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) thumbnail.SetPixel(x, y, MakeColor(x < 7 ? 220 : 40, uint8_t(12 * y), 90));
  TMemoryStream bytes;
  thumbnail.SaveToStream(bytes);
  for (int orientation : {1, 6}) {
    SCOPED_TRACE(orientation);
    npl_test::ExifFields fields;
    fields.orientation = orientation;
    fields.width = 100;
    fields.height = 75;
    fields.thumbnail = bytes.Bytes();
    MakeCameraPhoto(Dir / "t.jpg", 100, 75, 95, {{0xE1, npl_test::MakeExif(fields)}});
    ASSERT_EQ(Rotate({Q(Dir / "t.jpg")}, 90), TBatchOutcome::Done);
    const std::vector<Marker> m = MarkersOf(Dir / "t.jpg");
    const Marker* exif = FindExifMarker(m);
    ASSERT_NE(exif, nullptr);
    npl::exif::ExifThumbnail th;
    ASSERT_TRUE(npl::exif::FindThumbnail(exif->Data.data(), exif->Data.size(), th));
    ASSERT_NE(th.JpegAt, 0u);
    TJpegGraphic turned;
    TMemoryStream in(exif->Data.data() + th.JpegAt, th.JpegSize);
    turned.LoadFromStream(in);
    TJpegGraphic expected;  // the thumbnail as stored, turned
    TMemoryStream stored(bytes.Memory(), size_t(bytes.Size()));
    expected.LoadFromStream(stored);
    ApplyOrientation(expected, npl::exif::ComposeOrientations(orientation, 6));
    EXPECT_EQ(turned.Width(), expected.Width());
    EXPECT_LT(MeanDifference(expected, turned), 6.0);
  }
}

// A hostile Exif does not stop the batch; it is copied as it was.
TEST_F(BatchFixture, HostileExifIsCopiedUntouched) {
  npl_test::ExifOffsets at;
  npl_test::ExifFields fields;
  fields.orientation = 6;
  fields.width = 64;
  fields.height = 48;
  std::vector<std::uint8_t> exif = npl_test::MakeExif(fields, &at);
  exif[at.ifd0] = 0xFF;  // IFD 0 claims more entries than the segment holds
  MakeCameraPhoto(Dir / "h.jpg", 64, 48, 90, {{0xE1, exif}});
  Settings.Percent = 50;
  ASSERT_EQ(Resize({Q(Dir / "h.jpg")}), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "h.jpg"), (Size{32, 24}));
  ASSERT_EQ(Rotate({Q(Dir / "h.jpg")}, 90), TBatchOutcome::Done);
  EXPECT_EQ(PhotoSize(Dir / "h.jpg"), (Size{24, 32}));
  const std::vector<Marker> m = MarkersOf(Dir / "h.jpg");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Data, exif);
}

}  // namespace
