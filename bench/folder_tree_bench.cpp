// The folder tree on a folder of many sub-folders, every second one with a
// "Desktop.ini", drawn offscreen with the node texts the main window gives
// (removable-media test, cached description): opening the folder until all
// its sub-folders are in and painted, with the longest stall of the event
// loop across that step (the key press included), and the first End. The baseline in the same run is the same
// tree showing the names alone; the ratios show what the descriptions cost.
// Then the uncached lookup of the description file of every sub-folder.
//
//   folder_tree_bench [--rounds N] [SIZE ...]   (default sizes 500 10000)
#include "app/core/folder_description.h"
#include "app/core/removable_media.h"
#include "platform/shell/shell_folder_tree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double Ms(qint64 ns) { return double(ns) / 1e6; }

// The longest the event loop went without a turn: a timer due at every turn
// records the gaps between its runs, so work done inside a key press (an
// expand that completes there) counts as much as work done later.
class TStallMeter {
 public:
  TStallMeter() {
    FTimer.setInterval(0);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() {
    FClock.start();
    FLast = 0;
    FLongest = 0;
    FTimer.start();
  }
  // Stops the meter; the stretch since the last turn counts too.
  double StopMs() {
    Tick();
    FTimer.stop();
    return Ms(FLongest);
  }

 private:
  void Tick() {
    const qint64 now = FClock.nsecsElapsed();
    FLongest = std::max(FLongest, now - FLast);
    FLast = now;
  }
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0, FLongest = 0;
};

struct TTimes {
  double Open = 0, Stall = 0, End = 0;
  int Asked = 0;
};

// One fresh tree opened on Parent; WithTexts: the main window's node texts.
TTimes Run(const QString& Parent, int Count, bool WithTexts) {
  TFolderDescriptionCache cache;
  TRemovableMedia removable;
  TTimes t;
  ShellFolderTree tree;
  tree.resize(260, 420);
  if (WithTexts)
    tree.setNodeTextHook([&](const QString& path, const QString& text) {
      ++t.Asked;
      if (path.isEmpty() || removable.Contains(path)) return text;
      const QString d = cache.Description(path);
      return d.isEmpty() ? text : text + QStringLiteral(" (") + d + u')';
    });
  tree.show();
  if (!QTest::qWaitForWindowExposed(&tree)) return t;  // no window: nothing measured
  tree.browseTo(Parent);
  QTest::qWait(100);
  // The proxy sorts while the folder fills in: its indexes do not last.
  auto rows = [&] { return tree.model()->rowCount(tree.indexOfPath(Parent)); };
  tree.setFocus();
  QElapsedTimer total, step;
  TStallMeter stall;
  // The meter runs across the whole step: the key press, the filling in and
  // the paints, which come through the event loop as the user's do.
  stall.Start();
  QCoreApplication::processEvents();  // the meter's first turn
  total.start();
  // The user opens the node with "+".
  QTest::keyClick(&tree, Qt::Key_Plus);
  while (rows() < Count && total.elapsed() < 60000) {
    tree.viewport()->update();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  tree.viewport()->update();
  QCoreApplication::processEvents();
  t.Open = Ms(total.nsecsElapsed());
  t.Stall = stall.StopMs();
  // The model sorts and settles in the background; then the first End.
  QTest::qWait(300);
  step.start();
  QTest::keyClick(&tree, Qt::Key_End);
  tree.viewport()->repaint();
  t.End = Ms(step.nsecsElapsed());
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  int rounds = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
    else sizes.push_back(std::max(1, std::atoi(argv[i])));
  }
  if (sizes.empty()) sizes = {500, 10000};

  std::printf("sub-folders  open (names / texts / ratio)   longest stall (names / texts)   first End (names / texts)   "
              "texts asked   uncached lookups\n");
  for (int count : sizes) {
    QTemporaryDir dir;
    const QString parent = dir.path() + QStringLiteral("/Fotos");
    std::vector<QString> folders;
    for (int i = 0; i < count; ++i) {
      const QString path = parent + QStringLiteral("/Ordner %1").arg(i, 5, 10, QLatin1Char('0'));
      QDir().mkpath(path);
      if (i % 2 == 0) {
        QFile f(path + (i % 4 == 0 ? QStringLiteral("/Desktop.ini") : QStringLiteral("/desktop.ini")));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("[.ShellClassInfo]\r\nInfoTip=Urlaub ") + QByteArray::number(i) + "\r\n");
      }
      folders.push_back(path);
    }
    TTimes names{1e30, 1e30, 1e30, 0}, texts{1e30, 1e30, 1e30, 0};
    for (int r = 0; r < rounds; ++r) {
      const TTimes a = Run(parent, count, false), b = Run(parent, count, true);
      names = {std::min(names.Open, a.Open), std::min(names.Stall, a.Stall), std::min(names.End, a.End), 0};
      texts = {std::min(texts.Open, b.Open), std::min(texts.Stall, b.Stall), std::min(texts.End, b.End), b.Asked};
    }
    QElapsedTimer t;
    t.start();
    qsizetype found = 0;
    for (const QString& f : folders) found += FindFolderDescriptionFile(f).size();
    const double lookups = Ms(t.nsecsElapsed());
    std::printf("%10d   %7.1f / %7.1f ms / %5.2f   %7.1f / %7.1f ms              %7.1f / %7.1f ms        %7d   "
                "%7.1f ms (%lld)\n",
                count, names.Open, texts.Open, texts.Open / std::max(names.Open, 1e-3), names.Stall, texts.Stall,
                names.End, texts.End, texts.Asked, lookups, static_cast<long long>(found));
  }
  return 0;
}
