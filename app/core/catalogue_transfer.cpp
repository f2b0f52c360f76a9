#include "app/core/catalogue_transfer.h"

#include "app/core/catalogue_store.h"
#include "components/kl_utils.h"
#include "base/file_name_text.h"
#include "platform/db/catalogue_collation.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <map>
#include <memory>

namespace {

struct TRecord {
  double DateTime = 0;
  QString Description;
};

// The catalogue of one folder photos come from, open from the start of the
// transfer to its end.
struct TSourceCatalogue {
  std::unique_ptr<TCatalogueStore> Store;
  QHash<QByteArray, TRecord> Records;  // by key
  bool Writable = false;
  bool Departing = false;  // its catalogue notes the move (RecordDeparture)
};

// '"a.jpg", "b.jpg" und 3 weitere'
QString PhotoList(const QStringList& names) {
  constexpr qsizetype shown = 5;
  QStringList quoted;
  for (qsizetype i = 0; i < names.size() && i < shown; ++i) quoted << QLatin1Char('"') + names[i] + QLatin1Char('"');
  QString text = quoted.join(QStringLiteral(", "));
  if (names.size() > shown) text += QStringLiteral(" und %1 weitere").arg(names.size() - shown);
  return text;
}

// A catalogue message ends with a full stop before the next sentence.
QString Sentence(const QString& text) {
  return text.endsWith(u'.') ? text : text + u'.';
}

// 'Der Katalog "…" kann nicht geschrieben werden: Der Datenträger ist voll.'
// The engine's message ends with its reason, after what it was doing.
QString WriteFailure(const QString& catalogue, const CatalogueError& error) {
  return Sentence(QStringLiteral("Der Katalog \"%1\" kann nicht geschrieben werden: %2")
                      .arg(catalogue, error.Message().section(QStringLiteral(": "), -1)));
}

}  // namespace

TPhotoTransfer::TPhotoTransfer(TCommandPrompter& Prompter, TTransferFileSystem* FileSystem)
    : FFiles(Prompter, FileSystem) {}

