// "Als E-Mail senden" without a window: the selected photos are copied,
// unchanged or scaled to a longer side, into temporary files "PXL..." of the
// program's private temporary folder, and the mail program is started with
// those copies, each path one argument. The window reads the settings,
// hands over the selected paths and a launcher; tests script the launcher.
//
//   TMailSettings s = ReadMailSettings(*IniFile);
//   TProcessLauncher launcher;
//   RunShowingErrors([&] { MailSelection(SelectedPaths(), s, MailTempFolder(), launcher); });
//
// An error (unknown extension when scaling, unreadable photo, copy that
// fails, mail program that cannot be started) raises an exception with a
// clear message; the copies made so far stay for the clean-up
// (DeleteTempMailCopies), and no mail program is started.
#pragma once

#include <QString>
#include <QStringList>

#include "app/core/command_seams.h"  // TBusyIndicator, TCommandMessageLog
#include "platform/launch/program_start.h"

class TIniFile;

// The keys of section "Options" that the options dialog's page
// "Mailversand" writes.
namespace mail_keys {
inline const QString SimpleEMailClient = QStringLiteral("SimpleEMailClient");
inline const QString MailClientPath = QStringLiteral("MailClientPath");
inline const QString SendToEMailClient = QStringLiteral("SendToEMailClient");
inline const QString EMailSize = QStringLiteral("EMailSize");
}  // namespace mail_keys

// The name of our own send-to entry, and the default of "SendToEMailClient".
inline const QString kMailSendToEntry = QStringLiteral("E-Mail-Empfänger");

struct TMailSettings {
  bool SimpleEMailClient = false;  // true: start MailClientPath; false: the send-to entry
  QString MailClientPath;
  QString SendToEMailClient = kMailSendToEntry;
  int EMailSize = 0;  // 0 unchanged, 1 320, 2 640, 3 800, 4 1024 pixels on the longer side
};

// Reads the four keys of section "Options"; missing keys give the defaults.
TMailSettings ReadMailSettings(const TIniFile& Ini);

// The longer side of a copy for an "EMailSize" value: 0 for 0 (unchanged),
// 320, 640, 800, 1024 for 1 to 4. Values outside 0..4 (only an edited
// settings file holds them) give 0: the photo goes unchanged.
int MailLongerSide(int EMailSize);

// The size of a copy whose longer side is LongerSide: a portrait photo
// (W < H) gets height LongerSide, any other width LongerSide; the other side
// is Round(side x (LongerSide / longer side)), the quotient in floating
// point, an exact half to the even neighbour (3000 x 2000 to 640 gives
// 640 x 427). A photo whose longer side is LongerSide or less keeps its size:
// a copy is never larger than the photo.
struct TMailCopySize {
  int Width = 0;
  int Height = 0;
};
TMailCopySize MailCopySize(int Width, int Height, int LongerSide);

// Writes a copy of SourceFile scaled to LongerSide into DestFile through
// the photo pipeline (fresh image objects of the source's class, the area
// average in the source's pixel format, its metadata carried). A photo that
// is no larger than LongerSide is copied byte for byte instead. Throws
// worded for the user on failure. Returns the notes for the message panel:
// a damaged photo's copy holds only its readable part.
QStringList ScalePhotoFile(const QString& SourceFile, const QString& DestFile, int LongerSide);

// The program's private temporary folder, where every copy is made. Unlike
// GetTempFolder it never falls back to another folder: when the private
// folder cannot be had it throws, so no "PXL" file lands where the clean-up
// does not look.
QString MailTempFolder();

// Reserves a new name in Folder: creates the empty file "<base>.TMP"
// exclusively and then, exclusively as well, the empty target
// "<base>" + Extension, base being MailCopyBaseName(n) (program_folders.h)
// (Extension with its dot, letter case kept; empty gives the .TMP name
// itself). A number whose target exists already is
// passed over. Returns the target's full path. Throws when no name can be had.
QString ReserveMailCopyName(const QString& Folder, const QString& Extension);

