/*
 * Answers the thumbnail tiles' paint-time questions from an in-memory copy of one folder's
 * catalogue records, keyed by the case-folding sort key of the bare file name. Find reloads that
 * copy when the folder changes, Invalidate was called, or the file's stat stamp (nanosecond
 * modification time, size, inode, device) differs. TileDetails takes the record's date, or else a
 * photo date cached per folder and name, and hands both to BuildTileDetails. BuildTileDetails
 * joins the lines with carriage returns. The record's mutable fields keep the date text and the
 * fitted description, so repeated paints skip formatting and measuring.
 */
#include "app/core/catalogue_details.h"

#include "app/core/capture_date.h"
#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_collation.h"
#include "components/kl_utils.h"
#include "platform/db/catalogue_date.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>
#include "base/file_name_text.h"

namespace {

const QChar kCR = QChar(13);

// A value of 0 means no date, so it gives empty text instead of the formatted day 0.
QString DateText(double value) { return value == 0 ? QString() : CatalogueDateText(value); }

QString ShownDescription(const TCatalogueDetailsRecord& Record, bool ForHint,
                         const std::function<QString(const QString&)>& Fit, quint64 FitKey) {
  // FitKey 0 runs Fit on every call; any other key reuses the stored text until the key changes,
  // e.g. key K1 fits once, later paints with K1 reuse it, and a resize to K2 fits again.
  if (ForHint || !Fit || Record.Description.isEmpty()) return Record.Description;
  if (FitKey == 0) return Fit(Record.Description);
  if (Record.FittedFor != FitKey) {
    Record.FittedDescription = Fit(Record.Description);
    Record.FittedFor = FitKey;
  }
  return Record.FittedDescription;
}

}  // namespace

QString BuildTileDetails(const TCatalogueDetailsRecord* Record, double PhotoDate, const QString& DisplayName,
                         int Width, int Height, bool ForHint,
                         const std::function<QString(const QString&)>& Fit, quint64 FitKey) {
  QString text;
  if (Record && HasCatalogueDate(Record->DateTime)) {
    text = ShownDescription(*Record, ForHint, Fit, FitKey);
    if (!Record->HasDateText) {
      Record->DateText = CatalogueDateText(Record->DateTime);
      Record->HasDateText = true;
    }
    // The description line is always there, even when empty, so the date stays on the second line:
    // "Beach", date, name and 640x480 give four lines.
    text += kCR;
    text += Record->DateText;
  } else {
    // No record, or one without a date yet: the photo's own date.
    if (Record) text = ShownDescription(*Record, ForHint, Fit, FitKey);
    text += kCR;
    text += DateText(PhotoDate);
  }
  text += kCR;
  text += DisplayName;
  // With Width or Height at 0 the text ends after the display name: three lines.
  if (Width > 0 && Height > 0) {
    text += kCR;
    text += QString::number(Width) + QLatin1Char('x') + QString::number(Height);
  }
  return text;
}

TCatalogueDetails::TCatalogueDetails() = default;
TCatalogueDetails::~TCatalogueDetails() = default;

TCatalogueDetails::TStamp TCatalogueDetails::StampOf(const QByteArray& File) {
  TStamp stamp;
  struct stat st {};
  // An empty path or a failing stat gives an all-default stamp; two such stamps compare equal, so
  // an absent catalogue is not reread on every Find.
  if (File.isEmpty() || ::stat(File.constData(), &st) != 0) return stamp;
  stamp.Exists = true;
  stamp.MtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.Size = qint64(st.st_size);
  stamp.Inode = qint64(st.st_ino);
  stamp.Device = qint64(st.st_dev);
  return stamp;
}

// Only the flag drops; the held records stay until the next Find reloads.
void TCatalogueDetails::Invalidate() { FLoaded = false; }

