#include "platform/shell/shell_clipboard.h"

#include "base/file_name_text.h"

#include <QMimeData>

#include <unistd.h>

namespace {

// The bytes a file URI's path may carry as they are; every other byte is
// written "%XX", as the desktops' file managers write a name that is no
// UTF-8 (a Latin-1 "\xfc" becomes "%FC"), so that the URI says the bytes.
bool KeptInUri(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         QByteArrayView("-._~/!$&'()*+,;=:@").contains(char(c));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsOwnHost(QByteArrayView Host) {
  if (Host.isEmpty() || Host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 && Host.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

QByteArray FileUri(const QString& Path) {
  QByteArray uri = "file://";
  for (const char c : NativeFileName(Path)) {
    const auto u = static_cast<unsigned char>(c);
    if (KeptInUri(u)) {
      uri += c;
    } else {
      uri += '%';
      uri += "0123456789ABCDEF"[u >> 4];
      uri += "0123456789ABCDEF"[u & 15];
    }
  }
  return uri;
}

// The local path a "file:" URI names ("file:///p", "file://localhost/p",
// "file://<this host>/p", "file:/p"), its "%XX" turned back into the bytes
// they stand for; empty for anything else.
QString LocalPathOfUri(QByteArrayView Uri) {
  Uri = Uri.trimmed();
  if (Uri.size() < 6 || QByteArrayView(Uri.first(5)).compare("file:", Qt::CaseInsensitive) != 0) return {};
  QByteArrayView rest = Uri.sliced(5);
  if (rest.startsWith("//")) {
    rest = rest.sliced(2);
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0 || !IsOwnHost(rest.first(slash))) return {};
    rest = rest.sliced(slash);
  }
  if (!rest.startsWith('/')) return {};
  const qsizetype end = rest.indexOf('#') >= 0 ? rest.indexOf('#') : rest.indexOf('?');
  if (end >= 0) rest = rest.first(end);
  QByteArray bytes;
  for (qsizetype i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      bytes += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      i += 2;
    } else {
      bytes += rest[i];
    }
  }
  if (bytes.contains('\0')) return {};
  while (bytes.size() > 1 && bytes.endsWith('/')) bytes.chop(1);
  return FileNameText(bytes);
}

// The local files of a URI list, one URI a line, "#" lines being comments.
QStringList LocalPathsOfUriList(const QByteArray& List, qsizetype From = 0) {
  QStringList paths;
  const QList<QByteArray> lines = List.split('\n');
  for (qsizetype i = From; i < lines.size(); ++i) {
    if (lines[i].startsWith('#')) continue;
    const QString path = LocalPathOfUri(lines[i]);
    if (!path.isEmpty()) paths << path;
  }
  return paths;
}

}  // namespace

QStringList fileClipboardFormats() {
  return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
          QStringLiteral("application/x-kde-cutselection")};
}

QMimeData* makeFileClipboardData(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  // The URIs are written here, not by QUrl, which would spell a name of
  // other bytes than UTF-8 with U+FFFD and so name no file.
  QByteArray uriList;
  QByteArray gnome = cut ? "cut" : "copy";
  for (const QString& path : paths) {
    const QByteArray uri = FileUri(path);
    uriList += uri + "\r\n";
    gnome += '\n' + uri;
  }
  data->setData(QStringLiteral("text/uri-list"), uriList);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? "1" : "0");
  data->setText(paths.join(QLatin1Char('\n')));
  return data;
}

bool readFileClipboardData(const QMimeData* data, QStringList* paths, bool* cut) {
  paths->clear();
  *cut = false;
  if (!data) return false;
  const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
  if (!gnome.isEmpty()) {
    *cut = gnome.left(gnome.indexOf('\n')).trimmed() == "cut";
    *paths = LocalPathsOfUriList(gnome, 1);
  }
  if (paths->isEmpty()) {
    GetDroppedFileNames(data, *paths);
    *cut = data->data(QStringLiteral("application/x-kde-cutselection")).trimmed() == "1";
  }
  return !paths->isEmpty();
}

void GetDroppedFileNames(const QMimeData* DataObject, QStringList& List) {
  List.clear();
  if (!DataObject || !DataObject->hasFormat(QStringLiteral("text/uri-list"))) return;
  List = LocalPathsOfUriList(DataObject->data(QStringLiteral("text/uri-list")));
}
