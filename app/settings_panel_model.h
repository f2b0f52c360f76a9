// The settings panel as one value: the batch, the camera fetch, the options
// dialog and the settings store take the panel's settings from it and give
// them back to it as a TMainSettings value, never through the widgets. The
// window makes the widgets and hands them in; the model keeps the copy
// folder's field enabled by the target mode and says when any field changed.
#pragma once

#include "app/core/settings_store.h"

#include <QObject>

class QCheckBox;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TMFButtonEdit;
class TMFEdit;

class TSettingsPanelModel : public QObject {
  Q_OBJECT

 public:
  // The panel's widgets; the window keeps them.
  struct TFields {
    QSpinBox* Percent = nullptr;
    QRadioButton* Original = nullptr;
    QRadioButton* Copy = nullptr;
    QRadioButton* Rename = nullptr;
    TMFButtonEdit* CopyFolder = nullptr;
    TMFEdit* Mask = nullptr;
    QSpinBox* Zeros = nullptr;
    QSpinBox* StartAt = nullptr;
    TMFButtonEdit* CameraPath = nullptr;
    QRadioButton* CopyFromCamera = nullptr;
    QRadioButton* MoveFromCamera = nullptr;
    QCheckBox* LeaveLastFoto = nullptr;
    TMFButtonEdit* OrderFolder = nullptr;
    QCheckBox* ScanFolderChange = nullptr;
    QCheckBox* ScanCamera = nullptr;
    QCheckBox* CacheThumbs = nullptr;
    QTabWidget* Pages = nullptr;
  };
  TSettingsPanelModel(const TFields& Fields, QObject* Parent);

  // Base with the panel's fields put in: percentage, target mode and copy
  // folder, rename rule, camera, order folder, the catalogue and thumbnail
  // switches and the page shown.
  TMainSettings Value(TMainSettings Base = {}) const;
  // The panel's fields of Value into the widgets; the rest of Value is not
  // the panel's. A target mode of no known number keeps the one shown.
  void SetValue(const TMainSettings& Value);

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

  TFields F;
};
