// The rename dialog "Dateien umbenennen": mask, zero fill and start number of
// the batch rename, edited before it runs. Lives for one call.
#pragma once

#include <QDialog>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TwRenameFiles : public QDialog {
  Q_OBJECT

 public:
  // Placed centred over Owner at once.
  explicit TwRenameFiles(QWidget* Owner);

  // Shows the dialog modally; 1 for "Ok", 2 for "Abbrechen" and the close box.
  // With an exec hook installed the hook answers instead (tests).
  int ShowModal();

  // Answers ShowModal in place of the user while installed (an empty
  // function removes it); it may change the fields first.
  using TExecHook = std::function<int(TwRenameFiles&)>;
  static void SetExecHook(TExecHook Hook);

  QLabel* txMask;
  QLineEdit* edMask;
  QSpinBox* edFillNumbers;
  QSpinBox* edStartNumbering;
  QLabel* txFillNumbers;
  QLabel* txStartNumbering;
  QPushButton* btOk;
  QPushButton* btCancel;
  QLabel* txLegende;
  QFrame* bvLine;
};
