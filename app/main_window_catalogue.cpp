// The main window's side of the photo catalogue: the current folder for the
// store, the scan over the file list's photos, its action and its list event.
#include "main_window.h"

#include "error_box.h"
#include "shell_file_list.h"
#include "shell_folder_tree.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>

void TwNorbelPixaLumeMain::BuildCatalogueControls() {
  FCatalogue = std::make_unique<TCatalogueStore>();
  FCatalogue->SetCurrentFolderSource([this] { return tvFolders->selectedPath(); });
  FCatalogue->Faults().SetSink([this](const QString& line) { AddMessage(line); });
  dbFotos = &FCatalogue->dbFotos;
  tblFotos = &FCatalogue->tblFotos;
  dbCopy = &FCatalogue->dbCopy;
  tblCopy = &FCatalogue->tblCopy;

  acDbAddFolder->setEnabled(true);
  connect(acDbAddFolder, &QAction::triggered, this, [this] { RunShowingErrors([this] { acDbAddFolderExecute(); }); });
  connect(lvFiles, &ShellFileList::rootChanged, this, [this] { RunShowingErrors([this] { lvFilesRootChanged(); }); });
}

QString TwNorbelPixaLumeMain::GetCurrentFolder() const { return FCatalogue->GetCurrentFolder(); }
QString TwNorbelPixaLumeMain::GetCatalogueFileName() const { return FCatalogue->GetCatalogueFileName(); }
bool TwNorbelPixaLumeMain::OpenCatalogue(bool CreateIfMissing) { return FCatalogue->OpenCatalogue(CreateIfMissing); }
void TwNorbelPixaLumeMain::CloseCatalogue() { FCatalogue->CloseCatalogue(); }

void TwNorbelPixaLumeMain::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  FCatalogue->RenameCatalogueRecord(OldName, NewName);
}

void TwNorbelPixaLumeMain::CatalogueCurrentFolder() {
  const QString folder = GetCurrentFolder();
  // The list's names are entered as photos of the current folder, so they
  // must come from that folder.
  if (folder.isEmpty() || QDir::cleanPath(lvFiles->folder()) != QDir::cleanPath(folder)) return;
  QStringList names;
  for (int row = 0; row < lvFiles->count(); ++row) {
    const ShellFileItem& item = lvFiles->item(row);
    if (!item.isFolder && !item.name.isEmpty()) names << item.name;
  }
  FCatalogue->CatalogueCurrentFolder(names);
}

void TwNorbelPixaLumeMain::ScanCurrentFolder() {
  FCatalogue->GuardCatalogue([this] { CatalogueCurrentFolder(); });
}

void TwNorbelPixaLumeMain::lvFilesRootChanged() {
  if (cbScanFolderChange->isChecked()) ScanCurrentFolder();
}
