// Hostile headers: files of a few hundred bytes that claim huge images are
// answered at once and touch little memory (each read runs in a child
// process, which measures its own time and peak resident size); names that
// are no regular files are refused without waiting; real and large valid
// photos still decode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/library.h"
#include "imaging/core/stream.h"
#include "imaging/formats/jpeg_codec.h"
#include "imaging/formats/jpeg_graphic.h"
#include "imaging/formats/png_graphic.h"
#include "imaging/formats/tiff_graphic.h"
#include "tests/child_outcome.h"
#include "tests/imaging/hostile_headers.h"
#include "tests/test_data.h"

namespace fs = std::filesystem;
using hostile::Bytes;

namespace {

// Under the address sanitizer every allocation carries red zones and freed
// memory waits in quarantine: a file of thousands of small pages costs a
// few times what it costs in the program. Its instrumentation and the shadow
// memory of every large block make the same work two to three times dearer,
// and a parallel run of the whole instrumented suite adds cache contention
// on top: there only a hang or a real walk over the claimed size is told
// apart from the answer at once.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerFactor = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSanitizerFactor = 4;
#else
constexpr int kSanitizerFactor = 1;
#endif
#else
constexpr int kSanitizerFactor = 1;
#endif

// The CPU time one answer may take.
constexpr double kAnswerCpuSeconds = 1.0 * kSanitizerFactor;

template <class G>
std::string loadBytes(const Bytes& b) {
  TMemoryStream s(b.data(), b.size());
  G g;
  g.LoadFromStream(s);
  return "loaded " + std::to_string(g.Width()) + "x" + std::to_string(g.Height());
}

struct Crafted {
  const char* Harness;  // seed folder under fuzz/corpus
  const char* Name;
  Bytes File;
  std::string (*Load)(const Bytes&);
};

std::vector<Crafted> craftedHeaders() {
  using hostile::TiffStrip;
  return {
      {"jpeg_reader", "progressive-9000x9000.jpg", hostile::ProgressiveJpeg(9000, 9000), loadBytes<TJpegGraphic>},
      {"jpeg_reader", "progressive-18000x18000.jpg", hostile::ProgressiveJpeg(18000, 18000), loadBytes<TJpegGraphic>},
      {"tiff_reader", "ccitt-1x16000000.tif", TiffStrip(1, 16000000, 1, 1, 4, 0, Bytes(16, 0xFF)),
       loadBytes<TTiffGraphic>},
      {"tiff_reader", "gray16-1x268000000.tif", TiffStrip(1, 268000000, 16, 1, 1, 1, Bytes(32, 0x40)),
       loadBytes<TTiffGraphic>},
      {"tiff_reader", "gray8-4x200000000.tif", TiffStrip(4, 200000000, 8, 1, 1, 1, Bytes(32, 0x40)),
       loadBytes<TTiffGraphic>},
      {"tiff_reader", "gray16-32768x32768.tif", TiffStrip(32768, 32768, 16, 1, 1, 1, Bytes(64, 0x40)),
       loadBytes<TTiffGraphic>},
      {"tiff_reader", "tiled-rgb-16384x16384.tif", hostile::TiffTiledRgb(16384, 16384), loadBytes<TTiffGraphic>},
      {"png_reader", "gray2-40000x40000.png", hostile::Png2Bit(40000, 40000), loadBytes<TPngGraphic>},
  };
}

template <class G>
std::string loadAllBytes(const Bytes& b) {
  TMemoryStream s(b.data(), b.size());
  G g;
  g.LoadAllFrames = true;
  g.LoadFromStream(s);
  return "loaded " + std::to_string(g.FrameCount()) + " pages";
}

// Files that repeat something small many times, each answered as its pixels
// deserve; the last is a header claiming a huge picture met a second time
// in one process, as the thumbnail threads and the batch meet files.
struct Repeated {
  Crafted File;
  bool LoadedBefore;
};

std::vector<Repeated> craftedRepeats() {
  return {
      {{"png_reader", "texts-8x31mb.png", hostile::PngWithTexts(), loadBytes<TPngGraphic>}, false},
      {{"jpeg_reader", "segments-40000.jpg", hostile::JpegWithSegments(8, 8, 40000), loadBytes<TJpegGraphic>},
       false},
      {{"tiff_reader", "pages-3000-1x1.tif", hostile::TiffPagesSharingStrip(3000, 1, 1, 1, Bytes(1, 0x80)),
        loadAllBytes<TTiffGraphic>},
       false},
      {{"tiff_reader", "pages-40-8000x8000.tif",
        hostile::TiffPagesSharingStrip(40, 8000, 8000, 32946, hostile::DeflatedZeros(size_t(8000) * 8000)),
        loadAllBytes<TTiffGraphic>},
       false},
      {{"png_reader", "gray8-20000x20000.png", hostile::PngGray(20000, 20000, 8), loadBytes<TPngGraphic>}, true},
      {{"jpeg_reader", "scan-repeated-100-1024x1024.jpg",
        hostile::RepeatLastScan(hostile::ProgressiveGrayJpeg(1024, 1024), 100), loadBytes<TJpegGraphic>},
       false},
  };
}

// A page count first, then the first page, as a viewer that shows the
// number of pages opens a file.
template <class G>
std::string countAndLoadFirst(const Bytes& b) {
  TMemoryStream s(b.data(), b.size());
  G g;
  const int pages = g.ImageCount(s);
  s.SetPosition(0);
  g.LoadFromStream(s);
  return std::to_string(pages) + " pages, loaded " + std::to_string(g.Width()) + "x" + std::to_string(g.Height());
}

// TIFF files whose directories use the same bytes again and again: tags
// that all point at one blob, tiles or strips that share one compressed
// block, pages that share a strip, and pages by the ten thousand. Answer:
// what the read must give (a refusal, or the page it holds).
struct Reused {
  Crafted File;
  const char* Answer;
};

std::vector<Reused> craftedTiffReuses() {
  using hostile::TiffPagesSharingStrip;
  const Bytes zeros8000 = hostile::DeflatedZeros(size_t(8000) * 8000);
  // The 40 pages of 8000 x 8000 with the link behind the tenth directory
  // spoiled in one byte: ten pages stay, which fit the cap together.
  Bytes cut = TiffPagesSharingStrip(40, 8000, 8000, 32946, zeros8000);
  const size_t firstDirectory = (8 + zeros8000.size() + 1) / 2 * 2;
  cut[firstDirectory + 9 * (2 + 9 * 12 + 4) + 2 + 9 * 12 + 3] = 0x7F;
  return {
      {{"tiff_reader", "tags4000-shared1m.tif", hostile::TiffTagsSharingBlob(4000, 1 << 20), loadBytes<TTiffGraphic>},
       "ETiffError: ETiffError Tag data used over and over"},
      {{"tiff_reader", "shared-tiles-16384-rgb.tif", hostile::TiffStrilesSharingBlock(16384, 256, true),
        loadBytes<TTiffGraphic>},
       "ETiffError: ETiffError Image data used over and over"},
      {{"tiff_reader", "shared-strips-16384-rgb.tif", hostile::TiffStrilesSharingBlock(16384, 16, false),
        loadBytes<TTiffGraphic>},
       "ETiffError: ETiffError Image data used over and over"},
      {{"tiff_reader", "pages-15-8000x8000.tif", TiffPagesSharingStrip(15, 8000, 8000, 32946, zeros8000),
        loadAllBytes<TTiffGraphic>},
       "ETiffError: ETiffError Image data used over and over"},
      // One page of them reads: it uses its strip once.
      {{"tiff_reader", "pages-15-8000x8000.tif", TiffPagesSharingStrip(15, 8000, 8000, 32946, zeros8000),
        loadBytes<TTiffGraphic>},
       "loaded 8000x8000"},
      {{"tiff_reader", "pages-10-8000x8000-cut.tif", cut, loadAllBytes<TTiffGraphic>},
       "ETiffError: ETiffError Image data used over and over"},
      {{"tiff_reader", "pages-65535-1x1.tif", TiffPagesSharingStrip(65535, 1, 1, 1, Bytes(1, 0x80)),
        countAndLoadFirst<TTiffGraphic>},
       "EOutOfResources: Out of resources"},
      {{"tiff_reader", "pages-65535-1x1.tif", TiffPagesSharingStrip(65535, 1, 1, 1, Bytes(1, 0x80)),
        loadAllBytes<TTiffGraphic>},
       "EOutOfResources: Out of resources"},
  };
}

fs::path seedFolder(const char* harness) { return fs::path(NPL_TEST_SOURCE_DIR) / ".." / "fuzz" / "corpus" / harness; }

}  // namespace

