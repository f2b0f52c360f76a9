#include "imaging/core/library.h"
#include "platform/db/hidden_file.h"
#include "platform/shell/freedesktop_thumbnail_store.h"
#include "platform/shell/jpeg_thumbnail_decoder.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/thumbnail_cache_file.h"
#include "platform/shell/thumbnail_decoder.h"
#include "platform/shell/thumbnail_provider.h"
#include "tests/child_outcome.h"
#include "tests/thread_cpu_time.h"
#include "tests/imaging/hostile_headers.h"
#include "tests/platform/shell_test_support.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QListView>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>

using namespace shell_test;

namespace {

QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

bool near(QColor a, QColor b, int tolerance = 24) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(cacheHome.isValid());
    photos = dir.path() + QStringLiteral("/photos");
    other = dir.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(photos));
    ASSERT_TRUE(QDir().mkpath(other));
  }
  void TearDown() override { ::chmod(QFile::encodeName(photos).constData(), 0755); }

  QString cacheFile() const { return photos + QStringLiteral("/kxpxlum.tnc"); }

  // Requests every path and waits until all have arrived.
  static void makeAll(ThumbnailProvider& p, const QStringList& paths) {
    p.request(paths);
    ASSERT_TRUE(waitFor([&] { return p.pendingCount() == 0; })) << "thumbnails did not arrive";
  }

  void setProviderCached(ThumbnailProvider& p) {
    p.setFreedesktopRoot(cacheHome.path());
    p.setAutoLoad(true);
    p.setAutoSave(true);
  }

  QTemporaryDir dir;
  QTemporaryDir cacheHome;
  QString photos, other;
};

