/*
 * Saves message lines as a UTF-8 text file, each line ended by CR LF. WriteFileAtomically writes
 * the whole text in one step. Any failure is rethrown as std::runtime_error, with a German message
 * that names the file.
 */
#include "app/core/message_log.h"

#include "imaging/core/stream.h"

#include <stdexcept>

QString MessageLogText(const QStringList& Lines) {
  QString text;
  for (const QString& line : Lines) {
    text += line;
    text += QStringLiteral("\r\n");
  }
  return text;
}

void SaveMessageLog(const QString& FileName, const QStringList& Lines) {
  const QByteArray bytes = MessageLogText(Lines).toUtf8();
  try {
    WriteFileAtomically(FileName.toStdString(), [&](TStream& stream) {
      // With no lines nothing is written, and the file is left empty.
      if (!bytes.isEmpty()) stream.WriteBuffer(bytes.constData(), bytes.size());
    });
  } catch (const std::exception& e) {
    // The original error text is kept after the file name, for the user to see.
    throw std::runtime_error(QStringLiteral("Die Mitteilungen konnten nicht in \"%1\" gespeichert werden: %2")
                                 .arg(FileName, QString::fromUtf8(e.what()))
                                 .toStdString());
  }
}
