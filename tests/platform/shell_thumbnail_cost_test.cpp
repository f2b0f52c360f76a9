// What a thumbnail of a large picture costs beside its decode, each measured
// in a process of its own (tests/platform/thumbnail_probe.cpp): its CPU time,
// its peak memory, and its answer when the address space is short.
#include "tests/test_data.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

struct ProbeResult {
  bool finished = false;
  QString result;  // "WxH" or "placeholder"
  double cpu = 0;
  qint64 peakKb = 0;
  qint64 wallMs = 0;
};

ProbeResult probe(const QStringList& args, int deadlineMs = 60000) {
  ProbeResult r;
  QProcess p;
  QElapsedTimer clock;
  clock.start();
  p.start(QStringLiteral(NPL_THUMBNAIL_PROBE), args);
  r.finished = p.waitForFinished(deadlineMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  r.wallMs = clock.elapsed();
  if (!r.finished) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  const QString out = QString::fromLatin1(p.readAllStandardOutput());
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("result=(\\S+) cpu=(\\S+) peak_kb=(\\d+)")).match(out);
  r.finished = m.hasMatch();
  r.result = m.captured(1);
  r.cpu = m.captured(2).toDouble();
  r.peakKb = m.captured(3).toLongLong();
  return r;
}

// The least CPU time of a few runs and the peak of the first: the machine
// may be busy, a run is never faster than the work it does.
ProbeResult measured(const QStringList& args) {
  ProbeResult best = probe(args);
  for (int i = 0; i < 2 && best.finished; ++i) best.cpu = std::min(best.cpu, probe(args).cpu);
  return best;
}

// A large gray TIFF and a large RGB PNG: the thumbnail takes at most half a
// decode more than the decode, and the memory of the decode and the tile.
// Made through Qt's full-size picture and its smooth scaling they took 40
// times the decode and five times its memory.
TEST(LargePictureThumbnails, CostAboutTheirDecode) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    const char* make;
    const char* name;
    int side;
    QString tile;
  } cases[] = {{"make-gray-tiff", "gray.tif", 8192, QStringLiteral("128x128")},
               {"make-rgb-png", "colour.png", 6000, QStringLiteral("128x128")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
    ASSERT_TRUE(probe({QLatin1String(c.make), file, QString::number(c.side)}).finished);
    const ProbeResult decode = measured({QStringLiteral("decode"), file});
    const ProbeResult thumb = measured({QStringLiteral("thumbnail"), file});
    ASSERT_TRUE(decode.finished && thumb.finished);
    ASSERT_EQ(decode.result, QStringLiteral("%1x%1").arg(c.side));
    EXPECT_EQ(thumb.result, c.tile);
    std::printf("%s: decode %.3f s %lld KB, thumbnail %.3f s %lld KB\n", c.name, decode.cpu,
                static_cast<long long>(decode.peakKb), thumb.cpu, static_cast<long long>(thumb.peakKb));
    EXPECT_LE(thumb.cpu, 1.5 * decode.cpu);
    // The tile and its copies are well below a megabyte; the rest is the
    // rows the average holds at a time.
    EXPECT_LE(thumb.peakKb, decode.peakKb + 6 * 1024);
  }
}

// Fax pages (one G3 page, a G3 file of several pages, a G4 page) under an
// address space of 100 to 200 MB, where the threads of a pool cannot be
// started: each gives its tile (or the placeholder) at once. A smooth
// scaling by Qt waited there for ever for the threads it had asked for.
TEST(LargePictureThumbnails, FaxPagesUnderAShortAddressSpaceAnswerPromptly) {
  NPL_REQUIRE_TESTDATA();
  const std::filesystem::path data = npl_test::testdataDir();
  for (const char* name : {"tiff/libtiffpic/fax2d.tif", "tiff/pillow/total-pages-zero.tif", "tiff/libtiff/testfax4.tiff"})
    for (const char* limitMb : {"100", "120", "150", "200"}) {
      SCOPED_TRACE(std::string(name) + " under " + limitMb + " MB");
      const QString file = QString::fromStdString((data / name).string());
      const ProbeResult r =
          probe({QStringLiteral("thumbnail"), file, QStringLiteral("--limit-mb"), QLatin1String(limitMb)}, 20000);
      ASSERT_TRUE(r.finished) << "no answer within " << r.wallMs << " ms";
      EXPECT_TRUE(r.result == QLatin1String("placeholder") || r.result.contains(QLatin1Char('x')));
      std::printf("%s under %s MB: %s in %lld ms, peak %lld KB\n", name, limitMb, qPrintable(r.result),
                  static_cast<long long>(r.wallMs), static_cast<long long>(r.peakKb));
    }
}

}  // namespace