TEST(HostileHeaders, TinyFilesClaimingHugeImagesAreAnsweredAtOnce) {
  for (const Crafted& c : craftedHeaders()) {
    SCOPED_TRACE(c.Name);
    EXPECT_LT(c.File.size(), 2048u);
    const Outcome o = runInChild([&] { return c.Load(c.File); });
    ASSERT_TRUE(o.Finished) << "no answer";
    // CPU time, so that a busy machine does not make the limit flaky.
    EXPECT_LT(o.CpuSeconds, kAnswerCpuSeconds) << o.Result;
    EXPECT_LT(o.WallSeconds, 10.0) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 256 * 1024) << o.Result;
    std::printf("  %-28s %6.3f s cpu %7ld kB  %s\n", c.Name, o.CpuSeconds, o.PeakGrowthKb, o.Result.c_str());
  }
}

TEST(HostileHeaders, FilesOfManySmallThingsCostWhatTheirPixelsCost) {
  for (const Repeated& r : craftedRepeats()) {
    const Crafted& c = r.File;
    SCOPED_TRACE(c.Name);
    const Outcome o = runInChild([&] { return c.Load(c.File); }, 60, [&] {
      if (r.LoadedBefore) c.Load(c.File);
    });
    ASSERT_TRUE(o.Finished) << "no answer";
    EXPECT_LT(o.CpuSeconds, 1.0 * kSanitizerFactor) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 64 * 1024 * kSanitizerFactor) << o.Result;
    std::printf("  %-28s %6.3f s cpu %7ld kB  %s\n", c.Name, o.CpuSeconds, o.PeakGrowthKb, o.Result.c_str());
  }
}

