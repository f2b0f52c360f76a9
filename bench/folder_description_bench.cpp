// The folder tree's node texts with folder descriptions, without a window.
//
//   folder_description_bench [--nodes N] [--passes P]
//
// Makes N folders (default 2000) in a temporary folder, every second one with
// a "Desktop.ini", and times the text of all N nodes as the tree asks for it
// while painting (removable-media test, cached description, name plus
// " (" + description + ")"): the first pass, which reads every file, the
// warm passes of later repaints (median of P, default 25), and the passes
// once the recheck interval has passed, when every folder is looked at again.
// The baseline in the same run is the uncached read of every description;
// the ratio shows what the cache saves. The target is a warm pass under 20 ms.
// Then 200 nodes on screen among 500, 5,000 and 10,000 sibling folders: a
// repaint must cost within 2 x its cost among 500.
#include "app/core/folder_description.h"
#include "app/core/removable_media.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Node {
  QString path;
  QString name;
};

double Milliseconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int count = 2000;
  int passes = 25;
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--nodes")) count = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--passes")) passes = std::max(1, std::atoi(argv[++i]));
  }

  QTemporaryDir dir;
  if (!dir.isValid()) {
    std::fprintf(stderr, "no temporary folder\n");
    return 1;
  }
  std::vector<Node> nodes;
  for (int i = 0; i < count; ++i) {
    const QString name = QStringLiteral("Ordner %1").arg(i, 4, 10, QLatin1Char('0'));
    const QString path = dir.path() + u'/' + name;
    QDir().mkpath(path);
    // A few photos beside it, as in a real photo folder.
    for (int k = 0; k < 3; ++k) QFile(path + QStringLiteral("/IMG_%1.JPG").arg(k)).open(QIODevice::WriteOnly);
    if (i % 2 == 0) {
      QFile f(path + (i % 4 == 0 ? QStringLiteral("/Desktop.ini") : QStringLiteral("/desktop.ini")));
      f.open(QIODevice::WriteOnly);
      f.write(QStringLiteral("[.ShellClassInfo]\r\nIconResource=C:\\x.ico,0\r\nInfoTip=Urlaub %1 in K\u00f6ln\r\n")
                  .arg(i)
                  .toLatin1());
    }
    nodes.push_back({path, name});
  }

  TRemovableMedia removable;
  auto nodeText = [&](TFolderDescriptionCache& cache, const Node& n) {
    if (removable.Contains(n.path)) return n.name;
    const QString d = cache.Description(n.path);
    return d.isEmpty() ? n.name : n.name + QStringLiteral(" (") + d + u')';
  };

  // Baseline: every description read from its file, as without a cache.
  std::vector<double> uncached;
  qsizetype check = 0;
  for (int p = 0; p < std::min(passes, 5); ++p) {
    QElapsedTimer t;
    t.start();
    for (const Node& n : nodes) {
      const QString d = ReadFolderDescription(n.path);
      check += (d.isEmpty() ? n.name : n.name + QStringLiteral(" (") + d + u')').size();
    }
    uncached.push_back(Milliseconds(t));
  }

  TFolderDescriptionCache cache;
  QElapsedTimer first;
  first.start();
  for (const Node& n : nodes) check += nodeText(cache, n).size();
  const double firstPass = Milliseconds(first);

  std::vector<double> warm;
  for (int p = 0; p < passes; ++p) {
    QElapsedTimer t;
    t.start();
    for (const Node& n : nodes) check += nodeText(cache, n).size();
    warm.push_back(Milliseconds(t));
  }

  // Every folder looked at again, as on the first repaint after the interval.
  std::vector<double> rechecked;
  {
    TFolderDescriptionCache always(0);
    for (const Node& n : nodes) check += nodeText(always, n).size();
    for (int p = 0; p < std::min(passes, 9); ++p) {
      QElapsedTimer t;
      t.start();
      for (const Node& n : nodes) check += nodeText(always, n).size();
      rechecked.push_back(Milliseconds(t));
    }
  }

  // 200 nodes on screen among folders of growing number.
  struct Screen {
    int folders;
    double repaint, rechecked;
  };
  std::vector<Screen> screens;
  for (int size : {500, 5000, 10000}) {
    QTemporaryDir parent;
    std::vector<Node> siblings;
    for (int i = 0; i < size; ++i) {
      const QString name = QStringLiteral("Ordner %1").arg(i, 5, 10, QLatin1Char('0'));
      const QString path = parent.path() + u'/' + name;
      QDir().mkdir(path);
      if (i % 2 == 0) {
        QFile f(path + QStringLiteral("/Desktop.ini"));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("[.ShellClassInfo]\r\nInfoTip=Urlaub ") + QByteArray::number(i) + "\r\n");
      }
      siblings.push_back({path, name});
    }
    TFolderDescriptionCache warmCache, alwaysCache(0);
    for (const Node& n : siblings) check += nodeText(warmCache, n).size() + nodeText(alwaysCache, n).size();
    const size_t first = size_t(std::max(0, size / 2 - 100));
    auto paint = [&](TFolderDescriptionCache& c) {
      QElapsedTimer t;
      t.start();
      for (size_t i = first; i < std::min(siblings.size(), first + 200); ++i) check += nodeText(c, siblings[i]).size();
      return Milliseconds(t);
    };
    std::vector<double> a, b;
    for (int p = 0; p < 25; ++p) {
      a.push_back(paint(warmCache));
      b.push_back(paint(alwaysCache));
    }
    screens.push_back({size, Median(a), Median(b)});
  }

  const double warmMedian = Median(warm);
  const double uncachedMedian = Median(uncached);
  std::printf("nodes %d (%d with a description file), checksum %lld\n", count, (count + 1) / 2,
              static_cast<long long>(check));
  std::printf("uncached read of every node     %8.2f ms (median of %zu)\n", uncachedMedian, uncached.size());
  std::printf("first pass, cache filled        %8.2f ms\n", firstPass);
  std::printf("warm pass (repaint)             %8.2f ms (median of %d), %.1fx faster than uncached\n", warmMedian,
              passes, uncachedMedian / std::max(warmMedian, 1e-6));
  std::printf("pass with every folder looked at  %8.2f ms (median of %zu, once per %d ms at most)\n",
              Median(rechecked), rechecked.size(), TFolderDescriptionCache::DefaultRecheckMs);
  std::printf("target warm < 20 ms: %s\n", warmMedian < 20.0 ? "met" : "MISSED");
  std::printf("200 nodes on screen among sibling folders:\n");
  std::printf("  folders   repaint    x 500   every folder looked at   x 500\n");
  for (const Screen& sc : screens)
    std::printf("  %7d  %6.3f ms  %6.2f   %8.3f ms              %6.2f\n", sc.folders, sc.repaint,
                sc.repaint / screens.front().repaint, sc.rechecked, sc.rechecked / screens.front().rechecked);
  const double growth = screens.back().repaint / screens.front().repaint;
  const double recheckGrowth = screens.back().rechecked / screens.front().rechecked;
  std::printf("  at %d / at %d: repaint %.2f, looked at %.2f   target: within 2 -> %s\n", screens.back().folders,
              screens.front().folders, growth, recheckGrowth, growth <= 2 && recheckGrowth <= 2 ? "met" : "MISSED");
  return warmMedian < 20.0 && growth <= 2 ? 0 : 2;
}
