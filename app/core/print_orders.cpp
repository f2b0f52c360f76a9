#include "app/core/print_orders.h"

#include "app/core/capture_date.h"

#include "app/core/catalogue_store.h"
#include "app/core/photo_names.h"
#include "components/kl_utils.h"
#include "platform/db/catalogue_date.h"
#include "platform/db/hidden_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


namespace order_texts {
const char* const NoSelectionHeadline = "Keine Dateien markiert.";
const char* const NoSelectionText =
    "Markieren Sie zuerst die gewünschten Dateien und wiederholen Sie dann die Aktion.";
const char* const LeftoverHeadline = "Bestellverzeichnis ist nicht leer.";
const char* const ClearHeadline = "Achtung - Dateien werden gelöscht!";
const char* const NoFolderHeadline = "Kein gültiges Bestellverzeichnis.";
const char* const NoCopiesHeadline = "Keine Abzüge bestellt.";
const char* const InputHeadline = "Bestellen von Abzügen";
const char* const InputPrompt = "Geben Sie die gewünschte Anzahl ein.";
const char* const InputLabel = "Anzahl Abzüge";
}  // namespace order_texts

namespace {

const QString kOrderCatalogue = QStringLiteral("kxpxlum.abs");
const QString kOrderThumbCache = QStringLiteral("kxpxlum.tnc");

QString NoFolderText(const QString& Folder) {
  return QStringLiteral("Das Basisbestellverzeichnis \"%1\" ist kein vollständiger Verzeichnisname.\n\n"
                        "Geben Sie auf der Seite \"Bestellen\" der Einstellungen ein Verzeichnis mit "
                        "vollständigem Pfad an und wiederholen Sie dann die Aktion.")
      .arg(Folder);
}

QString NoCopiesText(int Copies) {
  return QStringLiteral("Die Anzahl der Abzüge muss mindestens 1 sein; %1 Abzüge werden nicht bestellt.").arg(Copies);
}

// A plain file of the folder itself, not reached through a symbolic link.
bool IsOwnPlainFile(const QFileInfo& Info) { return Info.isFile() && !Info.isSymLink(); }

// Deletes Folder/Name when it is a plain file; no message.
void DeletePlainFile(const QString& Folder, const QString& Name) {
  const QFileInfo info(JoinPath(Folder, Name));
  if (IsOwnPlainFile(info)) QFile::remove(info.filePath());
}

// The folder's ".hidden" list goes too when it names nothing but the files
// the clean-up removed (the catalogue marks itself hidden there); a list that
// names anything else is the user's and stays.
void DeleteOwnHiddenList(const QString& Folder) {
  const QFileInfo info(JoinPath(Folder, QStringLiteral(".hidden")));
  if (!IsOwnPlainFile(info) || info.size() > 4096) return;
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> lines = file.readAll().split('\n');
  file.close();
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line != kOrderCatalogue.toUtf8() && line != kOrderThumbCache.toUtf8()) return;
  }
  QFile::remove(info.filePath());
}

// True when Folder holds nothing but the catalogue, the thumbnail cache and
// the ".hidden" list (hidden entries of any other name count as the user's).
bool HoldsOnlyOrderLeftovers(const QString& Folder) {
  const QStringList names =
      QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names)
    if (name != kOrderCatalogue && name != kOrderThumbCache && name != QLatin1String(".hidden")) return false;
  return true;
}

// True when no hidden item: a dot name or one the folder's ".hidden" lists.
bool IsVisibleEntry(const QFileInfo& Info) {
  return !Info.fileName().startsWith(QLatin1Char('.')) && !IsMarkedHidden(Info.filePath());
}

}  // namespace

QDateTime FileLastWriteDateTime(const QString& Path) { return PhotoDateTime(0, Path); }

QDateTime TCatalogueOrderDates::CaptureDate(const QString& Name, const QString& Path) {
  // A record never dated (0, or a value before 1900) gives no date; a
  // catalogue that cannot be read counts as none and is reported once.
  double value = 0;
  FStore.GuardCatalogue([&] {
    if (FStore.OpenCatalogue(false) && FStore.Find(Name)) value = FStore.ReadDateTime();
  });
  FStore.CloseCatalogue();
  return PhotoDateTime(value, Path);
}

QString OrderNumberText(int Counter) { return FitToWidth(QString::number(Counter), 4, QLatin1Char('0')); }

QString OrderStampText(const QDateTime& Date) { return Date.toString(QStringLiteral("dd-MM-yyyy_HH-mm")); }

QString OrderedSummaryText(int Count) {
  return FileCountText(Count) + QStringLiteral(" bestellt.");
}

QString OrderingStatusText(int Copies, const QString& Name) {
  return QStringLiteral("Bestelle ") + QString::number(Copies) + QStringLiteral(" mal ") + Name +
         QStringLiteral("...");
}