TEST(JpegThumbnailDecoder, PicksTheLargestReductionThatStillCoversTheTile) {
  struct Case {
    QSize image, fit;
    int denom;
  } cases[] = {
      {{4000, 3000}, {128, 128}, 8}, {{1024, 768}, {128, 128}, 8}, {{1000, 750}, {128, 128}, 4},
      {{512, 384}, {128, 128}, 4},   {{300, 200}, {128, 128}, 2},  {{200, 150}, {128, 128}, 1},
      {{100, 80}, {128, 128}, 1},    {{4000, 3000}, {}, 1},        {{4000, 100}, {128, 128}, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(jpegScaleDenominator(c.image, c.fit), c.denom) << c.image.width() << "x" << c.image.height();
}

TEST_F(ThumbnailTest, JpegAndPngThumbnailsKeepTheImageSize) {
  const QString jpg = makeImage(photos, QStringLiteral("a.jpg"), {1600, 1200}, Qt::red);
  const QString png = makeImage(photos, QStringLiteral("b.png"), {300, 600}, Qt::blue);
  const QString bmp = makeImage(photos, QStringLiteral("c.bmp"), {64, 32}, Qt::green);
  QSize size;
  QImage t = makeThumbnail(jpg, {128, 128}, &size);
  EXPECT_EQ(size, QSize(1600, 1200));
  EXPECT_EQ(t.size(), QSize(128, 96));
  EXPECT_TRUE(near(centre(t), Qt::red));
  t = makeThumbnail(png, {128, 128}, &size);
  EXPECT_EQ(size, QSize(300, 600));
  EXPECT_EQ(t.size(), QSize(64, 128));
  t = makeThumbnail(bmp, {128, 128}, &size);
  EXPECT_EQ(size, QSize(64, 32));
  EXPECT_EQ(t.size(), QSize(64, 32));  // never enlarged

  ThumbnailProvider p;
  p.setFreedesktopFallback(false);
  p.setFolder(photos);
  makeAll(p, {jpg, png});
  EXPECT_EQ(p.state(jpg), ThumbnailProvider::State::Ready);
  EXPECT_EQ(p.imageSize(jpg), QSize(1600, 1200));
  EXPECT_EQ(p.imageSize(png), QSize(300, 600));
  EXPECT_TRUE(near(centre(p.thumbnail(png)), Qt::blue));
  EXPECT_FALSE(QFile::exists(cacheFile()));  // AutoSave is off by default
}

TEST_F(ThumbnailTest, UnreadablePhotosGetThePlaceholderState) {
  const QString good = makeImage(photos, QStringLiteral("good.jpg"), {400, 300}, Qt::red);
  QFile f(good);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  const QString truncated = photos + QStringLiteral("/truncated.jpg");
  const QString garbage = photos + QStringLiteral("/garbage.jpg");
  const QString header = photos + QStringLiteral("/header.jpg");
  touch(truncated, bytes.left(bytes.size() / 2));
  touch(garbage, QByteArray(5000, 'x'));
  touch(header, bytes.left(30));
  // A JPEG that claims 65000 x 65000 pixels is refused before anything is allocated.
  QByteArray huge = bytes;
  const int sof = huge.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  huge[sof + 5] = char(0xFD); huge[sof + 6] = char(0xE8);
  huge[sof + 7] = char(0xFD); huge[sof + 8] = char(0xE8);
  const QString bomb = photos + QStringLiteral("/bomb.jpg");
  touch(bomb, huge);

  QImage out;
  QSize size;
  QString error;
  EXPECT_FALSE(decodeJpegThumbnail(garbage, {128, 128}, &out, &size, &error));
  EXPECT_FALSE(decodeJpegThumbnail(header, {128, 128}, &out, &size, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(decodeJpegThumbnail(bomb, {128, 128}, &out, &size, &error));
  EXPECT_TRUE(out.isNull());

  ThumbnailProvider p;
  p.setFreedesktopFallback(false);
  p.setFolder(photos);
  makeAll(p, {truncated, garbage, header, bomb, photos + QStringLiteral("/gone.jpg")});
  EXPECT_EQ(p.state(garbage), ThumbnailProvider::State::Failed);
  EXPECT_EQ(p.state(header), ThumbnailProvider::State::Failed);
  EXPECT_EQ(p.state(bomb), ThumbnailProvider::State::Failed);
  EXPECT_EQ(p.state(photos + QStringLiteral("/gone.jpg")), ThumbnailProvider::State::Failed);
  // A truncated photo still shows what could be read.
  EXPECT_EQ(p.state(truncated), ThumbnailProvider::State::Ready);
}

// A progressive file claiming 9000 x 9000 pixels needs the whole
// coefficient buffer (486 MB) even for a thumbnail, and its data, a few
// bytes or 263 KB, cannot fill the frame: refused at once, within a small
// part of that memory (measured in a child). A FIFO named like a photo
// never blocks the thumbnail thread.
TEST_F(ThumbnailTest, HostileHeadersAndFifosAreAnsweredAtOnce) {
  for (const size_t dataBytes : {size_t(32), size_t(263 * 1024)}) {
    SCOPED_TRACE(dataBytes);
    const hostile::Bytes bytes = hostile::ProgressiveJpeg(9000, 9000, dataBytes);
    const QString bomb = photos + QStringLiteral("/progressive.jpg");
    touch(bomb, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const Outcome o = runInChild(
        [&] {
          QImage out;
          QSize size;
          QString error;
          const bool decoded = decodeJpegThumbnail(bomb, {128, 128}, &out, &size, &error);
          QString madeError;
          const bool made = !makeThumbnail(bomb, {128, 128}, &size, &madeError).isNull();
          return std::string(decoded ? "decoded" : "refused") + (made ? " made" : " placeholder") + ": " +
                 error.toStdString();
        },
        60);
    ASSERT_TRUE(o.Finished) << "no answer";
    EXPECT_EQ(o.Result, "refused placeholder: image of 9000x9000 pixels needs too much memory");
    EXPECT_LT(o.CpuSeconds, 1.0) << o.Result;
    EXPECT_LT(o.PeakGrowthKb, 200 * 1024) << o.Result;
    std::printf("  thumbnail of 9000 x 9000 with %zu bytes of data: %.3f s cpu, %.3f s wall, %ld kB\n", dataBytes,
                o.CpuSeconds, o.WallSeconds, o.PeakGrowthKb);
  }
  const QString fifo = photos + QStringLiteral("/x.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QElapsedTimer timer;
  timer.start();
  QSize size;
  QString error;
  EXPECT_TRUE(makeThumbnail(fifo, {128, 128}, &size, &error).isNull());
  EXPECT_LT(timer.elapsed(), 1000);
}

// A progressive photo whose last refinement scan repeats 990 times costs a
// thumbnail a thousand passes over its blocks, decoded small or not: it is
// refused as damaged within what a few decodes of its size cost, and the
// same photo without the repeats gets its thumbnail.
TEST_F(ThumbnailTest, AScanRepeatedOverAndOverIsRefusedInAFewDecodesTime) {
  const hostile::Bytes sound = hostile::ProgressiveGrayJpeg(4000, 4000);
  const hostile::Bytes repeated = hostile::RepeatLastScan(sound, 990);
  const QString soundFile = photos + QStringLiteral("/sound.jpg"), repeatedFile = photos + QStringLiteral("/scans.jpg");
  touch(soundFile, QByteArray(reinterpret_cast<const char*>(sound.data()), qsizetype(sound.size())));
  touch(repeatedFile, QByteArray(reinterpret_cast<const char*>(repeated.data()), qsizetype(repeated.size())));
  QImage out;
  QSize size;
  QString error;
  // Counted in this thread's processor time, which the decode spends.
  const qint64 start = ThreadCpuMs();
  ASSERT_TRUE(decodeJpegThumbnail(soundFile, {128, 128}, &out, &size, &error)) << error.toStdString();
  EXPECT_EQ(out.size(), QSize(500, 500));  // decoded at 1/8
  const qint64 soundMs = ThreadCpuMs() - start;
  EXPECT_FALSE(decodeJpegThumbnail(repeatedFile, {128, 128}, &out, &size, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("damaged"))) << error.toStdString();
  EXPECT_EQ(size, QSize(4000, 4000));
  EXPECT_TRUE(out.isNull());
  const qint64 repeatedMs = ThreadCpuMs() - start - soundMs;
  std::printf("  thumbnail of the sound photo %lld ms, of the repeated scans %lld ms\n", soundMs, repeatedMs);
  EXPECT_LT(repeatedMs, 1000);
}

// The thumbnail decoder answers to the image library's one cap: a photo the
// library could not hold at full size gets no thumbnail, however small.
TEST_F(ThumbnailTest, TheLibrarysCapBoundsEveryThumbnail) {
  const QString jpg = makeImage(photos, QStringLiteral("big.jpg"), {1600, 1200}, Qt::red);
  const uint64_t cap = MaxImageBytes();
  QImage out;
  QSize size;
  QString error;
  SetMaxImageBytes(uint64_t(4) << 20);  // below 1600 x 1200 x 3 bytes
  EXPECT_FALSE(decodeJpegThumbnail(jpg, {128, 128}, &out, &size, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
  EXPECT_EQ(size, QSize(1600, 1200));
  EXPECT_TRUE(out.isNull());
  SetMaxImageBytes(uint64_t(6) << 20);  // the photo fits, a full-size decode (4 bytes a pixel) would not
  EXPECT_TRUE(decodeJpegThumbnail(jpg, {128, 128}, &out, &size, &error)) << error.toStdString();
  EXPECT_FALSE(decodeJpegThumbnail(jpg, QSize(), &out, &size, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("too much memory"))) << error.toStdString();
  SetMaxImageBytes(cap);
  ASSERT_TRUE(decodeJpegThumbnail(jpg, {128, 128}, &out, &size, &error)) << error.toStdString();
  EXPECT_TRUE(near(centre(out), Qt::red));
  EXPECT_EQ(out.size(), QSize(200, 150));  // decoded at 1/8
}

TEST_F(ThumbnailTest, DecoderHookServesEveryFormatButJpeg) {
  const QString jpg = makeImage(photos, QStringLiteral("a.jpg"), {200, 100}, Qt::red);
  const QString pcx = photos + QStringLiteral("/b.pcx");
  touch(pcx, "not really a pcx");
  QStringList asked;
  setThumbnailDecoderHook([&](const QString& path, QSize, QSize& imageSize) {
    asked << QFileInfo(path).fileName();
    imageSize = QSize(640, 480);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    return image;
  });
  QSize size;
  const QImage t = makeThumbnail(pcx, {128, 128}, &size);
  makeThumbnail(jpg, {128, 128}, &size);
  setThumbnailDecoderHook({});
  EXPECT_EQ(asked, QStringList{"b.pcx"});
  EXPECT_TRUE(near(centre(t), Qt::yellow));
  // A hook that throws gives the placeholder, never an error box.
  setThumbnailDecoderHook([](const QString&, QSize, QSize&) -> QImage { throw std::runtime_error("bad"); });
  EXPECT_TRUE(makeThumbnail(pcx, {128, 128}, &size).isNull());
  setThumbnailDecoderHook({});
}

TEST_F(ThumbnailTest, CacheFileIsWrittenOnLeavingAndReadOnEntering) {
  const QString a = makeImage(photos, QStringLiteral("a.bmp"), {320, 240}, Qt::red);
  const QString b = makeImage(photos, QStringLiteral("b.png"), {100, 200}, Qt::blue);
  {
    ThumbnailProvider p;
    setProviderCached(p);
    p.setFolder(photos);
    makeAll(p, {a, b});
    p.setFolder(other);  // leaving writes the cache
  }
  ASSERT_TRUE(QFile::exists(cacheFile()));
  ThumbnailCacheRecords records;
  ASSERT_TRUE(ThumbnailCacheFile::read(cacheFile(), {128, 128}, &records));
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records.value(QStringLiteral("a.bmp")).imageSize, QSize(320, 240));
  EXPECT_TRUE(records.value(QStringLiteral("a.bmp")).matches(QFileInfo(a).size(), 0) == false);
  EXPECT_FALSE(ThumbnailCacheFile::read(cacheFile(), {256, 256}, &records));  // other tile size

  // Entering reads it: the image sizes are known before any thumbnail is made,
  // and a photo that cannot be decoded any more still shows its cached thumbnail.
  setThumbnailDecoderHook([](const QString&, QSize, QSize&) { return QImage(); });
  ThumbnailProvider p;
  setProviderCached(p);
  p.setFolder(photos);
  EXPECT_EQ(p.imageSize(b), QSize(100, 200));
  makeAll(p, {a, b});
  setThumbnailDecoderHook({});
  EXPECT_EQ(p.state(a), ThumbnailProvider::State::Ready);
  EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::red));
  EXPECT_EQ(p.imageSize(a), QSize(320, 240));
}

TEST_F(ThumbnailTest, ForeignOrDamagedCacheFileIsIgnoredAndReplaced) {
  const QString a = makeImage(photos, QStringLiteral("a.png"), {50, 50}, Qt::red);
  {
    ThumbnailProvider p;
    setProviderCached(p);
    p.setFolder(photos);
    makeAll(p, {a});
    p.setFolder(QString());
  }
  QFile f(cacheFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  f.close();
  QByteArray flipped = good;
  flipped[flipped.size() - 3] = char(flipped[flipped.size() - 3] ^ 0x55);
  QByteArray hugeClaim = good;
  for (int i = 24; i < 32; ++i) hugeClaim[i] = char(0xFF);  // announced payload size
  const QByteArray variants[] = {QByteArray("this is somebody else's file"), good.left(good.size() / 2),
                                 flipped, hugeClaim, QByteArray()};
  for (const QByteArray& bad : variants) {
    touch(cacheFile(), bad);
    ThumbnailCacheRecords records;
    EXPECT_FALSE(ThumbnailCacheFile::read(cacheFile(), {128, 128}, &records));
    EXPECT_TRUE(records.isEmpty());
    ThumbnailProvider p;
    setProviderCached(p);
    p.setFolder(photos);
    makeAll(p, {a});
    EXPECT_EQ(p.state(a), ThumbnailProvider::State::Ready);
    p.setFolder(QString());
    EXPECT_TRUE(ThumbnailCacheFile::read(cacheFile(), {128, 128}, &records));  // replaced
    EXPECT_EQ(records.size(), 1);
  }
}

TEST_F(ThumbnailTest, NoCacheFileIsWrittenInAReadOnlyFolder) {
  const QString a = makeImage(photos, QStringLiteral("a.png"), {50, 50}, Qt::red);
  ASSERT_EQ(::chmod(QFile::encodeName(photos).constData(), 0555), 0);
  EXPECT_FALSE(ThumbnailProvider::isFolderWritable(photos));
  {
    ThumbnailProvider p;
    setProviderCached(p);
    p.setFolder(photos);
    makeAll(p, {a});
    EXPECT_FALSE(p.saveCacheFile());
    p.setFolder(other);
  }
  ::chmod(QFile::encodeName(photos).constData(), 0755);
  EXPECT_FALSE(QFile::exists(cacheFile()));
  EXPECT_EQ(QDir(photos).entryList(QDir::Files | QDir::Hidden), QStringList{"a.png"});
}

TEST_F(ThumbnailTest, ReextractSeesAPhotoChangedWithItsTimeRestored) {
  // Same pixel count, so the BMP keeps its size; the time is set back afterwards.
  const QString a = makeImage(photos, QStringLiteral("a.bmp"), {64, 48}, Qt::red);
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &before), 0);
  ThumbnailProvider p;
  setProviderCached(p);
  p.setFolder(photos);
  makeAll(p, {a});
  EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::red));
  EXPECT_TRUE(p.saveCacheFile());
  // File managers do not show it, as they do not show the catalogue.
  EXPECT_TRUE(IsMarkedHidden(cacheFile()));

  makeImage(photos, QStringLiteral("a.bmp"), {64, 48}, Qt::blue);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);

  p.reloadCacheFile();  // size and time match: the stored thumbnail is taken
  makeAll(p, {a});
  EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::red));

  p.reextract(a);
  ASSERT_TRUE(waitFor([&] { return p.pendingCount() == 0; }));
  EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::blue));
  p.reloadCacheFile();  // the fresh thumbnail wins over the file's older entry
  makeAll(p, {a});
  EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::blue));
  p.setFolder(other);
  ThumbnailProvider q;
  setProviderCached(q);
  q.setFolder(photos);
  makeAll(q, {a});
  EXPECT_TRUE(near(centre(q.thumbnail(a)), Qt::blue));
}

