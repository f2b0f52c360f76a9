/*
 * Builds the main window's settings panel, a tab widget of five pages, and converts between its
 * controls and a TMainSettings value. ReadFields and WriteFields find controls by object name
 * through kPanelFields, where the type of each member pointer selects a spin box, button or line
 * edit. Fields a form lacks are skipped, so these functions work on any form using these names.
 * The target mode and the shown page are handled outside the table. Value and SetValue apply them
 * to the panel's own tab widget, every control change emits changed, and folder choosing goes
 * through a process-wide hook or the folder dialog.
 */
#include "app/settings_panel_model.h"

#include "app/core/program_folders.h"
#include "app/core/rename_rule.h"  // kMaxZeroFill
#include "base/file_name_text.h"
#include "components/file_dialogs.h"
#include "components/mf_edit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>

#include <optional>
#include <type_traits>
#include <variant>

namespace {

// One process-wide hook, empty by default; ChooseFolder consults it before any dialog.
TSettingsPanelModel::TFolderChooser& FolderChooserHook() {
  static TSettingsPanelModel::TFolderChooser hook;
  return hook;
}

// The folder the chooser opens at: the field's folder, or the nearest folder
// above it that exists, so a stale setting still opens somewhere near.
QString StartFolder(const QString& folder) {
  // For a setting of /a/b/c where only /a exists, the loop checks /a/b/c and /a/b, then stops at
  // /a. An empty dir ends the loop at once, and the home folder is used whenever the result is no
  // folder.
  QString dir = QDir::cleanPath(folder);
  while (!dir.isEmpty() && !IsFolderPath(dir)) {
    const QString up = QFileInfo(dir).path();
    // At the root, path() returns the path itself; without this check the loop would never end.
    if (up == dir) break;
    dir = up;
  }
  return IsFolderPath(dir) ? dir : QDir::homePath();
}

// The panel's fields and the settings they hold, by the controls' names; a
// pair of radio buttons holds a switch as the first button (the second one
// is checked for false). The target mode and the page shown are rules of
// their own below.
struct TPanelField {
  const char* Name;
  // The member pointer's type chooses the control kind: int for a QSpinBox, bool for a button,
  // QString for a QLineEdit.
  std::variant<int TMainSettings::*, bool TMainSettings::*, QString TMainSettings::*> Member;
  // Set only for a radio pair: the button checked to show false.
  const char* OffName = nullptr;
};

const TPanelField kPanelFields[] = {
    {"edPercent", &TMainSettings::Percentage},
    {"edFolder", &TMainSettings::CopyTo},
    {"edMask", &TMainSettings::RenameMask},
    {"edZeros", &TMainSettings::FillWithZeros},
    {"edStartAt", &TMainSettings::StartNumberingAt},
    {"edCameraPath", &TMainSettings::CameraFolder},
    {"rbMoveFromCamera", &TMainSettings::MoveFromCamera, "rbCopyFromCamera"},
    {"cbLeaveLastFoto", &TMainSettings::LeaveLastOnCamera},
    {"edOrderFolder", &TMainSettings::OrderFolder},
    {"cbCacheThumbs", &TMainSettings::CacheThumbs},
    {"cbScanFolderChange", &TMainSettings::CatFolderChange},
    {"cbScanCamera", &TMainSettings::CatCameraChange},
};

QWidget* FieldOf(const QWidget& Form, const char* Name) {
  // findChild searches all descendants, so controls on every page are found.
  return Form.findChild<QWidget*>(QLatin1String(Name));
}

// Visit(field, control) for each field the form has.
template <class TVisit>
void ForEachField(const QWidget& Form, TVisit&& Visit) {
  for (const TPanelField& field : kPanelFields)
    if (QWidget* w = FieldOf(Form, field.Name)) Visit(field, w);
}

// The three buttons of the target mode, where the form has them all.
struct TTargetButtons {
  QAbstractButton *Copy = nullptr, *Original = nullptr, *Rename = nullptr;
  // True only when all three were found as buttons; a missing one leaves the target mode
  // untouched.
  explicit operator bool() const { return Copy && Original && Rename; }
};

TTargetButtons TargetButtonsOf(const QWidget& Form) {
  // qobject_cast gives null for a missing control or one that is not a button.
  return {qobject_cast<QAbstractButton*>(FieldOf(Form, "rbCopy")),
          qobject_cast<QAbstractButton*>(FieldOf(Form, "rbOriginal")),
          qobject_cast<QAbstractButton*>(FieldOf(Form, "rbRename"))};
}

QSpinBox* MakeNumberField(const char* name, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  // The fields have no limits of their own; the commands check what they read.
  spin->setRange(-999999999, 999999999);
  return spin;
}

}  // namespace

