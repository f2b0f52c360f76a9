// The settings file: an INI reader and writer of our own, which reads and
// writes the files as Windows programs do (so shared files stay readable), and
// TkxIniFile on top, which chooses where the program's settings file lies and
// lets values with quote characters at their edges survive a write and a read.
//
// Profile behaviour of TIniFile (every call goes to the disk, nothing is cached):
//  - section and key names match without regard to case (Unicode case folding);
//    the first of duplicate sections or keys wins;
//  - a missing file, section or key gives the default;
//  - blanks and tabs around names and values are trimmed; one enclosing pair of
//    matching quotes ("..." or '...') is dropped from a value on reading, and a
//    read returns at most 2047 characters;
//  - lines beginning with ";" or "#" and lines without "=" are kept untouched;
//  - every write reaches the disk at once through a temporary file in the same
//    folder, flushed and renamed over the old file, which keeps its permission
//    bits; other sections, keys, their order and comments stay as they were;
//  - files are read as UTF-8 (an UTF-8 byte-order mark is kept), or as UTF-16LE
//    when they start with its byte-order mark, and are written back the same way;
//    a new file is UTF-8;
//  - a write that cannot be done (folder missing, file write-protected, no
//    access, or a name or value that cannot be stored on one line) throws
//    EIniFileException "nach <file> kann nicht geschrieben werden" and leaves
//    the file as it was.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// Thrown by every write that fails. what() is UTF-8.
class EIniFileException : public std::runtime_error {
 public:
  explicit EIniFileException(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

// How a file without byte-order mark is read and new text is written.
//  Utf8: as described above.
//  WindowsText: for files shared with Windows (a folder's "Desktop.ini"): a
//    file that is no valid UTF-8 is read as Windows-1252 and written back so;
//    a new file, or a file of plain ASCII, stays ASCII while its text is, and
//    becomes UTF-16LE with byte-order mark (what Windows reads) as soon as a
//    character needs more; a Windows-1252 file does the same for a character
//    outside that code page. New files get CR LF line breaks.
enum class TIniTextRule { Utf8, WindowsText };

struct TIniPendingWrites;

// An INI file bound to one file name, accessed like the profile functions.
//
// BeginUpdate ... EndUpdate (nestable) gathers the writes in between and
// writes the file once at the outermost EndUpdate, which throws as a write
// does (nothing of the update is then stored); reads in between see the
// gathered writes. Copies of the object share an update in progress.
class TIniFile {
 public:
  explicit TIniFile(const QString& fileName, TIniTextRule textRule = TIniTextRule::Utf8)
      : FFileName(fileName), FTextRule(textRule) {}
  virtual ~TIniFile() = default;
  TIniFile(const TIniFile&) = default;
  TIniFile& operator=(const TIniFile&) = default;

  const QString& FileName() const { return FFileName; }

  // The two virtual operations; all others go through them.
  virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
  virtual void WriteString(const QString& section, const QString& ident, const QString& value);

  // Text read with ReadString (default empty); "0x"/"0X" reads as hexadecimal;
  // anything that is no whole number gives the default.
  int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
  void WriteInteger(const QString& section, const QString& ident, int value);  // decimal text
  bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;  // ReadInteger != 0
  void WriteBool(const QString& section, const QString& ident, bool value);  // "1" or "0"

  QStringList ReadSection(const QString& section) const;        // key names in file order
  QStringList ReadSections() const;                             // section names in file order
  QStringList ReadSectionValues(const QString& section) const;  // "key=value" through ReadString
  bool SectionExists(const QString& section) const;             // the section holds at least one key
  bool ValueExists(const QString& section, const QString& ident) const;
  void EraseSection(const QString& section);                    // the section with all its lines
  void DeleteKey(const QString& section, const QString& ident);

  void BeginUpdate();
  void EndUpdate();
  // Drops the gathered writes of an update (after a failure on the way).
  void CancelUpdate();
  // How often this object (and its copies) wrote the file.
  int DiskWrites() const { return *FDiskWrites; }

  // The longest text a read returns.
  static constexpr int MaxReadLength = 2047;

 protected:
  QString FFileName;
  TIniTextRule FTextRule = TIniTextRule::Utf8;

 private:
  // Writes the document (internal type) to the file, or into the update.
  void Store(const QString& fileName, const void* document);
  std::shared_ptr<TIniPendingWrites> FPending;
  std::shared_ptr<int> FDiskWrites = std::make_shared<int>(0);
};

// Option bits of TkxIniFile::CreateWithFlags.
enum TkxIniFlag : unsigned char {
  kxIniNameAfterExecutable = 0x01,  // bit 0: the executable's path with extension ".ini"
  kxIniUserSpecific = 0x02,         // bit 1: moved into <application-data folder>/norbel
};

// The program's settings file.
//
// Quote rule: a value whose first or last character is a quote (" or ') or a
// blank is written inside one extra pair of double quotes; the profile layer
// drops that pair on reading, so every such value reads back exactly as written.
class TkxIniFile : public TIniFile {
 public:
  explicit TkxIniFile(const QString& fileName) : TIniFile(fileName) {}

  // CreateWithFlags("", bit 0 + bit 1 when userSpecific, bit 0 alone otherwise).
  static TkxIniFile Create(bool userSpecific);
  // Reads the Boolean [section] ident (default defaultValue) from the file
  // beside the executable, never writing it, then Create(that value).
  static TkxIniFile CreateFromSwitch(const QString& section, const QString& ident, bool defaultValue);
  // Bit 0: name after the executable, else fileName. Bit 1: when the
  // application-data folder exists, <folder>/norbel/<bare name> (the sub-folder
  // is created; a failure shows only at the first write).
  static TkxIniFile CreateWithFlags(const QString& fileName, unsigned char flags);

  QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const override;
  void WriteString(const QString& section, const QString& ident, const QString& value) override;
};

// Where the settings files lie. Both folders can be replaced for tests.
//  ApplicationDataFolder: $XDG_CONFIG_HOME when set to an absolute path, else
//    ~/.config (returned whether it exists or not).
//  ExecutableFilePath: QCoreApplication::applicationFilePath().
//  IniFileNameAfterExecutable: the executable's path with its extension
//    replaced by ".ini" (added when it has none): .../kxpxlum -> .../kxpxlum.ini
QString ApplicationDataFolder();
QString ExecutableFilePath();
QString IniFileNameAfterExecutable();

// Replaces the executable path and/or the application-data folder while alive
// (an empty string keeps the real one); restores the previous values.
class TkxIniPathOverride {
 public:
  TkxIniPathOverride(const QString& executableFilePath, const QString& applicationDataFolder);
  ~TkxIniPathOverride();
  TkxIniPathOverride(const TkxIniPathOverride&) = delete;
  TkxIniPathOverride& operator=(const TkxIniPathOverride&) = delete;

 private:
  QString FOldExe, FOldAppData;
};
