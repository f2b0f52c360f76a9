// The catalogue data the thumbnail tiles and their hints show, without a
// window. The tiles ask while they paint, many times a second, so the
// records of the shown folder are read once into memory and kept until the
// catalogue file changes on disk (its modification time, size or inode) or
// this program says it wrote it (Invalidate).
//
//   TCatalogueDetails details;
//   details.SetErrorSink([&](const QString& file, const QString& error) { faults.Report(file, error); });
//   const QString lines = details.TileDetails(folder, item, false, fit, width, height);
//
// A catalogue that cannot be read counts as absent; its error goes to the
// error sink at each read (the main window's once-per-folder fault report
// keeps it to one line). Nothing here opens a dialog or creates a catalogue.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

// One record as the tiles show it.
struct TCatalogueDetailsRecord {
  QString FileName;
  QString Description;
  double DateTime = 0;
  mutable QString DateText;  // CatalogueDateText(DateTime), made when first asked for
  mutable bool HasDateText = false;
  // Description shortened by the fit named FittedFor (0: none yet).
  mutable QString FittedDescription;
  mutable quint64 FittedFor = 0;
};

// The lines of a tile or of its hint, separated by a carriage return:
// description (Fit applied for a tile, whole for a hint), date and time
// (the record's when it holds one, else PhotoDate, the photo's own date;
// empty text without either), display name,
// and "<width>x<height>" when both are above 0.
// Measuring text is the dearest step of a tile, so with a FitKey other than
// 0 (the caller's name for what Fit depends on: tile width, font) the
// fitted description is kept in the record and measured again only when the
// key changes.
QString BuildTileDetails(const TCatalogueDetailsRecord* Record, double PhotoDate, const QString& DisplayName,
                         int Width, int Height, bool ForHint,
                         const std::function<QString(const QString&)>& Fit, quint64 FitKey = 0);

class TCatalogueDetails {
 public:
  using TErrorSink = std::function<void(const QString& CatalogueFile, const QString& Error)>;
  using TFit = std::function<QString(const QString&)>;

  TCatalogueDetails();
  ~TCatalogueDetails();

  void SetErrorSink(TErrorSink Sink) { FErrorSink = std::move(Sink); }

  // The record of Name (bare, letter case ignored) in Folder's catalogue;
  // nullptr when there is none. Valid until the next call.
  const TCatalogueDetailsRecord* Find(const QString& Folder, const QString& Name);
  // BuildTileDetails for the photo Name of Folder, dated as PhotoDateTime
  // says; LastWriteNs: its last-write time in nanoseconds since the epoch
  // (0 unknown). The Exif date of a photo is read once per last-write time.
  QString TileDetails(const QString& Folder, const QString& Name, const QString& DisplayName, qint64 LastWriteNs,
                      int Width, int Height, bool ForHint, const TFit& Fit, quint64 FitKey = 0);

  // Drops what is held (this program wrote a catalogue); the next question
  // reads the file again.
  void Invalidate();
  // How often a catalogue was read so far (for tests and the benchmark).
  int LoadCount() const { return FLoads; }

 private:
  struct TStamp {
    bool Exists = false;
    qint64 MtimeNs = 0, Size = 0, Inode = 0, Device = 0;
    bool operator==(const TStamp&) const = default;
  };
  static TStamp StampOf(const QByteArray& File);
  void Load(const QString& Folder);
  // The photo's own date (Exif, else LastWriteNs) as a catalogue value.
  double PhotoDate(const QString& Folder, const QString& Name, qint64 LastWriteNs);

  QString FFolder;
  QByteArray FCatalogueFile;  // encoded path of FFolder's catalogue
  TStamp FStamp;
  bool FLoaded = false;
  QHash<QByteArray, TCatalogueDetailsRecord> FRecords;  // by CatalogueSortKey of the name
  struct TPhotoDate {
    qint64 LastWriteNs = 0;
    double Date = 0;
  };
  QString FPhotoDatesFolder;
  QHash<QString, TPhotoDate> FPhotoDates;  // by name
  TErrorSink FErrorSink;
  int FLoads = 0;
};
