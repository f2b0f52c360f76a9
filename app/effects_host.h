// What the effects dialog (TwFotoEffects) asks of the window it is opened
// from: the settings file of its section, the window it is centred over,
// the camera folder offered among the save dialog's places, and the message
// panel for what a save noted.
#pragma once

#include <QRect>
#include <QString>

class TkxIniFile;

class TEffectsHost {
 public:
  virtual ~TEffectsHost() = default;
  // nullptr when no settings file is open.
  virtual TkxIniFile* SettingsFile() const = 0;
  // The window's place on screen; the dialog opens over its centre.
  virtual QRect WindowGeometry() const = 0;
  // The settings panel's camera folder.
  virtual QString CameraFolder() const = 0;
  virtual void AddMessage(const QString& Text) = 0;
};
