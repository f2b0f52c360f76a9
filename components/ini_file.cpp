/*
 * Reads and writes INI settings files line by line, so that a write changes only the lines it
 * touches and every other line keeps its original bytes. Load picks the encoding: UTF-16LE or
 * UTF-8 by byte-order mark, plain UTF-8 otherwise, and under TIniTextRule::WindowsText also ASCII
 * or Windows-1252. SplitLines turns the content into Line records, the Find helpers locate headers
 * and keys case-insensitively, and Serialise turns the records back into bytes. Without an update
 * each TIniFile read or write loads the whole file again; after BeginUpdate all calls share one
 * pending document that the outermost EndUpdate writes once. TkxIniFile names the file after the
 * executable or puts it in the per-user config folder, and quotes values whose ends a read would
 * otherwise lose.
 */
#include "components/ini_file.h"

#include "components/kl_utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVector>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/file_name_text.h"

// The QString message is stored as UTF-8 bytes, so what() returns the German text in UTF-8.
EIniFileException::EIniFileException(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

namespace {

// One line of the file. Lines that were not touched are written back byte
// for byte, so text that is no valid UTF-8 survives a write elsewhere.
struct Line {
  QString text;    // without the line break and a trailing CR
  // The line ended in CR before its LF; for clean lines that CR is also still inside raw.
  bool cr = false;
  QByteArray raw;  // original bytes (UTF-8 files), valid while !dirty
  // Set for changed, new and UTF-16 lines; the serialisers then encode text instead of copying
  // raw.
  bool dirty = false;
};

// Windows1252 and Ascii occur only under TIniTextRule::WindowsText.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Windows1252, Ascii };

struct Document {
  Encoding encoding = Encoding::Utf8;
  bool crlf = false;           // line break of new lines
  // A final '\n' is written only when this is set and at least one line exists.
  bool endsWithNewline = true;
  QVector<Line> lines;
};

// Only space and tab are trimmed; any other whitespace stays part of names and values.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

QString TrimBlanks(QStringView s) {
  qsizetype b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.sliced(b, e - b).toString();
}

// Section and key names match case-insensitively, so "[Main]" is found when "main" is asked for.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Section name when the line is a section header.
bool ParseSection(const QString& text, QString& name) {
  // A header without ']' takes the rest of the line as its name ("[ Fotos " gives "Fotos"), and
  // text after ']' is ignored ("[A] x" gives "A").
  QString t = TrimBlanks(text);
  if (!t.startsWith(u'[')) return false;
  qsizetype close = t.indexOf(u']');
  name = TrimBlanks(QStringView(t).sliced(1, (close < 0 ? t.size() : close) - 1));
  return true;
}

// Key and raw value when the line is a key line.
bool ParseKey(const QString& text, QString& key, QString& value) {
  QString t = TrimBlanks(text);
  // Comment lines starting with ';' or '#', header lines and lines without '=' are not key lines.
  if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.startsWith(u'[')) return false;
  // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
  qsizetype eq = t.indexOf(u'=');
  if (eq < 0) return false;
  key = TrimBlanks(QStringView(t).first(eq));
  value = TrimBlanks(QStringView(t).sliced(eq + 1));
  return true;
}

// Windows-1252: Latin-1 except for 0x80..0x9F; the five unassigned bytes
// stand for the C1 controls of the same number, as Windows maps them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte becomes one character, so the text is as long as the bytes; only 0x80..0x9F go through
// kCp1252High, and every other byte maps to the code point of the same value.
QString FromCp1252(const QByteArray& bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (char b : bytes) {
    const quint8 c = quint8(b);
    *out++ = QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
  }
  return text;
}

// False when a character has no Windows-1252 byte.
bool ToCp1252(const QString& text, QByteArray& out) {
  // Appends to out without clearing it, so SerialiseSingleByte builds the whole file in one
  // buffer; a character found in the table becomes 0x80 plus its index.
  out.reserve(out.size() + text.size());
  for (QChar ch : text) {
    const char16_t u = ch.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.append(char(u));
      continue;
    }
    int found = -1;
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == u) found = i;
    // On the first character without a byte, out is left half filled; Serialise throws that buffer
    // away and writes UTF-16 instead.
    if (found < 0) return false;
    out.append(char(0x80 + found));
  }
  return true;
}

bool IsAscii(const QByteArray& bytes) {
  for (char b : bytes)
    if (quint8(b) >= 0x80) return false;
  return true;
}

