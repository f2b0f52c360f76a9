#include "core/catalogue_transfer.h"

#include "core/catalogue_store.h"
#include "kl_utils.h"

#include <QFileInfo>

#include <optional>

namespace {

bool SameFolder(const QString& a, const QString& b) {
  const QFileInfo fa(a), fb(b);
  if (fa.absoluteFilePath() == fb.absoluteFilePath()) return true;
  const QString ca = fa.canonicalFilePath();
  return !ca.isEmpty() && ca == fb.canonicalFilePath();
}

}  // namespace

void TransferCatalogueRecord(const QString& FileName, const QString& Folder, bool Move) {
  const QString name = BareFileName(FileName);
  const QString sourceFolder = QFileInfo(FileName).absolutePath();
  if (name.isEmpty() || Folder.isEmpty() || SameFolder(sourceFolder, Folder)) return;

  // Each catalogue through a store of its own: the same open, creation and
  // hidden-file rules as the current folder's. Their destructors close both
  // catalogues whatever happens.
  TCatalogueStore target;
  target.SetCurrentFolder(Folder);
  if (!target.OpenCatalogue(true)) return;

  TCatalogueStore source;
  source.SetCurrentFolder(sourceFolder);
  const QString sourceFile = source.GetCatalogueFileName();
  if (sourceFile.isEmpty() || !QFileInfo::exists(sourceFile) || !source.OpenCatalogue(false)) return;
  if (!source.Find(name)) return;
  const QString recordName = source.ReadFileName();
  const double date = source.ReadDateTime();
  const QString description = source.ReadDescription();

  if (target.IsReadOnly())
    throw CatalogueError(
        QStringLiteral("Die Katalogdaten von \"%1\" konnten nicht übernommen werden: der Katalog \"%2\" ist "
                       "schreibgeschützt.")
            .arg(JoinPath(Folder, name), target.GetCatalogueFileName()));

  CatalogueTable& dest = target.tblFotos;
  if (target.Find(recordName))
    dest.Edit();
  else
    dest.Append();
  dest.FieldByName(QStringLiteral("Filename")).SetAsString(recordName);
  dest.FieldByName(QStringLiteral("DateTime")).SetAsDateTime(date);
  dest.FieldByName(QStringLiteral("Description")).SetAsString(description);
  dest.Post();
  target.CloseCatalogue();

  // A read-only source (a CD, a protected catalogue) keeps its record; the
  // next scan there drops it once the photo is gone.
  if (Move && !source.IsReadOnly() && source.Find(name)) source.Remove();
  source.CloseCatalogue();
}

void TransferCatalogueRecords(const TTransferResult& Result, const QString& Folder) {
  // The photos are carried already: a record that cannot follow (its own
  // folder's catalogue is damaged, say) must not keep the others behind,
  // where the next scan there drops them.
  std::optional<CatalogueError> first;
  for (const TTransferredFile& file : Result.Done) {
    try {
      TransferCatalogueRecord(file.Source, Folder, file.Moved);
    } catch (const CatalogueError& error) {
      if (!first) first = error;
    }
  }
  if (first) throw *first;
}
