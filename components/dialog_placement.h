// Where the library's dialogs stand: over the program's main window, kept
// inside the work area of the primary screen (the desktop less its panels).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// The main window the dialogs stand over. The program sets it once; without
// it the application's active window is taken, else there is none.
void SetDialogMainWindow(QWidget* mainWindow);
QWidget* DialogMainWindow();

// QScreen::availableGeometry and geometry of the primary screen, unless a
// TScopedWorkArea replaces them.
QRect WorkArea();
QRect ScreenArea();

class TScopedWorkArea {
 public:
  explicit TScopedWorkArea(const QRect& workArea, std::optional<QRect> screen = std::nullopt);
  ~TScopedWorkArea();
  TScopedWorkArea(const TScopedWorkArea&) = delete;
  TScopedWorkArea& operator=(const TScopedWorkArea&) = delete;

 private:
  std::optional<QRect> FOldWork, FOldScreen;
};

// The message dialog centred over mainFrame (outer geometry; without one, over
// the screen), negative coordinates made 0, then moved up and left so that its
// bottom and right edges stay inside the work area.
QPoint CentredMessagePosition(const QSize& dialog, const std::optional<QRect>& mainFrame, const QRect& screen,
                              const QRect& workArea);
// An explicit position, moved left or up only where the dialog would leave the
// work area's right or bottom edge.
QPoint ExplicitMessagePosition(const QPoint& position, const QSize& dialog, const QRect& workArea);
// The about box at anchor (its owner's top left + 50), moved so that it keeps
// 50 pixels from the work area's right and bottom edges.
QPoint AboutBoxPosition(const QPoint& anchor, const QSize& box, const QRect& workArea);