TEST_F(ThumbnailTest, AReloadRightAfterAReextractKeepsItAndTheOtherThumbnails) {
  // The batch reloads the cache file right after each re-extraction, before
  // the worker is done; neither store may hand back the stale picture then.
  for (const bool folderCache : {false, true}) {
    SCOPED_TRACE(folderCache ? "cache file" : "freedesktop");
    const QString a = makeImage(photos, QStringLiteral("a.bmp"), {64, 48}, Qt::red);
    const QString b = makeImage(photos, QStringLiteral("b.bmp"), {64, 48}, Qt::red);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &before), 0);
    QTemporaryDir shared;
    ThumbnailProvider p;
    p.setFreedesktopRoot(shared.path());
    p.setAutoLoad(folderCache);
    p.setAutoSave(folderCache);
    p.setFolder(photos);
    makeAll(p, {a, b});
    if (folderCache) {
      EXPECT_TRUE(p.saveCacheFile());
    }

    makeImage(photos, QStringLiteral("a.bmp"), {64, 48}, Qt::blue);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(a).constData(), times, 0), 0);
    p.reextract(a);
    p.reloadCacheFile();
    EXPECT_EQ(p.state(b), ThumbnailProvider::State::Ready) << "made here, so kept in memory";
    makeAll(p, {a, b});
    EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::blue));
    EXPECT_TRUE(near(centre(p.thumbnail(b)), Qt::red));
    // The folder's watcher forgets it once more: the store now holds the fresh one.
    p.invalidate(a);
    makeAll(p, {a});
    EXPECT_TRUE(near(centre(p.thumbnail(a)), Qt::blue));
    p.setFolder(QString());
    QFile::remove(cacheFile());
  }
}

