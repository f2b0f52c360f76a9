// Our own half-written files that a killed batch, camera fetch or save left
// beside the photos: the hidden ".<name>.<16 hex digits>.tmp" of an atomic
// write or a catalogue creation, ".<name>.copy-<base 36>" of a copy and
// ".hidden.<6 characters>" of the hidden-list update. They are removed the
// next time the program works in that folder.
//
// Only names of exactly these patterns go, only regular files (never a link)
// owned by the user, and only when their last change is older than the
// program's start, so that a write still running in another instance is left
// alone. A SQLite journal never matches: SQLite needs it to roll back an
// interrupted write.
#pragma once

#include <QString>

#include <ctime>

// Whether name is one of the patterns above.
bool IsLeftoverName(const QString& name);

// The moment this program started (taken when it was loaded).
struct timespec ProgramStartTime();

// Removes the leftovers of folder changed before Before (the program's start
// by default); the number removed. Failures are ignored: a leftover that
// cannot be removed does no harm.
int RemoveLeftovers(const QString& folder);
int RemoveLeftovers(const QString& folder, const struct timespec& before);