bool IsAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x80) return false;
  return true;
}

// Decodes the whole buffer only to learn whether the decoder hit an error; the decoded text is
// discarded.
bool IsValidUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  (void)text;
  return !decoder.hasError();
}

// Raw bytes are kept per line only on the byte path; on the UTF-16 path every line is dirty and is
// always re-encoded.
void SplitLines(Document& doc, const QString& text, const QByteArray* utf8) {
  // text and utf8 describe the same content; utf8 keeps the raw bytes.
  if (utf8) {
    const QByteArray& bytes = *utf8;
    // "a=1\n" gives one line with endsWithNewline set, "a=1\nb=2" gives two lines without it; an
    // empty file counts as ending in a newline.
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
      // doc.encoding is set by Load before this call; Ascii files are decoded as UTF-8, which
      // reads pure ASCII bytes unchanged.
      line.text = doc.encoding == Encoding::Windows1252 ? FromCp1252(body) : QString::fromUtf8(body);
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
  // Lines added later take the break of the first line, so a file that starts with "x\r\n" gets
  // CRLF for its new lines.
  if (!doc.lines.isEmpty()) doc.crlf = doc.lines.first().cr;
}

// Reads the file; false when it does not exist or cannot be read.
bool Load(const QString& fileName, Document& doc, TIniTextRule rule, bool* unreadable = nullptr) {
  if (unreadable) *unreadable = false;
  // By its bytes: a folder's "Desktop.ini" is found where the folder's name is no UTF-8.
  QByteArray bytes;
  if (!ReadFileBytes(fileName, bytes)) {
    // A read that broke off half-way must not be taken for the whole file:
    // writing it back would cut the settings short.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    if (unreadable) *unreadable = true;
    return false;
  }
  // Pairs of bytes after the mark are joined low byte first; an odd last byte is dropped.
  if (bytes.startsWith("\xFF\xFE")) {
    doc.encoding = Encoding::Utf16Le;
    QString text;
    text.reserve((bytes.size() - 2) / 2);
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
      text.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    SplitLines(doc, text, nullptr);
  } else {
    // The UTF-8 mark is removed before the split and put back by Serialise; a file that has it
    // stays Utf8Bom whatever the rule.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
      doc.encoding = Encoding::Utf8Bom;
      bytes.remove(0, 3);
    } else if (rule == TIniTextRule::WindowsText) {
      // Windows writes such files in its ANSI code page; text from Linux is UTF-8.
      if (IsAscii(bytes)) doc.encoding = Encoding::Ascii;
      else if (!IsValidUtf8(bytes)) doc.encoding = Encoding::Windows1252;
    }
    // Under WindowsText a file of valid UTF-8 that is not pure ASCII stays Utf8; only bytes that
    // fail UTF-8 decoding make it Windows1252.
    SplitLines(doc, QString(), &bytes);
  }
  return true;
}

// Declared ahead because Serialise falls back to it before its definition.
QByteArray SerialiseUtf16(const Document& doc);

// Ascii and Windows1252 files stay so while their text fits; otherwise the
// whole file becomes UTF-16LE with byte-order mark, which Windows reads.
bool SerialiseSingleByte(const Document& doc, QByteArray& out) {
  for (qsizetype i = 0; i < doc.lines.size(); ++i) {
    if (i) out += '\n';
    const Line& l = doc.lines[i];
    // A clean line's raw bytes already contain its CR, so the CR is added only after encoded text.
    if (!l.dirty) {
      out += l.raw;
    } else if (doc.encoding == Encoding::Ascii) {
      // Writing "Bäume" into an Ascii file fails here, so the whole file becomes UTF-16LE rather
      // than Windows-1252.
      if (!IsAscii(l.text)) return false;
      out += l.text.toLatin1();
      if (l.cr) out += '\r';
    } else {
      if (!ToCp1252(l.text, out)) return false;
      if (l.cr) out += '\r';
    }
  }
  if (doc.endsWithNewline && !doc.lines.isEmpty()) out += '\n';
  return true;
}

