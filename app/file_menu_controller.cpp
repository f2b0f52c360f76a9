/*
 * Builds and runs the file list's two context menus: one for selected photos and one for empty
 * space, chosen in lvFilesContextMenu by whether the list passed any paths. The constructor makes
 * the items, connects their handlers and gives the window's command runner the conditions that
 * switch editing items off. "Öffnen mit" is filled anew each time it opens, from the desktop
 * programs for the first selected file. Trashing, from the menu or from the list's delete request,
 * goes through TrashFiles, which asks, moves the files, reports failures and then rebuilds the
 * list and the catalogue panel.
 */
#include "app/file_menu_controller.h"

#include "app/command_runner.h"
#include "app/core/external_tools.h"
#include "app/navigation_controller.h"
#include "app/window_seams.h"  // TWaitCursor
#include "components/error_box.h"
#include "components/message_dialog.h"
#include "platform/launch/desktop_entry_launcher.h"
#include "platform/launch/desktop_trash.h"
#include "platform/shell/shell_file_list.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

namespace {

// An item that shows Key in the menu; the key itself is the file list's.
QAction* AddItem(QMenu* menu, const QString& caption, const char* name, const QString& iconName,
                 const QString& key = {}) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(QLatin1String(name));
  if (!iconName.isEmpty() && QIcon::hasThemeIcon(iconName)) item->setIcon(QIcon::fromTheme(iconName));
  if (!key.isEmpty()) {
    // PortableText reads "F2" and "Del" the same way whatever the user's language.
    item->setShortcut(QKeySequence(key, QKeySequence::PortableText));
    // With WidgetShortcut the key only triggers the item while the menu itself has focus; in the
    // list the key stays with the list, which raises its own edit and delete requests.
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  return item;
}

}  // namespace

TFileMenuController::TFileMenuController(TFileMenuWindow& Window, ShellFileList& FileList,
                                         TNavigationController& Navigation, const TFileMenuItems& Items,
                                         QWidget* MenuParent, QObject* Parent)
    : QObject(Parent), FWindow(Window), FFileList(FileList), FNavigation(Navigation), FItems(Items) {
  pmListContext = new QMenu(MenuParent);
  pmListContext->setObjectName(QStringLiteral("pmListContext"));
  miOpen = AddItem(pmListContext, QStringLiteral("Öffnen"), "miOpen", QStringLiteral("document-open"));
  pmListContext->setDefaultAction(miOpen);
  // The program's own "open", as a double click: the viewer, through its
  // action, so that it stays off while a batch or fetch runs.
  TCommandRunner::ChangesFiles(miOpen);
  connect(miOpen, &QAction::triggered, FItems.ViewFile, &QAction::trigger);
  tiOpenWith = pmListContext->addMenu(QStringLiteral("Öffnen mit"));
  tiOpenWith->setObjectName(QStringLiteral("tiOpenWith"));
  // The sub-menu is filled just before each showing, so it follows the selection at that moment.
  connect(tiOpenWith, &QMenu::aboutToShow, this, [this] { RunShowingErrors([this] { tiOpenWithPopup(); }); });
  pmListContext->addSeparator();
  pmListContext->addActions({FItems.Cut, FItems.Copy, FItems.Paste});
  pmListContext->addSeparator();
  miRenameInPlace = AddItem(pmListContext, QStringLiteral("Umbenennen"), "miRenameInPlace",
                            QStringLiteral("edit-rename"), QStringLiteral("F2"));
  // Edits the focused row if it is selected, else the first selected one: with rows 3 and 5
  // selected and focus on 5, row 5 is edited; with focus on 7, row 3 is. With no selection,
  // nothing happens.
  connect(miRenameInPlace, &QAction::triggered, this, [this] {
    const QList<int> rows = FFileList.selectedRows();
    if (rows.isEmpty()) return;
    const int focus = FFileList.focusedRow();
    FFileList.editItem(rows.contains(focus) ? focus : rows.first());
  });
  miTrash = AddItem(pmListContext, QStringLiteral("In den Papierkorb verschieben"), "miTrash",
                    QStringLiteral("user-trash"), QStringLiteral("Del"));
  connect(miTrash, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { TrashFiles(FWindow.SelectedPaths()); }); });
  // The list is read-only in read-only mode and while a command runs: then
  // nothing is renamed or trashed.
  for (QAction* edit : {miRenameInPlace, miTrash})
    FWindow.CommandRunner().SetCondition(edit, [this] { return !FFileList.isReadOnly(); });
  pmListContext->addSeparator();
  tiListSendTo = pmListContext->addMenu(QStringLiteral("Senden an"));
  tiListSendTo->setObjectName(QStringLiteral("tiListSendTo"));
  connect(tiListSendTo, &QMenu::aboutToShow, this,
          [this] { RunShowingErrors([this] { FNavigation.FillSendToMenu(tiListSendTo); }); });
  pmListContext->addSeparator();
  pmListContext->addMenu(FItems.PhotoMenu);

  pmListBackground = new QMenu(MenuParent);
  pmListBackground->setObjectName(QStringLiteral("pmListBackground"));
  // Paste is the window's own action, so its enabled state here is the same as in the window's
  // menus.
  pmListBackground->addAction(FItems.Paste);
  pmListBackground->addSeparator();
  pmListBackground->addMenu(FItems.NewMenu);

  // The list sends position first and paths second; lvFilesContextMenu takes them the other way
  // round.
  connect(&FFileList, &ShellFileList::contextMenuRequested, this,
          [this](const QPoint& pos, const QStringList& paths) { lvFilesContextMenu(paths, pos); });
  connect(&FFileList, &ShellFileList::deleteRequested, this,
          [this](const QStringList& paths) { RunShowingErrors([&] { TrashFiles(paths); }); });
}