TTransferResult TPhotoTransfer::Transfer(const QStringList& Sources, const QString& Folder, TTransferMode Mode) {
  TTransferPlan plan = FFiles.Plan(Sources, Folder);
  if (plan.Steps.isEmpty()) return FFiles.Carry(plan, Mode);
  const QString folder = QDir::cleanPath(Folder);
  const bool move = Mode == TTransferMode::Move;
  QStringList errors;
  const TCatalogueTransferBatch batch;

  // The records of the photos, each source catalogue read once; one that
  // cannot be read carries nothing and stays as it is.
  std::map<QString, TSourceCatalogue> sources;
  QHash<QString, TCatalogueArrival> arrivals;  // by the step's source
  QList<TCatalogueArrival> recorded;
  for (const TTransferStep& step : plan.Steps) {
    const QString path = QDir::cleanPath(step.Source);
    TSourceCatalogue& source = sources[QFileInfo(path).absolutePath()];
    if (!source.Store) {
      source.Store = std::make_unique<TCatalogueStore>();
      TCatalogueStore& store = *source.Store;
      store.SetCurrentFolder(QFileInfo(path).absolutePath());
      try {
        if (PathExists(store.GetCatalogueFileName()) && store.OpenCatalogue(false)) {
          source.Writable = !store.IsReadOnly();
          for (const CatalogueTable::Row& row : store.tblFotos.ReadAll())
            source.Records.insert(CatalogueSortKey(row[0].toString()), {row[1].toDouble(), row[2].toString()});
        }
      } catch (const CatalogueError& error) {
        errors << error.Message();
        store.CloseCatalogue();
        source.Records.clear();
      }
    }
    const auto record = source.Records.constFind(CatalogueSortKey(BareFileName(path)));
    if (record == source.Records.constEnd()) continue;
    TCatalogueArrival arrival;
    arrival.Name = BareFileName(step.Target);
    arrival.Clash = BareFileName(step.Clash);
    arrival.FileId = CatalogueFileId(path);
    arrival.Signature = CatalogueFileSignature(path);
    // Without leave to replace, no rename replaces anything there.
    if (step.Replace) arrival.ReplacedId = CatalogueFileId(step.Clash.isEmpty() ? step.Target : step.Clash);
    arrival.DateTime = record->DateTime;
    arrival.Description = record->Description;
    if (move) arrival.Source = path;
    arrivals.insert(step.Source, arrival);
    recorded << arrival;
  }

  // The target records what is about to arrive, before anything moves.
  TCatalogueStore target;
  target.SetCurrentFolder(folder);
  QString refusal;
  bool open = false;
  try {
    open = target.OpenCatalogue(true);
  } catch (const CatalogueError& error) {
    refusal = error.Message();  // a damaged file, or another program's
  }
  if (!open && refusal.isEmpty()) {
    refusal = !target.CreationError().isEmpty()
                  ? target.CreationError()
                  : QStringLiteral("Der Katalog \"%1\" kann nicht angelegt werden").arg(CatalogueFileNameIn(folder));
  } else if (open && target.IsReadOnly()) {
    refusal = QStringLiteral("Der Katalog \"%1\" ist schreibgeschützt").arg(target.GetCatalogueFileName());
  } else if (open && !recorded.isEmpty()) {
    try {
      target.RecordArrivals(batch.Id(), recorded);
    } catch (const CatalogueError& error) {
      refusal = WriteFailure(target.GetCatalogueFileName(), error);
    }
  }
  const bool follow = refusal.isEmpty() && !recorded.isEmpty();
  if (!refusal.isEmpty() && !recorded.isEmpty() && move) {
    // Their records could not follow: those photos stay with them, the
    // others go.
    QList<TTransferStep> going;
    QStringList refused, names;
    for (const TTransferStep& step : plan.Steps) {
      if (!arrivals.contains(step.Source)) {
        going << step;
        continue;
      }
      refused << step.Source;
      names << QFileInfo(step.Source).fileName();
    }
    plan.Steps = going;
    errors << Sentence(refusal) +
                  (names.size() == 1
                       ? QStringLiteral(" Das Foto %1 wurde deshalb nicht verschoben; es behält seine Beschreibung.")
                       : QStringLiteral(" Die Fotos %1 wurden deshalb nicht verschoben; sie behalten ihre Beschreibungen."))
                      .arg(PhotoList(names));
    TTransferResult result = FFiles.Carry(plan, Mode);
    result.Failed << refused;
    result.CatalogueErrors = errors;
    return result;
  }
  // A source whose photos go notes where they go, so that its own open
  // finishes a move cut off as well; without the note the target's does.
  if (follow && move) {
    for (auto& [path, source] : sources) {
      if (!source.Writable) continue;
      bool carried = false;
      for (const TTransferStep& step : plan.Steps)
        carried = carried || (arrivals.contains(step.Source) &&
                              QFileInfo(QDir::cleanPath(step.Source)).absolutePath() == path);
      if (!carried) continue;
      try {
        source.Store->RecordDeparture(batch.Id(), folder);
        source.Departing = true;
      } catch (const CatalogueError&) {
        // the target's intents still finish the move
      }
    }
  }
  Reached(TTransferStage::IntentsRecorded);

  TTransferResult result = FFiles.Carry(plan, Mode);
  Reached(TTransferStage::FilesCarried);
  if (!refusal.isEmpty() && !recorded.isEmpty()) {
    QStringList copied;
    for (const TTransferredFile& file : result.Done)
      if (arrivals.contains(file.Source)) copied << QFileInfo(file.Target).fileName();
    if (!copied.isEmpty())
      errors << Sentence(refusal) +
                    (copied.size() == 1
                         ? QStringLiteral(" Die Kopie %1 hat deshalb keine Beschreibung; das Original behält seine.")
                         : QStringLiteral(" Die Kopien %1 haben deshalb keine Beschreibung; die Originale behalten ihre."))
                        .arg(PhotoList(copied));
  }

  bool written = follow;
  if (follow) {
    QList<TCatalogueArrival> arrived;
    for (const TTransferredFile& file : result.Done) {
      const auto it = arrivals.constFind(file.Source);
      if (it == arrivals.constEnd()) continue;
      TCatalogueArrival arrival = *it;
      arrival.Name = BareFileName(file.Target);
      arrived << arrival;
    }
    try {
      target.FinishArrivals(batch.Id(), arrived);
    } catch (const CatalogueError& error) {
      written = false;
      errors << WriteFailure(target.GetCatalogueFileName(), error) +
                    QStringLiteral(" Die Beschreibungen der übertragenen Fotos sind dort vorgemerkt und werden beim "
                                   "nächsten Öffnen des Ordners übernommen.");
    }
  }
  Reached(TTransferStage::TargetWritten);

  // A source lets a record go only once the target holds it.
  if (written && move) {
    for (auto& [path, source] : sources) {
      if (!source.Writable) continue;
      QStringList left;
      for (const TTransferredFile& file : result.Done)
        if (file.Moved && arrivals.contains(file.Source) &&
            QFileInfo(QDir::cleanPath(file.Source)).absolutePath() == path)
          left << BareFileName(QDir::cleanPath(file.Source));
      if (left.isEmpty()) continue;
      try {
        source.Store->RemoveRecords(left);
      } catch (const CatalogueError&) {
        // They stay until its scan finds their photos gone; the target has them.
      }
    }
  }
  // The target holds what arrived; the notes of the sources are over.
  if (written) {
    for (auto& [path, source] : sources) {
      if (!source.Departing) continue;
      try {
        source.Store->EndDeparture(batch.Id());
      } catch (const CatalogueError&) {
        // a later open finds the target's intents ended and drops it
      }
    }
  }
  result.CatalogueErrors = errors;
  return result;
}
