// The folders the program works with: its private temporary folder (and the
// clean-up of the temporary mail copies in it), the pictures folder, the
// send-to folder and the executable's folder.
#pragma once

#include <QString>

#include "base/safe_files.h"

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

// A mail copy is named "PXL<hex number>-" WriterNameTag() + its extension
// (the ".TMP" beside it reserves the number), so that the clean-up tells
// whose it is; the "PXL" start is what the mail program shows. Older builds
// wrote "PXL<hex number>" + extension.
QString MailCopyBaseName(int Number);
enum class TMailCopyName { NotOurs, Tagged, OlderForm };
// Which form Name (a bare name) has; for Tagged, Writer holds who wrote it.
TMailCopyName ParseMailCopyName(const QString& Name, safe_files::TWriterIdentity& Writer);
// Whether another process of this user runs this program (the same program
// file, or one of the same name: another build) with PrivateFolder as its
// private temporary folder; true when it cannot be told.
bool OtherCopyOfProgramRuns(const QString& PrivateFolder);

// Deletes the mail copies in the private temporary folder (files and links
// named as above, a write protection cleared first) that are this process's
// or whose writer no longer runs; an older build's copy only when no other
// copy of the program runs. A second copy of the program thus leaves the
// attachments of the first alone while its mail program composes. Failures
// are ignored; nothing is touched anywhere else, and nothing when the
// private folder cannot be had.
void DeleteTempMailCopies();
// The same for one given folder (the private folder in the program; tests
// pass their own). Returns the number of files deleted.
int DeleteTempMailCopiesIn(const QString& folder);
