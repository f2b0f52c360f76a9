#include "app/main_window.h"

#include "app/settings_panel_model.h"

#include "app/camera_controller.h"
#include "app/catalogue_controller.h"
#include "app/core/command_line.h"
#include "app/core/new_items.h"
#include "app/core/program_folders.h"
#include "app/core/rename_rule.h"
#include "app/dia_show.h"
#include "app/folder_description_controller.h"
#include "app/foto_effects.h"
#include "app/mail_controller.h"
#include "app/main_window_batch.h"
#include "app/main_window_camera.h"
#include "app/main_window_dialogs.h"
#include "app/main_window_viewer.h"
#include "app/options_dialog.h"
#include "app/orders_controller.h"
#include "app/window_seams.h"
#include "base/file_name_text.h"
#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/file_dialogs.h"
#include "components/mf_edit.h"
#include "components/multi_row_tab_bar.h"
#include "platform/shell/image_library_thumbnail_decoder.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <stdexcept>

TwNorbelPixaLumeMain* wNorbelPixaLumeMain = nullptr;


namespace {
QWidget* MakePanel(const char* name, QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panel->setMinimumSize(30, 30);
  return panel;
}

}  // namespace

TwNorbelPixaLumeMain::TwNorbelPixaLumeMain(QWidget* parent) : QMainWindow(parent), piProject(this) {
  setObjectName(QStringLiteral("wNorbelPixaLumeMain"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
  resize(794, 700);
  if (!wNorbelPixaLumeMain) wNorbelPixaLumeMain = this;

  piProject.SetProjectName(QStringLiteral("norbelPixaLume"));
  piProject.SetProjectIdent(QStringLiteral("kxpxlum"));
  piProject.SetProjectHomepage(QString::fromLatin1(kDefaultHomepage));
  piProject.SetAboutDialogStyle(adVersion3);
  piProject.SetUseVersionInfo(true);
  piProject.Loaded();

  FCommandRunner = std::make_unique<TCommandRunner>(*this, [this](bool Off) {
    lvFiles->setReadOnly(Off);
    tvFolders->setReadOnly(Off);
  });
  // A save dialog's "Neuer Ordner" is a command of its own; beside another
  // command, and in the read-only mode, it is refused.
  SetNewFolderMaker([this](const QString& Parent) {
    if (FReadOnlyMode)
      throw std::runtime_error(
          QStringLiteral("Im Nur-Lesen-Modus wird in \"%1\" kein Ordner angelegt.").arg(Parent).toStdString());
    QString made;
    if (!FCommandRunner->RunCommand(TCommandRunner::TKeeps::Commands, [&] { made = CreateNewFolder(Parent); }))
      throw std::runtime_error(QStringLiteral("In \"%1\" wird kein Ordner angelegt, solange ein Befehl läuft.")
                                   .arg(Parent)
                                   .toStdString());
    return made;
  });
  FBatchSeam = std::make_unique<TMainWindowBatchSeam>(*this);
  FBatch = std::make_unique<TBatchController>(*FBatchSeam);
  FViewerHost = std::make_unique<TMainWindowViewerSeam>(*this);
  FOptionsHost = std::make_unique<TMainWindowOptionsSeam>(*this);
  FCatalogueEditorHost = std::make_unique<TMainWindowCatalogueEditorSeam>(*this);
  FEffectsHost = std::make_unique<TMainWindowEffectsSeam>(*this);
  FCameraSeam = std::make_unique<TMainWindowCameraSeam>(*this);
  FCamera = std::make_unique<TCameraController>(*FCameraSeam);
  MakeOrdersController();
  MakeMailController();
  MakeFolderDescriptionController();
  FLayoutControl = new TLayoutController(*this, this);
  FMessageLogControl = new TMessageLogController(*this, this);
  FNavigationControl = new TNavigationController(*this, this, this);
  FBookmarkControl = new TBookmarksController(*this, this);
  MakeCatalogueControllers();
  CreateActions();
  BuildMenus();
  BuildToolbars();
  BuildControls();
  BuildLayoutControls();
  BuildCatalogueControls();
  BuildNavigationControls();
  BuildFileListMenus();
  BuildBookmarkControls();
  BuildFolderDescriptionControls();
  KeepMenuLetters();

  // What a reader warns of while it makes a thumbnail is a line of the
  // message panel: browsing a folder never raises a box.
  SetThumbnailWarningSink(this, [this](const QString& Note) {
    QMetaObject::invokeMethod(this, [this, Note] { AddMessage(Note); }, Qt::QueuedConnection);
  });

  FormCreate();
}

TwNorbelPixaLumeMain::~TwNorbelPixaLumeMain() {
  SetNewFolderMaker({});
  ClearThumbnailWarningSink(this);
  ClearCatalogueNoticeSink(this);
  FormDestroy();
  if (wNorbelPixaLumeMain == this) wNorbelPixaLumeMain = nullptr;
}

void TwNorbelPixaLumeMain::BuildControls() {
  spMain = new QSplitter(Qt::Horizontal, this);
  spMain->setObjectName(QStringLiteral("spMain"));
  spLeft = new QSplitter(Qt::Vertical, spMain);
  spLeft->setObjectName(QStringLiteral("spLeft"));
  spTree = MakePanel("spTree", spLeft);
  spPreview = MakePanel("spPreview", spLeft);
  spRight = MakePanel("spRight", spMain);
  spLeft->setMinimumSize(30, 30);
  for (QSplitter* s : {spMain, spLeft}) {
    s->setHandleWidth(3);
    s->setChildrenCollapsible(false);
  }
  spLeft->addWidget(spTree);
  spLeft->addWidget(spPreview);
  spLeft->setStretchFactor(0, 0);
  spLeft->setStretchFactor(1, 1);
  spMain->addWidget(spLeft);
  spMain->addWidget(spRight);
  spMain->setStretchFactor(0, 0);
  spMain->setStretchFactor(1, 1);
  setCentralWidget(spMain);

  tvFolders = new ShellFolderTree(spTree);
  tvFolders->setObjectName(QStringLiteral("tvFolders"));
  spTree->layout()->addWidget(tvFolders);

  CreatePreview(spPreview);

  lvFiles = new ShellFileList(spRight);
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setEnumFilter([this](const ShellEnumItem& item) { return lvFilesEnumFolder(item.name, item.isFolder); });
  lvFiles->setViewStyle(ShellViewStyle::Details);
  spRight->layout()->addWidget(lvFiles);

  // A batch or a fetch works in the folder shown until it ends: its later
  // steps (thumbnails, cache file, list, scan) must not go to another one.
  connect(
      tvFolders, &ShellFolderTree::folderChanging, this,
      [this](const QString&, const QString&, bool* allow) {
        if (FCommandRunner->IsFolderKept()) *allow = false;
      },
      Qt::DirectConnection);
  connect(tvFolders, &ShellFolderTree::folderChanged, this, [this](const QString& path) {
    RunShowingErrors([&] { tvFoldersChange(path); });
  });
  connect(lvFiles, &ShellFileList::selectionChanged, this, [this] { lvFilesChange(); });
  connect(lvFiles, &ShellFileList::folderUnreadable, this, [this](const QString& folder) {
    const QString text = FolderUnreadableText(folder);
    AddMessage(text);
    SetStatusText(text);
  });
  connect(lvFiles, &ShellFileList::shellExecute, this, &TwNorbelPixaLumeMain::lvFilesShellExecute,
          Qt::DirectConnection);

  // Status bar: panel 0 the progress bar, panel 1 the current text.
  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName(QStringLiteral("sbStatus"));
  pbFortschritt = new QProgressBar(sbStatus);
  pbFortschritt->setObjectName(QStringLiteral("pbFortschritt"));
  pbFortschritt->setRange(0, 100);
  pbFortschritt->setValue(0);
  pbFortschritt->setTextVisible(false);
  pbFortschritt->setFixedWidth(120);
  txStatusText = new QLabel(sbStatus);
  txStatusText->setObjectName(QStringLiteral("txStatusText"));
  sbStatus->addWidget(pbFortschritt);
  sbStatus->addWidget(txStatusText, 1);
  setStatusBar(sbStatus);

  // Dockable panels.
  dpSettings = new QDockWidget(QStringLiteral("Einstellungen"), this);
  dpSettings->setObjectName(QStringLiteral("dpSettings"));
  FPanelModel = new TSettingsPanelModel(*dpSettings, this);
  QTabWidget* pcSettings = FPanelModel->Widgets().pcSettings;
  // The thumbnails' cache files follow the panel's switch when it is
  // switched (a folder that cannot be written turns the saving off itself).
  connect(FPanelModel, &TSettingsPanelModel::changed, this, [this, shown = false]() mutable {
    const bool on = FPanelModel->Value().CacheThumbs;
    if (on == shown) return;
    shown = on;
    lvFiles->thumbnails()->setAutoLoad(on);
    lvFiles->thumbnails()->setAutoSave(on);
  });
  // The pages' tabs stand in as many rows as the panel's width needs.
  auto* settingsPanel = new QWidget(dpSettings);
  settingsPanel->setObjectName(QStringLiteral("pnSettings"));
  auto* settingsLayout = new QVBoxLayout(settingsPanel);
  settingsLayout->setContentsMargins(0, 0, 0, 0);
  settingsLayout->setSpacing(0);
  tbSettingsTabs = new TMultiRowTabBar(pcSettings, settingsPanel);
  tbSettingsTabs->setObjectName(QStringLiteral("tbSettingsTabs"));
  settingsLayout->addWidget(tbSettingsTabs);
  settingsLayout->addWidget(pcSettings, 1);
  dpSettings->setWidget(settingsPanel);
  addDockWidget(Qt::TopDockWidgetArea, dpSettings);

  dpMessages = new QDockWidget(QStringLiteral("Mitteilungen"), this);
  dpMessages->setObjectName(QStringLiteral("dpMessages"));
  lbMessages = new QListWidget(dpMessages);
  lbMessages->setObjectName(QStringLiteral("lbMessages"));
  lbMessages->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lbMessages, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmMessages->popup(lbMessages->viewport()->mapToGlobal(pos)); });
  dpMessages->setWidget(lbMessages);
  addDockWidget(Qt::BottomDockWidgetArea, dpMessages);

  dpCatalogue = new QDockWidget(QStringLiteral("Katalog"), this);
  dpCatalogue->setObjectName(QStringLiteral("dpCatalogue"));
  auto* cataloguePanel = new QWidget(dpCatalogue);
  cataloguePanel->setObjectName(QStringLiteral("pnCatalogue"));
  dpCatalogue->setWidget(cataloguePanel);
  addDockWidget(Qt::BottomDockWidgetArea, dpCatalogue, Qt::Vertical);
}

