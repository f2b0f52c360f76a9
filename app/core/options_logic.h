// The logic of the options dialog that needs no window: the send-to entries
// offered for mail, tool entries, the slide interval's limits and the
// file-type associations of the page "Dateitypen".
#pragma once

#include <QString>
#include <QStringList>

#include <array>

class TkxAssociate;

// The plain files of the send-to folder (hidden ones, by a leading dot or the
// folder's ".hidden", left out), sorted by name. An empty or missing folder
// gives an empty list, never a listing of another folder.
QStringList ListSendToEntries(const QString& Folder);
// An entry's name as offered: without its extension.
QString SendToEntryCaption(const QString& Entry);
// The position of the stored "SendToEMailClient" among Entries: the entry
// with that full name, letter case ignored, else the one whose name without
// extension is that text (the default "E-Mail-Empfänger" names an entry
// without its extension); -1 when none.
int FindSendToEntry(const QStringList& Entries, const QString& Stored);

// A tool's title and program must not hold "|", which separates the parts of
// a stored entry; the parameters may hold anything else.
bool IsValidToolPart(const QString& Part);
// title + "|" + command + "|" + parameters.
QString JoinToolEntry(const QString& Title, const QString& Command, const QString& Parameters);

// The seconds shown for a timer interval in milliseconds: whole seconds,
// within the viewer's 1 to 90 (SlideShowSeconds) whatever the settings held.
int SlideSecondsFromInterval(int IntervalMs);
// The timer interval for the seconds entered (fraction cut off, within the limits).
int SlideIntervalFromSeconds(double Seconds);

// The three file types of the page "Dateitypen", in list order.
struct TFileTypeItem {
  QString Caption;          // the list's text
  QString KeySuffix;        // type key: application title + KeySuffix
  QString TypeNameSuffix;   // description: application title + TypeNameSuffix
  int Icon;                 // icon number of the type
  QStringList Extensions;   // associated when ticked, taken back when not
  QString ShownBy;          // the extension whose association ticks the item
};
inline constexpr int kFileTypeCount = 3;
const std::array<TFileTypeItem, kFileTypeCount>& FileTypeItems();
using TFileTypeChecks = std::array<bool, kFileTypeCount>;
// Which items are ticked for the extensions that open with the program.
TFileTypeChecks FileTypeChecksFor(const QStringList& AssociatedExtensions);
// Registers and associates each ticked type and takes back each unticked one
// (Unassociate touches no extension of another program). Associate's Icon
// is 0 again afterwards. Throws the association component's errors.
void ApplyFileTypeChecks(TkxAssociate& Associate, const QString& ApplicationTitle, const TFileTypeChecks& Checks);