QString ClearOrdersQuestionText(const QString& Folder) {
  return QStringLiteral("Es werden jetzt alle Dateien einer vorigen Bestellung aus dem Verzeichnis ") + Folder +
         QStringLiteral(" gelöscht.\n\nWollen Sie die Aktion jetzt durchführen?");
}

bool IsOrderCopiesFolderName(const QString& Name) {
  if (Name.isEmpty() || Name.size() > 10 || Name.at(0) == QLatin1Char('0')) return false;
  for (QChar c : Name)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

bool IsOrderCopyName(const QString& Name, const QString& X) {
  // NNNN_dd-mm-yyyy_hh-nn + X: exactly what an order writes, so that a photo
  // of the user's own ("Foto_1.jpg", "2019_urlaub.png") is never taken for one.
  static const QString shape = QStringLiteral("9999_99-99-9999_99-99");
  if (Name.size() != shape.size() + X.size() || !Name.endsWith(X, Qt::CaseInsensitive)) return false;
  for (qsizetype i = 0; i < shape.size(); ++i) {
    const QChar c = Name.at(i);
    if (shape.at(i) == QLatin1Char('9') ? (c < QLatin1Char('0') || c > QLatin1Char('9')) : c != shape.at(i))
      return false;
  }
  return true;
}

bool IsUsableOrderFolder(const QString& Folder) { return !Folder.isEmpty() && QDir::isAbsolutePath(Folder); }

bool OrderFolderHoldsFiles(const QString& Folder) {
  const QDir dir(Folder);
  if (!dir.exists()) return false;
  const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (!IsVisibleEntry(entry)) continue;
    if (!entry.isDir()) return true;
    // Folders alone are no earlier order; a numbered one with a file in it is.
    if (entry.isSymLink() || !IsOrderCopiesFolderName(entry.fileName())) continue;
    const QFileInfoList inner = QDir(entry.filePath()).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : inner)
      if (IsVisibleEntry(file)) return true;
  }
  return false;
}

TPrintOrders::TPrintOrders(TCommandPrompter& Prompter, TCommandProgressSink& Progress, TCommandMessageLog& Messages,
                           TOrderDateSource& Dates, QString& CheckedOrderFolder)
    : FPrompter(Prompter), FProgress(Progress), FMessages(Messages), FDates(Dates),
      FCheckedOrderFolder(CheckedOrderFolder) {}

void TPrintOrders::RefreshFolders(const QString& BaseFolder) {
  if (FRefresh) FRefresh(BaseFolder);
}

TOrderOutcome TPrintOrders::Fail(const QString& Text, const QString& BaseFolder) {
  FProgress.SetProgressPosition(0);
  const QString summary = OrderedSummaryText(FCopied);
  FProgress.SetStatusText(summary);
  FMessages.AddMessage(Text);
  FMessages.AddMessage(summary);
  RefreshFolders(BaseFolder);
  FPrompter.ShowMessage(QString(), Text, mkError, mbsOK);
  return TOrderOutcome::Failed;
}

