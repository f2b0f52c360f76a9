// The open and save dialogs of the library: a non-native QFileDialog whose
// sidebar is the places bar (home, pictures, desktop and what the application
// adds, such as the camera folder) and whose file list starts in a chosen view.
//
// The filter is given in the classic form "Description|pattern;pattern|...",
// FilterIndex counts from 1, DefaultExt (without dot) is appended to a name
// typed without extension. Each Execute builds a fresh dialog and runs it
// through the dialog seam (TDialogKind::FileOpen / FileSave), so tests answer
// it without a window:
//
//   TScopedDialogAnswerer answer([](const DialogRequest& r) {
//     return DialogAnswer{mrOk, QStringLiteral("/tmp/log")};  // typed name
//   });
//   dSave->Execute();  // true, FileName() == "/tmp/log.txt" for DefaultExt "txt"
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

// Every file dialog of the program only chooses: it renames, deletes and
// makes nothing itself (QFileDialog::ReadOnly: no "Umbenennen", "Löschen" or
// "Neues Verzeichnis", the Delete key does nothing), since a photo deleted
// there would be gone for good, beside any command that works on it.
void MakeFileDialogReadOnly(QFileDialog& Dialog);

// Makes a new folder in Parent for a save dialog's "Neuer Ordner" button and
// returns its path; throws with a German message naming the folder when it is
// not made. The program routes it through its command runner. Without a
// maker the save dialogs offer no new folder.
using TNewFolderMaker = std::function<QString(const QString& Parent)>;
void SetNewFolderMaker(TNewFolderMaker Maker);

// The path a Qt file dialog answered, as the file system's bytes name it:
// Qt's own listing reads a name of other bytes than UTF-8 ("B\xe4ume") as
// "B\ufffdume", which names no file. Each part that is not found is looked
// up among its folder's entries by that spelling; a part that matches no
// single entry, and every part after it, stay as answered.
QString FileDialogAnswerPath(const QString& Chosen);

// The program's folder chooser: Qt's dialog (read-only) with Places in its
// sidebar, started in StartFolder. True with Folder set when one was chosen.
bool ChooseFolderDialog(QWidget* Parent, const QStringList& Places, const QString& StartFolder, QString& Folder);

// The German labels of a Qt file dialog by its accept and file mode: "Suchen
// in:", "Dateiname:" (a folder chooser: "Verzeichnis:"), "Dateityp:", and
// "Öffnen", "Speichern" or "Auswählen" beside "Abbrechen". Set after the
// modes, so the open and save dialogs and the folder chooser read alike.
void SetGermanFileDialogLabels(QFileDialog& Dialog);

// The view the file list is switched to when the dialog shows its first folder.
enum TkxOpenDialogView : quint8 {
  ovLargeIcon = 0,
  ovSmallIcon = 1,
  ovList = 2,
  ovReport = 3,
  ovThumbnails = 4,
  ovTile = 5,
};

// The dialog options that mean something here, as bits of the TOpenOptions set.
enum TOpenOption : quint32 {
  ofOverwritePrompt = 1u << 1,     // save: ask before an existing file is replaced
  ofHideReadOnly = 1u << 2,        // there is no read-only box here; kept for the forms
  ofAllowMultiSelect = 1u << 6,    // open: several files may be chosen (Files)
  ofExtensionDifferent = 1u << 7,  // set by Execute: the chosen extension differs from DefaultExt
  ofPathMustExist = 1u << 8,       // the chosen file's folder must exist
  ofFileMustExist = 1u << 9,       // open: the chosen file must exist
  ofNoDereferenceLinks = 1u << 17, // symbolic links are returned as they are
  ofEnableSizing = 1u << 19,       // the dialog has a size grip
  ofForceShowHidden = 1u << 21,    // hidden files are listed
};
using TOpenOptions = quint32;

class TkxOpenDialog : public QObject {
  Q_OBJECT

 public:
  explicit TkxOpenDialog(QObject* Owner = nullptr);
  ~TkxOpenDialog() override;

  // Shows the dialog modally. True when a file name was confirmed: it then
  // stands in FileName and Files, the chosen filter in FilterIndex. False when
  // cancelled; FileName, Files and FilterIndex stay as they were.
  virtual bool Execute();

  bool ShowPlacesBar() const { return FShowPlacesBar; }
  void SetShowPlacesBar(bool Value) { FShowPlacesBar = Value; }
  TkxOpenDialogView DefaultView() const { return FDefaultView; }
  void SetDefaultView(TkxOpenDialogView Value) { FDefaultView = Value; }

  // The folders of the places bar, in order; folders that do not exist when
  // the dialog runs, and repeats, are left out.
  const QStringList& Places() const { return FPlaces; }
  void SetPlaces(const QStringList& Value) { FPlaces = Value; }
  // Home, the pictures folder and the desktop.
  static QStringList DefaultPlaces();

  const QString& FileName() const { return FFileName; }
  void SetFileName(const QString& Value) { FFileName = Value; }
  const QStringList& Files() const { return FFiles; }
  const QString& Filter() const { return FFilter; }
  void SetFilter(const QString& Value) { FFilter = Value; }
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const QString& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const QString& Value) { FDefaultExt = Value; }
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& Value) { FTitle = Value; }
  const QString& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const QString& Value) { FInitialDir = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  // The filter (counted from 1) under which only folders, executable files
  // and desktop entries (*.desktop) are listed, for choosing a program; its
  // pattern is then "*". 0: none.
  int ExecutableFilterIndex() const { return FExecutableFilterIndex; }
  void SetExecutableFilterIndex(int Value) { FExecutableFilterIndex = Value; }

  // "Name|*.a;*.b|..." as Qt name filters ("Name (*.a *.b)"), one per pair;
  // a description without its pattern at the end is dropped.
  static QStringList QtNameFilters(const QString& Filter);
  // Name with "." + Ext appended when Ext is not empty and the name's last
  // part has no extension.
  static QString WithDefaultExt(const QString& Name, const QString& Ext);

 protected:
  virtual bool IsSaveDialog() const { return false; }
  // The caption shown when Title is empty.
  virtual QString DefaultTitle() const;

 private:
  void PrepareDialog(QFileDialog& Dialog, const QStringList& NameFilters);
  void ApplyDefaultView(QFileDialog& Dialog);
  void ApplyPlacesBar(QFileDialog& Dialog);
  QString StartFolder() const;
  void TakeResult(const QStringList& Chosen, int ChosenFilter);

  bool FShowPlacesBar = true;
  TkxOpenDialogView FDefaultView = ovList;
  bool FViewApplied = false;  // DefaultView has been applied in the current run
  QStringList FPlaces;
  QString FFileName;
  QStringList FFiles;
  QString FFilter;
  int FFilterIndex = 1;
  QString FDefaultExt;
  QString FTitle;
  QString FInitialDir;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
  int FExecutableFilterIndex = 0;
};

// Asks before an existing file is replaced (ofOverwritePrompt is on from the
// start; a caller that clears it gets no question).
class TkxSaveDialog : public TkxOpenDialog {
  Q_OBJECT

 public:
  explicit TkxSaveDialog(QObject* Owner = nullptr);

 protected:
  bool IsSaveDialog() const override { return true; }
  QString DefaultTitle() const override;
};
