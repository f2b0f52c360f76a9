/*
 * Builds the German sentence for a failed photo action and gets a text from any captured
 * exception.
 */
#include "app/core/photo_errors.h"

#include <QFileInfo>

namespace {
const char* Participle(TPhotoAction Action) {
  switch (Action) {
    case TPhotoAction::Open: return "geöffnet";
    case TPhotoAction::Show: return "angezeigt";
    case TPhotoAction::Save: return "gespeichert";
    case TPhotoAction::Scale: return "skaliert";
    case TPhotoAction::Rotate: return "gedreht";
    case TPhotoAction::Copy: return "kopiert";
  }
  // Reached only for a value outside the listed enumerators.
  return "bearbeitet";
}
}  // namespace

QString PhotoErrorText(TPhotoAction Action, const QString& Path, const QString& Reason) {
  QString name = QFileInfo(Path).fileName();
  // A path with no file-name part, such as one ending in "/", is shown whole.
  if (name.isEmpty()) name = Path;
  QString text = QStringLiteral("Das Foto ") + name + QStringLiteral(" kann nicht ") +
                 QString::fromUtf8(Participle(Action)) + QStringLiteral(" werden");
  const QString reason = Reason.trimmed();
  // A blank reason ends the sentence with a period instead of a colon.
  return reason.isEmpty() ? text + QLatin1Char('.') : text + QStringLiteral(": ") + reason;
}

QString ExceptionText(std::exception_ptr Error) {
  try {
    if (Error) std::rethrow_exception(Error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("Unbekannter Fehler");
}
