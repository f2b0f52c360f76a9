/*
 * Builds a modal dialog of seven tab pages in code. It copies the host's settings into its
 * controls when opened and writes them back only when "Ok" closes it. Execute drives the cycle:
 * LoadFromMain fills the controls from TOptionsHost, exec runs the dialog, and ApplyToMain writes
 * the settings file in one update, which is cancelled if a step throws, then the file-type
 * associations. The tools are kept in FTools, a list of joined entries whose positions match the
 * rows of lbTools, and each tool handler changes both together. The bookmarks live only in their
 * list widget. Key presses in both lists are filtered to move and delete entries.
 */
#include "app/options_dialog.h"

#include "app/core/external_tools.h"
#include "app/core/mail_sending.h"
#include "app/core/program_folders.h"
#include "app/core/rename_rule.h"
#include "app/core/settings_store.h"
#include "app/options_host.h"
#include "app/settings_panel_model.h"
#include "app/themes.h"
#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/file_associations.h"
#include "components/file_dialogs.h"
#include "components/ini_file.h"
#include "components/kl_utils.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "components/mf_num_edit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// It serves as the association's key name and as the start of its type name.
const QString kApplicationTitle = QStringLiteral("norbelPixaLume");
// The same text is shown both as the mask field's tooltip and as a label under the rename fields.
const QString kLegend =
    QStringLiteral("*) Platzhalter: %f = Dateiname; %b = Dateiname ohne Erweiterung; %e Erweiterung; %n = lfd. Nummer");

// The buddy makes the caption's mnemonic move focus to that control.
QLabel* MakeLabel(const QString& caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  if (buddy) label->setBuddy(buddy);
  return label;
}

// Named returns the same pointer with its own type, so a control is created and named in one
// expression. The names matter because the panel model finds the dialog's fields by them.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

QSpinBox* MakeSpin(const char* name, QWidget* parent) {
  auto* spin = Named(new QSpinBox(parent), name);
  // The same range as the settings panel's fields, so no value is cut on the way.
  spin->setRange(-999999999, 999999999);
  return spin;
}

TMFButtonEdit* MakeButtonEdit(const char* name, TGlyphStyle glyph, QWidget* parent) {
  auto* edit = Named(new TMFButtonEdit(parent), name);
  edit->SetGlyphStyle(glyph);
  return edit;
}

