#include "app/settings_panel_model.h"

#include "app/core/program_folders.h"
#include "base/file_name_text.h"
#include "components/file_dialogs.h"
#include "components/mf_edit.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>

#include <optional>

namespace {

TSettingsPanelModel::TFolderChooser& FolderChooserHook() {
  static TSettingsPanelModel::TFolderChooser hook;
  return hook;
}

// The folder the chooser opens at: the field's folder, or the nearest folder
// above it that exists, so a stale setting still opens somewhere near.
QString StartFolder(const QString& folder) {
  QString dir = QDir::cleanPath(folder);
  while (!dir.isEmpty() && !IsFolderPath(dir)) {
    const QString up = QFileInfo(dir).path();
    if (up == dir) break;
    dir = up;
  }
  return IsFolderPath(dir) ? dir : QDir::homePath();
}

}  // namespace

TSettingsPanelModel::TSettingsPanelModel(const TFields& Fields, QObject* Parent) : QObject(Parent), F(Fields) {
  for (QSpinBox* box : {F.Percent, F.Zeros, F.StartAt})
    connect(box, &QSpinBox::valueChanged, this, &TSettingsPanelModel::changed);
  for (QRadioButton* button : {F.Original, F.Copy, F.Rename, F.CopyFromCamera, F.MoveFromCamera})
    connect(button, &QRadioButton::toggled, this, [this] { emit changed(); });
  for (QCheckBox* box : {F.LeaveLastFoto, F.ScanFolderChange, F.ScanCamera, F.CacheThumbs})
    connect(box, &QCheckBox::toggled, this, [this] { emit changed(); });
  for (QLineEdit* edit : {static_cast<QLineEdit*>(F.CopyFolder), static_cast<QLineEdit*>(F.Mask),
                          static_cast<QLineEdit*>(F.CameraPath), static_cast<QLineEdit*>(F.OrderFolder)})
    connect(edit, &QLineEdit::textChanged, this, [this] { emit changed(); });
  connect(F.Pages, &QTabWidget::currentChanged, this, [this] { emit changed(); });
  // The copy folder counts only for a copy into it.
  connect(F.Copy, &QRadioButton::toggled, this, [this] { UpdateCopyFolderEnabled(); });
  UpdateCopyFolderEnabled();
}

void TSettingsPanelModel::UpdateCopyFolderEnabled() { F.CopyFolder->setEnabled(F.Copy->isChecked()); }

TMainSettings TSettingsPanelModel::Value(TMainSettings Base) const {
  Base.Percentage = F.Percent->value();
  Base.ChangeOriginal = StoredFromTargetMode(F.Copy->isChecked(), F.Original->isChecked(), F.Rename->isChecked());
  Base.CopyTo = F.CopyFolder->text();
  Base.RenameMask = F.Mask->text();
  Base.FillWithZeros = F.Zeros->value();
  Base.StartNumberingAt = F.StartAt->value();
  Base.CameraFolder = F.CameraPath->text();
  Base.MoveFromCamera = F.MoveFromCamera->isChecked();
  Base.LeaveLastOnCamera = F.LeaveLastFoto->isChecked();
  Base.OrderFolder = F.OrderFolder->text();
  Base.SettingsPage = F.Pages->currentIndex();
  Base.CacheThumbs = F.CacheThumbs->isChecked();
  Base.CatFolderChange = F.ScanFolderChange->isChecked();
  Base.CatCameraChange = F.ScanCamera->isChecked();
  return Base;
}

void TSettingsPanelModel::SetValue(const TMainSettings& Value) {
  F.Percent->setValue(Value.Percentage);
  if (const std::optional<TTargetMode> mode = TargetModeFromStored(Value.ChangeOriginal)) {
    switch (*mode) {
      case TTargetMode::Copy: F.Copy->setChecked(true); break;
      case TTargetMode::Original: F.Original->setChecked(true); break;
      case TTargetMode::Rename: F.Rename->setChecked(true); break;
    }
  }
  F.CopyFolder->setText(Value.CopyTo);
  F.Mask->setText(Value.RenameMask);
  F.Zeros->setValue(Value.FillWithZeros);
  F.StartAt->setValue(Value.StartNumberingAt);
  F.CameraPath->setText(Value.CameraFolder);
  (Value.MoveFromCamera ? F.MoveFromCamera : F.CopyFromCamera)->setChecked(true);
  F.LeaveLastFoto->setChecked(Value.LeaveLastOnCamera);
  F.OrderFolder->setText(Value.OrderFolder);
  if (Value.SettingsPage >= 0 && Value.SettingsPage < F.Pages->count()) F.Pages->setCurrentIndex(Value.SettingsPage);
  F.CacheThumbs->setChecked(Value.CacheThumbs);
  F.ScanFolderChange->setChecked(Value.CatFolderChange);
  F.ScanCamera->setChecked(Value.CatCameraChange);
  UpdateCopyFolderEnabled();
}

void TSettingsPanelModel::SetFolderChooserHook(TFolderChooser Hook) { FolderChooserHook() = std::move(Hook); }

bool TSettingsPanelModel::ChooseFolder(QWidget* Parent, QString& Folder) const {
  if (const TFolderChooser& hook = FolderChooserHook()) return hook(Parent, Folder);
  return ChooseFolderDialog(Parent,
                            {QDir::homePath(), GetPictureFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), F.CameraPath->text()},
                            StartFolder(Folder), Folder);
}

void TSettingsPanelModel::ChooseFolderOf(TFolderField Field, QWidget* Parent) {
  TMFButtonEdit* edit = Field == TFolderField::CopyFolder   ? F.CopyFolder
                        : Field == TFolderField::CameraPath ? F.CameraPath
                                                            : F.OrderFolder;
  QString folder = edit->text();
  if (ChooseFolder(Parent, folder)) edit->setText(folder);
}
