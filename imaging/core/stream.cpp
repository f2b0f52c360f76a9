/*
 * Implements the byte streams over POSIX descriptors and over an in-memory vector, and routes
 * whole-file writes through safe_files. TStream's exact read/write loops and CopyFrom are built
 * only on the virtual Read, Write and Seek that each subclass supplies. TFileStream opens without
 * blocking, checks for a regular file and then clears O_NONBLOCK. Its failed writes keep errno in
 * FLastError so that PrepareFileAtomically can tell safe_files why a writer failed. Atomic writing
 * runs prepare, commit (the rename) and then a folder sync, and WriteFileAtomically runs the three
 * in that order.
 */
#include "imaging/core/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "base/safe_files.h"

namespace {

// The German reason a user reads after the file's name.
std::string systemReason(int err) {
  return err == EISDIR ? std::string("Das ist ein Ordner") : safe_files::FileErrorText(err);
}

std::string createText(const std::string& FileName, const std::string& Why) {
  return "Die Datei \"" + FileName + "\" kann nicht angelegt werden: " + Why + ".";
}

constexpr int64_t kMaxMemoryStream = int64_t(1) << 40;  // refuses absurd SetSize/Seek+Write

}  // namespace

// --- TStream -----------------------------------------------------------------

int64_t TStream::Size() {
  // The position is saved and restored around the seek to the end, so Size leaves the stream where
  // it was.
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// The base refuses; TFileStream and TMemoryStream override it.
void TStream::SetSize(int64_t) { throw EStreamError("Stream does not support SetSize"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t n = Read(p, Count);
    // A result of 0 means the data ended before Count bytes arrived; the loop copes with reads
    // that deliver less than was asked.
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t n = Write(p, Count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    Count -= n;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  // Count 0 means the whole source from its start, so Source's position is reset first.
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  // The buffer holds at most 1 MiB: a 3 MiB copy takes three rounds, and a 10-byte copy allocates
  // only 10 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = std::min<int64_t>(Count - done, static_cast<int64_t>(buffer.size()));
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

// --- TFileStream -------------------------------------------------------------

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  int flags = O_CLOEXEC;
  // fmCreate fills the whole high byte, so only a mode with all of 0xFF00 set creates; otherwise
  // the low two bits pick the access, and the share flags (0x20, 0x40) fall outside both masks.
  const bool create = (Mode & 0xFF00) == fmCreate;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (Mode & 0x3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  // Both branches throw, so refuse never returns to its caller.
  auto refuse = [&](const std::string& why) {
    if (create) throw EFCreateError(createText(FileName, why));
    throw EFOpenError("Die Datei \"" + FileName + "\" kann nicht geöffnet werden: " + why + ".");
  };
  // Without O_NONBLOCK the open of a FIFO waits for a writer forever (and a
  // device may wait for its hardware): open at once, refuse anything that is
  // not a regular file, then read and write as usual.
  FFd = ::open(FileName.c_str(), flags | O_NONBLOCK, 0666);
  // refuse throws, so the checks below run only with a valid descriptor.
  if (FFd < 0) refuse(systemReason(errno));
  struct stat st{};
  std::string why;
  if (::fstat(FFd, &st) != 0)
    why = systemReason(errno);
  else if (S_ISDIR(st.st_mode))
    why = systemReason(EISDIR);
  else if (!S_ISREG(st.st_mode))
    why = "Das ist keine gewöhnliche Datei";
  else if (::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK) != 0)
    why = systemReason(errno);
  // The descriptor is closed here because a constructor that throws never reaches the destructor.
  if (!why.empty()) {
    ::close(FFd);
    FFd = -1;
    refuse(why);
  }
}

// The adopted descriptor is closed by the destructor, like one opened by name.
TFileStream::TFileStream(int Fd, const std::string& FileName) : FFileName(FileName), FFd(Fd) {}

TFileStream::~TFileStream() {
  if (FFd >= 0) ::close(FFd);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    // At most 1 GiB per call; the caller's loop asks for the rest. EINTR repeats the same call.
    const ssize_t n = ::read(FFd, Buffer, static_cast<size_t>(std::min<int64_t>(Count, 1 << 30)));
    if (n >= 0) return n;
    if (errno != EINTR) throw EReadError("Stream read error: " + systemReason(errno));
  }
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t n = ::write(FFd, Buffer, static_cast<size_t>(std::min<int64_t>(Count, 1 << 30)));
    if (n >= 0) return n;
    if (errno != EINTR) {
      // Kept so that PrepareFileAtomically can give safe_files the real errno, such as ENOSPC,
      // instead of ECANCELED.
      FLastError = errno;
      throw EWriteError("Stream write error: " + systemReason(errno));
    }
  }
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t r = ::lseek(FFd, Offset, whence);
  if (r < 0) throw EStreamError("Stream seek error: " + systemReason(errno));
  return r;
}

int64_t TFileStream::Size() {
  struct stat st{};
  if (::fstat(FFd, &st) != 0) throw EStreamError("Stream error: " + systemReason(errno));
  // Taken from fstat, without the three seeks of the base Size.
  return st.st_size;
}

void TFileStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || ::ftruncate(FFd, NewSize) != 0) {
    FLastError = NewSize < 0 ? EINVAL : errno;
    throw EWriteError("Stream write error: " + systemReason(FLastError));
  }
  // A position past the new end is pulled back to it; a position inside the file stays.
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