TEST_F(ThumbnailTest, ResetFolderExtractsEverythingAgain) {
  const QString a = makeImage(photos, QStringLiteral("a.bmp"), {64, 48}, Qt::red);
  ThumbnailProvider p;
  setProviderCached(p);
  p.setFolder(photos);
  makeAll(p, {a});
  QStringList decoded;
  setThumbnailDecoderHook([&](const QString& path, QSize fit, QSize& size) {
    decoded << path;
    return decodeThumbnailWithImageReader(path, fit, size);
  });
  p.resetFolder();
  EXPECT_EQ(p.state(a), ThumbnailProvider::State::Unknown);
  makeAll(p, {a});
  setThumbnailDecoderHook({});
  EXPECT_EQ(decoded, QStringList{a});
  EXPECT_TRUE(QFile::exists(cacheFile()) == false);  // nothing saved before leaving
}

TEST_F(ThumbnailTest, FreedesktopStoreServesWhenTheFolderCacheIsOff) {
  const QString a = makeImage(photos, QStringLiteral("a.png"), {400, 200}, Qt::red);
  FreedesktopThumbnailStore store(cacheHome.path());
  const QString thumb = store.thumbnailPath(a, 128);
  EXPECT_TRUE(thumb.endsWith(QString::fromLatin1(
      QCryptographicHash::hash(QUrl::fromLocalFile(a).toEncoded(), QCryptographicHash::Md5).toHex() + ".png")));
  EXPECT_TRUE(thumb.contains(QStringLiteral("/normal/")));
  {
    ThumbnailProvider p;
    p.setFreedesktopRoot(cacheHome.path());
    p.setFolder(photos);
    makeAll(p, {a});
  }
  ASSERT_TRUE(QFile::exists(thumb));
  EXPECT_FALSE(QFile::exists(cacheFile()));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(thumb).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(thumb).path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  QFile file(thumb);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  EXPECT_TRUE(png.contains(QByteArray("tEXtThumb::URI\0", 15) + QUrl::fromLocalFile(a).toEncoded()));
  EXPECT_EQ(QImage::fromData(png).size(), QSize(128, 64));
  QFileInfo info(a);
  EXPECT_TRUE(png.contains(QByteArray("tEXtThumb::MTime\0", 17) + QByteArray::number(info.lastModified().toSecsSinceEpoch())));

  QSize size;
  const qint64 mtime = info.lastModified().toSecsSinceEpoch();
  EXPECT_FALSE(store.lookup(a, mtime, info.size(), 128, &size).isNull());
  EXPECT_EQ(size, QSize(400, 200));
  // A changed last-write time makes the stored thumbnail stale, and so does
  // a changed size under the same time (a photo turned in place keeps it).
  EXPECT_TRUE(store.lookup(a, mtime + 1, info.size(), 128, &size).isNull());
  EXPECT_TRUE(store.lookup(a, mtime, info.size() + 1, 128, &size).isNull());
}

