/*
 * Builds the batch-rename dialog at fixed design positions, then widens the label columns to fit
 * the current font, and returns its answer through ShowModal. The buttons end the dialog with 1 or
 * 2, and ShowModal turns every other exec result into 2. A process-wide exec hook, set through
 * SetExecHook and held in one function-local static, replaces exec for every dialog while it is
 * set.
 */
#include "app/rename_files_dialog.h"

#include "app/core/rename_rule.h"
#include "components/dialog_placement.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace {

// Default-constructed empty, so ShowModal uses exec until a hook is installed.
TwRenameFiles::TExecHook& ExecHook() {
  static TwRenameFiles::TExecHook hook;
  return hook;
}

QSpinBox* MakeSpin(const char* name, int value, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  // No limits of their own: the rename rule takes any number.
  spin->setRange(-999999999, 999999999);
  spin->setValue(value);
  return spin;
}

QLabel* MakeLabel(const char* name, const QString& caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QLatin1String(name));
  // The buddy makes the caption's & mnemonic move focus to the edit; the legend has none.
  if (buddy) label->setBuddy(buddy);
  return label;
}

}  // namespace

TwRenameFiles::TwRenameFiles(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("wRenameFiles"));
  setWindowTitle(QStringLiteral("Dateien umbenennen"));
  setFixedSize(426, 203);  // dialog border: not resizable
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  edMask = new QLineEdit(this);
  edMask->setObjectName(QStringLiteral("edMask"));
  edFillNumbers = MakeSpin("edFillNumbers", 0, this);
  // Narrows MakeSpin's wide range; the start value 0 lies inside it and is kept.
  edFillNumbers->setRange(0, kMaxZeroFill);
  edStartNumbering = MakeSpin("edStartNumbering", 1, this);
  txMask = MakeLabel("txMask", QStringLiteral("&Dateinamen:"), edMask, this);
  txFillNumbers = MakeLabel("txFillNumbers", QStringLiteral("Nummern mit &Nullen auffüllen:"), edFillNumbers, this);
  txStartNumbering =
      MakeLabel("txStartNumbering", QStringLiteral("Nummerierung &beginnen mit:"), edStartNumbering, this);
  btOk = new QPushButton(QStringLiteral("Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  txLegende = MakeLabel("txLegende",
                        QStringLiteral("Platzhalter: %f = Dateiname; %b = Dateiname ohne Erweiterung; "
                                       "%e Erweiterung; %n = lfd. Nummer"),
                        nullptr, this);
  txLegende->setWordWrap(true);
  bvLine = new QFrame(this);
  bvLine->setObjectName(QStringLiteral("bvLine"));
  bvLine->setFrameShape(QFrame::HLine);
  bvLine->setFrameShadow(QFrame::Sunken);

  txMask->setGeometry(12, 16, 80, 21);
  edMask->setGeometry(88, 12, 329, 24);
  txFillNumbers->setGeometry(12, 48, 220, 21);
  edFillNumbers->setGeometry(236, 44, 80, 24);
  txStartNumbering->setGeometry(12, 80, 220, 21);
  edStartNumbering->setGeometry(236, 76, 80, 24);
  txLegende->setGeometry(12, 108, 405, 36);
  bvLine->setGeometry(8, 152, 410, 2);
  btOk->setGeometry(256, 164, 75, 27);
  btCancel->setGeometry(340, 164, 77, 27);
  // The edits stand behind their labels' whole captions, in whatever font
  // the desktop draws them.
  const int maskLabel = std::max(76, txMask->sizeHint().width());
  // A caption whose hint is 100 pixels gives maskLeft = max(88, 118) = 118, a label 100 wide and
  // an edit at 118 that is 299 wide, so its right edge stays at 417. A 60-pixel hint still takes
  // the 76 minimum, giving 94.
  const int maskLeft = std::max(88, 12 + maskLabel + 6);
  txMask->resize(maskLeft - 6 - 12, txMask->height());
  edMask->setGeometry(maskLeft, 12, 417 - maskLeft, 24);
  // Both number labels share the widest hint so the two spin boxes line up. A 250-pixel hint moves
  // them to 268, their width unchanged.
  const int numberLabel =
      std::max({220, txFillNumbers->sizeHint().width(), txStartNumbering->sizeHint().width()});
  const int numberLeft = std::max(236, 12 + numberLabel + 6);
  for (QLabel* label : {txFillNumbers, txStartNumbering}) label->resize(numberLeft - 6 - 12, label->height());
  edFillNumbers->move(numberLeft, 44);
  edStartNumbering->move(numberLeft, 76);
  setTabOrder(edMask, edFillNumbers);
  setTabOrder(edFillNumbers, edStartNumbering);
  setTabOrder(edStartNumbering, btOk);
  setTabOrder(btOk, btCancel);

  connect(btOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(2); });

  // Centred on the owner, kept on its screen.
  if (Owner) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(Owner->window()->frameGeometry().center());
    move(frame.topLeft());
  }
  FitToWorkArea(this);
}

int TwRenameFiles::ShowModal() {
  // The hook's answer is returned as is, without the mapping to 1 or 2.
  if (ExecHook()) return ExecHook()(*this);
  const int result = exec();
  // Escape and the close box reject: that is "Abbrechen".
  return result == 1 ? 1 : 2;
}

// Takes effect for every later ShowModal in the process.
void TwRenameFiles::SetExecHook(TExecHook Hook) { ExecHook() = std::move(Hook); }
