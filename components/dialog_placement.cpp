/*
 * Works out where dialogs and windows stand: a remembered main window, the work and screen
 * rectangles, and position functions that take those rectangles as arguments. TScopedWorkArea puts
 * its own rectangles into two file-wide optionals while it lives, and WorkArea, WorkAreaOf and
 * ScreenArea then return those instead of asking the screens. FitToWorkArea joins the pieces: it
 * adds the frame margins to the widget's geometry, lets FittedFrame cut and move that frame, and
 * takes the margins off again before it resizes and moves the window.
 */
#include "components/dialog_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// A function-local static, so it exists at first use. QPointer turns null when the window is
// destroyed, so a closed main window falls back to the active window.
QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}
// Set only by TScopedWorkArea; while empty, the real screens are asked.
std::optional<QRect> gWorkArea, gScreen;

QRect PrimaryScreen(bool available) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the result is an 800 by 600 rectangle at the origin.
  if (!screen) return QRect(0, 0, 800, 600);
  return available ? screen->availableGeometry() : screen->geometry();
}
}  // namespace

void SetDialogMainWindow(QWidget* mainWindow) { MainWindow() = mainWindow; }

QWidget* DialogMainWindow() {
  if (MainWindow()) return MainWindow();
  // activeWindow belongs to QApplication; under a plain QGuiApplication or QCoreApplication, or
  // with no application object, there is no widget to return.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return QApplication::activeWindow();
  return nullptr;
}

QRect WorkArea() { return gWorkArea ? *gWorkArea : PrimaryScreen(true); }
// Unlike WorkArea, this takes the screen the window stands on. An override still wins over every
// screen.
QRect WorkAreaOf(const QWidget* Window) {
  if (gWorkArea) return *gWorkArea;
  const QScreen* screen = Window ? Window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

QRect ScreenArea() { return gScreen ? *gScreen : (gWorkArea ? *gWorkArea : PrimaryScreen(false)); }

// The previous overrides are saved so that nested scopes restore in reverse order of creation. A
// screen left out is set to the work area.
TScopedWorkArea::TScopedWorkArea(const QRect& workArea, std::optional<QRect> screen)
    : FOldWork(gWorkArea), FOldScreen(gScreen) {
  gWorkArea = workArea;
  gScreen = screen ? *screen : workArea;
}

TScopedWorkArea::~TScopedWorkArea() {
  gWorkArea = FOldWork;
  gScreen = FOldScreen;
}

// Example: a 300x200 dialog over a frame at (100,100) sized 800x600 gives left 100+(800-300)/2 =
// 350 and top 100+(600-200)/2 = 300. Without a frame only the screen's width and height count, so
// on a 1920x1080 screen the result is (810,440) measured from the origin.
QPoint CentredMessagePosition(const QSize& dialog, const std::optional<QRect>& mainFrame, const QRect& screen,
                              const QRect& workArea) {
  int left, top;
  if (mainFrame) {
    left = mainFrame->left() + (mainFrame->width() - dialog.width()) / 2;
    top = mainFrame->top() + (mainFrame->height() - dialog.height()) / 2;
  } else {
    left = (screen.width() - dialog.width()) / 2;
    top = (screen.height() - dialog.height()) / 2;
  }
  // The clamp to 0 comes first, so a dialog taller than the work area is then moved up by the
  // bottom rule and its top can end up negative again.
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  if (top + dialog.height() > bottom) top = bottom - dialog.height();
  if (left + dialog.width() > right) left = right - dialog.width();
  return QPoint(left, top);
}

// Only the right and bottom edges are enforced; a position left of or above the work area stays as
// given. Example: (900,500) with a 300x200 dialog in (0,0,1024,600) becomes (724,400).
QPoint ExplicitMessagePosition(const QPoint& position, const QSize& dialog, const QRect& workArea) {
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  int left = position.x() + dialog.width() > right ? right - dialog.width() : position.x();
  int top = position.y() + dialog.height() > bottom ? bottom - dialog.height() : position.y();
  return QPoint(left, top);
}

// Example: anchor (1000,700) with a 400x300 box in (0,0,1280,1024). Since 700+300 > 974 the top
// becomes 674, and since 1000+400 > 1230 the left becomes 830.
QPoint AboutBoxPosition(const QPoint& anchor, const QSize& box, const QRect& workArea) {
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  int left = anchor.x(), top = anchor.y();
  if (top + box.height() > bottom - 50) top = bottom - box.height() - 50;
  if (left + box.width() > right - 50) left = right - box.width() - 50;
  return QPoint(left, top);
}

// The minimum wins over the work area, so a frame can stay larger than the area. Example: frame
// (200,100) sized 1500x900, minimum 400x300, area (0,0,1280,1000): the width becomes 1280 and the
// left 0, while height 900 and top 100 stay.
QRect FittedFrame(const QRect& frame, const QSize& minimum, const QRect& workArea) {
  const int width = std::max(std::min(frame.width(), workArea.width()), minimum.width());
  const int height = std::max(std::min(frame.height(), workArea.height()), minimum.height());
  const int right = workArea.x() + workArea.width(), bottom = workArea.y() + workArea.height();
  int left = frame.x(), top = frame.y();
  if (left + width > right) left = right - width;
  if (top + height > bottom) top = bottom - height;
  // Larger than the area even so: its title bar and top left stay in reach.
  left = std::max(left, workArea.x());
  top = std::max(top, workArea.y());
  return QRect(left, top, width, height);
}

void FitToWorkArea(QWidget* Window, std::optional<QSize> Minimum) {
  // Child widgets are placed by their parents, and maximized or full-screen windows by the window
  // manager, so both are left alone.
  if (!Window || !Window->isWindow()) return;
  if (Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  QMargins margins;
  // A window that has not been shown may have no native handle yet. The margins then stay zero and
  // only the client geometry is fitted.
  if (const QWindow* handle = Window->windowHandle()) margins = handle->frameMargins();
  const QSize frameExtra(margins.left() + margins.right(), margins.top() + margins.bottom());
  // A fixed size shows as equal minimum and maximum. resize cannot go past those bounds, so
  // setFixedSize is used below.
  const bool fixed = Window->minimumSize() == Window->maximumSize();
  // A fixed size may give way down to what its layout needs; without a
  // layout the design's places are all it has.
  QSize minimum = Window->minimumSize();
  if (Minimum) minimum = *Minimum;
  else if (fixed) minimum = Window->layout() ? Window->layout()->minimumSize() : Window->size();
  // For a top-level widget pos() is the frame's top left, so adding the margins to the size gives
  // the outer rectangle. The minimum gets the same margins so that both sides are compared alike.
  const QRect frame(Window->pos(), Window->size() + frameExtra);
  const QRect fitted = FittedFrame(frame, minimum + frameExtra, WorkAreaOf(Window));
  const QSize size = fitted.size() - frameExtra;
  if (size != Window->size()) {
    if (fixed) Window->setFixedSize(size);
    else Window->resize(size);
  }
  // move takes the frame's top left as well, so the fitted corner is passed on unchanged.
  if (fitted.topLeft() != Window->pos()) Window->move(fitted.topLeft());
}
