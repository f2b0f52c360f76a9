/*
 * Implements the shared helpers: a mutex-guarded nesting count that calls an optional hook only on
 * the 0-to-1 and 1-to-0 transitions, float-to-integer conversions that throw instead of wrapping,
 * a per-user private temporary folder with exclusively created files inside it, and dates held as
 * a day count with the time as the fraction. The date code converts between civil dates and day
 * numbers, splits a value into fields in decode, and FormatDateTimeText walks the format in runs
 * of one repeated letter, mapping each run to a field. The formatting reads no shared state.
 */
#include "imaging/core/helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>

#include "base/safe_files.h"
#include "imaging/core/errors.h"

// --- busy cursor -------------------------------------------------------------

namespace {
std::mutex& busyMutex() {
  static std::mutex m;
  return m;
}
int busyCount = 0;
std::function<void(bool)>& busyHook() {
  static std::function<void(bool)> hook;
  return hook;
}
}  // namespace

void SetBusyCursorHook(std::function<void(bool Busy)> Hook) {
  std::lock_guard<std::mutex> lock(busyMutex());
  busyHook() = std::move(Hook);
}

void BeginBusyCursor() {
  std::lock_guard<std::mutex> lock(busyMutex());
  // The hook runs before the increment and while the lock is held, so only the outermost Begin
  // reports busy, and a hook must not call back into these functions.
  if (busyCount == 0 && busyHook()) busyHook()(true);
  ++busyCount;
}

void EndBusyCursor() {
  std::lock_guard<std::mutex> lock(busyMutex());
  if (busyCount <= 0) return;  // unpaired call: keep the count sane
  if (--busyCount == 0 && busyHook()) busyHook()(false);
}

int BusyCursorCount() {
  std::lock_guard<std::mutex> lock(busyMutex());
  return busyCount;
}

// --- numbers -------------------------------------------------------------------

namespace {
[[noreturn]] void safeTruncError() { throw Exception("DzMisc unit: Error in SafeTrunc."); }

int32_t toInt32(int64_t v) {
  // Checked in 64 bits before the narrowing cast, so 3000000000 throws rather than wrapping to a
  // negative int.
  if (v < INT32_MIN || v > INT32_MAX) safeTruncError();
  return static_cast<int32_t>(v);
}
}  // namespace

int64_t SafeTrunc(double X) {
  // 2^63 itself does not fit; -2^63 does.
  if (!std::isfinite(X) || X >= 9223372036854775808.0 || X < -9223372036854775808.0)
    safeTruncError();
  // Within range the cast truncates toward zero: -2.7 gives -2.
  return static_cast<int64_t>(X);
}

int32_t SafeCeil(double X) {
  const int64_t t = SafeTrunc(X);
  // One is added only when a positive fraction was cut off: 2.3 gives t = 2 and difference 0.3,
  // hence 3; -2.3 gives t = -2 and difference -0.3, so it stays -2.
  return toInt32(X - static_cast<double>(t) > 0 ? t + 1 : t);
}

int32_t SafeFloor(double X) {
  const int64_t t = SafeTrunc(X);
  // Mirror of SafeCeil: -2.3 gives t = -2 and difference -0.3, hence -3; 2.3 stays 2.
  return toInt32(X - static_cast<double>(t) < 0 ? t - 1 : t);
}

double RoundToDecimals(double Value, uint16_t Decimals) {
  if (!std::isfinite(Value)) return Value;
  char buffer[512];
  const int precision = Decimals > 300 ? 300 : Decimals;
  // to_chars rounds at the requested digit, so 3.14159 with 2 decimals becomes the text 3.14,
  // which is parsed back below.
  auto r = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, precision);
  // When the fixed text does not fit the buffer, to_chars reports an error and the value comes
  // back unrounded.
  if (r.ec != std::errc()) return Value;
  double result = Value;
  std::from_chars(buffer, r.ptr, result);
  return result;
}

int ClampInt(int Value, int Min, int Max) {
  // Min is applied first and Max last, so with Min greater than Max, e.g. (5, 10, 3), the result
  // is 3.
  int result = Value < Min ? Min : Value;
  if (result > Max) result = Max;
  return result;
}

void SwapInts(int& A, int& B) {
  const int t = A;
  A = B;
  B = t;
}

bool HasAllBits(int Value, int Mask) { return (Value & Mask) == Mask; }
int RectWidthInclusive(const TRect& R) { return R.Right - R.Left + 1; }
int RectHeightInclusive(const TRect& R) { return R.Bottom - R.Top + 1; }

// --- paths and temporary files -------------------------------------------------

std::string AddBackslash(const std::string& Path) {
  if (Path.empty()) return "/";
  if (Path.back() == '/') return Path;
  return Path + "/";
}

