// Thumbnails on a scaled screen: made, cached and stored at the screen's
// device pixels and drawn pixel for pixel. The window test runs once at the
// scale the suite starts with and again under QT_SCALE_FACTOR 1.25 and 2
// (see CMakeLists.txt).
#include "platform/shell/freedesktop_thumbnail_store.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/thumbnail_cache_file.h"
#include "platform/shell/thumbnail_decoder.h"
#include "platform/shell/thumbnail_provider.h"
#include "tests/platform/shell_test_support.h"

#include <QFileInfo>
#include <QListView>
#include <QMutex>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace shell_test;

namespace {

// Random colours in square blocks: sharp wherever a block is two device
// pixels or more, so every blur or stretch shows.
QImage blocksPhoto(QSize size, int block) {
  QImage image(size, QImage::Format_RGB32);
  QRandomGenerator random(7);
  for (int by = 0; by < size.height(); by += block)
    for (int bx = 0; bx < size.width(); bx += block) {
      const QRgb c = qRgb(random.bounded(256), random.bounded(256), random.bounded(256));
      for (int y = by; y < qMin(by + block, size.height()); ++y)
        for (int x = bx; x < qMin(bx + block, size.width()); ++x) image.setPixel(x, y, c);
    }
  return image;
}

// Root mean square difference of the channels of want and of shot's pixels
// at (ox, oy), over every step-th pixel.
double rmseAt(const QImage& shot, const QImage& want, int ox, int oy, int step = 1) {
  double sum = 0;
  qint64 n = 0;
  for (int y = 0; y < want.height(); y += step) {
    const auto* s = reinterpret_cast<const QRgb*>(shot.constScanLine(oy + y)) + ox;
    const auto* w = reinterpret_cast<const QRgb*>(want.constScanLine(y));
    for (int x = 0; x < want.width(); x += step) {
      const int dr = qRed(s[x]) - qRed(w[x]), dg = qGreen(s[x]) - qGreen(w[x]), db = qBlue(s[x]) - qBlue(w[x]);
      sum += dr * dr + dg * dg + db * db;
      n += 3;
    }
  }
  return std::sqrt(sum / double(n));
}

// The best match of want anywhere inside area of shot.
double bestMatch(const QImage& shot, const QImage& want, QRect area) {
  area &= shot.rect();
  struct Candidate {
    double score;
    int x, y;
  };
  std::vector<Candidate> candidates;
  for (int y = area.top(); y + want.height() <= area.bottom() + 1; ++y)
    for (int x = area.left(); x + want.width() <= area.right() + 1; ++x)
      candidates.push_back({rmseAt(shot, want, x, y, 5), x, y});
  if (candidates.empty()) return std::numeric_limits<double>::infinity();
  std::partial_sort(candidates.begin(), candidates.begin() + qMin<qsizetype>(4, candidates.size()), candidates.end(),
                    [](const Candidate& a, const Candidate& b) { return a.score < b.score; });
  double best = std::numeric_limits<double>::infinity();
  for (qsizetype i = 0; i < qMin<qsizetype>(4, candidates.size()); ++i)
    best = qMin(best, rmseAt(shot, want, candidates[size_t(i)].x, candidates[size_t(i)].y));
  return best;
}

// What the user sees of a sharp photo's tile against the photo brought to the
// tile's device pixels by Qt's own smooth scaling: a tile made at the tile's
// logical size and stretched to the screen's pixels is far off.
TEST(ThumbnailsAtDevicePixels, ATileShowsThePhotoAtTheScreensOwnPixels) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QImage photo = blocksPhoto({512, 384}, 4);
  const QString path = dir.path() + QStringLiteral("/sharp.png");
  ASSERT_TRUE(photo.save(path));
  ShellFileList list;
  list.setEnumFilter(photoFilter);
  list.thumbnails()->setFreedesktopFallback(false);
  list.resize(500, 400);
  list.setViewStyle(ShellViewStyle::Thumbnails);
  list.show();
  list.browseTo(dir.path());
  QListView* view = list.listView();
  ThumbnailProvider* thumbs = list.thumbnails();
  ASSERT_TRUE(waitFor([&] { return thumbs->state(path) == ThumbnailProvider::State::Ready; }));

  const qreal dpr = view->viewport()->devicePixelRatioF();
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    ASSERT_DOUBLE_EQ(dpr, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  }
  const QSize deviceTile(qRound(128 * dpr), qRound(128 * dpr));
  const QSize device = fittedThumbnailSize(photo.size(), deviceTile);
  EXPECT_EQ(list.thumbnails()->deviceTileSize(), deviceTile);
  const QImage tile = thumbs->thumbnail(path);
  EXPECT_EQ(tile.size(), device);
  EXPECT_DOUBLE_EQ(tile.devicePixelRatio(), dpr);

  const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_DOUBLE_EQ(shot.devicePixelRatio(), dpr);
  const QRect item = view->visualRect(list.model()->index(0, 0));
  const QRect area(QPoint(int(std::floor(item.left() * dpr)), int(std::floor(item.top() * dpr))),
                   QPoint(int(std::ceil((item.right() + 1) * dpr)) - 1, int(std::ceil((item.bottom() + 1) * dpr)) - 1));
  // The tile's frame (one pixel wide, so as wide as the scale, and smoothed
  // at its edge) covers its outer device pixels.
  const int frame = int(std::ceil(dpr)) + 1;
  const QImage reference = photo.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32)
                               .copy(QRect(QPoint(frame, frame), device - QSize(2 * frame, 2 * frame)));
  EXPECT_LT(bestMatch(shot, reference, area.adjusted(-8, -8, 8, 8)), 6.0) << "at scale " << dpr;
}

