#include "imaging/core/dib_graphic.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define NPL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NPL_ASAN 1
#endif
#endif
#if defined(NPL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

#include "imaging/core/library.h"

// --- shared routines -----------------------------------------------------------

namespace {

constexpr double kInchesPerMeter = 39.370078740157480317;

[[noreturn]] void invalidFormat() {
  throw EDozazaruError("Internal error: Invalid image format");
}

uint32_t read1(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1u; }
void write1(uint8_t* row, int x, uint32_t v) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  // "A value <= 0" clears: the value arrives as an Integer.
  if (static_cast<int32_t>(v) <= 0) row[x >> 3] &= static_cast<uint8_t>(~mask);
  else row[x >> 3] |= mask;
}
uint32_t read4(const uint8_t* row, int x) {
  const uint8_t b = row[x >> 1];
  return (x & 1) ? (b & 0x0Fu) : (b >> 4);
}
void write4(uint8_t* row, int x, uint32_t v) {
  uint8_t& b = row[x >> 1];
  if (x & 1) b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
  else b = static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
}
uint32_t read8(const uint8_t* row, int x) { return row[x]; }
void write8(uint8_t* row, int x, uint32_t v) { row[x] = static_cast<uint8_t>(v); }
uint32_t read24(const uint8_t* row, int x) {
  const uint8_t* p = row + 3 * x;
  return MakeColor(p[2], p[1], p[0]);
}
void write24(uint8_t* row, int x, uint32_t v) {
  uint8_t* p = row + 3 * x;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// Stand-in palette handles: unique non-zero tokens.
std::atomic<HPALETTE> nextPaletteHandle{1};

}  // namespace

int BitsPerPixel(TImageFormat Format) {
  switch (Format) {
    case ifBlackWhite: return 1;
    case ifGray16: return 4;
    case ifGray256: return 8;
    case ifColor16: return 4;
    case ifColor256: return 8;
    case ifRgb24: return 24;
  }
  invalidFormat();
}

TImageFormat BitCountToImageFormat(int BitCount) {
  switch (BitCount) {
    case 1: return ifBlackWhite;
    case 4: return ifColor16;
    case 8: return ifColor256;
    case 24: return ifRgb24;
    default: throw EDozazaruError("Unsupported bit count");
  }
}

const char* ImageFormatName(TImageFormat Format) {
  switch (Format) {
    case ifBlackWhite: return "Black and white";
    case ifGray16: return "16 shades of gray";
    case ifGray256: return "256 shades of gray";
    case ifColor16: return "16 color";
    case ifColor256: return "256 color";
    case ifRgb24: return "True color";
  }
  return "";
}

int PaletteEntriesOfFormat(TImageFormat Format) {
  switch (Format) {
    case ifBlackWhite: return 2;
    case ifGray16:
    case ifColor16: return 16;
    case ifGray256:
    case ifColor256: return 256;
    default: return 0;
  }
}

int64_t DibRowSize(int64_t Width, int BitsPerPixel) {
  return ((Width * BitsPerPixel + 31) & ~int64_t(31)) / 8;
}

void SwapRedBlue(void* Buffer, int64_t ByteCount) {
  auto* p = static_cast<uint8_t*>(Buffer);
  for (int64_t i = 0; i + 2 < ByteCount; i += 3) {
    const uint8_t t = p[i];
    p[i] = p[i + 2];
    p[i + 2] = t;
  }
}

void CheckImageSize(int64_t Width, int64_t Height, int BitsPerPixel) {
  // Sizes in 64 bits against the cap: a hostile header must not overflow the
  // row arithmetic or allocate without end.
  if (Width < 1 || Height < 1 || Width > INT32_MAX || Height > INT32_MAX)
    throw EOutOfResources("Out of resources");
  const int64_t rowSize = DibRowSize(Width, BitsPerPixel);
  const uint64_t imageSize = uint64_t(rowSize) * uint64_t(Height);
  if (imageSize > MaxImageBytes() || imageSize > UINT32_MAX || rowSize > INT32_MAX)
    throw EOutOfResources("Out of resources");
}

