#include "options_dialog.h"

TwNorbelPixaLumeSettings::TwNorbelPixaLumeSettings(TwNorbelPixaLumeMain* main) : QDialog(nullptr), FMain(main) {
  setObjectName(QStringLiteral("wNorbelPixaLumeSettings"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
}