void TCatalogueDetails::Load(const QString& Folder) {
  FRecords.clear();
  FFolder = Folder;
  // Set before the file is looked at, so an absent or unreadable catalogue also counts as loaded
  // and is not retried until its stamp changes.
  FLoaded = true;
  FCatalogueFile = NativeFileName(CatalogueFileNameIn(Folder));
  FStamp = StampOf(FCatalogueFile);
  if (!FStamp.Exists) return;
  ++FLoads;
  try {
    TCatalogueStore store;
    store.SetCurrentFolder(Folder);
    if (!store.OpenCatalogue(false)) return;
    // One statement for all records: a cursor step per record would make the
    // first paint after every change of a big catalogue wait for it.
    FRecords.reserve(store.tblFotos.RecordCount());
    store.tblFotos.ReadEach([&] {
      TCatalogueDetailsRecord record;
      record.FileName = store.ReadFileName();
      record.Description = store.ReadDescription();
      record.DateTime = store.ReadDateTime();
      // QHash::insert replaces, so of two names with one key the later one read wins.
      FRecords.insert(CatalogueSortKey(record.FileName), std::move(record));
    });
    store.CloseCatalogue();
  } catch (const CatalogueError& e) {
    // Painting goes on as if there were no catalogue; the file stays
    // unread until it changes, so the error comes once per change at most.
    FRecords.clear();
    if (FErrorSink) FErrorSink(CatalogueFileNameIn(Folder), e.Message());
  }
}

const TCatalogueDetailsRecord* TCatalogueDetails::Find(const QString& Folder, const QString& Name) {
  // An empty folder answers nullptr without touching what is held.
  if (Folder.isEmpty()) return nullptr;
  // One stat per question is what keeps the held records honest; the
  // catalogue's path is made once per folder, not once per tile.
  if (!FLoaded || Folder != FFolder || !(StampOf(FCatalogueFile) == FStamp)) Load(Folder);
  auto it = FRecords.constFind(CatalogueSortKey(BareFileName(Name)));
  // The pointer goes into FRecords, which the next reload clears.
  return it == FRecords.constEnd() ? nullptr : &it.value();
}

QString TCatalogueDetails::TileDetails(const QString& Folder, const QString& Name, const QString& DisplayName,
                                       qint64 LastWriteNs, int Width, int Height, bool ForHint, const TFit& Fit,
                                       quint64 FitKey) {
  const TCatalogueDetailsRecord* record = Find(Folder, Name);
  double photoDate = 0;
  // The Exif read is skipped whenever the record carries its own date.
  if (!record || !HasCatalogueDate(record->DateTime)) photoDate = PhotoDate(Folder, Name, LastWriteNs);
  return BuildTileDetails(record, photoDate, DisplayName, Width, Height, ForHint, Fit, FitKey);
}

double TCatalogueDetails::PhotoDate(const QString& Folder, const QString& Name, qint64 LastWriteNs) {
  if (Folder != FPhotoDatesFolder) {
    FPhotoDates.clear();
    FPhotoDatesFolder = Folder;
  }
  auto it = FPhotoDates.constFind(Name);
  // A cached date counts only for the same last-write time; a file written since is read again.
  if (it != FPhotoDates.constEnd() && it->LastWriteNs == LastWriteNs) return it->Date;
  QDateTime date;
  if (!Name.isEmpty()) date = ExifCaptureDateTime(JoinPath(Folder, Name));
  // Nanoseconds become milliseconds here, e.g. 1700000000123456789 ns gives 1700000000123 ms, then
  // whole seconds.
  if (!date.isValid() && LastWriteNs != 0) date = WholeSeconds(QDateTime::fromMSecsSinceEpoch(LastWriteNs / 1000000));
  const double value = date.isValid() ? DateTimeToCatalogueDate(date) : 0;
  // A date of 0 is cached too, so a photo without Exif or time is not reopened on each paint.
  FPhotoDates.insert(Name, {LastWriteNs, value});
  return value;
}