TEST_F(ThumbnailTest, PrioritizeCancelsWhatScrolledAway) {
  QStringList paths;
  for (int i = 0; i < 40; ++i)
    paths << makeImage(photos, QStringLiteral("p%1.png").arg(i, 2, 10, QLatin1Char('0')), {50, 50}, Qt::red);
  ThumbnailProvider p;
  p.setFreedesktopFallback(false);
  p.setThreadCount(1);
  p.setFolder(photos);
  p.request(paths);
  p.prioritize(paths.mid(30, 3));
  ASSERT_TRUE(waitFor([&] { return p.pendingCount() == 0; }));
  for (int i = 30; i < 33; ++i) EXPECT_EQ(p.state(paths[i]), ThumbnailProvider::State::Ready);
  int unknown = 0;
  for (const QString& path : paths) unknown += p.state(path) == ThumbnailProvider::State::Unknown;
  EXPECT_GE(unknown, 30);  // the rest was cancelled (a few may have been running)
}

TEST(ThumbnailMemory, TheLeastRecentlyShownGoesFirstAndTheKeptTilesStay) {
  QImage tile(32, 32, QImage::Format_RGB32);
  tile.fill(Qt::green);
  const qint64 one = tile.sizeInBytes() + 128;
  ThumbnailCache cache(4 * one, 1000);
  auto add = [&](const QString& path) { cache.insert(path, ThumbnailEntry{tile, QSize(320, 320), 1, 1, false}); };
  for (const char* p : {"a", "b", "c", "d"}) add(QLatin1String(p));
  ASSERT_EQ(cache.count(), 4);
  // a is shown again, so b is now the least recently shown.
  ASSERT_NE(cache.find(QStringLiteral("a")), nullptr);
  add(QStringLiteral("e"));
  EXPECT_FALSE(cache.contains(QStringLiteral("b")));
  EXPECT_TRUE(cache.contains(QStringLiteral("a")));
  EXPECT_EQ(cache.bytes(), 4 * one);

  // Kept tiles stay, also when they alone are over the bound and when they
  // arrive after being named; the rest goes.
  const QStringList kept{"c", "k1", "k2", "k3", "k4", "k5"};
  cache.setKept(kept);
  for (const QString& p : kept.mid(1)) add(p);
  for (const QString& p : kept) EXPECT_TRUE(cache.contains(p)) << p.toStdString();
  EXPECT_EQ(cache.count(), 6);
  EXPECT_FALSE(cache.contains(QStringLiteral("a")) || cache.contains(QStringLiteral("d")) ||
               cache.contains(QStringLiteral("e")));
  // Once they scrolled away the bound holds again, the newest first.
  cache.setKept({QStringLiteral("k1")});
  EXPECT_EQ(cache.bytes(), 4 * one);
  EXPECT_TRUE(cache.contains(QStringLiteral("k1")) && cache.contains(QStringLiteral("k5")) &&
              cache.contains(QStringLiteral("k4")) && cache.contains(QStringLiteral("k3")));
}

