/*
 * Registers a file type and its extensions in a TRegistry under HKEY_CLASSES_ROOT, stored in
 * FPaths.RegistryFileName, and mirrors the result onto the desktop. Each TkxAssociate operation
 * checks its names and texts, writes the keys and then calls NotifyAssociationChange. That call
 * collects the extensions whose type's Open command holds the executable's file name and passes
 * them to SyncDesktopAssociations. SyncDesktopAssociations maps them to MIME types, writes or
 * removes this component's desktop entry, and edits the default section of mimeapps.list while
 * noting in the store which defaults it added. Values that belonged to another program are kept
 * under OldAssociation so that Unassociate can put them back.
 */
#include "components/file_associations.h"

#include "components/ini_file.h"
#include "components/kl_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <set>
#include <vector>

namespace {

// Subkey and value names inside the store. Unassociate looks for kOldAssociation on the extension
// key and also on a type's icon and command keys.
const QString kDefaultIcon = QStringLiteral("DefaultIcon");
const QString kQuickView = QStringLiteral("QuickView");
const QString kShellNew = QStringLiteral("ShellNew");
const QString kNullFile = QStringLiteral("NullFile");
const QString kOldAssociation = QStringLiteral("OldAssociation");
// Marks an extension's "new" entry that this program added to another
// program's extension.
const QString kShellNewAdded = QStringLiteral("ShellNewAdded");
// Where the notification notes the mimeapps.list defaults it set itself, so
// that it takes back only those.
const QString kOurDefaultsKey = QStringLiteral("Software\\norbel\\norbelPixaLume\\DesktopDefaults");
// Marks a desktop entry this component wrote, so that it removes only its own.
const QByteArray kDesktopMarker = "X-norbelPixaLume-Associations=true";

// Joins with a backslash, the store's key separator, which is why IsSafeName refuses backslashes.
QString Sub(const QString& key, const QString& sub) { return key + u'\\' + sub; }

bool IsControl(QChar c) {
  return c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
         c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph;
}

// Text that can stand on one line of any of our files.
bool IsSafeText(const QString& s) {
  for (QChar c : s)
    if (IsControl(c)) return false;
  return true;
}

// A single key name: one line, no key separator, no path separator, no "=".
bool IsSafeName(const QString& s) {
  // DesktopFileId also passes here and is joined to a folder path, so a "/" would leave that
  // folder. An "=" would split a name=value line.
  if (s.isEmpty() || !IsSafeText(s)) return false;
  for (QChar c : s)
    if (c == u'\\' || c == u'/' || c == u'=') return false;
  return true;
}

[[noreturn]] void Refuse(const QString& what, const QString& value) {
  // Control characters become "?" so that the exception's message stays on one line; "a\nb" is
  // shown as "a?b".
  QString shown = value;
  for (QChar& c : shown)
    if (IsControl(c)) c = u'?';
  throw ERegistryException(QStringLiteral("Ungültiger Wert für %1: \"%2\"").arg(what, shown));
}

void RequireName(const QString& what, const QString& value) {
  if (!IsSafeName(value)) Refuse(what, value);
}

void RequireText(const QString& what, const QString& value) {
  if (!IsSafeText(value)) Refuse(what, value);
}

// Letter case of ASCII letters ignored, every other character exact.
bool SameTextAscii(const QString& a, const QString& b) {
  // Used for extension and type names: "PNG" equals "png", but a non-ASCII pair such as "Ä" and
  // "ä" differs.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= u'A' && x <= u'Z') x = x - u'A' + u'a';
    if (y >= u'A' && y <= u'Z') y = y - u'A' + u'a';
    if (x != y) return false;
  }
  return true;
}

void WriteValue(TRegistry& reg, const QString& key, const QString& name, const QString& value) {
  // A key that cannot be opened for writing throws, with the value name in the message (empty for
  // a default value).
  if (!reg.OpenKey(key, true)) throw ERegistryException(RegistrySetDataFailedMessage(name));
  reg.WriteString(name, value);
  reg.CloseKey();
}

void WriteDefault(TRegistry& reg, const QString& key, const QString& value) { WriteValue(reg, key, QString(), value); }

