// Where the controls of the settings panel's pages go for a given page
// width. The pages rearrange themselves as the panel is docked at the top
// (wide), at a side (narrow) or floats; these functions hold the rules so that
// they can be checked without a window.
//
// Each function takes the page's width W and client width CW, the controls'
// current rectangles (their sizes and, for the controls that do not move,
// their places) and the height of one design row, and returns the rectangles
// the controls get. Vertical places are written in the design's 16-pixel rows
// and scaled to `line`; with line 16 every top is the design's own number.
#pragma once

#include <QRect>

inline constexpr int kDesignLine = 16;

// A design top (or vertical offset) scaled to rows of `line` pixels.
int DesignRow(int designTop, int line);

// Page "Skalieren".
struct TResizePageLayout {
  QRect rbCopy;
  QRect edFolder;
  QRect rbRename;
  QRect txFactor;
  QRect edPercent;
  QRect txPercent;
};
// W <= 200: the copy folder under "Kopie erstellen in:"; wider: beside it.
TResizePageLayout ArrangeResizePage(int width, int clientWidth, const TResizePageLayout& current,
                                    int line = kDesignLine);

// Page "Umbenennen".
struct TRenamePageLayout {
  QRect txMask;
  QRect edMask;
  QRect txZeros;
  QRect edZeros;
  QRect txStartAt;
  QRect edStartAt;
  QRect txLegende;
};
// W <= 320: everything stacked; up to 480: the zero fill beside the mask;
// wider: the start number beside it too.
TRenamePageLayout ArrangeRenamePage(int width, int clientWidth, const TRenamePageLayout& current,
                                    int line = kDesignLine);

// Page "Kamera".
struct TCameraPageLayout {
  QRect edCameraPath;
  QRect rbCopyFromCamera;
  QRect rbMoveFromCamera;
  QRect cbLeaveLastFoto;
};
// W <= 190: the three choices stacked; up to 400: both radio buttons in a
// row and the check box under them; wider: all three in one row.
TCameraPageLayout ArrangeCameraPage(int width, int clientWidth, const TCameraPageLayout& current,
                                    int line = kDesignLine);

// Page "Bestellen": the folder field spans the page with equal margins.
QRect ArrangeOrderPage(int clientWidth, const QRect& edOrderFolder);
