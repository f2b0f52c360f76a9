/*
 * Reads and writes the per-folder thumbnail cache file. The file is a 36-byte header (magic,
 * version, tile width and height, entry count, uncompressed payload size, CRC-32 of the payload)
 * followed by one zlib stream of length-prefixed little-endian entries. write serialises the
 * records into a payload, checksums and compresses it, and replaces the file through QSaveFile.
 * read checks the header against the caller's tile size, inflates into a buffer of the announced
 * size and parses exactly count entries with ByteReader. encode and decode turn a QImage into an
 * entry's compressed bytes and back, choosing PNG when the image has alpha and JPEG otherwise.
 */
#include "platform/shell/thumbnail_cache_file.h"

#include "base/file_name_text.h"
#include "platform/shell/jpeg_thumbnail_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <cstring>

#include <zlib.h>

namespace {

// The first eight bytes of every file; read compares them before it looks at anything else.
constexpr char kMagic[8] = {'N', 'P', 'L', 'T', 'N', 'C', '\r', '\x1a'};
// 8 magic bytes, then version, tile width, tile height and entry count (4 bytes each), payload
// size (8) and CRC-32 (4): 8 + 16 + 8 + 4 = 36.
constexpr int kHeaderSize = 36;
// 1 GiB: caps the uncompressed payload in both read and write, and also the file's own size in
// read, so a forged header cannot make read allocate more than that.
constexpr quint64 kMaxPayload = 1ull << 30;
constexpr quint32 kMaxEntries = 1000000;
// 8 MiB per thumbnail; write skips larger records rather than failing.
constexpr quint32 kMaxBlob = 8u << 20;
constexpr int kMaxName = 4096;

// Values are stored little-endian, low byte first: 0x1234 becomes 0x34, 0x12. ByteReader reads
// them back the same way.
void putU16(QByteArray& b, quint16 v) {
  char c[2] = {char(v & 0xFF), char(v >> 8)};
  b.append(c, 2);
}
void putU32(QByteArray& b, quint32 v) {
  char c[4];
  for (int i = 0; i < 4; ++i) c[i] = char((v >> (8 * i)) & 0xFF);
  b.append(c, 4);
}
void putU64(QByteArray& b, quint64 v) {
  char c[8];
  for (int i = 0; i < 8; ++i) c[i] = char((v >> (8 * i)) & 0xFF);
  b.append(c, 8);
}

// Bounds-checked little-endian reader over a byte range.
class ByteReader {
 public:
  // Each read checks the bytes left first and advances only on success, so a short read returns
  // false and leaves the position unchanged.
  ByteReader(const uchar* data, quint64 size) : m_p(data), m_end(data + size) {}
  bool u8(quint8* v) { return raw(v, 1); }
  bool u16(quint16* v) { return le(v, 2); }
  bool u32(quint32* v) { return le(v, 4); }
  bool u64(quint64* v) { return le(v, 8); }
  // Hands out a pointer into the reader's buffer, not a copy, so it is valid only while that
  // buffer lives.
  bool bytes(quint64 n, const uchar** p) {
    if (quint64(m_end - m_p) < n) return false;
    *p = m_p;
    m_p += n;
    return true;
  }
  bool atEnd() const { return m_p == m_end; }