// Returns -1 when nothing is selected. With single selection, the first selected item is the only
// one.
int SelectedRow(const QListWidget* list) {
  const QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectRow(QListWidget* list, int row) {
  // ClearAndSelect moves the selection along with the current row, which SelectedRow reads
  // afterwards.
  list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

TwNorbelPixaLumeSettings::TwNorbelPixaLumeSettings(TOptionsHost* host)
    : QDialog(host ? host->Owner() : nullptr), FHost(host) {
  setObjectName(QStringLiteral("wNorbelPixaLumeSettings"));
  setWindowTitle(QStringLiteral("Einstellungen"));
  setModal(true);
  // BuildPages must come first, since FormCreate fills cbTheme, which BuildPages creates.
  BuildPages();
  FormCreate();
}

TwNorbelPixaLumeSettings::~TwNorbelPixaLumeSettings() = default;

void TwNorbelPixaLumeSettings::BuildPages() {
  auto* layout = new QVBoxLayout(this);
  pcSettings = Named(new QTabWidget(this), "pcSettings");
  pcSettings->setUsesScrollButtons(false);
  layout->addWidget(pcSettings, 1);
  // Creates a page, stores it in the member passed by reference, appends it as a tab and returns
  // its layout. The tab index is the order of these calls, 0 to 6, and FormShow's switch depends
  // on that order.
  auto page = [this](QWidget*& field, const char* name, const QString& caption) {
    field = Named(new QWidget(pcSettings), name);
    pcSettings->addTab(field, caption);
    return new QVBoxLayout(field);
  };

  // 0 "Anzeige"
  QVBoxLayout* display = page(tsDisplay, "tsDisplay", QStringLiteral("Anzeige"));
  auto* themeGroup = new QGroupBox(QStringLiteral("Thema"), tsDisplay);
  auto* themeForm = new QFormLayout(themeGroup);
  cbTheme = Named(new QComboBox(themeGroup), "cbTheme");
  // Only the listed theme names can be chosen.
  cbTheme->setEditable(false);
  themeForm->addRow(MakeLabel(QStringLiteral("&Thema:"), cbTheme, themeGroup), cbTheme);
  display->addWidget(themeGroup);
  display->addStretch(1);

  // 1 "Bearbeiten"
  QVBoxLayout* edit = page(tsEdit, "tsEdit", QStringLiteral("Bearbeiten"));
  auto* scale = new QGroupBox(QStringLiteral("Skalieren"), tsEdit);
  auto* scaleGrid = new QGridLayout(scale);
  rbOriginal = Named(new QRadioButton(QStringLiteral("&Original verändern"), scale), "rbOriginal");
  rbCopy = Named(new QRadioButton(QStringLiteral("&Kopie erstellen in:"), scale), "rbCopy");
  edFolder = MakeButtonEdit("edFolder", gsOpen, scale);
  rbRename = Named(new QRadioButton(QStringLiteral("Ko&pie nach Umbenenn-Regel (s.u.)"), scale), "rbRename");
  edPercent = MakeSpin("edPercent", scale);
  scaleGrid->addWidget(rbOriginal, 0, 0, 1, 3);
  scaleGrid->addWidget(rbCopy, 1, 0);
  scaleGrid->addWidget(edFolder, 1, 1, 1, 2);
  scaleGrid->addWidget(rbRename, 2, 0, 1, 3);
  auto* percentRow = new QHBoxLayout;
  percentRow->addWidget(MakeLabel(QStringLiteral("Skalierungsfaktor:"), edPercent, scale));
  percentRow->addWidget(edPercent);
  percentRow->addWidget(new QLabel(QStringLiteral("%"), scale));
  percentRow->addStretch(1);
  scaleGrid->addLayout(percentRow, 3, 0, 1, 3);
  edit->addWidget(scale);
  auto* rename = new QGroupBox(QStringLiteral("Umbenennen"), tsEdit);
  auto* renameForm = new QFormLayout(rename);
  edMask = Named(new TMFEdit(rename), "edMask");
  edMask->setToolTip(kLegend);
  edZeros = MakeSpin("edZeros", rename);
  // edStartAt below keeps the wide range from MakeSpin, while the zero fill is limited to 0
  // through kMaxZeroFill.
  edZeros->setRange(0, kMaxZeroFill);
  edStartAt = MakeSpin("edStartAt", rename);
  renameForm->addRow(MakeLabel(QStringLiteral("&Dateinamen: *)"), edMask, rename), edMask);
  renameForm->addRow(MakeLabel(QStringLiteral("Nummern mit &Nullen auffüllen:"), edZeros, rename), edZeros);
  renameForm->addRow(MakeLabel(QStringLiteral("Nummerierung &beginnen mit:"), edStartAt, rename), edStartAt);
  auto* legend = new QLabel(kLegend, rename);
  legend->setWordWrap(true);
  renameForm->addRow(legend);
  edit->addWidget(rename);
  edit->addStretch(1);

  // 2 "Optionen"
  QVBoxLayout* options = page(tsOptions, "tsOptions", QStringLiteral("Optionen"));
  auto* camera = new QGroupBox(QStringLiteral("Kamera"), tsOptions);
  auto* cameraGrid = new QGridLayout(camera);
  edCameraPath = MakeButtonEdit("edCameraPath", gsOpen, camera);
  rbCopyFromCamera = Named(new QRadioButton(QStringLiteral("Kopieren"), camera), "rbCopyFromCamera");
  rbMoveFromCamera = Named(new QRadioButton(QStringLiteral("Verschieben"), camera), "rbMoveFromCamera");
  cbLeaveLastFoto = Named(new QCheckBox(QStringLiteral("Letztes Bild auf der Kamera belassen"), camera), "cbLeaveLastFoto");
  cameraGrid->addWidget(MakeLabel(QStringLiteral("Verzeichnis der Kamera:"), edCameraPath, camera), 0, 0);
  cameraGrid->addWidget(edCameraPath, 0, 1, 1, 3);
  cameraGrid->addWidget(new QLabel(QStringLiteral("Aktion:"), camera), 1, 0);
  cameraGrid->addWidget(rbCopyFromCamera, 1, 1);
  cameraGrid->addWidget(rbMoveFromCamera, 1, 2);
  cameraGrid->addWidget(cbLeaveLastFoto, 2, 1, 1, 3);
  options->addWidget(camera);
  auto* order = new QGroupBox(QStringLiteral("Bestellen"), tsOptions);
  auto* orderForm = new QFormLayout(order);
  edOrderFolder = MakeButtonEdit("edOrderFolder", gsOpen, order);
  orderForm->addRow(MakeLabel(QStringLiteral("Basisbestellverzeichnis:"), edOrderFolder, order), edOrderFolder);
  options->addWidget(order);
  auto* catalogue = new QGroupBox(QStringLiteral("Katalog"), tsOptions);
  auto* catalogueBox = new QVBoxLayout(catalogue);
  cbScanFolderChange =
      Named(new QCheckBox(QStringLiteral("Katalogisieren bei Verzeichniswechsel"), catalogue), "cbScanFolderChange");
  cbScanCamera = Named(new QCheckBox(QStringLiteral("Katalogisieren beim Holen von Kamera"), catalogue), "cbScanCamera");
  cbCacheThumbs =
      Named(new QCheckBox(QStringLiteral("Miniaturansichten verzeichnisweise speichern"), catalogue), "cbCacheThumbs");
  for (QCheckBox* box : {cbScanFolderChange, cbScanCamera, cbCacheThumbs}) catalogueBox->addWidget(box);
  options->addWidget(catalogue);
  auto* dia = new QGroupBox(QStringLiteral("Dia-Show"), tsOptions);
  auto* diaForm = new QFormLayout(dia);
  edDiaShowIntervall = Named(new TMFNumEdit(dia), "edDiaShowIntervall");
  edDiaShowIntervall->SetValueUnit(QStringLiteral("Sek."));
  // The interval is a whole number of seconds from 1 to 90, moved in steps of 1.
  edDiaShowIntervall->SetMinValue(1);
  edDiaShowIntervall->SetMaxValue(90);
  edDiaShowIntervall->SetIncrement(1);
  edDiaShowIntervall->SetPrecision(0);
  edDiaShowIntervall->SetEditorEnabled(false);
  // This 5 stays in the control whenever the host gives no slide interval.
  edDiaShowIntervall->SetValue(5);
  diaForm->addRow(MakeLabel(QStringLiteral("Intervall:"), edDiaShowIntervall, dia), edDiaShowIntervall);
  options->addWidget(dia);
  options->addStretch(1);

  // 3 "Lesezeichen"
  QVBoxLayout* bookmarks = page(tsBookmarks, "tsBookmarks", QStringLiteral("Lesezeichen"));
  auto* bookmarkRow = new QHBoxLayout;
  lbBookmarks = Named(new QListWidget(tsBookmarks), "lbBookmarks");
  // Single selection lets SelectedRow treat the first selected item as the selected row.
  lbBookmarks->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* bookmarkButtons = new QVBoxLayout;
  btBookmarkUp = Named(new QPushButton(QStringLiteral("Nach &oben"), tsBookmarks), "btBookmarkUp");
  btBookmarkDown = Named(new QPushButton(QStringLiteral("Nach &unten"), tsBookmarks), "btBookmarkDown");
  btDeleteBookmark = Named(new QPushButton(QStringLiteral("&Löschen"), tsBookmarks), "btDeleteBookmark");
  for (QPushButton* b : {btBookmarkUp, btBookmarkDown, btDeleteBookmark}) {
    // Without auto-default, a focused button here does not take Enter away from the default button
    // "Ok".
    b->setAutoDefault(false);
    bookmarkButtons->addWidget(b);
  }
  bookmarkButtons->addStretch(1);
  bookmarkRow->addWidget(lbBookmarks, 1);
  bookmarkRow->addLayout(bookmarkButtons);
  bookmarks->addLayout(bookmarkRow);

  // 4 "Tools"
  QVBoxLayout* tools = page(tsTools, "tsTools", QStringLiteral("Tools"));
  auto* toolRow = new QHBoxLayout;
  lbTools = Named(new QListWidget(tsTools), "lbTools");
  lbTools->setSelectionMode(QAbstractItemView::SingleSelection);
  auto* toolButtons = new QVBoxLayout;
  btNewTool = Named(new QPushButton(QStringLiteral("&Hinzufügen"), tsTools), "btNewTool");
  btChangeTool = Named(new QPushButton(QStringLiteral("&Ändern"), tsTools), "btChangeTool");
  btToolUp = Named(new QPushButton(QStringLiteral("Nach &oben"), tsTools), "btToolUp");
  btToolDown = Named(new QPushButton(QStringLiteral("Nach &unten"), tsTools), "btToolDown");
  btDeleteTool = Named(new QPushButton(QStringLiteral("&Löschen"), tsTools), "btDeleteTool");
  for (QPushButton* b : {btNewTool, btChangeTool, btToolUp, btToolDown, btDeleteTool}) {
    b->setAutoDefault(false);
    toolButtons->addWidget(b);
  }
  toolButtons->addStretch(1);
  toolRow->addWidget(lbTools, 1);
  toolRow->addLayout(toolButtons);
  tools->addLayout(toolRow, 1);
  auto* toolForm = new QFormLayout;
  edToolTitle = Named(new TMFEdit(tsTools), "edToolTitle");
  edToolCommand = MakeButtonEdit("edToolCommand", gsOpen, tsTools);
  edToolParams = MakeButtonEdit("edToolParams", gsDropDown, tsTools);
  toolForm->addRow(MakeLabel(QStringLiteral("&Bezeichnung:"), edToolTitle, tsTools), edToolTitle);
  toolForm->addRow(MakeLabel(QStringLiteral("&Programmdatei:"), edToolCommand, tsTools), edToolCommand);
  toolForm->addRow(MakeLabel(QStringLiteral("P&arameter:"), edToolParams, tsTools), edToolParams);
  tools->addLayout(toolForm);
  const QString quote = QStringLiteral("\"");
  pmParams = Named(new QMenu(this), "pmParams");
  miFilename = pmParams->addAction(QStringLiteral("Aktuelle &Datei"));
  miFilename->setObjectName(QStringLiteral("miFilename"));
  // The quoted entries insert the placeholder wrapped in double quotes, so a path with spaces
  // stays one parameter.
  AktuelleDatei1 = pmParams->addAction(quote + QStringLiteral("A&ktuelle Datei") + quote);
  AktuelleDatei1->setObjectName(QStringLiteral("AktuelleDatei1"));
  miAllFiles = pmParams->addAction(QStringLiteral("&Alle markierten Dateien"));
  miAllFiles->setObjectName(QStringLiteral("miAllFiles"));
  miQuotedAllFiles = pmParams->addAction(quote + QStringLiteral("Alle &markierten Dateien") + quote);
  miQuotedAllFiles->setObjectName(QStringLiteral("miQuotedAllFiles"));
  connect(miFilename, &QAction::triggered, this, [this] { InsertPlaceholder(QStringLiteral("%f")); });
  // quote is captured by value, so the lambdas do not refer to the local that ends with
  // BuildPages.
  connect(AktuelleDatei1, &QAction::triggered, this, [this, quote] { InsertPlaceholder(quote + "%f" + quote); });
  connect(miAllFiles, &QAction::triggered, this, [this] { InsertPlaceholder(QStringLiteral("%a")); });
  connect(miQuotedAllFiles, &QAction::triggered, this, [this, quote] { InsertPlaceholder(quote + "%a" + quote); });

  // 5 "Mailversand"
  QVBoxLayout* mail = page(tsMail, "tsMail", QStringLiteral("Mailversand"));
  auto* client = new QGroupBox(QStringLiteral("Mailprogramm"), tsMail);
  auto* clientGrid = new QGridLayout(client);
  rbSendTo = Named(new QRadioButton(QStringLiteral("Senden an:"), client), "rbSendTo");
  cbSendTo = Named(new QComboBox(client), "cbSendTo");
  rbSimpleMail = Named(new QRadioButton(QStringLiteral("Mailprogramm:"), client), "rbSimpleMail");
  edSimpleMail = MakeButtonEdit("edSimpleMail", gsOpen, client);
  // This is only the state before LoadFromMain sets the stored choice.
  rbSendTo->setChecked(true);
  clientGrid->addWidget(rbSendTo, 0, 0);
  clientGrid->addWidget(cbSendTo, 0, 1);
  clientGrid->addWidget(rbSimpleMail, 1, 0);
  clientGrid->addWidget(edSimpleMail, 1, 1);
  clientGrid->setColumnStretch(1, 1);
  mail->addWidget(client);
  auto* sizes = new QGroupBox(QStringLiteral("Skalierung"), tsMail);
  auto* sizeForm = new QFormLayout(sizes);
  cbMailSize = Named(new QComboBox(sizes), "cbMailSize");
  // The row index of this list is what gets stored as the mail size, so 0 means "Originalgröße", 1
  // means 320 x 240, and so on.
  cbMailSize->addItems({QStringLiteral("Originalgröße"), QStringLiteral("320 x 240 Pixel"),
                        QStringLiteral("640 x 480 Pixel"), QStringLiteral("800 x 600 Pixel"),
                        QStringLiteral("1024 x 768 Pixel")});
  sizeForm->addRow(MakeLabel(QStringLiteral("Bildgröße:"), cbMailSize, sizes), cbMailSize);
  mail->addWidget(sizes);
  mail->addStretch(1);

  // 6 "Dateitypen"
  QVBoxLayout* types = page(tsFileTypes, "tsFileTypes", QStringLiteral("Dateitypen"));
  auto* typeGroup = new QGroupBox(QStringLiteral("Dateitypen"), tsFileTypes);
  auto* typeBox = new QVBoxLayout(typeGroup);
  auto* typeText =
      new QLabel(QStringLiteral("Wählen Sie die Dateiformate aus, die Sie mit norbelPixaLume verknüpfen wollen:"), typeGroup);
  typeText->setWordWrap(true);
  lbFileTypes = Named(new QListWidget(typeGroup), "lbFileTypes");
  // The rows are later addressed by position, 0 to kFileTypeCount - 1, in ShowFileTypes and
  // ApplyFileTypes.
  for (const TFileTypeItem& item : FileTypeItems()) {
    auto* entry = new QListWidgetItem(item.Caption, lbFileTypes);
    entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // This check state is set before the itemChanged connection below exists, so it does not mark
    // the file types as changed.
    entry->setCheckState(Qt::Unchecked);
  }
  typeBox->addWidget(typeText);
  typeBox->addWidget(lbFileTypes, 1);
  types->addWidget(typeGroup);

  // "Ok" and "Abbrechen"
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOk = Named(new QPushButton(QStringLiteral("Ok"), this), "btOk");
  btCancel = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "btCancel");
  // Enter in the dialog presses "Ok".
  btOk->setDefault(true);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // This is only the starting size; showEvent then fits the dialog to the work area.
  resize(431, 393);

  // Handlers.
  connect(lbBookmarks, &QListWidget::itemSelectionChanged, this, [this] { UpdateBookmarkButtons(); });
  connect(btBookmarkUp, &QPushButton::clicked, this, [this] { MoveBookmarkUp(); });
  connect(btBookmarkDown, &QPushButton::clicked, this, [this] { MoveBookmarkDown(); });
  connect(btDeleteBookmark, &QPushButton::clicked, this, [this] { DeleteBookmark(); });
  connect(lbTools, &QListWidget::itemSelectionChanged, this, [this] { ShowSelectedTool(); });
  connect(btNewTool, &QPushButton::clicked, this, [this] { btNewToolClick(); });
  connect(btChangeTool, &QPushButton::clicked, this, [this] { btChangeToolClick(); });
  connect(btToolUp, &QPushButton::clicked, this, [this] { MoveToolUp(); });
  connect(btToolDown, &QPushButton::clicked, this, [this] { MoveToolDown(); });
  connect(btDeleteTool, &QPushButton::clicked, this, [this] { DeleteTool(); });
  // Key presses in both lists go first to eventFilter and from there to ListKeyDown.
  lbBookmarks->installEventFilter(this);
  lbTools->installEventFilter(this);
  connect(edToolCommand, &TMFButtonEdit::OnButtonClick, this,
          [this] { RunShowingErrors([this] { edToolCommandButtonClick(); }); });
  connect(edToolParams, &TMFButtonEdit::OnButtonClick, this, [this] { edToolParamsButtonClick(); });
  connect(edSimpleMail, &TMFButtonEdit::OnButtonClick, this,
          [this] { RunShowingErrors([this] { edSimpleMailButtonClick(); }); });
  for (TMFButtonEdit* folderEdit : {edFolder, edCameraPath, edOrderFolder})
    connect(folderEdit, &TMFButtonEdit::OnButtonClick, this,
            [this, folderEdit] { RunShowingErrors([&] { ChooseFolderInto(folderEdit); }); });
  connect(rbSendTo, &QRadioButton::clicked, this, [this] { UpdateMailControls(); });
  connect(rbSimpleMail, &QRadioButton::clicked, this, [this] { UpdateMailControls(); });
  // Every click on a check box of the list marks the file types as changed.
  connect(lbFileTypes, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!FLoadingFileTypes) FFileTypesChanged = true;
  });
}