QString ReadValue(TRegistry& reg, const QString& key, const QString& name) {
  // A missing key reads as an empty string, so callers cannot tell a missing key from an empty
  // value.
  if (!reg.OpenKeyReadOnly(key)) return QString();
  QString value = reg.ReadString(name);
  reg.CloseKey();
  return value;
}

QString ReadDefault(TRegistry& reg, const QString& key) { return ReadValue(reg, key, QString()); }

bool ValueExistsIn(TRegistry& reg, const QString& key, const QString& name) {
  if (!reg.OpenKeyReadOnly(key)) return false;
  const bool exists = reg.ValueExists(name);
  reg.CloseKey();
  return exists;
}

void DeleteValue(TRegistry& reg, const QString& key, const QString& name) {
  if (reg.OpenKey(key, false)) reg.DeleteValue(name);
  reg.CloseKey();
}

// The executable's file name and what follows it in the command: everything
// after the command's last "/".
QString FileNamePart(const QString& shell) { return shell.mid(shell.lastIndexOf(u'/') + 1); }

// An empty part never matches, so an unset Shell claims no type. Example: "/usr/bin/viewer %1"
// gives the part "viewer %1", searched case-sensitively as a substring.
bool CommandMatches(const QString& command, const QString& fileNamePart) {
  return !fileNamePart.isEmpty() && command.contains(fileNamePart, Qt::CaseSensitive);
}

// ---- desktop side -------------------------------------------------------

QString DataHomeFolder() {
  // XDG_DATA_HOME counts only when it is absolute. Otherwise $HOME/.local/share is used, with
  // QDir::homePath when HOME is unset.
  QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) home = QDir::homePath();
  return JoinPath(QDir::cleanPath(home), QStringLiteral(".local/share"));
}

void ThrowWriteFailed(const QString& fileName) {
  throw ERegistryException(QStringLiteral("nach %1 kann nicht geschrieben werden").arg(fileName));
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) ThrowWriteFailed(fileName);
  if (!ReplaceFileContents(fileName, bytes)) ThrowWriteFailed(fileName);
}

// A string value of a desktop entry: backslash and the blank edges escaped.
QString EscapeDesktopString(const QString& s) {
  // Backslashes are doubled and only a space at the start becomes "\s"; later spaces stay.
  // Example: " a\b" becomes "\sa\\b".
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    QChar c = s[i];
    if (c == u'\\')
      out += QStringLiteral("\\\\");
    else if (c == u' ' && i == 0)
      out += QStringLiteral("\\s");
    else
      out += c;
  }
  return out;
}

QByteArray DesktopEntryText(const QString& name, const QString& exec, const QStringList& mimeTypes) {
  QString text;
  // The Exec text arrives already escaped by DesktopExecLine, and the MIME list ends with ";". The
  // marker line goes last and lets removal recognise the file as this component's.
  text += QStringLiteral("[Desktop Entry]\n");
  text += QStringLiteral("Type=Application\n");
  text += QStringLiteral("Name=") + EscapeDesktopString(name) + u'\n';
  text += QStringLiteral("Exec=") + exec + u'\n';
  text += QStringLiteral("Terminal=false\n");
  text += QStringLiteral("Categories=Graphics;Photography;Viewer;\n");
  text += QStringLiteral("MimeType=") + mimeTypes.join(u';') + QStringLiteral(";\n");
  QByteArray bytes = text.toUtf8();
  bytes += kDesktopMarker + '\n';
  return bytes;
}

QByteArray ReadFileBytes(const QString& fileName, bool* exists) {
  QFile f(fileName);
  *exists = f.exists();
  if (!*exists) return QByteArray();
  if (!f.open(QIODevice::ReadOnly)) ThrowWriteFailed(fileName);  // never overwrite what we cannot read
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) ThrowWriteFailed(fileName);  // nor what was read only in part
  return bytes;
}

// mimeapps.list as lines that keep their own bytes, line break included.
struct MimeAppsList {
  std::vector<QByteArray> lines;
  QByteArray lineBreak = "\n";