 private:
  template <typename T>
  bool le(T* v, int n) {
    if (m_end - m_p < n) return false;
    T r = 0;
    // Assembles the value little-endian: bytes 0x34, 0x12 give 0x1234.
    for (int i = 0; i < n; ++i) r |= T(m_p[i]) << (8 * i);
    *v = r;
    m_p += n;
    return true;
  }
  bool raw(quint8* v, int n) {
    if (m_end - m_p < n) return false;
    *v = *m_p;
    m_p += n;
    return true;
  }
  const uchar* m_p;
  const uchar* m_end;
};

// Always returns false, so callers can return it directly; why may be null.
bool fail(QString* why, const QString& text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool ThumbnailCacheFile::read(const QString& filePath, QSize tileSize,
                              ThumbnailCacheRecords* records, QString* why) {
  // Cleared first so that every failing return leaves the caller with no records; the parsed
  // result is moved in only at the end.
  records->clear();
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return fail(why, QStringLiteral("no cache file"));
  // Checked before readAll, so an oversize file is never loaded into memory.
  if (file.size() < kHeaderSize || quint64(file.size()) > kMaxPayload)
    return fail(why, QStringLiteral("not a thumbnail cache file"));
  const QByteArray raw = file.readAll();
  file.close();
  if (raw.size() < kHeaderSize || std::memcmp(raw.constData(), kMagic, 8) != 0)
    return fail(why, QStringLiteral("not a thumbnail cache file"));

  // The header fields after the magic are exactly 28 bytes and raw holds at least 36, so the six
  // reads below cannot run short and their results need no check.
  ByteReader header(reinterpret_cast<const uchar*>(raw.constData()) + 8, kHeaderSize - 8);
  quint32 version = 0, tileW = 0, tileH = 0, count = 0, crc = 0;
  quint64 payloadSize = 0;
  header.u32(&version);
  header.u32(&tileW);
  header.u32(&tileH);
  header.u32(&count);
  header.u64(&payloadSize);
  header.u32(&crc);
  if (version != kVersion) return fail(why, QStringLiteral("cache file of another version"));
  // A file made for another tile size is rejected as a whole, because its thumbnails would be the
  // wrong size.
  if (int(tileW) != tileSize.width() || int(tileH) != tileSize.height())
    return fail(why, QStringLiteral("cache file of another tile size"));
  if (payloadSize > kMaxPayload || count > kMaxEntries)
    return fail(why, QStringLiteral("damaged cache file"));

  // Inflate into a buffer of exactly the announced size; more or less data is damage.
  QByteArray payload;
  payload.resize(qsizetype(payloadSize));
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return fail(why, QStringLiteral("zlib failure"));
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()) + kHeaderSize);
  zs.avail_in = uInt(raw.size() - kHeaderSize);
  zs.next_out = reinterpret_cast<Bytef*>(payload.data());
  zs.avail_out = uInt(payloadSize);
  // With Z_FINISH and an output buffer of exactly payloadSize, a stream that holds more data
  // cannot reach Z_STREAM_END, and one that holds less leaves produced below payloadSize; both
  // count as damage.
  int rc = inflate(&zs, Z_FINISH);
  const quint64 produced = zs.total_out;
  inflateEnd(&zs);
  if (rc != Z_STREAM_END || produced != payloadSize)
    return fail(why, QStringLiteral("damaged cache file"));
  const auto* bytes = reinterpret_cast<const uchar*>(payload.constData());
  // The checksum covers the inflated payload, which is what write computes it over before
  // compressing.
  if (crc32(0L, bytes, uInt(payloadSize)) != crc)
    return fail(why, QStringLiteral("damaged cache file"));

  ByteReader in(bytes, payloadSize);
  ThumbnailCacheRecords result;
  result.reserve(qsizetype(count));
  // Entry layout: u16 name length, name bytes, u64 file size, u64 mtime, u32 width, u32 height, u8
  // codec, u32 data length, data. A 10-byte name with 500 bytes of data takes 2 + 10 + 8 + 8 + 4 +
  // 4 + 1 + 4 + 500 = 541 bytes.
  for (quint32 i = 0; i < count; ++i) {
    ThumbnailCacheRecord rec;
    quint16 nameLen = 0;
    const uchar* p = nullptr;
    quint64 size = 0, mtime = 0;
    quint32 w = 0, h = 0, dataLen = 0;
    // An empty name counts as damage; write never emits one.
    if (!in.u16(&nameLen) || nameLen == 0 || nameLen > kMaxName || !in.bytes(nameLen, &p))
      return fail(why, QStringLiteral("damaged cache file"));
    rec.name = FileNameText(QByteArray(reinterpret_cast<const char*>(p), nameLen));
    if (!in.u64(&size) || !in.u64(&mtime) || !in.u32(&w) || !in.u32(&h) || !in.u8(&rec.codec) ||
        !in.u32(&dataLen) || dataLen > kMaxBlob || !in.bytes(dataLen, &p))
      return fail(why, QStringLiteral("damaged cache file"));
    if (rec.codec != ThumbnailCacheRecord::Jpeg && rec.codec != ThumbnailCacheRecord::Png)
      return fail(why, QStringLiteral("damaged cache file"));
    if (w > 1000000 || h > 1000000) return fail(why, QStringLiteral("damaged cache file"));
    rec.fileSize = qint64(size);
    rec.mtimeNs = qint64(mtime);
    rec.imageSize = QSize(int(w), int(h));
    rec.data = QByteArray(reinterpret_cast<const char*>(p), dataLen);
    // If a name appears twice, its last entry wins; the loop still reads all count entries.
    result.insert(rec.name, std::move(rec));
  }
  // Bytes left over after the announced entries mean the count and the payload disagree.
  if (!in.atEnd()) return fail(why, QStringLiteral("damaged cache file"));
  *records = std::move(result);
  return true;
}

