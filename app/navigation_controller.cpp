/*
 * Moves the main window between folders and keeps the visited-folder history in step with the
 * "Zurück" and "Vor" drop-down menus. It also refills the "Senden an" and "Neu" menus each time
 * they open. A folder change goes through GoToFolder, which does nothing while the window keeps
 * its folder and otherwise asks the window's tree to browse. The tree then reports the shown
 * folder through FolderShown, which records the visit. Each change of the history ends in
 * vsHistoryChange, which rebuilds both drop-downs and has the command runner re-evaluate the
 * conditions that enable the actions.
 */
#include "app/navigation_controller.h"

#include "app/command_runner.h"
#include "app/core/external_tools.h"  // MenuCaptionText
#include "app/core/mail_sending.h"
#include "app/core/new_items.h"
#include "app/core/program_folders.h"
#include "components/error_box.h"
#include "platform/launch/send_to.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include "base/file_name_text.h"

TNavigationController::TNavigationController(TNavigationWindow& Window, QWidget* MenuParent, QObject* Parent)
    : QObject(Parent), FWindow(Window) {
  // Both drop-downs are children of MenuParent, so Qt's parent chain owns and deletes them rather
  // than this controller.
  tiGoBack = new QMenu(MenuParent);
  tiGoBack->setObjectName(QStringLiteral("tiGoBack"));
  tiGoForward = new QMenu(MenuParent);
  tiGoForward->setObjectName(QStringLiteral("tiGoForward"));
}

void TNavigationController::CreateActions(const TActionMaker& Make) {
  acPrevFolder = Make("acPrevFolder", QStringLiteral("&Aufwärts"), {},
                      QStringLiteral("Wechselt zum übergeordneten Verzeichnis"), QStringLiteral("go-up"),
                      [this] { acPrevFolderExecute(); });
  acGoBack = Make("acGoBack", QStringLiteral("&Zurück"), {}, QStringLiteral("Wechselt zum vorigen Verzeichnis"),
                  QStringLiteral("go-previous"), [this] { acGoBackExecute(); });
  acGoForward = Make("acGoForward", QStringLiteral("&Vor"), {}, QStringLiteral("Wechselt zum nächsten Verzeichnis"),
                     QStringLiteral("go-next"), [this] { acGoForwardExecute(); });
  // The runner calls these lambdas again on each UpdateStates, so vsHistoryChange must run after
  // every history change for "Zurück" and "Vor" to follow the history.
  FWindow.CommandRunner().SetCondition(acGoBack, [this] { return FHistory.CanGoBack(); });
  FWindow.CommandRunner().SetCondition(acGoForward, [this] { return FHistory.CanGoForward(); });
  // The history is empty yet: both drop-downs empty, "Zurück" and "Vor" off.
  vsHistoryChange();
}

bool TNavigationController::GoToFolder(const QString& Folder, qsizetype HistoryIndex) {
  // This is checked before anything else, so neither the history cursor nor the tree moves while a
  // batch or fetch keeps the folder.
  if (FWindow.FolderKept()) return false;
  // With an index, the history's current entry is moved before the tree browses, and it stays
  // moved even when BrowseTree then returns false.
  if (HistoryIndex >= 0) {
    FHistory.GoTo(HistoryIndex);
    vsHistoryChange();
  }
  return FWindow.BrowseTree(Folder);
}

void TNavigationController::FolderShown(const QString& Folder) {
  // Visit reports whether the history changed, and only a change rebuilds the drop-downs.
  if (FHistory.Visit(Folder)) vsHistoryChange();
}

void TNavigationController::RestartHistory(const QString& Folder) {
  FHistory.Restart(Folder);
  vsHistoryChange();
}

void TNavigationController::acPrevFolderExecute() {
  const QString parent = ParentFolder(FWindow.ShownFolder());
  // An empty parent, as at the root, leaves the window where it is.
  if (!parent.isEmpty()) GoToFolder(parent);
}

