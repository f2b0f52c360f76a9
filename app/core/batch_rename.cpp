#include "app/core/batch_rename.h"

#include "app/core/catalogue_store.h"
#include "platform/db/catalogue_collation.h"
#include "app/core/leftover_files.h"
#include "app/core/rename_rule.h"
#include "base/safe_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <unistd.h>
#include <vector>
#include "base/file_name_text.h"

namespace rename_texts {
const char* const RefusedHeadline = "Umbenennen nicht möglich.";
const char* const NoPlaceholderText =
    "Sie haben keinen Platzhalter verwendet, was bedeutet, daß alle Dateien denselben Namen bekämen. "
    "Benutzen Sie mindestens einen Platzhalter um die Dateien umzubenennen.";
}  // namespace rename_texts

// --- the file system ------------------------------------------------------------

int TPosixRenameFileSystem::RenameNoReplace(const QString& From, const QString& To) {
  return safe_files::RenameNoReplace(NativeFileName(From).toStdString(), NativeFileName(To).toStdString());
}

QStringList TPosixRenameFileSystem::EntryNames(const QString& Folder) { return FolderEntryNames(Folder); }

// --- the catalogue ----------------------------------------------------------------

void TStoreRenameCatalogue::RenameCatalogueRecord(const QString& OldName, const QString& NewName) {
  FStore.RenameCatalogueRecord(OldName, NewName);
}

TRenameCatalogueStart TStoreRenameCatalogue::BeginRenames(const QList<TRenameMove>& Moves) {
  QList<TCatalogueRename> renames;
  for (const TRenameMove& move : Moves) renames.append({move.OldPath, move.NewName});
  TRenameCatalogueStart start;
  start.CatalogueFile = FStore.GetCatalogueFileName();
  switch (FStore.BeginRenameIntents(renames)) {
    case TRenameTracking::NoCatalogue: start.Records = TRenameRecords::Untracked; break;
    case TRenameTracking::ReadOnly: start.Records = TRenameRecords::ReadOnly; break;
    case TRenameTracking::Tracked: start.Records = TRenameRecords::Tracked; break;
  }
  return start;
}

void TStoreRenameCatalogue::EndRenames() { FStore.EndRenameIntents(); }

void TStoreRenameCatalogue::CommitRenames() { FStore.CommitRenameRecords(); }

// --- planning -------------------------------------------------------------------

