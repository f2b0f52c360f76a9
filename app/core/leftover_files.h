// Our own half-written files that a killed batch, camera fetch or save left
// beside the photos: the hidden temporary files of the atomic writes, the
// copies and the catalogue creations, ".<name>.~pxl-<pid>-<16 hex digits>.tmp"
// (safe_files::TemporaryNameFor). They are removed the next time the program
// works in that folder.
//
// Only names of exactly that pattern go, only regular files (never a link)
// owned by the user, and only when the process named in the name no longer
// runs: a file that another running copy of the program (or this one) still
// waits to put in place stays. A SQLite journal never matches: SQLite needs
// it to roll back an interrupted write. Nor does a photo parked by a batch
// rename ("~umbenennen-…"): the catalogue's next open gives it its name.
#pragma once

#include <QString>

// Whether name is one of the program's temporary names.
bool IsLeftoverName(const QString& name);

// Removes the leftovers of folder whose writer has ended; the number
// removed. Failures are ignored: a leftover that cannot be removed does no
// harm.
int RemoveLeftovers(const QString& folder);
