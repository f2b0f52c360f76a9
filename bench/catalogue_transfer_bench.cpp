// A move of described photos between two folders: the files alone
// (TFileTransfer) against the files with their records (TPhotoTransfer),
// in the same run, over fresh folders each round.
//   catalogue_transfer_bench [photos=1000] [rounds=5]
// Prints the medians and what the records cost beyond the files; the
// records are to cost no more than the files' own move plus 100 ms.
#include "app/core/catalogue_store.h"
#include "app/core/catalogue_transfer.h"
#include "app/core/file_transfer.h"
#include "platform/db/catalogue_date.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TNoQuestions : TCommandPrompter {
  int ShowMessage(const QString&, const QString&, TMessageKind, TMessageButtons) override { return mrCancel; }
};

QString Name(int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')); }

// Folder "Von" with the photos and a record each, "Nach" with an empty
// catalogue; the paths of the photos.
QStringList Prepare(const QString& root, int photos) {
  QDir(root + "/Von").removeRecursively();
  QDir(root + "/Nach").removeRecursively();
  QDir().mkpath(root + "/Von");
  QDir().mkpath(root + "/Nach");
  const QByteArray content(8192, 'x');
  QStringList paths;
  TCatalogueStore store;
  store.SetCurrentFolder(root + "/Von");
  store.OpenCatalogue(true);
  const double date = DateTimeToCatalogueDate(QDateTime(QDate(2004, 12, 24), QTime(18, 30)));
  store.dbFotos.StartTransaction();
  for (int i = 0; i < photos; ++i) {
    const QString path = root + "/Von/" + Name(i);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
    paths << path;
    store.Add(Name(i), date + i / 1440.0, QStringLiteral("Beschreibung von Foto Nummer %1").arg(i));
  }
  store.dbFotos.Commit();
  store.CloseCatalogue();
  TCatalogueStore target;
  target.SetCurrentFolder(root + "/Nach");
  target.OpenCatalogue(true);
  target.CloseCatalogue();
  return paths;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  QTemporaryDir dir;
  const QString root = dir.path();
  TNoQuestions prompter;
  std::vector<double> files, withRecords;
  for (int round = 0; round < rounds; ++round) {
    QStringList paths = Prepare(root, photos);
    QElapsedTimer t;
    t.start();
    const TTransferResult plain = TFileTransfer(prompter).Transfer(paths, root + "/Nach", TTransferMode::Move);
    files.push_back(t.nsecsElapsed() / 1e6);

    paths = Prepare(root, photos);
    t.restart();
    const TTransferResult carried = TPhotoTransfer(prompter).Transfer(paths, root + "/Nach", TTransferMode::Move);
    withRecords.push_back(t.nsecsElapsed() / 1e6);
    if (plain.Done.size() != photos || carried.Done.size() != photos || !carried.CatalogueErrors.isEmpty()) {
      std::fprintf(stderr, "the transfer failed\n");
      return 1;
    }
  }
  TCatalogueStore check;
  check.SetCurrentFolder(root + "/Nach");
  check.OpenCatalogue(false);
  const int records = check.tblFotos.RecordCount();
  check.CloseCatalogue();

  const double f = Median(files), w = Median(withRecords), records_ms = w - f;
  std::printf("%d photos, %d rounds (medians), %d records in the target\n", photos, rounds, records);
  std::printf("files alone:        %8.1f ms\n", f);
  std::printf("files with records: %8.1f ms\n", w);
  std::printf("records:            %8.1f ms (limit: files + 100 ms = %.1f ms) %s\n", records_ms, f + 100,
              records_ms <= f + 100 ? "ok" : "TOO SLOW");
  std::printf("ratio with records / files alone: %.2f\n", w / f);
  return records == photos ? 0 : 1;
}
