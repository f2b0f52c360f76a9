/*
 * Lists the files of a send-to folder as menu targets and starts one of them with the selected
 * files, wording any failure as a German message line. Each TSendToTarget from ListSendToTargets
 * is passed to StartSendToTarget, which picks the desktop-entry launcher or StartWatchedProgram by
 * its DesktopEntry flag. SendToEndText words a failing end that later reaches the handler.
 */
#include "platform/launch/send_to.h"

#include "platform/launch/desktop_entry_launcher.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

// QDir::Files without QDir::Hidden leaves out folders and dot files; a missing folder gives an
// empty list.
QList<TSendToTarget> ListSendToTargets(const QString& Folder) {
  QList<TSendToTarget> targets;
  if (Folder.isEmpty()) return targets;
  const QFileInfoList entries = QDir(Folder).entryInfoList(QDir::Files);
  for (const QFileInfo& info : entries) {
    const QString path = info.absoluteFilePath();
    // The suffix test ignores case, and a ".desktop" file is never run directly even when
    // executable; one whose name comes back empty is dropped.
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0) {
      const QString name = DesktopEntryName(path);
      if (!name.isEmpty()) targets << TSendToTarget{name, path, true};
    } else if (info.isExecutable()) {
      targets << TSendToTarget{info.fileName(), path, false};
    }
  }
  QCollator collator;
  // Numeric mode sorts "Tool 2" before "Tool 10".
  collator.setNumericMode(true);
  std::stable_sort(targets.begin(), targets.end(), [&](const TSendToTarget& a, const TSendToTarget& b) {
    return collator.compare(a.Caption, b.Caption) < 0;
  });
  return targets;
}

QString StartSendToTarget(const TSendToTarget& Target, const QStringList& Files, TProgramFailureHandler OnFailure) {
  QString reason;
  const bool started = Target.DesktopEntry ? LaunchDesktopEntry(Target.Path, Files, &reason, std::move(OnFailure))
                                           : StartWatchedProgram(Target.Path, Files, std::move(OnFailure), &reason);
  if (started) return {};
  QString line = QStringLiteral("\"%1\" (%2) konnte nicht gestartet werden.").arg(Target.Caption, Target.Path);
  if (!reason.isEmpty()) line += QStringLiteral(" Grund: ") + reason + QStringLiteral(".");
  return line;
}

QString SendToEndText(const TSendToTarget& Target, const TProgramEnd& End) {
  QString line = QStringLiteral("Der Senden-an-Eintrag \"%1\" (%2) %3").arg(Target.Caption, Target.Path,
                                                                            ProgramEndText(End));
  const QString meaning = XdgUtilsExitMeaning(End.Program, End.ExitCode);
  if (!meaning.isEmpty()) line += QStringLiteral(": ") + meaning;
  return line + QStringLiteral(".");
}
