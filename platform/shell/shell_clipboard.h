// Files on the clipboard and in drags, as the Linux desktops exchange them:
// text/uri-list, x-special/gnome-copied-files ("copy" or "cut" and the URIs)
// and application/x-kde-cutselection ("1" for a cut).
#pragma once

#include <QStringList>

class QMimeData;

QStringList fileClipboardFormats();
// A new QMimeData (the caller owns it) carrying paths for a copy or a cut.
QMimeData* makeFileClipboardData(const QStringList& paths, bool cut);
// The local files a clipboard or drop carries and whether they were cut.
// False when it carries no local file.
bool readFileClipboardData(const QMimeData* data, QStringList* paths, bool* cut);
// Clears List and adds the local files of a drop's text/uri-list, in order.
void GetDroppedFileNames(const QMimeData* DataObject, QStringList& List);
