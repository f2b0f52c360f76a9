// Desktop entries (".desktop" files) as the freedesktop desktops start them,
// through GIO: the Exec line's field codes (%f, %F, %u, %U, ...), TryExec,
// Terminal and the entry's own name in the user's language. No shell ever
// sees a file name. Every program started here is watched until it ends
// (program_start.h), so a failing one can be reported.
#pragma once

#include "platform/launch/program_start.h"

#include <QList>
#include <QString>
#include <QStringList>

// The entry's name (Name=, translated); empty when DesktopFile is no entry
// that can be started here (unreadable, broken, its TryExec program missing,
// or hidden).
QString DesktopEntryName(const QString& DesktopFile);

// Starts the entry with Files (full paths) handed to its Exec line. False
// when it cannot be started; Error then holds GIO's reason. OnFailure runs
// when the started program ends in failure.
bool LaunchDesktopEntry(const QString& DesktopFile, const QStringList& Files, QString* Error = nullptr,
                        TProgramFailureHandler OnFailure = {});

// A program of the desktop that opens a file's type ("Öffnen mit").
struct TDesktopProgram {
  QString Id;        // the desktop entry's id ("org.gnome.eog.desktop")
  QString Name;      // its name in the user's language
  QString IconName;  // a theme icon name, empty when it has none
  bool IsDefault = false;
};

// The desktop's programs for the type of File (read from its content): the
// default program first (as mimeapps.list names it), then every other
// program registered for the type, by name.
// Empty when the desktop knows none.
QList<TDesktopProgram> DesktopProgramsForFile(const QString& File);

// Starts the program of desktop entry Id with Files. False when it cannot be
// started; Error then holds the reason. OnFailure as for LaunchDesktopEntry.
bool LaunchDesktopProgram(const QString& Id, const QStringList& Files, QString* Error = nullptr,
                          TProgramFailureHandler OnFailure = {});
