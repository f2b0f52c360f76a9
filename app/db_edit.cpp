#include "db_edit.h"

TwDbEdit::TwDbEdit(TwNorbelPixaLumeMain* main) : QDialog(nullptr), FMain(main) {
  setObjectName(QStringLiteral("wDbEdit"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
}