void TwNorbelPixaLumeMain::FormCreate() {
  DeleteTempMailCopies();
  FBookmarkControl->Bookmarks.clear();
  FBookmarkControl->Tools.clear();
  // The XDG base folder is made when missing, as the XDG base-directory rules ask, so
  // a new account keeps its settings there and not beside the executable.
  if (const QString appData = ApplicationDataFolder(); !appData.isEmpty()) QDir().mkpath(appData);
  IniFile = std::make_unique<TkxIniFile>(
      TkxIniFile::CreateFromSwitch(QStringLiteral("Settings"), QStringLiteral("Userspecific"), true));
  piProject.ReadLinkSettings(*IniFile);
  acHomepage->setText(QUrl(QStringLiteral("http://") + piProject.ProjectHomepage()).host() +
                      QStringLiteral("-Homepage"));
  LoadSettings();
  const TMainSettings panel = FPanelModel->Value();
  FCamera->FCameraPresent = !panel.CameraFolder.isEmpty() && IsFolderPath(panel.CameraFolder);
  // A damaged catalogue is reported once in the message panel; the window still comes up.
  if (panel.CatFolderChange) RunShowingErrors([this] { FCatalogueControl->ScanCurrentFolder(); });
  // The preview's mouse mode "none" is set where it is made (CreatePreview);
  // hints reach status panel 1 through event(); the new-item menu comes
  // with its own work.
}

