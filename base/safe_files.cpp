#include "base/safe_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

namespace safe_files {

std::u16string FileNameText(std::string_view Bytes) {
  std::u16string text;
  text.reserve(Bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(Bytes.data());
  const size_t n = Bytes.size();
  auto continuation = [&](size_t at) { return at < n && (b[at] & 0xC0) == 0x80; };
  for (size_t i = 0; i < n;) {
    const unsigned c = b[i];
    size_t length = 0;
    char32_t code = 0;
    if (c < 0x80) {
      length = 1, code = c;
    } else if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
      length = 2, code = char32_t(c & 0x1F) << 6 | (b[i + 1] & 0x3F);
    } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      code = char32_t(c & 0x0F) << 12 | char32_t(b[i + 1] & 0x3F) << 6 | (b[i + 2] & 0x3F);
      // Overlong forms and encoded surrogates are no UTF-8.
      if (code >= 0x800 && (code < 0xD800 || code > 0xDFFF)) length = 3;
    } else if (c >= 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      code = char32_t(c & 0x07) << 18 | char32_t(b[i + 1] & 0x3F) << 12 | char32_t(b[i + 2] & 0x3F) << 6 |
             (b[i + 3] & 0x3F);
      if (code >= 0x10000 && code <= 0x10FFFF) length = 4;
    }
    if (length == 0) {
      text.push_back(char16_t(0xDC00 + c));  // a byte of no UTF-8 sequence, kept as it is
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      text.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
      text.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      text.push_back(char16_t(code));
    }
    i += length;
  }
  return text;
}

