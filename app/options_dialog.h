// The options dialog "Einstellungen": seven pages showing a copy of the
// program's settings (the main window's settings panel, its bookmark and tool
// lists, the viewer's slide interval, the mail keys of the settings file and
// the file-type associations). Nothing changes before "Ok", which copies
// everything back and writes the settings file in one save; "Abbrechen"
// leaves everything as it was, the page "Dateitypen" included.
#pragma once

#include "app/core/options_logic.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TkxAssociate;
class TkxOpenDialog;
class TMFButtonEdit;
class TMFEdit;
class TMFNumEdit;
class TOptionsHost;

class TwNorbelPixaLumeSettings : public QDialog {
  Q_OBJECT

 public:
  // Host: the window whose settings it shows (options_host.h), its parent.
  explicit TwNorbelPixaLumeSettings(TOptionsHost* host = nullptr);
  ~TwNorbelPixaLumeSettings() override;

  // Loads every page from the host and shows page Page (a negative
  // one, or one past the last, shows "Anzeige") modally; on "Ok" the
  // settings go back. True exactly on "Ok".
  bool Execute(int Page);

  void LoadFromMain();
  void ApplyToMain();
  // The check states of "Dateitypen" from the associations, changed marker reset.
  void ShowFileTypes();
  void ApplyFileTypes();

  void UpdateBookmarkButtons();
  void DeleteBookmark();
  void MoveBookmarkUp();
  void MoveBookmarkDown();
  void ShowSelectedTool();
  void DeleteTool();
  void MoveToolUp();
  void MoveToolDown();
  void InsertPlaceholder(const QString& Text);
  void UpdateMailControls();

  // --- fields
  QStringList FTools;
  QStringList FSendToFiles;
  std::unique_ptr<TkxAssociate> FAssociate;
  // Whether the user changed lbFileTypes since the dialog was filled.
  bool FileTypesChanged() const { return FFileTypesChanged; }

  // --- controls
  QTabWidget* pcSettings;
  QWidget *tsDisplay, *tsEdit, *tsOptions, *tsBookmarks, *tsTools, *tsMail, *tsFileTypes;
  QPushButton* btOk;
  QPushButton* btCancel;
  // 0 "Anzeige"
  QComboBox* cbTheme;
  // 1 "Bearbeiten"
  QRadioButton *rbOriginal, *rbCopy, *rbRename;
  TMFButtonEdit* edFolder;
  QSpinBox* edPercent;
  TMFEdit* edMask;
  QSpinBox *edZeros, *edStartAt;
  // 2 "Optionen"
  TMFButtonEdit* edCameraPath;
  QRadioButton *rbCopyFromCamera, *rbMoveFromCamera;
  QCheckBox* cbLeaveLastFoto;
  TMFButtonEdit* edOrderFolder;
  QCheckBox *cbScanFolderChange, *cbScanCamera, *cbCacheThumbs;
  TMFNumEdit* edDiaShowIntervall;
  // 3 "Lesezeichen"
  QListWidget* lbBookmarks;
  QPushButton *btBookmarkUp, *btBookmarkDown, *btDeleteBookmark;
  // 4 "Tools"
  QListWidget* lbTools;
  TMFEdit* edToolTitle;
  TMFButtonEdit *edToolCommand, *edToolParams;
  QPushButton *btNewTool, *btChangeTool, *btToolUp, *btToolDown, *btDeleteTool;
  QMenu* pmParams;
  QAction *miFilename, *AktuelleDatei1, *miAllFiles, *miQuotedAllFiles;
  // 5 "Mailversand"
  QRadioButton *rbSendTo, *rbSimpleMail;
  QComboBox* cbSendTo;
  TMFButtonEdit* edSimpleMail;
  QComboBox* cbMailSize;
  // 6 "Dateitypen"
  QListWidget* lbFileTypes;
  // non-visual
  TkxOpenDialog* dOpen;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void BuildPages();
  void FormShow();
  void btNewToolClick();
  void btChangeToolClick();
  void edToolCommandButtonClick();
  void edToolParamsButtonClick();
  void edSimpleMailButtonClick();
  void ChooseFolderInto(TMFButtonEdit* Edit);
  bool ChooseProgram(QString& FileName);
  // Refuses a "|" in a tool's title or program with a message; true when the edits may be stored.
  bool ToolEditsValid();
  bool ListKeyDown(QListWidget* List, class QKeyEvent* Event, void (TwNorbelPixaLumeSettings::*Up)(),
                   void (TwNorbelPixaLumeSettings::*Down)(), void (TwNorbelPixaLumeSettings::*Delete)());

  TOptionsHost* FHost;
  bool FFileTypesChanged = false;
  bool FLoadingFileTypes = false;
};
