/*
 * Orders catalogue keys without regard to letter case. When both keys are plain ASCII they are
 * compared byte by byte after lowering. Any other pair is case-folded per code point and compared
 * twice: first on the folded text with combining marks dropped and "ß" spelled "ss", then on the
 * folded text itself. CatalogueSortKey builds a byte string in the same two parts, joined by a 0
 * byte, and takes a separate path for names holding stray bytes. RegisterCatalogueCollation
 * installs the comparison as an SQLite collation and the key builder as a deterministic
 * one-argument SQL function.
 */
#include "platform/db/catalogue_collation.h"

#include "base/file_name_text.h"

#include <QList>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

bool isAscii(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Plain ASCII needs no folding tables; the result equals the general path's.
int compareAscii(const char* a, int aLength, const char* b, int bLength) {
  const int n = std::min(aLength, bLength);
  for (int i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(asciiLower(a[i]));
    const unsigned char cb = static_cast<unsigned char>(asciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When one key is a prefix of the other, the shorter sorts first, so "img" < "img_1".
  return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

std::vector<char32_t> folded(const QString& text) {
  std::vector<char32_t> out;
  const QList<uint> codePoints = text.toUcs4();
  out.reserve(codePoints.size());
  // Simple folding maps each code point to exactly one code point, so the result has as many
  // entries as the text has code points.
  for (uint c : codePoints) out.push_back(QChar::toCaseFolded(char32_t(c)));
  return out;
}

// The folded text with combining marks taken off and "ß" spelled "ss".
std::vector<char32_t> primary(const std::vector<char32_t>& foldedText) {
  // Form D splits an accented letter into its base letter and a combining mark, for example "ä"
  // into "a" plus a diaeresis, so the loop below can drop the mark.
  const QString decomposed =
      QString::fromUcs4(foldedText.data(), qsizetype(foldedText.size()))
          .normalized(QString::NormalizationForm_D);
  std::vector<char32_t> out;
  out.reserve(foldedText.size());
  for (uint c : decomposed.toUcs4()) {
    const QChar::Category category = QChar::category(char32_t(c));
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing) {
      continue;
    }
    // Simple folding leaves "ß" unchanged, so it is spelled out here, and only in this accent-free
    // part.
    if (c == 0x00DF) {
      out.push_back(U's');
      out.push_back(U's');
    } else {
      out.push_back(char32_t(c));
    }
  }
  return out;
}

int compareSequences(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  const auto r = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int compareGeneral(const QString& a, const QString& b) {
  const std::vector<char32_t> fa = folded(a);
  const std::vector<char32_t> fb = folded(b);
  // Equal folded text is the definition of equal keys; the two later comparisons only decide the
  // order.
  if (fa == fb) return 0;
  const int p = compareSequences(primary(fa), primary(fb));
  // Example: "Apfel" against "Äpfel" gives "apfel" for both primaries, then 'a' (0x61) < 'ä'
  // (0xE4) in the folded text, so the result is -1.
  return p != 0 ? p : compareSequences(fa, fb);
}

QByteArray utf8Of(const std::vector<char32_t>& text) {
  return QString::fromUcs4(text.data(), qsizetype(text.size())).toUtf8();
}

// One part of the key of a name with stray bytes: each run of readable text
// folded on its own (accents taken off for the first part), each stray byte
// kept as it is, so that two such names share a key only where their bytes
// differ in letter case alone.
QByteArray keyPartWithStrayBytes(const QString& text, bool accentFree) {
  QByteArray out;
  const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
  qsizetype run = 0;
  // Folds the readable run from run up to end as one piece; an empty run adds nothing.
  const auto flush = [&](qsizetype end) {
    if (end <= run) return;
    const std::vector<char32_t> f = folded(text.mid(run, end - run));
    out += utf8Of(accentFree ? primary(f) : f);
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high surrogate followed by a low one is an ordinary pair and is skipped whole.
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < text.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      ++i;
    } else if (u[i] >= 0xDC80 && u[i] <= 0xDCFF) {
      flush(i);
      out += char(u[i] - 0xDC00);
      run = i + 1;
    }
  }
  flush(text.size());
  return out;
}

// The value's own bytes (a name that is no UTF-8 is stored as a blob).
void keyFunction(sqlite3_context* context, int, sqlite3_value** arguments) {
  const void* bytes = sqlite3_value_blob(arguments[0]);
  const int length = sqlite3_value_bytes(arguments[0]);
  const QByteArray key = CatalogueSortKey(
      FileNameText(QByteArray(static_cast<const char*>(bytes), bytes ? length : 0)));
  // SQLITE_TRANSIENT makes SQLite copy the key before the local QByteArray is destroyed.
  sqlite3_result_blob(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

int collationCallback(void*, int aLength, const void* a, int bLength, const void* b) {
  return CompareCatalogueKeysUtf8(static_cast<const char*>(a), aLength,
                                  static_cast<const char*>(b), bLength);
}

}  // namespace

int CompareCatalogueKeysUtf8(const char* a, int aLength, const char* b, int bLength) {
  if (isAscii(a, aLength) && isAscii(b, bLength)) return compareAscii(a, aLength, b, bLength);
  return compareGeneral(QString::fromUtf8(a, aLength), QString::fromUtf8(b, bLength));
}

int CompareCatalogueKeys(const QString& a, const QString& b) {
  // UTF-8 conversion would lose stray bytes, so such names are compared through their full sort
  // keys.
  if (HasStrayBytes(a) || HasStrayBytes(b)) {
    const QByteArray ka = CatalogueSortKey(a);
    const QByteArray kb = CatalogueSortKey(b);
    // QByteArray's operator< compares bytes as unsigned values, which matches memcmp order.
    return ka < kb ? -1 : (kb < ka ? 1 : 0);
  }
  const QByteArray ua = a.toUtf8();
  const QByteArray ub = b.toUtf8();
  return CompareCatalogueKeysUtf8(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()));
}

QByteArray CatalogueSortKey(const QString& text) {
  // toUtf8 would make every stray byte a "?", and two names one key.
  if (HasStrayBytes(text)) return keyPartWithStrayBytes(text, true) + '\0' + keyPartWithStrayBytes(text, false);
  const QByteArray utf8 = text.toUtf8();
  if (isAscii(utf8.constData(), int(utf8.size()))) {
    QByteArray lower = utf8;
    for (char& c : lower) c = asciiLower(c);
    // For ASCII both parts are identical, e.g. "IMG.JPG" gives "img.jpg", a 0 byte, then
    // "img.jpg".
    return lower + '\0' + lower;
  }
  const std::vector<char32_t> f = folded(text);
  return utf8Of(primary(f)) + '\0' + utf8Of(f);
}

// Any change in the Unicode version reported by Qt's tables changes this number.
int CatalogueKeyVersion() { return 1000 + int(QChar::currentUnicodeVersion()); }

bool RegisterCatalogueCollation(sqlite3* connection) {
  // Short-circuit evaluation means the key function is registered only after the collation
  // succeeds.
  return sqlite3_create_collation_v2(connection, CatalogueCollationName, SQLITE_UTF8, nullptr,
                                     collationCallback, nullptr) == SQLITE_OK &&
         sqlite3_create_function_v2(connection, CatalogueKeyFunctionName, 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, keyFunction,
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}
