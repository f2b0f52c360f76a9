// The file list's view styles and the window's three layouts: the actions
// "Symbole", "Liste", "Details", "Miniaturansicht", "Details in
// Miniaturansicht" and "Layout 1..3", and the check marks of the view menu.
// The window places its panels; this decides what is shown where.
#pragma once

#include "app/core/settings_store.h"  // TLayoutMode, TViewStyle

#include <QObject>

class QAction;
class ShellFileList;
enum class ShellViewStyle;

// What the layout controller asks of the main window.
class TLayoutWindow {
 public:
  virtual ~TLayoutWindow() = default;
  // The preview and the file list in the panels of Layout; a number of no
  // layout moves nothing.
  virtual void PlacePreviewAndList(TLayoutMode Layout) = 0;
  // The preview loads the first selected photo again.
  virtual void RefreshPreview() = 0;
  // The tree takes its height again in the column the layout left it.
  virtual void FitTreeHeight() = 0;
};

// The actions the controller handles and checks (made by the window's action builder).
struct TLayoutActions {
  QAction* Icons = nullptr;
  QAction* List = nullptr;
  QAction* Details = nullptr;
  QAction* Thumbnails = nullptr;
  QAction* DetailsInThumbnail = nullptr;
  QAction* SmallPreview = nullptr;
  QAction* LargePreview = nullptr;
  QAction* NoPreview = nullptr;
};

class TLayoutController : public QObject {
  Q_OBJECT

 public:
  TLayoutController(TLayoutWindow& Window, ShellFileList& FileList, const TLayoutActions& Actions,
                    QObject* Parent);

  // The layout shown, also a stored number of none (kept to be saved again).
  TLayoutMode Layout() const { return FLayout; }
  // Leaving the layout without preview shows the selected photo there again.
  void SetLayout(TLayoutMode Layout);
  void acViewLayoutSmallPreviewExecute() { SetLayout(TLayoutMode::SmallPreview); }
  void acViewLayoutLargePreviewExecute() { SetLayout(TLayoutMode::LargePreview); }
  void acViewLayoutNoPreviewExecute() { SetLayout(TLayoutMode::NoPreview); }

  void acViewIconsExecute();
  void acViewListExecute();
  void acViewDetailsExecute();
  void acViewThumbnailsExecute();
  void acViewDetailsInThumbnailExecute();
  // Check and enabled states of the view menu, by view style and layout.
  void tbViewPopup();

  // The stored view style; a number of no style keeps the list's.
  void ApplyStoredViewStyle(TViewStyle Stored);
  TViewStyle ViewStyle() const;
  // Details in the thumbnail tiles; the tiles then hide their captions.
  void ApplyThumbDetails(bool Details);
  bool ThumbDetails() const;

 private:
  void ApplyListViewStyle(ShellViewStyle Style);

  TLayoutWindow& FWindow;
  ShellFileList& FFileList;
  TLayoutActions FActions;
  TLayoutMode FLayout = TLayoutMode::SmallPreview;
};
