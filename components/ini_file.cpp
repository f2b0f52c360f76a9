#include "ini_file.h"

#include "kl_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVector>

#include <cstdlib>

EIniFileException::EIniFileException(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

namespace {

// One line of the file. Lines that were not touched are written back byte
// for byte, so text that is no valid UTF-8 survives a write elsewhere.
struct Line {
  QString text;    // without the line break and a trailing CR
  bool cr = false;
  QByteArray raw;  // original bytes (UTF-8 files), valid while !dirty
  bool dirty = false;
};

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

struct Document {
  Encoding encoding = Encoding::Utf8;
  bool crlf = false;           // line break of new lines
  bool endsWithNewline = true;
  QVector<Line> lines;
};

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.sliced(b, e - b).toString();
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Section name when the line is a section header.
bool ParseSection(const QString& text, QString& name) {
  QString t = TrimBlanks(text);
  if (!t.startsWith(u'[')) return false;
  qsizetype close = t.indexOf(u']');
  name = TrimBlanks(QStringView(t).sliced(1, (close < 0 ? t.size() : close) - 1));
  return true;
}

// Key and raw value when the line is a key line.
bool ParseKey(const QString& text, QString& key, QString& value) {
  QString t = TrimBlanks(text);
  if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'[')) return false;
  qsizetype eq = t.indexOf(u'=');
  if (eq < 0) return false;
  key = TrimBlanks(QStringView(t).first(eq));
  value = TrimBlanks(QStringView(t).sliced(eq + 1));
  return true;
}

void SplitLines(Document& doc, const QString& text, const QByteArray* utf8) {
  // text and utf8 describe the same content; utf8 keeps the raw bytes.
  if (utf8) {
    const QByteArray& bytes = *utf8;
    doc.endsWithNewline = bytes.isEmpty() || bytes.endsWith('\n');
    qsizetype start = 0;
    while (start < bytes.size()) {
      qsizetype nl = bytes.indexOf('\n', start);
      qsizetype end = nl < 0 ? bytes.size() : nl;
      Line line;
      line.raw = bytes.mid(start, end - start);
      QByteArray body = line.raw;
      if (body.endsWith('\r')) {
        line.cr = true;
        body.chop(1);
      }
      line.text = QString::fromUtf8(body);
      doc.lines.push_back(line);
      start = end + 1;
    }
  } else {
    doc.endsWithNewline = text.isEmpty() || text.endsWith(u'\n');
    qsizetype start = 0;
    while (start < text.size()) {
      qsizetype nl = text.indexOf(u'\n', start);
      qsizetype end = nl < 0 ? text.size() : nl;
      Line line;
      line.text = text.mid(start, end - start);
      if (line.text.endsWith(u'\r')) {
        line.cr = true;
        line.text.chop(1);
      }
      line.dirty = true;  // no raw bytes kept for UTF-16
      doc.lines.push_back(line);
      start = end + 1;
    }
  }
  if (!doc.lines.isEmpty()) doc.crlf = doc.lines.first().cr;
}

// Reads the file; false when it does not exist or cannot be read.
bool Load(const QString& fileName, Document& doc, bool* unreadable = nullptr) {
  if (unreadable) *unreadable = false;
  QFile f(fileName);
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    if (unreadable) *unreadable = true;
    return false;
  }
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xFF\xFE")) {
    doc.encoding = Encoding::Utf16Le;
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
      text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    SplitLines(doc, text, nullptr);
  } else {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
      doc.encoding = Encoding::Utf8Bom;
      bytes.remove(0, 3);
    }
    SplitLines(doc, QString(), &bytes);
  }
  return true;
}

QByteArray Serialise(const Document& doc) {
  QByteArray out;
  if (doc.encoding == Encoding::Utf16Le) {
    QString text;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
      if (i) text += u'\n';
      text += doc.lines[i].text;
      if (doc.lines[i].cr) text += u'\r';
    }
    if (doc.endsWithNewline && !doc.lines.isEmpty()) text += u'\n';
    out.reserve(2 + text.size() * 2);
    out.append("\xFF\xFE", 2);
    for (QChar c : text) {
      out.append(char(c.unicode() & 0xFF));
      out.append(char(c.unicode() >> 8));
    }
    return out;
  }
  if (doc.encoding == Encoding::Utf8Bom) out.append("\xEF\xBB\xBF");
  for (qsizetype i = 0; i < doc.lines.size(); ++i) {
    if (i) out += '\n';
    const Line& l = doc.lines[i];
    if (!l.dirty) {
      out += l.raw;
    } else {
      out += l.text.toUtf8();
      if (l.cr) out += '\r';
    }
  }
  if (doc.endsWithNewline && !doc.lines.isEmpty()) out += '\n';
  return out;
}

[[noreturn]] void ThrowWriteError(const QString& fileName) {
  throw EIniFileException(QStringLiteral("nach %1 kann nicht geschrieben werden").arg(fileName));
}

