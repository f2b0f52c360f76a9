// A file's times, kept across a rewrite of the file. Linux keeps the last
// access and last write time, which are read and set back; the creation
// (birth) time is read where the file system records it but can never be
// set, so it is left out of the restoring.
#pragma once

#include <QString>

#include <ctime>

struct TFileTimes {
  timespec LastAccess{};
  timespec LastWrite{};
  bool HasCreation = false;  // the file system reported a birth time
  timespec Creation{};
};

// The times of the file at Path (a symbolic link is followed); false when the
// file cannot be examined (missing, no access), Times then untouched.
bool ReadFileTimes(const QString& Path, TFileTimes& Times);
// Sets the last-access and last-write time of the file at Path back to Times
// (following a symbolic link); false when the system refuses (not the owner,
// missing file). The creation time is not touched: Linux cannot set it.
bool RestoreFileTimes(const QString& Path, const TFileTimes& Times);