// The stores keep tiles of the device size: the desktop's cache in the
// smallest of its sizes that holds them, the folder's cache file with the
// device size in its header, so that a file made at another scale (or by a
// build that made tiles at 1 whatever the scale) is made again, not shown
// stretched.
class ThumbnailStoresAtDevicePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    photo = dir.path() + QStringLiteral("/a.png");
    ASSERT_TRUE(blocksPhoto({512, 384}, 4).save(photo));
    setThumbnailDecoderHook([this](const QString& p, QSize fit, QSize& size) {
      {
        QMutexLocker lock(&mutex);
        ++decodes;
      }
      return decodeThumbnailWithImageReader(p, fit, size);
    });
  }
  void TearDown() override { setThumbnailDecoderHook({}); }

  QImage tileAt(ThumbnailProvider& p, qreal dpr) {
    p.setDevicePixelRatio(dpr);
    p.setFolder(dir.path());
    p.request({photo});
    EXPECT_TRUE(waitFor([&] { return p.pendingCount() == 0; }));
    return p.thumbnail(photo);
  }
  int decoded() {
    QMutexLocker lock(&mutex);
    return std::exchange(decodes, 0);
  }

  QTemporaryDir dir;
  QString photo;
  QMutex mutex;
  int decodes = 0;
};

TEST_F(ThumbnailStoresAtDevicePixels, TheDesktopsCacheTakesTheSizeThatHoldsTheTile) {
  struct Case {
    qreal dpr;
    QSize tile;
    int bucket;
    const char* folder;
  } cases[] = {{1, {128, 96}, 128, "/normal/"},    {1.25, {160, 120}, 256, "/large/"},
               {2, {256, 192}, 256, "/large/"},    {3, {384, 288}, 512, "/x-large/"},
               {4.5, {576, 432}, 1024, "/xx-large/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpr);
    QTemporaryDir cacheHome;
    {
      ThumbnailProvider p;
      p.setFreedesktopRoot(cacheHome.path());
      const QImage tile = tileAt(p, c.dpr);
      EXPECT_EQ(tile.size(), c.tile);
      EXPECT_DOUBLE_EQ(tile.devicePixelRatio(), c.dpr);
      EXPECT_DOUBLE_EQ(tile.deviceIndependentSize().width(), c.tile.width() / c.dpr);
    }
    const QString stored = FreedesktopThumbnailStore(cacheHome.path()).thumbnailPath(photo, c.bucket);
    EXPECT_TRUE(stored.contains(QLatin1String(c.folder))) << stored.toStdString();
    const QSize storedSize = QImage(stored).size();
    EXPECT_EQ(storedSize, fittedThumbnailSize({512, 384}, {c.bucket, c.bucket}));
    // A second run takes it from there.
    decoded();
    ThumbnailProvider again;
    again.setFreedesktopRoot(cacheHome.path());
    EXPECT_EQ(tileAt(again, c.dpr).size(), c.tile);
    EXPECT_EQ(decoded(), 0);
  }
}

TEST_F(ThumbnailStoresAtDevicePixels, TheFolderCacheFileIsMadeAgainForAnotherScale) {
  const QString file = dir.path() + QStringLiteral("/kxpxlum.tnc");
  auto cached = [](ThumbnailProvider& p) {
    p.setFreedesktopFallback(false);
    p.setAutoLoad(true);
    p.setAutoSave(true);
  };
  ThumbnailCacheRecords records;
  // A file of tiles made at 1 (as every older build made them): read at 1.
  {
    ThumbnailProvider p;
    cached(p);
    EXPECT_EQ(tileAt(p, 1).size(), QSize(128, 96));
  }
  ASSERT_TRUE(ThumbnailCacheFile::read(file, {128, 128}, &records));
  EXPECT_EQ(decoded(), 1);
  {
    ThumbnailProvider p;
    cached(p);
    EXPECT_EQ(tileAt(p, 1).size(), QSize(128, 96));
    EXPECT_EQ(decoded(), 0);
  }
  // At 2 it is made again at 256 x 192 and replaces the file; then read.
  for (int run = 0; run < 2; ++run) {
    ThumbnailProvider p;
    cached(p);
    const QImage tile = tileAt(p, 2);
    EXPECT_EQ(tile.size(), QSize(256, 192));
    EXPECT_DOUBLE_EQ(tile.devicePixelRatio(), 2.0);
    EXPECT_EQ(decoded(), run == 0 ? 1 : 0);
  }
  EXPECT_FALSE(ThumbnailCacheFile::read(file, {128, 128}, &records));
  ASSERT_TRUE(ThumbnailCacheFile::read(file, {256, 256}, &records));
  EXPECT_EQ(ThumbnailCacheFile::decode(records.value(QStringLiteral("a.png"))).size(), QSize(256, 192));
  // Back at 1 nothing of 256 is shown shrunk by the list: made again.
  ThumbnailProvider p;
  cached(p);
  EXPECT_EQ(tileAt(p, 1).size(), QSize(128, 96));
  EXPECT_EQ(decoded(), 1);
}

}  // namespace