void TwNorbelPixaLumeMain::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  FCatalogueControl->StopCatalogueScan();  // its worker ends after the record it is at
  // A settings file that cannot be written is reported once; the shutdown
  // goes on and the temporary copies are removed all the same.
  if (IniFile) RunShowingErrors([this] { SaveAllSettings(); });
  IniFile.reset();
  FBookmarkControl->Bookmarks.clear();
  FBookmarkControl->Tools.clear();
  DeleteTempMailCopies();
}

// --- services --------------------------------------------------------------

void TwNorbelPixaLumeMain::ClearMessages() { lbMessages->clear(); }

void TwNorbelPixaLumeMain::AddMessage(const QString& text) {
  lbMessages->addItem(text);
  const int last = lbMessages->count() - 1;
  lbMessages->setCurrentRow(last);
  lbMessages->scrollToItem(lbMessages->item(last));
}

QStringList TwNorbelPixaLumeMain::Messages() const {
  QStringList lines;
  for (int i = 0; i < lbMessages->count(); ++i) lines << lbMessages->item(i)->text();
  return lines;
}

void TwNorbelPixaLumeMain::RefreshPreview() {
  if (FLayoutControl && FLayoutControl->Layout() == TLayoutMode::NoPreview) return;
  const QString path = lvFiles->firstSelectedPath();
  if (path.isEmpty() || !IsRegularFile(path)) return;
  ShowPreviewOf(path);
}

