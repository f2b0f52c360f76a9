// The folders the program works with: its private temporary folder (and the
// clean-up of the temporary mail copies in it), the pictures folder, the
// send-to folder and the executable's folder.
#pragma once

#include <QString>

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
