/*
 * Keeps the visited folders as a list with a current position FIndex, which is -1 while the list
 * is empty. Visit cuts off what lies ahead and appends; Back, Forward and GoTo only move the
 * position; Remove drops an entry while the current folder stays current.
 */
#include "app/core/folder_history.h"

#include <QDir>

bool TFolderHistory::Visit(const QString& Folder) {
  if (Folder.isEmpty() || Folder == Current()) return false;
  // E.g. A B C at position 0, then visiting D: B and C go, leaving A D at position 1.
  if (FIndex + 1 < FEntries.size()) FEntries.erase(FEntries.begin() + (FIndex + 1), FEntries.end());
  FEntries << Folder;
  FIndex = FEntries.size() - 1;
  return true;
}

QString TFolderHistory::Back() { return CanGoBack() ? GoTo(FIndex - 1) : QString(); }
QString TFolderHistory::Forward() { return CanGoForward() ? GoTo(FIndex + 1) : QString(); }

QString TFolderHistory::GoTo(qsizetype Index) {
  if (Index < 0 || Index >= FEntries.size()) return {};
  FIndex = Index;
  return FEntries.at(Index);
}

void TFolderHistory::Remove(qsizetype Index) {
  if (Index < 0 || Index >= FEntries.size() || Index == FIndex) return;
  FEntries.removeAt(Index);
  if (Index < FIndex) --FIndex;
  // Two neighbours that are now the same folder are one visit.
  for (qsizetype i = FEntries.size() - 1; i > 0; --i)
    if (FEntries.at(i) == FEntries.at(i - 1)) {
      FEntries.removeAt(i);
      // E.g. A B A at position 2, removing B: A A at 1, then the merge leaves A at 0.
      if (i <= FIndex) --FIndex;
    }
}

void TFolderHistory::Restart(const QString& Folder) {
  FEntries.clear();
  FIndex = -1;
  if (!Folder.isEmpty()) {
    FEntries << Folder;
    FIndex = 0;
  }
}

QStringList TFolderHistory::BackEntries() const {
  QStringList result;
  for (qsizetype i = FIndex - 1; i >= 0; --i) result << FEntries.at(i);
  return result;
}

QStringList TFolderHistory::ForwardEntries() const {
  QStringList result;
  for (qsizetype i = FIndex + 1; i < FEntries.size(); ++i) result << FEntries.at(i);
  return result;
}

QString ParentFolder(const QString& Folder) {
  if (Folder.isEmpty()) return {};
  const QString clean = QDir::cleanPath(Folder);
  if (clean == QLatin1String("/")) return {};
  const qsizetype slash = clean.lastIndexOf(u'/');
  if (slash < 0) return {};
  // E.g. "/a/" cleans to "/a", and the slash at 0 gives "/"; a relative "a" has no slash and gives
  // empty.
  return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}
