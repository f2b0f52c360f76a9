#include "imaging/formats/tiff_stream.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_set>

#include <tiffio.h>

#include "imaging/core/library.h"

void RaiseTiffError(const std::string& What) { throw ETiffError(std::string("ETiffError ") + What); }

namespace {

// libtiff's messages are kept, never printed; one message is enough to
// explain a failure, so the record holds the last error and the last warning.
constexpr size_t MaxMessageLength = 1024;

std::string formatMessage(const char* Module, const char* Format, va_list Args) {
  char text[MaxMessageLength];
  std::vsnprintf(text, sizeof text, Format ? Format : "", Args);
  std::string message;
  if (Module && *Module) message.append(Module).append(": ");
  message.append(text);
  return message;
}

// Messages reported without a handle record (a failed open, libtiff's
// process-wide handlers): per thread, so readers on worker threads do not mix.
thread_local std::string tThreadError;
thread_local std::string tThreadWarning;

void threadErrorHandler(const char* Module, const char* Format, va_list Args) {
  tThreadError = formatMessage(Module, Format, Args);
}
void threadWarningHandler(const char* Module, const char* Format, va_list Args) {
  tThreadWarning = formatMessage(Module, Format, Args);
}

// One record per open handle: the stream and what libtiff said about it.
struct TiffStreamRecord {
  TStream* Stream = nullptr;
  int Mode = 0;
  bool StreamFailed = false;
  bool DataEnded = false;
  std::string StreamError;  // what the stream itself said, such as a full disk
  std::string Error;
  std::string Warning;
};

int recordErrorHandler(TIFF*, void* UserData, const char* Module, const char* Format, va_list Args) {
  auto* record = static_cast<TiffStreamRecord*>(UserData);
  if (!record) return 0;
  record->Error = formatMessage(Module, Format, Args);
  tThreadError = record->Error;  // also seen after a failed open
  return 1;                      // handled: libtiff's global handler stays quiet
}
int recordWarningHandler(TIFF*, void* UserData, const char* Module, const char* Format, va_list Args) {
  auto* record = static_cast<TiffStreamRecord*>(UserData);
  if (!record) return 0;
  record->Warning = formatMessage(Module, Format, Args);
  // The fax decoders say so when a strip's data ran out.
  if (record->Warning.find("Premature EOF") != std::string::npos) record->DataEnded = true;
  return 1;
}

// libtiff's own text, with the stream's where it failed too.
std::string describe(const TiffStreamRecord& record) {
  std::string text = !record.Error.empty() ? record.Error : record.Warning;
  if (!record.StreamError.empty()) text += (text.empty() ? "" : " (") + record.StreamError + (text.empty() ? "" : ")");
  return text;
}

// --- stream procedures: no exception leaves them -----------------------------
// A read or write of Count bytes through Move; a short one or an exception
// marks the stream as failed, the exception's text kept for the message.
template <class Move>
tmsize_t streamTransfer(thandle_t Handle, tmsize_t Count, Move&& move) {
  auto* record = static_cast<TiffStreamRecord*>(Handle);
  try {
    const int64_t n = move(*record->Stream);
    if (n != Count) record->StreamFailed = true;
    return static_cast<tmsize_t>(n);
  } catch (const std::exception& e) {
    record->StreamFailed = true;
    record->StreamError = e.what();
    return -1;
  } catch (...) {
    record->StreamFailed = true;
    return -1;
  }
}

tmsize_t streamRead(thandle_t Handle, void* Buffer, tmsize_t Count) {
  return streamTransfer(Handle, Count, [&](TStream& s) { return s.Read(Buffer, Count); });
}

tmsize_t streamWrite(thandle_t Handle, void* Buffer, tmsize_t Count) {
  return streamTransfer(Handle, Count, [&](TStream& s) { return s.Write(Buffer, Count); });
}

toff_t streamSeek(thandle_t Handle, toff_t Offset, int Whence) {
  auto* record = static_cast<TiffStreamRecord*>(Handle);
  // libtiff's origins are the stream's: 0 start, 1 current, 2 end.
  if (Whence < 0 || Whence > 2) return static_cast<toff_t>(-1);
  try {
    const int64_t p = record->Stream->Seek(static_cast<int64_t>(Offset), static_cast<TSeekOrigin>(Whence));
    return static_cast<toff_t>(p);
  } catch (...) {
    return static_cast<toff_t>(-1);
  }
}

int streamClose(thandle_t) { return 0; }  // the caller owns the stream

toff_t streamSize(thandle_t Handle) {
  auto* record = static_cast<TiffStreamRecord*>(Handle);
  try {
    return static_cast<toff_t>(record->Stream->Size());
  } catch (...) {
    return 0;
  }
}

// A memory stream read by libtiff is mapped: libtiff 4.5's unmapped path
// refuses uncompressed tiles in its RGBA reader. Nothing else is mapped.
int streamMap(thandle_t Handle, void** Base, toff_t* Size) {
  auto* record = static_cast<TiffStreamRecord*>(Handle);
  auto* memory = record->Mode == 0 ? dynamic_cast<TMemoryStream*>(record->Stream) : nullptr;
  if (!memory || memory->Size() == 0) return 0;
  *Base = memory->Memory();
  *Size = static_cast<toff_t>(memory->Size());
  return 1;
}
void streamUnmap(thandle_t, void*, toff_t) {}

// --- the tag extension -------------------------------------------------------
std::mutex gTagNumbersMutex;
bool gExtensionInstalled = false;
constexpr TTiffPrivateTagNumbers defaultTagNumbers() {
  TTiffPrivateTagNumbers n{};
  for (int i = 0; i < TiffPrivateTagCount; ++i) n[i] = static_cast<uint16_t>(40000 + i);
  return n;
}
// Constant-initialised, so no other module's start can see it unset.
TTiffPrivateTagNumbers gTagNumbers = defaultTagNumbers();

char gTagNames[TiffPrivateTagCount][12];
TIFFFieldInfo gTagInfo[TiffPrivateTagCount];
TIFFExtendProc gPreviousExtender = nullptr;

// libtiff calls this for every directory it sets up: the private tags are
// registered as custom ASCII fields, so TIFFGetField / TIFFSetField keep
// their texts per directory.
void tagExtender(TIFF* Handle) {
  TIFFMergeFieldInfo(Handle, gTagInfo, TiffPrivateTagCount);
  if (gPreviousExtender) gPreviousExtender(Handle);
}

void installExtension() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard<std::mutex> lock(gTagNumbersMutex);
    for (int i = 0; i < TiffPrivateTagCount; ++i) {
      std::snprintf(gTagNames[i], sizeof gTagNames[i], "UserTag%d", i + 1);
      gTagInfo[i] = TIFFFieldInfo{gTagNumbers[i], TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII,
                                  FIELD_CUSTOM,   1,             0,             gTagNames[i]};
    }
    gPreviousExtender = TIFFSetTagExtender(tagExtender);
    // Messages reported outside a handle go to this thread's record, never to stderr.
    TIFFSetErrorHandler(threadErrorHandler);
    TIFFSetWarningHandler(threadWarningHandler);
    gExtensionInstalled = true;
  });
}

