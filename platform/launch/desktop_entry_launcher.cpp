// GIO before Qt: its headers use words that Qt defines as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/launch/desktop_entry_launcher.h"

#include "base/safe_files.h"

#include <QCollator>
#include <QFile>
#include "base/file_name_text.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// GIO's reason in German: a failed start is an errno value of the system.
QString LaunchErrorText(const GError* error) {
  // A null error yields an empty text, so the caller's Error ends up empty rather than holding the
  // generic line.
  if (!error) return {};
  // Spawn failures become their errno so the wording matches the file errors of safe_files; a
  // spawn code not listed falls through to the generic line.
  if (error->domain == G_SPAWN_ERROR) {
    int code = 0;
    switch (error->code) {
      case G_SPAWN_ERROR_ACCES: code = EACCES; break;
      case G_SPAWN_ERROR_PERM: code = EPERM; break;
      case G_SPAWN_ERROR_TOO_BIG: code = E2BIG; break;
      case G_SPAWN_ERROR_NOEXEC: code = ENOEXEC; break;
      case G_SPAWN_ERROR_NAMETOOLONG: code = ENAMETOOLONG; break;
      case G_SPAWN_ERROR_NOENT: code = ENOENT; break;
      case G_SPAWN_ERROR_NOMEM: code = ENOMEM; break;
      case G_SPAWN_ERROR_NOTDIR: code = ENOTDIR; break;
      case G_SPAWN_ERROR_LOOP: code = ELOOP; break;
      case G_SPAWN_ERROR_TXTBUSY: code = ETXTBSY; break;
      case G_SPAWN_ERROR_IO: code = EIO; break;
      case G_SPAWN_ERROR_NFILE: code = ENFILE; break;
      case G_SPAWN_ERROR_MFILE: code = EMFILE; break;
      case G_SPAWN_ERROR_INVAL: code = EINVAL; break;
      case G_SPAWN_ERROR_ISDIR: code = EISDIR; break;
      case G_SPAWN_ERROR_LIBBAD: code = ELIBBAD; break;
      default: break;
    }
    if (code != 0) return QString::fromStdString(safe_files::FileErrorText(code));
  }
  // A missing program or file reported this way gets the ENOENT text.
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_NOT_FOUND)
    return QString::fromStdString(safe_files::FileErrorText(ENOENT));
  return QStringLiteral("das Programm ließ sich nicht starten");
}

// Returns a new reference the caller must unref, or null for an empty path or a file GIO cannot
// load as a desktop entry.
GDesktopAppInfo* LoadEntry(const QString& DesktopFile) {
  if (DesktopFile.isEmpty()) return nullptr;
  return g_desktop_app_info_new_from_filename(NativeFileName(DesktopFile).constData());
}

// Callback data for WatchLaunched; it lives on Launch's stack and is passed to GIO for that one
// launch call.
struct TLaunchWatch {
  QString Program;
  TProgramFailureHandler OnFailure;
};

// Runs for each process the entry starts; each pid gets its own watch with a copy of OnFailure, so
// an entry that starts several processes can report several failures.
void WatchLaunched(GDesktopAppInfo*, GPid pid, gpointer data) {
  const auto* watch = static_cast<const TLaunchWatch*>(data);
  WatchChildProcess(qint64(pid), watch->Program, watch->OnFailure);
}

// Starts Info with Files; the programs it starts stay our children, so that
// their ends are seen (and they are reaped).
bool Launch(GDesktopAppInfo* Info, const QStringList& Files, QString* Error, TProgramFailureHandler OnFailure) {
  // Each path becomes a file URI through GFile; the list owns these strings until g_list_free_full
  // below.
  GList* uris = nullptr;
  for (const QString& path : Files) {
    GFile* file = g_file_new_for_path(NativeFileName(path).constData());
    uris = g_list_append(uris, g_file_get_uri(file));
    g_object_unref(file);
  }
  // The entry's name, not a path, becomes TProgramEnd::Program in failure messages.
  TLaunchWatch watch{QString::fromUtf8(g_app_info_get_name(G_APP_INFO(Info))), std::move(OnFailure)};
  GError* error = nullptr;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves reaping and the exit status to the watch; G_SPAWN_SEARCH_PATH
  // lets a bare Exec name be found on PATH.
  const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
      Info, uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
      &WatchLaunched, &watch, &error);
  g_list_free_full(uris, g_free);
  if (!launched) {
    if (Error) *Error = LaunchErrorText(error);
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace

// An entry GIO loads but marks as hidden also yields an empty name, which ListSendToTargets treats
// as not startable.
QString DesktopEntryName(const QString& DesktopFile) {
  GDesktopAppInfo* info = LoadEntry(DesktopFile);
  if (!info) return {};
  QString name;
  if (!g_desktop_app_info_get_is_hidden(info)) name = QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info)));
  g_object_unref(info);
  return name;
}