TOrderOutcome TPrintOrders::OrderSelection(int Copies, const QString& OrderFolder, const QStringList& SelectedPaths) {
  FCopied = 0;
  if (Copies < 1) {
    FPrompter.ShowMessage(QString::fromUtf8(order_texts::NoCopiesHeadline), NoCopiesText(Copies), mkWarning, mbsOK);
    return TOrderOutcome::Refused;
  }
  if (SelectedPaths.isEmpty()) {
    FPrompter.ShowMessage(QString::fromUtf8(order_texts::NoSelectionHeadline),
                          QString::fromUtf8(order_texts::NoSelectionText), mkWarning, mbsOK);
    return TOrderOutcome::Refused;
  }
  if (!IsUsableOrderFolder(OrderFolder)) {
    FPrompter.ShowMessage(QString::fromUtf8(order_texts::NoFolderHeadline), NoFolderText(OrderFolder), mkWarning,
                          mbsOK);
    return TOrderOutcome::Refused;
  }
  const QString base = AddTrailingBackslash(OrderFolder);

  if (base != FCheckedOrderFolder) {
    if (OrderFolderHoldsFiles(base)) {
      const int answer = FPrompter.ShowMessage(
          QString::fromUtf8(order_texts::LeftoverHeadline),
          QStringLiteral("Im Bestellverzeichnis sind noch Dateien und/oder Verzeichnisse einer früheren "
                         "Bestellung vorhanden.\n\nWollen Sie das Verzeichnis zuerst säubern?"),
          mkConfirmation, mbsYesNo);
      if (answer == mrYes) {
        if (FClearCommand)
          FClearCommand();
        else
          ClearOrders(OrderFolder);
      }
    }
    FCheckedOrderFolder = base;
  }

  const QString target = base + QString::number(Copies) + QLatin1Char('/');
  if (!QDir().mkpath(target) || !QFileInfo(target).isDir())
    return Fail(QStringLiteral("Das Bestellverzeichnis ") + target + QStringLiteral(" kann nicht angelegt werden."),
                base);

  // The names in the target folder, hidden ones included, so no copy ever
  // lands on an existing file; each copy adds its own.
  QStringList taken = QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  auto numberTaken = [&taken](const QString& number, const QString& ext) {
    for (const QString& name : taken)
      if (name.size() >= number.size() + ext.size() && name.startsWith(number) &&
          name.endsWith(ext, Qt::CaseInsensitive))
        return true;
    return false;
  };

  const int count = int(SelectedPaths.size());
  FProgress.SetProgressMax(count);
  int counter = 1;
  for (int i = 0; i < count; ++i) {
    const QString& path = SelectedPaths.at(i);
    const QString name = BareFileName(path);
    FProgress.SetStatusText(OrderingStatusText(Copies, name));
    const QString ext = FileExtensionOf(name);

    // Four digits give 10000 numbers; when all are used for this extension
    // the counter would only repeat names, so the order stops instead.
    int tries = 0;
    while (numberTaken(OrderNumberText(counter), ext) && tries < 10000) {
      ++counter;
      ++tries;
    }
    const QString number = OrderNumberText(counter);
    if (numberTaken(number, ext))
      return Fail(QStringLiteral("Im Bestellverzeichnis ") + target +
                      QStringLiteral(" ist keine Bestellnummer für die Endung ") + ext +
                      QStringLiteral(" mehr frei; ") + name + QStringLiteral(" wurde nicht bestellt."),
                  base);

    const QString destName = number + QLatin1Char('_') + OrderStampText(FDates.CaptureDate(name, path)) + ext;
    const QString dest = target + destName;
    const QFileInfo destInfo(dest);
    bool copied = false;
    if (!destInfo.exists() && !destInfo.isSymLink()) {
      TBusyScope busy(FProgress);
      copied = CopyFileReplacing(path, dest);
    }
    if (!copied)
      return Fail(QStringLiteral("Die Datei ") + path + QStringLiteral(" kann nicht nach ") + dest +
                      QStringLiteral(" kopiert werden."),
                  base);
    taken << destName;
    ++FCopied;
    FMessages.AddMessage(name + QStringLiteral(" -> ") + dest);
    FProgress.SetProgressPosition(i + 1);
    ++counter;
  }

  FProgress.SetProgressPosition(0);
  const QString text = OrderedSummaryText(count);
  FProgress.SetStatusText(text);
  FMessages.AddMessage(text);
  RefreshFolders(base);
  return TOrderOutcome::Done;
}

TOrderOutcome TPrintOrders::ClearOrders(const QString& OrderFolder) {
  if (!IsUsableOrderFolder(OrderFolder)) {
    FPrompter.ShowMessage(QString::fromUtf8(order_texts::NoFolderHeadline), NoFolderText(OrderFolder), mkWarning,
                          mbsOK);
    return TOrderOutcome::Refused;
  }
  const int answer = FPrompter.ShowMessage(QString::fromUtf8(order_texts::ClearHeadline),
                                           ClearOrdersQuestionText(OrderFolder), mkWarning, mbsYesNo);
  if (answer != mrYes) return TOrderOutcome::Nothing;

  const QString base = AddTrailingBackslash(OrderFolder);
  const QDir baseDir(base);
  // Only the numbered sub-folders an order makes, never one reached through a
  // symbolic link; files in the base folder itself are never touched.
  const QFileInfoList entries = baseDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    const QString e = entry.fileName();
    if (!entry.isDir() || entry.isSymLink() || !IsOrderCopiesFolderName(e) || !IsVisibleEntry(entry)) continue;
    const QString folder = base + e;
    const QDir sub(folder);
    for (const QString& x : PhotoExtensions()) {
      const QFileInfoList files = sub.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
      for (const QFileInfo& file : files) {
        const QString n = file.fileName();
        if (!IsOwnPlainFile(file) || !IsOrderCopyName(n, x) || !IsVisibleEntry(file)) continue;
        FMessages.AddMessage(QStringLiteral("Lösche ") + folder + QLatin1Char('/') + n);
        QFile::remove(file.filePath());
      }
    }
    // The catalogue and the cache belong to the order only when nothing else
    // is left beside them; next to a file of the user's they stay.
    if (HoldsOnlyOrderLeftovers(folder)) {
      DeletePlainFile(folder, kOrderCatalogue);
      DeletePlainFile(folder, kOrderThumbCache);
      DeleteOwnHiddenList(folder);
    }
    baseDir.rmdir(e);  // fails, as wanted, while anything is left in it
  }
  RefreshFolders(base);
  return TOrderOutcome::Done;
}