  // Splits after each "\n", so joining the lines gives back the exact bytes; a last line without
  // "\n" is kept as it is. The line-break style is taken from the first line.
  explicit MimeAppsList(const QByteArray& bytes) {
    qsizetype start = 0;
    while (start < bytes.size()) {
      qsizetype nl = bytes.indexOf('\n', start);
      qsizetype end = nl < 0 ? bytes.size() : nl + 1;
      lines.push_back(bytes.mid(start, end - start));
      start = end;
    }
    if (!lines.empty() && lines.front().endsWith("\r\n")) lineBreak = "\r\n";
  }

  QByteArray Bytes() const {
    QByteArray out;
    for (const QByteArray& l : lines) out += l;
    return out;
  }

  // Only for comparing: the line without its break and surrounding whitespace.
  static QByteArray Content(const QByteArray& line) {
    QByteArray t = line;
    while (t.endsWith('\n') || t.endsWith('\r')) t.chop(1);
    return t.trimmed();
  }
  static bool IsHeader(const QByteArray& line) { return Content(line).startsWith('['); }

  // [begin, end) of the lines after the first "[Default Applications]" header;
  // begin is -1 without one.
  std::pair<qsizetype, qsizetype> Section() const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (Content(lines[i]) == "[Default Applications]") {
        // The section ends at the next line that starts with "[" after trimming, or at the end of
        // the file.
        size_t j = i + 1;
        while (j < lines.size() && !IsHeader(lines[j])) ++j;
        return {qsizetype(i + 1), qsizetype(j)};
      }
    return {-1, -1};
  }

  // Index of the first line of the section that sets mimeType, else -1.
  qsizetype Find(const QByteArray& mimeType, QList<QByteArray>* entries) const {
    // Example: "image/png = a.desktop; ;b.desktop;" gives the entries a.desktop and b.desktop.
    // "image/png=" is found with no entries. Lines starting with "#" are skipped.
    auto [b, e] = Section();
    for (qsizetype i = b; b >= 0 && i < e; ++i) {
      QByteArray t = Content(lines[i]);
      if (t.startsWith('#')) continue;
      qsizetype eq = t.indexOf('=');
      if (eq < 0 || t.left(eq).trimmed() != mimeType) continue;
      if (entries) {
        entries->clear();
        for (const QByteArray& part : t.mid(eq + 1).split(';'))
          if (!part.trimmed().isEmpty()) entries->append(part.trimmed());
      }
      return i;
    }
    return -1;
  }

  QByteArray LineFor(const QByteArray& mimeType, const QList<QByteArray>& entries) const {
    // Example: "image/png" with a.desktop gives "image/png=a.desktop;" followed by the file's line
    // break.
    QByteArray l = mimeType + '=';
    for (const QByteArray& entry : entries) l += entry + ';';
    return l + lineBreak;
  }

  void Set(const QByteArray& mimeType, const QList<QByteArray>& entries) {
    // Replaces the first line that sets the type. Without a section, one is appended at the end of
    // the file, after a blank line unless the last line is already blank.
    qsizetype i = Find(mimeType, nullptr);
    if (i >= 0) {
      lines[i] = LineFor(mimeType, entries);
      return;
    }
    auto [b, e] = Section();
    if (b < 0) {
      // A last line without a break gets one, so that the new text starts on a line of its own.
      if (!lines.empty() && !lines.back().endsWith('\n')) lines.back() += lineBreak;
      if (!lines.empty() && !Content(lines.back()).isEmpty()) lines.push_back(lineBreak);
      lines.push_back("[Default Applications]" + lineBreak);
      lines.push_back(LineFor(mimeType, entries));
      return;
    }
    // After the section's last non-blank line, so blank lines before the next
    // section stay where they are.
    qsizetype at = e;
    while (at > b && Content(lines[at - 1]).isEmpty()) --at;
    // The line before the insertion point may be the file's last one, without a break.
    if (at > 0 && !lines[at - 1].endsWith('\n')) lines[at - 1] += lineBreak;
    lines.insert(lines.begin() + at, LineFor(mimeType, entries));
  }

  void Remove(qsizetype index) { lines.erase(lines.begin() + index); }
};

