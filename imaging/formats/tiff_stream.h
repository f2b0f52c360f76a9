// The two thin layers between TTiffGraphic and libtiff: a binding that lets
// libtiff read and write a TStream, and the tag extension that teaches
// libtiff the twenty private ASCII tags.
//
// libtiff is C: nothing may unwind through its frames. The stream procedures
// catch every exception and answer with an error result; libtiff's error and
// warning texts go into the handle's own record (never to stderr), and the
// caller raises ETiffError after the failing call has returned.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imaging/core/errors.h"
#include "imaging/core/stream.h"

typedef struct tiff TIFF;  // the same declaration as tiffio.h's

// Message: the class name, one blank, the text of what failed.
NPL_DECLARE_EXCEPTION(ETiffError, Exception);
[[noreturn]] void RaiseTiffError(const std::string& What);

// Tag numbers of the twenty private tags, 40000..40019 by default.
constexpr int TiffPrivateTagCount = 20;
using TTiffPrivateTagNumbers = std::array<uint16_t, TiffPrivateTagCount>;
// Hands the numbers to the extension. Only a call before the first open
// takes effect (the registrations are fixed from then on); answers whether
// it did.
bool SetTiffPrivateTagNumbers(const TTiffPrivateTagNumbers& Numbers);

// Opens Stream for libtiff: Mode 0 "r", 1 "w", 2 "a". libtiff's offsets count
// from the stream's first byte. A TMemoryStream opened for reading is mapped
// (it must not change while the handle is open); other streams are read
// through their Read and Seek. Installs the tag extension before the first
// open of the process. Returns nullptr when libtiff refuses (bad header, no
// first directory ...); the reason is then in LastTiffMessage().
TIFF* TiffStreamOpen(TStream& Stream, int Mode);
// TIFFClose (which writes a pending directory in the write modes), then
// releases the binding's record. Answers false when writing the directory
// or the stream failed; Reason then gets libtiff's text (and the stream's).
bool TiffStreamClose(TIFF* Handle, std::string* Reason = nullptr);
// TIFFSetDirectory(0), then 1 + the successful TIFFReadDirectory calls.
// libtiff stops at an IFD chain that loops back.
int TiffDirectoryCount(TIFF* Handle);

// Walks the directory chain of the TIFF that fills Stream (from its first
// byte) without libtiff and answers whether it ends: false for a chain that
// comes back to a directory already seen (libtiff would follow it forever
// when it links a new directory to the end) or for a stream that is no TIFF.
// The stream position is left where it was.
bool TiffDirectoryChainEnds(TStream& Stream);

// The last error (else warning) that libtiff reported on this handle, or on
// this thread when no handle was there (a failed open).
std::string LastTiffMessage(TIFF* Handle);
std::string LastTiffMessage();
// Whether a decoder of this handle reported, since the last call, that a
// strip's data ended early (the fax decoders then go on giving white rows).
bool TiffDataEnded(TIFF* Handle);

// Guarded setters: TIFFSetField, raising ETiffError when libtiff refuses.
void TiffSetIntField(TIFF* Handle, uint32_t Tag, uint32_t Value);    // "TIFFSetIntField: Tag = n"
void TiffSetFloatField(TIFF* Handle, uint32_t Tag, double Value);    // "TIFFSetFloatField: Tag = n"
void TiffSetAsciiField(TIFF* Handle, uint32_t Tag, const std::string& Value);  // "TIFFSetField: Tag = n"
void TiffSetColormap(TIFF* Handle, uint16_t* Red, uint16_t* Green, uint16_t* Blue);  // "TIFFSetColormap"

// Owns an open handle: closes it (TiffStreamClose) when it goes.
class TTiffHandle {
 public:
  TTiffHandle(TStream& Stream, int Mode) : FHandle(TiffStreamOpen(Stream, Mode)) {}
  ~TTiffHandle() { Close(); }
  TTiffHandle(const TTiffHandle&) = delete;
  TTiffHandle& operator=(const TTiffHandle&) = delete;
  TIFF* get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  // Closes now; answers TiffStreamClose's result (true when already closed).
  bool Close(std::string* Reason = nullptr) {
    TIFF* h = FHandle;
    FHandle = nullptr;
    return h ? TiffStreamClose(h, Reason) : true;
  }

 private:
  TIFF* FHandle;
};