TiffStreamRecord* recordOf(TIFF* Handle) {
  return Handle ? static_cast<TiffStreamRecord*>(TIFFClientdata(Handle)) : nullptr;
}

}  // namespace

bool SetTiffPrivateTagNumbers(const TTiffPrivateTagNumbers& Numbers) {
  std::lock_guard<std::mutex> lock(gTagNumbersMutex);
  if (gExtensionInstalled) return Numbers == gTagNumbers;
  gTagNumbers = Numbers;
  return true;
}

TIFF* TiffStreamOpen(TStream& Stream, int Mode) {
  // "c": strips as the file stores them, so RowsPerStrip reads as written.
  static const char* const modes[] = {"rc", "w", "a"};
  if (Mode < 0 || Mode > 2) return nullptr;
  installExtension();
  tThreadError.clear();
  tThreadWarning.clear();

  auto* record = new (std::nothrow) TiffStreamRecord;
  if (!record) return nullptr;
  record->Stream = &Stream;
  record->Mode = Mode;

  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) {
    delete record;
    return nullptr;
  }
  // No single allocation of libtiff may exceed what an image may take.
  const uint64_t cap = MaxImageBytes();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(cap > INT64_MAX ? INT64_MAX : cap));
  TIFFOpenOptionsSetErrorHandlerExtR(options, recordErrorHandler, record);
  TIFFOpenOptionsSetWarningHandlerExtR(options, recordWarningHandler, record);
  TIFF* handle = TIFFClientOpenExt("", modes[Mode], record, streamRead, streamWrite, streamSeek, streamClose,
                                   streamSize, streamMap, streamUnmap, options);
  TIFFOpenOptionsFree(options);
  if (!handle) {
    if (tThreadError.empty() || !record->StreamError.empty()) tThreadError = describe(*record);
    delete record;
  }
  return handle;
}