// Each is answered within three seconds and 200 MB, whatever it claims.
TEST(HostileHeaders, TiffFilesThatReuseTheirDataAreAnsweredAtOnce) {
  for (const Reused& r : craftedTiffReuses()) {
    const Crafted& c = r.File;
    SCOPED_TRACE(c.Name);
    const Outcome o = runInChild([&] { return c.Load(c.File); }, 120);
    ASSERT_TRUE(o.Finished) << "no answer";
    EXPECT_EQ(o.Result, r.Answer);
    EXPECT_LT(o.CpuSeconds, 3.0 * kSanitizerFactor) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 200 * 1024 * kSanitizerFactor) << o.Result;
    std::printf("  %-28s %7zu bytes %6.3f s cpu %6.3f s %8ld kB  %s\n", c.Name, c.File.size(), o.CpuSeconds,
                o.WallSeconds, o.PeakGrowthKb, o.Result.c_str());
  }
}

// What the files above hold besides the repeats is read as it was: the
// pixels of the PNG, the JPEG's first segments (which a copy carries, the
// rest counted as skipped), every page of the TIFF, and the TIFF whose pages
// together exceed the cap is refused whole.
TEST(HostileHeaders, FilesOfManySmallThingsStillReadWhatTheyHold) {
  const std::vector<Repeated> files = craftedRepeats();
  auto answer = [&](int i) {
    try {
      return files[size_t(i)].File.Load(files[size_t(i)].File.File);
    } catch (const Exception& e) {
      return std::string(e.ClassName()) + ": " + e.what();
    }
  };
  EXPECT_EQ(answer(0), "loaded 16x2");

  const Bytes& jpeg = files[1].File.File;
  TMemoryStream in(jpeg.data(), jpeg.size());
  TJpegGraphic photo;
  photo.LoadFromStream(in);
  ASSERT_EQ(int(photo.Markers.size()), npl::jpeg::kMaxKeptSegments);
  EXPECT_EQ(photo.Markers[0].Code, 0xE1);
  EXPECT_EQ(photo.Markers[1].Code, 0xFE);
  EXPECT_EQ(photo.SkippedMetadataSegments(), 40000 - npl::jpeg::kMaxKeptSegments);
  TJpegGraphic copy;
  copy.Assign(&photo);
  copy.CopyPhotoMetadata(photo);
  TMemoryStream out;
  copy.SaveToStream(out);
  out.SetPosition(0);
  EXPECT_EQ(int(ReadJpegMetadata(out).size()), npl::jpeg::kMaxKeptSegments);

  EXPECT_EQ(answer(2), "loaded 3000 pages");
  EXPECT_EQ(answer(3), "EOutOfResources: Out of resources");
}