void TwNorbelPixaLumeMain::SetReadOnlyMode(bool value) {
  FReadOnlyMode = value;
  acViewReadOnly->setChecked(value);
  // What the mode switches is computed with what a running command switches.
  FCommandRunner->SetReadOnly(value);
}

void TwNorbelPixaLumeMain::OpenCommandLine(const QStringList& arguments, const QString& currentDir) {
  const TCommandLineTarget target = ClassifyCommandLine(arguments, currentDir);
  // "Zurück" offers only folders shown in this run: the last session's
  // folder, left by the argument before anyone saw it, is no visit.
  auto restartHistory = [this] { FNavigationControl->RestartHistory(CurrentFolder()); };
  switch (target.Kind) {
    case TCommandLineKind::None:
      return;
    case TCommandLineKind::Folder:
      FNavigationControl->GoToFolder(target.Folder);
      restartHistory();
      return;
    case TCommandLineKind::File:
      FNavigationControl->GoToFolder(target.Folder);
      if (lvFiles->folder() != target.Folder) lvFiles->browseTo(target.Folder);
      restartHistory();
      lvFiles->browseTo(target.File);
      // The viewer opens only on the photo itself, never on an empty selection.
      if (lvFiles->firstSelectedPath() == target.File) acViewFile->trigger();
      return;
  }
}

void TwNorbelPixaLumeMain::ShowApplicationHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(u'|');
  txStatusText->setText(bar < 0 ? hint : hint.mid(bar + 1));
}

void TwNorbelPixaLumeMain::SetStatusText(const QString& text) {
  txStatusText->setText(text);
  sbStatus->repaint();
}

QString TwNorbelPixaLumeMain::StatusText() const { return txStatusText->text(); }

void TwNorbelPixaLumeMain::PlacePreviewAndList(TLayoutMode layout) {
  auto put = [](QWidget* child, QWidget* panel) {
    if (child->parentWidget() != panel) panel->layout()->addWidget(child);
  };
  switch (layout) {
    case TLayoutMode::SmallPreview:
    case TLayoutMode::NoPreview:
      put(FPreviewWidget, spPreview);
      put(lvFiles, spRight);
      spPreview->setVisible(layout == TLayoutMode::SmallPreview);
      break;
    case TLayoutMode::LargePreview:
      put(lvFiles, spPreview);
      put(FPreviewWidget, spRight);
      spPreview->setVisible(true);
      break;
    default:
      break;
  }
}

QString TwNorbelPixaLumeMain::CurrentFolder() const { return tvFolders->selectedPath(); }
QStringList TwNorbelPixaLumeMain::SelectedPaths() const { return lvFiles->selectedPaths(); }
QStringList TwNorbelPixaLumeMain::SelectedNames() const { return lvFiles->selectedNames(); }
void TwNorbelPixaLumeMain::ReextractThumbnail(const QString& path) { lvFiles->thumbnails()->reextract(path); }
void TwNorbelPixaLumeMain::ReloadThumbnailCache() { lvFiles->thumbnails()->reloadCacheFile(); }

// --- event handlers ----------------------------------------------------------

void TwNorbelPixaLumeMain::lvFilesChange() {
  // A photo the preview cannot read says so in the preview itself; the rest
  // of the selection change still happens.
  RunShowingErrors([this] { RefreshPreview(); });
  RunShowingErrors([this] { FCatalogueControl->RefreshCataloguePanel(); });
}

void TwNorbelPixaLumeMain::lvFilesShellExecute(const QString& path, bool* allow) {
  (void)path;
  if (allow) *allow = false;  // the viewer opens instead of another program
  // Through the action, which is off while a command runs.
  acViewFile->trigger();
}