void TwNorbelPixaLumeSettings::FormCreate() {
  // FAssociate is created here and is used later by ShowFileTypes and ApplyFileTypes. The
  // executable's own path serves as the program, the icon and the start of the open command.
  FTools.clear();
  FAssociate = std::make_unique<TkxAssociate>();
  const QString exe = ExecutableFilePath();
  FAssociate->SetKeyName(kApplicationTitle);
  FAssociate->SetPathToApp(exe);
  FAssociate->SetIconPath(exe);
  FAssociate->SetIcon(0);
  FAssociate->SetShellCmd(QStringLiteral("Open"));
  FAssociate->SetShell(exe + QStringLiteral(" \"%1\""));
  FAssociate->SetTypeName(kApplicationTitle + QStringLiteral(" Datei"));
  FAssociate->SetShowInNew(false);
  FAssociate->SetQuickView(false);

  // The combo keeps the same order as ThemeNames, which LoadFromMain searches with indexOf.
  cbTheme->addItems(ThemeNames());

  dOpen = new TkxOpenDialog(this);
  dOpen->setObjectName(QStringLiteral("dOpen"));
  dOpen->SetTitle(QStringLiteral("Programm auswählen"));
  // Programs here are executable files and desktop entries, whatever their names.
  dOpen->SetFilter(QStringLiteral("Programme|*|Alle Dateien|*"));
  dOpen->SetExecutableFilterIndex(1);
  dOpen->SetOptions(ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
  dOpen->SetShowPlacesBar(true);
}

bool TwNorbelPixaLumeSettings::Execute(int Page) {
  LoadFromMain();
  // A page outside the tab range falls back to the first page, so Page 9 opens "Anzeige".
  pcSettings->setCurrentIndex(Page >= 0 && Page < pcSettings->count() ? Page : 0);
  // Only "Ok" writes anything. After "Abbrechen" nothing is applied, and the next Execute loads
  // everything from the host again.
  if (exec() != QDialog::Accepted) return false;
  ApplyToMain();
  return true;
}

void TwNorbelPixaLumeSettings::LoadFromMain() {
  TOptionsHost& m = *FHost;
  // A current theme not in the list gives -1, which leaves the combo without a selection, and
  // ApplyToMain then leaves the theme alone.
  cbTheme->setCurrentIndex(ThemeNames().indexOf(CurrentThemeName()));

  // The panel's fields, which this dialog's controls carry by the same names.
  TSettingsPanelModel::WriteFields(*this, m.PanelModel().Value());

  // Without a stored interval, the control keeps the value it already has, which is 5 on the first
  // opening.
  if (const std::optional<int> interval = m.SlideInterval())
    edDiaShowIntervall->SetValue(SlideSecondsFromInterval(*interval));

  lbBookmarks->clear();
  lbBookmarks->addItems(m.Bookmarks());
  UpdateBookmarkButtons();

  lbTools->clear();
  // FTools is replaced on each load, so tool edits from a cancelled run are dropped.
  FTools = m.Tools();
  for (const QString& entry : FTools) lbTools->addItem(SplitToolEntry(entry).Title);
  // No row is selected after loading, so the edits are cleared and the move, change and delete
  // buttons are disabled.
  ShowSelectedTool();

  ShowFileTypes();

  // The send-to entries as they are now. When none answers to the mail
  // default, our own entry is offered all the same; opening the dialog
  // writes nothing, the entry is installed when "Ok" chooses it.
  FSendToFiles = ListSendToEntries(GetSendToFolder());
  // When the mail entry is not among the listed files, it is appended, so it is offered in the
  // combo.
  if (FindSendToEntry(FSendToFiles, kMailSendToEntry) < 0) FSendToFiles << kMailSendToEntry;
  cbSendTo->clear();
  // The combo's rows match FSendToFiles index by index, and ApplyToMain turns the chosen row back
  // into a file name through that match.
  for (const QString& entry : FSendToFiles) cbSendTo->addItem(SendToEntryCaption(entry));
  const TMailSettings mail = ReadMailSettings(m.SettingsFile());
  // The stored entry stays selected while the mail program is chosen, so a
  // switch back to "Senden an:" finds it.
  cbSendTo->setCurrentIndex(FindSendToEntry(FSendToFiles, mail.SendToEMailClient));
  if (mail.SimpleEMailClient) {
    rbSimpleMail->setChecked(true);
    edSimpleMail->setText(mail.MailClientPath);
  } else {
    rbSendTo->setChecked(true);
  }
  // A stored size outside the list leaves the combo without a selection. For example, 7 gives -1,
  // and ApplyToMain then stores 0.
  cbMailSize->setCurrentIndex(mail.EMailSize >= 0 && mail.EMailSize < cbMailSize->count() ? mail.EMailSize : -1);
  // Only the control of the checked radio button is enabled.
  UpdateMailControls();
}

void TwNorbelPixaLumeSettings::ShowFileTypes() {
  // The check states are derived from the extensions that are associated now, not from the
  // settings file.
  const TFileTypeChecks checks = FileTypeChecksFor(FAssociate->GetAssociatedExtensions());
  FLoadingFileTypes = true;
  for (int i = 0; i < kFileTypeCount; ++i)
    lbFileTypes->item(i)->setCheckState(checks[i] ? Qt::Checked : Qt::Unchecked);
  FLoadingFileTypes = false;
  // The checks written just above do not count as a change by the user, so opening and closing
  // with "Ok" touches no association.
  FFileTypesChanged = false;
}

void TwNorbelPixaLumeSettings::ApplyToMain() {
  TOptionsHost& m = *FHost;
  TkxIniFile& ini = m.SettingsFile();
  // Every write below belongs to one update of the settings file. EndUpdate runs only when all
  // steps succeed; an exception cancels the update and is thrown on to the caller.
  ini.BeginUpdate();
  try {
    // With no theme selected, neither the current theme nor its key is changed.
    if (cbTheme->currentIndex() >= 0) {
      SetCurrentTheme(cbTheme->currentText());
      ini.WriteString(kOptionsSection, QStringLiteral("Theme"), cbTheme->currentText());
    }
    // It starts from the model's current value, so ReadFields updates an existing value rather
    // than building a new one.
    TMainSettings panel = m.PanelModel().Value();
    TSettingsPanelModel::ReadFields(*this, panel);
    m.PanelModel().SetValue(panel);

    m.SetSlideInterval(SlideIntervalFromSeconds(edDiaShowIntervall->Value()));

    QStringList bookmarks;
    for (int i = 0; i < lbBookmarks->count(); ++i) bookmarks << lbBookmarks->item(i)->text();
    m.SetBookmarks(bookmarks);
    m.SetTools(FTools);
    // The host saves its settings after the slide interval, bookmarks and tools have been set.
    m.SaveSettings();

    if (rbSimpleMail->isChecked()) {
      ini.WriteBool(kOptionsSection, mail_keys::SimpleEMailClient, true);
      ini.WriteString(kOptionsSection, mail_keys::MailClientPath, edSimpleMail->text());
    } else {
      ini.WriteBool(kOptionsSection, mail_keys::SimpleEMailClient, false);
      const int entry = cbSendTo->currentIndex();
      // A missing selection or an index outside the list stores an empty entry name.
      const QString chosen = entry >= 0 && entry < FSendToFiles.size() ? FSendToFiles[entry] : QString();
      // Ours, offered while missing, is installed as the mail command would
      // install it, so that no send-to entry is stored that is not there.
      if (chosen == kMailSendToEntry) {
        const QString sendToFolder = MailSendToFolderPath();
        EnsureMailSendToEntry(JoinPath(sendToFolder, kMailSendToEntry), sendToFolder);
      }
      ini.WriteString(kOptionsSection, mail_keys::SendToEMailClient, chosen);
    }
    // With no size selected, 0 is stored.
    ini.WriteInteger(kOptionsSection, mail_keys::EMailSize, qMax(0, cbMailSize->currentIndex()));
  } catch (...) {
    ini.CancelUpdate();
    throw;
  }
  ini.EndUpdate();
  // The associations live in a store of their own, written after the settings.
  if (FFileTypesChanged) ApplyFileTypes();
}

void TwNorbelPixaLumeSettings::ApplyFileTypes() {
  TFileTypeChecks checks{};
  // The rows are read in order, so check i belongs to row i.
  for (int i = 0; i < kFileTypeCount; ++i) checks[i] = lbFileTypes->item(i)->checkState() == Qt::Checked;
  ApplyFileTypeChecks(*FAssociate, kApplicationTitle, checks);
}

// --- bookmarks ---------------------------------------------------------------

void TwNorbelPixaLumeSettings::UpdateBookmarkButtons() {
  // For example, with three bookmarks and the last row selected, "Löschen" and "Nach oben" are
  // enabled, while "Nach unten" is not.
  const int row = SelectedRow(lbBookmarks);
  btDeleteBookmark->setEnabled(row >= 0);
  btBookmarkUp->setEnabled(row > 0);
  btBookmarkDown->setEnabled(row >= 0 && row < lbBookmarks->count() - 1);
}

void TwNorbelPixaLumeSettings::DeleteBookmark() {
  const int row = SelectedRow(lbBookmarks);
  if (row < 0) return;
  // takeItem detaches the item from the list and returns it, so it has to be deleted here.
  delete lbBookmarks->takeItem(row);
  // No neighbour takes the selection, so a second Del deletes nothing.
  lbBookmarks->clearSelection();
  UpdateBookmarkButtons();
}

void TwNorbelPixaLumeSettings::MoveBookmarkUp() {
  const int row = SelectedRow(lbBookmarks);
  if (row <= 0) return;
  // Taking the item out drops its selection, so SelectRow selects it again at its new row.
  lbBookmarks->insertItem(row - 1, lbBookmarks->takeItem(row));
  SelectRow(lbBookmarks, row - 1);
  UpdateBookmarkButtons();
}

void TwNorbelPixaLumeSettings::MoveBookmarkDown() {
  const int row = SelectedRow(lbBookmarks);
  if (row < 0 || row >= lbBookmarks->count() - 1) return;
  lbBookmarks->insertItem(row + 1, lbBookmarks->takeItem(row));
  SelectRow(lbBookmarks, row + 1);
  UpdateBookmarkButtons();
}

// --- tools -------------------------------------------------------------------

void TwNorbelPixaLumeSettings::ShowSelectedTool() {
  const int row = SelectedRow(lbTools);
  // The row must also lie inside FTools; otherwise the edits are cleared as when nothing is
  // selected.
  if (row >= 0 && row < FTools.size()) {
    const TToolEntry entry = SplitToolEntry(FTools[row]);
    edToolTitle->setText(entry.Title);
    edToolCommand->setText(entry.Command);
    edToolParams->setText(entry.Parameters);
  } else {
    edToolTitle->clear();
    edToolCommand->clear();
    edToolParams->clear();
  }
  btDeleteTool->setEnabled(row >= 0);
  btChangeTool->setEnabled(row >= 0);
  btToolUp->setEnabled(row > 0);
  btToolDown->setEnabled(row >= 0 && row < lbTools->count() - 1);
}

bool TwNorbelPixaLumeSettings::ToolEditsValid() {
  // Per the message, only the title and the program file are checked for the separator "|".
  if (IsValidToolPart(edToolTitle->text()) && IsValidToolPart(edToolCommand->text())) return true;
  ShowMessageDlg(QString(),
                 QStringLiteral("Bezeichnung und Programmdatei eines Tools dürfen das Zeichen \"|\" nicht enthalten."),
                 mkWarning, mbsOK, 0);
  (IsValidToolPart(edToolTitle->text()) ? static_cast<QWidget*>(edToolCommand) : edToolTitle)->setFocus();
  return false;
}

void TwNorbelPixaLumeSettings::btNewToolClick() {
  if (!ToolEditsValid()) return;
  const QString entry = JoinToolEntry(edToolTitle->text(), edToolCommand->text(), edToolParams->text());
  FTools << entry;
  lbTools->addItem(edToolTitle->text());
  // Selecting the new row fires the selection-change handler, which shows the same entry in the
  // edits again.
  SelectRow(lbTools, lbTools->count() - 1);
}

void TwNorbelPixaLumeSettings::btChangeToolClick() {
  const int row = SelectedRow(lbTools);
  if (row < 0 || row >= FTools.size() || !ToolEditsValid()) return;
  FTools[row] = JoinToolEntry(edToolTitle->text(), edToolCommand->text(), edToolParams->text());
  // The list shows only the title of each tool.
  lbTools->item(row)->setText(edToolTitle->text());
}

void TwNorbelPixaLumeSettings::DeleteTool() {
  const int row = SelectedRow(lbTools);
  if (row < 0) return;
  // The entry is removed from FTools and from the list at the same row, keeping the two aligned.
  FTools.removeAt(row);
  delete lbTools->takeItem(row);
  lbTools->clearSelection();
  ShowSelectedTool();
}

void TwNorbelPixaLumeSettings::MoveToolUp() {
  const int row = SelectedRow(lbTools);
  if (row <= 0) return;
  // Swapping in FTools mirrors the move of the row, so entry i still belongs to row i.
  FTools.swapItemsAt(row, row - 1);
  lbTools->insertItem(row - 1, lbTools->takeItem(row));
  SelectRow(lbTools, row - 1);
  ShowSelectedTool();
}

void TwNorbelPixaLumeSettings::MoveToolDown() {
  const int row = SelectedRow(lbTools);
  if (row < 0 || row >= lbTools->count() - 1) return;
  FTools.swapItemsAt(row, row + 1);
  lbTools->insertItem(row + 1, lbTools->takeItem(row));
  SelectRow(lbTools, row + 1);
  ShowSelectedTool();
}

void TwNorbelPixaLumeSettings::InsertPlaceholder(const QString& Text) { edToolParams->insert(Text); }

void TwNorbelPixaLumeSettings::edToolParamsButtonClick() {
  // Opens leftwards from the edit's lower right corner.
  const QPoint corner = edToolParams->mapToGlobal(QPoint(edToolParams->width(), edToolParams->height()));
  // Subtracting the menu's width puts its right edge at that corner. For example, corner x 500 and
  // menu width 180 place the menu at x 320.
  pmParams->popup(corner - QPoint(pmParams->sizeHint().width(), 0));
}

// FileName is both the starting file and the result; it is left unchanged when the dialog is
// cancelled.
bool TwNorbelPixaLumeSettings::ChooseProgram(QString& FileName) {
  dOpen->SetFileName(FileName);
  if (!dOpen->Execute()) return false;
  FileName = dOpen->FileName();
  return true;
}

void TwNorbelPixaLumeSettings::edToolCommandButtonClick() {
  QString program = edToolCommand->text();
  if (ChooseProgram(program)) edToolCommand->setText(program);
}

void TwNorbelPixaLumeSettings::edSimpleMailButtonClick() {
  QString program = edSimpleMail->text();
  if (ChooseProgram(program)) edSimpleMail->setText(program);
}

void TwNorbelPixaLumeSettings::ChooseFolderInto(TMFButtonEdit* Edit) {
  QString folder = Edit->text();
  // The edit is changed only when the host's folder choice succeeds.
  if (FHost->ChooseFolder(folder)) Edit->setText(folder);
}

bool TwNorbelPixaLumeSettings::ListKeyDown(QListWidget* List, QKeyEvent* Event,
                                           void (TwNorbelPixaLumeSettings::*Up)(),
                                           void (TwNorbelPixaLumeSettings::*Down)(),
                                           void (TwNorbelPixaLumeSettings::*Delete)()) {
  (void)List;
  // The keypad flag is ignored, so the arrow keys of the number pad also count. Any other modifier
  // together with Shift does not match.
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ShiftModifier && (Event->key() == Qt::Key_Up || Event->key() == Qt::Key_Down)) {
    (this->*(Event->key() == Qt::Key_Up ? Up : Down))();
    // Returning true consumes the key, so the list does not also move its current row.
    return true;
  }
  // Del matches whatever modifiers are held.
  if (Event->key() == Qt::Key_Delete) {
    (this->*Delete)();
    return true;
  }
  return false;
}

bool TwNorbelPixaLumeSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == lbBookmarks)
      return ListKeyDown(lbBookmarks, key, &TwNorbelPixaLumeSettings::MoveBookmarkUp,
                         &TwNorbelPixaLumeSettings::MoveBookmarkDown, &TwNorbelPixaLumeSettings::DeleteBookmark);
    if (watched == lbTools)
      return ListKeyDown(lbTools, key, &TwNorbelPixaLumeSettings::MoveToolUp, &TwNorbelPixaLumeSettings::MoveToolDown,
                         &TwNorbelPixaLumeSettings::DeleteTool);
  }
  // Every other event goes on to the base class.
  return QDialog::eventFilter(watched, event);
}

// --- mail and showing ------------------------------------------------------------

void TwNorbelPixaLumeSettings::UpdateMailControls() {
  edSimpleMail->setEnabled(rbSimpleMail->isChecked());
  cbSendTo->setEnabled(rbSendTo->isChecked());
}

void TwNorbelPixaLumeSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The dialog is fitted to the work area only after the base class has handled the show.
  FitToWorkArea(this);
  FormShow();
}

void TwNorbelPixaLumeSettings::FormShow() {
  // Focus starts on the theme combo, which is the choice for page 0 and for any page the switch
  // does not name.
  QWidget* focus = cbTheme;
  switch (pcSettings->currentIndex()) {
    // The "Bearbeiten" page focuses the checked scale choice, and "Original verändern" when
    // neither copying choice is checked.
    case 1: focus = rbCopy->isChecked() ? rbCopy : rbRename->isChecked() ? rbRename : rbOriginal; break;
    case 2: focus = edCameraPath; break;
    case 3: focus = lbBookmarks; break;
    case 4: focus = lbTools; break;
    case 5: focus = rbSimpleMail->isChecked() ? rbSimpleMail : rbSendTo; break;
    case 6: focus = lbFileTypes; break;
    default: break;
  }
  focus->setFocus(Qt::OtherFocusReason);
}
