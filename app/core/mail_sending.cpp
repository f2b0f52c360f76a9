/*
 * Makes the mail copies of selected photos and starts a mail program with them.
 * ReserveMailCopyName claims a free name by exclusive creates, and MakeMailCopies fills each name
 * with a byte copy or a scaled copy. MailSelection ties the steps together in order: it checks the
 * settings, makes the copies, installs the send-to script when needed, checks for xdg-email and
 * starts the launcher. Every error ends in fail, which throws Exception with a German message;
 * MailStartFailureText words a failed start.
 */
#include "app/core/mail_sending.h"

#include "app/core/photo_errors.h"
#include "app/core/program_folders.h"
#include "app/core/photo_names.h"
#include "app/core/photo_pipeline.h"
#include "app/core/settings_store.h"
#include "base/safe_files.h"
#include "components/ini_file.h"
#include "components/kl_utils.h"
#include "imaging/core/errors.h"
#include "imaging/core/helpers.h"
#include "platform/launch/desktop_entry_launcher.h"

#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include "base/file_name_text.h"

namespace {

// Marked noreturn so that non-void functions such as createExclusive and ReserveMailCopyName can
// end on this call.
[[noreturn]] void fail(const QString& message) { throw Exception(message.toUtf8().toStdString()); }

// Creates Path exclusively (never through a link); true when made, false
// when something of that name exists; other errors throw.
bool createExclusive(const QString& path) {
  // With O_CREAT and O_EXCL any existing entry gives EEXIST, a dangling link included, so nothing
  // existing is ever opened; mode 0600 keeps the file to its owner.
  const int fd = ::open(NativeFileName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // Only a taken name lets the caller try the next number; any other error would recur for every
  // name, so it throws.
  if (errno == EEXIST) return false;
  fail(QStringLiteral("Die temporäre Datei %1 konnte nicht angelegt werden: %2")
           .arg(path, QString::fromStdString(safe_files::FileErrorText(errno))));
}

// The photo copied byte for byte; an empty copy would be mailed as if it
// were the photo, so a failure throws.
void copyUnchanged(const QString& source, const QString& target, TBusyIndicator* busy = nullptr) {
  bool copied = false;
  {
    // The busy scope ends with the copy, before a failure is thrown.
    TBusyScope scope(busy);
    copied = CopyFileReplacing(source, target);
  }
  if (!copied) fail(QStringLiteral("Die Datei %1 konnte nicht nach %2 kopiert werden.").arg(source, target));
}

bool existsOrLink(const QString& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link also counts as existing.
  return ::lstat(NativeFileName(path).constData(), &st) == 0;
}

}  // namespace

// Each key falls back to the default of a fresh TMailSettings.
TMailSettings ReadMailSettings(const TIniFile& Ini) {
  TMailSettings s;
  s.SimpleEMailClient = Ini.ReadBool(kOptionsSection, mail_keys::SimpleEMailClient, s.SimpleEMailClient);
  s.MailClientPath = Ini.ReadString(kOptionsSection, mail_keys::MailClientPath, s.MailClientPath);
  s.SendToEMailClient = Ini.ReadString(kOptionsSection, mail_keys::SendToEMailClient, s.SendToEMailClient);
  s.EMailSize = Ini.ReadInteger(kOptionsSection, mail_keys::EMailSize, s.EMailSize);
  return s;
}

int MailLongerSide(int EMailSize) {
  static constexpr int kSides[] = {0, 320, 640, 800, 1024};
  // The value indexes the table, e.g. 2 gives 640; -1 or 5 give 0, the unchanged copy.
  return EMailSize >= 0 && EMailSize <= 4 ? kSides[EMailSize] : 0;
}

TMailCopySize MailCopySize(int Width, int Height, int LongerSide) {
  // A very long strip would round its short side to 0; it keeps one pixel.
  auto other = [LongerSide](int side, int longer) {
    // For 3000 x 2000 to 640: 2000 x (640 / 3000) = 426.67, which nearbyint rounds to 427 under
    // the default rounding mode, where halves go to the even neighbour.
    const double v = std::nearbyint(double(side) * (double(LongerSide) / double(longer)));
    // The clamp gives e.g. 10000 x 10 to 320 a height of 1 instead of 0.32 rounded to 0.
    return static_cast<int>(std::clamp(v, 1.0, double(LongerSide)));
  };
  if (Width <= 0 || Height <= 0) return {0, 0};
  // A copy is never larger than the photo.
  if (std::max(Width, Height) <= LongerSide) return {Width, Height};
  // Only a strictly taller photo keys on its height; a square one takes the last branch, giving
  // LongerSide x LongerSide.
  if (Width < Height) return {other(Width, Height), LongerSide};
  return {LongerSide, other(Height, Width)};
}

QStringList ScalePhotoFile(const QString& SourceFile, const QString& DestFile, int LongerSide) {
  TPhotoJob job;
  job.Source = SourceFile;
  job.Target = DestFile;
  // The pipeline calls this with the source's width and height, and the step returns the target
  // size through TW and TH.
  job.Steps = {ScaleStep([LongerSide](int W, int H, int& TW, int& TH) {
    const TMailCopySize s = MailCopySize(W, H, LongerSide);
    TW = s.Width;
    TH = s.Height;
  })};
  job.Action = TPhotoAction::Scale;
  // A photo that already fits goes as it is: writing it again would only
  // lose quality.
  job.CopyWhenSizeKept = true;
  const TPhotoResult result = RunPhotoJob(job);
  // When the pipeline reports the size kept, it has written nothing, so the byte copy runs
  // instead, inside RunPhotoStep for the Scale action.
  if (result.SizeKept) RunPhotoStep(TPhotoAction::Scale, SourceFile, [&] { copyUnchanged(SourceFile, DestFile); });
  return result.Notes;
}

QString MailTempFolder() { return FileNameText(PrivateTempFolder().c_str()); }

QString ReserveMailCopyName(const QString& Folder, const QString& Extension) {
  // As many names as the system's temporary-file function tries.
  constexpr int kMaxNames = 0x10000;
  for (int n = 0; n < kMaxNames; ++n) {
    const QString base = JoinPath(Folder, MailCopyBaseName(n));
    const QString reserved = base + QStringLiteral(".TMP");
    // The .TMP file claims the number first; a number whose .TMP already exists is skipped.
    if (!createExclusive(reserved)) continue;
    // With no extension, or .TMP itself, the reservation is the target; creating it a second time
    // would fail with EEXIST.
    if (Extension.isEmpty() || Extension == QStringLiteral(".TMP")) return reserved;
    const QString target = base + Extension;
    // On success both the .TMP and the target stay: the .TMP keeps the number taken.
    if (createExclusive(target)) return target;
    // Someone's file has that name: it stays, and so does nothing of ours.
    QFile::remove(reserved);
  }
  // Reached only when all 65536 numbers were taken or passed over.
  fail(QStringLiteral("Im temporären Ordner %1 ist kein Dateiname mehr frei.").arg(Folder));
}

QStringList MakeMailCopies(const QStringList& SelectedPaths, const TMailSettings& Settings,
                           const QString& Folder, TBusyIndicator* Busy, TCommandMessageLog* Messages) {
  QStringList copies;
  for (const QString& path : SelectedPaths) {
    // The extension keeps its letter case, so "IMG.JPG" gives a copy ending ".JPG"; a name without
    // a dot gets the .TMP name itself.
    const QString target = ReserveMailCopyName(Folder, FileExtensionOf(QFileInfo(path).fileName()));
    const int side = MailLongerSide(Settings.EMailSize);
    if (side == 0) {
      copyUnchanged(path, target, Busy);
    } else {
      // A scaled copy's notes go to Messages when one is given and are dropped otherwise.
      const QStringList notes = ScalePhotoFile(path, target, side);
      if (Messages)
        for (const QString& note : notes) Messages->AddMessage(note);
    }
    // A path is appended only after its copy succeeded; a throw leaves earlier copies in Folder.
    copies << target;
  }
  return copies;
}

QString MailSendToFolderPath() {
  QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored as if it were unset.
  if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(data + QStringLiteral("/norbel/SendTo"));
}

QString GetMailClientPath(const TMailSettings& Settings, const QString& SendToFolder) {
  // The stored path is used as it is, even when empty; MailSelection refuses an empty one.
  if (Settings.SimpleEMailClient) return Settings.MailClientPath;
  return JoinPath(SendToFolder, Settings.SendToEMailClient);
}

QByteArray MailSendToScript() {
  // The loop runs over the arguments as given at its start. Each pass appends "--attach f" and
  // shifts off the original, so "a b" ends as "--attach a --attach b". Through exec, xdg-email's
  // exit status becomes the script's.
  return QByteArrayLiteral(
      "#!/bin/sh\n"
      "# norbelPixaLume: E-Mail-Empf\xc3\xa4nger\n"
      "# Opens one new mail in the desktop's mail program with every file\n"
      "# given as an attachment.\n"
      "for f in \"$@\"; do\n"
      "  set -- \"$@\" --attach \"$f\"\n"
      "  shift\n"
      "done\n"
      "exec xdg-email \"$@\"\n");
}

bool EnsureMailSendToEntry(const QString& Program, const QString& SendToFolder) {
  // Anything already there, a link included, is kept and used as it is.
  if (existsOrLink(Program)) return true;
  // Only our own entry's path is ever created; another missing entry is left missing.
  if (QDir::cleanPath(Program) != QDir::cleanPath(JoinPath(SendToFolder, kMailSendToEntry))) return false;
  if (!QDir().mkpath(SendToFolder)) return false;
  const QByteArray native = NativeFileName(Program);
  // O_EXCL with O_NOFOLLOW never writes through an existing name. The file is made 0700 while it
  // is written, and fchmod sets 0755 regardless of the umask.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return existsOrLink(Program);  // made by someone else meanwhile: theirs stays
  const QByteArray text = MailSendToScript();
  // A short write counts as a failure.
  bool ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
  // fchmod and close run even after a failed write, so the descriptor is always closed.
  ok = ::fchmod(fd, 0755) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(native.constData());  // ours, and only half written
    return false;
  }
  return true;
}