void TNavigationController::GoToHistoryEntry(qsizetype Index) {
  // An index outside the history gives an empty string, and nothing happens. For example, Index 5
  // in a history of three entries ends here.
  const QString folder = Index >= 0 && Index < FHistory.Entries().size() ? FHistory.Entries().at(Index) : QString();
  if (folder.isEmpty()) return;
  // A folder renamed or removed since is dropped; the window stays where it is.
  if (!IsFolderPath(folder)) {  // by its bytes: a name that is no UTF-8 is kept
    // Removing the entry shifts the later indices down by one, so the drop-downs are rebuilt at
    // once to give their items matching indices again.
    FHistory.Remove(Index);
    vsHistoryChange();
    return;
  }
  GoToFolder(folder, Index);
}

void TNavigationController::acGoBackExecute() {
  // The entry just before the current one, for example entry 1 when the current index is 2.
  if (FHistory.CanGoBack()) GoToHistoryEntry(FHistory.CurrentIndex() - 1);
}

void TNavigationController::acGoForwardExecute() {
  if (FHistory.CanGoForward()) GoToHistoryEntry(FHistory.CurrentIndex() + 1);
}

void TNavigationController::vsHistoryChange() {
  // Each item captures an absolute history index, counted from the current index by step in list
  // order. With current index 3 and three back entries, the items get 2, 1 and 0, so each list
  // must start with the entry nearest the current one.
  auto fill = [this](QMenu* menu, const QStringList& folders, int step) {
    menu->clear();
    qsizetype index = FHistory.CurrentIndex();
    for (const QString& folder : folders) {
      index += step;
      QAction* item = menu->addAction(MenuCaptionText(folder));
      // The captured index stays correct only until the next history change, and that change
      // rebuilds these items through this method.
      connect(item, &QAction::triggered, this, [this, index] { RunShowingErrors([&] { GoToHistoryEntry(index); }); });
    }
  };
  fill(tiGoBack, FHistory.BackEntries(), -1);
  fill(tiGoForward, FHistory.ForwardEntries(), +1);
  // This re-evaluates every registered condition, including those of "Zurück" and "Vor".
  FWindow.CommandRunner().UpdateStates();
}

// --- send-to -----------------------------------------------------------------

void TNavigationController::AttachMenus(QMenu* SendTo, QMenu* NewMenu) {
  FSendTo = SendTo;
  FNewMenu = NewMenu;
  // Both menus are rebuilt just before they show, so they list the send-to folder and the
  // templates as they are at that moment.
  connect(FSendTo, &QMenu::aboutToShow, this, [this] { RunShowingErrors([this] { tbSendToPopup(); }); });
  // "Neu" stands in the tree's menu and in the file list's menu of empty space.
  connect(FNewMenu, &QMenu::aboutToShow, this, [this] { RunShowingErrors([this] { pmNewMenuPopup(); }); });
}

void TNavigationController::tbSendToPopup() { FillSendToMenu(FSendTo); }

void TNavigationController::FillSendToMenu(QMenu* Menu) {
  // Each old item is taken out of the menu now but destroyed only later, once control returns to
  // the event loop.
  for (QAction* old : Menu->actions()) {
    Menu->removeAction(old);
    old->deleteLater();
  }
  const QList<TSendToTarget> targets = ListSendToTargets(GetSendToFolder());
  TCommandRunner& runner = FWindow.CommandRunner();
  for (const TSendToTarget& target : targets) {
    QAction* item = Menu->addAction(MenuCaptionText(target.Caption));
    item->setStatusTip(target.Path);
    // Each entry is enabled only while the window has a selection, and the runner checks this on
    // every UpdateStates.
    runner.SetCondition(item, [this] { return FWindow.AnySelected(); });
    // The target is captured by value, so each action keeps its own copy after the list of targets
    // goes away.
    connect(item, &QAction::triggered, this, [this, target] { RunShowingErrors([&] { meSendToSendToEvent(target); }); });
  }
  // With no targets, a placeholder item shows that the menu is empty; its condition is always
  // false, so it stays disabled.
  if (targets.isEmpty()) runner.SetCondition(Menu->addAction(QStringLiteral("(leer)")), [] { return false; });
  runner.UpdateStates();
}

