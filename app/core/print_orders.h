// Print orders without a window: copies of the selected photos go into an
// order folder, one sub-folder per number of prints below the base folder,
// each copy named by a running four-digit number and the photo's capture
// date ("0007_24-12-2004_18-30.jpg"); the clean-up empties the sub-folders
// of an earlier order. The orders controller hands in edOrderFolder's text,
// the selected paths and its field FCheckedOrderFolder, and the window
// implements the interfaces (the same prompter, progress and message
// interfaces as the batch).
//
//   TPrintOrders orders(prompter, progress, messages, dates, FCheckedOrderFolder);
//   orders.OrderSelection(2, OrderFolder, SelectedPaths);
//
// Safety: copies never replace a file (a number already used for the
// extension is skipped; when none is left the order stops); the clean-up
// deletes only photo copies named exactly as an order names them, inside the
// numbered sub-folders of the base folder, and the folder's catalogue and
// thumbnail cache only when nothing else is left beside them; never through
// a symbolic link, never in the base folder itself.
// An empty or relative base folder is refused with a warning.
#pragma once

#include "app/core/command_seams.h"  // TCommandPrompter, TCommandProgressSink, TCommandMessageLog

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TCatalogueStore;

// The capture date and time of a photo of the current folder.
class TOrderDateSource {
 public:
  virtual ~TOrderDateSource() = default;
  // Name: bare file name; Path: its full path.
  virtual QDateTime CaptureDate(const QString& Name, const QString& Path) = 0;
};

// PhotoDateTime: the catalogue record's date when the current folder's
// catalogue holds a dated record of Name, else the photo's Exif capture
// date, else its last-write time. A catalogue that cannot be read counts as
// none and is reported once through the store's Faults().
class TCatalogueOrderDates : public TOrderDateSource {
 public:
  explicit TCatalogueOrderDates(TCatalogueStore& Store) : FStore(Store) {}
  QDateTime CaptureDate(const QString& Name, const QString& Path) override;

 private:
  TCatalogueStore& FStore;
};

// The date the photo was taken, local: its Exif DateTimeOriginal, else the
// file's last-write time.
QDateTime FileLastWriteDateTime(const QString& Path);

enum class TOrderOutcome {
  Done,       // every photo copied (or the clean-up ran), summary written
  Nothing,    // the clean-up not confirmed
  Refused,    // a warning stopped the command before anything was touched (fewer than one copy among them)
  Failed,     // a copy or folder failed: the order stopped there, shown once
};

namespace order_texts {
extern const char* const NoSelectionHeadline;  // "Keine Dateien markiert."
extern const char* const NoSelectionText;
extern const char* const LeftoverHeadline;     // "Bestellverzeichnis ist nicht leer."
extern const char* const ClearHeadline;        // "Achtung - Dateien werden gelöscht!"
extern const char* const NoFolderHeadline;     // the refusal of an empty or relative base folder
extern const char* const NoCopiesHeadline;     // the refusal of fewer than 1 copy
extern const char* const InputHeadline;        // "Bestellen von Abzügen"
extern const char* const InputPrompt;          // "Geben Sie die gewünschte Anzahl ein."
extern const char* const InputLabel;           // "Anzahl Abzüge"
}  // namespace order_texts

// FitToWidth(decimal Counter, 4, "0"): "0007"; above 9999 the last four digits.
QString OrderNumberText(int Counter);
// "dd-mm-yyyy_hh-nn".
QString OrderStampText(const QDateTime& Date);
// "1 Datei bestellt.", "3 Dateien bestellt.".
QString OrderedSummaryText(int Count);
// "Bestelle " + Copies + " mal " + Name + "...".
QString OrderingStatusText(int Copies, const QString& Name);
// The question of the clean-up naming Folder as typed.
QString ClearOrdersQuestionText(const QString& Folder);
// True for a sub-folder name the order makes: a number of prints ("1", "12").
bool IsOrderCopiesFolderName(const QString& Name);
// True for a file name of an order copy with extension X: four digits, "_",
// the stamp "dd-mm-yyyy_hh-nn" in digits, then X (letter case of the
// extension ignored), as OrderSelection names its copies.
bool IsOrderCopyName(const QString& Name, const QString& X);
// True when the base folder can be used: not empty and absolute.
bool IsUsableOrderFolder(const QString& Folder);
// True when Folder holds a file that is not hidden (a dot name or one listed
// in the folder's ".hidden"), in itself or in one of its numbered order
// folders; folders alone, and a missing folder, hold none.
bool OrderFolderHoldsFiles(const QString& Folder);

class TPrintOrders {
 public:
  TPrintOrders(TCommandPrompter& Prompter, TCommandProgressSink& Progress, TCommandMessageLog& Messages,
               TOrderDateSource& Dates, QString& CheckedOrderFolder);

  // The folder tree re-reads the base folder (new order folders appear).
  void SetFolderRefresh(std::function<void(const QString& BaseFolder)> Refresh) { FRefresh = std::move(Refresh); }
  // The clean-up the leftover question runs on Yes (the main window's
  // acClearOrders); without one, ClearOrders is called directly.
  void SetClearOrdersCommand(std::function<void()> Command) { FClearCommand = std::move(Command); }

  // Copies SelectedPaths (full paths, list order) into OrderFolder + Copies + "/".
  TOrderOutcome OrderSelection(int Copies, const QString& OrderFolder, const QStringList& SelectedPaths);
  // The clean-up of OrderFolder (edOrderFolder as typed), after its question.
  TOrderOutcome ClearOrders(const QString& OrderFolder);

  // Photos copied by the last OrderSelection.
  int CopiedCount() const { return FCopied; }

 private:
  void RefreshFolders(const QString& BaseFolder);
  TOrderOutcome Fail(const QString& Text, const QString& BaseFolder);

  TCommandPrompter& FPrompter;
  TCommandProgressSink& FProgress;
  TCommandMessageLog& FMessages;
  TOrderDateSource& FDates;
  QString& FCheckedOrderFolder;
  std::function<void(const QString&)> FRefresh;
  std::function<void()> FClearCommand;
  int FCopied = 0;
};