// The same bytes start the fuzz harnesses; NPL_WRITE_FUZZ_SEEDS=1 writes them.
TEST(HostileHeaders, FuzzSeedsAreTheCraftedHeaders) {
  const bool write = std::getenv("NPL_WRITE_FUZZ_SEEDS") != nullptr;
  std::vector<Crafted> seeds = craftedHeaders();
  for (const Repeated& r : craftedRepeats()) seeds.push_back(r.File);
  for (const Reused& r : craftedTiffReuses())
    if (r.File.File.size() < 128 * 1024) seeds.push_back(r.File);
  for (const Crafted& c : seeds) {
    SCOPED_TRACE(c.Name);
    const fs::path file = seedFolder(c.Harness) / c.Name;
    if (write) {
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.File.data()), std::streamsize(c.File.size()));
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const Bytes seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seed, c.File);
  }
}

// A lossless turn holds every coefficient twice: a tiny file claiming a huge
// picture (within the memory cap, or beyond it) is answered at once as a
// load is, and the file stays as it was.
TEST(HostileHeaders, TinyFilesClaimingHugePicturesAreNotTurned) {
  const fs::path dir = fs::temp_directory_path() / ("npl-hostile-turn-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const struct {
    uint16_t Side;
    const char* Answer;
  } cases[] = {
      {14000, "EJpegError: Image size beyond what the file's data can fill"},
      {18000, "EOutOfResources: Out of resources"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Side);
    const std::string file = (dir / "huge.jpg").string();
    const Bytes bytes = hostile::ProgressiveJpeg(c.Side, c.Side);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const Outcome o = runInChild([&] {
      return std::string(TurnJpegFileLosslessly(file, file, 1) ? "turned" : "not turned");
    });
    ASSERT_TRUE(o.Finished) << "no answer";
    EXPECT_EQ(o.Result, c.Answer);
    EXPECT_LT(o.CpuSeconds, kAnswerCpuSeconds) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 256 * 1024) << o.Result;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
  }
  fs::remove_all(dir);
}

