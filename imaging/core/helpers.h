// Small routines the image library shares: busy cursor, safe float-to-int
// conversion, rounding, clamping, paths, temporary files, date formatting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/core/errors.h"
#include "imaging/core/image_types.h"

// --- busy cursor -------------------------------------------------------
// Nested hourglass: the hook is called with true when the count goes from 0
// to 1 and with false when it comes back to 0. The Qt side installs a hook
// that sets / restores the override cursor. Without a hook only the count is
// kept. Thread-safe; calls come in pairs (BusyCursorGuard does that).
void SetBusyCursorHook(std::function<void(bool Busy)> Hook);
void BeginBusyCursor();
void EndBusyCursor();
int BusyCursorCount();

class BusyCursorGuard {
 public:
  BusyCursorGuard() { BeginBusyCursor(); }
  ~BusyCursorGuard() { EndBusyCursor(); }
  BusyCursorGuard(const BusyCursorGuard&) = delete;
  BusyCursorGuard& operator=(const BusyCursorGuard&) = delete;
};

// --- numbers -------------------------------------------------------------
// X truncated toward zero. A NaN, an infinity or a value outside 64 bits
// raises Exception "DzMisc unit: Error in SafeTrunc.".
int64_t SafeTrunc(double X);
// Ceiling / floor as a 32-bit integer; a result outside 32 bits raises the
// SafeTrunc error instead of wrapping.
int32_t SafeCeil(double X);
int32_t SafeFloor(double X);
// Value rounded to Decimals digits after the point (fixed-point text and back,
// locale-free; halves as the decimal text conversion rounds them).
double RoundToDecimals(double Value, uint16_t Decimals);
// Min when Value < Min; then Max when the result is greater (Max wins).
int ClampInt(int Value, int Min, int Max);
void SwapInts(int& A, int& B);
bool HasAllBits(int Value, int Mask);
int RectWidthInclusive(const TRect& R);   // Right - Left + 1
int RectHeightInclusive(const TRect& R);  // Bottom - Top + 1

// --- paths and temporary files ----------------------------------------------
// The path with a trailing "/" (the platform's separator): "/" for an empty
// path, the path unchanged when it already ends in "/".
std::string AddBackslash(const std::string& Path);

// The program's private temporary folder "norbelPixaLume-<uid>" (mode 0700)
// under $TMPDIR (when absolute) or /tmp, created on demand, without a
// trailing "/". A folder of that name that is not a directory of ours is
// refused. Failure raises Exception "DzMisc.CreateTempFile.GetTempPath failed".
std::string PrivateTempFolder();
// Its name for a process whose $TMPDIR is TmpDir (nullptr: unset), made or not.
std::string PrivateTempFolderName(const char* TmpDir);

// Creates a new empty file Folder/Prefix<N><.Extension> in the private
// temporary folder with an exclusive create, for N = 0, 1, 2, ... and returns
// its full name; the caller owns (and removes) it. A dot is put in front of
// a non-empty Extension without one. Gives up after 10000 names with
// Exception "DzMisc.CreateTempFile: no free file name in <folder>".
std::string CreateTempFile(const std::string& Prefix, const std::string& Extension);

// --- dates -----------------------------------------------------------------
// A date and time as the program stores it: days since 30 December 1899,
// the time as the fraction.
using TDateTime = double;
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Minute = 0,
                         int Second = 0, int Millisecond = 0);
// The local time now.
TDateTime CurrentDateTime();

// Formats Value with the platform's date and time format letters, as pure
// functions without any process-wide format (safe on any thread):
// d dd ddd dddd, m mm mmm mmmm (minutes when following h/hh), yy yyyy,
// h hh, n nn, s ss, z zzz, am/pm a/p ampm, "text" 'text'; every other
// character, "/" and ":" included, stands for itself. Names are English.
std::string FormatDateTimeText(const std::string& Format, TDateTime Value);
// The short date text of Date with Format as the short date format.
std::string FormatDateAs(const std::string& Format, TDateTime Date);
// The long time text of Time with Format as the long time format.
std::string FormatTimeAs(const std::string& Format, TDateTime Time);