// Members without a matching control, or whose control is of another kind, keep what Value held
// before.
void TSettingsPanelModel::ReadFields(const QWidget& Form, TMainSettings& Value) {
  ForEachField(Form, [&](const TPanelField& field, QWidget* w) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(Value.*member)>;
          // if constexpr picks one branch per member type at compile time, so each branch only
          // compiles for its own member type.
          if constexpr (std::is_same_v<T, int>) {
            if (auto* spin = qobject_cast<QSpinBox*>(w)) Value.*member = spin->value();
          } else if constexpr (std::is_same_v<T, bool>) {
            if (auto* button = qobject_cast<QAbstractButton*>(w)) Value.*member = button->isChecked();
          } else {
            if (auto* edit = qobject_cast<QLineEdit*>(w)) Value.*member = edit->text();
          }
        },
        field.Member);
  });
  // Needs all three buttons; otherwise ChangeOriginal keeps its old content.
  if (const TTargetButtons target = TargetButtonsOf(Form))
    Value.ChangeOriginal =
        StoredFromTargetMode(target.Copy->isChecked(), target.Original->isChecked(), target.Rename->isChecked());
}

void TSettingsPanelModel::WriteFields(QWidget& Form, const TMainSettings& Value) {
  ForEachField(Form, [&](const TPanelField& field, QWidget* w) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(Value.*member)>;
          if constexpr (std::is_same_v<T, int>) {
            if (auto* spin = qobject_cast<QSpinBox*>(w)) spin->setValue(Value.*member);
          } else if constexpr (std::is_same_v<T, bool>) {
            // A checked radio button of an exclusive group cannot be unchecked directly, so false
            // is shown by checking its partner, which unchecks the first. Without a partner the
            // button itself is set.
            auto* off = field.OffName ? qobject_cast<QAbstractButton*>(FieldOf(Form, field.OffName)) : nullptr;
            if (off && !(Value.*member)) off->setChecked(true);
            else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setChecked(Value.*member);
          } else {
            if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Value.*member);
          }
        },
        field.Member);
  });
  const TTargetButtons target = TargetButtonsOf(Form);
  if (!target) return;
  // A target mode of no known number keeps the one shown (the original
  // where none is).
  if (const std::optional<TTargetMode> mode = TargetModeFromStored(Value.ChangeOriginal)) {
    switch (*mode) {
      case TTargetMode::Copy: target.Copy->setChecked(true); break;
      case TTargetMode::Original: target.Original->setChecked(true); break;
      case TTargetMode::Rename: target.Rename->setChecked(true); break;
    }
  } else if (!target.Copy->isChecked() && !target.Rename->isChecked()) {
    target.Original->setChecked(true);
  }
}

