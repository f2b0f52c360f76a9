// The batch commands of the main window: "Skalieren" (Ctrl+S), "Rechts
// drehen" (Ctrl+R), "Links drehen" (Ctrl+L), "U&mbenennen" and
// "&Umbenennen..." (Ctrl+N), with their actions, handlers and running state.
// The work itself is TBatchProcessor's and TBatchRenamer's; the window is
// reached through TBatchWindow alone. A new batch mode is an action made in
// CreateActions and, where it belongs there, one of TransformActions.
#pragma once

#include "app/action_maker.h"
#include "app/core/batch_transform.h"
#include "app/core/settings_store.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QWidget;
class TBatchFileList;
class TCommandRunner;
class TCommandMessageLog;
class TCommandProgressSink;
class TCommandPrompter;
class TRenameCatalogue;
class TRenameFileList;

// The settings panel's values as the batch reads them once per command, and
// the folder shown (the tree's selected folder).
TBatchSettings ReadBatchSettings(const TMainSettings& Panel, const QString& CurrentFolder);

// The window's prompter, progress bar, message panel, file list and
// catalogue for one command.
class TBatchCommandWindow {
 public:
  virtual ~TBatchCommandWindow() = default;
  virtual TCommandPrompter& Prompter() = 0;
  virtual TCommandProgressSink& Progress() = 0;
  virtual TCommandMessageLog& Messages() = 0;
  virtual TBatchFileList& FileList() = 0;
  virtual TRenameCatalogue& RenameCatalogue() = 0;
  virtual TRenameFileList& RenameFileList() = 0;
};

// What the batch commands ask of the main window.
class TBatchWindow {
 public:
  virtual ~TBatchWindow() = default;
  // The settings panel as plain values.
  virtual TMainSettings PanelSettings() const = 0;
  // The rename dialog's "Ok": its rule back into the settings panel.
  virtual void SetRenameRule(const QString& Mask, int ZeroFill, int StartNumber) = 0;
  // A mask without placeholder: the settings panel shown at its rename page.
  virtual void ShowRenameRule() = 0;
  virtual QStringList SelectedPaths() const = 0;
  virtual QString CurrentFolder() const = 0;
  virtual TCommandRunner& CommandRunner() = 0;
  virtual std::unique_ptr<TBatchCommandWindow> BeginCommand() = 0;
  // What a scale or turn leaves as the next command's progress base.
  virtual void SetProgressBase(int Base) = 0;
  // What was typed into the catalogue panel, saved under the photo's present name.
  virtual void SavePendingCataloguePanel() = 0;
  // After a batch: the close asked for meanwhile when Close, else what
  // waited for its end (a camera, a scan).
  virtual void TakeUpAfterBatch(bool Close) = 0;
  // The parent of the rename dialog.
  virtual QWidget* DialogParent() = 0;
};

class TBatchController : public QObject {
  Q_OBJECT

 public:
  explicit TBatchController(TBatchWindow& Window, QObject* Parent = nullptr);

  // Makes the five actions as the window's own, each flagged as one that
  // changes files.
  void CreateActions(const TActionMaker& Make);
  QAction* acResize = nullptr;
  QAction* acRotateRight = nullptr;
  QAction* acRotateLeft = nullptr;
  QAction* acRename = nullptr;
  QAction* acRenameDialog = nullptr;
  // The scale and the turns in the order of the edit menu and the toolbar;
  // the turns alone for the photo's context menu.
  QList<QAction*> TransformActions() const { return {acResize, acRotateLeft, acRotateRight}; }
  QList<QAction*> TurnActions() const { return {acRotateLeft, acRotateRight}; }

  // The selected photos, in list order, scaled by the settings panel
  // (Ctrl+S) or turned by Angle degrees clockwise, 90 or 270 (Ctrl+R,
  // Ctrl+L). A failing file ends the batch there and its message is shown
  // once; nothing is thrown.
  void ResizeSelection();
  void RotateSelection(int Angle);
  void acResizeExecute() { ResizeSelection(); }
  void acRotateRightExecute() { RotateSelection(90); }
  void acRotateLeftExecute() { RotateSelection(270); }
  // The selected photos renamed by the settings panel's rename rule; their
  // catalogue records follow them.
  void RenameSelection();
  void acRenameExecute() { RenameSelection(); }
  // The rename dialog, pre-filled from the settings panel; on "Ok" its
  // values go back to the panel and RenameSelection runs.
  void acRenameDialogExecute();

  // True while a scale, turn or rename runs: it lets window messages run
  // while it works, with the commands that change files off and the folder
  // kept.
  bool BatchRunning() const { return FBatchRunning; }
  // A close while a batch runs waits for its end; true when it has to wait.
  bool CloseDuringBatch();

 private:
  void RunBatch(const std::function<void(TBatchProcessor&)>& Command);

  TBatchWindow& FWindow;
  bool FBatchRunning = false;
  bool FCloseAfterBatch = false;
};
