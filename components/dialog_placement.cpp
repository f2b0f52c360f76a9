#include "components/dialog_placement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace {
QPointer<QWidget>& MainWindow() {
  static QPointer<QWidget> window;
  return window;
}
std::optional<QRect> gWorkArea, gScreen;

QRect PrimaryScreen(bool available) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QRect(0, 0, 800, 600);
  return available ? screen->availableGeometry() : screen->geometry();
}
}  // namespace

void SetDialogMainWindow(QWidget* mainWindow) { MainWindow() = mainWindow; }

QWidget* DialogMainWindow() {
  if (MainWindow()) return MainWindow();
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return QApplication::activeWindow();
  return nullptr;
}

QRect WorkArea() { return gWorkArea ? *gWorkArea : PrimaryScreen(true); }
QRect ScreenArea() { return gScreen ? *gScreen : (gWorkArea ? *gWorkArea : PrimaryScreen(false)); }

TScopedWorkArea::TScopedWorkArea(const QRect& workArea, std::optional<QRect> screen)
    : FOldWork(gWorkArea), FOldScreen(gScreen) {
  gWorkArea = workArea;
  gScreen = screen ? *screen : workArea;
}

TScopedWorkArea::~TScopedWorkArea() {
  gWorkArea = FOldWork;
  gScreen = FOldScreen;
}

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
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  if (top + dialog.height() > bottom) top = bottom - dialog.height();
  if (left + dialog.width() > right) left = right - dialog.width();
  return QPoint(left, top);
}

QPoint ExplicitMessagePosition(const QPoint& position, const QSize& dialog, const QRect& workArea) {
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  int left = position.x() + dialog.width() > right ? right - dialog.width() : position.x();
  int top = position.y() + dialog.height() > bottom ? bottom - dialog.height() : position.y();
  return QPoint(left, top);
}

QPoint AboutBoxPosition(const QPoint& anchor, const QSize& box, const QRect& workArea) {
  const int bottom = workArea.y() + workArea.height(), right = workArea.x() + workArea.width();
  int left = anchor.x(), top = anchor.y();
  if (top + box.height() > bottom - 50) top = bottom - box.height() - 50;
  if (left + box.width() > right - 50) left = right - box.width() - 50;
  return QPoint(left, top);
}
