// The bridge between the Qt-free image object and Qt's painting: drawing a
// TDibGraphic onto a QPainter, and exchanging it with QImage, which plays the
// platform's bitmap. The image object's own Draw, Assign and AssignTo cannot
// know Qt, so they live here as free functions:
//
//   TDibGraphic::Draw(Canvas, Rect)        DrawDib(painter, rect, image)
//   TDibGraphic::Assign(a bitmap)          AssignFromQImage(image, qimage)
//   TDibGraphic::Assign(the clipboard)     AssignFromClipboard(image)   (clipboard_qt.h)
//   TDibGraphic::AssignTo(a bitmap)        QImage q = AssignToQImage(image)
//   LoadDibFromBitmapHandle(image, hbmp)   LoadDibFromQImage(image, qimage)
//
// Assign from nil or another TDibGraphic stays TDibGraphic::Assign of the core.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

#include "imaging/core/dib_graphic.h"
#include "imaging/formats/bmp_dib.h"

class QPainter;

// Stretches the image into Rect (nearest neighbour: palette formats copy
// their indices) and then fires OnAfterDraw with
// the image as Sender. Drawn transparent when Image.Transparent() is set:
// pixels of GetTransparentColor leave the destination as it was. Only the
// part of Rect inside the painter's clip and device is computed, so a
// zoomed-in image costs no more than the window it fills. Where the painter
// only scales and moves (a window on a scaled desktop), the stretch goes
// straight to the device's pixels, so the picture is as sharp as the screen.
// An empty image draws nothing and still fires OnAfterDraw. A
// TransparentPixel outside 0..4 raises Exception "Invalid TransparentPixel" before anything is drawn.
// Thread-safe for distinct images and painters (it touches nothing else).
void DrawDib(QPainter& Painter, const QRect& Rect, TDibGraphic& Image);
void DrawDib(QPainter& Painter, const QRect& Rect, TDibGraphic& Image, bool Transparent);

// The transparent colour as 0x00RRGGBB: the pixel that TransparentPixel
// names, or TransparentPixelColor for tpColor.
uint32_t GetTransparentColor(const TDibGraphic& Image);

// Fills a TBitmapHandle over the QImage's pixels (no copy) for the import.
// Format_Mono and Format_Indexed8 give 1 and 8 bits with their colour table;
// every other format is first composed over black into a 32-bit copy, kept
// in Storage, which must outlive the handle.
TBitmapHandle BitmapHandleFromQImage(const QImage& Source, QImage& Storage);

// The image becomes a copy of the QImage (LoadDibFromBitmapHandle): a
// palette image (Mono, MonoLSB, Indexed8) keeps its bit depth and palette,
// any other becomes ifRgb24 drawn on black; the resolution is taken over
// (0 outside 1..65535 dpi). A null QImage raises EInvalidGraphic "Invalid
// bitmap". Frames are not touched.
void LoadDibFromQImage(TDibGraphic& Image, const QImage& Source);
// Assign (a bitmap): ClearFrames, then LoadDibFromQImage.
void AssignFromQImage(TDibGraphic& Image, const QImage& Source);

// AssignTo (a bitmap): a 24-bit QImage (Format_RGB888) of the image's size
// with the image drawn into it through DrawDib (so OnAfterDraw fires), and
// its resolution. A null QImage for an empty image.
QImage AssignToQImage(const TDibGraphic& Image);

// A top-down copy in the image's own kind: Format_Mono or Format_Indexed8
// (the 4-bit formats widened) with the palette as colour table, or
// Format_BGR888; for thumbnails and clipboard data. Null for an empty image.
QImage DibToQImage(const TDibGraphic& Image);