void TFileStream::Flush() {
  if (::fsync(FFd) != 0) {
    FLastError = errno;
    throw EWriteError("Stream write error: " + systemReason(errno));
  }
}

// --- TMemoryStream -----------------------------------------------------------

TMemoryStream::TMemoryStream(const void* Data, size_t Count)
    : FData(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Count) {}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  if (Count <= 0 || FPosition >= size) return 0;
  // Example: size 10, position 8, Count 5 copies 2 bytes; at or past the end it returns 0.
  const int64_t n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // Compared before the sum is formed: a far position must not wrap around.
  if (Count > kMaxMemoryStream - FPosition) throw EWriteError("Stream write error");
  const int64_t end = FPosition + Count;
  // A position beyond the end, reached by Seek, grows the vector with zero bytes, so the gap reads
  // as zeros.
  if (end > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = 0;
  if (Origin == soCurrent) base = FPosition;
  else if (Origin == soEnd) base = static_cast<int64_t>(FData.size());
  // Checked before adding so that base + Offset cannot overflow; a negative offset cannot, since
  // base is never negative.
  if (Offset > 0 && base > INT64_MAX - Offset) throw EStreamError("Stream seek error: position too large");
  const int64_t pos = base + Offset;
  if (pos < 0) throw EStreamError("Stream seek error: position before the start");
  // Positions past the end are allowed: Read then returns 0 and Write fills the gap.
  FPosition = pos;
  return pos;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || NewSize > kMaxMemoryStream) throw EWriteError("Stream write error");
  FData.resize(static_cast<size_t>(NewSize));
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  // shrink_to_fit also asks to release the capacity, which clear alone keeps.
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // All of Source is read from its start whatever its position; SetSize refuses a source above 1
  // TiB before anything is read.
  Source.SetPosition(0);
  const int64_t size = Source.Size();
  SetSize(size);
  // Skipped for an empty source, where FData.data() may be null.
  if (size > 0) Source.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Dest) {
  if (!FData.empty()) Dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  // The save goes through the temporary-file replacement, so a failed save leaves the old file as
  // it was.
  WriteFileAtomically(FileName, [this](TStream& s) { SaveToStream(s); });
}

// --- atomic replacement -------------------------------------------------------
// The file safety itself is safe_files'; here the stream for the writer and
// the messages of this library.

