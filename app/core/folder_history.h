// The folders visited in the main window, for "Zurück" and "Vor": a list
// with a current position, as a browser keeps it. Visiting a folder drops
// what lay ahead of the current one; going back or forward only moves the
// position. The parent of a folder for "Aufwärts" is here too.
#pragma once

#include <QString>
#include <QStringList>

class TFolderHistory {
 public:
  // A folder was shown: it becomes the newest entry after the current one
  // (the entries ahead are dropped). The current folder again, or an empty
  // path, changes nothing. True when the list changed.
  bool Visit(const QString& Folder);

  bool CanGoBack() const { return FIndex > 0; }
  bool CanGoForward() const { return FIndex >= 0 && FIndex + 1 < FEntries.size(); }
  // Moves one entry back or forward; the folder to show, empty when there is none.
  QString Back();
  QString Forward();
  // Moves to entry Index of Entries(); the folder, empty for an index outside.
  QString GoTo(qsizetype Index);
  // Drops entry Index (a folder that is gone); the current one stays current.
  // Nothing for the current entry itself or an index outside.
  void Remove(qsizetype Index);
  // Starts afresh with Folder as the only entry (none for an empty path).
  void Restart(const QString& Folder);

  // The entries before the current one, the most recent first.
  QStringList BackEntries() const;
  // The entries after the current one, in order.
  QStringList ForwardEntries() const;

  const QStringList& Entries() const { return FEntries; }
  qsizetype CurrentIndex() const { return FIndex; }
  QString Current() const { return FIndex >= 0 ? FEntries.at(FIndex) : QString(); }

 private:
  QStringList FEntries;
  qsizetype FIndex = -1;
};

// The folder above Folder ("/a/b" gives "/a", "/a" gives "/"); empty for the
// root "/" itself and for an empty path.
QString ParentFolder(const QString& Folder);
