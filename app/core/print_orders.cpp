#include "app/core/print_orders.h"

#include "app/core/capture_date.h"

#include "app/core/catalogue_store.h"
#include "app/core/photo_names.h"
#include "components/kl_utils.h"
#include "platform/db/catalogue_date.h"
#include "platform/db/hidden_file.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_name_text.h"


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

// One entry of a folder, looked at by its bytes: an order folder or a photo
// may have a name that is no UTF-8, which QDir and QFileInfo miss.
struct TEntry {
  QString Name;
  QString Path;
  bool Link = false;  // a symbolic link itself
  bool File = false;  // a regular file, a link followed
  bool Folder = false;  // a folder, a link followed
};

TEntry EntryAt(const QString& Folder, const QString& Name) {
  TEntry e{Name, JoinPath(Folder, Name)};
  const QByteArray native = NativeFileName(e.Path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return e;
  e.Link = S_ISLNK(st.st_mode);
  if (e.Link && ::stat(native.constData(), &st) != 0) return e;
  e.File = S_ISREG(st.st_mode);
  e.Folder = S_ISDIR(st.st_mode);
  return e;
}

// Every entry of Folder, dot names too, in name order.
QList<TEntry> EntriesOf(const QString& Folder) {
  QStringList names = FolderEntryNames(Folder);
  std::sort(names.begin(), names.end());
  QList<TEntry> entries;
  for (const QString& name : names) entries << EntryAt(Folder, name);
  return entries;
}

// A plain file of the folder itself, not reached through a symbolic link.
bool IsOwnPlainFile(const TEntry& Entry) { return Entry.File && !Entry.Link; }

bool RemovePath(const QString& Path) { return ::unlink(NativeFileName(Path).constData()) == 0; }

// Deletes Folder/Name when it is a plain file; no message.
void DeletePlainFile(const QString& Folder, const QString& Name) {
  const TEntry entry = EntryAt(Folder, Name);
  if (IsOwnPlainFile(entry)) RemovePath(entry.Path);
}

// The folder's ".hidden" list goes too when it names nothing but the files
// the clean-up removed (the catalogue marks itself hidden there); a list that
// names anything else is the user's and stays.
void DeleteOwnHiddenList(const QString& Folder) {
  const TEntry entry = EntryAt(Folder, QStringLiteral(".hidden"));
  if (!IsOwnPlainFile(entry) || FileSizeOf(entry.Path) > 4096) return;
  QByteArray content;
  if (!ReadFileBytes(entry.Path, content)) return;
  for (const QByteArray& raw : content.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line != kOrderCatalogue.toUtf8() && line != kOrderThumbCache.toUtf8()) return;
  }
  RemovePath(entry.Path);
}

// True when Folder holds nothing but the catalogue, the thumbnail cache and
// the ".hidden" list (hidden entries of any other name count as the user's).
bool HoldsOnlyOrderLeftovers(const QString& Folder) {
  for (const QString& name : FolderEntryNames(Folder))
    if (name != kOrderCatalogue && name != kOrderThumbCache && name != QLatin1String(".hidden")) return false;
  return true;
}

// True when no hidden item: a dot name or one the folder's ".hidden" lists.
bool IsVisibleEntry(const TEntry& Entry) {
  return !Entry.Name.startsWith(QLatin1Char('.')) && !IsMarkedHidden(Entry.Path);
}

// Makes Folder and every missing folder above it, by their bytes.
bool MakeFolders(const QString& Folder) {
  const QByteArray native = NativeFileName(Folder);
  for (qsizetype at = native.indexOf('/', 1); ; at = native.indexOf('/', at + 1)) {
    const QByteArray part = at < 0 ? native : native.left(at);
    if (!part.isEmpty() && ::mkdir(part.constData(), 0777) != 0 && errno != EEXIST) return false;
    if (at < 0) break;
  }
  return IsFolderPath(Folder);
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
  if (!IsFolderPath(Folder)) return false;
  for (const TEntry& entry : EntriesOf(Folder)) {
    if (!IsVisibleEntry(entry)) continue;
    if (!entry.Folder) return true;
    // Folders alone are no earlier order; a numbered one with a file in it is.
    if (entry.Link || !IsOrderCopiesFolderName(entry.Name)) continue;
    for (const TEntry& inner : EntriesOf(entry.Path))
      if (!inner.Folder && IsVisibleEntry(inner)) return true;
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
  if (!MakeFolders(target))
    return Fail(QStringLiteral("Das Bestellverzeichnis ") + target + QStringLiteral(" kann nicht angelegt werden."),
                base);

  // The names in the target folder, hidden ones included, so no copy ever
  // lands on an existing file; each copy adds its own.
  QStringList taken = FolderEntryNames(target);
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
    struct stat destStat {};
    bool copied = false;
    if (::lstat(NativeFileName(dest).constData(), &destStat) != 0 && errno == ENOENT) {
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
  // Only the numbered sub-folders an order makes, never one reached through a
  // symbolic link; files in the base folder itself are never touched.
  for (const TEntry& entry : EntriesOf(base)) {
    const QString e = entry.Name;
    if (!entry.Folder || entry.Link || !IsOrderCopiesFolderName(e) || !IsVisibleEntry(entry)) continue;
    const QString folder = base + e;
    const QList<TEntry> files = EntriesOf(folder);
    for (const QString& x : PhotoExtensions()) {
      for (const TEntry& file : files) {
        const QString n = file.Name;
        if (!IsOwnPlainFile(file) || !IsOrderCopyName(n, x) || !IsVisibleEntry(file)) continue;
        FMessages.AddMessage(QStringLiteral("Lösche ") + folder + QLatin1Char('/') + n);
        RemovePath(file.Path);
      }
    }
    // The catalogue and the cache belong to the order only when nothing else
    // is left beside them; next to a file of the user's they stay.
    if (HoldsOnlyOrderLeftovers(folder)) {
      DeletePlainFile(folder, kOrderCatalogue);
      DeletePlainFile(folder, kOrderThumbCache);
      DeleteOwnHiddenList(folder);
    }
    ::rmdir(NativeFileName(folder).constData());  // fails, as wanted, while anything is left in it
  }
  RefreshFolders(base);
  return TOrderOutcome::Done;
}
