// The camera fetch of the main window: "von &Kamera holen" (Ctrl+H), the
// USB volume events (kxUSB) that start a fetch when the camera folder
// appears, the fetch's progress dialog and its running state. The work
// itself is TCameraFetch's; the window is reached through TCameraWindow alone.
#pragma once

#include "app/action_maker.h"
#include "app/core/settings_store.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QWidget;
class TCommandFeedback;
class TCommandRunner;
class TkxUSB;
class TwProgressDialog;

// What the camera fetch asks of the main window.
class TCameraWindow {
 public:
  virtual ~TCameraWindow() = default;
  // The settings panel as plain values.
  virtual TMainSettings PanelSettings() const = 0;
  // The folder selected in the tree, where the photos go.
  virtual QString CurrentFolder() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  // The window's progress bar, status panel, cursor and message panel for one fetch.
  virtual std::unique_ptr<TCommandFeedback> BeginProgress() = 0;
  // The owner of the progress dialog and of kxUSB.
  virtual QWidget& Owner() = 0;
  virtual void RebuildList() = 0;
  virtual void ScanCurrentFolder() = 0;
  // After a fetch: the close asked for meanwhile when Close, else what
  // waited for its end.
  virtual void TakeUpAfterFetch(bool Close) = 0;
};

class TCameraController : public QObject {
  Q_OBJECT

 public:
  // Makes kxUSB, watching the mount table of SetUsbMountTablePath.
  explicit TCameraController(TCameraWindow& Window);
  ~TCameraController() override;

  // Makes acCamera as the window's own, flagged as one that changes files.
  void CreateActions(const TActionMaker& Make);
  QAction* acCamera = nullptr;

  // Copies or moves the camera folder's photos into the current folder; Ask
  // adds the opening question in copy mode. A fetch while one runs does nothing.
  void FetchFromCamera(bool Ask);
  void acCameraExecute() { FetchFromCamera(false); }
  // The volume events of kxUSB; the drive plays no part, only whether the
  // camera folder exists. An arrival while a command holds the runner waits
  // in its queue for the end.
  void kxUSBUSBVolumeArrival(QObject* Sender, const QString& Drive);
  void kxUSBUSBVolumeRemove(QObject* Sender, const QString& Drive);
  // A close of the window forgets an arrival that waits.
  void DropPendingArrival();
  bool FetchRunning() const { return FFetchRunning; }
  // A close while the fetch runs: cancels it and closes when it is over;
  // true when the close has to wait.
  bool CloseDuringFetch();
  // The mount table the next controller's kxUSB watches (tests give a file of
  // their own); empty brings back the system's.
  static void SetUsbMountTablePath(const QString& Path);

  TkxUSB* kxUSB = nullptr;
  // Whether the camera folder was there at the last look (start, volume events).
  bool FCameraPresent = false;
  // The progress dialog while a fetch runs, else nullptr.
  QPointer<TwProgressDialog> FProgressDialog;

 private:
  void RunFetch(bool Ask);

  TCameraWindow& FWindow;
  bool FFetchRunning = false;
  bool FCloseAfterFetch = false;
};