bool TProcessLauncher::StartDetached(const QString& Program, const QStringList& Arguments) {
  // A desktop entry starts as "Senden an" starts it, with the copies handed
  // to its Exec line.
  if (Program.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
    return LaunchDesktopEntry(Program, Arguments, nullptr, OnFailure);
  return StartWatchedProgram(Program, Arguments, OnFailure);
}

QString MailProgramEndText(bool SimpleEMailClient, const TProgramEnd& End) {
  // Our entry is recognised by its file name alone, not by its folder.
  const bool ourEntry = !SimpleEMailClient && QFileInfo(End.Program).fileName() == kMailSendToEntry;
  // Status 3 counts only for a normal exit; a signal-ended run takes the general text.
  if (ourEntry && End.Signal == 0 && End.ExitCode == 3)
    return QStringLiteral(
               "Es wurde keine E-Mail angelegt: Auf diesem Rechner ist kein Mailprogramm eingerichtet (xdg-email, "
               "gestartet vom Senden-an-Eintrag %1, endete mit Status 3). Richten Sie in den Einstellungen des "
               "Desktops ein Standard-Mailprogramm ein (etwa Thunderbird oder Evolution) oder wählen Sie in den "
               "Optionen auf der Seite \"Mailversand\" ein Mailprogramm.")
        .arg(End.Program);
  QString text = (SimpleEMailClient ? QStringLiteral("Das Mailprogramm %1 ") : QStringLiteral("Der Senden-an-Eintrag %1 "))
                     .arg(End.Program) +
                 ProgramEndText(End);
  // Exit meanings are looked up only for our script, whose status is xdg-email's; an empty meaning
  // adds nothing.
  const QString meaning = ourEntry ? XdgUtilsExitMeaning(QStringLiteral("xdg-email"), End.ExitCode) : QString();
  if (!meaning.isEmpty()) text += QStringLiteral(": xdg-email meldet, ") + meaning;
  return text + QStringLiteral(". Es wurde wohl keine E-Mail angelegt; prüfen Sie das Mailprogramm auf der Seite "
                               "\"Mailversand\" der Optionen.");
}

namespace mail_texts {
const char* const NoSendToEntry =
    "Für den Mailversand ist kein Eintrag aus \"Senden an\" gewählt. Wählen Sie in den Optionen auf der Seite "
    "\"Mailversand\" das Mailprogramm aus und wiederholen Sie dann die Aktion.";
}  // namespace mail_texts

QStringList MailSelection(const QStringList& SelectedPaths, const TMailSettings& Settings, const QString& Folder,
                          const QString& SendToFolder, TMailLauncher& Launcher, TBusyIndicator* Busy,
                          TCommandMessageLog* Messages) {
  // An empty selection returns an empty list before anything is made or started.
  if (SelectedPaths.isEmpty()) return {};
  // Without a send-to entry there is nothing to start: say so before any copy is made.
  if (!Settings.SimpleEMailClient && Settings.SendToEMailClient.trimmed().isEmpty())
    fail(QString::fromUtf8(mail_texts::NoSendToEntry));
  const QStringList copies = MakeMailCopies(SelectedPaths, Settings, Folder, Busy, Messages);
  const QString program = GetMailClientPath(Settings, SendToFolder);
  // The result is ignored; a missing entry is caught by the start and worded by
  // MailStartFailureText.
  if (!Settings.SimpleEMailClient) EnsureMailSendToEntry(program, SendToFolder);
  // Our send-to script hands over to xdg-email; without it the script would
  // start and fail where nobody sees it.
  const bool ourScript = !Settings.SimpleEMailClient &&
                         QDir::cleanPath(program) == QDir::cleanPath(JoinPath(SendToFolder, kMailSendToEntry));
  // The checks short-circuit in order: an empty program, then our script without xdg-email; only
  // then is the launcher called. On any failure the copies stay in Folder for the clean-up.
  if (program.isEmpty() || (ourScript && QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()) ||
      !Launcher.StartDetached(program, copies))
    fail(MailStartFailureText(program, Settings.SimpleEMailClient));
  return copies;
}

// The reasons are tested in a fixed order, and the first that applies is given.
QString MailStartFailureText(const QString& Program, bool SimpleEMailClient) {
  const QString what = SimpleEMailClient
                           ? QStringLiteral("Das Mailprogramm %1").arg(Program)
                           : QStringLiteral("Der Senden-an-Eintrag %1").arg(Program);
  QString why;
  const QFileInfo info(Program);
  // An empty Program returns its own text, before the file checks.
  if (Program.isEmpty())
    return QStringLiteral("Es ist kein Mailprogramm eingestellt.");
  // A dangling link exists here, so it goes on to the later checks.
  if (!existsOrLink(Program))
    why = QStringLiteral("die Datei gibt es nicht.");
  else if (info.isDir())
    why = QStringLiteral("das ist ein Verzeichnis.");
  else if (Program.endsWith(QStringLiteral(".desktop"), Qt::CaseInsensitive))
    why = QStringLiteral("der Eintrag lässt sich nicht starten.");
  else if (!info.isExecutable())
    why = QStringLiteral("die Datei ist nicht ausführbar.");
  else if (!SimpleEMailClient && QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
    why = QStringLiteral("das Programm xdg-email ist nicht installiert (Paket xdg-utils).");
  else
    why = QStringLiteral("das System hat den Start abgelehnt.");
  return what + QStringLiteral(" konnte nicht gestartet werden: ") + why;
}