[[noreturn]] static void failTempPath() { throw Exception("DzMisc.CreateTempFile.GetTempPath failed"); }

std::string PrivateTempFolderName(const char* TmpDir) {
  std::string base = "/tmp";
  // Only an absolute TMPDIR is used; a relative or empty one falls back to /tmp.
  if (TmpDir && TmpDir[0] == '/') base = TmpDir;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The real user id in the name gives each user a separate folder.
  return (base == "/" ? std::string() : base) + "/norbelPixaLume-" + std::to_string(::getuid());
}

std::string PrivateTempFolder() {
  const std::string folder = PrivateTempFolderName(std::getenv("TMPDIR"));
  // An existing entry is accepted here and checked below.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) failTempPath();
  // Someone else's folder or a link planted under that name is not ours.
  struct stat st{};
  // lstat does not follow links, so a symbolic link under that name fails the directory test.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) failTempPath();
  // An owned folder with other permission bits is reset to exactly 0700; if that fails the call
  // throws.
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) failTempPath();
  return folder;
}

std::string CreateTempFile(const std::string& Prefix, const std::string& Extension) {
  const std::string folder = AddBackslash(PrivateTempFolder());
  std::string ext = Extension;
  // "png" becomes ".png"; ".png" and an empty extension are kept.
  if (!ext.empty() && ext[0] != '.') ext = "." + ext;
  constexpr int kMaxTries = 10000;
  for (int n = 0; n < kMaxTries; ++n) {
    const std::string name = folder + Prefix + std::to_string(n) + ext;
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is never
    // reused; with Prefix "x" and ".tmp" the names tried are x0.tmp, x1.tmp and so on.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Any error other than a taken name ends the search immediately.
    if (errno != EEXIST)
      throw Exception("DzMisc.CreateTempFile: cannot create " + name + ": " + safe_files::FileErrorText(errno));
  }
  throw Exception("DzMisc.CreateTempFile: no free file name in " + folder);
}

// --- dates ---------------------------------------------------------------------

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t kUnixToDelphiDays = 25569;

// Civil date <-> days since 1970-01-01 (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the previous year and the leap
  // day falls at the year's end.
  y -= m <= 2;
  // Floor division also for negative years: y = -1 gives (-400) / 400 = -1.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of the March-based year; (153 * mp + 2) / 5 is the days of the months before, e.g. mp = 1
  // gives 155 / 5 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 Gregorian years; the final subtraction moves day 0 to this
  // count's origin.
  return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Year of the era, 0 to 399, with the leap days of the era removed before dividing by 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp 0 to 9 are March to December, 10 and 11 are January and February.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February move back to the following civil year.
  y = yoe + era * 400 + (m <= 2);
}

struct Parts {
  int64_t year;
  int month, day, hour, minute, second, ms, dayOfWeek;  // dayOfWeek 0 = Sunday
};

Parts decode(TDateTime value) {
  Parts p{};
  // NaN, infinities and magnitudes above 1e9 days decode as 0, which keeps the millisecond product
  // inside 64 bits.
  if (!std::isfinite(value) || std::fabs(value) > 1e9) value = 0;
  // Rounded to the millisecond first, as the platform does.
  const int64_t total = static_cast<int64_t>(std::nearbyint(value * double(kMsPerDay)));
  const int64_t days = total / kMsPerDay;  // toward zero: the date of a negative value
  // The time of day comes from the absolute value: -1.25 gives total -108000000, days -1 and time
  // 21600000, that is 06:00 on day -1.
  const int64_t time = (total < 0 ? -total : total) % kMsPerDay;
  civilFromDays(days - kUnixToDelphiDays, p.year, p.month, p.day);
  p.hour = static_cast<int>(time / 3600000);
  p.minute = static_cast<int>(time / 60000 % 60);
  p.second = static_cast<int>(time / 1000 % 60);
  p.ms = static_cast<int>(time % 1000);
  const int64_t unixDays = days - kUnixToDelphiDays;
  // Adding 7 keeps the C remainder non-negative before the origin: unixDays -1 gives (-1 + 7 + 4)
  // % 7 = 3, Wednesday.
  p.dayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return p;
}

std::string pad(int64_t v, int width) {
  // Pads the magnitude, then puts the sign in front: pad(-5, 2) is "-05".
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

bool startsWithNoCase(const std::string& s, size_t i, const char* word) {
  // Only s is lower-cased, so word must be lower case; running past the end of s counts as no
  // match.
  for (size_t k = 0; word[k]; ++k) {
    if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  }
  return true;
}

const char* const kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday"};
const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

}  // namespace

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second,
                         int Millisecond) {
  const double days = static_cast<double>(daysFromCivil(Year, Month, Day) + kUnixToDelphiDays);
  const double time = (Hour * 3600000.0 + Minute * 60000.0 + Second * 1000.0 + Millisecond) / kMsPerDay;
  // For a negative day count the time is subtracted, matching decode: day -1 at 06:00 encodes as
  // -1.25.
  return days >= 0 ? days + time : days - time;
}

