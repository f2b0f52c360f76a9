// What the catalogue editor (TwDbEdit) asks of the window it belongs to: the
// store open on the current folder's catalogue, that folder, and the window
// it is centred over.
#pragma once

#include <QString>

class QWidget;
class TCatalogueStore;

class TCatalogueEditorHost {
 public:
  virtual ~TCatalogueEditorHost() = default;
  // The window the editor belongs to (its parent) and is centred over.
  virtual QWidget* Owner() const = 0;
  virtual TCatalogueStore& Catalogue() const = 0;
  // The folder of the open catalogue.
  virtual QString CatalogueFolder() const = 0;
};
