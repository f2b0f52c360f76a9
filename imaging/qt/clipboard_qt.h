// The clipboard through QClipboard. The platform's CF_BITMAP is a QImage on
// the clipboard; there is no palette display, so a pasted bitmap is imported
// directly and the palette argument is never used.
#pragma once

#include <QImage>
#include <cstdint>

#include "imaging/core/dib_graphic.h"

class QClipboard;

constexpr uint16_t CF_BITMAP = 2;

// Format other than CF_BITMAP, or a null Data, raises EInvalidGraphic
// "Unknown clipboard format, %d" with Format. Otherwise the image becomes a
// copy of Data (LoadDibFromQImage: a palette image keeps depth and palette).
void LoadFromClipboardFormat(TDibGraphic& Image, uint16_t Format, const QImage& Data,
                             HPALETTE Palette = 0);
// Format := CF_BITMAP; Data := the image as a bitmap: Format_Mono for
// ifBlackWhite (a bit is set where the pixel is white), a 32-bit one
// otherwise. Palette stays as the caller set it. An empty image, or one for
// which no bitmap can be made, raises EDozazaruError "CopyBitmap: CreateBitmap
// failed".
void SaveToClipboardFormat(const TDibGraphic& Image, uint16_t& Format, QImage& Data,
                           HPALETTE& Palette);

// Assign (the clipboard): ClearFrames, then LoadFromClipboardFormat with the
// clipboard's image (none raises "Unknown clipboard format, 2"). Clipboard
// nullptr: the application's clipboard. GUI thread only.
void AssignFromClipboard(TDibGraphic& Image, QClipboard* Clipboard = nullptr);
// Puts the image on the clipboard (SaveToClipboardFormat). GUI thread only.
void CopyToClipboard(const TDibGraphic& Image, QClipboard* Clipboard = nullptr);
// Whether the clipboard holds an image that AssignFromClipboard can take.
bool ClipboardHasImage(QClipboard* Clipboard = nullptr);