TDateTime CurrentDateTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // The milliseconds come from the same time point as the seconds, so both describe one instant.
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, ms);
}

std::string FormatDateTimeText(const std::string& Format, TDateTime Value) {
  const Parts p = decode(Value);
  std::string out;
  bool lastWasHour = false;
  size_t i = 0;
  // Does an am/pm specifier occur anywhere? Then hours are 12-hour.
  bool twelveHour = false;
  // The whole format is scanned before output, so a marker after the hour, or one inside quoted
  // text, still makes h 12-hour.
  for (size_t k = 0; k < Format.size(); ++k)
    if (startsWithNoCase(Format, k, "am/pm") || startsWithNoCase(Format, k, "a/p") ||
        startsWithNoCase(Format, k, "ampm"))
      twelveHour = true;
  while (i < Format.size()) {
    const char c = Format[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t run = 1;
    // The run counts the letter regardless of case: "MMmm" is one run of 4.
    while (i + run < Format.size() &&
           std::tolower(static_cast<unsigned char>(Format[i + run])) == lc)
      ++run;
    if (c == '"' || c == '\'') {
      // Quoted text is copied without its quotes; an unclosed quote copies the rest of the format.
      const size_t end = Format.find(c, i + 1);
      const size_t stop = end == std::string::npos ? Format.size() : end;
      out.append(Format, i + 1, stop - i - 1);
      i = end == std::string::npos ? Format.size() : end + 1;
      continue;
    }
    // These markers are tested before the switch; an a outside them falls to the default case and
    // is copied as a literal.
    if (lc == 'a' && startsWithNoCase(Format, i, "am/pm")) {
      out += p.hour < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    if (lc == 'a' && startsWithNoCase(Format, i, "a/p")) {
      out += p.hour < 12 ? "a" : "p";
      i += 3;
      continue;
    }
    if (lc == 'a' && startsWithNoCase(Format, i, "ampm")) {
      out += p.hour < 12 ? "AM" : "PM";
      i += 4;
      continue;
    }
    switch (lc) {
      case 'y':
        // yy gives the year modulo 100; yyy and longer give four digits.
        out += run <= 2 ? pad(p.year % 100, 2) : pad(p.year, 4);
        lastWasHour = false;
        break;
      case 'm':
        // Literal characters do not reset lastWasHour, so in "hh:mm" the mm still means minutes; a
        // longer run is cut to two letters, and the remaining m start a new run.
        if (lastWasHour) {
          out += pad(p.minute, run >= 2 ? 2 : 1);
          run = run > 2 ? 2 : run;
        } else if (run >= 4) {
          out += kLongMonths[p.month - 1];
          run = 4;
        } else if (run == 3) {
          out += kShortMonths[p.month - 1];
        } else {
          out += pad(p.month, static_cast<int>(run));
        }
        lastWasHour = false;
        break;
      case 'd':
        if (run >= 4) {
          out += kLongDays[p.dayOfWeek];
          run = 4;
        } else if (run == 3) {
          out += kShortDays[p.dayOfWeek];
        } else {
          out += pad(p.day, static_cast<int>(run));
        }
        lastWasHour = false;
        break;
      case 'h': {
        if (run > 2) run = 2;
        int h = p.hour;
        // 12-hour form: hours 0 and 12 show as 12, hour 13 as 1.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out += pad(h, static_cast<int>(run));
        lastWasHour = true;
        break;
      }
      case 'n':
        if (run > 2) run = 2;
        out += pad(p.minute, static_cast<int>(run));
        lastWasHour = false;
        break;
      case 's':
        if (run > 2) run = 2;
        out += pad(p.second, static_cast<int>(run));
        lastWasHour = false;
        break;
      case 'z':
        // A shorter run consumes one letter and prints unpadded milliseconds, so zz prints them
        // twice.
        if (run >= 3) {
          out += pad(p.ms, 3);
          run = 3;
        } else {
          out += pad(p.ms, 1);
          run = 1;
        }
        lastWasHour = false;
        break;
      default:
        // Any other character is copied as many times as it repeats.
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

std::string FormatDateAs(const std::string& Format, TDateTime Date) {
  return FormatDateTimeText(Format, Date);
}

std::string FormatTimeAs(const std::string& Format, TDateTime Time) {
  return FormatDateTimeText(Format, Time);
}
