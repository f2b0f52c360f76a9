#include "foto_effects.h"

TwFotoEffects::TwFotoEffects(TwNorbelPixaLumeMain* main) : QDialog(nullptr), FMain(main) {
  setObjectName(QStringLiteral("wFotoEffects"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
}

bool TwFotoEffects::Execute(const QString& fileName) {
  (void)fileName;
  return false;
}
