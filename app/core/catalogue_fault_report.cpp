/*
 * Keeps one error line per catalogue folder and run: Report maps the file to a folder key, drops
 * repeats, and sends LineFor's line to the sink.
 */
#include "app/core/catalogue_fault_report.h"

#include <QDir>
#include <QFileInfo>

QString TCatalogueFaultReport::Key(const QString& CatalogueFile) {
  // The folder, as a link or "x/../x" still name the same catalogue.
  const QFileInfo info(CatalogueFile);
  const QString canonical = info.absoluteDir().canonicalPath();
  // The canonical path is empty when the folder cannot be resolved; the cleaned absolute path is
  // the key then.
  return canonical.isEmpty() ? QDir::cleanPath(info.absolutePath()) : canonical;
}

bool TCatalogueFaultReport::Report(const QString& CatalogueFile, const QString& Error) {
  const QString key = Key(CatalogueFile);
  if (FReported.contains(key)) return false;
  FReported.insert(key);
  if (FSink) FSink(LineFor(CatalogueFile, Error));
  return true;
}

QString TCatalogueFaultReport::LineFor(const QString& CatalogueFile, const QString& Error) {
  return QStringLiteral("Der Katalog ") + CatalogueFile +
         QStringLiteral(" kann nicht gelesen werden und wird übergangen: ") + Error;
}