void RefreshDatabase(const TDesktopAssociationPaths& paths, const QString& applicationsFolder) {
  // A function set in paths replaces the program call. The tool is optional: when it is missing or
  // does not start within 5 seconds nothing happens, after 15 seconds it is killed, and no error
  // is reported.
  if (paths.RefreshDesktopDatabase) {
    paths.RefreshDesktopDatabase(applicationsFolder);
    return;
  }
  QString program = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
  if (program.isEmpty()) return;
  QProcess process;
  process.start(program, {applicationsFolder});
  if (!process.waitForStarted(5000)) return;
  if (!process.waitForFinished(15000)) {
    process.kill();
    process.waitForFinished(1000);
  }
}

}  // namespace

// ---- TkxAssociate -------------------------------------------------------

TkxAssociate::TkxAssociate(QObject* Owner) : QObject(Owner), FShellCmd(QStringLiteral("Open")) {}

TkxAssociate::~TkxAssociate() = default;

void TkxAssociate::SetKeyName(const QString& Value) {
  if (Value != FKeyName) FKeyName = Value;
}
void TkxAssociate::SetPathToApp(const QString& Value) {
  if (Value != FPathToApp) FPathToApp = Value;
}
void TkxAssociate::SetIconPath(const QString& Value) {
  if (Value != FIconPath) FIconPath = Value;
}
void TkxAssociate::SetIcon(int Value) {
  if (Value != FIcon) FIcon = Value;
}
void TkxAssociate::SetShellCmd(const QString& Value) {
  if (Value != FShellCmd) FShellCmd = Value;
}
void TkxAssociate::SetShell(const QString& Value) {
  if (Value != FShell) FShell = Value;
}
void TkxAssociate::SetTypeName(const QString& Value) {
  if (Value != FTypeName) FTypeName = Value;
}
void TkxAssociate::SetShowInNew(bool Value) {
  if (Value != FShowInNew) FShowInNew = Value;
}
void TkxAssociate::SetQuickView(bool Value) {
  if (Value != FQuickView) FQuickView = Value;
}

QString TkxAssociate::NormalizeExtension(const QString& S) {
  // Takes everything from the first dot, or adds one. Examples: "png" gives ".png", ".png" stays,
  // and "photo.tar.gz" gives ".tar.gz".
  qsizetype dot = S.indexOf(u'.');
  if (dot >= 1) return S.mid(dot);
  if (S.startsWith(u'.')) return S;
  return u'.' + S;
}

QString TkxAssociate::StripLeadingDot(const QString& S) { return S.startsWith(u'.') ? S.mid(1) : S; }

namespace {

struct TypeValues {
  // The values of a whole type key, gathered so that both branches of Associate can hand them to
  // WriteWholeType.
  QString TypeName, Icon, ShellCmd, Shell;
  bool QuickView;
};

QString CommandKey(const QString& type, const QString& shellCmd) {
  // Example: type "pngfile" with shellCmd "Open" gives "pngfile\Shell\Open\Command".
  return type + QStringLiteral("\\Shell\\") + shellCmd + QStringLiteral("\\Command");
}

// The type key with description, icon, command and quick-view mark.
void WriteWholeType(TRegistry& reg, const QString& type, const TypeValues& v) {
  WriteDefault(reg, type, v.TypeName);
  WriteDefault(reg, Sub(type, kDefaultIcon), v.Icon);
  WriteDefault(reg, CommandKey(type, v.ShellCmd), v.Shell);
  if (v.QuickView) WriteDefault(reg, Sub(type, kQuickView), QStringLiteral("*"));
}

// The extension key names a type of the program: a single key name that
// exists and whose command holds the executable's file-name part.
bool BelongsToProgram(TRegistry& reg, const QString& type, const QString& shellCmd, const QString& shell) {
  return IsSafeName(type) && reg.KeyExists(type) &&
         CommandMatches(ReadDefault(reg, CommandKey(type, shellCmd)), FileNamePart(shell));
}

bool NamedByAnotherExtension(TRegistry& reg, const QString& type, const QString& extension) {
  // Scans every top-level key that starts with "." apart from the given extension (ASCII case
  // ignored) and checks whether any of them names the type as its default.
  if (!reg.OpenKeyReadOnly(QString())) return false;
  const QStringList names = reg.GetKeyNames();
  reg.CloseKey();
  for (const QString& X : names)
    if (X.startsWith(u'.') && !SameTextAscii(X, extension) && SameTextAscii(ReadDefault(reg, X), type)) return true;
  return false;
}

void RemoveType(TRegistry& reg, const QString& type, const QString& shellCmd) {
  // The subkeys go first, then the type key itself.
  reg.DeleteKey(Sub(type, kDefaultIcon));
  reg.DeleteKey(CommandKey(type, shellCmd));
  reg.DeleteKey(Sub(type, kQuickView));
  reg.DeleteKey(type);
}

}  // namespace