void AddPageToBudget(uint64_t& Total, uint64_t ImageBytes) {
  // The object of a page itself: header, palettes, colour cache, settings.
  constexpr uint64_t kPageBookkeepingBytes = 16 << 10;
  Total += ImageBytes + kPageBookkeepingBytes;
  if (Total > MaxImageBytes()) throw EOutOfResources("Out of resources");
}

int PixelsPerMeterToDpi(int32_t PixelsPerMeter) {
  return static_cast<int>(std::nearbyint(PixelsPerMeter / kInchesPerMeter));
}

int32_t DpiToPixelsPerMeter(uint16_t Dpi) {
  return static_cast<int32_t>(std::nearbyint(Dpi * kInchesPerMeter));
}

// --- TDibGraphic ---------------------------------------------------------------

// --- pixel memory ----------------------------------------------------------------
//
// Every block carries a small header just before the pixels that says how it
// was obtained. Big blocks (a photo's pixels, a turned or decoded copy) come
// straight from the kernel in whole 2 MiB units with transparent huge pages
// asked for: a fresh 70 MB buffer otherwise costs one page fault per 4 KiB
// on first touch, which dwarfs the pixel work itself. The last big block
// freed is kept for the next big image of about its size (a batch decodes
// photo after photo of one camera): clearing memory that is already mapped
// is cheaper than the kernel's faults. Only the pages the kept block really
// holds are cleared, the others are left to the kernel's zero pages as in a
// fresh block, so that a header claiming a huge picture costs no more after
// a big image than before. Small blocks stay on the heap. All are
// zero-filled and the pixels start on a 16-byte boundary.

