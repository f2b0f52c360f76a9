// GIO before Qt: its headers use words that Qt defines as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "desktop_entry_launcher.h"

#include <QFile>

namespace {

GDesktopAppInfo* LoadEntry(const QString& DesktopFile) {
  if (DesktopFile.isEmpty()) return nullptr;
  return g_desktop_app_info_new_from_filename(QFile::encodeName(DesktopFile).constData());
}

}  // namespace

QString DesktopEntryName(const QString& DesktopFile) {
  GDesktopAppInfo* info = LoadEntry(DesktopFile);
  if (!info) return {};
  QString name;
  if (!g_desktop_app_info_get_is_hidden(info)) name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info)));
  g_object_unref(info);
  return name;
}

bool LaunchDesktopEntry(const QString& DesktopFile, const QStringList& Files, QString* Error) {
  GDesktopAppInfo* info = LoadEntry(DesktopFile);
  if (!info) {
    if (Error) *Error = QStringLiteral("kein gültiger Programmeintrag");
    return false;
  }
  GList* files = nullptr;
  for (const QString& path : Files) files = g_list_append(files, g_file_new_for_path(QFile::encodeName(path).constData()));
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(G_APP_INFO(info), files, nullptr, &error);
  g_list_free_full(files, g_object_unref);
  g_object_unref(info);
  if (!launched) {
    if (Error) *Error = error ? QString::fromUtf8(error->message) : QString();
    if (error) g_error_free(error);
    return false;
  }
  return true;
}
