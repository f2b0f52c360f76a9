#include "platform/shell/shell_clipboard.h"

#include <QMimeData>
#include <QUrl>

QStringList fileClipboardFormats() {
  return {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files"),
          QStringLiteral("application/x-kde-cutselection")};
}

QMimeData* makeFileClipboardData(const QStringList& paths, bool cut) {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  QByteArray gnome = cut ? "cut" : "copy";
  QStringList plain;
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    gnome += '\n';
    gnome += url.toEncoded();
    plain << path;
  }
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  data->setData(QStringLiteral("application/x-kde-cutselection"), cut ? "1" : "0");
  data->setText(plain.join(QLatin1Char('\n')));
  return data;
}

bool readFileClipboardData(const QMimeData* data, QStringList* paths, bool* cut) {
  paths->clear();
  *cut = false;
  if (!data) return false;
  const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
  if (!gnome.isEmpty()) {
    const QList<QByteArray> lines = gnome.split('\n');
    *cut = lines.value(0).trimmed() == "cut";
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QUrl url = QUrl::fromEncoded(lines[i].trimmed());
      if (url.isLocalFile()) *paths << url.toLocalFile();
    }
  }
  if (paths->isEmpty() && data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) *paths << url.toLocalFile();
    *cut = data->data(QStringLiteral("application/x-kde-cutselection")).trimmed() == "1";
  }
  return !paths->isEmpty();
}

void GetDroppedFileNames(const QMimeData* DataObject, QStringList& List) {
  List.clear();
  if (!DataObject || !DataObject->hasUrls()) return;
  for (const QUrl& url : DataObject->urls())
    if (url.isLocalFile()) List << url.toLocalFile();
}
