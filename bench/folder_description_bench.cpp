// The folder tree's node texts with folder descriptions, without a window.
//
//   folder_description_bench [--nodes N] [--passes P]
//
// Makes N folders (default 2000) in a temporary folder, every second one with
// a "Desktop.ini", and times the text of all N nodes as the tree asks for it
// while painting (removable-media test, cached description, name plus
// " (" + description + ")"): the first pass, which reads every file, and the
// warm passes of later repaints (median of P, default 25). The baseline in
// the same run is the uncached read of every description; the ratio shows
// what the cache saves. The target is a warm pass under 20 ms.
#include "core/folder_description.h"
#include "core/removable_media.h"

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

  const double warmMedian = Median(warm);
  const double uncachedMedian = Median(uncached);
  std::printf("nodes %d (%d with a description file), checksum %lld\n", count, (count + 1) / 2,
              static_cast<long long>(check));
  std::printf("uncached read of every node     %8.2f ms (median of %zu)\n", uncachedMedian, uncached.size());
  std::printf("first pass, cache filled        %8.2f ms\n", firstPass);
  std::printf("warm pass (repaint)             %8.2f ms (median of %d), %.1fx faster than uncached\n", warmMedian,
              passes, uncachedMedian / std::max(warmMedian, 1e-6));
  std::printf("target warm < 20 ms: %s\n", warmMedian < 20.0 ? "met" : "MISSED");
  return warmMedian < 20.0 ? 0 : 2;
}
