// The main window as the options dialog, the catalogue editor and the
// effects dialog see it (options_host.h, catalogue_editor_host.h,
// effects_host.h).
#pragma once

#include "app/catalogue_editor_host.h"
#include "app/effects_host.h"
#include "app/options_host.h"

class TwNorbelPixaLumeMain;

// Each seam holds only a reference to the window and forwards every call to it, so it must not
// outlive the window.
class TMainWindowOptionsSeam : public TOptionsHost {
 public:
  explicit TMainWindowOptionsSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  QWidget* Owner() const override;
  TkxIniFile& SettingsFile() const override;
  TSettingsPanelModel& PanelModel() const override;
  QStringList Bookmarks() const override;
  void SetBookmarks(const QStringList& Bookmarks) override;
  QStringList Tools() const override;
  void SetTools(const QStringList& Tools) override;
  void SaveSettings() override;
  bool ChooseFolder(QString& Folder) override;
  // Empty while the window knows no slide show viewer; the setter then ignores its value.
  std::optional<int> SlideInterval() const override;
  void SetSlideInterval(int Milliseconds) override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};

// The catalogue it hands out is the window's own store, not a copy, so the editor's changes reach
// the window's catalogue.
class TMainWindowCatalogueEditorSeam : public TCatalogueEditorHost {
 public:
  explicit TMainWindowCatalogueEditorSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  QWidget* Owner() const override;
  TCatalogueStore& Catalogue() const override;
  QString CatalogueFolder() const override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};

class TMainWindowEffectsSeam : public TEffectsHost {
 public:
  explicit TMainWindowEffectsSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  // A pointer, unlike the options host's reference, because it is the window's raw pointer and is
  // null when the window holds no settings file.
  TkxIniFile* SettingsFile() const override;
  QRect WindowGeometry() const override;
  QString CameraFolder() const override;
  void AddMessage(const QString& Text) override;

 private:
  TwNorbelPixaLumeMain& FWindow;
};
