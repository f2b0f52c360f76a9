/*
 * Plain helpers over QString and POSIX file calls. The text routines return a new string and leave
 * their input as it was, except CutToken, which consumes its argument. The path routines join with
 * "/", and the file routines delete files and check their protection through stat, or turn names
 * into native bytes and hand copies and atomic rewrites to safe_files. The INI wrappers build a
 * throwaway TIniFile for each call, and StrToIntDefTrimmed and TryStrToIntTrimmed share the one
 * integer parser.
 */
#include "components/kl_utils.h"

#include "base/safe_files.h"
#include "components/ini_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include "base/file_name_text.h"

QChar PathDelimiter = u'/';

namespace {
// Only a to z are folded, so ReplaceText matches "PATH" to "path" but keeps letters such as "ä"
// and "Ä" apart.
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool MatchesAt(const QString& s, qsizetype at, const QString& find) {
  // A match that would run past the end is refused first, so the loop below never indexes outside
  // s.
  if (at + find.size() > s.size()) return false;
  for (qsizetype i = 0; i < find.size(); ++i)
    if (AsciiUpper(s[at + i].unicode()) != AsciiUpper(find[i].unicode())) return false;
  return true;
}
}  // namespace

QString ReplaceText(const QString& s, const QString& find, const QString& replace) {
  if (find.isEmpty()) return s;
  QString result;
  qsizetype i = 0;
  // Scanning resumes after an inserted replacement, never inside it: ReplaceText("aAa", "a", "aa")
  // gives "aaaaaa" and does not loop.
  while (i < s.size()) {
    if (MatchesAt(s, i, find)) {
      result += replace;
      i += find.size();
    } else {
      result += s[i++];
    }
  }
  return result;
}

QString AddTrailingBackslash(const QString& s) {
  if (!s.isEmpty() && s.back() == PathDelimiter) return s;
  return s + PathDelimiter;
}

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.isEmpty()) return name;
  if (folder.endsWith(u'/') || name.startsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

QString CutToken(QString& s, QChar delimiter) {
  qsizetype at = s.indexOf(delimiter);
  QString token;
  if (at < 0) {
    token = s;
    s.clear();
  } else {
    token = s.left(at);
    s.remove(0, at + 1);
  }
  return token;
}

QString FitToWidth(const QString& s, int width, QChar padChar) {
  if (s.size() == width) return s;
  // Too long text keeps its right end: FitToWidth("12345", 3, '0') gives "345", while
  // FitToWidth("42", 5, '0') pads to "00042".
  if (s.size() > width) return width <= 0 ? QString() : s.right(width);
  return QString(width - s.size(), padChar) + s;
}

QString LeftChars(const QString& s, int count) { return count <= 0 ? QString() : s.left(count); }
QString RightChars(const QString& s, int count) { return count <= 0 ? QString() : s.right(count); }

QString CopyToEnd(const QString& s, int index) {
  if (index < 1) index = 1;
  // Converts 1-based to 0-based: CopyToEnd("abcdef", 3) is mid(2), "cdef"; an index past the last
  // character gives an empty text.
  return index > s.size() ? QString() : s.mid(index - 1);
}

QString RepeatChar(QChar ch, int count) { return count <= 0 ? QString() : QString(count, ch); }

QString IfThenStr(bool condition, const QString& trueText, const QString& falseText) {
  return condition ? trueText : falseText;
}

bool IsWriteProtected(const QString& fileName) {
  QByteArray path = NativeFileName(fileName);
  struct stat st {};
  // A file that cannot be examined, such as a missing one, counts as not protected.
  if (::stat(path.constData(), &st) != 0) return false;
  return !(st.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0;
}

bool ForceDeleteFile(const QString& fileName) {
  QByteArray path = NativeFileName(fileName);
  struct stat st {};
  // lstat looks at a link itself, not at its target; a file that is already gone counts as
  // deleted.
  if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
  bool cleared = false;
  // Only a regular file without the owner write bit gets it added; cleared remembers this so the
  // old mode can be put back when the unlink fails.
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) cleared = ::chmod(path.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
  if (::unlink(path.constData()) == 0) return true;
  if (cleared) ::chmod(path.constData(), st.st_mode & 07777);
  return false;
}

bool CopyFileReplacing(const QString& source, const QString& dest) {
  if (source.isEmpty() || dest.isEmpty()) return false;
  return bool(safe_files::CopyFileReplacing(NativeFileName(source).toStdString(),
                                            NativeFileName(dest).toStdString()));
}

QString CopyToTemporaryFile(const QString& source, const QString& dest) {
  int error = 0;
  const std::string temp = safe_files::CopyToTemporaryFile(NativeFileName(source).toStdString(),
                                                           NativeFileName(dest).toStdString(), error);
  if (temp.empty()) {
    // The copy reports failure through its out parameter; the code moves it into errno for the
    // caller.
    errno = error;
    return QString();
  }
  return FileNameText(QByteArray::fromStdString(temp));
}

bool ReplaceFileContents(const QString& fileName, const QByteArray& bytes) {
  if (fileName.isEmpty()) return false;
  return bool(safe_files::ReplaceFileAtomically(NativeFileName(fileName).toStdString(),
                                                std::string_view(bytes.constData(), size_t(bytes.size()))));
}

// Each call builds a fresh TIniFile with the Utf8 text rule, so every read or write goes to the
// disk.
QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& defaultValue) {
  return TIniFile(fileName).ReadString(section, ident, defaultValue);
}

void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value) {
  TIniFile ini(fileName);
  ini.WriteString(section, ident, value);
}

QString TrimSpaces(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b] == u' ') ++b;
  while (e > b && s[e - 1] == u' ') --e;
  return s.mid(b, e - b);
}

bool PlatformStrToInt(const QString& s, int& value) {
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n && s[i] == u' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  bool hex = false;
  // A sign may come before the hex marker: "-$10" reads as -16 and "$10" as 16; "0x" alone has no
  // digits left and fails at the next check.
  if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;
  quint64 acc = 0;
  for (; i < n; ++i) {
    char16_t c = s[i].unicode();
    int digit;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else return false;
    acc = acc * (hex ? 16 : 10) + quint64(digit);
    // Checked after every digit, so acc stays within 32 bits and the 64-bit multiply cannot
    // overflow.
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal covers all 32 bits, as the platform reads it.
    quint32 bits = quint32(acc);
    // Negation wraps in 32 bits: "$FFFFFFFF" gives -1, and "-$1" gives the bits 0xFFFFFFFF, also
    // -1.
    if (negative) bits = quint32(0) - bits;
    value = qint32(bits);
    return true;
  }
  if (negative) {
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (acc > 2147483648ull) return false;
    value = int(-qint64(acc));
  } else {
    if (acc > 2147483647ull) return false;
    value = int(acc);
  }
  return true;
}

bool TryStrToIntTrimmed(const QString& s, int& value) { return PlatformStrToInt(TrimSpaces(s), value); }

int StrToIntDefTrimmed(const QString& s, int defaultValue) {
  int value = 0;
  return TryStrToIntTrimmed(s, value) ? value : defaultValue;
}
