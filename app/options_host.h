// What the options dialog (TwNorbelPixaLumeSettings) asks of the window it
// belongs to: the settings file, the settings panel's fields, the bookmark
// and tool lists, the folder chooser, and the viewer's slide interval.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;
class TkxIniFile;
class TSettingsPanelModel;

class TOptionsHost {
 public:
  virtual ~TOptionsHost() = default;
  // The window the dialog belongs to (its parent).
  virtual QWidget* Owner() const = 0;
  virtual TkxIniFile& SettingsFile() const = 0;
  // The settings panel's fields as one value (settings_panel_model.h).
  virtual TSettingsPanelModel& PanelModel() const = 0;
  virtual QStringList Bookmarks() const = 0;
  virtual void SetBookmarks(const QStringList& Bookmarks) = 0;
  // The external tools, each entry "Title|Command|Parameters".
  virtual QStringList Tools() const = 0;
  virtual void SetTools(const QStringList& Tools) = 0;
  // Writes the window's settings into the settings file.
  virtual void SaveSettings() = 0;
  // The window's folder chooser, starting at Folder; true with Folder chosen.
  virtual bool ChooseFolder(QString& Folder) = 0;
  // The viewer's slide interval in milliseconds; none without a viewer.
  virtual std::optional<int> SlideInterval() const = 0;
  // Sets it where there is a viewer.
  virtual void SetSlideInterval(int Milliseconds) = 0;
};
