// Desktop entries (".desktop" files) as the freedesktop desktops start them,
// through GIO: the Exec line's field codes (%f, %F, %u, %U, ...), TryExec,
// Terminal and the entry's own name in the user's language. No shell ever
// sees a file name.
#pragma once

#include <QString>
#include <QStringList>

// The entry's name (Name=, translated); empty when DesktopFile is no entry
// that can be started here (unreadable, broken, its TryExec program missing,
// or hidden).
QString DesktopEntryName(const QString& DesktopFile);

// Starts the entry with Files (full paths) handed to its Exec line. False
// when it cannot be started; Error then holds GIO's reason.
bool LaunchDesktopEntry(const QString& DesktopFile, const QStringList& Files, QString* Error = nullptr);