void TkxAssociate::RegisterType() {
  // With an empty KeyName nothing happens, not even the desktop sync. Every check runs before the
  // store is opened, so a refused value throws with nothing written.
  if (FKeyName.isEmpty()) return;
  RequireName(QStringLiteral("KeyName"), FKeyName);
  RequireName(QStringLiteral("ShellCmd"), FShellCmd);
  RequireText(QStringLiteral("TypeName"), FTypeName);
  RequireText(QStringLiteral("IconPath"), FIconPath);
  RequireText(QStringLiteral("Shell"), FShell);
  {
    TRegistry reg(HKEY_CLASSES_ROOT, FPaths.RegistryFileName);
    WriteDefault(reg, FKeyName, FTypeName);
    // The icon is stored as path and index, e.g. "icon.png,2" for FIcon 2.
    WriteDefault(reg, Sub(FKeyName, kDefaultIcon), FIconPath + u',' + QString::number(FIcon));
    WriteDefault(reg, CommandKey(FKeyName, FShellCmd), FShell);
    // When QuickView is off, a mark left by an earlier call is deleted.
    if (FQuickView)
      WriteDefault(reg, Sub(FKeyName, kQuickView), QStringLiteral("*"));
    else
      reg.DeleteKey(Sub(FKeyName, kQuickView));
  }
  // reg is destroyed at the end of the block above, before NotifyAssociationChange opens the store
  // again.
  NotifyAssociationChange();
}

void TkxAssociate::UnregisterType() {
  if (FKeyName.isEmpty()) return;
  RequireName(QStringLiteral("KeyName"), FKeyName);
  {
    TRegistry reg(HKEY_CLASSES_ROOT, FPaths.RegistryFileName);
    // The whole Shell subkey goes, whichever commands it holds, then the icon and the type key.
    reg.DeleteKey(Sub(FKeyName, QStringLiteral("Shell")));
    reg.DeleteKey(Sub(FKeyName, kQuickView));
    reg.DeleteKey(Sub(FKeyName, kDefaultIcon));
    reg.DeleteKey(FKeyName);
  }
  NotifyAssociationChange();
}