// Scrolling through a folder lets the tiles scrolled past leave memory; back
// at the start they are shown again from the desktop's store, not decoded.
TEST_F(ThumbnailTest, ATileScrolledPastLeavesMemoryAndComesBackFromDisk) {
  QStringList paths;
  for (int i = 0; i < 160; ++i)
    paths << makeImage(photos, QStringLiteral("p%1.png").arg(i, 3, 10, QLatin1Char('0')), {48, 48},
                       QColor::fromHsv(i * 2, 200, 200));
  QMutex mutex;
  QHash<QString, int> decoded;
  setThumbnailDecoderHook([&](const QString& path, QSize fit, QSize& size) {
    {
      QMutexLocker lock(&mutex);
      ++decoded[path];
    }
    return decodeThumbnailWithImageReader(path, fit, size);
  });
  ShellFileList list;
  list.setEnumFilter(photoFilter);
  list.thumbnails()->setFreedesktopRoot(cacheHome.path());
  list.thumbnails()->setThreadCount(2);
  const qint64 bound = 20 * (48 * 48 * 4 + 128);
  list.thumbnails()->setMemoryLimit(bound, 1000);
  ShellThumbnailOptions options = list.thumbnailOptions();
  options.tileSize = QSize(48, 48);
  options.spacing = 8;
  list.setThumbnailOptions(options);
  list.resize(420, 300);
  list.setViewStyle(ShellViewStyle::Thumbnails);
  list.show();
  list.browseTo(photos);
  QListView* view = list.listView();
  ThumbnailProvider* thumbs = list.thumbnails();
  auto allShown = [&] {
    const QStringList visible = list.visiblePaths();
    if (visible.isEmpty()) return false;
    for (const QString& p : visible)
      if (thumbs->state(p) != ThumbnailProvider::State::Ready) return false;
    return true;
  };
  // Pixels of the photo's own colour in its tile, as the user sees it.
  auto shownPixels = [&](int row) {
    const QRect r = view->visualRect(list.model()->index(row, 0));
    const QImage shot = view->viewport()->grab(r).toImage();
    const QColor want = QColor::fromHsv(row * 2, 200, 200);
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += near(shot.pixelColor(x, y), want, 6);
    return n;
  };
  ASSERT_TRUE(waitFor(allShown));
  const QString first = paths.front();
  ASSERT_EQ(list.visiblePaths().front(), first);
  // On a scaled screen (the suite runs this at 2 too) a tile holds the
  // screen's pixels, and the same bound in bytes holds fewer of them.
  const qreal dpr = view->viewport()->devicePixelRatioF();
  const qint64 tileBytes = thumbs->thumbnail(first).sizeInBytes() + 128;
  EXPECT_EQ(thumbs->thumbnail(first).width(), qRound(48 * dpr));
  const int seen = int(48 * 40 * dpr * dpr);
  EXPECT_GT(shownPixels(0), seen);
  const int screenful = int(list.visiblePaths().size());
  ASSERT_GT(screenful, 10);
  ASSERT_LT(screenful * 3, paths.size());

  QTest::keyClick(view, Qt::Key_End);
  ASSERT_TRUE(waitFor([&] { return list.visiblePaths().contains(paths.back()) && allShown(); }));
  EXPECT_EQ(thumbs->state(first), ThumbnailProvider::State::Unknown);
  // The bound, beside the tiles on screen and the next screenful (none here).
  EXPECT_LE(thumbs->memoryBytes(), bound + screenful * tileBytes);

  QTest::keyClick(view, Qt::Key_Home);
  ASSERT_TRUE(waitFor([&] { return list.visiblePaths().front() == first && allShown(); }, 3000));
  EXPECT_GT(shownPixels(0), seen);
  setThumbnailDecoderHook({});
  EXPECT_EQ(decoded.value(first), 1);
}

