// Small string, path and file routines the application calls by name.
// Positions are 1-based where a routine takes one (CopyToEnd), as the callers
// count them. Paths use "/".
#pragma once

#include <QChar>
#include <QString>

// The folder separator AddTrailingBackslash appends ("/").
extern QChar PathDelimiter;

// Every occurrence of find in s replaced once by replace; ASCII letters compare
// without regard to case, all other characters exactly. Text a replacement
// inserted is never searched again. An empty find returns s.
QString ReplaceText(const QString& s, const QString& find, const QString& replace);
// s when it ends with PathDelimiter, else s + PathDelimiter ("" gives "/").
QString AddTrailingBackslash(const QString& s);
// folder + "/" + name, without adding "/" when folder ends with one or name
// begins with one (both sides keep theirs); an empty folder gives name.
QString JoinPath(const QString& folder, const QString& name);
// The part of s before the first delimiter; s loses it and the delimiter.
// Without the delimiter: all of s, and s becomes empty.
QString CutToken(QString& s, QChar delimiter);
// s padded on the left with padChar to width, or its last width characters.
QString FitToWidth(const QString& s, int width, QChar padChar);
QString LeftChars(const QString& s, int count);
QString RightChars(const QString& s, int count);
// The characters from 1-based position index to the end (index < 1 counts as 1).
QString CopyToEnd(const QString& s, int index);
QString RepeatChar(QChar ch, int count);
QString IfThenStr(bool condition, const QString& trueText, const QString& falseText);

// Clears a write protection of the file, deletes it and tells whether it is
// gone. When the delete fails, the protection is put back.
bool ForceDeleteFile(const QString& fileName);
// Copies source to dest (overwriting dest); true when done. The copy goes through a temporary file in dest's folder and a rename,
// keeps the source's last-write time, takes the owner and permission bits of
// an existing dest (else the source's bits, less the umask), and is refused, touching nothing,
// when source and dest are the same file, dest is write-protected or a folder,
// or source is no readable file.
bool CopyFileReplacing(const QString& source, const QString& dest);
// The first half of a copy that must not replace anything: source (a plain
// file) is copied in full into a new hidden temporary file beside dest
// (see safe_files), flushed to disk, with the source's last-write time
// and permission bits; the caller renames it into place. Returns its path,
// or an empty text with errno set and nothing left behind.
QString CopyToTemporaryFile(const QString& source, const QString& dest);
// Replaces fileName's contents with bytes atomically (safe_files'
// ReplaceFileAtomically: a link followed, owner and mode kept, a
// write-protected file or a folder refused); true when done.
bool ReplaceFileContents(const QString& fileName, const QByteArray& bytes);

// One value through a temporary plain TIniFile (no quote rule of TkxIniFile).
// WriteIniString throws EIniFileException when the write fails.
QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& defaultValue);
void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value);

// A file is write-protected when its owner write bit is missing or the process
// may not write it (the owner bit counts for the superuser too, as the
// read-only attribute does on Windows).
bool IsWriteProtected(const QString& fileName);

// s without leading and trailing blanks (character 32 only).
QString TrimSpaces(const QString& s);
// The whole number in s as the platform's integer conversion reads it: leading
// blanks skipped, optional sign, decimal digits, or hexadecimal after "$", "x"
// or "0x"; false when the text is empty, holds anything else or leaves 32 bits.
bool PlatformStrToInt(const QString& s, int& value);
// The number in TrimSpaces(s), else defaultValue.
int StrToIntDefTrimmed(const QString& s, int defaultValue);
// The same, telling whether a number was read.
bool TryStrToIntTrimmed(const QString& s, int& value);

