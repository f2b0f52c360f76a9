// The "Senden an" entries: the programs and desktop entries of the send-to
// folder ($XDG_DATA_HOME/norbel/SendTo), filled into the menu each time it
// opens, and the start of one of them with the selected files.
#pragma once

#include "platform/launch/program_start.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TSendToTarget {
  QString Caption;            // a desktop entry's name, else the file name
  QString Path;               // full path of the entry
  bool DesktopEntry = false;  // a ".desktop" file, started through GIO
};

// The entries of Folder by caption: visible executable plain files and
// ".desktop" files that can be started here. Empty for a missing folder.
QList<TSendToTarget> ListSendToTargets(const QString& Folder);

// Starts Target with Files: a program gets them as its arguments, one each;
// a desktop entry as its list of files. Empty when it was started, else the
// German line for the message panel naming the entry. OnFailure runs when
// the started program later ends in failure (SendToEndText says it).
QString StartSendToTarget(const TSendToTarget& Target, const QStringList& Files,
                          TProgramFailureHandler OnFailure = {});

// The German line for a send-to entry that ended in failure, naming it and
// its exit status.
QString SendToEndText(const TSendToTarget& Target, const TProgramEnd& End);