namespace {

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

QString NothingRenamed() { return QStringLiteral(" Es wurde nichts umbenannt."); }

// A name as the catalogue keys it (letter case ignored), within its folder;
// toCaseFolded would turn every byte of a name that is no UTF-8 into U+FFFD.
QString NameKey(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + QString::fromLatin1(CatalogueSortKey(name));
}

// The longest name the folder's file system takes, in bytes (NAME_MAX where
// it cannot tell).
qsizetype NameLimit(const QString& folder) {
  const long limit = ::pathconf(NativeFileName(folder).constData(), _PC_NAME_MAX);
  return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

QString JoinFolder(const QString& folder, const QString& name) {
  return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString ErrorText(int error) { return QString::fromStdString(safe_files::FileErrorText(error)); }

}  // namespace

QString ParkedRenameName(const QString& OldName) {
  QString ext = NameExtension(OldName);
  if (ext.size() > 32) ext.clear();
  return QStringLiteral("~umbenennen-%1-%2")
             .arg(QString::fromStdString(safe_files::WriterNameTag()))
             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
         ext;
}

bool ParseParkedRenameName(const QString& Name, safe_files::TWriterIdentity& Writer) {
  // The extension is the photo's own and may hold bytes of no UTF-8, on
  // which a regular expression finds nothing: only the part before it is
  // matched. The writer's tag, or the bare process id of an older copy's name.
  const qsizetype dot = Name.indexOf(QLatin1Char('.'));
  if (dot >= 0 && Name.indexOf(QLatin1Char('/'), dot) >= 0) return false;
  static const QRegularExpression pattern(
      QStringLiteral("\\A~umbenennen-([1-9][0-9]{0,9}(?:-[0-9]{1,20}-[0-9a-f]{8})?)-[0-9a-f]{8}\\z"));
  const QRegularExpressionMatch match = pattern.match(dot < 0 ? Name : Name.left(dot));
  return match.hasMatch() && safe_files::ParseWriterNameTag(match.captured(1).toStdString(), Writer);
}

QList<TRenameMove> BuildRenameMoves(const QStringList& SelectedPaths, const TRenameSettings& Settings) {
  QList<TRenameMove> moves;
  for (qsizetype i = 0; i < SelectedPaths.size(); ++i) {
    const QString& path = SelectedPaths[i];
    moves.append({path, BuildNewName(Settings.Mask, Settings.ZeroFill, path, qint64(Settings.StartNumber) + i)});
  }
  return moves;
}

QString CheckRenameMoves(const QList<TRenameMove>& Moves, TRenameFileSystem& FileSystem) {
  // The keys of the photos that leave their names; the others keep theirs.
  QHash<QString, qsizetype> leaving;
  QHash<QString, qsizetype> sources;
  for (qsizetype i = 0; i < Moves.size(); ++i) {
    const QString oldName = FileNamePart(Moves[i].OldPath);
    const QString key = NameKey(FolderPart(Moves[i].OldPath), oldName);
    if (sources.contains(key))
      return QStringLiteral("Die Datei ") + Quoted(oldName) + QStringLiteral(" ist mehrfach markiert.");
    sources.insert(key, i);
    if (Moves[i].NewName != oldName) leaving.insert(key, i);
  }

  // Per folder, its names and their keys, read once: a batch of thousands
  // must not compare every photo with every name.
  struct TFolderNames {
    QSet<QString> Names;
    QHash<QString, QString> ByKey;  // key -> one name of the folder holding it
  };
  QHash<QString, TFolderNames> entries;
  QHash<QString, qsizetype> targets;
  for (qsizetype i = 0; i < Moves.size(); ++i) {
    const TRenameMove& m = Moves[i];
    const QString folder = FolderPart(m.OldPath);
    const QString oldName = FileNamePart(m.OldPath);
    // The length first: it says more than "no valid name".
    const QByteArray newBytes = NativeFileName(m.NewName);
    if (const qsizetype limit = NameLimit(folder); newBytes.size() > limit)
      return QStringLiteral("Der neue Name für die Datei ") + Quoted(oldName) + QStringLiteral(" wäre ") +
             QString::number(newBytes.size()) + QStringLiteral(" Bytes lang; das Dateisystem erlaubt höchstens ") +
             QString::number(limit) + QStringLiteral(".");
    if (!safe_files::IsValidFileName(newBytes.toStdString()))
      return QStringLiteral("Der neue Name ") + Quoted(m.NewName) + QStringLiteral(" für die Datei ") +
             Quoted(oldName) + QStringLiteral(" ist kein gültiger Dateiname.");
    const QString newKey = NameKey(folder, m.NewName);
    if (targets.contains(newKey))
      return QStringLiteral("Die Dateien ") + Quoted(FileNamePart(Moves[targets.value(newKey)].OldPath)) +
             QStringLiteral(" und ") + Quoted(oldName) + QStringLiteral(" bekämen denselben Namen ") +
             Quoted(m.NewName) + QStringLiteral(" (Groß- und Kleinschreibung zählt nicht).");
    targets.insert(newKey, i);

    if (!entries.contains(folder)) {
      TFolderNames& names = entries[folder];
      for (const QString& existing : FileSystem.EntryNames(folder)) {
        names.Names.insert(existing);
        const QString key = NameKey(folder, existing);
        if (!names.ByKey.contains(key)) names.ByKey.insert(key, existing);
      }
    }
    const TFolderNames& names = entries[folder];
    if (!names.Names.contains(oldName))
      return QStringLiteral("Die Datei ") + Quoted(oldName) + QStringLiteral(" wurde nicht gefunden.");
    if (m.NewName == oldName) continue;
    // A file that is itself renamed away first frees its name.
    if (const auto holder = names.ByKey.constFind(newKey); holder != names.ByKey.cend() && !leaving.contains(newKey))
      return QStringLiteral("Die Datei ") + Quoted(oldName) + QStringLiteral(" kann nicht in ") +
             Quoted(m.NewName) + QStringLiteral(" umbenannt werden: die Datei ") + Quoted(holder.value()) +
             QStringLiteral(" gibt es schon.");
  }
  return QString();
}

// --- the batch ------------------------------------------------------------------

TBatchRenamer::TBatchRenamer(TCommandPrompter& Prompter, TCommandProgressSink& Progress, TCommandMessageLog& Messages,
                             TRenameCatalogue& Catalogue, TRenameFileList& FileList, TRenameFileSystem* FileSystem)
    : FPrompter(Prompter),
      FProgress(Progress),
      FMessages(Messages),
      FCatalogue(Catalogue),
      FFileList(FileList),
      FFileSystem(FileSystem ? *FileSystem : FPosix) {}

namespace {

// How long the batch works before the window handles its events again.
constexpr qint64 kPumpIntervalMs = 40;

// Ends every started batch the same way, also when an exception leaves it:
// the progress bar back to 0, the list rebuilt to show what changed.
class TBatchEnd {
 public:
  TBatchEnd(TCommandProgressSink& progress, TRenameFileList& fileList) : FProgress(progress), FFileList(fileList) {
    FFileList.HoldRefresh(true);
  }
  ~TBatchEnd() {
    try {
      FProgress.SetProgressPosition(0);
      FFileList.HoldRefresh(false);
      FFileList.RebuildList();
    } catch (...) {
      // the batch's own outcome or exception is what gets reported
    }
  }

 private:
  TCommandProgressSink& FProgress;
  TRenameFileList& FFileList;
};

// Ends the catalogue's part of a started batch on every way out.
class TIntentsEnd {
 public:
  explicit TIntentsEnd(TRenameCatalogue& catalogue) : FCatalogue(catalogue) {}
  ~TIntentsEnd() {
    try {
      FCatalogue.EndRenames();
    } catch (...) {
      // the intents stay and are resolved on the catalogue's next open
    }
  }

 private:
  TRenameCatalogue& FCatalogue;
};

}  // namespace

QString RenamePhotoInPlace(TRenameCatalogue& Catalogue, const QString& OldPath, const QString& NewName,
                           TRenameFileSystem* FileSystem) {
  TPosixRenameFileSystem posix;
  TRenameFileSystem& files = FileSystem ? *FileSystem : posix;
  const QString folder = FolderPart(OldPath);
  const QString oldName = FileNamePart(OldPath);
  const QString newPath = JoinFolder(folder, NewName);
  const QString refused = QStringLiteral("Die Datei ") + Quoted(oldName) + QStringLiteral(" kann nicht in ") +
                          Quoted(NewName) + QStringLiteral(" umbenannt werden: ");
  const QString kept = QStringLiteral(" Die Datei behält ihren Namen und ihre Beschreibung.");
  try {
    Catalogue.BeginRenames({{OldPath, NewName}});
  } catch (const std::exception& e) {
    return refused + QStringLiteral("der Katalog kann nicht geschrieben werden (") + QString::fromUtf8(e.what()) +
           QStringLiteral(").") + kept;
  }
  TIntentsEnd intentsEnd(Catalogue);
  if (const int error = files.RenameNoReplace(OldPath, newPath)) return refused + ErrorText(error) + QLatin1Char('.');
  try {
    Catalogue.RenameCatalogueRecord(oldName, NewName);
    Catalogue.CommitRenames();
  } catch (const std::exception& e) {
    const QString reason = QStringLiteral("ihr Datensatz kann dem neuen Namen nicht folgen (") +
                           QString::fromUtf8(e.what()) + QStringLiteral(").");
    if (files.RenameNoReplace(newPath, OldPath) == 0) return refused + reason + kept;
    // The intent stays with the catalogue until it can be written again.
    return refused + reason + QStringLiteral(" Die Datei heißt jetzt ") + Quoted(NewName) +
           QStringLiteral("; ihre Beschreibung folgt ihr, sobald der Katalog wieder geschrieben werden kann.");
  }
  return QString();
}

TRenameOutcome TBatchRenamer::RenameSelection(const QStringList& SelectedPaths, const TRenameSettings& Settings,
                                              const TRenameControl& Control) {
  const QString headline = QString::fromUtf8(rename_texts::RefusedHeadline);
  if (!Settings.Mask.contains(QLatin1Char('%'))) {
    FPrompter.ShowMessage(headline, QString::fromUtf8(rename_texts::NoPlaceholderText), mkWarning, mbsOK);
    return TRenameOutcome::NoPlaceholder;
  }
  // Nothing selected: nothing to do, and the message panel keeps its lines.
  if (SelectedPaths.isEmpty()) return TRenameOutcome::NoSelection;

  const QList<TRenameMove> moves = BuildRenameMoves(SelectedPaths, Settings);
  const QString refusal = CheckRenameMoves(moves, FFileSystem);
  if (!refusal.isEmpty()) {
    // The message panel keeps its lines and gets the reason too.
    FMessages.AddMessage(refusal + NothingRenamed());
    FPrompter.ShowMessage(headline, refusal + NothingRenamed(), mkWarning, mbsOK);
    return TRenameOutcome::Refused;
  }

  // What an earlier, killed run left half-written in the folders goes.
  {
    QStringList folders;
    for (const TRenameMove& move : moves)
      if (!folders.contains(FolderPart(move.OldPath))) folders << FolderPart(move.OldPath);
    for (const QString& folder : folders) RemoveLeftovers(folder);
  }

  // The checks of a large batch take a while: the window gets its events
  // before the catalogue learns what is coming, before the first file is touched.
  TBatchEnd end(FProgress, FFileList);
  FProgress.ProcessPendingEvents();
  const TRenameCatalogueStart catalogue = FCatalogue.BeginRenames(moves);

  const qsizetype count = moves.size();
  FProgress.SetProgressMax(int(count - 1));
  FProgress.SetProgressPosition(0);
  FMessages.ClearMessages();
  TIntentsEnd intentsEnd(FCatalogue);

  // Which photo has to leave its name before photo i can take its new one:
  // the one whose old name is i's new name (i itself for a change of letter
  // case only); -1 when the new name is free.
  QHash<QString, qsizetype> sourceOf;
  for (qsizetype i = 0; i < count; ++i)
    if (moves[i].NewName != FileNamePart(moves[i].OldPath))
      sourceOf.insert(NameKey(FolderPart(moves[i].OldPath), FileNamePart(moves[i].OldPath)), i);
  auto blocker = [&](qsizetype i) -> qsizetype {
    if (moves[i].NewName == FileNamePart(moves[i].OldPath)) return -1;
    return sourceOf.value(NameKey(FolderPart(moves[i].OldPath), moves[i].NewName), -1);
  };
  auto oldName = [&](qsizetype i) { return FileNamePart(moves[i].OldPath); };

  std::vector<bool> done(size_t(count), false);
  int finished = 0;
  int renamed = 0;
  auto logDone = [&](qsizetype i) {
    done[size_t(i)] = true;
    if (moves[i].NewName != oldName(i)) ++renamed;
    FMessages.AddMessage(oldName(i) + QStringLiteral(" -> ") + moves[i].NewName);
    FProgress.SetProgressPosition(finished++);
  };
  // The descriptions of a write-protected catalogue stay under the old names.
  auto noteReadOnlyCatalogue = [&]() {
    if (catalogue.Records == TRenameRecords::ReadOnly && renamed > 0)
      FMessages.AddMessage(QStringLiteral("Der Katalog ") + Quoted(catalogue.CatalogueFile) +
                           QStringLiteral(" ist schreibgeschützt: die Beschreibungen der umbenannten "
                                          "Fotos konnten ihren neuen Namen nicht folgen."));
  };
  auto fail = [&](const QString& fromName, const QString& newName, int error, const QString& extra) {
    const QString failure = QStringLiteral("Die Datei ") + Quoted(fromName) + QStringLiteral(" konnte nicht in ") +
                            Quoted(newName) + QStringLiteral(" umbenannt werden: ") + ErrorText(error) + QLatin1Char('.');
    noteReadOnlyCatalogue();
    // The log's line after the renamed ones, then the warning.
    FMessages.AddMessage(failure + extra);
    FPrompter.ShowMessage(QString(),
                          failure +
                              QStringLiteral(" Die Umbenennung endet bei dieser Datei; die Dateien davor "
                                             "tragen ihre neuen Namen.") +
                              extra,
                          mkWarning, mbsOK);
    return TRenameOutcome::Failed;
  };

  // One step: the file, then its record. When the catalogue throws, the
  // file takes its old name back, so file and record stay in step.
  auto step = [&](const QString& folder, const QString& fromName, const QString& toName) -> int {
    const QString from = JoinFolder(folder, fromName);
    const QString to = JoinFolder(folder, toName);
    if (const int error = FFileSystem.RenameNoReplace(from, to)) return error;
    try {
      FCatalogue.RenameCatalogueRecord(fromName, toName);
    } catch (...) {
      FFileSystem.RenameNoReplace(to, from);
      throw;
    }
    return 0;
  };
  // A step back after a failure: the file returns even when its record
  // cannot follow (the catalogue's intents put the record right later).
  auto stepBack = [&](const QString& folder, const QString& fromName, const QString& toName) {
    if (FFileSystem.RenameNoReplace(JoinFolder(folder, fromName), JoinFolder(folder, toName)) != 0) return false;
    try {
      FCatalogue.RenameCatalogueRecord(fromName, toName);
    } catch (...) {
      // the file's own name is what counts; the record follows on the next open
    }
    return true;
  };

  // The window gets its events every few hundredths of a second, with the
  // records renamed so far committed first; the user may stop the batch
  // there, between two whole photos.
  QElapsedTimer sincePump;
  sincePump.start();
  auto stopRequested = [&]() {
    if (sincePump.elapsed() < kPumpIntervalMs) return false;
    FCatalogue.CommitRenames();
    FProgress.ProcessPendingEvents();
    sincePump.restart();
    return Control.StopRequested && Control.StopRequested();
  };

  for (qsizetype first = 0; first < count; ++first) {
    if (done[size_t(first)]) continue;
    if (stopRequested()) {
      FCatalogue.CommitRenames();
      noteReadOnlyCatalogue();
      FMessages.AddMessage(QStringLiteral("Umbenennen abgebrochen: %1 von %2 Fotos wurden umbenannt.")
                               .arg(renamed)
                               .arg(count));
      return TRenameOutcome::Cancelled;
    }
    if (Control.Photo) Control.Photo(int(first), int(count), oldName(first));
    if (moves[first].NewName == oldName(first)) {
      logDone(first);  // keeps its name: nothing to rename
      continue;
    }
    // The chain of photos each waiting for the next one to leave its name.
    std::vector<qsizetype> chain{first};
    bool ring = false;
    for (qsizetype j = blocker(first); j >= 0 && !done[size_t(j)]; j = blocker(j)) {
      if (j == first) {
        ring = true;
        break;
      }
      chain.push_back(j);
    }

    const QString folder = FolderPart(moves[first].OldPath);
    const QString firstOld = oldName(first);
    QString parked;  // the temporary name of the ring's first photo
    if (ring) {
      int error = EEXIST;
      for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
        parked = ParkedRenameName(firstOld);
        error = step(folder, firstOld, parked);
      }
      if (error) return fail(firstOld, moves[first].NewName, error, QString());
    }

    // A ring that cannot close is undone: its photos go back to their names
    // in reverse order, the parked one last. The text names a photo left
    // under its temporary name.
    std::vector<qsizetype> moved;
    auto undoRing = [&]() -> QString {
      for (auto k = moved.rbegin(); k != moved.rend(); ++k) stepBack(folder, moves[*k].NewName, oldName(*k));
      moved.clear();
      if (stepBack(folder, parked, firstOld)) return QString();
      return QStringLiteral(" Die Datei ") + Quoted(firstOld) + QStringLiteral(" heißt jetzt ") + Quoted(parked) +
             QStringLiteral(" und sollte ") + Quoted(moves[first].NewName) + QStringLiteral(" heißen.");
    };
    // From the end of the chain back to its first photo: each new name is free by then.
    try {
      for (size_t k = chain.size(); k-- > 0;) {
        const qsizetype i = chain[k];
        const bool isParked = ring && i == first;
        const QString fromName = isParked ? parked : oldName(i);
        if (const int error = step(FolderPart(moves[i].OldPath), fromName, moves[i].NewName)) {
          const QString extra = ring ? undoRing() : QString();
          return fail(oldName(i), moves[i].NewName, error, extra);
        }
        if (ring) {
          moved.push_back(i);
        } else {
          logDone(i);
        }
      }
    } catch (const std::exception& e) {
      if (ring) {
        const QString extra = undoRing();
        if (!extra.isEmpty()) throw ERenameIncomplete((QString::fromUtf8(e.what()) + extra).toStdString());
      }
      throw;
    } catch (...) {
      if (ring) undoRing();
      throw;
    }
    for (const qsizetype i : moved) logDone(i);  // the ring closed
  }
  FCatalogue.CommitRenames();
  noteReadOnlyCatalogue();
  return TRenameOutcome::Done;
}