QByteArray Serialise(const Document& doc) {
  QByteArray out;
  if (doc.encoding == Encoding::Ascii || doc.encoding == Encoding::Windows1252) {
    if (SerialiseSingleByte(doc, out)) return out;
    return SerialiseUtf16(doc);
  }
  if (doc.encoding == Encoding::Utf16Le) return SerialiseUtf16(doc);
  // Restores the mark that Load removed.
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

// Rebuilds every line from its text, clean ones included, so raw bytes are not used here;
// Windows-1252 lines were decoded by FromCp1252 and keep their characters.
QByteArray SerialiseUtf16(const Document& doc) {
  QByteArray out;
  {
    QString text;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
      if (i) text += u'\n';
      text += doc.lines[i].text;
      if (doc.lines[i].cr) text += u'\r';
    }
    if (doc.endsWithNewline && !doc.lines.isEmpty()) text += u'\n';
    out.reserve(2 + text.size() * 2);
    // FF FE marks the file, then each UTF-16 unit follows low byte first.
    out.append("\xFF\xFE", 2);
    for (QChar c : text) {
      out.append(char(c.unicode() & 0xFF));
      out.append(char(c.unicode() >> 8));
    }
  }
  return out;
}

[[noreturn]] void ThrowWriteError(const QString& fileName) {
  throw EIniFileException(QStringLiteral("nach %1 kann nicht geschrieben werden").arg(fileName));
}

// Loads the document for a change; throws when the file cannot be changed.
Document LoadForWrite(const QString& fileName, TIniTextRule rule) {
  Document doc;
  bool unreadable = false;
  bool exists = Load(fileName, doc, rule, &unreadable);
  // A file that exists but could not be read fully is never overwritten.
  if (unreadable) ThrowWriteError(fileName);
  // A link counts as the file it points to.
  if (exists && (!IsRegularFile(fileName) || IsWriteProtected(fileName))) ThrowWriteError(fileName);
  // New files: WindowsText gets CRLF and Ascii encoding (so non-ASCII text later turns it into
  // UTF-16LE); otherwise UTF-8 with LF.
  if (!exists) {
    // Windows text files get Windows line breaks.
    doc.crlf = rule == TIniTextRule::WindowsText;
    doc.endsWithNewline = true;
    if (rule == TIniTextRule::WindowsText) doc.encoding = Encoding::Ascii;
  }
  return doc;
}

void Save(const QString& fileName, const Document& doc) {
  // A failed replacement throws the same message as every other write error.
  if (!ReplaceFileContents(fileName, Serialise(doc))) ThrowWriteError(fileName);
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

// The value comes back trimmed but with quotes still on; ReadString removes them.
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

// New lines take the document's line break and are dirty, so they are encoded on writing.
Line NewLine(const Document& doc, const QString& text) {
  Line l;
  l.text = text;
  l.cr = doc.crlf;
  l.dirty = true;
  return l;
}

bool HasLineBreak(const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); }

// Refuses names that would not read back as the same section or key: a ']' would end the header
// early, an '=' would split the key elsewhere, and a key starting with '[', ';' or '#' would read
// as a header or comment.
void CheckNames(const QString& fileName, const QString& section, const QString& ident) {
  if (HasLineBreak(section) || section.contains(u']')) ThrowWriteError(fileName);
  QString key = TrimBlanks(ident);
  if (key.isEmpty() || HasLineBreak(ident) || ident.contains(u'=') || ident.contains(u']') ||
      key.startsWith(u'[') || key.startsWith(u';') || key.startsWith(u'#'))
    ThrowWriteError(fileName);
}

// Set only by TkxIniPathOverride; while empty, the real executable path and config folder are
// used.
QString gExecutableOverride;
QString gAppDataOverride;

}  // namespace

// The document of an update in progress: reads and writes go to it, and the
// outermost EndUpdate writes it once.
struct TIniPendingWrites {
  Document doc;
  // When false, reads during the update return their defaults and EraseSection and DeleteKey do
  // nothing.
  bool exists = false;      // the file existed when the update began, or was written since
  bool unreadable = false;  // it existed but could not be read
  // Some write went into doc; EndUpdate touches the disk only when this is set.
  bool dirty = false;
  // Nesting level of BeginUpdate calls still open.
  int depth = 0;
};

namespace {

bool LoadShared(const std::shared_ptr<TIniPendingWrites>& pending, const QString& fileName, TIniTextRule rule,
                Document& doc) {
  if (pending) {
    // Reads during an update see the pending document, unsaved writes included.
    doc = pending->doc;
    return pending->exists;
  }
  return Load(fileName, doc, rule);
}

Document LoadSharedForWrite(const std::shared_ptr<TIniPendingWrites>& pending, const QString& fileName,
                            TIniTextRule rule) {
  if (pending) {
    // An unreadable file makes each write throw during an update too; the regular-file and
    // write-protection checks wait until EndUpdate.
    if (pending->unreadable) ThrowWriteError(fileName);
    return pending->doc;
  }
  return LoadForWrite(fileName, rule);
}

bool ExistsShared(const std::shared_ptr<TIniPendingWrites>& pending, const QString& fileName) {
  return pending ? pending->exists : PathExists(fileName);
}

}  // namespace

