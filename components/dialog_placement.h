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
// The available area of the screen Window stands on (the primary screen's
// when it stands on none), unless a TScopedWorkArea replaces it.
QRect WorkAreaOf(const QWidget* Window);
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

// A window's frame (its geometry plus the frame margins) cut to the work
// area and moved onto it: a size larger than the area becomes the area's,
// never below Minimum; a frame reaching past an edge is moved back inside,
// its top left kept visible when it is still larger.
QRect FittedFrame(const QRect& frame, const QSize& minimum, const QRect& workArea);
// Cuts a top-level window to the work area of its screen and moves it onto
// it, frame included. A window of fixed size keeps it fixed at the cut size;
// what its layout cannot give up (its minimum, or Minimum where the window
// arranges its controls itself) stays.
void FitToWorkArea(QWidget* Window, std::optional<QSize> Minimum = std::nullopt);
