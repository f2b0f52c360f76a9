// The effects dialog. Until it is built, Execute changes nothing.
#pragma once

#include <QDialog>

class TwNorbelPixaLumeMain;

class TwFotoEffects : public QDialog {
  Q_OBJECT

 public:
  explicit TwFotoEffects(TwNorbelPixaLumeMain* main = nullptr);

  // True when the effect was written into the photo itself.
  bool Execute(const QString& fileName);

 private:
  TwNorbelPixaLumeMain* FMain;
};