// A progressive frame of 9000 x 9000 with 263 KB of data (as the thumbnail
// fuzzer finds them): a decode at 1/8 holds every coefficient as the full one
// does (486 MB) and reads as many blocks, which the data cannot fill, so it
// is answered at once as the full decode is. A sound flat frame of the same
// size at one bit a block, the least a block costs, still decodes at 1/8.
TEST(HostileHeaders, AReducedDecodeOfAFrameItsDataCannotFillIsAnsweredAsTheFullOne) {
  const Bytes crafted = hostile::ProgressiveJpeg(9000, 9000, 263 * 1024);
  const Bytes sound = hostile::ProgressiveGrayJpeg(9000, 9000);
  auto loadAt = [](const Bytes& b, int Denominator) {
    TMemoryStream s(b.data(), b.size());
    TJpegGraphic g;
    g.LoadScaleDenominator = Denominator;
    g.LoadFromStream(s);
    return "loaded " + std::to_string(g.Width()) + "x" + std::to_string(g.Height());
  };
  const std::string refused = "EJpegError: Image size beyond what the file's data can fill";
  const struct {
    const char* Name;
    const Bytes* File;
    int Denominator;
    std::string Answer;
  } cases[] = {
      {"crafted in full", &crafted, 1, refused},
      {"crafted at 1/8", &crafted, 8, refused},
      {"crafted at 1/2", &crafted, 2, refused},
      {"sound at 1/8", &sound, 8, "loaded 1125x1125"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome o = runInChild([&] { return loadAt(*c.File, c.Denominator); }, 60);
    ASSERT_TRUE(o.Finished) << "no answer";
    EXPECT_EQ(o.Result, c.Answer);
    std::printf("  %-16s %6.3f s cpu %6.3f s wall %7ld kB  %s\n", c.Name, o.CpuSeconds, o.WallSeconds,
                o.PeakGrowthKb, o.Result.c_str());
    if (c.File != &crafted) continue;
    EXPECT_LT(o.CpuSeconds, kAnswerCpuSeconds) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 200 * 1024) << o.Result;
  }
}

// A progressive photo whose last refinement scan repeats 990 times (62 KB
// for 4000 x 4000 pixels) asks for a thousand passes over its blocks: every
// road into the decoder, the reduced sizes of previews and thumbnails
// included, refuses it as damaged at the cost of a few decodes of its size,
// and the same photo without the repeats reads as it is.
TEST(HostileHeaders, AScanRepeatedOverAndOverCostsAFewDecodesOfThePicture) {
  const fs::path dir = fs::temp_directory_path() / ("npl-hostile-scans-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const Bytes sound = hostile::ProgressiveGrayJpeg(4000, 4000);
  const Bytes repeated = hostile::RepeatLastScan(sound, 990);
  auto loadAt = [](const Bytes& b, int Denominator) {
    TMemoryStream s(b.data(), b.size());
    TJpegGraphic g;
    g.LoadScaleDenominator = Denominator;
    g.LoadFromStream(s);
    return "loaded " + std::to_string(g.Width()) + "x" + std::to_string(g.Height()) +
           (g.LoadedDamaged() ? " damaged" : "");
  };
  auto turn = [&](const Bytes& b) {
    const std::string file = (dir / "photo.jpg").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return std::string(TurnJpegFileLosslessly(file, (dir / "turned.jpg").string(), 1) ? "turned" : "not turned");
  };
  const std::string refused = "EJpegDamaged: The JPEG data is damaged";
  const struct {
    const char* Road;
    std::function<std::string(const Bytes&)> Read;
    std::string Sound;
  } roads[] = {
      {"load", [&](const Bytes& b) { return loadAt(b, 1); }, "loaded 4000x4000"},
      {"load at 1/8", [&](const Bytes& b) { return loadAt(b, 8); }, "loaded 500x500"},
      {"lossless turn", turn, "turned"},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.Road);
    for (const Bytes* file : {&sound, &repeated}) {
      const Outcome o = runInChild([&] { return road.Read(*file); }, 60);
      ASSERT_TRUE(o.Finished) << "no answer";
      EXPECT_EQ(o.Result, file == &sound ? road.Sound : refused);
      EXPECT_LT(o.CpuSeconds, kAnswerCpuSeconds) << o.Result;
      EXPECT_LT(o.PeakGrowthKb, 96 * 1024 * kSanitizerFactor) << o.Result;
      std::printf("  %-14s %-8s %6.3f s cpu %7ld kB  %s\n", road.Road, file == &sound ? "sound" : "repeated",
                  o.CpuSeconds, o.PeakGrowthKb, o.Result.c_str());
    }
  }
  fs::remove_all(dir);
}