bool LaunchDesktopEntry(const QString& DesktopFile, const QStringList& Files, QString* Error,
                        TProgramFailureHandler OnFailure) {
  GDesktopAppInfo* info = LoadEntry(DesktopFile);
  if (!info) {
    if (Error) *Error = QStringLiteral("kein gültiger Programmeintrag");
    return false;
  }
  const bool launched = Launch(info, Files, Error, std::move(OnFailure));
  g_object_unref(info);
  return launched;
}

QList<TDesktopProgram> DesktopProgramsForFile(const QString& File) {
  QList<TDesktopProgram> programs;
  // An unreadable file, or one whose content type cannot be found, gives an empty list.
  GFile* file = g_file_new_for_path(NativeFileName(File).constData());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr,
                                      nullptr);
  g_object_unref(file);
  if (!info) return programs;
  const char* type = g_file_info_get_content_type(info);
  if (!type) {
    g_object_unref(info);
    return programs;
  }
  // The default program (a choice of mimeapps.list counts even where no
  // entry's MimeType names the type), then every program for the type.
  GList* all = g_app_info_get_all_for_type(type);
  // The default's reference joins the list and is released with it; when it also appears later in
  // all, the duplicate check below keeps only this first copy.
  GAppInfo* chosen = g_app_info_get_default_for_type(type, FALSE);
  if (chosen) all = g_list_prepend(all, chosen);
  for (GList* l = all; l; l = l->next) {
    GAppInfo* app = G_APP_INFO(l->data);
    // Only desktop entries start as our watched children.
    if (!G_IS_DESKTOP_APP_INFO(app) || !g_app_info_get_id(app)) continue;
    TDesktopProgram p;
    p.Id = QString::fromUtf8(g_app_info_get_id(app));
    // Linear duplicate check by id; the first occurrence wins, so the prepended default keeps its
    // flag.
    if (std::any_of(programs.begin(), programs.end(), [&](const TDesktopProgram& q) { return q.Id == p.Id; }))
      continue;
    p.Name = QString::fromUtf8(g_app_info_get_name(app));
    if (GIcon* icon = g_app_info_get_icon(app); icon && G_IS_THEMED_ICON(icon)) {
      const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
      if (names && names[0]) p.IconName = QString::fromUtf8(names[0]);
    }
    // Only the head of the list is the default, and only when one was prepended; without chosen,
    // the head is just the first program for the type.
    p.IsDefault = chosen && l == all;
    programs << p;
  }
  g_list_free_full(all, g_object_unref);
  g_object_unref(info);
  // Stable sort: the default first, then names in the locale's collation; equal names keep GIO's
  // order.
  QCollator collator;
  std::stable_sort(programs.begin(), programs.end(), [&](const TDesktopProgram& a, const TDesktopProgram& b) {
    if (a.IsDefault != b.IsDefault) return a.IsDefault;
    return collator.compare(a.Name, b.Name) < 0;
  });
  return programs;
}

bool LaunchDesktopProgram(const QString& Id, const QStringList& Files, QString* Error,
                          TProgramFailureHandler OnFailure) {
  // Looks the id up among the installed desktop entries; null when no entry with that id exists
  // any more.
  GDesktopAppInfo* info = g_desktop_app_info_new(Id.toUtf8().constData());
  if (!info) {
    if (Error) *Error = QStringLiteral("das Programm ist nicht mehr eingerichtet");
    return false;
  }
  const bool launched = Launch(info, Files, Error, std::move(OnFailure));
  g_object_unref(info);
  return launched;
}
