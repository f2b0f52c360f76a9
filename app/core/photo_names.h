// Which files are photos, by their names, and the counts and folder texts
// that messages about them show.
#pragma once

#include <QString>

#include <array>

// ".jpg", ".jpeg", ".png", ".bmp", ".pcx", in this order, lower case.
const std::array<QString, 5>& PhotoExtensions();

// The extension of a file name from its last dot on, dot included ("" when
// the name has no dot).
QString FileExtensionOf(const QString& name);
// True when the name's lower-cased extension equals an entry of PhotoExtensions.
bool IsPhotoFileName(const QString& name);
// Why a photo may not be given NewName, which is no photo's name: it would
// leave the list (German, for the rename's refusal).
QString PhotoExtensionRefusalReason(const QString& NewName);
// The question before a photo's name takes another photo extension.
QString ExtensionChangeQuestionText(const QString& Path, const QString& NewName);
// The file list's filter: folders are refused, files only when they are photos.
bool PhotoListFilter(const QString& name, bool isFolder);

// A number of files as the messages show it: "1 Datei", otherwise
// "N Dateien" (also "0 Dateien").
QString FileCountText(int Count);

// The message for a folder the file list cannot read.
QString FolderUnreadableText(const QString& Folder);
