// The navigation's side of the window (navigation_controller.h decides where
// to go), "Senden an", the "Neu" menu of the folder tree and the message
// panel's commands. The work lies in core/message_log, core/new_items and
// platform/launch/send_to; here it is wired to the controls.
#include "app/core/external_tools.h"
#include "app/core/mail_sending.h"
#include "app/core/message_log.h"
#include "app/core/new_items.h"
#include "app/core/program_folders.h"
#include "app/main_window.h"
#include "app/window_seams.h"
#include "components/error_box.h"
#include "components/file_dialogs.h"
#include "platform/launch/send_to.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

namespace {

// The drop-down arrow of the toolbar button of Action.
void AttachDropDown(QToolBar* bar, QAction* action, QMenu* menu) {
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

}  // namespace

void TwNorbelPixaLumeMain::BuildNavigationControls() {
  FNavigationControl = new TNavigationController(*this, {acPrevFolder, acGoBack, acGoForward}, this, this);
  AttachDropDown(tbNavigate, acGoBack, FNavigationControl->tiGoBack);
  AttachDropDown(tbNavigate, acGoForward, FNavigationControl->tiGoForward);


  dSave = new TkxSaveDialog(this);
  dSave->setObjectName(QStringLiteral("dSave"));
  dSave->SetTitle(QStringLiteral("Mitteilungen speichern unter"));
  dSave->SetFilter(QStringLiteral("Textdateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"));
  dSave->SetDefaultExt(QStringLiteral("txt"));
  dSave->SetShowPlacesBar(true);
  // An existing file is replaced only after the dialog's usual question.
  dSave->SetOptions(dSave->Options() | ofOverwritePrompt);

  connect(tvFolders, &ShellFolderTree::folderChanged, FNavigationControl, &TNavigationController::FolderShown);

  connect(tiSendTo, &QMenu::aboutToShow, this, [this] { RunShowingErrors([this] { tbSendToPopup(); }); });

  // "Neu" stands in the tree's menu (main_window_catalogue.cpp) and in the
  // file list's menu of empty space.
  connect(pmNewMenu, &QMenu::aboutToShow, this, [this] { RunShowingErrors([this] { pmNewMenuPopup(); }); });
}

// --- folders ------------------------------------------------------------------

QString TwNorbelPixaLumeMain::ShownFolder() const {
  return lvFiles->folder().isEmpty() ? CurrentFolder() : lvFiles->folder();
}

bool TwNorbelPixaLumeMain::BrowseTree(const QString& Folder) { return tvFolders->browseTo(Folder); }

// --- message panel ---------------------------------------------------------

void TwNorbelPixaLumeMain::acExportMessagesExecute() {
  if (dSave->Execute()) SaveMessageLog(dSave->FileName(), Messages());
}

void TwNorbelPixaLumeMain::acCopyMessagesExecute() { QApplication::clipboard()->setText(MessageLogText(Messages())); }

// --- send-to -----------------------------------------------------------------

void TwNorbelPixaLumeMain::tbSendToPopup() { FillSendToMenu(tiSendTo); }

void TwNorbelPixaLumeMain::FillSendToMenu(QMenu* Menu) {
  for (QAction* old : Menu->actions()) {
    Menu->removeAction(old);
    old->deleteLater();
  }
  const QList<TSendToTarget> targets = ListSendToTargets(GetSendToFolder());
  const bool anySelected = !lvFiles->selectedRows().isEmpty();
  for (const TSendToTarget& target : targets) {
    QAction* item = Menu->addAction(MenuCaptionText(target.Caption));
    item->setStatusTip(target.Path);
    item->setEnabled(anySelected);
    connect(item, &QAction::triggered, this, [this, target] { RunShowingErrors([&] { meSendToSendToEvent(target); }); });
  }
  if (targets.isEmpty()) Menu->addAction(QStringLiteral("(leer)"))->setEnabled(false);
}

void TwNorbelPixaLumeMain::meSendToSendToEvent(const TSendToTarget& Target) {
  const QStringList files = SelectedPaths();
  if (files.isEmpty()) return;
  // Our "E-Mail-Empfänger" hands over to xdg-email, which says by its exit
  // status alone that no mail program is set up.
  const bool mailEntry = QFileInfo(Target.Path).fileName() == kMailSendToEntry;
  QPointer<TwNorbelPixaLumeMain> window(this);
  const QString failure = StartSendToTarget(Target, files, [window, Target, mailEntry](const TProgramEnd& End) {
    if (!window) return;
    if (mailEntry)
      window->ReportProgramFailure(QStringLiteral("E-Mail nicht angelegt"), MailProgramEndText(false, End));
    else
      window->ReportProgramFailure(QStringLiteral("Senden an fehlgeschlagen"), SendToEndText(Target, End));
  });
  if (!failure.isEmpty()) ReportProgramFailure(QStringLiteral("Senden an fehlgeschlagen"), failure);
}

// --- "Neu" -------------------------------------------------------------------

void TwNorbelPixaLumeMain::pmNewMenuPopup() {
  for (QAction* old : pmNewMenu->actions()) {
    pmNewMenu->removeAction(old);
    old->deleteLater();
  }
  QAction* folder = pmNewMenu->addAction(QStringLiteral("Ordner"));
  folder->setObjectName(QStringLiteral("miNewFolder"));
  folder->setIcon(QIcon::fromTheme(QStringLiteral("folder-new")));
  connect(folder, &QAction::triggered, this, [this] { RunShowingErrors([this] { pmNewMenuCreateFolder(); }); });
  folder->setEnabled(NewItemsAllowed());
  const QList<TTemplateItem> templates = ListTemplates(UserTemplatesFolder());
  if (!templates.isEmpty()) pmNewMenu->addSeparator();
  for (const TTemplateItem& item : templates) {
    QAction* entry = pmNewMenu->addAction(MenuCaptionText(item.Caption));
    entry->setStatusTip(item.Path);
    entry->setEnabled(NewItemsAllowed());
    const QString path = item.Path;
    connect(entry, &QAction::triggered, this,
            [this, path] { RunShowingErrors([&] { pmNewMenuCreateFromTemplate(path); }); });
  }
}

bool TwNorbelPixaLumeMain::NewItemsAllowed() const {
  return !FReadOnlyMode && !FCommandLock->IsLocked() && !CurrentFolder().isEmpty();
}

void TwNorbelPixaLumeMain::pmNewMenuCreateFolder() {
  if (!NewItemsAllowed()) return;
  const QString parent = CurrentFolder();
  QString created;
  FCommandLock->RunCommand(TCommandLock::TKeeps::Commands, [&] {
    created = CreateNewFolder(parent);
    tvFolders->refreshNode();
  });
  // The name is edited once the command is over and the tree takes edits again.
  if (!created.isEmpty() && FNavigationControl->GoToFolder(created)) tvFolders->editNode(created);
}

void TwNorbelPixaLumeMain::pmNewMenuCreateFromTemplate(const QString& TemplateFile) {
  if (!NewItemsAllowed()) return;
  const QString parent = CurrentFolder();
  FCommandLock->RunCommand(TCommandLock::TKeeps::Commands, [&] { CreateFromTemplate(parent, TemplateFile); });
}
