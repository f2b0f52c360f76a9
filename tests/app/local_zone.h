// The local time zone set to Europe/Berlin for the life of the object, so
// that tests of the hours clocks skip or repeat know where they lie.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

struct TBerlinZone {
  QByteArray Old = qgetenv("TZ");
  TBerlinZone() { Set("Europe/Berlin"); }
  ~TBerlinZone() { Set(Old); }
  TBerlinZone(const TBerlinZone&) = delete;
  TBerlinZone& operator=(const TBerlinZone&) = delete;
  static void Set(const QByteArray& Zone) {
    Zone.isEmpty() ? qunsetenv("TZ") : qputenv("TZ", Zone);
    tzset();
  }
};