// Makes one copy per photo of SelectedPaths, in their order, in Folder:
// unchanged (byte for byte) or scaled by Settings.EMailSize. Returns the
// copies' full paths in the same order. Throws at the first photo that fails.
// Busy (when given) shows the busy cursor around each unchanged copy;
// Messages (when given) gets the notes of the scaled copies.
QStringList MakeMailCopies(const QStringList& SelectedPaths, const TMailSettings& Settings,
                           const QString& Folder, TBusyIndicator* Busy = nullptr,
                           TCommandMessageLog* Messages = nullptr);

// $XDG_DATA_HOME/norbel/SendTo (~/.local/share/norbel/SendTo when the
// variable is unset or not absolute), whether or not it exists.
QString MailSendToFolderPath();

// The program to start: MailClientPath as stored when SimpleEMailClient is
// set, else SendToFolder + "/" + SendToEMailClient. No quotes are added:
// the path is handed over as the program itself, never through a shell.
QString GetMailClientPath(const TMailSettings& Settings, const QString& SendToFolder);

// The text of our send-to entry: a shell script that hands every file given
// to xdg-email as one attachment ("--attach" file) of one new mail.
QByteArray MailSendToScript();

// Makes sure our send-to entry exists when it is the one to start: Program
// names kMailSendToEntry in SendToFolder and no file is there yet. Then the
// folder is made and the script written with mode 0755 by an exclusive
// create, so an existing file of that name (a different one of the user's
// included) is never overwritten. True when Program exists afterwards.
bool EnsureMailSendToEntry(const QString& Program, const QString& SendToFolder);

// Starts a program detached from ours.
class TMailLauncher {
 public:
  virtual ~TMailLauncher() = default;
  // Program is one path, Arguments are handed over one by one, as they are.
  // True when the program was started.
  virtual bool StartDetached(const QString& Program, const QStringList& Arguments) = 0;
};

// The launcher of the program: a watched start with an argument list
// (program_start.h). A ".desktop" entry of the send-to folder is no program
// of its own; it is started as the desktop starts it, Arguments handed to
// its Exec line. OnFailure runs when the started program ends in failure,
// as xdg-email does when no mail program is set up.
class TProcessLauncher : public TMailLauncher {
 public:
  bool StartDetached(const QString& Program, const QStringList& Arguments) override;
  TProgramFailureHandler OnFailure;
};

// Why no mail came of a started mail program or send-to entry, in German,
// naming it and what to set up: for our own entry, whose xdg-email ends
// with status 3 when the desktop has no mail program, that one is to be set
// up in the desktop's settings or chosen on the page "Mailversand".
QString MailProgramEndText(bool SimpleEMailClient, const TProgramEnd& End);

namespace mail_texts {
// The refusal when the send-to entry to start is empty (simple mail program off).
extern const char* const NoSendToEntry;
}  // namespace mail_texts

// The command: with nothing selected nothing is made or started. With the
// simple mail program off and no send-to entry chosen it throws
// mail_texts::NoSendToEntry before any copy is made. Otherwise
// the copies are made in Folder (MakeMailCopies), our send-to entry is
// installed when it is the one to start and missing (EnsureMailSendToEntry),
// and the program of GetMailClientPath is started with one argument per
// copy. Returns the copies. Throws on failure, also when the program cannot
// be started (MailStartFailureText), and before the start when our send-to
// script would find no xdg-email.
QStringList MailSelection(const QStringList& SelectedPaths, const TMailSettings& Settings, const QString& Folder,
                          const QString& SendToFolder, TMailLauncher& Launcher, TBusyIndicator* Busy = nullptr,
                          TCommandMessageLog* Messages = nullptr);

// Why Program could not be started, in German, naming it: "Das Mailprogramm
// X konnte nicht gestartet werden: die Datei gibt es nicht." (or "Der
// Senden-an-Eintrag X ..." when the send-to entry is used).
QString MailStartFailureText(const QString& Program, bool SimpleEMailClient);