// The file a write goes to: a symbolic link is followed so that it stays a link.
QString WriteTarget(const QString& fileName) {
  QFileInfo fi(fileName);
  if (fi.isSymLink()) {
    QString target = fi.symLinkTarget();
    if (!target.isEmpty()) return target;
  }
  return fileName;
}

// Loads the document for a change; throws when the file cannot be changed.
Document LoadForWrite(const QString& fileName) {
  Document doc;
  bool unreadable = false;
  bool exists = Load(WriteTarget(fileName), doc, &unreadable);
  if (unreadable) ThrowWriteError(fileName);
  QFileInfo fi(WriteTarget(fileName));
  if (exists && (!fi.isFile() || IsWriteProtected(fi.filePath()))) ThrowWriteError(fileName);
  if (!exists) {
    doc.crlf = false;
    doc.endsWithNewline = true;
  }
  return doc;
}

void Save(const QString& fileName, const Document& doc) {
  QSaveFile f(WriteTarget(fileName));
  if (!f.open(QIODevice::WriteOnly)) ThrowWriteError(fileName);
  QByteArray bytes = Serialise(doc);
  if (f.write(bytes) != bytes.size() || !f.commit()) {
    f.cancelWriting();
    ThrowWriteError(fileName);
  }
}

// Index of the header line of the first section named so, or -1.
qsizetype FindSection(const Document& doc, const QString& section) {
  QString name;
  for (qsizetype i = 0; i < doc.lines.size(); ++i)
    if (ParseSection(doc.lines[i].text, name) && SameName(name, section)) return i;
  return -1;
}

// End (exclusive) of the section whose header is at index header.
qsizetype SectionEnd(const Document& doc, qsizetype header) {
  QString name;
  qsizetype i = header + 1;
  while (i < doc.lines.size() && !ParseSection(doc.lines[i].text, name)) ++i;
  return i;
}

qsizetype FindKey(const Document& doc, qsizetype header, const QString& ident, QString* value = nullptr) {
  QString key, v;
  qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (ParseKey(doc.lines[i].text, key, v) && SameName(key, ident)) {
      if (value) *value = v;
      return i;
    }
  return -1;
}

Line NewLine(const Document& doc, const QString& text) {
  Line l;
  l.text = text;
  l.cr = doc.crlf;
  l.dirty = true;
  return l;
}

bool HasLineBreak(const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); }

void CheckNames(const QString& fileName, const QString& section, const QString& ident) {
  if (HasLineBreak(section) || section.contains(u']')) ThrowWriteError(fileName);
  QString key = TrimBlanks(ident);
  if (key.isEmpty() || HasLineBreak(ident) || ident.contains(u'=') || ident.contains(u']') ||
      key.startsWith(u'[') || key.startsWith(u';') || key.startsWith(u'#'))
    ThrowWriteError(fileName);
}

QString gExecutableOverride;
QString gAppDataOverride;

}  // namespace

// ---------------------------------------------------------------- TIniFile

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
  Document doc;
  if (!Load(FFileName, doc)) return defaultValue;
  qsizetype header = FindSection(doc, section);
  if (header < 0) return defaultValue;
  QString value;
  if (FindKey(doc, header, ident, &value) < 0) return defaultValue;
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
    value = value.mid(1, value.size() - 2);
  return value.left(MaxReadLength);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  CheckNames(FFileName, section, ident);
  if (HasLineBreak(value)) ThrowWriteError(FFileName);
  Document doc = LoadForWrite(FFileName);
  qsizetype header = FindSection(doc, section);
  if (header < 0) {
    if (!doc.endsWithNewline) doc.endsWithNewline = true;
    doc.lines.push_back(NewLine(doc, u'[' + TrimBlanks(section) + u']'));
    doc.lines.push_back(NewLine(doc, TrimBlanks(ident) + u'=' + value));
  } else {
    qsizetype at = FindKey(doc, header, ident);
    if (at >= 0) {
      QString key, old;
      ParseKey(doc.lines[at].text, key, old);
      QString text = key + u'=' + value;
      if (text == TrimBlanks(doc.lines[at].text)) return;  // already stored so
      Line& l = doc.lines[at];
      l.text = text;
      l.dirty = true;
    } else {
      // After the section's last key line, else right after its header.
      qsizetype insertAt = header + 1;
      QString k, v;
      qsizetype end = SectionEnd(doc, header);
      for (qsizetype i = header + 1; i < end; ++i)
        if (ParseKey(doc.lines[i].text, k, v)) insertAt = i + 1;
      if (insertAt == doc.lines.size()) doc.endsWithNewline = true;
      doc.lines.insert(insertAt, NewLine(doc, TrimBlanks(ident) + u'=' + value));
    }
  }
  Save(FFileName, doc);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
  QString text = ReadString(section, ident, QString());
  if (text.isEmpty()) return defaultValue;
  if (text.startsWith(u"0x", Qt::CaseInsensitive)) text = u'$' + text.mid(2);
  int value = 0;
  return PlatformStrToInt(text, value) ? value : defaultValue;
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  Document doc;
  if (!Load(FFileName, doc)) return keys;
  qsizetype header = FindSection(doc, section);
  if (header < 0) return keys;
  QString key, value;
  qsizetype end = SectionEnd(doc, header);
  for (qsizetype i = header + 1; i < end; ++i)
    if (ParseKey(doc.lines[i].text, key, value) && !keys.contains(key, Qt::CaseInsensitive)) keys << key;
  return keys;
}

