#include "imaging/formats/pcx_dcx_graphic.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr int kDcxSlots = 1024;
constexpr uint32_t kDcxFirstPage = 4 + 4 * kDcxSlots;  // 4100

// The readers work from offset 0: a file that starts later in the stream is
// copied into memory first. An empty rest gives an empty copy.
TStream& fromStart(TStream& Stream, std::unique_ptr<TMemoryStream>& Copy) {
  if (Stream.Position() == 0) return Stream;
  Copy = std::make_unique<TMemoryStream>();
  const int64_t rest = Stream.Size() - Stream.Position();
  if (rest > 0) Copy->CopyFrom(Stream, rest);
  Copy->SetPosition(0);
  return *Copy;
}

[[noreturn]] void headerNotValid() { throw EDcxError("The DCX file header is not valid"); }

bool readSlot(TStream& Stream, uint32_t& Value) {
  uint8_t b[4];
  if (Stream.Read(b, 4) != 4) return false;
  Value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

void putSlot(uint8_t* p, uint32_t Value) {
  p[0] = uint8_t(Value);
  p[1] = uint8_t(Value >> 8);
  p[2] = uint8_t(Value >> 16);
  p[3] = uint8_t(Value >> 24);
}

// A stream too short for the signature counts as a header that is not valid.
void checkSignature(TStream& Stream) {
  uint32_t sig;
  if (!readSlot(Stream, sig) || sig != DcxSignature) headerNotValid();
}

}  // namespace

// --- TPcxGraphic --------------------------------------------------------------

bool TPcxGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t h[128];
  const int64_t got = Stream.Read(h, sizeof h);
  Stream.SetPosition(start);
  if (got < int64_t(sizeof h)) return false;
  const uint8_t v = h[1], bits = h[3];
  return h[0] == 10 && (v == 0 || v == 2 || v == 3 || v == 4 || v == 5) && h[2] == 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

void TPcxGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  std::unique_ptr<TMemoryStream> copy;
  TStream& s = fromStart(Stream, copy);
  // The resolution words; a file too short for them fails in the header read.
  uint8_t words[4] = {};
  s.SetPosition(12);
  if (s.Read(words, 4) != 4) std::memset(words, 0, sizeof words);
  s.SetPosition(0);
  GbmReadImage(s, *this, "File.pcx", OnReadWriteProgress, "");
  SetXDpi(uint16_t(words[0] | words[1] << 8));
  SetYDpi(uint16_t(words[2] | words[3] << 8));
}

void TPcxGraphic::SaveToStream(TStream& Stream) {
  const int64_t start = Stream.Position();
  GbmWriteImage(Stream, *this, "File.pcx", OnReadWriteProgress);
  const int x = std::clamp(XDpi(), 0, 65535), y = std::clamp(YDpi(), 0, 65535);
  const uint8_t words[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
  Stream.SetPosition(start + 12);
  Stream.WriteBuffer(words, 4);
}

// --- TDcxGraphic --------------------------------------------------------------

bool TDcxGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint32_t sig = 0;
  const bool got = readSlot(Stream, sig);
  Stream.SetPosition(start);
  return got && sig == DcxSignature;
}

int TDcxGraphic::ImageCount(TStream& Stream) {
  checkSignature(Stream);
  // The table has 1024 slots and its last one stays 0; reading on past it
  // would take page data for offsets.
  for (int count = 0; count < kDcxSlots; ++count) {
    uint32_t offset;
    if (!readSlot(Stream, offset)) headerNotValid();
    if (offset == 0) return count;
  }
  headerNotValid();
}

void TDcxGraphic::LoadFrame(TStream& Stream, int Index) {
  checkSignature(Stream);
  if (Index < 1 || Index >= kDcxSlots) headerNotValid();
  // Pages follow one another, so the offsets grow; a table whose slots
  // point back would let one small file stand for many large pages.
  uint32_t start = 0, next = 0, previous = 0;
  for (int i = 1; i <= Index; ++i, previous = start)
    if (!readSlot(Stream, start) || start == 0 || start <= previous) headerNotValid();
  if (!readSlot(Stream, next)) headerNotValid();
  const int64_t size = Stream.Size();
  const int64_t end = next == 0 ? size : int64_t(next);
  // A page must lie inside the stream and hold at least one byte.
  if (end <= int64_t(start) || end > size) headerNotValid();
  TMemoryStream page;
  Stream.SetPosition(start);
  page.CopyFrom(Stream, end - int64_t(start));
  page.SetPosition(0);
  TPcxGraphic::LoadFrame(page, 1);
}

void TDcxGraphic::SaveToStream(TStream& Stream) {
  uint8_t table[kDcxFirstPage] = {};
  putSlot(table, DcxSignature);
  putSlot(table + 4, kDcxFirstPage);
  Stream.WriteBuffer(table, sizeof table);
  TPcxGraphic::SaveToStream(Stream);
}

void TDcxGraphic::AppendToStream(TStream& Stream) {
  if (Stream.Size() == 0) {
    SaveToStream(Stream);
    return;
  }
  const int64_t offset = Stream.Size();
  Stream.SetPosition(0);
  checkSignature(Stream);
  uint32_t first, value;
  if (!readSlot(Stream, first) || first == 0) headerNotValid();
  int slot = 1;
  for (;; ++slot) {
    if (slot >= kDcxSlots || !readSlot(Stream, value)) headerNotValid();
    if (value == 0) break;
  }
  const int64_t after = Stream.Position();
  // The new slot and the 0 behind it (8 bytes from after - 4) must lie
  // wholly inside the table, before the first page's data.
  if (after + 4 > int64_t(first) || after + 4 > int64_t(kDcxFirstPage) || offset > int64_t(UINT32_MAX))
    throw EDcxError("The DCX file header is full");

  TMemoryStream page;
  TPcxGraphic::SaveToStream(page);
  uint8_t slots[8] = {};
  putSlot(slots, uint32_t(offset));
  Stream.SetPosition(after - 4);
  Stream.WriteBuffer(slots, sizeof slots);
  Stream.Seek(0, soEnd);
  Stream.WriteBuffer(page.Memory(), page.Size());
  Stream.SetPosition(offset + 16);  // as the PCX writer leaves it
}
