// The letter-case-blind ordering of catalogue keys. The file stores each
// key as a byte string of its own (CatalogueSortKey) under a plain unique
// index, so the catalogue reads and checks in any SQLite tool; catalogues of
// earlier builds declared the order as the collation CatalogueCollationName,
// which is registered on our connections to read and convert them.
//
// Two keys are the same when they are equal after simple Unicode case
// folding of every code point (so "Ä" equals "ä" and "IMG_1.JPG" equals
// "img_1.jpg", while "ß" and "ss" stay different, as they are different file
// names). The order does not depend on the user's locale, so an index built
// under one locale stays valid under any other: keys sort first by their
// folded text with accents taken off (and "ß" read as "ss"), then by the
// folded text itself, so "Apfel" < "Äpfel" < "Birne".
#pragma once

#include <QString>

struct sqlite3;

inline constexpr const char* CatalogueCollationName = "CATALOGUE_CASEFOLD";

// <0, 0 or >0 as a sorts before, equal to or after b.
int CompareCatalogueKeys(const QString& a, const QString& b);
// The same comparison over UTF-8 text, as SQLite hands it over.
int CompareCatalogueKeysUtf8(const char* a, int aLength, const char* b, int bLength);

// A byte string whose plain byte order is the order above: equal for equal
// keys, memcmp order otherwise (the accent-free folded text, a 0 byte, then
// the folded text).
QByteArray CatalogueSortKey(const QString& text);

// Changes when the Unicode tables behind the folding change, so that keys
// stored by another build are written again.
int CatalogueKeyVersion();

// The SQL function that CatalogueSortKey stands behind, used when a
// catalogue's keys are written in bulk.
inline constexpr const char* CatalogueKeyFunctionName = "npl_catalogue_key";

// Registers the collation and the key function on a connection; false when
// SQLite refused.
bool RegisterCatalogueCollation(sqlite3* connection);