TPreparedFile PrepareFileAtomically(const std::string& FileName,
                                    const std::function<void(TStream& Stream)>& Writer, int NewFileMode) {
  auto refuse = [&](const std::string& why) -> void {
    throw EFCreateError(createText(FileName, why));
  };
  // The writer's exception waits until the temporary file is gone; a full
  // disk or a read-only drive behind it gets the plainer message.
  std::exception_ptr writerFailure;
  safe_files::TPreparedReplacement prepared;
  const safe_files::TReplaceOutcome outcome = safe_files::PrepareReplacement(
      FileName,
      [&](int fd) -> int {
        // The writer gets a duplicate of fd, which the TFileStream closes when the lambda is left;
        // fd itself is not closed here.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return errno;
        TFileStream stream(own, FileName);
        try {
          Writer(stream);
        } catch (...) {
          writerFailure = std::current_exception();
          // The writer's exception becomes an errno for safe_files: the stream's last write error
          // if there was one, otherwise ECANCELED.
          return stream.LastError() ? stream.LastError() : ECANCELED;
        }
        return 0;
      },
      NewFileMode, prepared);
  // On success the temporary file stays pending until CommitPreparedFile or DiscardPreparedFile.
  if (outcome) return {FileName, prepared.Target, prepared.TempName, prepared.Folder};
  const int err = outcome.Error;
  const bool system = outcome.Failure == safe_files::TReplaceFailure::System;
  // outcome.Existed adds the note that the old file is unchanged.
  if (system && (err == ENOSPC || err == EDQUOT)) {
    throw EWriteError("Die Datei \"" + FileName + "\" kann nicht geschrieben werden: auf dem Laufwerk des Ordners \"" +
                      outcome.Folder + "\" ist kein Platz mehr." +
                      (outcome.Existed ? " Die Datei bleibt, wie sie war." : ""));
  }
  // A read-only file system is not a write-protected file.
  if (system && err == EROFS) refuse("Das Laufwerk ist schreibgeschützt");
  // Any other failure after a writer exception raises that exception itself instead of a file
  // message.
  if (writerFailure) std::rethrow_exception(writerFailure);
  switch (outcome.Failure) {
    case safe_files::TReplaceFailure::NotRegularFile: refuse("Das ist keine gewöhnliche Datei"); break;
    case safe_files::TReplaceFailure::WriteProtected: refuse("Die Datei ist schreibgeschützt"); break;
    case safe_files::TReplaceFailure::NoTemporaryName: refuse("Im Ordner ist kein freier Name für eine temporäre Datei"); break;
    default: refuse(systemReason(err)); break;
  }
  // Every case of the switch throws, so this return only completes the function.
  return {};
}

namespace {
safe_files::TPreparedReplacement Replacement(const TPreparedFile& File) {
  return {File.Target, File.TempName, File.Folder, false};
}
}  // namespace

void CommitPreparedFile(TPreparedFile& File) {
  // A file already committed or discarded returns at once.
  if (!File.Pending()) return;
  safe_files::TPreparedReplacement replacement = Replacement(File);
  // TempName is cleared before the rename is tried, so even after a throwing commit a second
  // CommitPreparedFile returns at once.
  File.TempName.clear();
  const safe_files::TReplaceOutcome outcome = safe_files::CommitReplacement(replacement);
  if (!outcome) throw EFCreateError(createText(File.FileName, systemReason(outcome.Error)));
}

void DiscardPreparedFile(TPreparedFile& File) noexcept {
  safe_files::TPreparedReplacement replacement = Replacement(File);
  safe_files::DiscardReplacement(replacement);
  File.TempName.clear();
}

void SyncFolder(const std::string& Folder) noexcept { safe_files::SyncFolder(Folder); }

void WriteFileAtomically(const std::string& FileName,
                         const std::function<void(TStream& Stream)>& Writer, int NewFileMode) {
  // A throw from prepare leaves nothing behind, so no discard is needed here.
  TPreparedFile file = PrepareFileAtomically(FileName, Writer, NewFileMode);
  CommitPreparedFile(file);
  // Make the rename itself durable; a failure here loses nothing.
  SyncFolder(file.Folder);
}