TEST_F(ThumbnailTest, FileListShowsThumbnailsOfTheVisibleTiles) {
  makeImage(photos, QStringLiteral("a.jpg"), {1200, 900}, Qt::red);
  makeImage(photos, QStringLiteral("b.png"), {90, 60}, Qt::blue);
  ShellFileList list;
  list.setEnumFilter(photoFilter);
  list.thumbnails()->setFreedesktopFallback(false);
  list.resize(900, 700);
  list.setViewStyle(ShellViewStyle::Thumbnails);
  list.show();
  list.browseTo(photos);
  const QString a = photos + QStringLiteral("/a.jpg");
  const QString b = photos + QStringLiteral("/b.png");
  ASSERT_TRUE(waitFor([&] {
    return list.thumbnails()->state(a) == ThumbnailProvider::State::Ready &&
           list.thumbnails()->state(b) == ThumbnailProvider::State::Ready;
  }));
  EXPECT_EQ(list.visiblePaths(), (QStringList{a, b}));
  EXPECT_EQ(list.thumbnails()->imageSize(a), QSize(1200, 900));
  EXPECT_EQ(list.thumbnails()->imageSize(b), QSize(90, 60));
  list.grab();  // paints the tiles
}

}  // namespace

// Every orientation a camera writes gives an upright thumbnail: the eight
// orientation examples of the test corpus (and the one without the tag)
// match the upright photo within the error of a JPEG thumbnail.
TEST(JpegThumbnailDecoder, EveryOrientationIsShownUpright) {
  QString folder = QStringLiteral(NPL_TESTDATA_DIR "/photos/exif-orientation-examples");
  if (const char* env = std::getenv("NPL_TESTDATA_DIR"); env && *env)
    folder = QString::fromLocal8Bit(env) + QStringLiteral("/photos/exif-orientation-examples");
  if (!QFileInfo::exists(folder + QStringLiteral("/Landscape_1.jpg"))) GTEST_SKIP() << "orientation examples missing";
  auto thumb = [&](int o, QSize* size) {
    QImage image;
    EXPECT_TRUE(decodeJpegThumbnail(folder + QStringLiteral("/Landscape_%1.jpg").arg(o), {160, 160}, &image, size));
    return image.scaled(160, 106, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  QSize size;
  const QImage upright = thumb(1, &size);
  for (int o = 0; o <= 8; ++o) {
    SCOPED_TRACE(o);
    const QImage t = thumb(o, &size);
    EXPECT_EQ(size, QSize(1800, 1200));  // the photo's size as shown
    double sum = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) {
        const QRgb a = t.pixel(x, y), b = upright.pixel(x, y);
        sum += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
      }
    EXPECT_LT(sum / (3.0 * t.width() * t.height()), 8.0);
  }
}
