// The small services of the main window that do not need a window: the photo
// extension table and the file-list filter, the picture, temporary and send-to
// folders, the clean-up of temporary mail copies, tool entries and the
// classification of the command-line argument.
#pragma once

#include <QString>
#include <QStringList>

#include <array>

// ".jpg", ".jpeg", ".png", ".bmp", ".pcx", in this order, lower case.
const std::array<QString, 5>& PhotoExtensions();

// The extension of a file name from its last dot on, dot included ("" when
// the name has no dot).
QString FileExtensionOf(const QString& name);
// True when the name's lower-cased extension equals an entry of PhotoExtensions.
bool IsPhotoFileName(const QString& name);
// The file list's filter: folders are refused, files only when they are photos.
bool PhotoListFilter(const QString& name, bool isFolder);

// A number of files as the messages show it: "1 Datei", otherwise
// "N Dateien" (also "0 Dateien").
QString FileCountText(int Count);

// The message for a folder the file list cannot read.
QString FolderUnreadableText(const QString& Folder);

// The program's private temporary folder (mode 0700, made on demand) with no
// trailing "/"; the executable's folder when none can be had.
QString GetTempFolder();
// The XDG pictures folder when it exists, else the home folder when it exists,
// else the executable's folder.
QString GetPictureFolder();
// $XDG_DATA_HOME/norbel/SendTo when that folder exists, else empty.
QString GetSendToFolder();
// The executable's folder.
QString GetExecutableFolder();

// Deletes every plain file whose name begins with "PXL" in the private
// temporary folder (clearing a write protection first); failures are ignored.
// Nothing is touched anywhere else, and nothing when the private folder
// cannot be had, so photos of other programs named "PXL_..." stay.
void DeleteTempMailCopies();
// The same for one given folder (the private folder in the program; tests
// pass their own). Returns the number of files deleted.
int DeleteTempMailCopiesIn(const QString& folder);

// A tool entry "title|command|parameters" cut at the first and second "|";
// missing parts are empty; the parameters end at a third "|", if any.
struct TToolEntry {
  QString Title;
  QString Command;
  QString Parameters;
};
TToolEntry SplitToolEntry(const QString& entry);
void SplitToolEntry(const QString& entry, QString& title, QString& command, QString& parameters);

// What the one optional command-line argument asks for.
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
