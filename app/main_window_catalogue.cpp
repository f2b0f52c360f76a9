// The main window's side of the photo catalogue: its store for the current
// folder, the "Katalog" panel's controls and their places, the folder tree's
// menu, and the seams through which the catalogue controller and the
// transfer controller reach the window.
#include "app/main_window.h"
#include "app/settings_panel_model.h"

#include "app/catalogue_controller.h"
#include "app/transfer_controller.h"
#include "app/window_seams.h"
#include "components/mf_date_time_edit.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QKeySequence>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

namespace {

// Watches the panel's size.
class TResizeWatcher : public QObject {
 public:
  TResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), FOnResize(std::move(onResize)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) FOnResize();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FOnResize;
};

}  // namespace

// What the catalogue controller asks of the window: the scan's progress in
// the status bar, the runner of the commands, and whether a transfer holds
// the photos.
class TwNorbelPixaLumeMain::TMainWindowCatalogueSeam : public TCatalogueWindow {
 public:
  explicit TMainWindowCatalogueSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window), FBar(Window) {}

  void AddMessage(const QString& Text) override { FWindow.AddMessage(Text); }
  bool Closing() const override { return FWindow.FDestroyed; }
  TCommandRunner& CommandRunner() override { return FWindow.CommandRunner(); }
  bool TransferRunning() const override { return FWindow.FTransfer && FWindow.FTransfer->TransferRunning(); }
  TCommandProgressSink& Progress() override { return FBar; }

 private:
  TwNorbelPixaLumeMain& FWindow;
  TWindowProgress FBar;
};

void TwNorbelPixaLumeMain::MakeCatalogueControllers() {
  FCatalogue = std::make_unique<TCatalogueStore>();
  FCatalogue->SetCurrentFolderSource([this] { return tvFolders->selectedPath(); });
  FCatalogue->Faults().SetSink([this](const QString& line) { AddMessage(line); });
  // Lines of opens on the scan's thread too; the window's destructor clears it.
  SetCatalogueNoticeSink(this, [this](const QString& line) {
    QMetaObject::invokeMethod(this, [this, line] { AddMessage(line); }, Qt::QueuedConnection);
  });
  dbFotos = &FCatalogue->dbFotos;
  tblFotos = &FCatalogue->tblFotos;
  FCatalogueSeam = std::make_unique<TMainWindowCatalogueSeam>(*this);
  FCatalogueControl = std::make_unique<TCatalogueController>(*FCatalogueSeam, *FCatalogue);
  FTransferSeam = std::make_unique<TMainWindowTransferSeam>(*this);
  FTransfer = std::make_unique<TTransferController>(*FTransferSeam);
}

void TwNorbelPixaLumeMain::BuildCatalogueControls() {
  BuildCataloguePanel();
  FCatalogueControl->AttachControls(TCatalogueController::TControls{
      lvFiles, tvFolders, dpCatalogue, edDescription, edDate, edTime, btSaveComment,
      FPanelModel->Widgets().cbScanFolderChange});
  FTransfer->AttachControls(TTransferController::TControls{lvFiles, tvFolders, pmFolders, miFoldersPaste, pmNewMenu,
                                                           miFoldersCut, miFoldersCopy, miFoldersRename,
                                                           miFoldersTrash});
  // After the catalogue controller's own handler, which stops the scan of
  // the folder being left.
  connect(lvFiles, &ShellFileList::rootChanging, this,
          [this](const QString& leaving, const QString&) { lvFilesRootChanging(leaving); });
  FCatalogueControl->RefreshCataloguePanel();
}

QString TwNorbelPixaLumeMain::GetCurrentFolder() const { return FCatalogue->GetCurrentFolder(); }
QString TwNorbelPixaLumeMain::GetCatalogueFileName() const { return FCatalogue->GetCatalogueFileName(); }
bool TwNorbelPixaLumeMain::OpenCatalogue(bool CreateIfMissing) { return FCatalogue->OpenCatalogue(CreateIfMissing); }
void TwNorbelPixaLumeMain::CloseCatalogue() { FCatalogue->CloseCatalogue(); }

// --- the panel's controls and the tree's menu ----------------------------------------

