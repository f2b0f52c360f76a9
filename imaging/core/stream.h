// Byte streams: the abstract TStream with a file and a memory variant, and
// the atomic file replacement every write of a user's file goes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/errors.h"

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to Count bytes; returns the number read (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; returns the number written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position; returns the new position. A position before 0 raises
  // EStreamError; seeking past the end is allowed (a write there fills zeros).
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Value) { Seek(Value, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  // Exact variants: a short read raises EReadError "Stream read error", a
  // short write EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position (Count 0: all of Source from its
  // start, as the platform does); returns the bytes copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

// File open modes (the platform's values; share flags are accepted and ignored).
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
constexpr uint16_t fmCreate = 0xFF00;  // create or truncate, read and write

// A stream over a file descriptor. Failing to open raises EFOpenError (or
// EFCreateError for fmCreate) with the file name and the system's reason; a
// name that is no regular file (a folder, a FIFO, a socket, a device) is
// refused at once, never waited on.
// fmCreate truncates in place: writes over a user's file go through
// WriteFileAtomically instead.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  // Flushes the written data to the disk (fsync); raises EWriteError.
  void Flush();
  const std::string& FileName() const { return FFileName; }
  // The errno value of the last failed write, flush or resize; 0 when none.
  int LastError() const { return FLastError; }
  int Handle() const { return FFd; }

 private:
  friend struct TPreparedFile PrepareFileAtomically(const std::string&, const std::function<void(TStream&)>&, int);
  TFileStream(int Fd, const std::string& FileName);  // adopts Fd
  std::string FFileName;
  int FFd = -1;
  int FLastError = 0;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const void* Data, size_t Count);  // copies the bytes, position 0
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t NewSize) override;
  void Clear();
  uint8_t* Memory() { return FData.data(); }
  const uint8_t* Memory() const { return FData.data(); }
  const std::vector<uint8_t>& Bytes() const { return FData; }
  void LoadFromStream(TStream& Source);  // replaces the contents with all of Source
  void SaveToStream(TStream& Dest);      // writes all bytes
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);  // atomic, see WriteFileAtomically

 private:
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

// Writes a file so that it is never left half-written: Writer fills a
// temporary file in the target's folder, which is flushed to disk, takes over
// the old file's permission bits and then replaces the target by a rename.
// Any failure (also an exception of Writer) removes the temporary file and
// leaves an existing target byte for byte as it was. An existing target
// without write permission, or one that is not a regular file, is refused
// with EFCreateError before anything is written. A symbolic link is followed:
// the file it points to is replaced and the link stays.
//
// The new file takes over the old one's owner and group (the group first,
// since a change of owner clears the set-group-ID bit), then its mode, before
// anything is written. With NewFileMode 0 or more the file gets these
// permission bits (a copy of a photo takes its source's); otherwise an
// existing file's mode stays and a new file gets the default one.
// A full disk is reported naming the file and its folder; a read-only file
// system as such.
void WriteFileAtomically(const std::string& FileName,
                         const std::function<void(TStream& Stream)>& Writer, int NewFileMode = -1);

// WriteFileAtomically in two halves, so that many files can be written and
// flushed in parallel and put into place later, in an order of the caller's
// choosing: PrepareFileAtomically does everything up to the rename (the
// checks, the temporary file beside the target, filled, given the old file's
// permission bits and flushed) and raises as WriteFileAtomically does, with
// nothing left behind; CommitPreparedFile renames the temporary file over the
// target (on failure it removes it and raises EFCreateError); Discard removes
// it. The folder is not flushed: call SyncFolder once after the last commit.
struct TPreparedFile {
  std::string FileName;  // as the caller named it (for messages)
  std::string Target;    // a symbolic link resolved
  std::string TempName;  // empty once committed or discarded
  std::string Folder;
  bool Pending() const { return !TempName.empty(); }
};
TPreparedFile PrepareFileAtomically(const std::string& FileName,
                                    const std::function<void(TStream& Stream)>& Writer, int NewFileMode = -1);
void CommitPreparedFile(TPreparedFile& File);
void DiscardPreparedFile(TPreparedFile& File) noexcept;
// Makes the renames in Folder durable (fsync of the folder); a failure is
// ignored, since it loses nothing.
void SyncFolder(const std::string& Folder) noexcept;