bool TiffStreamClose(TIFF* Handle, std::string* Reason) {
  if (!Handle) return true;
  TiffStreamRecord* record = recordOf(Handle);
  bool ok = true;
  // TIFFClose cannot report: write the pending directory first and check it.
  if (record && record->Mode != 0) ok = TIFFFlush(Handle) == 1;
  TIFFClose(Handle);
  if (record) {
    ok = ok && !(record->Mode != 0 && record->StreamFailed);
    if (!ok && Reason) *Reason = describe(*record);
    delete record;
  }
  return ok;
}

int TiffDirectoryCount(TIFF* Handle) {
  TIFFSetDirectory(Handle, 0);
  int count = 1;
  while (TIFFReadDirectory(Handle)) ++count;
  return count;
}

bool TiffDirectoryChainEnds(TStream& Stream) {
  const int64_t start = Stream.Position();
  bool ends = false;
  try {
    const int64_t size = Stream.Size();
    auto readAt = [&](int64_t at, void* buffer, int64_t count) {
      if (at < 0 || at > size - count) return false;
      Stream.SetPosition(at);
      return Stream.Read(buffer, count) == count;
    };
    uint8_t header[16] = {};
    if (readAt(0, header, 8)) {
      const bool little = header[0] == 'I' && header[1] == 'I';
      const bool big = header[0] == 'M' && header[1] == 'M';
      auto value = [&](const uint8_t* p, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | p[little ? bytes - 1 - i : i];
        return v;
      };
      const uint64_t version = (little || big) ? value(header + 2, 2) : 0;
      const bool bigTiff = version == 43;
      uint64_t next = 0;
      bool ok = version == 42 || (bigTiff && readAt(0, header, 16));
      if (ok) next = bigTiff ? value(header + 8, 8) : value(header + 4, 4);
      // Directories are at least 2 + 4 bytes long and do not overlap, so a
      // chain longer than the file has bytes for cannot end either.
      std::unordered_set<uint64_t> seen;
      while (ok && next != 0) {
        if (!seen.insert(next).second || seen.size() > size_t(size / 6)) {
          ok = false;
          break;
        }
        uint8_t count[8];
        const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, nextBytes = bigTiff ? 8 : 4;
        if (next > uint64_t(INT64_MAX) || !readAt(int64_t(next), count, countBytes)) break;  // libtiff reports it
        const uint64_t entries = value(count, countBytes);
        const uint64_t at = next + countBytes + entries * entryBytes;
        if (entries > uint64_t(size) || at > uint64_t(INT64_MAX) || !readAt(int64_t(at), count, nextBytes)) break;
        next = value(count, nextBytes);
      }
      ends = ok;
    }
  } catch (const Exception&) {
    ends = false;
  }
  try {
    Stream.SetPosition(start);
  } catch (const Exception&) {
  }
  return ends;
}

std::string LastTiffMessage(TIFF* Handle) {
  const TiffStreamRecord* record = recordOf(Handle);
  if (!record) return LastTiffMessage();
  return describe(*record);
}

std::string LastTiffMessage() { return tThreadError.empty() ? tThreadWarning : tThreadError; }

bool TiffDataEnded(TIFF* Handle) {
  TiffStreamRecord* record = recordOf(Handle);
  if (!record || !record->DataEnded) return false;
  record->DataEnded = false;
  return true;
}

void TiffSetIntField(TIFF* Handle, uint32_t Tag, uint32_t Value) {
  // libtiff reads 16-bit tags as int from the variable arguments and 32-bit
  // ones as uint32_t: both take the same slot here.
  if (TIFFSetField(Handle, Tag, Value) != 1) RaiseTiffError("TIFFSetIntField: Tag = " + std::to_string(Tag));
}

void TiffSetFloatField(TIFF* Handle, uint32_t Tag, double Value) {
  if (TIFFSetField(Handle, Tag, Value) != 1) RaiseTiffError("TIFFSetFloatField: Tag = " + std::to_string(Tag));
}

void TiffSetAsciiField(TIFF* Handle, uint32_t Tag, const std::string& Value) {
  if (TIFFSetField(Handle, Tag, Value.c_str()) != 1) RaiseTiffError("TIFFSetField: Tag = " + std::to_string(Tag));
}

void TiffSetColormap(TIFF* Handle, uint16_t* Red, uint16_t* Green, uint16_t* Blue) {
  if (TIFFSetField(Handle, TIFFTAG_COLORMAP, Red, Green, Blue) != 1) RaiseTiffError("TIFFSetColormap");
}
