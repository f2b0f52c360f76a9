/*
 * Turns tool entries and bookmarks into actions without a window. SplitToolEntry cuts an entry,
 * SplitWords breaks its parameters into words of text and placeholder pieces, and Assemble fills
 * them in for ToolArguments; PrepareToolStart then chooses between running the command and handing
 * it to the desktop, and RunToolEntry passes that choice to a TToolLauncher. No state is shared
 * between calls.
 */
#include "app/core/external_tools.h"

#include "components/kl_utils.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <vector>

void SplitToolEntry(const QString& entry, QString& title, QString& command, QString& parameters) {
  QString rest = entry;
  title = CutToken(rest, u'|');
  command = CutToken(rest, u'|');
  parameters = CutToken(rest, u'|');  // a third "|" ends the parameters
}

TToolEntry SplitToolEntry(const QString& entry) {
  TToolEntry result;
  SplitToolEntry(entry, result.Title, result.Command, result.Parameters);
  return result;
}

bool AddBookmark(QStringList& Bookmarks, const QString& Folder) {
  // The comparison is exact, so "/a" and "/A" both go in; an empty Folder is refused as well.
  if (Folder.isEmpty() || Bookmarks.contains(Folder, Qt::CaseSensitive)) return false;
  Bookmarks << Folder;
  return true;
}

QString MenuCaptionText(const QString& Text) {
  QString result = Text;
  result.replace(u'&', QStringLiteral("&&"));
  return result;
}

namespace {

// One word of the parameters: literal pieces and the placeholders between them.
struct TWordPiece {
  enum Kind { Text, FirstFile, AllFiles };
  Kind What = Text;
  QString Value;
};

// HasAll makes ToolArguments repeat the word once per path; Quoted keeps a word that assembles to
// nothing.
struct TWord {
  std::vector<TWordPiece> Pieces;
  bool Quoted = false;
  bool HasAll = false;

  // Consecutive characters join the last text piece, so "ab%fc" holds three pieces: "ab", the
  // first file, "c".
  void AddText(QChar c) {
    if (Pieces.empty() || Pieces.back().What != TWordPiece::Text) Pieces.push_back({TWordPiece::Text, {}});
    Pieces.back().Value += c;
  }
  void AddPlaceholder(TWordPiece::Kind kind) {
    Pieces.push_back({kind, {}});
    if (kind == TWordPiece::AllFiles) HasAll = true;
  }
  bool Empty() const { return Pieces.empty() && !Quoted; }
};

std::vector<TWord> SplitWords(const QString& s) {
  std::vector<TWord> words;
  TWord word;
  bool inWord = false;
  enum { None, Double, Single } quote = None;
  auto finish = [&] {
    if (inWord) words.push_back(std::move(word));
    word = TWord();
    inWord = false;
  };
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    // Inside single quotes every character is literal up to the closing quote: no backslash, no
    // placeholder and no blank ends the word.
    if (quote == Single) {
      if (c == u'\'') quote = None;
      else word.AddText(c);
      continue;
    }
    if (quote == None && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')) {
      finish();
      continue;
    }
    // Any non-blank character opens a word, so a lone "" still yields an empty quoted word; blanks
    // inside double quotes stay, so a"b c"d gives the single word ab cd.
    inWord = true;
    if (c == u'"') {
      quote = quote == Double ? None : Double;
      word.Quoted = true;
    } else if (c == u'\'' && quote == None) {
      quote = Single;
      word.Quoted = true;
    } else if (c == u'\\' && i + 1 < n &&
               (quote == None || s.at(i + 1) == u'"' || s.at(i + 1) == u'\\')) {
      // Outside quotes any character can be escaped; inside double quotes only " and \, so \n
      // there keeps both characters, and a backslash at the very end stays as text.
      word.AddText(s.at(++i));
    } else if (c == u'%' && i + 1 < n && (s.at(i + 1) == u'f' || s.at(i + 1) == u'F')) {
      word.AddPlaceholder(TWordPiece::FirstFile);
      ++i;
    } else if (c == u'%' && i + 1 < n && (s.at(i + 1) == u'a' || s.at(i + 1) == u'A')) {
      word.AddPlaceholder(TWordPiece::AllFiles);
      ++i;
    } else {
      // Also reached by a % that no f or a follows, or that ends the text, so such a % stays
      // literal.
      word.AddText(c);
    }
  }
  finish();  // an open quote ends with the text
  return words;
}

