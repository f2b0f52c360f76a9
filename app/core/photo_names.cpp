/*
 * Decides which files are photos by their extension, and words the counts and the messages about
 * folders and renames that go with them.
 */
#include "app/core/photo_names.h"

#include <QStringList>

// Built once, on the first call. Its order is the order the refusal message lists the extensions
// in.
const std::array<QString, 5>& PhotoExtensions() {
  static const std::array<QString, 5> table = {
      QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
      QStringLiteral(".bmp"), QStringLiteral(".pcx")};
  return table;
}

QString FileExtensionOf(const QString& name) {
  // Only the part after the last slash is searched, so "a.b/bild" has no extension.
  const QString bare = name.mid(name.lastIndexOf(u'/') + 1);
  const qsizetype dot = bare.lastIndexOf(u'.');
  // "archiv.tar.gz" gives ".gz", and "bild." gives ".".
  return dot < 0 ? QString() : bare.mid(dot);
}

bool IsPhotoFileName(const QString& name) {
  // Lower-cased first, so "IMG.JPG" counts as a photo.
  const QString ext = FileExtensionOf(name).toLower();
  if (ext.isEmpty()) return false;
  for (const QString& entry : PhotoExtensions())
    if (ext == entry) return true;
  return false;
}

bool PhotoListFilter(const QString& name, bool isFolder) { return !isFolder && IsPhotoFileName(name); }

QString FileCountText(int Count) {
  return QString::number(Count) + (Count == 1 ? QStringLiteral(" Datei") : QStringLiteral(" Dateien"));
}

QString FolderUnreadableText(const QString& Folder) {
  return QStringLiteral("Auf das Verzeichnis ") + Folder + QStringLiteral(" kann nicht zugegriffen werden.");
}

QString PhotoExtensionRefusalReason(const QString& NewName) {
  QStringList endings;
  for (const QString& entry : PhotoExtensions()) endings << entry;
  const QString ext = FileExtensionOf(NewName);
  // A name ending in a lone dot is worded as having no extension.
  const QString what = ext.isEmpty() || ext == QStringLiteral(".")
                           ? QStringLiteral("ohne Erweiterung")
                           : QStringLiteral("mit der Erweiterung \"%1\"").arg(ext);
  return QStringLiteral("%1 wäre sie kein Foto mehr und verschwände aus der Liste (Fotos enden auf %2)")
      .arg(what, endings.join(QStringLiteral(", ")));
}

QString ExtensionChangeQuestionText(const QString& Path, const QString& NewName) {
  // Only the last path segment is named in the question.
  const QString name = Path.mid(Path.lastIndexOf(u'/') + 1);
  return QStringLiteral("Die Datei \"%1\" soll \"%2\" heißen. Ihr Inhalt bleibt, wie er ist: mit einer anderen "
                        "Erweiterung lässt sie sich womöglich nicht mehr öffnen.")
      .arg(name, NewName);
}