// A FIFO or a socket named like a photo is refused at once, not waited on.
TEST(HostileHeaders, AFifoAndASocketNamedLikeAPhotoAreRefusedAtOnce) {
  const fs::path dir = fs::temp_directory_path() / ("npl-hostile-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string fifo = (dir / "fifo" / "x.jpg").string();
  const std::string socketName = (dir / "socket" / "x.jpg").string();
  fs::create_directories(dir / "fifo");
  fs::create_directories(dir / "socket");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketName.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketName.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(sock, 1), 0);
  for (const std::string& name : {fifo, socketName}) {
    SCOPED_TRACE(name);
    const Outcome o = runInChild(
        [&] {
          TJpegGraphic g;
          g.LoadFromFile(name);
          return std::string("loaded");
        },
        10);
    ASSERT_TRUE(o.Finished) << "the open blocked";
    EXPECT_LT(o.WallSeconds, 1.0);
    EXPECT_EQ(o.Result.rfind("EFOpenError: Die Datei \"" + name + "\" kann nicht geöffnet werden: ", 0), 0u) << o.Result;
  }
  close(sock);
  fs::remove_all(dir);
}

// The budget leaves real photos alone: every decodable photo of the corpus,
// and every sound progressive JPEG, still loads at its size and at 1/8.
TEST(HostileHeaders, RealPhotosStillDecode) {
  NPL_REQUIRE_TESTDATA();
  int decoded = 0, progressive = 0;
  std::vector<npl_test::ManifestEntry> entries = npl_test::manifestEntries("photos/");
  for (const npl_test::ManifestEntry& e : npl_test::manifestEntries("jpeg/"))
    if (e.status == "valid" && e.kind.find("progressive") != std::string::npos) entries.push_back(e);
  for (const npl_test::ManifestEntry& e : entries) {
    if (e.status == "broken") continue;
    SCOPED_TRACE(e.path);
    for (int denominator : {1, 8}) {
      TJpegGraphic g;
      g.LoadScaleDenominator = denominator;
      g.LoadFromFile(e.file().string());
      EXPECT_EQ(g.Width(), (e.width + denominator - 1) / denominator);
      EXPECT_EQ(g.Height(), (e.height + denominator - 1) / denominator);
    }
    ++decoded;
    progressive += e.kind.find("progressive") != std::string::npos;
  }
  EXPECT_GT(decoded, 50);
  EXPECT_GT(progressive, 5);
}

// A valid photo of 100 megapixels (10000 x 10000, noise that compresses as a
// photo does) is far within the budget and decodes.
TEST(HostileHeaders, AValidHundredMegapixelJpegStillDecodes) {
  const Outcome o = runInChild(
      [] {
        struct Sink : npl::jpeg::ByteWriter {
          TMemoryStream Stream;
          void write(const std::uint8_t* b, std::size_t n) override { Stream.WriteBuffer(b, int64_t(n)); }
        } sink;
        npl::jpeg::EncodeSettings settings;
        settings.Width = 10000;
        settings.Height = 10000;
        settings.Layout = npl::jpeg::RowLayout::Bgr;
        settings.Quality = 85;
        {
          npl::jpeg::Encoder encoder(sink, settings);
          std::vector<uint8_t> row(size_t(settings.Width) * 3);
          uint32_t seed = 12345;
          for (int y = 0; y < settings.Height; ++y) {
            for (size_t i = 0; i < row.size(); ++i) {
              seed = seed * 1664525u + 1013904223u;
              row[i] = uint8_t(((i / 3 + size_t(y)) & 0xFF) / 2 + (seed >> 27));
            }
            const std::uint8_t* rows[1] = {row.data()};
            encoder.WriteRows(rows, 1);
          }
          encoder.Finish();
        }
        const int64_t size = sink.Stream.Size();
        sink.Stream.SetPosition(0);
        TJpegGraphic g;
        g.LoadFromStream(sink.Stream);
        return "loaded " + std::to_string(g.Width()) + "x" + std::to_string(g.Height()) + " from " +
               std::to_string(size) + " bytes";
      },
      300);
  ASSERT_TRUE(o.Finished);
  EXPECT_EQ(o.Result.rfind("loaded 10000x10000 from ", 0), 0u) << o.Result;
  std::printf("  100 MP: %s, %.1f s cpu, %ld kB\n", o.Result.c_str(), o.CpuSeconds, o.PeakGrowthKb);
}
