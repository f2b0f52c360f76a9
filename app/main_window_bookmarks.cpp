// Bookmarks and external tools of the main window: the two bookmark menus
// and the tools menu, rebuilt each time they open, and the Ctrl+Shift keys
// that reach the first ten bookmarks and the first 26 tools whether or not a
// menu was ever opened.
#include "catalogue_controller.h"
#include "core/external_tools.h"
#include "error_box.h"
#include "main_window.h"
#include "shell_folder_tree.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>

namespace {

TToolLauncher*& toolLauncherOverride() {
  static TToolLauncher* launcher = nullptr;
  return launcher;
}

// The window sees its keys before its controls do, as a form with key
// preview: an application-wide filter hands every key press meant for a
// widget of the window (or of one of its floating panels) to FormKeyDown.
class TKeyPreview : public QObject {
 public:
  explicit TKeyPreview(TwNorbelPixaLumeMain* window) : QObject(window), FWindow(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    QWidget* top = static_cast<QWidget*>(watched)->window();
    const bool ours = top == FWindow ||
                      (qobject_cast<QDockWidget*>(top) && top->parentWidget() == FWindow);
    return ours && FWindow->FormKeyDown(static_cast<QKeyEvent*>(event));
  }

 private:
  TwNorbelPixaLumeMain* FWindow;
};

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
// FormKeyDown, so the item's shortcut is active only inside the open menu.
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

void TwNorbelPixaLumeMain::SetToolLauncher(TToolLauncher* Launcher) { toolLauncherOverride() = Launcher; }

void TwNorbelPixaLumeMain::BuildBookmarkControls() {
  connect(tiBookmarks, &QMenu::aboutToShow, this, [this] { FillBookmarksMenu(tiBookmarks); });
  connect(tiTools, &QMenu::aboutToShow, this, [this] { tbToolsPopup(); });
  qApp->installEventFilter(new TKeyPreview(this));
}

void TwNorbelPixaLumeMain::FillBookmarksMenu(QMenu* Submenu) {
  TrimMenu(Submenu, 3);
  for (int i = 0; i < Bookmarks.size(); ++i) {
    QAction* item = AddIndexedItem(Submenu, Bookmarks.at(i), i, i < 10 ? QString::number(i) : QString());
    connect(item, &QAction::triggered, this, [this, i] { RunShowingErrors([&] { GoToBookmark(i); }); });
  }
}

void TwNorbelPixaLumeMain::tbToolsPopup() {
  TrimMenu(tiTools, 2);
  for (int i = 0; i < Tools.size(); ++i) {
    QAction* item = AddIndexedItem(tiTools, SplitToolEntry(Tools.at(i)).Title, i,
                                   i < 26 ? QString(QChar(u'A' + i)) : QString());
    connect(item, &QAction::triggered, this, [this, i] { RunShowingErrors([&] { RunTool(i); }); });
  }
}

void TwNorbelPixaLumeMain::GoToBookmark(int Index) {
  if (Index < 0 || Index >= Bookmarks.size()) return;
  const QString folder = Bookmarks.at(Index);
  if (!QFileInfo(folder).isDir()) return;  // a folder that is gone is skipped quietly
  tvFolders->browseTo(folder);
}

void TwNorbelPixaLumeMain::RunTool(int Index) {
  if (Index < 0 || Index >= Tools.size()) return;
  TProcessToolLauncher processes;
  QPointer<TwNorbelPixaLumeMain> window(this);
  const QString entry = Tools.at(Index);
  processes.OnFailure = [window, entry](const TProgramEnd& End) {
    if (window) window->ReportProgramFailure(QStringLiteral("Tool fehlgeschlagen"), ToolEndText(entry, End));
  };
  TToolLauncher& launcher = toolLauncherOverride() ? *toolLauncherOverride() : processes;
  const QString failure = RunToolEntry(Tools.at(Index), SelectedPaths(), launcher);
  if (!failure.isEmpty()) AddMessage(failure);
}

void TwNorbelPixaLumeMain::acBookmarksAddExecute() { AddBookmark(Bookmarks, CurrentFolder()); }

bool TwNorbelPixaLumeMain::FormKeyDown(QKeyEvent* Event) {
  const Qt::KeyboardModifiers held =
      Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // Escape stops a running scan, wherever the focus is in the window.
  if (Event->key() == Qt::Key_Escape && held == Qt::NoModifier && FCatalogueControl->CatalogueScanRunning()) {
    FCatalogueControl->StopCatalogueScan();
    return true;
  }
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
