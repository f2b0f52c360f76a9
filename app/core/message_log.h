// The message panel's lines as a text: each line followed by CR LF, for the
// clipboard and for "Speichern unter...".
#pragma once

#include <QString>
#include <QStringList>

// Every line followed by "\r\n"; no lines give an empty text.
QString MessageLogText(const QStringList& Lines);
// Writes MessageLogText(Lines) as UTF-8 to FileName, replacing an existing
// file only as a whole (temporary file and rename), so a failed save leaves
// it as it was. Throws std::runtime_error with a German message naming the
// file.
void SaveMessageLog(const QString& FileName, const QStringList& Lines);
