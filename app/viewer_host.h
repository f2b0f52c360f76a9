// What the viewer (TwDiaShow) asks of the window it was opened from: the
// actions whose icons it mirrors, the settings file, the file list whose rows
// it shows, the folder shown and its catalogue, the main window hidden while
// it shows, and the commands it passes on (a thumbnail after a turn, prints).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class ShellFileList;
class TCatalogueStore;
class TkxIniFile;

// A QObject, so that a viewer outliving its window notices (tests free the
// main window first).
class TViewerHost : public QObject {
 public:
  // The window's action named Name ("acRotateLeft", "acOrder1", ...), whose
  // icon the viewer's own takes where the theme has none; nullptr if none.
  virtual const QAction* MirroredAction(const char* Name) const = 0;
  // The settings file, its "Viewer" section the viewer's; nullptr when none is open.
  virtual TkxIniFile* SettingsFile() const = 0;
  virtual ShellFileList& FileList() const = 0;
  // While the viewer shows, the main window is hidden and disabled.
  virtual void SetMainWindowHidden(bool Hidden) = 0;
  // The folder selected in the tree.
  virtual QString CurrentFolder() const = 0;
  virtual TCatalogueStore& Catalogue() const = 0;
  // The viewer turned the photo at Path: its thumbnail is made again.
  virtual void ReextractThumbnail(const QString& Path) = 0;
  // Prints of the photos selected in the file list (the viewer selects the
  // shown one first).
  virtual void OrderSelection(int Copies) = 0;
  // A command that changes files runs (a batch, a camera fetch, a scan, a
  // transfer): the viewer's turn and prints are refused until its end.
  virtual bool CommandRunning() const = 0;
  // Runs a turn of the viewer as a command of the window's runner; false,
  // and nothing run, while another command runs.
  virtual bool RunCommand(const std::function<void()>& Command) = 0;
  // Listener runs whenever CommandRunning may have changed, while Context lives.
  virtual void OnCommandsChanged(QObject* Context, std::function<void()> Listener) = 0;
};