namespace {

constexpr size_t kMappedThreshold = size_t(4) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kMappedLead = 64;  // header room; keeps the pixels on a cache line

struct BlockHeader {
  size_t mappedBytes;  // 0: heap block
  size_t offset;       // pixels - start of the block
};
static_assert(sizeof(BlockHeader) == 16);

BlockHeader* headerOf(uint8_t* pixels) { return reinterpret_cast<BlockHeader*>(pixels - sizeof(BlockHeader)); }

// Pixels of the kept block, or nullptr.
std::atomic<uint8_t*> spareBlock{nullptr};
constexpr size_t kSpareMax = size_t(512) << 20;

void unmapBlock(uint8_t* pixels) noexcept {
  const BlockHeader h = *headerOf(pixels);
  uint8_t* base = pixels - h.offset;
#if defined(NPL_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(base, h.mappedBytes);
#endif
  munmap(base, h.mappedBytes);
}

// Out-of-bounds reads and writes of big images stay visible to the sanitizer.
void poisonAround(uint8_t* pixels, size_t bytes) {
#if defined(NPL_ASAN)
  const BlockHeader h = *headerOf(pixels);
  uint8_t* base = pixels - h.offset;
  ASAN_POISON_MEMORY_REGION(base, h.offset - sizeof(BlockHeader));
  ASAN_POISON_MEMORY_REGION(pixels + bytes, h.mappedBytes - h.offset - bytes);
#else
  (void)pixels;
  (void)bytes;
#endif
}

// Zero-fills the first Bytes of a kept block's pixels. A page the block does
// not hold in memory (never touched, or swapped out) is discarded, so that
// it reads as zero on first touch, instead of being brought in by clearing it.
void clearKeptBlock(uint8_t* pixels, size_t bytes) {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  uint8_t* base = pixels - headerOf(pixels)->offset;  // page-aligned; its first page holds the header
  uint8_t* end = pixels + bytes;
  const size_t pages = (size_t(end - base) + page - 1) / page;
  std::unique_ptr<unsigned char[]> held(new (std::nothrow) unsigned char[pages]);
  if (!held || mincore(base, pages * page, held.get()) != 0) {
    std::memset(pixels, 0, bytes);
    return;
  }
  for (size_t i = 0; i < pages;) {
    const bool inMemory = (held[i] & 1) != 0;
    size_t j = i + 1;
    while (j < pages && ((held[j] & 1) != 0) == inMemory) ++j;
    uint8_t* from = base + i * page;
    uint8_t* to = base + j * page;
    if (inMemory || i == 0) {
      uint8_t* first = from < pixels ? pixels : from;
      std::memset(first, 0, size_t((to < end ? to : end) - first));
    } else if (madvise(from, size_t(to - from), MADV_DONTNEED) != 0) {
      std::memset(from, 0, size_t((to < end ? to : end) - from));
    }
    i = j;
  }
}

uint8_t* allocateMapped(size_t bytes) {
  if (bytes > SIZE_MAX - kMappedLead - 2 * kHugePage) return nullptr;
  const size_t total = (bytes + kMappedLead + kHugePage - 1) & ~(kHugePage - 1);
  if (uint8_t* spare = spareBlock.exchange(nullptr)) {
    const size_t spareBytes = headerOf(spare)->mappedBytes;
    if (spareBytes >= total && spareBytes - total <= total / 2) {
#if defined(NPL_ASAN)
      ASAN_UNPOISON_MEMORY_REGION(spare - kMappedLead, spareBytes);
#endif
      clearKeptBlock(spare, bytes);
      poisonAround(spare, bytes);
      return spare;
    }
    unmapBlock(spare);  // of another size: the new block takes its place later
  }
  // One huge page more than needed, then the ends are cut so that the block
  // starts on a huge-page boundary (huge pages are only used for aligned units).
  void* m = mmap(nullptr, total + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(m);
  const uintptr_t start = (raw + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  if (start > raw) munmap(m, start - raw);
  const uintptr_t tail = raw + total + kHugePage - (start + total);
  if (tail > 0) munmap(reinterpret_cast<void*>(start + total), tail);
  uint8_t* base = reinterpret_cast<uint8_t*>(start);
#ifdef MADV_HUGEPAGE
  madvise(base, total, MADV_HUGEPAGE);  // only a hint: without it the block still works
#endif
  uint8_t* pixels = base + kMappedLead;
  *headerOf(pixels) = BlockHeader{total, kMappedLead};
  poisonAround(pixels, bytes);
  return pixels;
}

uint8_t* allocateOnHeap(size_t bytes) {
  const size_t room = sizeof(BlockHeader) + 15;
  if (bytes > SIZE_MAX - room) return nullptr;
  uint8_t* raw = static_cast<uint8_t*>(std::calloc(bytes + room, 1));
  if (!raw) return nullptr;
  const uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + sizeof(BlockHeader) + 15) & ~uintptr_t(15);
  uint8_t* pixels = reinterpret_cast<uint8_t*>(a);
  *headerOf(pixels) = BlockHeader{0, static_cast<size_t>(pixels - raw)};
  return pixels;
}

// Zero-filled pixel memory of at least `bytes` bytes, 16-byte aligned;
// nullptr when the system has none.
uint8_t* allocatePixels(size_t bytes) {
  return bytes >= kMappedThreshold ? allocateMapped(bytes) : allocateOnHeap(bytes);
}

void freePixels(uint8_t* pixels) noexcept {
  if (!pixels) return;
  const BlockHeader h = *headerOf(pixels);
  uint8_t* base = pixels - h.offset;
  if (h.mappedBytes == 0) {
    std::free(base);
    return;
  }
  if (h.mappedBytes <= kSpareMax) {
#if defined(NPL_ASAN)
    // A kept block is freed memory: all but its header reads as poisoned.
    ASAN_POISON_MEMORY_REGION(base, h.offset - sizeof(BlockHeader));
    ASAN_POISON_MEMORY_REGION(pixels, h.mappedBytes - h.offset);
#endif
    uint8_t* empty = nullptr;
    if (spareBlock.compare_exchange_strong(empty, pixels)) return;
  }
  unmapBlock(pixels);
}

}  // namespace

void TDibGraphic::FreeDeleter::operator()(uint8_t* p) const noexcept { freePixels(p); }

TDibGraphic::TDibGraphic() = default;

TDibGraphic::~TDibGraphic() {
  // The timer goes first, so no tick can reach a half-destroyed object.
  FFrameTimer.reset();
  FFrames.clear();
  ReleaseImage();
}

std::unique_ptr<TGraphic> TDibGraphic::createSame() const { return std::make_unique<TDibGraphic>(); }

std::unique_ptr<TDibGraphic> TDibGraphic::createSameDib() const {
  std::unique_ptr<TGraphic> g = createSame();
  auto* dib = dynamic_cast<TDibGraphic*>(g.get());
  if (!dib || typeid(*dib) != typeid(*this))
    throw EDozazaruError(FormatText("Internal error: %s does not override createSame", ClassName()));
  g.release();
  return std::unique_ptr<TDibGraphic>(dib);
}

void TDibGraphic::NewImage(int AWidth, int AHeight, TImageFormat AFormat,
                           const TMaxLogPalette* Palette, uint16_t AXDpi, uint16_t AYDpi) {
  ReleaseImage();
  if (static_cast<unsigned>(AFormat) > ifRgb24) invalidFormat();
  const int bits = BitsPerPixel(AFormat);
  CheckImageSize(AWidth, AHeight, bits);
  const int64_t rowSize = DibRowSize(AWidth, bits);
  const uint64_t imageSize = uint64_t(rowSize) * uint64_t(AHeight);

  // A copy: the argument may be this image's own LogPalette, cleared below.
  TMaxLogPalette paletteCopy;
  const TMaxLogPalette* palette = nullptr;
  if (AFormat != ifRgb24) {
    // A palette without entries counts as none: a DIB header with 0 colours
    // would mean "all 2^bits colours" to every reader of it.
    const TMaxLogPalette* source =
        Palette && Palette->palNumEntries > 0 ? Palette : GetDefaultPalette(AFormat);
    int entries = PaletteEntryCount(*source);
    // Never more entries than the format holds (and never past 256).
    if (entries > PaletteEntriesOfFormat(AFormat)) entries = PaletteEntriesOfFormat(AFormat);
    std::memset(&paletteCopy, 0, sizeof paletteCopy);
    std::memcpy(&paletteCopy, source, static_cast<size_t>(LogPaletteSize(entries)));
    paletteCopy.palVersion = 0x300;
    paletteCopy.palNumEntries = static_cast<uint16_t>(entries);
    palette = &paletteCopy;
  }

  uint8_t* pixels = allocatePixels(static_cast<size_t>(imageSize));
  if (!pixels) throw EOutOfResources("Out of resources");
  FPixels.reset(pixels);
  FBits = pixels;
  FImageFormat = AFormat;

  TBitmapInfoHeader& h = FInfo.bmiHeader;
  h.biSize = 40;
  h.biWidth = AWidth;
  h.biHeight = AHeight;
  h.biPlanes = 1;
  h.biBitCount = static_cast<uint16_t>(bits);
  h.biCompression = BI_RGB;
  h.biSizeImage = static_cast<uint32_t>(imageSize);
  h.biXPelsPerMeter = DpiToPixelsPerMeter(AXDpi ? AXDpi : ScreenDpi);
  h.biYPelsPerMeter = DpiToPixelsPerMeter(AYDpi ? AYDpi : ScreenDpi);
  h.biClrImportant = 0;
  FRowSize = static_cast<int>(rowSize);

  if (palette) {
    FLogPalette = *palette;
    h.biClrUsed = FLogPalette.palNumEntries;
    PaletteToColorTable(FLogPalette, FInfo.bmiColors);
    try {
      FPaletteConverter = std::make_unique<TRgbToPaletteConverter>(&FLogPalette);
    } catch (...) {
      ReleaseImage();
      throw;
    }
  } else {
    std::memset(&FLogPalette, 0, sizeof FLogPalette);
    h.biClrUsed = 0;
  }

  switch (bits) {
    case 1: FPixelReader = read1; FPixelWriter = write1; break;
    case 4: FPixelReader = read4; FPixelWriter = write4; break;
    case 8: FPixelReader = read8; FPixelWriter = write8; break;
    default: FPixelReader = read24; FPixelWriter = write24; break;
  }
}

void TDibGraphic::ReleaseImage() {
  FPaletteConverter.reset();
  FPaletteHandle = 0;
  FPixels.reset();
  FBits = nullptr;
  FRowSize = 0;
  FPixelReader = nullptr;
  FPixelWriter = nullptr;
  std::memset(&FInfo, 0, sizeof FInfo);
}

void TDibGraphic::SetWidth(int) {
  throw EDozazaruError("Dimensions must be change with the NewImage method");
}

void TDibGraphic::SetHeight(int) {
  throw EDozazaruError("Dimensions must be change with the NewImage method");
}

uint32_t TDibGraphic::GetPixel(int X, int Y) const {
  const uint32_t v = FPixelReader(ScanLine(Y), X);
  if (!FPaletteConverter) return v;
  const TPaletteEntry& e = FLogPalette.palPalEntry[v & 0xFF];
  return MakeColor(e.peRed, e.peGreen, e.peBlue);
}

void TDibGraphic::SetPixel(int X, int Y, uint32_t Color) {
  if (FPaletteConverter) FPixelWriter(ScanLine(Y), X, FPaletteConverter->NearestIndex(Color));
  else FPixelWriter(ScanLine(Y), X, Color);
}

uint32_t TDibGraphic::GetPaletteIndex(int X, int Y) const {
  if (FImageFormat == ifRgb24) throw EDozazaruError("The image does not have a palette");
  return FPixelReader(ScanLine(Y), X);
}

void TDibGraphic::SetPaletteIndex(int X, int Y, uint32_t Index) {
  if (FImageFormat == ifRgb24) throw EDozazaruError("The image does not have a palette");
  FPixelWriter(ScanLine(Y), X, Index);
}

void TDibGraphic::FillWith(uint32_t Color) {
  if (Empty()) return;
  const int w = Width(), h = Height();
  for (int x = 0; x < w; ++x) SetPixel(x, 0, Color);
  const uint8_t* row0 = ScanLine(0);
  for (int y = 1; y < h; ++y) std::memcpy(ScanLine(y), row0, static_cast<size_t>(FRowSize));
}

int TDibGraphic::XDpi() const { return PixelsPerMeterToDpi(FInfo.bmiHeader.biXPelsPerMeter); }
int TDibGraphic::YDpi() const { return PixelsPerMeterToDpi(FInfo.bmiHeader.biYPelsPerMeter); }
void TDibGraphic::SetXDpi(uint16_t Value) { FInfo.bmiHeader.biXPelsPerMeter = DpiToPixelsPerMeter(Value); }
void TDibGraphic::SetYDpi(uint16_t Value) { FInfo.bmiHeader.biYPelsPerMeter = DpiToPixelsPerMeter(Value); }

HPALETTE TDibGraphic::PaletteHandle() {
  if (FPaletteHandle == 0 && FImageFormat != ifRgb24 && !Empty()) FPaletteHandle = nextPaletteHandle++;
  return FPaletteHandle;
}

void TDibGraphic::SetPaletteHandle(HPALETTE Value) { FPaletteHandle = Value; }

// --- frames --------------------------------------------------------------------

TDibGraphic* TDibGraphic::Frames(int Index) const {
  if (Index < 1 || Index > FrameCount())
    throw EDozazaruError(FormatText("Frame %d does not exist", Index));
  return FFrames[static_cast<size_t>(Index - 1)].get();
}

void TDibGraphic::SetCurrentFrame(int Index) {
  if (Index == FCurrentFrame) return;
  TDibGraphic* frame = Frames(Index);
  AssignImage(*frame);
  Changed();
  FCurrentFrame = Index;
}

void TDibGraphic::ClearFrames() {
  StopFrameTimer();
  FFrames.clear();
}

void TDibGraphic::AddFrame(std::unique_ptr<TDibGraphic> Frame) {
  if (Frame) FFrames.push_back(std::move(Frame));
}

void TDibGraphic::AssignImage(const TDibGraphic& Source) {
  if (&Source == this || Source.Width() < 1 || Source.Height() < 1) return;
  const int xdpi = Source.XDpi(), ydpi = Source.YDpi();
  NewImage(Source.Width(), Source.Height(), Source.ImageFormat(), Source.LogPalette(),
           static_cast<uint16_t>(xdpi), static_cast<uint16_t>(ydpi));
  // Again, so a resolution of 0 stays 0 instead of becoming the screen's.
  SetXDpi(static_cast<uint16_t>(xdpi));
  SetYDpi(static_cast<uint16_t>(ydpi));
  FrameDelay = Source.FrameDelay;
  std::memcpy(FBits, Source.FBits, static_cast<size_t>(ImageSize()));
}

void TDibGraphic::AssignFrames(const TDibGraphic& Source) {
  if (&Source == this) return;
  ClearFrames();
  for (const auto& frame : Source.FFrames) {
    auto copy = std::make_unique<TDibGraphic>();
    copy->AssignImage(*frame);
    FFrames.push_back(std::move(copy));
  }
}

void TDibGraphic::StopFrameTimer() {
  if (FFrameTimer) FFrameTimer->Stop();
}

void TDibGraphic::SetAnimate(bool Value) {
  FAnimate = Value;
  if (FAnimate && !FFrames.empty()) {
    if (!FFrameTimer) FFrameTimer = CreateFrameTimer([this] { FrameTimerTick(); });
    FFrameTimer->SetInterval(FrameDelay);
    FFrameTimer->Start();
  } else {
    StopFrameTimer();
  }
}

void TDibGraphic::FrameTimerTick() {
  if (FFrames.empty()) return;
  StopFrameTimer();
  int next = FCurrentFrame + 1;
  if (next < 1 || next > FrameCount()) next = 1;
  SetCurrentFrame(next);
  if (FAnimate && FFrameTimer) {
    FFrameTimer->SetInterval(FrameDelay);
    FFrameTimer->Start();
  }
}

// --- reading and writing -------------------------------------------------------

void TDibGraphic::LoadFromStream(TStream& Stream) {
  // Animation is off while loading and comes back as it was, whatever happens.
  struct AnimateGuard {
    TDibGraphic& g;
    bool was;
    ~AnimateGuard() {
      try {
        g.SetAnimate(was);
      } catch (...) {
      }
    }
  } guard{*this, FAnimate};
  SetAnimate(false);

  int count = 1;
  int64_t start = 0;
  if (LoadAllFrames) {
    start = Stream.Position();
    count = ImageCount(Stream);
    if (count == 1) {
      LoadAllFrames = false;
      Stream.SetPosition(start);
    }
  }
  if (LoadAllFrames) {
    Stream.SetPosition(start);
    LoadFrames(Stream, count);
    SetCurrentFrame(1);
  } else {
    LoadFrame(Stream, FrameIndex);
  }
}

void TDibGraphic::LoadFrames(TStream& Stream, int Count) {
  const int64_t start = Stream.Position();
  uint64_t total = 0;
  for (int i = 1; i <= Count; ++i) {
    // Owned from the start: a frame whose LoadFrame raises is freed.
    std::unique_ptr<TDibGraphic> frame = createSameDib();
    Stream.SetPosition(start);
    frame->LoadFrame(Stream, i);
    AddPageToBudget(total, uint64_t(frame->ImageSize()));
    FFrames.push_back(std::move(frame));
  }
}

bool TDibGraphic::IsValidFormat(TStream&) { return false; }
int TDibGraphic::ImageCount(TStream&) { return 1; }
void TDibGraphic::LoadFrame(TStream&, int) {}
void TDibGraphic::SaveToStream(TStream&) {}

void TDibGraphic::AppendToStream(TStream&) {
  throw EDozazaruError(FormatText("The %s format does not support multiple images", ClassName()));
}

void TDibGraphic::SaveFramesToStream(TStream& Stream, int Count, const TGetFrameEvent& GetFrame) {
  for (int i = 1; i <= Count; ++i) {
    bool freeAfterUse = false;
    TDibGraphic* frame = GetFrame(i, freeAfterUse);
    std::unique_ptr<TDibGraphic> owned(freeAfterUse ? frame : nullptr);
    Assign(frame);
    owned.reset();
    if (i == 1) SaveToStream(Stream);
    else AppendToStream(Stream);
  }
}

// --- assignment ------------------------------------------------------------------

void TDibGraphic::Assign(const TGraphic* Source) {
  if (!Source) {
    ReleaseImage();
    ClearFrames();
    return;
  }
  if (const auto* dib = dynamic_cast<const TDibGraphic*>(Source)) {
    AssignImage(*dib);
    AssignFrames(*dib);
    return;
  }
  TGraphic::Assign(Source);
}

void TDibGraphic::AssignTo(TGraphic* Dest) const {
  if (auto* dib = dynamic_cast<TDibGraphic*>(Dest)) {
    dib->Assign(this);
    return;
  }
  throw EDozazaruError(
      FormatText("Cannot assign a %s to a %s", "TDibGraphic", Dest ? Dest->ClassName() : "nil"));
}