// The order of the pages fixes the indices stored as SettingsPage: 0 for Skalieren through 4 for
// Katalog.
TSettingsPanelModel::TSettingsPanelModel(QWidget& Panel, QObject* Parent) : QObject(Parent) {
  W.pcSettings = new QTabWidget(&Panel);
  W.pcSettings->setObjectName(QStringLiteral("pcSettings"));
  auto page = [this](QWidget*& field, const char* name, const QString& caption) {
    field = new QWidget(W.pcSettings);
    field->setObjectName(QLatin1String(name));
    W.pcSettings->addTab(field, caption);
  };
  page(W.tsResize, "tsResize", QStringLiteral("Skalieren"));
  page(W.tsRename, "tsRename", QStringLiteral("Umbenennen"));
  page(W.tsCamera, "tsCamera", QStringLiteral("Kamera"));
  page(W.tsOrder, "tsOrder", QStringLiteral("Bestellen"));
  page(W.txDb, "txDb", QStringLiteral("Katalog"));

  // Rows of the pages: the design's positions, spread to the height of a line
  // of the current font, so the controls never overlap.
  const int line = qMax(16, W.pcSettings->fontMetrics().height() + 6);
  auto row = [line](int designTop) { return designTop * line / 16; };
  auto place = [&](QWidget* w, int left, int top, int width = -1) {
    w->move(left, row(top));
    // With no width given, the control keeps its own size hint.
    if (width > 0) w->resize(width, w->sizeHint().height());
    else w->resize(w->sizeHint());
  };
  auto label = [](QLabel*& field, const char* name, const QString& caption, QWidget* parent) {
    field = new QLabel(caption, parent);
    field->setObjectName(QLatin1String(name));
  };
  auto radio = [](QRadioButton*& field, const char* name, const QString& caption, QWidget* parent) {
    field = new QRadioButton(caption, parent);
    field->setObjectName(QLatin1String(name));
  };
  auto check = [](QCheckBox*& field, const char* name, const QString& caption, QWidget* parent) {
    field = new QCheckBox(caption, parent);
    field->setObjectName(QLatin1String(name));
  };
  auto folderEdit = [](TMFButtonEdit*& field, const char* name, QWidget* parent) {
    field = new TMFButtonEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->SetGlyphStyle(gsOpen);
  };

  radio(W.rbOriginal, "rbOriginal", QStringLiteral("&Original verändern"), W.tsResize);
  radio(W.rbCopy, "rbCopy", QStringLiteral("&Kopie erstellen in:"), W.tsResize);
  folderEdit(W.edFolder, "edFolder", W.tsResize);
  radio(W.rbRename, "rbRename", QStringLiteral("Ko&pie nach Umbenenn-Regel"), W.tsResize);
  label(W.txFactor, "txFactor", QStringLiteral("Faktor:"), W.tsResize);
  W.edPercent = MakeNumberField("edPercent", W.tsResize);
  label(W.txPercent, "txPercent", QStringLiteral("%"), W.tsResize);
  // A checked default lets the target mode show one choice before SetValue; rbCopyFromCamera gets
  // the same below.
  W.rbOriginal->setChecked(true);
  place(W.rbOriginal, 0, 2);
  place(W.rbCopy, 0, 18);
  place(W.edFolder, 16, 36, 260);
  place(W.rbRename, 0, 62);
  place(W.txFactor, 0, 84);
  place(W.edPercent, 44, 80, 80);
  place(W.txPercent, 128, 84);

  const QString legend =
      QStringLiteral("*) Platzhalter: %f = Dateiname; %b = Dateiname ohne Erweiterung; %e Erweiterung; %n = lfd. Nummer");
  label(W.txMask, "txMask", QStringLiteral("Dateinamen: *)"), W.tsRename);
  W.edMask = new TMFEdit(W.tsRename);
  W.edMask->setObjectName(QStringLiteral("edMask"));
  W.edMask->setToolTip(legend);
  label(W.txZeros, "txZeros", QStringLiteral("Nummern mit Nullen auffüllen:"), W.tsRename);
  W.edZeros = MakeNumberField("edZeros", W.tsRename);
  // Narrowed after MakeNumberField's wide range; the other number fields stay unbounded.
  W.edZeros->setRange(0, kMaxZeroFill);
  label(W.txStartAt, "txStartAt", QStringLiteral("Nummerierung beginnen mit:"), W.tsRename);
  W.edStartAt = MakeNumberField("edStartAt", W.tsRename);
  label(W.txLegende, "txLegende", legend, W.tsRename);
  W.txLegende->setWordWrap(true);
  W.txLegende->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(W.txMask, 4, 0);
  place(W.edMask, 4, 16, 200);
  place(W.txZeros, 4, 40);
  place(W.edZeros, 4, 56, 80);
  place(W.txStartAt, 4, 80);
  place(W.edStartAt, 4, 96, 80);
  // The legend wraps into a box two lines high starting at design row 124.
  W.txLegende->move(3, row(124));
  W.txLegende->resize(420, 2 * line);

  label(W.txCameraPath, "txCameraPath", QStringLiteral("Verzeichnis der Kamera:"), W.tsCamera);
  folderEdit(W.edCameraPath, "edCameraPath", W.tsCamera);
  radio(W.rbCopyFromCamera, "rbCopyFromCamera", QStringLiteral("Kopieren"), W.tsCamera);
  radio(W.rbMoveFromCamera, "rbMoveFromCamera", QStringLiteral("Verschieben"), W.tsCamera);
  check(W.cbLeaveLastFoto, "cbLeaveLastFoto", QStringLiteral("Letztes Bild auf der Kamera belassen"), W.tsCamera);
  W.rbCopyFromCamera->setChecked(true);
  place(W.txCameraPath, 4, 4);
  place(W.edCameraPath, 4, 20, 260);
  place(W.rbCopyFromCamera, 4, 48);
  place(W.rbMoveFromCamera, 4, 64);
  place(W.cbLeaveLastFoto, 4, 80);

  label(W.txOrderFolder, "txOrderFolder", QStringLiteral("Basisbestellverzeichnis:"), W.tsOrder);
  folderEdit(W.edOrderFolder, "edOrderFolder", W.tsOrder);
  place(W.txOrderFolder, 4, 4);
  place(W.edOrderFolder, 4, 20, 260);

  check(W.cbScanFolderChange, "cbScanFolderChange", QStringLiteral("Katalogisieren bei Verzeichniswechsel"), W.txDb);
  check(W.cbScanCamera, "cbScanCamera", QStringLiteral("Katalogisieren beim Holen von Kamera"), W.txDb);
  check(W.cbCacheThumbs, "cbCacheThumbs", QStringLiteral("Miniaturansichten verzeichnisweise speichern"), W.txDb);
  place(W.cbScanFolderChange, 4, 4);
  place(W.cbScanCamera, 4, 20);
  place(W.cbCacheThumbs, 4, 36);

  // With line = 20 this is 105 + 20 + 8 = 133 pixels.
  W.pcSettings->setMinimumHeight(row(84) + line + 8);

  // Any field changed, by the user's hand or by SetValue.
  for (QSpinBox* box : W.pcSettings->findChildren<QSpinBox*>())
    connect(box, &QSpinBox::valueChanged, this, [this] { emit changed(); });
  for (QAbstractButton* button : W.pcSettings->findChildren<QAbstractButton*>())
    connect(button, &QAbstractButton::toggled, this, [this] { emit changed(); });
  for (QLineEdit* edit : W.pcSettings->findChildren<QLineEdit*>())
    connect(edit, &QLineEdit::textChanged, this, [this] { emit changed(); });
  // The current page is part of Value, so switching tabs counts as a change.
  connect(W.pcSettings, &QTabWidget::currentChanged, this, [this] { emit changed(); });
  // The copy folder counts only for a copy into it.
  connect(W.rbCopy, &QRadioButton::toggled, this, [this] { UpdateCopyFolderEnabled(); });
  // rbOriginal was checked before this connection existed, so the enabled state is set once by
  // hand.
  UpdateCopyFolderEnabled();
}