// During an update the document replaces the pending one and the disk is not touched; otherwise it
// is written at once and the counter behind FDiskWrites is incremented.
void TIniFile::Store(const QString& fileName, const void* document) {
  const Document& doc = *static_cast<const Document*>(document);
  if (FPending) {
    FPending->doc = doc;
    FPending->exists = true;
    FPending->dirty = true;
    return;
  }
  Save(fileName, doc);
  ++*FDiskWrites;
}

void TIniFile::BeginUpdate() {
  // A nested call only deepens the count; the file is loaded once, by the outermost call.
  if (FPending) {
    ++FPending->depth;
    return;
  }
  auto pending = std::make_shared<TIniPendingWrites>();
  pending->exists = Load(FFileName, pending->doc, FTextRule, &pending->unreadable);
  // Same defaults for a new file as LoadForWrite gives, so writes within an update produce the
  // same text as single writes.
  if (!pending->exists && !pending->unreadable) {
    pending->doc.crlf = FTextRule == TIniTextRule::WindowsText;
    pending->doc.endsWithNewline = true;
    if (FTextRule == TIniTextRule::WindowsText) pending->doc.encoding = Encoding::Ascii;
  }
  pending->depth = 1;
  FPending = std::move(pending);
}

void TIniFile::EndUpdate() {
  if (!FPending || --FPending->depth > 0) return;
  // FPending is cleared before writing, so when a check or Save throws, the update has ended and
  // its changes are lost.
  std::shared_ptr<TIniPendingWrites> pending = std::move(FPending);
  FPending.reset();
  if (!pending->dirty) return;
  // The checks of a single write, made once for the whole update.
  LoadForWrite(FFileName, FTextRule);
  Save(FFileName, pending->doc);
  ++*FDiskWrites;
}

// Drops the pending document at any nesting depth and writes nothing.
void TIniFile::CancelUpdate() { FPending.reset(); }

// ---------------------------------------------------------------- TIniFile

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const {
  Document doc;
  if (!LoadShared(FPending, FFileName, FTextRule, doc)) return defaultValue;
  qsizetype header = FindSection(doc, section);
  if (header < 0) return defaultValue;
  QString value;
  if (FindKey(doc, header, ident, &value) < 0) return defaultValue;
  // One pair of matching quotes is removed: "\"a b\"" gives "a b", while "\"a'" stays as it is.
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
    value = value.mid(1, value.size() - 2);
  return value.left(MaxReadLength);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  CheckNames(FFileName, section, ident);
  // A line break in the value would split it into further lines of the file.
  if (HasLineBreak(value)) ThrowWriteError(FFileName);
  Document doc = LoadSharedForWrite(FPending, FFileName, FTextRule);
  qsizetype header = FindSection(doc, section);
  if (header < 0) {
    // An unknown section is appended at the end of the file with its key, and the file then ends
    // in a newline.
    if (!doc.endsWithNewline) doc.endsWithNewline = true;
    doc.lines.push_back(NewLine(doc, u'[' + TrimBlanks(section) + u']'));
    doc.lines.push_back(NewLine(doc, TrimBlanks(ident) + u'=' + value));
  } else {
    qsizetype at = FindKey(doc, header, ident);
    if (at >= 0) {
      QString key, old;
      // Keeps the key as spelled in the file, so writing ident "foto" over "Foto=1" keeps "Foto".
      ParseKey(doc.lines[at].text, key, old);
      QString text = key + u'=' + value;
      // "a=1" written with 1 returns without Store, so the disk is not touched; " a = 1" differs
      // from "a=1" and is rewritten as "a=1".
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
      // The new key becomes the file's last line, so the file ends in a newline.
      if (insertAt == doc.lines.size()) doc.endsWithNewline = true;
      doc.lines.insert(insertAt, NewLine(doc, TrimBlanks(ident) + u'=' + value));
    }
  }
  Store(FFileName, &doc);
}

int TIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
  QString text = ReadString(section, ident, QString());
  if (text.isEmpty()) return defaultValue;
  // "0x1F" is rewritten as "$1F" before PlatformStrToInt parses it; text it cannot parse gives the
  // default.
  if (text.startsWith(u"0x", Qt::CaseInsensitive)) text = u'$' + text.mid(2);
  int value = 0;
  return PlatformStrToInt(text, value) ? value : defaultValue;
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  WriteString(section, ident, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
  // Any nonzero number is true; text that is not a number gives the default.
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Keys in file order; among case-insensitive repeats the first spelling is kept.
QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList keys;
  Document doc;
  if (!LoadShared(FPending, FFileName, FTextRule, doc)) return keys;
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
  if (!LoadShared(FPending, FFileName, FTextRule, doc)) return sections;
  QString name;
  for (const Line& l : doc.lines)
    if (ParseSection(l.text, name) && !sections.contains(name, Qt::CaseInsensitive)) sections << name;
  return sections;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
  QStringList result;
  // Each value goes through ReadString, so quotes are removed and the first key line wins; without
  // an update each of these calls loads the file again.
  for (const QString& key : ReadSection(section)) result << key + u'=' + ReadString(section, key, QString());
  return result;
}

// A section whose header has no key lines counts as missing.
bool TIniFile::SectionExists(const QString& section) const { return !ReadSection(section).isEmpty(); }

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  return ReadSection(section).contains(TrimBlanks(ident), Qt::CaseInsensitive);
}

void TIniFile::EraseSection(const QString& section) {
  // When the file is missing, nothing is created and no write checks run.
  if (!ExistsShared(FPending, FFileName)) return;
  Document doc = LoadSharedForWrite(FPending, FFileName, FTextRule);
  qsizetype header = FindSection(doc, section);
  if (header < 0) return;
  // Removes the header and everything up to the next header, comments included.
  doc.lines.remove(header, SectionEnd(doc, header) - header);
  Store(FFileName, &doc);
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
  if (!ExistsShared(FPending, FFileName)) return;
  Document doc = LoadSharedForWrite(FPending, FFileName, FTextRule);
  qsizetype header = FindSection(doc, section);
  if (header < 0) return;
  qsizetype at = FindKey(doc, header, ident);
  if (at < 0) return;
  // Only the first matching key line goes; a repeat further down the section is found by the next
  // read.
  doc.lines.remove(at);
  Store(FFileName, &doc);
}

// -------------------------------------------------------------- TkxIniFile

TkxIniFile TkxIniFile::Create(bool userSpecific) {
  return CreateWithFlags(QString(), userSpecific ? (kxIniNameAfterExecutable | kxIniUserSpecific) : kxIniNameAfterExecutable);
}

TkxIniFile TkxIniFile::CreateFromSwitch(const QString& section, const QString& ident, bool defaultValue) {
  // The switch is read from the file named after the executable, which then decides whether that
  // file or the per-user one is opened.
  bool userSpecific = Create(false).ReadBool(section, ident, defaultValue);
  return Create(userSpecific);
}

TkxIniFile TkxIniFile::CreateWithFlags(const QString& fileName, unsigned char flags) {
  QString name = (flags & kxIniNameAfterExecutable) ? IniFileNameAfterExecutable() : fileName;
  if (flags & kxIniUserSpecific) {
    QString appData = ApplicationDataFolder();
    // Without an existing config folder the file stays where the name already points.
    if (!appData.isEmpty() && QFileInfo(appData).isDir()) {
      QString folder = JoinPath(appData, QStringLiteral("norbel"));
      QDir().mkpath(folder);  // a failure shows at the first write
      // Only the file name is kept; its folder is replaced by the per-user one.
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
  // A value starting or ending with a quote or blank is wrapped in double quotes, since a read
  // trims blanks and removes one matching pair: " a" is stored as "\" a\"" and reads back as " a",
  // and "'x'" reads back as "'x'".
  bool wrap = !value.isEmpty() && (IsQuote(value.front()) || IsQuote(value.back()) || IsBlank(value.front()) ||
                                   IsBlank(value.back()));
  TIniFile::WriteString(section, ident, wrap ? u'"' + value + u'"' : value);
}

// ------------------------------------------------------------------ places

QString ApplicationDataFolder() {
  // Order: the override, XDG_CONFIG_HOME when it is absolute, then HOME or Qt's home path plus
  // ".config".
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
  // "/opt/app/prog.bin" gives "/opt/app/prog.ini"; a name whose only dot comes first, such as
  // ".prog", keeps it and gives ".prog.ini".
  if (dot > 0) base.truncate(dot);
  // Cutting the file name off the path keeps the folder's trailing separator.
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
