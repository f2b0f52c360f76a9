// Fixture helpers shared by the shell tests: photos made at run time.
#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/shell/shell_file_model.h"

namespace shell_test {

// The application's photo filter: folders refused, files by lower-cased extension.
inline bool photoFilter(const ShellEnumItem& item) {
  if (item.isFolder) return false;
  const int dot = item.name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  // The extension runs from the last dot and is lower-cased, so "a.tar.JPG" gives ".jpg" and is
  // taken, while a name with no dot was refused above.
  const QString ext = item.name.mid(dot).toLower();
  for (const char* e : {".jpg", ".jpeg", ".png", ".bmp", ".pcx"})
    if (ext == QLatin1String(e)) return true;
  return false;
}

inline QString makeImage(const QString& dir, const QString& name, QSize size, QColor color,
                         const char* format = nullptr) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(color);
  const QString path = dir + QLatin1Char('/') + name;
  // A null format lets Qt choose one by the suffix; EXPECT, not ASSERT, records a failed save with
  // its path and still returns the path.
  EXPECT_TRUE(image.save(path, format)) << path.toStdString();
  return path;
}

inline void touch(const QString& path, const QByteArray& bytes = "x") {
  QFile f(path);
  // On a failed open ASSERT leaves the function before anything is written.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

template <typename F>
bool waitFor(F condition, int ms = 10000) {
  // Events are processed while polling; false once ms pass without the condition holding.
  return QTest::qWaitFor(condition, ms);
}

}  // namespace shell_test
