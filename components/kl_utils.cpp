#include "kl_utils.h"

#include "ini_file.h"

#include <QByteArray>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QChar PathDelimiter = u'/';

namespace {
char16_t AsciiUpper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

bool MatchesAt(const QString& s, qsizetype at, const QString& find) {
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
  if (s.size() > width) return width <= 0 ? QString() : s.right(width);
  return QString(width - s.size(), padChar) + s;
}

QString LeftChars(const QString& s, int count) { return count <= 0 ? QString() : s.left(count); }
QString RightChars(const QString& s, int count) { return count <= 0 ? QString() : s.right(count); }

QString CopyToEnd(const QString& s, int index) {
  if (index < 1) index = 1;
  return index > s.size() ? QString() : s.mid(index - 1);
}

QString RepeatChar(QChar ch, int count) { return count <= 0 ? QString() : QString(count, ch); }

QString IfThenStr(bool condition, const QString& trueText, const QString& falseText) {
  return condition ? trueText : falseText;
}

bool IsWriteProtected(const QString& fileName) {
  QByteArray path = QFile::encodeName(fileName);
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return false;
  return !(st.st_mode & S_IWUSR) || ::access(path.constData(), W_OK) != 0;
}

bool ForceDeleteFile(const QString& fileName) {
  QByteArray path = QFile::encodeName(fileName);
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return errno == ENOENT;
  bool cleared = false;
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) cleared = ::chmod(path.constData(), (st.st_mode & 07777) | S_IWUSR) == 0;
  if (::unlink(path.constData()) == 0) return true;
  if (cleared) ::chmod(path.constData(), st.st_mode & 07777);
  return false;
}

namespace {
bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size_t(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Writes all of source (already stat'ed as src) into a new hidden file
// beside dest, flushed, with the source's last-write time and the bits mode
// (less the umask when applyUmask). Returns the temporary file's name, or an
// empty one with errno set and nothing left behind.
QByteArray WriteTemporaryCopy(const QByteArray& source, const struct stat& src, const QByteArray& dest, mode_t mode,
                              bool applyUmask) {
  int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return QByteArray();

  QString destName = QFile::decodeName(dest);
  QFileInfo destInfo(destName);
  QString folder = destInfo.path();
  int out = -1;
  QByteArray temp;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = QFile::encodeName(folder + QStringLiteral("/.") + destInfo.fileName() + QStringLiteral(".copy-") +
                             QString::number(QRandomGenerator::global()->generate(), 36));
    // Owner may write the temporary file; its final bits are set below.
    out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR | S_IRUSR);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return QByteArray();
  }
  bool ok = true;
  int error = 0;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      error = errno;
    }
    if (n <= 0) break;
    if (!WriteAll(out, buffer, n)) {
      ok = false;
      error = errno;
      break;
    }
  }
  ::close(in);
  auto step = [&](bool done) {
    if (!done && ok) {
      ok = false;
      error = errno;
    }
  };
  if (ok) step(::fsync(out) == 0);
  if (ok && !applyUmask) step(::fchmod(out, mode) == 0);
  if (ok && applyUmask) {
    // open() applied the umask; drop the owner bits we added for writing unless the source had them.
    struct stat t {};
    if (::fstat(out, &t) == 0) step(::fchmod(out, t.st_mode & (mode | ~mode_t(S_IWUSR | S_IRUSR)) & 07777) == 0);
  }
  if (ok) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1] = src.st_mtim;
    step(::futimens(out, times) == 0);
  }
  step(::close(out) == 0);
  if (!ok) {
    ::unlink(temp.constData());
    errno = error;
    return QByteArray();
  }
  return temp;
}

bool CopyInto(const QByteArray& source, const QByteArray& dest) {
  struct stat src {};
  if (::stat(source.constData(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  struct stat dst {};
  bool destExists = ::stat(dest.constData(), &dst) == 0;
  if (destExists) {
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;  // onto itself
    if (!S_ISREG(dst.st_mode) || !(dst.st_mode & S_IWUSR) || ::access(dest.constData(), W_OK) != 0) return false;
  }
  const mode_t mode = destExists ? (dst.st_mode & 07777) : (src.st_mode & 0777);
  const QByteArray temp = WriteTemporaryCopy(source, src, dest, mode, !destExists);
  if (temp.isEmpty()) return false;
  if (::rename(temp.constData(), dest.constData()) == 0) return true;
  ::unlink(temp.constData());
  return false;
}
}  // namespace

bool CopyFileWithHourglass(const QString& source, const QString& dest) {
  THourglassCursor busy;
  if (source.isEmpty() || dest.isEmpty()) return false;
  return CopyInto(QFile::encodeName(source), QFile::encodeName(dest));
}

QString CopyToTemporaryFile(const QString& source, const QString& dest) {
  if (source.isEmpty() || dest.isEmpty()) {
    errno = EINVAL;
    return QString();
  }
  const QByteArray from = QFile::encodeName(source);
  struct stat src {};
  if (::stat(from.constData(), &src) != 0) return QString();
  if (!S_ISREG(src.st_mode)) {
    errno = S_ISDIR(src.st_mode) ? EISDIR : EINVAL;
    return QString();
  }
  const QByteArray temp = WriteTemporaryCopy(from, src, QFile::encodeName(dest), src.st_mode & 0777, false);
  return temp.isEmpty() ? QString() : QFile::decodeName(temp);
}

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
    if (acc > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // Hexadecimal covers all 32 bits, as the platform reads it.
    quint32 bits = quint32(acc);
    if (negative) bits = quint32(0) - bits;
    value = qint32(bits);
    return true;
  }
  if (negative) {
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

THourglassCursor::THourglassCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    FActive = true;
  }
}

THourglassCursor::~THourglassCursor() {
  if (FActive) QGuiApplication::restoreOverrideCursor();
}
