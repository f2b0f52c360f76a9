// What the one optional command-line argument of the program asks for.
#pragma once

#include <QString>
#include <QStringList>

enum class TCommandLineKind {
  None,    // no argument, or one naming nothing that exists
  Folder,  // browse the tree to Folder
  File,    // browse to Folder, select File and open the viewer
};
struct TCommandLineTarget {
  TCommandLineKind Kind = TCommandLineKind::None;
  QString Folder;  // the folder to browse to
  QString File;    // full path of the photo (Kind File only)
};
// arguments: the program's arguments without the program itself. The first
// one is made absolute against currentDir. A file the photo filter refuses
// only browses to its folder, so the viewer never opens on nothing.
TCommandLineTarget ClassifyCommandLine(const QStringList& arguments, const QString& currentDir);
