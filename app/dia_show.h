// The viewer and slide show: the photos of the main window's file list one
// at a time, full window or full screen, with its own status bar, a slide
// show on a timer, turning the shown photo in place and ordering prints of
// it. Created once at program start; Execute shows it modally.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class QAction;
class TCommandRunner;
class QLabel;
class QStatusBar;
class QTimer;
class QToolBar;
class TImageScrollBox;
class TCommandRunner;
class TViewerHost;

class TwDiaShow : public QDialog {
  Q_OBJECT

 public:
  // Host: the window it shows the photos of (viewer_host.h).
  explicit TwDiaShow(TViewerHost* host = nullptr);
  ~TwDiaShow() override;

  // Shows the viewer modally on the file list's focused photo (its first
  // photo when none is focused) while the main window is hidden and
  // disabled; true when it was closed with "Auswählen", which leaves the
  // shown photo selected and focused in the list. An empty list shows
  // nothing and gives false.
  bool Execute();

  // Replaces the modal run while set (tests of other windows), receiving the
  // path of the photo the viewer would open on; Execute then gives false.
  static void SetExecuteHook(std::function<void(const QString& path)> hook);

  // Replaces the host's OrderSelection while set (tests).
  using TOrderSelection = std::function<void(int Copies)>;
  static void SetOrderSelectionHandler(TOrderSelection handler);

  void ShowCurrentPhoto();
  // Turns the shown photo clockwise by Angle degrees and writes it back.
  void RotateCurrentPhoto(double Angle);
  // Orders prints of the shown photo only; a negative Copies asks for the number.
  void OrderCurrentPhoto(int Copies);
  void SetFullScreen(bool Value);
  bool FullScreen() const { return FFullScreen; }
  // Shows or hides the toolbar; in full screen the pointer over the viewer
  // goes with it, in the window it stays.
  void ToggleToolbar();

  // The photo shown (full path) and the texts of the status panels 0 to 3.
  QString CurrentFile() const { return FCurrentFile; }
  QString CurrentName() const { return FCurrentNode; }
  QString PanelText(int index) const;

  TImageScrollBox* imShow;
  QStatusBar* sbStatus;
  QToolBar* tbRotate;
  QTimer* tiDiaShow;  // its interval is set in the options dialog (edDiaShowIntervall)
  QAction *acRotateLeft, *acRotateRight, *acClose, *acSelect, *acFullscreen, *acFirst, *acLast, *acPrev, *acNext,
      *acOrder1, *acOrder2, *acOrder3, *acOrder4, *acOrder5, *acOrderN, *acDiaShow;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  bool FormKeyDown(QKeyEvent* event);
  void acFullscreenExecute();
  void Step(int step);
  void tiDiaShowTimer();
  // Runs a command with the slide timer stopped, showing its error once;
  // the show goes on afterwards when it was running and nothing failed.
  void RunPausingShow(const std::function<void()>& Command);
  void SetPointerHidden(bool hidden);
  // The prints' and the turns' states: off while a command changes files,
  // which the status bar then says.
  void UpdateOrderActions();
  bool CommandRunning() const;
  QString CommandRunningText() const;
  // The status bar's last panel: the photo's description, or while a
  // command runs why the photo is neither turned nor ordered.
  void ShowDescriptionPanel();
  // Shows the photo in full where the view now needs more than the reduced
  // picture it holds (zoomed out of the fit, or a larger window).
  void CheckShownDetail();
  QSize DeviceViewSize() const;

  // Guarded: a test may free the main window before the viewer.
  QPointer<TViewerHost> FHost;
  bool FFullScreen = false;
  bool FWasMaximized = false;
  QRect FSavedBounds;
  QString FCurrentNode;  // bare name of the shown item of the file list
  QString FDescription;  // the shown photo's description from the catalogue
  bool FOwnCommand = false;  // a turn of the viewer's own holds the runner
  // The table of the viewer's enabled states: the prints and the turns by
  // their conditions (the viewer runs no command of its own through it).
  std::unique_ptr<TCommandRunner> FStates;
  QString FCurrentFile;
  // The scale (of 8) at which the shown picture was decoded; below 8 it is a
  // display copy and nothing is written from it.
  int FShownNumerator = 8;
  int FShownWidth = 0, FShownHeight = 0;  // the full picture's, upright
  bool FPointerHidden = false;
  QCursor FViewCursor;  // the view's own pointer while it is hidden
  // The bounds are stored only once the window was on screen; until then the
  // ones read at creation are written back as they were.
  bool FWasShown = false;
  int FLoadedTop = -1, FLoadedLeft = -1, FLoadedWidth = -1, FLoadedHeight = -1;
  bool FLoadedMaximized = false;
  QList<QLabel*> FPanels;
};
