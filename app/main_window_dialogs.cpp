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

void TwNorbelPixaLumeMain::SetViewer(TwDiaShow* Viewer) { FViewer = Viewer; }

void TwNorbelPixaLumeMain::SetCatalogueEditor(TwDbEdit* Editor) { FCatalogueControl->SetEditor(Editor); }

void TwNorbelPixaLumeMain::SetOptionsDialog(TwNorbelPixaLumeSettings* Options) { FOptions = Options; }

void TwNorbelPixaLumeMain::SetEffectsDialog(TwFotoEffects* Effects) { FEffects = Effects; }

// --- the options dialog's host --------------------------------------------------

QWidget* TMainWindowOptionsHost::Owner() const { return &FWindow; }

TkxIniFile& TMainWindowOptionsHost::SettingsFile() const { return *FWindow.IniFile; }

TSettingsPanelModel& TMainWindowOptionsHost::PanelModel() const { return FWindow.PanelModel(); }

QStringList TMainWindowOptionsHost::Bookmarks() const { return FWindow.BookmarkControl().Bookmarks; }

void TMainWindowOptionsHost::SetBookmarks(const QStringList& Bookmarks) {
  FWindow.BookmarkControl().Bookmarks = Bookmarks;
}

QStringList TMainWindowOptionsHost::Tools() const { return FWindow.BookmarkControl().Tools; }

void TMainWindowOptionsHost::SetTools(const QStringList& Tools) { FWindow.BookmarkControl().Tools = Tools; }

void TMainWindowOptionsHost::SaveSettings() { FWindow.SaveSettings(); }

bool TMainWindowOptionsHost::ChooseFolder(QString& Folder) { return FWindow.PanelModel().ChooseFolder(&FWindow, Folder); }

std::optional<int> TMainWindowOptionsHost::SlideInterval() const {
  if (!FWindow.FViewer) return std::nullopt;
  return FWindow.FViewer->tiDiaShow->interval();
}

void TMainWindowOptionsHost::SetSlideInterval(int Milliseconds) {
  if (FWindow.FViewer) FWindow.FViewer->tiDiaShow->setInterval(Milliseconds);
}

// --- the catalogue editor's host ------------------------------------------------

QWidget* TMainWindowCatalogueEditorHost::Owner() const { return &FWindow; }

TCatalogueStore& TMainWindowCatalogueEditorHost::Catalogue() const { return FWindow.Catalogue(); }

QString TMainWindowCatalogueEditorHost::CatalogueFolder() const { return FWindow.GetCurrentFolder(); }

// --- the effects dialog's host ----------------------------------------------------

TkxIniFile* TMainWindowEffectsHost::SettingsFile() const { return FWindow.IniFile.get(); }

QRect TMainWindowEffectsHost::WindowGeometry() const { return FWindow.geometry(); }

QString TMainWindowEffectsHost::CameraFolder() const { return FWindow.edCameraPath->Text(); }

void TMainWindowEffectsHost::AddMessage(const QString& Text) { FWindow.AddMessage(Text); }