void TwNorbelPixaLumeMain::BuildCataloguePanel() {
  pnCatalogue = dpCatalogue->widget();
  auto label = [this](QLabel*& field, const char* name, const QString& caption) {
    field = new QLabel(caption, pnCatalogue);
    field->setObjectName(QLatin1String(name));
  };
  auto dateEdit = [this](TMFDateTimeEdit*& field, const char* name, TDateTimeKind kind) {
    field = new TMFDateTimeEdit(pnCatalogue);
    field->setObjectName(QLatin1String(name));
    field->SetKind(kind);
    field->resize(85, field->sizeHint().height());
  };
  label(txDescription, "txDescription", QStringLiteral("Beschreibung:"));
  edDescription = new QLineEdit(pnCatalogue);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  edDescription->setMaxLength(256);  // the field's size
  label(txDate, "txDate", QStringLiteral("Aufnahmedatum:"));
  dateEdit(edDate, "edDate", dtkDate);
  label(txTime, "txTime", QStringLiteral("Aufnahmezeit:"));
  dateEdit(edTime, "edTime", dtkTime);
  btSaveComment = new QPushButton(QStringLiteral("Speichern"), pnCatalogue);
  btSaveComment->setObjectName(QStringLiteral("btSaveComment"));
  btSaveComment->setFocusPolicy(Qt::ClickFocus);  // Tab passes it by
  btSaveComment->resize(75, btSaveComment->sizeHint().height());
  for (QLabel* l : {txDescription, txDate, txTime}) l->adjustSize();
  txDescription->setBuddy(edDescription);
  txDate->setBuddy(edDate);
  txTime->setBuddy(edTime);
  edDescription->resize(357, edDescription->sizeHint().height());
  pnCatalogue->installEventFilter(new TResizeWatcher(pnCatalogue, [this] { dpCatalogueResize(); }));
  dpCatalogueResize();

  // The folder tree's menu, run by the transfer controller. The keys shown
  // are the tree's own.
  pmFolders = new QMenu(this);
  pmFolders->setObjectName(QStringLiteral("pmFolders"));
  auto item = [this](QAction*& field, const char* name, const QString& caption, const QString& iconName,
                     const QString& key = {}) {
    field = pmFolders->addAction(caption);
    field->setObjectName(QLatin1String(name));
    if (QIcon::hasThemeIcon(iconName)) field->setIcon(QIcon::fromTheme(iconName));
    if (!key.isEmpty()) {
      field->setShortcut(QKeySequence(key, QKeySequence::PortableText));
      field->setShortcutContext(Qt::WidgetShortcut);
    }
  };
  item(miFoldersCut, "miFoldersCut", QStringLiteral("&Ausschneiden"), QStringLiteral("edit-cut"));
  item(miFoldersCopy, "miFoldersCopy", QStringLiteral("&Kopieren"), QStringLiteral("edit-copy"));
  item(miFoldersPaste, "miFoldersPaste", QStringLiteral("&Einfügen"), QStringLiteral("edit-paste"));
  pmFolders->addSeparator();
  pmFolders->addMenu(pmNewMenu);  // "Neu", filled as it opens (main_window_navigation.cpp)
  pmFolders->addSeparator();
  item(miFoldersRename, "miFoldersRename", QStringLiteral("&Umbenennen"), QStringLiteral("edit-rename"),
       QStringLiteral("F2"));
  item(miFoldersTrash, "miFoldersTrash", QStringLiteral("In den &Papierkorb verschieben"), QStringLiteral("user-trash"),
       QStringLiteral("Del"));
}

void TwNorbelPixaLumeMain::lvFilesRootChanging(const QString& Leaving) {
  if (FDestroyed) return;  // the docks and the list still report while the window goes
  // A folder the user may not write, or one on a medium mounted read-only,
  // never gets a cache file, whatever the option says.
  const bool readOnlyPlace = !Leaving.isEmpty() && !ThumbnailProvider::isFolderWritable(Leaving);
  lvFiles->thumbnails()->setAutoSave(!readOnlyPlace && FPanelModel->Value().CacheThumbs);
}

void TwNorbelPixaLumeMain::dpCatalogueResize() {
  if (!pnCatalogue || !edDescription) return;
  const int W = pnCatalogue->width();
  // Each field as wide as its whole text (the year in four digits) and its
  // label, each label as wide as its caption, in the font the panel has; the
  // fields sit a label's height under their labels.
  for (QLabel* l : {txDescription, txDate, txTime}) l->resize(l->sizeHint());
  const int dateWidth = std::max({85, edDate->sizeHint().width(), txDate->width()});
  const int timeWidth = std::max({85, edTime->sizeHint().width(), txTime->width()});
  const int fieldTop = 8 + txDescription->height() + 2;
  btSaveComment->resize(std::max(75, btSaveComment->sizeHint().width()), btSaveComment->sizeHint().height());
  // One row from 370 pixels, or from where the font still leaves the
  // description a field as wide as its label (and 50 pixels at least).
  const int descriptionWidth = std::max(50, txDescription->width());
  const int oneRow =
      std::max(370, 8 + descriptionWidth + 8 + dateWidth + 8 + timeWidth + 8 + btSaveComment->width() + 8);
  if (W >= oneRow) {
    txDescription->move(8, 8);
    edDescription->move(8, fieldTop);
    btSaveComment->move(W - btSaveComment->width() - 8, fieldTop - 4);
    edTime->setGeometry(btSaveComment->x() - timeWidth - 8, fieldTop, timeWidth, edTime->height());
    edDate->setGeometry(edTime->x() - dateWidth - 8, fieldTop, dateWidth, edDate->height());
    edDescription->resize(edDate->x() - 16, edDescription->height());
    txDate->move(edDate->x(), 8);
    txTime->move(edTime->x(), 8);
  } else {
    const int width = qMax(0, W - 16);
    edDescription->setGeometry(8, fieldTop, width, edDescription->height());
    auto bottom = [](QWidget* w) { return w->y() + w->height(); };
    txDescription->move(8, 8);
    txDate->move(8, bottom(edDescription) + 8);
    edDate->setGeometry(8, bottom(txDate) + 2, qMin(dateWidth, width), edDate->height());
    txTime->move(8, bottom(edDate) + 8);
    edTime->setGeometry(8, bottom(txTime) + 2, qMin(timeWidth, width), edTime->height());
    btSaveComment->move(8, bottom(edTime) + 8);
  }
  // The panel is as high as its fields need at this width, no lower (the
  // fields would be cut) and no higher (the room is the window's). Before
  // the window is first shown the panel has no width of its own yet, and
  // the height of a narrow one would make the whole window taller.
  if (!FShownOnce) return;
  int needed = 0;
  for (const QWidget* part : std::initializer_list<const QWidget*>{txDescription, edDescription, txDate, edDate,
                                                                   txTime, edTime, btSaveComment})
    needed = std::max(needed, part->y() + part->height());
  pnCatalogue->setFixedHeight(needed + 8);
}
