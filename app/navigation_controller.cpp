#include "app/navigation_controller.h"

#include "app/core/external_tools.h"  // MenuCaptionText
#include "components/error_box.h"

#include <QAction>
#include <QMenu>

#include "base/file_name_text.h"

TNavigationController::TNavigationController(TNavigationWindow& Window, const TNavigationActions& Actions,
                                             QWidget* MenuParent, QObject* Parent)
    : QObject(Parent), FWindow(Window), FActions(Actions) {
  tiGoBack = new QMenu(MenuParent);
  tiGoBack->setObjectName(QStringLiteral("tiGoBack"));
  tiGoForward = new QMenu(MenuParent);
  tiGoForward->setObjectName(QStringLiteral("tiGoForward"));
  vsHistoryChange();
}

bool TNavigationController::GoToFolder(const QString& Folder, qsizetype HistoryIndex) {
  if (FWindow.FolderKept()) return false;
  if (HistoryIndex >= 0) {
    FHistory.GoTo(HistoryIndex);
    vsHistoryChange();
  }
  return FWindow.BrowseTree(Folder);
}

void TNavigationController::FolderShown(const QString& Folder) {
  if (FHistory.Visit(Folder)) vsHistoryChange();
}

void TNavigationController::RestartHistory(const QString& Folder) {
  FHistory.Restart(Folder);
  vsHistoryChange();
}

void TNavigationController::acPrevFolderExecute() {
  const QString parent = ParentFolder(FWindow.ShownFolder());
  if (!parent.isEmpty()) GoToFolder(parent);
}

void TNavigationController::GoToHistoryEntry(qsizetype Index) {
  const QString folder = Index >= 0 && Index < FHistory.Entries().size() ? FHistory.Entries().at(Index) : QString();
  if (folder.isEmpty()) return;
  // A folder renamed or removed since is dropped; the window stays where it is.
  if (!IsFolderPath(folder)) {  // by its bytes: a name that is no UTF-8 is kept
    FHistory.Remove(Index);
    vsHistoryChange();
    return;
  }
  GoToFolder(folder, Index);
}

void TNavigationController::acGoBackExecute() {
  if (FHistory.CanGoBack()) GoToHistoryEntry(FHistory.CurrentIndex() - 1);
}

void TNavigationController::acGoForwardExecute() {
  if (FHistory.CanGoForward()) GoToHistoryEntry(FHistory.CurrentIndex() + 1);
}

void TNavigationController::vsHistoryChange() {
  auto fill = [this](QMenu* menu, const QStringList& folders, int step) {
    menu->clear();
    qsizetype index = FHistory.CurrentIndex();
    for (const QString& folder : folders) {
      index += step;
      QAction* item = menu->addAction(MenuCaptionText(folder));
      connect(item, &QAction::triggered, this, [this, index] { RunShowingErrors([&] { GoToHistoryEntry(index); }); });
    }
  };
  fill(tiGoBack, FHistory.BackEntries(), -1);
  fill(tiGoForward, FHistory.ForwardEntries(), +1);
  FActions.GoBack->setEnabled(FHistory.CanGoBack());
  FActions.GoForward->setEnabled(FHistory.CanGoForward());
}