std::string FileNameBytes(std::u16string_view Text) {
  std::string bytes;
  bytes.reserve(Text.size());
  auto put = [&](char32_t code) {
    if (code < 0x80) {
      bytes.push_back(char(code));
    } else if (code < 0x800) {
      bytes.push_back(char(0xC0 | code >> 6));
      bytes.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      bytes.push_back(char(0xE0 | code >> 12));
      bytes.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(char(0x80 | (code & 0x3F)));
    } else {
      bytes.push_back(char(0xF0 | code >> 18));
      bytes.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      bytes.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      bytes.push_back(char(0x80 | (code & 0x3F)));
    }
  };
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t u = Text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
      put(0x10000 + (char32_t(u - 0xD800) << 10) + char32_t(Text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xDC80 && u <= 0xDCFF) {
      bytes.push_back(char(u - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return bytes;
}

bool IsValidFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string FileErrorText(int Error) {
  // Every errno value that open, read, write, close, rename, link, mkdir,
  // rmdir, unlink, stat and the start of a program can give; a user never
  // reads the system's English text.
  switch (Error) {
    case 0: return "Kein Fehler";
    case EACCES:
    case EPERM: return "Zugriff verweigert";
    case ENOENT: return "Die Datei oder der Ordner ist nicht vorhanden";
    case EEXIST:
    case ENOTEMPTY: return "Eine Datei oder ein Ordner dieses Namens ist schon vorhanden";
    case ENOSPC:
    case EDQUOT: return "Auf dem Datenträger ist nicht genug Platz";
    case EROFS: return "Das Laufwerk ist schreibgeschützt";
    case EISDIR: return "Das ist ein Ordner, keine Datei";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner";
    case ENAMETOOLONG: return "Der Name ist zu lang";
    case EIO: return "Ein- oder Ausgabefehler";
    case EBUSY: return "Die Datei oder der Ordner wird gerade benutzt";
    case ETXTBSY: return "Das Programm wird gerade ausgeführt";
    case EXDEV: return "Das Ziel liegt auf einem anderen Laufwerk";
    case ENXIO: return "Das ist keine gewöhnliche Datei (ein Socket oder ein Gerät ohne Gegenstelle)";
    case ENODEV: return "Das ist ein Gerät, das es nicht gibt";
    case ELOOP: return "Zu viele symbolische Verknüpfungen hintereinander";
    case EMLINK: return "Zu viele Verknüpfungen auf die Datei oder Einträge im Ordner";
    case EMFILE:
    case ENFILE: return "Es sind zu viele Dateien geöffnet";
    case ENOMEM: return "Nicht genug Arbeitsspeicher";
    case EFBIG: return "Die Datei ist zu groß";
    case EOVERFLOW: return "Die Datei ist zu groß für diesen Zugriff";
    case EINVAL: return "Ungültiger Aufruf für diese Datei";
    case EBADF: return "Die Datei ist nicht zum Lesen oder Schreiben geöffnet";
    case EFAULT: return "Ungültige Speicheradresse";
    case EINTR: return "Der Vorgang wurde unterbrochen";
    case EAGAIN: return "Die Datei ist gerade nicht bereit; später erneut versuchen";
    case EPIPE: return "Die Gegenstelle ist nicht mehr da";
    case EDESTADDRREQ: return "Das Ziel der Verbindung fehlt";
    case ENOTSUP: return "Das Dateisystem unterstützt diesen Vorgang nicht";
    case ENOSYS: return "Das System kennt diesen Vorgang nicht";
    case ESTALE: return "Die Netzwerkdatei ist nicht mehr gültig";
    case ETIMEDOUT: return "Zeitüberschreitung beim Zugriff";
    case ENOLCK: return "Die Datei kann nicht gesperrt werden";
    case ENOEXEC: return "Die Datei ist kein ausführbares Programm";
    case E2BIG: return "Die Argumentliste ist zu lang";
    case ELIBBAD: return "Eine Programmbibliothek ist beschädigt";
    default: return "Systemfehler Nr. " + std::to_string(Error);
  }
}

int RenameByLink(const std::string& From, const std::string& To) {
  if (::link(From.c_str(), To.c_str()) == 0) {
    if (::unlink(From.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(To.c_str());  // the file keeps its old name only
    return error;
  }
  const int error = errno;
  // EPERM: a folder, or a file system without hard links; EMLINK: the file
  // has too many already. Only these take the test and the plain rename.
  if (error != EPERM && error != EMLINK && error != ENOTSUP && error != ENOSYS) return error;
  struct stat st {};
  if (::lstat(To.c_str(), &st) == 0) return EEXIST;
  return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  return RenameByLink(From, To);
}

namespace {

int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= size_t(n);
  }
  return 0;
}

// The longest entry name folder takes, in bytes.
long NameLimit(const std::string& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : long(NAME_MAX);
}

constexpr std::string_view kTempMark = ".~pxl-";
constexpr std::string_view kTempEnd = ".tmp";
constexpr size_t kTempHex = 16;

// The target's name as far as it fits into a temporary name of at most limit
// bytes; a long one is cut where a character begins, so that it stays UTF-8.
std::string TempBase(const std::string& base, long limit, size_t decoration) {
  const size_t room = size_t(std::max(1L, limit - long(decoration)));
  if (base.size() <= room) return base;
  size_t keep = room;
  while (keep > 1 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
  return base.substr(0, keep);
}

// The start of process pid in clock ticks since boot (field 22 of its
// stat); false when it is gone or only waits to be reaped.
bool ProcessStartTicks(long pid, unsigned long long& ticks) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* stat = std::fopen(path, "re");
  if (!stat) return false;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  if (!read) return false;
  // The command name in parentheses may hold blanks, so the fields are
  // counted from its closing parenthesis: the state is field 3.
  const char* p = std::strrchr(line, ')');
  if (!p || p[1] != ' ' || p[2] == 'Z' || p[2] == 'X') return false;
  int field = 2;
  for (const char* token = p + 1; *token;) {
    while (*token == ' ') ++token;
    if (!*token) break;
    if (++field == 22) {
      ticks = std::strtoull(token, nullptr, 10);
      return true;
    }
    while (*token && *token != ' ') ++token;
  }
  return false;
}

std::string ReadBootId() {
  std::FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "re");
  if (!f) return {};
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!read) return {};
  std::string id(line);
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

bool AllDigits(std::string_view text, size_t most) {
  return !text.empty() && text.size() <= most && text[0] != '0' &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

const TWriterIdentity& OwnWriterIdentity() {
  // Read again in a forked child, which would otherwise write under its
  // parent's identity.
  static std::mutex lock;
  static TWriterIdentity own;
  const long pid = long(::getpid());
  std::lock_guard<std::mutex> hold(lock);
  if (own.Pid != pid) {
    own.Boot = ReadBootId();
    own.Pid = pid;
    if (!ProcessStartTicks(pid, own.StartTicks)) own.StartTicks = 0;
  }
  return own;
}

std::string WriterIdentityText(const TWriterIdentity& Writer) {
  return Writer.Boot + ":" + std::to_string(Writer.Pid) + ":" + std::to_string(Writer.StartTicks);
}

bool ParseWriterIdentityText(std::string_view Text, TWriterIdentity& Writer) {
  const size_t second = Text.rfind(':');
  if (second == std::string_view::npos || second == 0) return false;
  const size_t first = Text.rfind(':', second - 1);
  if (first == std::string_view::npos) return false;
  const std::string_view pid = Text.substr(first + 1, second - first - 1);
  const std::string_view ticks = Text.substr(second + 1);
  if (!AllDigits(pid, 10) || ticks.empty() || ticks.size() > 20 ||
      !std::all_of(ticks.begin(), ticks.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  Writer.Boot = std::string(Text.substr(0, first));
  Writer.Pid = std::strtol(std::string(pid).c_str(), nullptr, 10);
  Writer.StartTicks = std::strtoull(std::string(ticks).c_str(), nullptr, 10);
  return Writer.Pid > 0;
}

std::string WriterNameTag() {
  const TWriterIdentity& own = OwnWriterIdentity();
  std::string boot;
  for (char c : own.Boot)
    if (boot.size() < kBootTagDigits && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) boot += c;
  boot.resize(kBootTagDigits, '0');
  return std::to_string(own.Pid) + "-" + std::to_string(own.StartTicks) + "-" + boot;
}

bool ParseWriterNameTag(std::string_view Tag, TWriterIdentity& Writer) {
  // "<pid>-<ticks>-<8 hex digits>", or the bare "<pid>" of older names.
  Writer = TWriterIdentity{};
  const size_t dash = Tag.find('-');
  if (dash == std::string_view::npos) {
    if (!AllDigits(Tag, 10)) return false;
    Writer.Pid = std::strtol(std::string(Tag).c_str(), nullptr, 10);
    return Writer.Pid > 0;
  }
  const size_t dash2 = Tag.find('-', dash + 1);
  if (dash2 == std::string_view::npos) return false;
  const std::string_view pid = Tag.substr(0, dash);
  const std::string_view ticks = Tag.substr(dash + 1, dash2 - dash - 1);
  const std::string_view boot = Tag.substr(dash2 + 1);
  if (!AllDigits(pid, 10) || !(ticks == "0" || AllDigits(ticks, 20)) || boot.size() != kBootTagDigits ||
      !AllHex(boot))
    return false;
  Writer.Pid = std::strtol(std::string(pid).c_str(), nullptr, 10);
  Writer.StartTicks = std::strtoull(std::string(ticks).c_str(), nullptr, 10);
  Writer.Boot = std::string(boot);
  return Writer.Pid > 0;
}

bool WriterStillRunning(const TWriterIdentity& Writer) {
  if (Writer.Pid <= 0) return false;
  if (::kill(pid_t(Writer.Pid), 0) != 0 && errno == ESRCH) return false;
  // A name of an older copy of the program says only the process id: a
  // process of that number may be its writer.
  if (Writer.Boot.empty()) return true;
  const std::string& boot = OwnWriterIdentity().Boot;
  // Written before the machine last started: that process is gone.
  if (!boot.empty() && boot.compare(0, Writer.Boot.size(), Writer.Boot) != 0) return false;
  unsigned long long ticks = 0;
  if (!ProcessStartTicks(Writer.Pid, ticks)) return false;
  // Another process that got the number again after the writer ended.
  return ticks == Writer.StartTicks;
}

std::string TemporaryNameFor(const std::string& Folder, const std::string& Base) {
  thread_local std::mt19937_64 rng([] {
    std::random_device rd;
    return (uint64_t(rd()) << 32) ^ rd();
  }());
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(rng()));
  const std::string tag = WriterNameTag() + suffix;
  const size_t decoration = 1 + kTempMark.size() + tag.size() + kTempEnd.size();
  return Folder + "/." + TempBase(Base, NameLimit(Folder), decoration) + std::string(kTempMark) + tag +
         std::string(kTempEnd);
}

bool ParseTemporaryName(std::string_view Name, TWriterIdentity& Writer) {
  // "." base ".~pxl-" writer tag "-" 16 hex ".tmp", the base not empty.
  if (Name.size() < 2 || Name[0] != '.' || !Name.ends_with(kTempEnd)) return false;
  Name.remove_suffix(kTempEnd.size());
  if (Name.size() < kTempHex + 1) return false;
  if (!AllHex(Name.substr(Name.size() - kTempHex))) return false;
  Name.remove_suffix(kTempHex);
  if (!Name.ends_with('-')) return false;
  Name.remove_suffix(1);
  const size_t mark = Name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark < 2) return false;
  return ParseWriterNameTag(Name.substr(mark + kTempMark.size()), Writer);
}

bool ParseTemporaryName(std::string_view Name, long& Writer) {
  TWriterIdentity writer;
  if (!ParseTemporaryName(Name, writer)) return false;
  Writer = writer.Pid;
  return true;
}

namespace {

// A new temporary file beside the target, created with mode (less the umask);
// -1 with error set when none could be made.
int OpenTemporary(const std::string& folder, const std::string& base, mode_t mode, std::string& name,
                  TReplaceOutcome& outcome) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryNameFor(folder, base);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      outcome.Failure = TReplaceFailure::System;
      outcome.Error = errno;
      name.clear();
      return -1;
    }
  }
  outcome.Failure = TReplaceFailure::NoTemporaryName;
  name.clear();
  return -1;
}

// Writer, the flush and the close of fd; 0 or the errno value. On an
// exception fd is closed and the exception goes on.
int FillAndClose(int fd, const TFileWriter& Writer) {
  int error = 0;
  try {
    error = Writer(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// How the new file's permission bits are chosen: Exact sets Bits; otherwise
// an existing target's mode stays and a new file is created with Bits less
// the umask.
struct TModeRule {
  bool Exact = false;
  mode_t Bits = 0666;
};

TReplaceOutcome Fail(TReplaceFailure failure, int error = 0) {
  TReplaceOutcome outcome;
  outcome.Failure = failure;
  outcome.Error = error;
  return outcome;
}

// Where a write to FileName lands: the end of its chain of symbolic links, so
// that a link survives and the file it points to is replaced, or made when it
// is not there yet. 0 or the errno value (ELOOP for a ring of links).
int WriteTarget(const std::string& FileName, std::string& target) {
  namespace fs = std::filesystem;
  constexpr int kMaxLinks = 40;  // as many as the kernel follows
  fs::path path = FileName;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (hops == kMaxLinks) return ELOOP;
    std::error_code ec;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec) return ec.value();
    // A relative link counts from the folder it lies in.
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  target = FileName;
  if (path == fs::path(FileName)) return 0;
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return ec.value();
  target = resolved.string();
  return 0;
}

TReplaceOutcome Prepare(const std::string& FileName, const TFileWriter& Writer, TModeRule rule,
                        TPreparedReplacement& File) {
  namespace fs = std::filesystem;
  File = {};
  if (FileName.empty()) return Fail(TReplaceFailure::System, ENOENT);

  std::string target;
  if (const int error = WriteTarget(FileName, target)) return Fail(TReplaceFailure::System, error);

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return Fail(TReplaceFailure::System, errno);
  if (exists) {
    if (!S_ISREG(st.st_mode)) return Fail(TReplaceFailure::NotRegularFile);
    // A read-only file system is not a write-protected file.
    if (::access(target.c_str(), W_OK) != 0 && errno == EROFS) return Fail(TReplaceFailure::System, EROFS);
    // Read-only is the absence of write permission; the superuser's access()
    // would say yes regardless, so the mode bits are tested as well.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0)
      return Fail(TReplaceFailure::WriteProtected);
  }

  TReplaceOutcome outcome;
  outcome.Existed = exists;
  std::string folder = fs::path(target).parent_path().string();
  if (folder.empty()) folder = ".";
  outcome.Folder = folder;
  const std::string base = fs::path(target).filename().string();

  const bool umasked = !exists && !rule.Exact;
  std::string tempName;
  const int fd = OpenTemporary(folder, base, umasked ? rule.Bits : 0600, tempName, outcome);
  if (fd < 0) return outcome;

  int error = 0;
  try {
    // Owner and group before the mode: a change of owner clears the
    // set-user-ID and set-group-ID bits. Set before writing, so the data is
    // never more readable than the file it replaces.
    if (!umasked) {
      if (exists) {
        if (::geteuid() == 0)
          (void)!::fchown(fd, st.st_uid, st.st_gid);
        else
          (void)!::fchown(fd, uid_t(-1), st.st_gid);  // allowed for a group of the user's own
      }
      const mode_t mode = rule.Exact ? rule.Bits & 0777 : st.st_mode & 07777;
      if (::fchmod(fd, mode) != 0) error = errno;
    }
    if (error == 0) {
      error = FillAndClose(fd, Writer);
    } else {
      ::close(fd);
    }
  } catch (...) {
    ::unlink(tempName.c_str());
    throw;
  }
  if (error != 0) {
    ::unlink(tempName.c_str());
    outcome.Failure = TReplaceFailure::System;
    outcome.Error = error;
    return outcome;
  }
  File = {target, tempName, folder, exists};
  return outcome;
}

}  // namespace

TReplaceOutcome PrepareReplacement(const std::string& FileName, const TFileWriter& Writer, int NewFileMode,
                                   TPreparedReplacement& File) {
  TModeRule rule;
  if (NewFileMode >= 0) rule = {true, mode_t(NewFileMode)};
  return Prepare(FileName, Writer, rule, File);
}

TReplaceOutcome CommitReplacement(TPreparedReplacement& File) {
  TReplaceOutcome outcome;
  outcome.Folder = File.Folder;
  outcome.Existed = File.Existed;
  if (!File.Pending()) return outcome;
  const std::string temp = std::exchange(File.TempName, std::string());
  if (::rename(temp.c_str(), File.Target.c_str()) != 0) {
    outcome.Failure = TReplaceFailure::System;
    outcome.Error = errno;
    ::unlink(temp.c_str());
  }
  return outcome;
}

void DiscardReplacement(TPreparedReplacement& File) noexcept {
  if (!File.Pending()) return;
  ::unlink(File.TempName.c_str());
  File.TempName.clear();
}

void SyncFolder(const std::string& Folder) noexcept {
  const int dfd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

TReplaceOutcome Replace(const std::string& FileName, const TFileWriter& Writer, TModeRule rule) {
  TPreparedReplacement file;
  TReplaceOutcome outcome = Prepare(FileName, Writer, rule, file);
  if (!outcome) return outcome;
  outcome = CommitReplacement(file);
  // Makes the rename itself durable; a failure here loses nothing.
  if (outcome) SyncFolder(file.Folder);
  return outcome;
}

}  // namespace

TReplaceOutcome ReplaceFileAtomically(const std::string& FileName, const TFileWriter& Writer, int NewFileMode) {
  TModeRule rule;
  if (NewFileMode >= 0) rule = {true, mode_t(NewFileMode)};
  return Replace(FileName, Writer, rule);
}

TReplaceOutcome ReplaceFileAtomically(const std::string& FileName, std::string_view Bytes, int NewFileMode) {
  return ReplaceFileAtomically(
      FileName, [Bytes](int fd) { return WriteAll(fd, Bytes.data(), Bytes.size()); }, NewFileMode);
}

// --- copies -----------------------------------------------------------------

namespace {

// The source opened for reading, a regular file; -1 with error set. Opened
// without waiting, so that a pipe under the name is refused, not waited on.
int OpenSource(const std::string& Source, struct stat& st, int& error) {
  const int in = ::open(Source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    error = errno;
    return -1;
  }
  error = ::fstat(in, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
  if (error != 0) {
    ::close(in);
    return -1;
  }
  return in;
}

// Copies all of in into out, then gives out the source's last-write time.
int CopyContents(int in, int out, const struct stat& src) {
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    if (const int error = WriteAll(out, buffer.data(), size_t(n))) return error;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_NOW;
  times[1] = src.st_mtim;
  return ::futimens(out, times) == 0 ? 0 : errno;
}

class TSourceFile {
 public:
  explicit TSourceFile(int fd) : FFd(fd) {}
  ~TSourceFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};

}  // namespace

TReplaceOutcome CopyFileReplacing(const std::string& Source, const std::string& Dest) {
  if (Source.empty() || Dest.empty()) return Fail(TReplaceFailure::System, ENOENT);
  struct stat src {};
  int error = 0;
  const TSourceFile in(OpenSource(Source, src, error));
  if (in.Fd() < 0) return Fail(TReplaceFailure::System, error);
  struct stat dst {};
  if (::stat(Dest.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
    return Fail(TReplaceFailure::System, EINVAL);  // onto itself
  return Replace(
      Dest, [&](int out) { return CopyContents(in.Fd(), out, src); }, TModeRule{false, mode_t(src.st_mode & 0777)});
}

std::string CopyToTemporaryFile(const std::string& Source, const std::string& Dest, int& Error) {
  namespace fs = std::filesystem;
  Error = 0;
  if (Source.empty() || Dest.empty()) {
    Error = EINVAL;
    return std::string();
  }
  struct stat src {};
  const TSourceFile in(OpenSource(Source, src, Error));
  if (in.Fd() < 0) return std::string();
  std::string folder = fs::path(Dest).parent_path().string();
  if (folder.empty()) folder = ".";
  TReplaceOutcome outcome;
  std::string temp;
  const int out = OpenTemporary(folder, fs::path(Dest).filename().string(), 0600, temp, outcome);
  if (out < 0) {
    Error = outcome.Failure == TReplaceFailure::System ? outcome.Error : EEXIST;
    return std::string();
  }
  Error = FillAndClose(out, [&](int fd) {
    if (::fchmod(fd, src.st_mode & 0777) != 0) return errno;
    return CopyContents(in.Fd(), fd, src);
  });
  if (Error != 0) {
    ::unlink(temp.c_str());
    return std::string();
  }
  return temp;
}

}  // namespace safe_files
