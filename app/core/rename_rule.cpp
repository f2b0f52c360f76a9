/*
 * Splits paths at their last "/" and names at their last ".", and builds a new name by replacing
 * the mask's placeholders through ReplaceText and padding the number through FitToWidth.
 */
#include "app/core/rename_rule.h"

#include "components/kl_utils.h"

QString FileNamePart(const QString& Path) {
  const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? Path : Path.mid(slash + 1);
}

QString FolderPart(const QString& Path) {
  const qsizetype slash = Path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return QString();
  if (slash == 0) return QStringLiteral("/");
  return Path.left(slash);
}

QString NameExtension(const QString& Name) {
  const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : Name.mid(dot);
}

// Example: -3 gives 0, 25 gives kMaxZeroFill (10), and 7 stays 7.
int BoundedZeroFill(int ZeroFill) { return ZeroFill < 0 ? 0 : ZeroFill > kMaxZeroFill ? kMaxZeroFill : ZeroFill; }

QString BuildNewName(const QString& Mask, int ZeroFill, const QString& Path, qint64 Number) {
  const QString name = FileNamePart(Path);
  const QString extension = NameExtension(name);
  QString result = ReplaceText(Mask, QStringLiteral("%f"), name);
  result = ReplaceText(result, QStringLiteral("%e"), extension);
  // The base name is the name cut by the extension's length: "IMG_1.jpg" with ".jpg" leaves
  // "IMG_1".
  result = ReplaceText(result, QStringLiteral("%b"), name.left(name.size() - extension.size()));
  QString number = QString::number(Number);  // C locale: no group separators
  ZeroFill = BoundedZeroFill(ZeroFill);
  // Example: Number 7 with ZeroFill 3 gives "007".
  if (ZeroFill > 0) number = FitToWidth(number, ZeroFill, QLatin1Char('0'));
  return ReplaceText(result, QStringLiteral("%n"), number);
}
