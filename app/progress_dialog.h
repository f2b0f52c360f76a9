// The small progress window of the camera fetch: made for one fetch with the
// main window as owner, shown without being modal, freed at the fetch's end.
// Its cancel button (also Escape and the close box) only sets Cancelled; the
// fetch looks at it after each photo.
#pragma once

#include <QDialog>
#include <QLabel>

class QProgressBar;
class QPushButton;

// A one-line label that shortens a long text with an ellipsis in the middle,
// so that both the folder's start and the file name stay visible.
class TPathLabel : public QLabel {
 public:
  explicit TPathLabel(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TwProgressDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TwProgressDialog(QWidget* Owner);

  void SetCurrentFile(const QString& FileName);
  void SetProgress(int Percent);
  void btCancelClick();

  QProgressBar* pbProgress;
  TPathLabel* txCurrentFile;
  QPushButton* btCancel;
  QLabel* txInfo;
  bool Cancelled = false;

 public slots:
  void reject() override;
};
