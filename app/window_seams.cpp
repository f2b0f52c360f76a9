#include "app/window_seams.h"

#include <QProgressBar>

#include <algorithm>

#include "app/catalogue_controller.h"
#include "app/main_window.h"

TWindowProgress::TWindowProgress(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

TWindowProgress::~TWindowProgress() = default;

void TWindowProgress::SetProgressMax(int Max) {
  // Qt draws an empty range (0 to 0) as a running "busy" bar; an empty
  // command shows an empty bar instead.
  FWindow.pbFortschritt->setRange(0, std::max(Max, 1));
  FWindow.pbFortschritt->repaint();
}

void TWindowProgress::SetProgressPosition(int Position) {
  if (FWindow.pbFortschritt->value() == Position) return;
  FWindow.pbFortschritt->setValue(Position);
  // Painted at once: a step may hold the window longer than a repaint waits.
  FWindow.pbFortschritt->repaint();
}

void TWindowProgress::SetStatusText(const QString& Text) { FWindow.SetStatusText(Text); }

void TWindowProgress::SetBusy(bool Busy) { FBusy.SetBusy(Busy); }

void TWindowProgress::ClearMessages() { FWindow.ClearMessages(); }

void TWindowProgress::AddMessage(const QString& Text) { FWindow.AddMessage(Text); }

void TMainWindowTransferSeam::AddMessage(const QString& Text) { FWindow.AddMessage(Text); }

bool TMainWindowTransferSeam::ReadOnlyMode() const { return FWindow.FReadOnlyMode; }

TCommandRunner& TMainWindowTransferSeam::CommandRunner() { return FWindow.CommandRunner(); }

bool TMainWindowTransferSeam::NewItemsAllowed() const { return FWindow.NavigationControl().NewItemsAllowed(); }

QString TMainWindowTransferSeam::CurrentFolder() const { return FWindow.CurrentFolder(); }

void TMainWindowTransferSeam::PrepareCatalogueForTransfer() {
  FWindow.CatalogueController().StopCatalogueScan();
  FWindow.CatalogueController().SavePendingCataloguePanel();  // in the folder the photo is in now
}

void TMainWindowTransferSeam::CatalogueRecordsChanged() { FWindow.CatalogueController().CatalogueDetails().Invalidate(); }

void TMainWindowTransferSeam::ScanAfterChange() {
  FWindow.CatalogueController().ScanAfterChange();
}

void TMainWindowTransferSeam::RefreshCataloguePanel() { FWindow.CatalogueController().RefreshCataloguePanel(); }
