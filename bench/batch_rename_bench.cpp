// The batch rename by mask ("Foto_%n%e", zero fill 4) of a folder of tiny
// photos, each with its catalogue record, against the bare renames of as
// many files in the same run.
//   batch_rename_bench [count]        (default 3000)
// Prints both times, their ratio, the syscalls aside, and the longest time
// the batch went without letting the window handle its events.
#include "app/core/batch_rename.h"
#include "app/core/catalogue_store.h"
#include "base/safe_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct TQuietWindow : TCommandPrompter, TCommandProgressSink, TCommandMessageLog, TRenameFileList {
  QElapsedTimer SincePump;
  qint64 LongestGapMs = 0;
  int Lines = 0;
  int ShowMessage(const QString&, const QString& text, TMessageKind, TMessageButtons) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return 1;
  }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void SetStatusText(const QString&) override {}
  void ProcessPendingEvents() override {
    LongestGapMs = std::max(LongestGapMs, SincePump.restart());
  }
  void ClearMessages() override { Lines = 0; }
  void AddMessage(const QString&) override { ++Lines; }
  void RebuildList() override {}
};

QStringList MakeFiles(const QString& folder, int count) {
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < count; ++i) {
    const QString path = QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::exit(1);
    f.write("\xFF\xD8\xFF\xD9");
    paths << path;
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  QTemporaryDir root;
  if (!root.isValid()) return 1;

  // The baseline: the same number of renames with nothing else.
  const QStringList bare = MakeFiles(root.path() + "/bare", count);
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < count; ++i)
    safe_files::RenameNoReplace(QFile::encodeName(bare[i]).toStdString(),
                                QFile::encodeName(root.path() + QStringLiteral("/bare/Foto_%1.jpg").arg(i + 1, 4, 10, QLatin1Char('0'))).toStdString());
  const double bareSeconds = clock.nsecsElapsed() / 1e9;

  const QString folder = root.path() + "/fotos";
  const QStringList paths = MakeFiles(folder, count);
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  QStringList names;
  for (const QString& p : paths) names << p.section('/', -1);
  store.CatalogueCurrentFolder(names);

  TQuietWindow window;
  TStoreRenameCatalogue catalogue(store);
  TBatchRenamer renamer(window, window, window, catalogue, window);
  clock.restart();
  window.SincePump.start();
  renamer.RenameSelection(paths, {QStringLiteral("Foto_%n%e"), 4, 1});
  const double seconds = clock.nsecsElapsed() / 1e9;
  window.LongestGapMs = std::max(window.LongestGapMs, window.SincePump.elapsed());

  std::printf("%d photos: batch rename %.3f s, bare renames %.3f s, ratio %.1f; longest stretch without events %lld ms; "
              "%d log lines\n",
              count, seconds, bareSeconds, seconds / std::max(bareSeconds, 1e-9),
              static_cast<long long>(window.LongestGapMs), window.Lines);
  return window.Lines == count ? 0 : 1;
}