void TSettingsPanelModel::UpdateCopyFolderEnabled() { W.edFolder->setEnabled(W.rbCopy->isChecked()); }

// Base is taken by value: settings the panel does not show come back as Base had them.
TMainSettings TSettingsPanelModel::Value(TMainSettings Base) const {
  ReadFields(*W.pcSettings, Base);
  Base.SettingsPage = W.pcSettings->currentIndex();
  return Base;
}

void TSettingsPanelModel::SetValue(const TMainSettings& Value) {
  WriteFields(*W.pcSettings, Value);
  // A page outside 0 to count - 1 keeps the current tab.
  if (Value.SettingsPage >= 0 && Value.SettingsPage < W.pcSettings->count())
    W.pcSettings->setCurrentIndex(Value.SettingsPage);
  // Runs even when no toggle fired, for example when the checked button was already the right one.
  UpdateCopyFolderEnabled();
}

void TSettingsPanelModel::SetFolderChooserHook(TFolderChooser Hook) { FolderChooserHook() = std::move(Hook); }

bool TSettingsPanelModel::ChooseFolder(QWidget* Parent, QString& Folder) const {
  // An installed hook answers in place of the dialog and gets the same arguments.
  if (const TFolderChooser& hook = FolderChooserHook()) return hook(Parent, Folder);
  // The dialog's shortcut folders include the camera path as currently typed in its field, and the
  // dialog opens at the nearest existing folder.
  return ChooseFolderDialog(Parent,
                            {QDir::homePath(), GetPictureFolder(),
                             QStandardPaths::writableLocation(QStandardPaths::DesktopLocation), W.edCameraPath->text()},
                            StartFolder(Folder), Folder);
}

void TSettingsPanelModel::ChooseFolderOf(TFolderField Field, QWidget* Parent) {
  // Any value other than the first two selects the order folder.
  TMFButtonEdit* edit = Field == TFolderField::CopyFolder   ? W.edFolder
                        : Field == TFolderField::CameraPath ? W.edCameraPath
                                                            : W.edOrderFolder;
  QString folder = edit->text();
  // A cancelled choice leaves the field's text as it was.
  if (ChooseFolder(Parent, folder)) edit->setText(folder);
}
