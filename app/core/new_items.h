// The "Neu" menu of the folder tree without a window: a new folder or a
// copy of a template of the user's templates folder, under a name that is
// free ("Neuer Ordner", "Neuer Ordner (2)", ...). Nothing existing is ever
// replaced: each name is taken by an exclusive create.
#pragma once

#include <QList>
#include <QString>

inline const QString kNewFolderName = QStringLiteral("Neuer Ordner");

// BaseName for Number 1, else the number in parentheses before the
// extension: ("Neuer Ordner", 2) gives "Neuer Ordner (2)", ("Brief.odt", 3)
// "Brief (3).odt". KeepExtension false numbers at the very end (folders).
QString NumberedItemName(const QString& BaseName, int Number, bool KeepExtension);

// Makes a new folder in Parent under the first free name of kNewFolderName;
// returns its full path. Throws std::runtime_error with a German message
// naming the folder when it cannot be made.
QString CreateNewFolder(const QString& Parent);

// Copies TemplateFile into Parent under the first free name of the
// template's own file name (permissions of the template, new times); returns
// the new file's full path. Throws std::runtime_error with a German message
// naming the file.
QString CreateFromTemplate(const QString& Parent, const QString& TemplateFile);

// The user's templates folder (xdg-user-dir TEMPLATES); empty when none is
// set up, which that tool reports as the home folder itself.
QString UserTemplatesFolder();

struct TTemplateItem {
  QString Caption;  // the file name without its extension
  QString Path;
};
// The templates in Folder: its visible plain files (links followed), by caption.
QList<TTemplateItem> ListTemplates(const QString& Folder);