void TkxAssociate::Associate(const QString& Extension) {
  // Example: Associate("png") on a store without ".png" writes ".png" with the type "pngfile" (not
  // KeyName), a ShellNew entry when ShowInNew is set, and the whole "pngfile" type.
  if (Extension.isEmpty() || FKeyName.isEmpty()) return;
  const QString E = NormalizeExtension(Extension);
  const QString B = StripLeadingDot(E);
  if (B.isEmpty()) return;  // "." alone names no extension
  RequireName(QStringLiteral("Extension"), B);
  RequireName(QStringLiteral("KeyName"), FKeyName);
  RequireName(QStringLiteral("ShellCmd"), FShellCmd);
  RequireText(QStringLiteral("TypeName"), FTypeName);
  RequireText(QStringLiteral("IconPath"), FIconPath);
  RequireText(QStringLiteral("Shell"), FShell);
  const QString icon = FIconPath + u',' + QString::number(FIcon);
  const TypeValues values{FTypeName, icon, FShellCmd, FShell, FQuickView};
  {
    TRegistry reg(HKEY_CLASSES_ROOT, FPaths.RegistryFileName);
    // An existing extension names KeyName already, or a type of this program (judged by its
    // command), or another program's type. Only the last case keeps the old default.
    if (reg.KeyExists(E)) {
      QString T = ReadDefault(reg, E);
      if (!SameTextAscii(T, FKeyName)) {
        const bool ownType = BelongsToProgram(reg, T, FShellCmd, FShell);
        // Another program's extension keeps its default for Unassociate to
        // put back; the first one kept stays (a later call sees our type).
        if (!ownType && !ValueExistsIn(reg, E, kOldAssociation)) WriteValue(reg, E, kOldAssociation, T);
        WriteDefault(reg, E, FKeyName);
        // A type of the program's own that no extension names any more (the
        // one an earlier call made for a then unknown extension) is removed,
        // so that repeating the association leaves nothing behind.
        if (ownType && !NamedByAnotherExtension(reg, T, E)) RemoveType(reg, T, FShellCmd);
        T = FKeyName;
      }
      if (FShowInNew) {
        // A "new" entry made here for another program's extension is noted,
        // so that Unassociate removes only that one.
        if (!reg.KeyExists(Sub(E, kShellNew)) && ValueExistsIn(reg, E, kOldAssociation))
          WriteValue(reg, E, kShellNewAdded, QStringLiteral("1"));
        WriteValue(reg, Sub(E, kShellNew), kNullFile, QString());
      } else {
        reg.DeleteKey(Sub(E, kShellNew));
        DeleteValue(reg, E, kShellNewAdded);
      }
      // When the named type exists, only an empty description is filled in and the quick-view mark
      // updated; the icon and command stay as they are. A missing type is written whole.
      if (reg.KeyExists(T)) {
        if (ReadDefault(reg, T).isEmpty()) WriteDefault(reg, T, FTypeName);
        if (FQuickView)
          WriteDefault(reg, Sub(T, kQuickView), QStringLiteral("*"));
        else
          reg.DeleteKey(Sub(T, kQuickView));
      } else {
        WriteWholeType(reg, T, values);
      }
    } else {
      // The type is named after the extension, e.g. "png" gives "pngfile". Later calls recognise
      // it by its command through BelongsToProgram.
      const QString own = B + QStringLiteral("file");
      WriteDefault(reg, E, own);
      if (FShowInNew) WriteValue(reg, Sub(E, kShellNew), kNullFile, QString());
      WriteWholeType(reg, own, values);
    }
  }
  NotifyAssociationChange();
}

void TkxAssociate::Unassociate(const QString& Extension) {
  // Works without a KeyName: the extension's type is judged only by whether its command holds the
  // executable's file-name part.
  if (Extension.isEmpty()) return;
  const QString B = StripLeadingDot(NormalizeExtension(Extension));
  if (B.isEmpty()) return;
  RequireName(QStringLiteral("Extension"), B);
  RequireName(QStringLiteral("ShellCmd"), FShellCmd);
  // Rebuilt with exactly one leading dot, matching what Associate uses.
  const QString E = u'.' + B;
  {
    TRegistry reg(HKEY_CLASSES_ROOT, FPaths.RegistryFileName);
    if (reg.KeyExists(E)) {
      const QString T = ReadDefault(reg, E);
      const QString command = CommandKey(T, FShellCmd);
      // A stored type name that is no single key name is nobody's type of ours.
      const bool ours = BelongsToProgram(reg, T, FShellCmd, FShell);
      if (ours) {
        // An OldAssociation value on the type's icon key brings that icon back and leaves the type
        // and the extension in place.
        const QString oldIcon = ReadValue(reg, Sub(T, kDefaultIcon), kOldAssociation);
        if (!oldIcon.isEmpty()) {
          WriteDefault(reg, Sub(T, kDefaultIcon), oldIcon);
          DeleteValue(reg, Sub(T, kDefaultIcon), kOldAssociation);
        } else {
          // A type that other extensions still name stays for them; removing
          // it would leave them pointing at nothing, never to be cleaned up.
          if (!NamedByAnotherExtension(reg, T, E)) RemoveType(reg, T, FShellCmd);
          // An OldAssociation value on the extension shows it was taken over from another program.
          if (ValueExistsIn(reg, E, kOldAssociation)) {
            // Another program's extension: its default comes back, and only
            // the "new" entry this program added goes.
            WriteDefault(reg, E, ReadValue(reg, E, kOldAssociation));
            DeleteValue(reg, E, kOldAssociation);
            if (ValueExistsIn(reg, E, kShellNewAdded)) {
              reg.DeleteKey(Sub(E, kShellNew));
              DeleteValue(reg, E, kShellNewAdded);
            }
          } else {
            // The ShellNew subkey goes first, then the extension key.
            reg.DeleteKey(Sub(E, kShellNew));
            reg.DeleteKey(E);
          }
        }
        // The command key may already have gone with RemoveType. A type that was kept gets back a
        // command stored in OldAssociation.
        if (reg.KeyExists(command)) {
          const QString oldCommand = ReadValue(reg, command, kOldAssociation);
          if (!oldCommand.isEmpty()) {
            WriteDefault(reg, command, oldCommand);
            DeleteValue(reg, command, kOldAssociation);
          }
        }
      }
    }
  }
  NotifyAssociationChange();
}

