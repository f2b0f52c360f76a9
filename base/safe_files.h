// File safety in one place: the renames that never replace, the check of a
// new name, and the writes and copies that never leave a user's file
// half-written. Plain C++ over POSIX (no Qt), so the image library links it
// as well as the application. Paths are the file system's bytes; callers in
// Qt encode with NativeFileName (file_name_text.h).
//
// Every temporary file is the hidden
// ".<name>.~pxl-<pid>-<start ticks>-<boot>-<16 hex digits>.tmp" beside its
// target (a name too long for that cut short): the leftover clean-up knows
// the name, and the writer's identity in it tells a file still waiting for
// its rename from one that a killed run left behind.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace safe_files {

// A file name's bytes as text and back. The bytes need not be UTF-8 (old
// cameras and archives write Latin-1 names such as "caf\xe9.jpg"): each byte
// that is not part of a valid UTF-8 sequence becomes the lone low surrogate
// U+DC80..U+DCFF, so that FileNameBytes(FileNameText(b)) == b for every b.
// Text that holds an unpaired surrogate of any other kind gives U+FFFD's bytes.
std::u16string FileNameText(std::string_view Bytes);
std::string FileNameBytes(std::u16string_view Text);

// Whether name can be one entry of a folder: not empty, not "." or "..",
// without "/" or NUL, and at most NAME_MAX bytes long.
bool IsValidFileName(std::string_view name);

// The German reason for a failed file operation's errno value (UTF-8), as a
// message names it after the file: "Zugriff verweigert", ...
std::string FileErrorText(int Error);

// The writer of a file or an intent, known exactly: the machine's boot, the
// process id and the process's start in clock ticks since boot, which no
// later process repeats (a clock step changes none of them). Boot may be a
// prefix of the boot id: names carry its first kBootTagDigits digits.
struct TWriterIdentity {
  std::string Boot;  // empty: a name of an older copy, which said the pid only
  long Pid = 0;
  unsigned long long StartTicks = 0;
};
inline constexpr size_t kBootTagDigits = 8;
// This process (read again in a forked child).
const TWriterIdentity& OwnWriterIdentity();
// "<boot id>:<pid>:<start ticks>", as the catalogue's intents keep it, and back.
std::string WriterIdentityText(const TWriterIdentity& Writer);
bool ParseWriterIdentityText(std::string_view Text, TWriterIdentity& Writer);
// This process as a part of a name, "<pid>-<start ticks>-<8 boot digits>",
// and back; the bare "<pid>" of older names parses with Boot empty.
std::string WriterNameTag();
bool ParseWriterNameTag(std::string_view Tag, TWriterIdentity& Writer);
// The one rule for "is this writer still running": the same boot, and the
// process id held by a process that started at the same tick. For an older
// name (Boot empty) a process of that id counts as the writer.
bool WriterStillRunning(const TWriterIdentity& Writer);

// A new temporary name for a file Base in Folder (full path), written by this
// process: ".<Base>.~pxl-" WriterNameTag() "-<16 random hex digits>.tmp", Base
// cut where a character begins when the whole would be longer than the folder
// allows.
std::string TemporaryNameFor(const std::string& Folder, const std::string& Base);
// Whether Name (a bare name) is one that TemporaryNameFor makes (or an older
// copy made, with the pid alone); Writer then holds who wrote it.
bool ParseTemporaryName(std::string_view Name, TWriterIdentity& Writer);
bool ParseTemporaryName(std::string_view Name, long& Writer);

// Renames From to To without ever replacing an existing To; 0 or the errno
// value (EEXIST when To exists, a dangling symbolic link too). Where the
// file system refuses RENAME_NOREPLACE the file is linked under its new name
// and its old one removed, which fails just as surely on an existing To; a
// folder, or a file system without hard links, takes a test of To and a
// plain rename.
int RenameNoReplace(const std::string& From, const std::string& To);
// The way taken where the flag is refused (link and unlink, else the test
// and the rename); callable on its own so that it can be tested anywhere.
int RenameByLink(const std::string& From, const std::string& To);

