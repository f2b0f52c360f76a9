/*
 * Draws a fallback icon: a rounded tile filled with a colour taken from the hash of seed, with the
 * caption's first letter or digit in white on it, painted at four sizes into one QIcon.
 */
#include "app/glyph_icon.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

QIcon GlyphIcon(const QString& caption, const QString& seed) {
  QString letter;
  for (QChar c : caption)
    if (c.isLetterOrNumber()) {
      letter = c.toUpper();
      break;
    }
  // The hash modulo 360 gives the hue, so equal seeds give equal colours. A caption with no letter
  // or digit leaves the tile blank.
  const size_t hash = qHash(seed);
  const QColor fill = QColor::fromHsv(int(hash % 360), 120, 170);
  QIcon icon;
  for (int size : {16, 22, 24, 32}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(140));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(int(size * 0.62));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}
