/*
 * Builds the camera fetch's progress window at fixed pixel positions, centred over its owner, and
 * gives the fetch two setters and a cancel flag. TPathLabel draws the current file shortened in
 * the middle. Both setters repaint at once instead of waiting for the event loop to paint.
 */
#include "app/progress_dialog.h"

#include "components/dialog_placement.h"

#include <QFontMetrics>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

TPathLabel::TPathLabel(QWidget* parent) : QLabel(parent) {}

// A zero minimum width means a long path is elided rather than widening its parent; the height
// stays QLabel's.
QSize TPathLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TPathLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect r = contentsRect();
  const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, r.width());
  style()->drawItemText(&painter, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

TwProgressDialog::TwProgressDialog(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("wProgressDialog"));
  setWindowTitle(QStringLiteral("Fortschritt"));
  // A dialog border: a close box, no resizing, no help button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setFixedSize(409, 145);

  txInfo = new QLabel(QStringLiteral("Dateien werden kopiert... Bitte warten..."), this);
  txInfo->setObjectName(QStringLiteral("txInfo"));
  txInfo->setAlignment(Qt::AlignCenter);
  txInfo->setGeometry(8, 8, 393, 20);

  txCurrentFile = new TPathLabel(this);
  txCurrentFile->setObjectName(QStringLiteral("txCurrentFile"));
  txCurrentFile->setGeometry(8, 36, 393, 20);

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  // The range 0 to 100 makes SetProgress's argument a percentage.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setGeometry(8, 64, 393, 20);

  btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  btCancel->setGeometry(163, 104, 83, 27);
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });

  // An owner centre of (500, 400) gives a top-left of (296, 328), half the 409 by 145 size taken
  // off. Without an owner the position is left to FitToWorkArea alone.
  if (Owner) {
    const QRect owner = Owner->frameGeometry();
    move(owner.center() - QPoint(width() / 2, height() / 2));
  }
  FitToWorkArea(this);
}

void TwProgressDialog::SetCurrentFile(const QString& FileName) {
  txCurrentFile->setText(FileName);
  txCurrentFile->repaint();
}

void TwProgressDialog::SetProgress(int Percent) {
  pbProgress->setValue(Percent);
  pbProgress->repaint();
}

void TwProgressDialog::btCancelClick() { Cancelled = true; }

// Escape and the close box cancel too; the window stays until the fetch
// frees it after the photo in hand.
void TwProgressDialog::reject() { Cancelled = true; }