QStringList TkxAssociate::GetAssociatedExtensions() const {
  // Always looks at the "Open" verb, whatever ShellCmd is set to. Unlike Associate, the
  // extension's default must equal the type name exactly, case included.
  QStringList result;
  const QString part = FileNamePart(FShell);
  TRegistry reg(HKEY_CLASSES_ROOT, FPaths.RegistryFileName);
  if (!reg.OpenKeyReadOnly(QString())) return result;
  const QStringList names = reg.GetKeyNames();
  reg.CloseKey();
  for (const QString& K : names) {
    if (K.startsWith(u'.')) continue;
    if (!CommandMatches(ReadDefault(reg, CommandKey(K, QStringLiteral("Open"))), part)) continue;
    for (const QString& X : names)
      if (X.startsWith(u'.') && ReadDefault(reg, X) == K) result << X;
  }
  return result;
}

void TkxAssociate::NotifyAssociationChange() const {
  // Without PathToApp the running executable's path is used. The whole list is recomputed on every
  // change, so the desktop side follows the store and not just the last call.
  const QString exe = FPathToApp.isEmpty() ? ExecutableFilePath() : FPathToApp;
  SyncDesktopAssociations(GetAssociatedExtensions(), exe, FPaths);
}

// ---- desktop side -------------------------------------------------------

QString DesktopExecLine(const QString& executablePath) {
  QString quoted = QStringLiteral("\"");
  for (QChar c : executablePath) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    if (c == u'%') quoted += u'%';
    quoted += c;
  }
  quoted += u'"';
  // The string rule of desktop entries is undone before the quoting rule.
  quoted.replace(u'\\', QStringLiteral("\\\\"));
  return quoted + QStringLiteral(" %f");
}

QString MimeTypeForExtension(const QString& extension) {
  // One database is shared by all calls, and a made-up name "x." plus the extension is matched by
  // its extension alone. The default type, which an unknown extension gets, is returned as empty.
  static const QMimeDatabase db;
  const QString B = TkxAssociate::StripLeadingDot(extension);
  if (B.isEmpty()) return QString();
  QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + B, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QString();
  return type.name();
}