// Why a replacement did not happen.
enum class TReplaceFailure {
  None,
  NotRegularFile,   // the existing target is a folder, a device, a pipe
  WriteProtected,   // the existing target may not be written
  NoTemporaryName,  // a hundred random temporary names were all taken
  System,           // Error holds the errno value (EROFS, ENOSPC, ...)
};

struct TReplaceOutcome {
  TReplaceFailure Failure = TReplaceFailure::None;
  int Error = 0;        // errno value for System, else 0
  std::string Folder;   // the folder the target lies in (a link resolved)
  bool Existed = false; // whether the target was there before
  explicit operator bool() const { return Failure == TReplaceFailure::None; }
};

// Fills the temporary file through its descriptor (positioned at 0); returns
// 0 or an errno value. An exception leaves the replacement, the temporary
// file removed, and goes on to the caller.
using TFileWriter = std::function<int(int Fd)>;

// Replaces FileName so that it is never left half-written: Writer fills a
// temporary file in the target's folder, which is flushed to disk and then
// renamed over the target; the folder is flushed after. Any failure removes
// the temporary file and leaves an existing target byte for byte as it was.
// A symbolic link is followed (the file it points to is replaced, or made
// when it is missing; the link stays). An existing target that is no regular file or may not be written
// (no write bit at all, which counts for the superuser too, or no access) is
// refused before anything is written.
//
// The new file takes over the old one's owner and group (the superuser sets
// both, anyone else the group where allowed), then its mode, so that a
// set-user-ID or set-group-ID bit a change of owner clears is set again; all
// of this before anything is written, so the data is never more readable
// than the file it replaces. With NewFileMode 0 or more the file gets these
// permission bits instead of the old file's; a new file without them gets
// the usual ones (0666 less the umask).
TReplaceOutcome ReplaceFileAtomically(const std::string& FileName, const TFileWriter& Writer,
                                      int NewFileMode = -1);
// The same with the file's whole contents at hand.
TReplaceOutcome ReplaceFileAtomically(const std::string& FileName, std::string_view Bytes,
                                      int NewFileMode = -1);

// ReplaceFileAtomically in two halves, so that many files can be written in
// parallel and put into place later in an order of the caller's choosing.
// PrepareReplacement does everything up to the rename (checks, temporary
// file filled, owner and mode set, flushed) with nothing left behind on a
// failure; CommitReplacement renames the temporary file over the target (on a
// failure it removes it); DiscardReplacement removes it. The folder is not
// flushed: SyncFolder once after the last commit.
struct TPreparedReplacement {
  std::string Target;    // a symbolic link resolved
  std::string TempName;  // empty once committed or discarded
  std::string Folder;
  bool Existed = false;
  bool Pending() const { return !TempName.empty(); }
};
TReplaceOutcome PrepareReplacement(const std::string& FileName, const TFileWriter& Writer, int NewFileMode,
                                   TPreparedReplacement& File);
TReplaceOutcome CommitReplacement(TPreparedReplacement& File);
void DiscardReplacement(TPreparedReplacement& File) noexcept;
// Makes the renames in Folder durable (fsync of the folder); a failure is
// ignored, since it loses nothing.
void SyncFolder(const std::string& Folder) noexcept;

// Copies Source (a regular file) over Dest through ReplaceFileAtomically: the
// copy keeps the source's last-write time; an existing Dest keeps its owner
// and mode, a new one takes the source's permission bits less the umask.
// Refused, touching nothing, when both name the same file (Error EINVAL),
// Source is no regular file (EISDIR for a folder) or Dest is refused as
// ReplaceFileAtomically refuses it.
TReplaceOutcome CopyFileReplacing(const std::string& Source, const std::string& Dest);

// The first half of a copy that must not replace anything: Source is copied
// in full into a new temporary file beside Dest, flushed, with the source's
// last-write time and permission bits; the caller renames it into place
// (RenameNoReplace) or removes it. Returns its name, or an empty one with
// Error set and nothing left behind.
std::string CopyToTemporaryFile(const std::string& Source, const std::string& Dest, int& Error);

}  // namespace safe_files