void TNavigationController::meSendToSendToEvent(const TSendToTarget& Target) {
  const QStringList files = FWindow.SelectedPaths();
  // With nothing selected, nothing is started.
  if (files.isEmpty()) return;
  // Our "E-Mail-Empfänger" hands over to xdg-email, which says by its exit
  // status alone that no mail program is set up.
  const bool mailEntry = QFileInfo(Target.Path).fileName() == kMailSendToEntry;
  // The end callback may run after this controller is gone, so it holds a QPointer and returns
  // early when that pointer is null.
  QPointer<TNavigationController> self(this);
  const QString failure = StartSendToTarget(Target, files, [self, Target, mailEntry](const TProgramEnd& End) {
    if (!self) return;
    if (mailEntry)
      self->FWindow.ReportProgramFailure(QStringLiteral("E-Mail nicht angelegt"), MailProgramEndText(false, End));
    else
      self->FWindow.ReportProgramFailure(QStringLiteral("Senden an fehlgeschlagen"), SendToEndText(Target, End));
  });
  // A non-empty string means the start itself failed, and it is reported at once. A later end of
  // the started program is reported through the callback.
  if (!failure.isEmpty()) FWindow.ReportProgramFailure(QStringLiteral("Senden an fehlgeschlagen"), failure);
}

// --- "Neu" -------------------------------------------------------------------

void TNavigationController::pmNewMenuPopup() {
  // The menu is cleared the same way as in FillSendToMenu, removing each old item now and
  // destroying it later.
  for (QAction* old : FNewMenu->actions()) {
    FNewMenu->removeAction(old);
    old->deleteLater();
  }
  QAction* folder = FNewMenu->addAction(QStringLiteral("Ordner"));
  folder->setObjectName(QStringLiteral("miNewFolder"));
  folder->setIcon(QIcon::fromTheme(QStringLiteral("folder-new")));
  connect(folder, &QAction::triggered, this, [this] { RunShowingErrors([this] { pmNewMenuCreateFolder(); }); });
  TCommandRunner& runner = FWindow.CommandRunner();
  // "Ordner" and every template entry share the same rule, NewItemsAllowed.
  runner.SetCondition(folder, [this] { return NewItemsAllowed(); });
  const QList<TTemplateItem> templates = ListTemplates(UserTemplatesFolder());
  // The separator is added only when at least one template follows it.
  if (!templates.isEmpty()) FNewMenu->addSeparator();
  for (const TTemplateItem& item : templates) {
    QAction* entry = FNewMenu->addAction(MenuCaptionText(item.Caption));
    entry->setStatusTip(item.Path);
    runner.SetCondition(entry, [this] { return NewItemsAllowed(); });
    // The path is copied out of the loop variable, so the lambda owns its own string.
    const QString path = item.Path;
    connect(entry, &QAction::triggered, this,
            [this, path] { RunShowingErrors([&] { pmNewMenuCreateFromTemplate(path); }); });
  }
  runner.UpdateStates();
}

bool TNavigationController::NewItemsAllowed() const {
  // All three must hold: no read-only mode, a runner that is not held, and a non-empty current
  // folder.
  return !FWindow.ReadOnlyMode() && !FWindow.CommandRunner().IsHeld() && !FWindow.CurrentFolder().isEmpty();
}

void TNavigationController::pmNewMenuCreateFolder() {
  // This is checked again at run time, since the enabled state was set when the menu opened and
  // may be out of date by now.
  if (!NewItemsAllowed()) return;
  const QString parent = FWindow.CurrentFolder();
  QString created;
  // created is filled inside the command, and the tree re-reads the parent's sub-folders so the
  // new folder exists as a node before GoToFolder selects it.
  FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, [&] {
    created = CreateNewFolder(parent);
    FWindow.RefreshTreeNode();
  });
  // The name is edited once the command is over and the tree takes edits again.
  if (!created.isEmpty() && GoToFolder(created)) FWindow.EditTreeNode(created);
}

void TNavigationController::pmNewMenuCreateFromTemplate(const QString& TemplateFile) {
  if (!NewItemsAllowed()) return;
  const QString parent = FWindow.CurrentFolder();
  // Unlike a new folder, a copied template does not change the shown folder.
  FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, [&] { CreateFromTemplate(parent, TemplateFile); });
}
