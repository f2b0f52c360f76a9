// Date values as the catalogue stores them: days since 30 December 1899 as a
// double, the time as the fraction, local time; 0 means "not set".
#pragma once

#include <QDateTime>
#include <QString>

// A local wall-clock date and time as a valid QDateTime, also one the local
// zone skips (clocks going forward, which cameras know nothing of): that one
// comes at the offset in force the day before, with the same date and time
// of day. Invalid only when Date or Time is.
QDateTime WallClockDateTime(const QDate& Date, const QTime& Time);

// The local date and time of a stored value (1899-12-30 00:00 for 0); a
// time the local zone skips comes at a fixed offset, with the stored date
// and time of day.
// A value before 1899-12-30 carries the time of day as a positive fraction
// below its whole days, as the stored values have it.
QDateTime CatalogueDateToDateTime(double value);
// The stored value of a local date and time, to the millisecond, taken from
// its date and time parts (also for a time the local zone skips); a
// QDateTime without a valid date or time gives 0.
double DateTimeToCatalogueDate(const QDateTime& value);
// The same from a wall-clock date and time; 0 when either is invalid.
double WallClockToCatalogueDate(const QDate& date, const QTime& time);

// The platform's default text of a date value, in the default locale (the
// user interface's language): the short date, then the long time without a
// zone name; the time is left out at exactly midnight.
QString CatalogueDateText(double value);
