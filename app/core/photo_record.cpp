/*
 * Reads and saves one photo's catalogue record, each call opening the catalogue of the photo's own
 * folder through a fresh TCatalogueStore and closing it before returning. ReadPhotoRecord treats a
 * catalogue that fails to read as absent and hands the error to Faults; SavePhotoRecord gathers
 * the first reason it could not write into one German message and throws it.
 */
#include "app/core/photo_record.h"

#include "app/core/capture_date.h"
#include "app/core/catalogue_store.h"
#include "app/core/rename_rule.h"
#include "platform/db/catalogue_date.h"

#include <QFileInfo>

namespace {

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

TPhotoRecordView ReadPhotoRecord(const QString& Path, TCatalogueFaultReport& Faults) {
  TPhotoRecordView view;
  TCatalogueStore store;
  store.SetCurrentFolder(FolderPart(Path));
  const QString catalogue = store.GetCatalogueFileName();
  double recorded = 0;
  // OpenCatalogue(false) runs only when the catalogue file already exists, so reading never makes
  // one; without it Writable stays true.
  if (!catalogue.isEmpty() && QFileInfo::exists(catalogue)) {
    try {
      if (store.OpenCatalogue(false)) {
        if (store.Find(BareFileName(Path))) {
          view.Description = store.ReadDescription();
          recorded = store.ReadDateTime();
        }
        view.Writable = !store.IsReadOnly();
      }
      store.CloseCatalogue();
    } catch (const CatalogueError& error) {
      // Shown as without a catalogue; saving says what is wrong with it.
      view = {};
      recorded = 0;
      Faults.Report(catalogue, error.Message());
    }
  }
  // A recorded value of 0 leaves the choice of date entirely to PhotoDateTime and the photo file
  // itself.
  view.Date = PhotoDateTime(recorded, Path);
  return view;
}

void SavePhotoRecord(const QString& Path, const QString& Description, const QDateTime& Date) {
  TCatalogueStore store;
  store.SetCurrentFolder(FolderPart(Path));
  const QString name = BareFileName(Path);
  const QString catalogue = store.GetCatalogueFileName();
  QString why;
  if (catalogue.isEmpty()) {
    why = QStringLiteral("Den Ordner ") + Quoted(FolderPart(Path)) + QStringLiteral(" gibt es nicht");
  } else {
    try {
      if (!store.OpenCatalogue(true)) {
        why = store.CreationError().isEmpty()
                  ? QStringLiteral("Der Katalog ") + Quoted(catalogue) + QStringLiteral(" kann nicht angelegt werden")
                  : store.CreationError();
      } else if (store.IsReadOnly()) {
        why = QStringLiteral("Der Katalog ") + Quoted(catalogue) + QStringLiteral(" ist schreibgeschützt");
      } else {
        const double date = DateTimeToCatalogueDate(WholeSeconds(Date));
        if (store.Find(name))
          store.Change(Description, date);
        else
          store.Add(name, date, Description);
      }
    } catch (const CatalogueError& error) {
      why = error.Message();
    }
    // The close runs even after a failed write; its error is kept only when no earlier reason
    // exists, so the first cause is the one reported.
    try {
      store.CloseCatalogue();
    } catch (const CatalogueError& error) {
      if (why.isEmpty()) why = error.Message();
    }
  }
  if (why.isEmpty()) return;
  // A reason such as "... ist schreibgeschützt" gets its closing period here before it is appended
  // to the message.
  if (!why.endsWith(QLatin1Char('.'))) why += QLatin1Char('.');
  throw CatalogueError(QStringLiteral("Die Beschreibung von ") + Quoted(name) +
                       QStringLiteral(" wurde nicht gespeichert. ") + why);
}
