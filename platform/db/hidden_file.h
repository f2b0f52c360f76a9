// The hidden attribute of a file: its name listed in the ".hidden" file of
// its folder, the convention of the GNOME and KDE file managers.
#pragma once

#include <QString>

// Adds the bare name of path to the ".hidden" file of its folder (creating
// that file when missing). Idempotent: a name already listed is left alone.
// The new list goes to a temporary file in the same folder that replaces the
// old one by a rename, so a failure leaves the old list as it was. A folder
// without the owner's write permission is treated as read-only and left
// untouched. False when the name could not be added (callers ignore that).
bool MarkHidden(const QString& path);

// Takes the bare name of path out of its folder's ".hidden" file, the other
// lines staying as they are, in the same safe way. True when it is not listed
// afterwards.
bool UnmarkHidden(const QString& path);

// True when the bare name of path is listed in its folder's ".hidden" file.
bool IsMarkedHidden(const QString& path);
