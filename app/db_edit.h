// Placeholder of a permanent window that later work fills in; it exists so
// that the program creates and destroys its windows in their order.
#pragma once

#include <QDialog>

class TwNorbelPixaLumeMain;

class TwDbEdit : public QDialog {
  Q_OBJECT

 public:
  explicit TwDbEdit(TwNorbelPixaLumeMain* main = nullptr);

 private:
  TwNorbelPixaLumeMain* FMain;
};
