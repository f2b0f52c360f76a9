// A folder's catalogue as the tests read it back: every record as
// "name=description", in index order; {"<none>"} when the folder has no
// catalogue or it cannot be opened.
#pragma once
#include "app/core/catalogue_store.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

inline QStringList CatalogueRecords(const QString& folder) {
  TCatalogueStore store;
  store.SetCurrentFolder(folder);
  QStringList out;
  if (!QFileInfo::exists(store.GetCatalogueFileName()) || !store.OpenCatalogue(false)) return {"<none>"};
  store.Walk([&](CatalogueTable&) {
    out << store.ReadFileName() + "=" + store.ReadDescription();
    return false;
  });
  store.CloseCatalogue();
  return out;
}
