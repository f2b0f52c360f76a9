// The desktop's trash (the freedesktop trash, through GIO): a file moved
// there keeps a ".trashinfo" note of where it came from, so the file
// managers can put it back. Nothing is ever deleted here.
#pragma once

#include <QString>

// Moves File into the trash; false when it cannot go there (it is then left
// where it is), Error holding the German reason ("Auf diesem Datenträger gibt
// es keinen Papierkorb", "Zugriff verweigert", ...).
bool MoveToTrash(const QString& File, QString* Error = nullptr);
