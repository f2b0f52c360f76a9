// Bookmarks and external tools without a window: adding a bookmark, the
// menu text of a bookmark or tool, and how a tool entry becomes a program
// with its arguments.
//
// A tool's parameters are split into arguments the way a shell splits words,
// without any expansion of its own: blanks separate, double or single quotes
// group (and are removed), a backslash takes the next character as it is
// (inside double quotes only before a double quote or a backslash). The
// placeholders %f (the first selected file) and %a (every selected file,
// one argument each) are found in that one pass, in any letter case, outside
// single quotes, and replaced by the paths as they are: nothing of a path is
// read again, so a blank, a quote or a "%a" inside a file name stays part of
// that one argument. A word that holds %a becomes one argument per selected
// file (none with nothing selected); any other word that ends up empty is
// dropped unless it was quoted ("%f" with nothing selected gives one empty
// argument, %f none).
//
//   ToolArguments("-o \"%f\" %a", {"/a b.jpg", "/c.jpg"})
//     == {"-o", "/a b.jpg", "/a b.jpg", "/c.jpg"}
#pragma once

#include "platform/launch/program_start.h"

#include <QString>
#include <QStringList>

// A tool entry "title|command|parameters" cut at the first and second "|";
// missing parts are empty; the parameters end at a third "|", if any.
struct TToolEntry {
  QString Title;
  QString Command;
  QString Parameters;
};
TToolEntry SplitToolEntry(const QString& entry);
void SplitToolEntry(const QString& entry, QString& title, QString& command, QString& parameters);

// Appends Folder unless Bookmarks holds it already. Paths are compared as
// the file system names them: "/a" and "/A" are two folders. True when it
// was appended.
bool AddBookmark(QStringList& Bookmarks, const QString& Folder);

// Text for a menu caption that shows Text as it is: every "&" doubled, so
// none becomes an accelerator.
QString MenuCaptionText(const QString& Text);

// The arguments for Parameters with the selected files (in selection order).
QStringList ToolArguments(const QString& Parameters, const QStringList& SelectedPaths);

// How a tool is started.
struct TToolStart {
  enum Kind {
    Nothing,      // no command was given
    RunProgram,   // Program started with Arguments
    OpenDefault,  // Program (a document, a folder or an address) opened by the desktop
  };
  Kind How = Nothing;
  QString Program;
  QStringList Arguments;
};

// Splits Entry ("title|command|parameters"), builds the arguments and
// decides how to start it: a command that names an executable file, or a
// program found on PATH, is started itself; an existing file that is no
// program, a folder, or an address with a scheme ("https://...") is opened
// with the desktop's default program, as "open" would do; anything else is
// tried as a program (and fails at its start).
TToolStart PrepareToolStart(const QString& Entry, const QStringList& SelectedPaths);

// Starts programs detached from ours; tests replace it.
class TToolLauncher {
 public:
  virtual ~TToolLauncher() = default;
  // Program is started with Arguments handed over one by one; true when it ran.
  virtual bool StartProgram(const QString& Program, const QStringList& Arguments) = 0;
  // Opens Target with the desktop's default program (xdg-open); true when it ran.
  virtual bool OpenWithDefaultProgram(const QString& Target) = 0;
};

// The launcher of the program: a watched start (program_start.h), never a
// shell; xdg-open for the default program. OnFailure runs when a started
// program ends in failure.
class TProcessToolLauncher : public TToolLauncher {
 public:
  bool StartProgram(const QString& Program, const QStringList& Arguments) override;
  bool OpenWithDefaultProgram(const QString& Target) override;
  TProgramFailureHandler OnFailure;
};

// The German line for the tool Entry whose program (or xdg-open) ended in
// failure: which tool, how it ended, and for xdg-open what to set up.
QString ToolEndText(const QString& Entry, const TProgramEnd& End);

// Starts the tool Entry on the selected files. Empty when it was started,
// else the German line for the message panel naming the command.
QString RunToolEntry(const QString& Entry, const QStringList& SelectedPaths, TToolLauncher& Launcher);
