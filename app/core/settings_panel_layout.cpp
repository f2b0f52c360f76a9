/*
 * Pure functions: each copies the current layout and overwrites only the rectangles it moves, so
 * sizes and the places of fixed controls pass through; At, WithTop and WithWidth change one aspect
 * of a rectangle and keep the rest.
 */
#include "app/core/settings_panel_layout.h"

namespace {

QRect At(const QRect& r, int left, int top) { return QRect(left, top, r.width(), r.height()); }
QRect WithTop(const QRect& r, int top) { return At(r, r.left(), top); }
QRect WithWidth(const QRect& r, int width) { return QRect(r.left(), r.top(), width, r.height()); }
// The first pixel right of r: its left edge plus its width.
int RightEnd(const QRect& r) { return r.left() + r.width(); }

}  // namespace

int DesignRow(int designTop, int line) { return designTop * line / kDesignLine; }

TResizePageLayout ArrangeResizePage(int width, int clientWidth, const TResizePageLayout& current, int line) {
  TResizePageLayout r = current;
  // v is the design top of the factor row below the folder field; the rename button sits 22 and
  // the percent field 4 design pixels above it.
  int v;
  if (width <= 200) {
    r.edFolder = At(r.edFolder, 16, DesignRow(36, line));
    v = 84;
  } else {
    r.edFolder = At(r.edFolder, RightEnd(r.rbCopy), r.rbCopy.top() - DesignRow(4, line));
    v = 56;
  }
  // The field runs to 2 pixels short of the client edge: left 120 in a client width of 400 gives
  // width 278.
  r.edFolder = WithWidth(r.edFolder, clientWidth - r.edFolder.left() - 2);
  r.rbRename = WithTop(r.rbRename, DesignRow(v - 22, line));
  r.txFactor = WithTop(r.txFactor, DesignRow(v, line));
  r.edPercent = WithTop(r.edPercent, DesignRow(v - 4, line));
  r.txPercent = WithTop(r.txPercent, DesignRow(v, line));
  return r;
}

TRenamePageLayout ArrangeRenamePage(int width, int clientWidth, const TRenamePageLayout& current, int line) {
  TRenamePageLayout r = current;
  if (width <= 320) {
    r.txZeros = At(r.txZeros, 4, DesignRow(40, line));
    r.edZeros = At(r.edZeros, 4, DesignRow(56, line));
    r.txStartAt = At(r.txStartAt, 4, DesignRow(80, line));
    r.edStartAt = At(r.edStartAt, 4, DesignRow(96, line));
    r.txLegende = WithTop(r.txLegende, DesignRow(124, line));
  } else {
    // From 321 pixels on, the zero fill column sits 8 pixels right of the mask field, its label
    // and field level with the mask's.
    r.txZeros = At(r.txZeros, RightEnd(r.edMask) + 8, r.txMask.top());
    r.edZeros = At(r.edZeros, r.txZeros.left(), r.edMask.top());
    if (width <= 480) {
      r.txStartAt = At(r.txStartAt, 4, DesignRow(40, line));
      r.edStartAt = At(r.edStartAt, 4, DesignRow(56, line));
      r.txLegende = WithTop(r.txLegende, DesignRow(80, line));
    } else {
      r.txStartAt = At(r.txStartAt, RightEnd(r.txZeros) + 8, r.txMask.top());
      r.edStartAt = At(r.edStartAt, r.txStartAt.left(), r.edMask.top());
      r.txLegende = WithTop(r.txLegende, DesignRow(40, line));
    }
  }
  // Equal margins: left 4 in a client width of 300 gives width 292.
  r.txLegende = WithWidth(r.txLegende, clientWidth - 2 * r.txLegende.left());
  return r;
}

TCameraPageLayout ArrangeCameraPage(int width, int clientWidth, const TCameraPageLayout& current, int line) {
  TCameraPageLayout r = current;
  r.edCameraPath = WithWidth(r.edCameraPath, clientWidth - 2 * r.edCameraPath.left());
  if (width <= 190) {
    r.rbMoveFromCamera = At(r.rbMoveFromCamera, 4, DesignRow(64, line));
    r.cbLeaveLastFoto = At(r.cbLeaveLastFoto, 4, DesignRow(80, line));
  } else {
    r.rbMoveFromCamera = At(r.rbMoveFromCamera, RightEnd(r.rbCopyFromCamera) + 8, r.rbCopyFromCamera.top());
    if (width <= 400)
      r.cbLeaveLastFoto = At(r.cbLeaveLastFoto, 4, DesignRow(64, line));
    else
      r.cbLeaveLastFoto = At(r.cbLeaveLastFoto, RightEnd(r.rbMoveFromCamera) + 8, r.rbMoveFromCamera.top());
  }
  return r;
}

QRect ArrangeOrderPage(int clientWidth, const QRect& edOrderFolder) {
  return WithWidth(edOrderFolder, clientWidth - 2 * edOrderFolder.left());
}