void TFileMenuController::lvFilesContextMenu(const QStringList& Paths, const QPoint& GlobalPos) {
  if (Paths.isEmpty()) {
    // Whether "Neu" is allowed depends on the folder shown, so it is checked at each opening.
    FItems.NewMenu->setEnabled(FNavigation.NewItemsAllowed());
    pmListBackground->popup(GlobalPos);
    return;
  }
  // Brings the conditions (such as the read-only check on rename and trash) up to date before the
  // menu shows.
  FWindow.CommandRunner().UpdateStates();
  // Passing miOpen makes the menu open with "Öffnen" under the cursor.
  pmListContext->popup(GlobalPos, miOpen);
}

void TFileMenuController::tiOpenWithPopup() {
  // Entries from the previous opening are removed first, so they do not pile up.
  for (QAction* old : tiOpenWith->actions()) {
    tiOpenWith->removeAction(old);
    old->deleteLater();
  }
  const QStringList files = FWindow.SelectedPaths();
  // Only the first file decides which programs are offered; an empty selection offers none.
  const QList<TDesktopProgram> programs = files.isEmpty() ? QList<TDesktopProgram>() : DesktopProgramsForFile(files.first());
  for (const TDesktopProgram& program : programs) {
    QAction* item = tiOpenWith->addAction(MenuCaptionText(program.Name));
    if (!program.IconName.isEmpty() && QIcon::hasThemeIcon(program.IconName))
      item->setIcon(QIcon::fromTheme(program.IconName));
    // Copies are captured because program does not outlive the loop.
    const QString id = program.Id, name = program.Name;
    connect(item, &QAction::triggered, this, [this, id, name] {
      // The selection is read again when the item is chosen, so every selected file goes to the
      // program, not just the first.
      const QStringList chosen = FWindow.SelectedPaths();
      if (chosen.isEmpty()) return;
      // The end callback can come long after the menu closed; the guard skips the report once the
      // controller is gone.
      QPointer<TFileMenuController> self(this);
      QString error;
      const bool started = LaunchDesktopProgram(id, chosen, &error, [self, name](const TProgramEnd& End) {
        if (self)
          self->FWindow.ReportProgramFailure(QStringLiteral("Öffnen fehlgeschlagen"),
                                             QStringLiteral("Das Programm \"%1\" %2.").arg(name, ProgramEndText(End)));
      });
      // A program that could not start is reported at once, with the reason LaunchDesktopProgram
      // gave.
      if (!started)
        FWindow.ReportProgramFailure(QStringLiteral("Öffnen fehlgeschlagen"),
                                     QStringLiteral("Das Programm \"%1\" konnte nicht gestartet werden: %2.").arg(name, error));
    });
  }
  if (programs.isEmpty())
    FWindow.CommandRunner().SetCondition(tiOpenWith->addAction(QStringLiteral("(keine Programme)")), [] { return false; });
  FWindow.CommandRunner().UpdateStates();
}

void TFileMenuController::TrashFiles(const QStringList& Paths) {
  // The Delete key reaches here without the action's condition, so read-only states and an empty
  // list are checked again.
  if (FWindow.ReadOnlyMode() || FFileList.isReadOnly() || Paths.isEmpty()) return;
  // The question and the trash are one command: nothing else starts meanwhile.
  FWindow.CommandRunner().RunCommand(TCommandRunner::TKeeps::Commands, [&] {
    const QString question =
        Paths.size() == 1
            ? QStringLiteral("Soll die Datei \"%1\" wirklich in den Papierkorb verschoben werden?")
                  .arg(QFileInfo(Paths.first()).fileName())
            : QStringLiteral("Sollen die %1 markierten Dateien wirklich in den Papierkorb verschoben werden?")
                  .arg(Paths.size());
    // Any answer but Yes ends the command with no file touched.
    if (ShowMessageDlg(QStringLiteral("In den Papierkorb verschieben"), question, mkConfirmation, mbsYesNo, 0) != mrYes)
      return;
    QStringList failures;
    {
      // The wait cursor lasts only while files are moved, not during the messages and the warning
      // box.
      TWaitCursor busy;
      for (const QString& path : Paths) {
        QString reason;
        // Each file is tried on its own; a failure does not stop the rest.
        if (MoveToTrash(path, &reason)) continue;
        failures << QStringLiteral("Die Datei \"%1\" konnte nicht in den Papierkorb verschoben werden: %2.")
                        .arg(path, reason);
      }
    }
    for (const QString& line : failures) FWindow.AddMessage(line);
    // The list reads the folder again; the catalogue takes a trashed photo as
    // any photo that has left the folder (the rescan of lvFilesUpdating).
    FFileList.rebuild();
    FWindow.RefreshCataloguePanel();
    if (!failures.isEmpty()) {
      // The warning box shows at most eight lines: with 11 failures, 8 lines and "…"; with 3, all
      // 3. The message panel already holds every line.
      QStringList shown = failures.mid(0, 8);
      if (failures.size() > shown.size()) shown << QStringLiteral("…");
      ShowMessageDlg(QStringLiteral("Nicht alle Dateien wurden in den Papierkorb verschoben."),
                     shown.join(QLatin1Char('\n')), mkWarning, mbsOK, 0);
    }
  });
}
