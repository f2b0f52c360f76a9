#include "app/bookmarks_controller.h"

#include "app/command_runner.h"
#include "app/core/external_tools.h"
#include "base/file_name_text.h"
#include "components/error_box.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

TToolLauncher*& toolLauncherOverride() {
  static TToolLauncher* launcher = nullptr;
  return launcher;
}

// The digit of a Ctrl+Shift key, -1 for none. With Shift held, X11 reports
// the top row's shifted sign ("!" for 1 on a US keyboard, "=" for 0 on a
// German one), so the top row is known by its key codes 10..19 as well.
int KeyDigit(const QKeyEvent* event) {
  const int key = event->key();
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
  const quint32 code = event->nativeScanCode();
  if (code >= 10 && code <= 19) return int(code - 9) % 10;
  return -1;
}

// Removes every item of menu after the first keep ones.
void TrimMenu(QMenu* menu, int keep) {
  const QList<QAction*> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= keep; --i) {
    menu->removeAction(items.at(i));
    if (items.at(i)->parent() == menu) delete items.at(i);
  }
}

// An added item with the key shown in the menu; the key itself is handled by
// HandleShortcutKey, so the item's shortcut is active only inside the open menu.
QAction* AddIndexedItem(QMenu* menu, const QString& caption, int index, const QString& key) {
  auto* item = new QAction(MenuCaptionText(caption), menu);
  item->setData(index);
  if (!key.isEmpty()) {
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+") + key, QKeySequence::PortableText));
    item->setShortcutContext(Qt::WidgetShortcut);
  }
  menu->addAction(item);
  return item;
}

}  // namespace

TBookmarksController::TBookmarksController(TBookmarksWindow& Window, QObject* Parent)
    : QObject(Parent), FWindow(Window) {}

void TBookmarksController::CreateActions(const TActionMaker& Make) {
  const QString quote = QStringLiteral("\"");
  acBookmarksAdd = Make("acBookmarksAdd", QStringLiteral("Hin&zufügen"), {},
                        QStringLiteral("Fügt das aktuelle Verzeichnis an die Lesezeichenliste an"),
                        QStringLiteral("bookmark-new"), [this] { acBookmarksAddExecute(); });
  acBookmarksEdit = Make("acBookmarksEdit", QStringLiteral("&Bearbeiten..."), {},
                         QStringLiteral("Bearbeiten der Lesezeichenliste (Reihenfolge ändern und Lesezeichen löschen)"),
                         {}, [this] { FWindow.ShowOptionsPage(3); });
  acEditTools = Make("acEditTools", QStringLiteral("&Bearbeiten..."), {},
                     QStringLiteral("Öffnet den Dialog zur Bearbeitung der externen Programme (") + quote +
                         QStringLiteral("Tools") + quote + QStringLiteral(")"),
                     QStringLiteral("preferences-other"), [this] { FWindow.ShowOptionsPage(4); });
}

void TBookmarksController::AttachMenus(QMenu* Bookmarks, QMenu* Tools) {
  FTools = Tools;
  connect(Bookmarks, &QMenu::aboutToShow, this, [this, Bookmarks] { FillBookmarksMenu(Bookmarks); });
  connect(Tools, &QMenu::aboutToShow, this, [this] { tbToolsPopup(); });
}

void TBookmarksController::SetToolLauncher(TToolLauncher* Launcher) { toolLauncherOverride() = Launcher; }

void TBookmarksController::FillBookmarksMenu(QMenu* Submenu) {
  TrimMenu(Submenu, 3);
  for (int i = 0; i < Bookmarks.size(); ++i) {
    QAction* item = AddIndexedItem(Submenu, Bookmarks.at(i), i, i < 10 ? QString::number(i) : QString());
    connect(item, &QAction::triggered, this, [this, i] { RunShowingErrors([&] { GoToBookmark(i); }); });
  }
}

void TBookmarksController::tbToolsPopup() {
  TrimMenu(FTools, 2);
  for (int i = 0; i < Tools.size(); ++i) {
    QAction* item = AddIndexedItem(FTools, SplitToolEntry(Tools.at(i)).Title, i,
                                   i < 26 ? QString(QChar(u'A' + i)) : QString());
    connect(item, &QAction::triggered, this, [this, i] { RunShowingErrors([&] { RunTool(i); }); });
    // A tool works on photos a batch or a fetch may still be writing.
    TCommandRunner::ChangesFiles(item);
  }
  FWindow.CommandRunner().UpdateStates();
}

void TBookmarksController::GoToBookmark(int Index) {
  if (Index < 0 || Index >= Bookmarks.size()) return;
  const QString folder = Bookmarks.at(Index);
  if (!IsFolderPath(folder)) return;  // a folder that is gone is skipped quietly
  FWindow.GoToFolder(folder);
}

void TBookmarksController::RunTool(int Index) {
  if (Index < 0 || Index >= Tools.size()) return;
  // A tool works on photos a batch or a fetch may still be writing.
  if (FWindow.CommandRunner().IsHeld()) {
    FWindow.AddMessage(QStringLiteral("Das Tool \u201E%1\u201C wird nicht gestartet, solange ein anderer Befehl "
                                      "Dateien ändert.")
                           .arg(SplitToolEntry(Tools.at(Index)).Title));
    return;
  }
  TProcessToolLauncher processes;
  QPointer<TBookmarksController> self(this);
  const QString entry = Tools.at(Index);
  processes.OnFailure = [self, entry](const TProgramEnd& End) {
    if (self) self->FWindow.ReportProgramFailure(QStringLiteral("Tool fehlgeschlagen"), ToolEndText(entry, End));
  };
  TToolLauncher& launcher = toolLauncherOverride() ? *toolLauncherOverride() : processes;
  const QString failure = RunToolEntry(Tools.at(Index), FWindow.SelectedPaths(), launcher);
  if (!failure.isEmpty()) FWindow.AddMessage(failure);
}

void TBookmarksController::acBookmarksAddExecute() { AddBookmark(Bookmarks, FWindow.CurrentFolder()); }

bool TBookmarksController::HandleShortcutKey(QKeyEvent* Event) {
  const Qt::KeyboardModifiers held =
      Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  if (held != (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  const int key = Event->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    RunShowingErrors([&] { RunTool(key - Qt::Key_A); });
    return true;
  }
  if (const int digit = KeyDigit(Event); digit >= 0) {
    RunShowingErrors([&] { GoToBookmark(digit); });
    return true;
  }
  return false;
}