QString Assemble(const TWord& word, const QString& first, const QString& each) {
  QString result;
  for (const TWordPiece& piece : word.Pieces) {
    switch (piece.What) {
      case TWordPiece::Text: result += piece.Value; break;
      case TWordPiece::FirstFile: result += first; break;
      case TWordPiece::AllFiles: result += each; break;
    }
  }
  return result;
}

}  // namespace

QStringList ToolArguments(const QString& Parameters, const QStringList& SelectedPaths) {
  QStringList arguments;
  // value(0) gives an empty string when nothing is selected, so %f then contributes nothing.
  const QString first = SelectedPaths.value(0);
  for (const TWord& word : SplitWords(Parameters)) {
    if (word.HasAll) {
      // Example: "-o%a" with {"/x", "/y"} gives "-o/x" and "-o/y"; a %f in the same word takes the
      // first path each time, and with no selection the word yields no argument at all.
      for (const QString& path : SelectedPaths) arguments << Assemble(word, first, path);
      continue;
    }
    const QString argument = Assemble(word, first, {});
    if (!argument.isEmpty() || word.Quoted) arguments << argument;
  }
  return arguments;
}

TToolStart PrepareToolStart(const QString& Entry, const QStringList& SelectedPaths) {
  const TToolEntry tool = SplitToolEntry(Entry);
  TToolStart start;
  const QString command = tool.Command.trimmed();
  if (command.isEmpty()) return start;
  start.Program = command;
  start.Arguments = ToolArguments(tool.Parameters, SelectedPaths);
  const QFileInfo info(command);
  const QUrl url(command);
  // Checked first, so an address is never looked up on PATH; a one-letter scheme does not count as
  // an address.
  if (command.contains(QStringLiteral("://")) && url.isValid() && url.scheme().size() > 1) {
    start.How = TToolStart::OpenDefault;  // an address, for the desktop's browser or handler
  } else if (command.contains(u'/')) {
    // An existing folder or non-executable file is opened; an executable file, or a path that does
    // not exist, is run as given.
    start.How = info.exists() && !(info.isFile() && info.isExecutable()) ? TToolStart::OpenDefault
                                                                          : TToolStart::RunProgram;
  } else if (const QString found = QStandardPaths::findExecutable(command); !found.isEmpty()) {
    start.How = TToolStart::RunProgram;
    start.Program = found;
  } else {
    start.How = TToolStart::RunProgram;  // fails at its start and says so
  }
  // xdg-open receives only the target, so the parameters of an opened entry are ignored.
  if (start.How == TToolStart::OpenDefault) start.Arguments.clear();
  return start;
}

bool TProcessToolLauncher::StartProgram(const QString& Program, const QStringList& Arguments) {
  return StartWatchedProgram(Program, Arguments, OnFailure);
}

bool TProcessToolLauncher::OpenWithDefaultProgram(const QString& Target) {
  return StartWatchedProgram(QStringLiteral("xdg-open"), {Target}, OnFailure);
}

QString ToolEndText(const QString& Entry, const TProgramEnd& End) {
  const TToolEntry tool = SplitToolEntry(Entry);
  QString line = QStringLiteral("Das Tool \"%1\" (%2) %3").arg(tool.Title, End.Program, ProgramEndText(End));
  const QString meaning = XdgUtilsExitMeaning(End.Program, End.ExitCode);
  if (!meaning.isEmpty()) {
    line += QStringLiteral(": ") + meaning;
    // Only exit code 3 adds the advice naming the trimmed command, after the meaning that
    // XdgUtilsExitMeaning supplied.
    if (End.ExitCode == 3)
      line += QStringLiteral(". Richten Sie in den Einstellungen des Desktops ein Programm ein, das \"%1\" öffnet")
                  .arg(tool.Command.trimmed());
  }
  return line + QStringLiteral(".");
}

QString RunToolEntry(const QString& Entry, const QStringList& SelectedPaths, TToolLauncher& Launcher) {
  const TToolStart start = PrepareToolStart(Entry, SelectedPaths);
  bool started = false;
  switch (start.How) {
    case TToolStart::Nothing:
      return QStringLiteral("Für das Tool \"%1\" ist kein Programm angegeben.").arg(SplitToolEntry(Entry).Title);
    case TToolStart::RunProgram:
      started = Launcher.StartProgram(start.Program, start.Arguments);
      break;
    case TToolStart::OpenDefault:
      started = Launcher.OpenWithDefaultProgram(start.Program);
      break;
  }
  if (started) return {};
  return QStringLiteral("Das Programm \"%1\" konnte nicht gestartet werden.").arg(start.Program);
}
