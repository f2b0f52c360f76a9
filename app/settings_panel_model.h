// The settings panel: it makes and owns its pages and controls, and is the
// one place that knows which control holds which setting. The batch, the
// camera fetch, the options dialog, the layout and the settings store take
// the panel's settings from it and give them back to it as a TMainSettings
// value, never through the widgets. It keeps the copy folder's field enabled
// by the target mode and says when any field changed.
//
// A new setting of the panel: its value in TMainSettings and the settings
// store, its control here (made and placed in the constructor, listed in
// TSettingsPanelWidgets and in the field table of settings_panel_model.cpp),
// and the step that reads it.
#pragma once

#include "app/core/settings_store.h"

#include <QObject>

class QCheckBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TMFButtonEdit;
class TMFEdit;

// The panel's pages and controls, by their design names.
struct TSettingsPanelWidgets {
  QTabWidget* pcSettings = nullptr;
  QWidget* tsResize = nullptr;
  QWidget* tsRename = nullptr;
  QWidget* tsCamera = nullptr;
  QWidget* tsOrder = nullptr;
  QWidget* txDb = nullptr;
  // "Skalieren"
  QRadioButton* rbOriginal = nullptr;
  QRadioButton* rbCopy = nullptr;
  TMFButtonEdit* edFolder = nullptr;
  QRadioButton* rbRename = nullptr;
  QLabel* txFactor = nullptr;
  QSpinBox* edPercent = nullptr;
  QLabel* txPercent = nullptr;
  // "Umbenennen"
  QLabel* txMask = nullptr;
  TMFEdit* edMask = nullptr;
  QLabel* txZeros = nullptr;
  QSpinBox* edZeros = nullptr;
  QLabel* txStartAt = nullptr;
  QSpinBox* edStartAt = nullptr;
  QLabel* txLegende = nullptr;
  // "Kamera"
  QLabel* txCameraPath = nullptr;
  TMFButtonEdit* edCameraPath = nullptr;
  QRadioButton* rbCopyFromCamera = nullptr;
  QRadioButton* rbMoveFromCamera = nullptr;
  QCheckBox* cbLeaveLastFoto = nullptr;
  // "Bestellen"
  QLabel* txOrderFolder = nullptr;
  TMFButtonEdit* edOrderFolder = nullptr;
  // "Katalog"
  QCheckBox* cbScanFolderChange = nullptr;
  QCheckBox* cbScanCamera = nullptr;
  QCheckBox* cbCacheThumbs = nullptr;
};

class TSettingsPanelModel : public QObject {
  Q_OBJECT

 public:
  // Makes the pages and their controls in Panel (the page control is
  // Panel's child; the caller places it).
  TSettingsPanelModel(QWidget& Panel, QObject* Parent);
  const TSettingsPanelWidgets& Widgets() const { return W; }

  // Base with the panel's fields put in: percentage, target mode and copy
  // folder, rename rule, camera, order folder, the catalogue and thumbnail
  // switches and the page shown.
  TMainSettings Value(TMainSettings Base = {}) const;
  // The panel's fields of Value into the widgets; the rest of Value is not
  // the panel's. A target mode of no known number keeps the one shown.
  void SetValue(const TMainSettings& Value);

  // The panel's fields between Value and another form whose controls carry
  // the panel's names (the options dialog); a field the form lacks is left
  // as it is.
  static void ReadFields(const QWidget& Form, TMainSettings& Value);
  static void WriteFields(QWidget& Form, const TMainSettings& Value);

  // The folder chooser: starts at Folder (or the nearest folder above it
  // that exists); on confirmation Folder becomes the chosen folder and the
  // result is true. Its places are home, pictures, desktop and the camera
  // path. Replaceable, so that tests confirm or cancel it without a dialog;
  // an empty hook brings back the dialog.
  using TFolderChooser = std::function<bool(QWidget* Parent, QString& Folder)>;
  static void SetFolderChooserHook(TFolderChooser Hook);
  bool ChooseFolder(QWidget* Parent, QString& Folder) const;
  // The chooser for one of the panel's folder fields; a cancel leaves the
  // field as it was.
  enum class TFolderField { CopyFolder, CameraPath, OrderFolder };
  void ChooseFolderOf(TFolderField Field, QWidget* Parent);

 signals:
  // A field changed, by the user's hand or by SetValue.
  void changed();

 private:
  void UpdateCopyFolderEnabled();

  TSettingsPanelWidgets W;
};