void SyncDesktopAssociations(const QStringList& associatedExtensions, const QString& executablePath,
                             const TDesktopAssociationPaths& paths) {
  // These checks throw before any file is touched. DesktopFileId must be a single name because it
  // is joined to the applications folder.
  if (!QDir::isAbsolutePath(executablePath)) Refuse(QStringLiteral("PathToApp"), executablePath);
  RequireText(QStringLiteral("PathToApp"), executablePath);
  RequireName(QStringLiteral("DesktopFileId"), paths.DesktopFileId);
  RequireText(QStringLiteral("ApplicationName"), paths.ApplicationName);

  // The set drops duplicates, such as two extensions with the same type, and sorts the rest. The
  // entry text is then the same on every run and compares equal to the file.
  std::set<QString> mimeSet;
  for (const QString& ext : associatedExtensions) {
    QString mime = MimeTypeForExtension(ext);
    // MIME names are plain ASCII tokens; anything else would break the lists.
    if (!mime.isEmpty() && IsSafeText(mime) && !mime.contains(u';') && !mime.contains(u'=')) mimeSet.insert(mime);
  }
  const QStringList mimeTypes(mimeSet.begin(), mimeSet.end());

  // An empty folder or file name in paths selects the default: the applications folder under the
  // data home, and mimeapps.list in ApplicationDataFolder().
  const QString applications =
      paths.ApplicationsFolder.isEmpty() ? JoinPath(DataHomeFolder(), QStringLiteral("applications"))
                                         : paths.ApplicationsFolder;
  const QString mimeApps = paths.MimeAppsListFileName.isEmpty()
                               ? JoinPath(ApplicationDataFolder(), QStringLiteral("mimeapps.list"))
                               : paths.MimeAppsListFileName;
  const QString desktopFile = JoinPath(applications, paths.DesktopFileId);

  // 1. Our desktop entry.
  bool desktopChanged = false;
  {
    // A directory or a missing file at that path counts as no entry, and exists stays false.
    bool exists = false;
    QFileInfo fi(desktopFile);
    QByteArray old = fi.exists() && fi.isFile() ? ReadFileBytes(desktopFile, &exists) : QByteArray();
    // The entry is rewritten only when its bytes differ, so a repeated call neither touches the
    // file nor refreshes the database. Without MIME types it is removed, but only if it carries
    // the marker.
    if (!mimeTypes.isEmpty()) {
      QByteArray text = DesktopEntryText(paths.ApplicationName, DesktopExecLine(executablePath), mimeTypes);
      if (!exists || old != text) {
        WriteFileAtomically(desktopFile, text);
        desktopChanged = true;
      }
    } else if (exists && old.contains(kDesktopMarker)) {
      if (!QFile::remove(desktopFile)) ThrowWriteFailed(desktopFile);
      desktopChanged = true;
    }
  }

  // 2. The defaults in mimeapps.list: set where unset, taken back where we set them.
  {
    const QByteArray id = paths.DesktopFileId.toUtf8();
    bool exists = false;
    const QByteArray before = ReadFileBytes(mimeApps, &exists);
    MimeAppsList list(before);
    // The notes live in the same store file, under HKEY_CURRENT_USER.
    TRegistry notes(HKEY_CURRENT_USER, paths.RegistryFileName);
    QStringList ourDefaults;
    if (notes.OpenKeyReadOnly(kOurDefaultsKey)) ourDefaults = notes.GetValueNames();
    notes.CloseKey();

    QStringList added, dropped;
    for (const QString& mime : mimeTypes) {
      QList<QByteArray> entries;
      qsizetype line = list.Find(mime.toUtf8(), &entries);
      // A line with entries is left alone, whoever it names; a line with no entries is overwritten
      // with ours.
      if (line >= 0 && !entries.isEmpty()) continue;  // ours already, or another program's
      list.Set(mime.toUtf8(), {id});
      added << mime;
    }
    // For each noted default whose type is no longer associated, our id is taken out only when it
    // leads the list. The line is removed when nothing else remains and is otherwise rewritten
    // with the rest.
    for (const QString& mime : ourDefaults) {
      if (mimeSet.count(mime)) continue;
      QList<QByteArray> entries;
      qsizetype line = list.Find(mime.toUtf8(), &entries);
      if (line >= 0 && !entries.isEmpty() && entries.first() == id) {
        entries.removeAll(id);
        if (entries.isEmpty())
          list.Remove(line);
        else
          list.Set(mime.toUtf8(), entries);
      }
      dropped << mime;  // a default another program took over is no longer ours to take back
    }

    // Noted before the file names us, so a default we set is never forgotten.
    for (const QString& mime : added) WriteValue(notes, kOurDefaultsKey, mime, paths.DesktopFileId);
    const QByteArray after = list.Bytes();
    // The file is written only when its bytes changed. The notes of dropped types are deleted
    // after that write, so a write that throws leaves them in place.
    if (after != before) WriteFileAtomically(mimeApps, after);
    if (!dropped.isEmpty() && notes.OpenKey(kOurDefaultsKey, false)) {
      for (const QString& mime : dropped) notes.DeleteValue(mime);
      notes.CloseKey();
    }
  }

  // 3. Let the desktop's cache see the entry.
  if (desktopChanged) RefreshDatabase(paths, applications);
}
