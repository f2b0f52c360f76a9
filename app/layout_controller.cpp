#include "app/layout_controller.h"

#include "platform/shell/shell_file_list.h"

#include <QAction>
#include <QActionGroup>

// The stored numbers are the file list's own.
static_assert(int(TViewStyle::Icons) == int(ShellViewStyle::Icons) &&
              int(TViewStyle::List) == int(ShellViewStyle::List) &&
              int(TViewStyle::Details) == int(ShellViewStyle::Details) &&
              int(TViewStyle::Thumbnails) == int(ShellViewStyle::Thumbnails) &&
              int(TViewStyle::SmallIcons) == int(ShellViewStyle::SmallIcons));

TLayoutController::TLayoutController(TLayoutWindow& Window, ShellFileList& FileList, const TLayoutActions& Actions,
                                     QObject* Parent)
    : QObject(Parent), FWindow(Window), FFileList(FileList), FActions(Actions) {
  // A click on a checked view style or layout keeps it checked.
  auto* viewStyles = new QActionGroup(this);
  for (QAction* a : {FActions.Icons, FActions.List, FActions.Details, FActions.Thumbnails}) viewStyles->addAction(a);
  auto* layouts = new QActionGroup(this);
  for (QAction* a : {FActions.SmallPreview, FActions.LargePreview, FActions.NoPreview}) layouts->addAction(a);
  FActions.DetailsInThumbnail->setEnabled(FFileList.viewStyle() == ShellViewStyle::Thumbnails);
}

void TLayoutController::SetLayout(TLayoutMode Layout) {
  const TLayoutMode old = FLayout;
  FLayout = Layout;
  FWindow.PlacePreviewAndList(Layout);
  if (old == TLayoutMode::NoPreview && Layout != TLayoutMode::NoPreview) FWindow.RefreshPreview();
  FWindow.FitTreeHeight();
}

void TLayoutController::ApplyListViewStyle(ShellViewStyle Style) {
  FFileList.setViewStyle(Style);
  // Thumbnails hide their captions exactly when the tiles carry details.
  ApplyThumbDetails(ThumbDetails());
  // Details in the tiles exist only in the thumbnail view; its shortcut
  // keys and menu follow the style at once.
  FActions.DetailsInThumbnail->setEnabled(FFileList.viewStyle() == ShellViewStyle::Thumbnails);
}

void TLayoutController::acViewIconsExecute() { ApplyListViewStyle(ShellViewStyle::Icons); }
void TLayoutController::acViewListExecute() { ApplyListViewStyle(ShellViewStyle::List); }
void TLayoutController::acViewDetailsExecute() { ApplyListViewStyle(ShellViewStyle::Details); }
void TLayoutController::acViewThumbnailsExecute() { ApplyListViewStyle(ShellViewStyle::Thumbnails); }

void TLayoutController::acViewDetailsInThumbnailExecute() {
  ApplyThumbDetails(!ThumbDetails());
  FActions.DetailsInThumbnail->setChecked(ThumbDetails());
}

void TLayoutController::tbViewPopup() {
  switch (FFileList.viewStyle()) {
    case ShellViewStyle::Icons: FActions.Icons->setChecked(true); break;
    case ShellViewStyle::List: FActions.List->setChecked(true); break;
    case ShellViewStyle::Details: FActions.Details->setChecked(true); break;
    case ShellViewStyle::Thumbnails: FActions.Thumbnails->setChecked(true); break;
    case ShellViewStyle::SmallIcons: break;  // no action stands for it: the checks stay
  }
  FActions.DetailsInThumbnail->setEnabled(FFileList.viewStyle() == ShellViewStyle::Thumbnails);
  FActions.DetailsInThumbnail->setChecked(ThumbDetails());
  switch (FLayout) {
    case TLayoutMode::SmallPreview: FActions.SmallPreview->setChecked(true); break;
    case TLayoutMode::LargePreview: FActions.LargePreview->setChecked(true); break;
    case TLayoutMode::NoPreview: FActions.NoPreview->setChecked(true); break;
    default: break;  // a stored number of no layout checks nothing
  }
}

void TLayoutController::ApplyStoredViewStyle(TViewStyle Stored) {
  if (const std::optional<TViewStyle> style = ViewStyleFromStored(int(Stored)))
    FFileList.setViewStyle(static_cast<ShellViewStyle>(*style));
}

TViewStyle TLayoutController::ViewStyle() const { return static_cast<TViewStyle>(FFileList.viewStyle()); }

void TLayoutController::ApplyThumbDetails(bool Details) {
  ShellThumbnailOptions options = FFileList.thumbnailOptions();
  options.spacing = 30;
  options.detailsHeight = 54;
  options.details = Details;
  options.hideCaptions = Details && FFileList.viewStyle() == ShellViewStyle::Thumbnails;
  FFileList.setThumbnailOptions(options);
}

bool TLayoutController::ThumbDetails() const { return FFileList.thumbnailOptions().details; }