void TwNorbelPixaLumeMain::tvFoldersChange(const QString& path) {
  if (!path.isEmpty() && lvFiles->folder() != path) lvFiles->browseTo(path);
  setWindowTitle(QStringLiteral("norbelPixaLume - ") + path);
  FFolderDescriptions->RefreshFolderDescription();
}

void TwNorbelPixaLumeMain::acExitExecute() { close(); }

void TwNorbelPixaLumeMain::acViewFileExecute() {
  if (FViewer) FViewer->Execute();
}

void TwNorbelPixaLumeMain::acAboutExecute() { piProject.ShowAbout(); }
void TwNorbelPixaLumeMain::acHomepageExecute() { piProject.OpenHomepage(); }
void TwNorbelPixaLumeMain::acUpdateCheckExecute() { piProject.CheckForUpdate(); }

void TwNorbelPixaLumeMain::acEffectsExecute() {
  const QString path = lvFiles->firstSelectedPath();
  if (path.isEmpty() || !FEffects) return;
  // The dialog's save over the photo is a command: nothing starts while it is open.
  bool saved = false;
  FCommandRunner->RunCommand(TCommandRunner::TKeeps::Commands, [&] { saved = FEffects->Execute(path); });
  if (saved) {
    ReextractThumbnail(path);
    ReloadThumbnailCache();
    RefreshPreview();
  }
}

void TwNorbelPixaLumeMain::acSelectAllExecute() { lvFiles->selectAll(); }
void TwNorbelPixaLumeMain::acViewReadOnlyExecute() { SetReadOnlyMode(!FReadOnlyMode); }

// --- window events -------------------------------------------------------------

bool TwNorbelPixaLumeMain::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    ShowApplicationHint(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

void TwNorbelPixaLumeMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  dpCatalogueResize();  // its height, now that the panel has its width
  QList<QDockWidget*> bottom;
  QList<int> heights;
  for (auto [dock, height] : {std::pair{dpMessages, 88}, std::pair{dpCatalogue, 65}})
    if (!dock->isHidden() && !dock->isFloating() && dockWidgetArea(dock) == Qt::BottomDockWidgetArea) {
      bottom << dock;
      heights << height;
    }
  if (!bottom.isEmpty()) resizeDocks(bottom, heights, Qt::Vertical);
  // Without a stored width the tree is as wide as its names need, up to a
  // third of the window.
  if (IniFile && !IniFile->ValueExists(QStringLiteral("Options"), QStringLiteral("TreeWidth"))) {
    const QAbstractItemView* tree = tvFolders;
    const int names = tree->sizeHintForColumn(0) + 2 * tree->frameWidth() +
                      tree->verticalScrollBar()->sizeHint().width() + 4;
    FTreeWidth = std::clamp(names, FTreeWidth, std::max(FTreeWidth, width() / 3));
  }
  spMain->setSizes({FTreeWidth, qMax(30, spMain->width() - FTreeWidth - spMain->handleWidth())});
  spLeft->setSizes({FTreeHeight, qMax(30, spLeft->height() - FTreeHeight - spLeft->handleWidth())});
  if (FPendingLeft >= 0 || FPendingTop >= 0) {
    move(FPendingLeft >= 0 ? FPendingLeft : x(), FPendingTop >= 0 ? FPendingTop : y());
    FPendingLeft = FPendingTop = -1;
  }
  FitToWorkArea(this);
  ArrangeAfterFirstShow();
}

void TwNorbelPixaLumeMain::closeEvent(QCloseEvent* event) {
  // A running camera fetch ends after the photo being copied; the window
  // closes then.
  if (FCamera->CloseDuringFetch()) {
    event->ignore();
    return;
  }
  // A running batch puts its finished photos into place first.
  if (FBatch->CloseDuringBatch()) {
    event->ignore();
    return;
  }
  // What the user left shown, before the close hides the floating panels.
  if (event->isAccepted()) {
    FShownAtClose.clear();
    for (QWidget* bar : DockableBars()) FShownAtClose[bar->objectName()] = !bar->isHidden();
  }
  QMainWindow::closeEvent(event);
  // Closing the main window ends the run; other windows closing do not.
  if (event->isAccepted() && this == wNorbelPixaLumeMain) QCoreApplication::quit();
}
