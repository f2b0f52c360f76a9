#include "platform/db/catalogue_date.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Qt's long time format ends in a zone name ("t"), which the stored local
// value does not carry; unquoted "t" letters and the blanks before them go.
QString timeFormatWithoutZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) {
      while (out.endsWith(QLatin1Char(' '))) out.chop(1);
      continue;
    }
    out += c;
  }
  return out.trimmed();
}

}  // namespace

QDateTime CatalogueDateToDateTime(double value) {
  if (!std::isfinite(value)) return QDateTime(kEpoch, QTime(0, 0));
  double days = std::trunc(value);
  qint64 ms = qint64(std::nearbyint(std::fabs(value - days) * double(kMsPerDay)));
  if (ms >= kMsPerDay) {
    // Rounded up to the next midnight: whole days move away from the epoch.
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  const QDate date = kEpoch.addDays(qint64(days));
  const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
  // A time the local zone skips is still the time stored.
  return WallClockDateTime(date, time);
}

QDateTime WallClockDateTime(const QDate& Date, const QTime& Time) {
  if (!Date.isValid() || !Time.isValid()) return {};
  const QDateTime local(Date, Time);
  if (local.isValid()) return local;
  const QDateTime dayBefore(Date.addDays(-1), Time);
  return QDateTime(Date, Time, QTimeZone(dayBefore.isValid() ? dayBefore.offsetFromUtc() : 0));
}

double DateTimeToCatalogueDate(const QDateTime& value) {
  // The stored value is the wall-clock date and time alone: one that the
  // local zone skips (the hour clocks go forward, which cameras know
  // nothing of) makes an invalid QDateTime whose parts are still sound.
  return WallClockToCatalogueDate(value.date(), value.time());
}

double WallClockToCatalogueDate(const QDate& date, const QTime& time) {
  if (!date.isValid() || !time.isValid()) return 0;
  const qint64 days = kEpoch.daysTo(date);
  const double fraction = double(time.msecsSinceStartOfDay()) / double(kMsPerDay);
  return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QString CatalogueDateText(double value) {
  const QDateTime dt = CatalogueDateToDateTime(value);
  const QLocale locale;
  QString text = locale.toString(dt.date(), QLocale::ShortFormat);
  if (dt.time() != QTime(0, 0)) {
    text += QLatin1Char(' ') +
            locale.toString(dt.time(), timeFormatWithoutZone(locale.timeFormat(QLocale::LongFormat)));
  }
  return text;
}