// Records with an empty or overlong name, no data, or data over kMaxBlob are skipped, and count
// covers only the entries actually written, so header and payload agree.
bool ThumbnailCacheFile::write(const QString& filePath, QSize tileSize,
                               const ThumbnailCacheRecords& records, QString* error) {
  QByteArray payload;
  quint32 count = 0;
  for (const ThumbnailCacheRecord& rec : records) {
    const QByteArray name = NativeFileName(rec.name);  // the name's own bytes
    if (name.isEmpty() || name.size() > kMaxName || rec.data.isEmpty() ||
        quint32(rec.data.size()) > kMaxBlob)
      continue;
    putU16(payload, quint16(name.size()));
    payload.append(name);
    // A fileSize of -1 is written as all ones and comes back as -1 through the qint64 conversion
    // in read.
    putU64(payload, quint64(rec.fileSize));
    putU64(payload, quint64(rec.mtimeNs));
    // Negative sizes are stored as 0.
    putU32(payload, quint32(qMax(0, rec.imageSize.width())));
    putU32(payload, quint32(qMax(0, rec.imageSize.height())));
    // read accepts only Jpeg or Png here, and encode sets only those two.
    payload.append(char(rec.codec));
    putU32(payload, quint32(rec.data.size()));
    payload.append(rec.data);
    ++count;
  }
  // Refused here because read would reject a payload over this size anyway.
  if (quint64(payload.size()) > kMaxPayload) return fail(error, QStringLiteral("cache too large"));

  QByteArray header(kMagic, 8);
  putU32(header, kVersion);
  putU32(header, quint32(tileSize.width()));
  putU32(header, quint32(tileSize.height()));
  putU32(header, count);
  putU64(header, quint64(payload.size()));
  putU32(header, quint32(crc32(0L, reinterpret_cast<const Bytef*>(payload.constData()),
                               uInt(payload.size()))));

  QByteArray packed;
  // compressBound gives the worst case, so compress2 cannot run out of room; the buffer is trimmed
  // to the real size afterwards.
  packed.resize(qsizetype(compressBound(uLong(payload.size()))));
  uLongf packedSize = uLongf(packed.size());
  // The thumbnails are compressed already; the fastest level keeps saving cheap.
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()),
                Z_BEST_SPEED) != Z_OK)
    return fail(error, QStringLiteral("zlib failure"));
  packed.resize(qsizetype(packedSize));

  // QSaveFile writes to a temporary file and renames it over filePath only on commit, and
  // cancelWriting discards the temporary, so a failure in any step leaves the old file as it was.
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return fail(error, file.errorString());
  if (file.write(header) != header.size() || file.write(packed) != packed.size()) {
    file.cancelWriting();
    return fail(error, file.errorString());
  }
  if (!file.commit()) return fail(error, file.errorString());
  return true;
}

// Returns a record with empty data when thumbnail is null; write skips such records and the
// provider does not keep them.
ThumbnailCacheRecord ThumbnailCacheFile::encode(const QString& name, qint64 fileSize,
                                                qint64 mtimeNs, const QImage& thumbnail,
                                                QSize imageSize) {
  ThumbnailCacheRecord rec;
  rec.name = name;
  rec.fileSize = fileSize;
  rec.mtimeNs = mtimeNs;
  rec.imageSize = imageSize;
  if (thumbnail.isNull()) return rec;
  if (thumbnail.hasAlphaChannel()) {
    QBuffer buffer(&rec.data);
    buffer.open(QIODevice::WriteOnly);
    thumbnail.save(&buffer, "PNG");
    rec.codec = ThumbnailCacheRecord::Png;
  } else {
    rec.data = encodeJpegThumbnail(thumbnail);
    rec.codec = ThumbnailCacheRecord::Jpeg;
  }
  return rec;
}

// Anything not marked Jpeg is read as PNG and converted to premultiplied ARGB32, the format
// makeThumbnail uses for images with alpha. If decoding fails, the result is a null image.
QImage ThumbnailCacheFile::decode(const ThumbnailCacheRecord& record) {
  QImage image;
  if (record.codec == ThumbnailCacheRecord::Jpeg) {
    decodeJpegThumbnailFromMemory(reinterpret_cast<const uchar*>(record.data.constData()),
                                  record.data.size(), QSize(), &image, nullptr);
  } else {
    image.loadFromData(record.data, "PNG");
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return image;
}
