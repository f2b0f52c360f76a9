// The catalogue editor "Katalog bearbeiten": every record of the current
// folder's catalogue in a list, the shown record's description, date and
// time to change, and its photo. The window opens the catalogue,
// calls Execute and closes it again.
//
// Saving: moving to another record (a click, Page Up, Page Down), "Speichern"
// and "Schließen" write what was typed into the shown record; Escape and the
// close box leave without saving. Only what the user changed is written. A
// catalogue that cannot be written shows its records with read-only fields
// and says so in the caption.
#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TCatalogueStore;
class TImageScrollBox;
class TMFDateTimeEdit;
class TCatalogueEditorHost;

class TwDbEdit : public QDialog {
  Q_OBJECT

 public:
  // Host: the window whose catalogue it edits (catalogue_editor_host.h),
  // its parent.
  explicit TwDbEdit(TCatalogueEditorHost* host = nullptr);
  ~TwDbEdit() override;

  // Shows the dialog modally on the host's open catalogue with the
  // record of FileName (letter case ignored) selected, else the first one.
  // True when it ended with OK (always, as "Schließen" and Escape do).
  bool Execute(const QString& FileName);
  // The same on a given store (open on the catalogue) and folder; for tests
  // and the main window.
  bool Execute(TCatalogueStore& DataSet, const QString& Folder, const QString& FileName);

  // A line is selected and the description, the date or the time was changed
  // since the shown record was shown.
  bool IsModified() const;
  void FillList(const QString& FileName);
  // Writes the changed fields into the record of line FShownIndex.
  void SavePending();
  // Saves what is pending, then shows the selected line's record and photo.
  void ShowSelected();
  // ShowSelected, then the selected line becomes the shown one.
  void SelectItem();
  int ShownIndex() const { return FShownIndex; }
  // True while Execute shows the dialog on a catalogue.
  bool IsRunning() const { return FDataSet != nullptr; }
  bool ReadOnlyCatalogue() const { return FReadOnly; }

  // The form's controls.
  QListWidget* lbFotos;
  QFrame* pnEdit;
  QLabel* txDescription;
  QLineEdit* edDescription;
  QLabel* txDate;
  TMFDateTimeEdit* edDate;
  QLabel* txTime;
  TMFDateTimeEdit* edTime;
  QPushButton* btSave;
  QFrame* pnPreview;
  TImageScrollBox* imPreview;
  QFrame* bvLine1;
  QPushButton* btClose;

 public slots:
  // Escape and the close box: the dialog ends with OK, nothing is saved.
  void reject() override;

 protected:
  // Key preview: Page Up and Page Down step through the records.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowSelectedRecord();
  // Places the controls by the dialog's size and the list's width.
  void Arrange();
  bool PageKey(int key);
  void LoadPhoto(const QString& path);
  void ClearPhoto();
  int SelectedIndex() const;
  // Selects line index without the list's own change handler.
  void Select(int index);

  TCatalogueEditorHost* FHost;
  TCatalogueStore* FDataSet = nullptr;
  QString FFolder;
  int FShownIndex = -1;
  int FListWidth = 165;
  bool FArranging = false;  // the controls exist
  bool FReadOnly = false;
  int FDateTag = 0;
  int FTimeTag = 0;
  bool FFilling = false;
  bool FSelecting = false;
};
