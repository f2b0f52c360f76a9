// The window's key preview: the Ctrl+Shift keys that reach the first ten
// bookmarks and the first 26 tools (bookmarks_controller.h) whether or not a
// menu was ever opened, and Escape for a running catalogue scan.
#include "app/catalogue_controller.h"
#include "app/main_window.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>

// The window sees its keys before its controls do: an application-wide
// filter hands every key press meant for a
// widget of the window (or of one of its floating panels) to FormKeyDown.
class TwNorbelPixaLumeMain::TKeyPreview : public QObject {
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

void TwNorbelPixaLumeMain::BuildBookmarkControls() {
  FBookmarkControl->AttachMenus(tiBookmarks, tiTools);
  qApp->installEventFilter(new TKeyPreview(this));
}

bool TwNorbelPixaLumeMain::GoToFolder(const QString& Folder) { return FNavigationControl->GoToFolder(Folder); }

bool TwNorbelPixaLumeMain::FormKeyDown(QKeyEvent* Event) {
  const Qt::KeyboardModifiers held =
      Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // Escape stops a running scan, wherever the focus is in the window.
  if (Event->key() == Qt::Key_Escape && held == Qt::NoModifier && FCatalogueControl->CatalogueScanRunning()) {
    FCatalogueControl->StopCatalogueScan();
    return true;
  }
  return FBookmarkControl->HandleShortcutKey(Event);
}