QStringList TIniFile::ReadSections() const {
  QStringList sections;
  Document doc;
  if (!Load(FFileName, doc)) return sections;
  QString name;
  for (const Line& l : doc.lines)
    if (ParseSection(l.text, name) && !sections.contains(name, Qt::CaseInsensitive)) sections << name;
  return sections;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
  QStringList result;
  for (const QString& key : ReadSection(section)) result << key + u'=' + ReadString(section, key, QString());
  return result;
}

bool TIniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  return ReadSection(section).contains(TrimBlanks(ident), Qt::CaseInsensitive);
}

void TIniFile::EraseSection(const QString& section) {
  if (!QFileInfo::exists(FFileName)) return;
  Document doc = LoadForWrite(FFileName);
  qsizetype header = FindSection(doc, section);
  if (header < 0) return;
  doc.lines.remove(header, SectionEnd(doc, header) - header);
  Save(FFileName, doc);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
  if (!QFileInfo::exists(FFileName)) return;
  Document doc = LoadForWrite(FFileName);
  qsizetype header = FindSection(doc, section);
  if (header < 0) return;
  qsizetype at = FindKey(doc, header, ident);
  if (at < 0) return;
  doc.lines.remove(at);
  Save(FFileName, doc);
}

// -------------------------------------------------------------- TkxIniFile

TkxIniFile TkxIniFile::Create(bool userSpecific) {
  return CreateWithFlags(QString(), userSpecific ? (kxIniNameAfterExecutable | kxIniUserSpecific) : kxIniNameAfterExecutable);
}

TkxIniFile TkxIniFile::CreateFromSwitch(const QString& section, const QString& ident, bool defaultValue) {
  bool userSpecific = Create(false).ReadBool(section, ident, defaultValue);
  return Create(userSpecific);
}

TkxIniFile TkxIniFile::CreateWithFlags(const QString& fileName, unsigned char flags) {
  QString name = (flags & kxIniNameAfterExecutable) ? IniFileNameAfterExecutable() : fileName;
  if (flags & kxIniUserSpecific) {
    QString appData = ApplicationDataFolder();
    if (!appData.isEmpty() && QFileInfo(appData).isDir()) {
      QString folder = JoinPath(appData, QStringLiteral("norbel"));
      QDir().mkpath(folder);  // a failure shows at the first write
      name = JoinPath(folder, QFileInfo(name).fileName());
    }
  }
  return TkxIniFile(name);
}

static bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

QString TkxIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
  // The profile layer drops the one pair the writer added.
  return TIniFile::ReadString(section, ident, defaultValue);
}

void TkxIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  bool wrap = !value.isEmpty() && (IsQuote(value.front()) || IsQuote(value.back()) || IsBlank(value.front()) ||
                                   IsBlank(value.back()));
  TIniFile::WriteString(section, ident, wrap ? u'"' + value + u'"' : value);
}

// ------------------------------------------------------------------ places

QString ApplicationDataFolder() {
  if (!gAppDataOverride.isEmpty()) return gAppDataOverride;
  QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
  QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty()) home = QDir::homePath();
  return JoinPath(QDir::cleanPath(home), QStringLiteral(".config"));
}

QString ExecutableFilePath() {
  if (!gExecutableOverride.isEmpty()) return gExecutableOverride;
  return QCoreApplication::applicationFilePath();
}

QString IniFileNameAfterExecutable() {
  QString exe = ExecutableFilePath();
  QFileInfo fi(exe);
  QString base = fi.fileName();
  qsizetype dot = base.lastIndexOf(u'.');
  if (dot > 0) base.truncate(dot);
  QString folder = exe.left(exe.size() - fi.fileName().size());
  return folder + base + QStringLiteral(".ini");
}

TkxIniPathOverride::TkxIniPathOverride(const QString& executableFilePath, const QString& applicationDataFolder)
    : FOldExe(gExecutableOverride), FOldAppData(gAppDataOverride) {
  gExecutableOverride = executableFilePath;
  gAppDataOverride = applicationDataFolder;
}

TkxIniPathOverride::~TkxIniPathOverride() {
  gExecutableOverride = FOldExe;
  gAppDataOverride = FOldAppData;
}
