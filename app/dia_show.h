// The viewer and slide show window. Until the viewer is built, a small window
// that names the photo it was opened on.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class TwNorbelPixaLumeMain;

class TwDiaShow : public QDialog {
  Q_OBJECT

 public:
  explicit TwDiaShow(TwNorbelPixaLumeMain* main = nullptr);

  // Shows the first selected photo of the main window's file list modally;
  // nothing happens when no photo is selected.
  void Execute();

  // Replaces the modal run while set (tests), receiving the photo's path.
  static void SetExecuteHook(std::function<void(const QString& path)> hook);

  QLabel* txFileName;

 private:
  TwNorbelPixaLumeMain* FMain;
};
