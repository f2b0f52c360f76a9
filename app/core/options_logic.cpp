/*
 * Holds the options dialog's logic that needs no window. It lists and matches send-to entries,
 * joins tool entries, converts the slide interval between milliseconds and seconds, and maps the
 * file-type page between ticks and associations. One static table of three file types serves both
 * directions. FileTypeChecksFor reads it to set the ticks, and ApplyFileTypeChecks reads it to
 * register or withdraw each type through a TkxAssociate.
 */
#include "app/core/options_logic.h"

#include "app/core/viewer_logic.h"

#include "components/file_associations.h"
#include "platform/db/hidden_file.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

QStringList ListSendToEntries(const QString& Folder) {
  QStringList entries;
  // Checked first because a QDir of an empty path is the current directory.
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) return entries;
  const QDir dir(Folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    if (name.startsWith(u'.') || IsMarkedHidden(dir.filePath(name))) continue;
    entries << name;
  }
  return entries;
}

QString SendToEntryCaption(const QString& Entry) {
  const qsizetype dot = Entry.lastIndexOf(u'.');
  // dot > 0 keeps a leading-dot name whole; "Mail.desktop" gives "Mail".
  return dot > 0 ? Entry.left(dot) : Entry;
}

int FindSendToEntry(const QStringList& Entries, const QString& Stored) {
  if (Stored.isEmpty()) return -1;
  // Full names are searched across all entries first, so with entries "Mail.desktop" and "Mail", a
  // stored "Mail" finds index 1.
  for (qsizetype i = 0; i < Entries.size(); ++i)
    if (Entries[i].compare(Stored, Qt::CaseInsensitive) == 0) return int(i);
  for (qsizetype i = 0; i < Entries.size(); ++i)
    if (SendToEntryCaption(Entries[i]).compare(Stored, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

bool IsValidToolPart(const QString& Part) { return !Part.contains(u'|'); }

QString JoinToolEntry(const QString& Title, const QString& Command, const QString& Parameters) {
  return Title + u'|' + Command + u'|' + Parameters;
}

// Integer division drops the fraction before the limit applies: 2500 ms gives 2.
int SlideSecondsFromInterval(int IntervalMs) { return SlideShowSeconds(IntervalMs / 1000); }

int SlideIntervalFromSeconds(double Seconds) {
  // Far outside the range the seconds need no exact conversion, only their side.
  const double limited = std::clamp(Seconds, -1.0, 1000.0);
  return SlideShowSeconds(static_cast<long long>(limited)) * 1000;
}

const std::array<TFileTypeItem, kFileTypeCount>& FileTypeItems() {
  // Built once, on the first call.
  static const std::array<TFileTypeItem, kFileTypeCount> items = {{
      {QStringLiteral("JPEG (*.jpg, *.jpeg)"), QStringLiteral(".JPG"), QStringLiteral("-JPEG-Datei"), 1,
       {QStringLiteral(".jpg"), QStringLiteral(".jpeg")}, QStringLiteral(".jpg")},
      {QStringLiteral("Windows-Bitmap (*.bmp)"), QStringLiteral(".BMP"), QStringLiteral("-Bitmap-Datei"), 2,
       {QStringLiteral(".bmp")}, QStringLiteral(".bmp")},
      {QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral(".PNG"), QStringLiteral("-PNG-Datei"), 3,
       {QStringLiteral(".png")}, QStringLiteral(".png")},
  }};
  return items;
}

TFileTypeChecks FileTypeChecksFor(const QStringList& AssociatedExtensions) {
  TFileTypeChecks checks{};
  for (int i = 0; i < kFileTypeCount; ++i)
    checks[i] = AssociatedExtensions.contains(FileTypeItems()[i].ShownBy, Qt::CaseInsensitive);
  return checks;
}

void ApplyFileTypeChecks(TkxAssociate& Associate, const QString& ApplicationTitle, const TFileTypeChecks& Checks) {
  for (int i = 0; i < kFileTypeCount; ++i) {
    const TFileTypeItem& item = FileTypeItems()[i];
    // The key name is set for every item, because both registering and withdrawing use it.
    Associate.SetKeyName(ApplicationTitle + item.KeySuffix);
    if (Checks[i]) {
      Associate.SetIcon(item.Icon);
      Associate.SetTypeName(ApplicationTitle + item.TypeNameSuffix);
      try {
        Associate.RegisterType();
        for (const QString& ext : item.Extensions) Associate.Associate(ext);
      } catch (...) {
        // Reset before the rethrow, so Icon is 0 again on failure as well as on success.
        Associate.SetIcon(0);
        throw;
      }
      Associate.SetIcon(0);
    } else {
      for (const QString& ext : item.Extensions) Associate.Unassociate(ext);
      Associate.UnregisterType();
    }
  }
}
