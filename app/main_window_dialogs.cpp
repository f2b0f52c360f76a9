// The other windows of the main window: what the program start hands in,
// and the window as the options dialog, the catalogue editor and the
// effects dialog see it.
#include "app/main_window_dialogs.h"

#include "app/catalogue_controller.h"
#include "app/db_edit.h"
#include "app/dia_show.h"
#include "app/foto_effects.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "app/settings_panel_model.h"
#include "components/mf_edit.h"

#include <QTimer>

// Kept only as a pointer; the slide interval calls below test it for null before use.
void TwNorbelPixaLumeMain::SetViewer(TwDiaShow* Viewer) { FViewer = Viewer; }

// The editor goes to the catalogue controller, not to a field of the window.
void TwNorbelPixaLumeMain::SetCatalogueEditor(TwDbEdit* Editor) { FCatalogueControl->SetEditor(Editor); }

void TwNorbelPixaLumeMain::SetOptionsDialog(TwNorbelPixaLumeSettings* Options) { FOptions = Options; }

void TwNorbelPixaLumeMain::SetEffectsDialog(TwFotoEffects* Effects) { FEffects = Effects; }

// --- the options dialog's host --------------------------------------------------

QWidget* TMainWindowOptionsSeam::Owner() const { return &FWindow; }

// Dereferences the window's settings file, so that file must exist before the options dialog asks
// for it; the effects host gets the raw pointer instead.
TkxIniFile& TMainWindowOptionsSeam::SettingsFile() const { return *FWindow.IniFile; }

TSettingsPanelModel& TMainWindowOptionsSeam::PanelModel() const { return FWindow.PanelModel(); }

QStringList TMainWindowOptionsSeam::Bookmarks() const { return FWindow.BookmarkControl().Bookmarks; }

void TMainWindowOptionsSeam::SetBookmarks(const QStringList& Bookmarks) {
  // Replaces the bookmark controller's whole list in one assignment; writing it out is the
  // separate SaveSettings call.
  FWindow.BookmarkControl().Bookmarks = Bookmarks;
}

QStringList TMainWindowOptionsSeam::Tools() const { return FWindow.BookmarkControl().Tools; }

void TMainWindowOptionsSeam::SetTools(const QStringList& Tools) { FWindow.BookmarkControl().Tools = Tools; }

void TMainWindowOptionsSeam::SaveSettings() { FWindow.SaveSettings(); }

bool TMainWindowOptionsSeam::ChooseFolder(QString& Folder) { return FWindow.PanelModel().ChooseFolder(&FWindow, Folder); }

// Empty while no viewer has been handed in through SetViewer; otherwise the slide timer's interval
// in milliseconds.
std::optional<int> TMainWindowOptionsSeam::SlideInterval() const {
  if (!FWindow.FViewer) return std::nullopt;
  return FWindow.FViewer->tiDiaShow->interval();
}

// Without a viewer the value is dropped, so a later SlideInterval still returns nothing.
void TMainWindowOptionsSeam::SetSlideInterval(int Milliseconds) {
  if (FWindow.FViewer) FWindow.FViewer->tiDiaShow->setInterval(Milliseconds);
}

// --- the catalogue editor's host ------------------------------------------------

QWidget* TMainWindowCatalogueEditorSeam::Owner() const { return &FWindow; }

TCatalogueStore& TMainWindowCatalogueEditorSeam::Catalogue() const { return FWindow.Catalogue(); }

// The editor works on the catalogue of the folder the window currently shows, read again on each
// call.
QString TMainWindowCatalogueEditorSeam::CatalogueFolder() const { return FWindow.GetCurrentFolder(); }

// --- the effects dialog's host ----------------------------------------------------

TkxIniFile* TMainWindowEffectsSeam::SettingsFile() const { return FWindow.IniFile.get(); }

// QWidget::geometry, so the frame is left out and the position is in the parent's coordinates.
QRect TMainWindowEffectsSeam::WindowGeometry() const { return FWindow.geometry(); }

// Read from the settings panel model's current value on each call, so an edit made in the options
// is seen at once.
QString TMainWindowEffectsSeam::CameraFolder() const { return FWindow.PanelModel().Value().CameraFolder; }

void TMainWindowEffectsSeam::AddMessage(const QString& Text) { FWindow.AddMessage(Text); }
