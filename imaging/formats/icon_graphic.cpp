#include "imaging/formats/icon_graphic.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "imaging/formats/bmp_dib.h"

namespace {

// Icons are small: a larger side or file is refused before it is decoded.
constexpr int kMaxIconSide = 1024;
constexpr int64_t kMaxIconFileBytes = int64_t(64) << 20;
constexpr uint32_t kBiBitfields = 3;

[[noreturn]] void invalidIcon() { throw EInvalidGraphic("Invalid icon"); }

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool isPng(const uint8_t* p, size_t n) { return n >= 8 && std::memcmp(p, kPngSignature, 8) == 0; }

// One decoded icon image, top row first.
struct IconImage {
  int Width = 0;
  int Height = 0;
  bool HasAlpha = false;
  std::vector<uint32_t> Color;  // 0x00RRGGBB
  std::vector<uint8_t> Mask;    // alpha, or the AND bit (1 = transparent)
};

// The size and depth an entry claims, for choosing among the entries.
struct EntryInfo {
  size_t Offset = 0;
  size_t Size = 0;
  int64_t Area = 0;
  int Bits = 0;
  int Order = 0;
};

bool peekEntry(const uint8_t* p, size_t n, EntryInfo& e) {
  if (isPng(p, n)) {
    if (n < 24) return false;
    auto be32 = [](const uint8_t* q) {
      return int64_t((uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]);
    };
    const int64_t w = be32(p + 16), h = be32(p + 20);
    if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) return false;
    e.Area = w * h;
    e.Bits = 32;
    return true;
  }
  if (n < 40) return false;
  const int64_t w = int32_t(rd32(p + 4)), h = int32_t(rd32(p + 8)) / 2;
  if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) return false;
  e.Area = w * h;
  e.Bits = rd16(p + 14);
  return true;
}

// Every chunk must lie within the entry: libpng would otherwise allocate
// what a hostile length claims before it finds the data missing.
bool pngChunksFit(const uint8_t* p, size_t n) {
  size_t at = 8;
  while (n - at >= 8) {
    const uint64_t length =
        (uint64_t(p[at]) << 24) | (uint64_t(p[at + 1]) << 16) | (uint64_t(p[at + 2]) << 8) | p[at + 3];
    if (length + 12 > n - at) return false;
    if (std::memcmp(p + at + 4, "IEND", 4) == 0) return true;
    at += size_t(length) + 12;
  }
  return true;
}

bool decodePng(const uint8_t* p, size_t n, IconImage& out) {
  if (!pngChunksFit(p, n)) return false;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, p, n)) return false;
  if (img.width < 1 || img.height < 1 || img.width > uint32_t(kMaxIconSide) ||
      img.height > uint32_t(kMaxIconSide)) {
    png_image_free(&img);
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  out.Width = int(img.width);
  out.Height = int(img.height);
  out.HasAlpha = true;
  const size_t count = size_t(out.Width) * size_t(out.Height);
  out.Color.resize(count);
  out.Mask.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* q = &rgba[4 * i];
    out.Color[i] = MakeColor(q[0], q[1], q[2]);
    out.Mask[i] = q[3];
  }
  return true;
}

// A DIB entry: the header's height counts the colour rows and the AND mask's
// rows together. The colour rows go through the packed-DIB reader (which
// checks them against the block); alpha and mask are read here.
bool decodeDib(const uint8_t* p, size_t n, IconImage& out) {
  if (n < 40) return false;
  const uint32_t headerSize = rd32(p);
  if (headerSize < 40 || headerSize > n) return false;
  const int64_t w = int32_t(rd32(p + 4));
  const int64_t h = int32_t(rd32(p + 8)) / 2;
  if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) return false;
  const int bits = rd16(p + 14);
  const uint32_t compression = rd32(p + 16);
  // Compressed colour rows would hide where the mask begins.
  if (compression != BI_RGB && !(compression == kBiBitfields && (bits == 16 || bits == 32))) return false;
  const uint32_t clrUsed = rd32(p + 32);
  if (clrUsed > 256) return false;
  const int64_t colors = clrUsed ? clrUsed : bits <= 8 ? (int64_t(1) << bits) : 0;
  const int64_t masks = compression == kBiBitfields && headerSize == 40 ? 12 : 0;
  const int64_t pixelOffset = int64_t(headerSize) + masks + 4 * colors;

  // The colour part alone: the same block with the height of the picture.
  std::vector<uint8_t> dib(p, p + n);
  wr32(dib.data() + 8, uint32_t(h));
  TDibGraphic colour;
  try {
    LoadDibFromPackedDib(colour, dib);
  } catch (const EInvalidGraphic&) {
    return false;
  }
  if (colour.Width() != w || colour.Height() != h) return false;

  out.Width = int(w);
  out.Height = int(h);
  const size_t count = size_t(w) * size_t(h);
  out.Color.resize(count);
  out.Mask.assign(count, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.Color[size_t(y) * size_t(w) + size_t(x)] = colour.GetPixel(x, y);

  const int64_t rowSize = DibRowSize(w, bits);
  if (bits == 32) {
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* row = p + pixelOffset + r * rowSize;  // inside the block: checked by the DIB reader
      const size_t y = size_t(h - 1 - r);
      for (int64_t x = 0; x < w; ++x) {
        const uint8_t a = row[4 * x + 3];
        out.Mask[y * size_t(w) + size_t(x)] = a;
        if (a) out.HasAlpha = true;
      }
    }
    if (out.HasAlpha) return true;
    std::fill(out.Mask.begin(), out.Mask.end(), 0);
  }
  // Without the AND mask (a short entry, or one whose colour profile lies
  // where the mask would be) every pixel is opaque.
  const int64_t maskOffset = pixelOffset + rowSize * h;
  const int64_t maskEnd = maskOffset + DibRowSize(w, 1) * h;
  const int64_t maskRow = DibRowSize(w, 1);
  bool haveMask = maskEnd <= int64_t(n);
  if (headerSize >= 124) {
    const int64_t profileOffset = rd32(p + 112), profileSize = rd32(p + 116);
    if (profileSize > 0 && profileOffset < maskEnd && profileOffset + profileSize > maskOffset) haveMask = false;
  }
  if (haveMask) {
    for (int64_t r = 0; r < h; ++r) {
      const uint8_t* row = p + maskOffset + r * maskRow;
      const size_t y = size_t(h - 1 - r);
      for (int64_t x = 0; x < w; ++x) out.Mask[y * size_t(w) + size_t(x)] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return true;
}

// The icon file of one 24-bit image with its AND mask; Color and Mask are
// per pixel, top row first.
std::vector<uint8_t> encodeIcon(int w, int h, const std::vector<uint32_t>& color,
                                const std::vector<uint8_t>& andBits) {
  const int64_t xorRow = DibRowSize(w, 24), andRow = DibRowSize(w, 1);
  const uint32_t imageBytes = uint32_t(xorRow * h + andRow * h);
  std::vector<uint8_t> f;
  f.reserve(22 + 40 + imageBytes);
  put16(f, 0);  // reserved
  put16(f, 1);  // icon
  put16(f, 1);  // one entry
  f.push_back(uint8_t(w == 256 ? 0 : w));
  f.push_back(uint8_t(h == 256 ? 0 : h));
  f.push_back(0);  // no colour table
  f.push_back(0);
  put16(f, 1);   // planes
  put16(f, 24);  // bits per pixel
  put32(f, 40 + imageBytes);
  put32(f, 22);
  put32(f, 40);
  put32(f, uint32_t(w));
  put32(f, uint32_t(2 * h));
  put16(f, 1);
  put16(f, 24);
  put32(f, BI_RGB);
  put32(f, imageBytes);
  for (int i = 0; i < 4; ++i) put32(f, 0);
  for (int r = 0; r < h; ++r) {  // bottom row first
    const int y = h - 1 - r;
    const size_t start = f.size();
    for (int x = 0; x < w; ++x) {
      const uint32_t c = color[size_t(y) * size_t(w) + size_t(x)];
      f.push_back(uint8_t(c));
      f.push_back(uint8_t(c >> 8));
      f.push_back(uint8_t(c >> 16));
    }
    f.resize(start + size_t(xorRow), 0);
  }
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    const size_t start = f.size();
    f.resize(start + size_t(andRow), 0);
    for (int x = 0; x < w; ++x)
      if (andBits[size_t(y) * size_t(w) + size_t(x)]) f[start + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  }
  return f;
}

uint8_t blend(uint32_t fg, uint32_t bg, int shift, unsigned a) {
  const unsigned f = (fg >> shift) & 0xFF, b = (bg >> shift) & 0xFF;
  return uint8_t((f * a + b * (255 - a) + 127) / 255);
}

// The colour that counts as transparent when a graphic is drawn transparent.
uint32_t transparentColor(const TDibGraphic& g) {
  const int w = g.Width(), h = g.Height();
  switch (g.TransparentPixel) {
    case tpTopLeft: return g.GetPixel(0, 0);
    case tpTopRight: return g.GetPixel(w - 1, 0);
    case tpBottomLeft: return g.GetPixel(0, h - 1);
    case tpBottomRight: return g.GetPixel(w - 1, h - 1);
    case tpColor: return g.TransparentPixelColor & 0xFFFFFF;
  }
  throw Exception("Invalid TransparentPixel");
}

}  // namespace

// --- TIcon ------------------------------------------------------------------

void TIcon::SetWidth(int) { throw EInvalidGraphic("Cannot change the size of an icon"); }
void TIcon::SetHeight(int) { throw EInvalidGraphic("Cannot change the size of an icon"); }

void TIcon::LoadFromStream(TStream& Stream) {
  const int64_t rest = Stream.Size() - Stream.Position();
  if (rest < 6 + 16 || rest > kMaxIconFileBytes) invalidIcon();
  std::vector<uint8_t> data(static_cast<size_t>(rest));
  if (Stream.Read(data.data(), rest) != rest) invalidIcon();
  LoadFromMemory(std::move(data));
}

void TIcon::LoadFromMemory(std::vector<uint8_t> Data) {
  const uint8_t* d = Data.data();
  const size_t size = Data.size();
  if (size < 6) invalidIcon();
  const uint16_t type = rd16(d + 2), count = rd16(d + 4);
  if ((type != 1 && type != 2) || count == 0) invalidIcon();
  const size_t dirEnd = 6 + 16 * size_t(count);
  if (dirEnd > size) invalidIcon();

  std::vector<EntryInfo> entries;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = d + 6 + 16 * size_t(i);
    EntryInfo info;
    info.Size = rd32(e + 8);
    info.Offset = rd32(e + 12);
    info.Order = i;
    if (info.Offset < dirEnd || info.Offset >= size) continue;
    // The image's own header says how long it is; the directory's byte count
    // is often wrong, so the entry may use the file up to its end.
    info.Size = size - info.Offset;
    if (peekEntry(d + info.Offset, info.Size, info)) entries.push_back(info);
  }
  // The largest image, then the deepest, then the first; an entry that does
  // not decode gives way to the next one.
  std::stable_sort(entries.begin(), entries.end(), [](const EntryInfo& a, const EntryInfo& b) {
    if (a.Area != b.Area) return a.Area > b.Area;
    return a.Bits > b.Bits;
  });
  for (const EntryInfo& e : entries) {
    IconImage img;
    const uint8_t* p = d + e.Offset;
    const bool ok = isPng(p, e.Size) ? decodePng(p, e.Size, img) : decodeDib(p, e.Size, img);
    if (!ok) continue;
    FData = std::move(Data);
    FWidth = img.Width;
    FHeight = img.Height;
    FHasAlpha = img.HasAlpha;
    FColor = std::move(img.Color);
    FMask = std::move(img.Mask);
    return;
  }
  invalidIcon();
}

void TIcon::SaveToStream(TStream& Stream) {
  if (!FData.empty()) Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
}

void TIcon::Draw(TDibGraphic& Target, const TRect& Rect) const {
  if (Empty() || Target.Empty()) return;
  const int64_t rw = int64_t(Rect.Right) - Rect.Left, rh = int64_t(Rect.Bottom) - Rect.Top;
  if (rw <= 0 || rh <= 0) return;
  const int x0 = std::max(0, Rect.Left), x1 = std::min(Target.Width(), Rect.Right);
  const int y0 = std::max(0, Rect.Top), y1 = std::min(Target.Height(), Rect.Bottom);
  for (int y = y0; y < y1; ++y) {
    const size_t sy = size_t((int64_t(y) - Rect.Top) * FHeight / rh);
    for (int x = x0; x < x1; ++x) {
      const size_t sx = size_t((int64_t(x) - Rect.Left) * FWidth / rw);
      const size_t i = sy * size_t(FWidth) + sx;
      const uint32_t dst = Target.GetPixel(x, y), c = FColor[i];
      uint32_t result;
      if (FHasAlpha) {
        const unsigned a = FMask[i];
        result = MakeColor(blend(c, dst, 16, a), blend(c, dst, 8, a), blend(c, dst, 0, a));
      } else {
        // A masked pixel shows the target whatever colour it holds (no
        // inverted-screen pixels: transparent parts keep the matte).
        result = FMask[i] ? dst : c;
      }
      Target.SetPixel(x, y, result);
    }
  }
}

std::unique_ptr<TIcon> TIcon::CreateIconIndirect(const TDibGraphic& Color, const TDibGraphic& Mask) {
  const int w = Color.Width(), h = Color.Height();
  if (w < 1 || h < 1 || w > 256 || h > 256) invalidIcon();
  std::vector<uint32_t> colors(size_t(w) * size_t(h));
  std::vector<uint8_t> andBits(colors.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      colors[i] = Color.GetPixel(x, y);
      if (x < Mask.Width() && y < Mask.Height() && (Mask.GetPixel(x, y) & 0xFFFFFF) != 0) andBits[i] = 1;
    }
  auto icon = std::make_unique<TIcon>();
  icon->LoadFromMemory(encodeIcon(w, h, colors, andBits));
  return icon;
}

void TIcon::Assign(const TGraphic* Source) {
  if (const auto* icon = dynamic_cast<const TIcon*>(Source)) {
    if (icon == this) return;
    FData = icon->FData;
    FWidth = icon->FWidth;
    FHeight = icon->FHeight;
    FHasAlpha = icon->FHasAlpha;
    FColor = icon->FColor;
    FMask = icon->FMask;
    return;
  }
  if (const auto* dib = dynamic_cast<const TDibGraphic*>(Source)) {
    TMemoryStream stream;
    if (auto* iconGraphic = dynamic_cast<TIconGraphic*>(const_cast<TDibGraphic*>(dib))) {
      iconGraphic->SaveToStream(stream);
    } else {
      TIconGraphic temporary;
      temporary.Assign(dib);  // the picture only
      temporary.SaveToStream(stream);
    }
    stream.SetPosition(0);
    LoadFromStream(stream);
    return;
  }
  TGraphic::Assign(Source);
}

void TIcon::AssignTo(TGraphic* Dest) const {
  if (auto* dib = dynamic_cast<TDibGraphic*>(Dest)) {
    dib->ClearFrames();
    if (Empty()) {
      dib->ReleaseImage();
      return;
    }
    dib->NewImage(FWidth, FHeight, ifRgb24, nullptr, 0, 0);  // black
    Draw(*dib, TRect{0, 0, FWidth, FHeight});
    return;
  }
  TGraphic::AssignTo(Dest);
}

// --- TIconGraphic -----------------------------------------------------------------

void TIconGraphic::LoadFrame(TStream& Stream, int /*Index*/) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  TIcon icon;
  icon.LoadFromStream(Stream);
  NotifyProgress(this, 95, 0, 100, 255, OnReadWriteProgress);
  NewImage(icon.Width(), icon.Height(), ifRgb24, nullptr, 0, 0);
  FillWith(MatteColor);
  icon.Draw(*this, TRect{0, 0, icon.Width(), icon.Height()});
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

void TIconGraphic::SaveToStream(TStream& Stream) {
  NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
  // The mask all black (every pixel opaque); the colour bitmap black with the
  // image drawn at (0, 0) in its own size.
  TDibGraphic mask, colour;
  mask.NewImage(SystemIconSize, SystemIconSize, ifBlackWhite, nullptr, 0, 0);
  colour.NewImage(SystemIconSize, SystemIconSize, ifRgb24, nullptr, 0, 0);
  if (!Empty()) {
    const bool transparent = Transparent();
    const uint32_t key = transparent ? transparentColor(*this) : 0;
    const int w = std::min(Width(), SystemIconSize), h = std::min(Height(), SystemIconSize);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = GetPixel(x, y);
        if (!transparent || c != key) colour.SetPixel(x, y, c);
      }
  }
  std::unique_ptr<TIcon> icon = TIcon::CreateIconIndirect(colour, mask);
  NotifyProgress(this, 10, 0, 100, 255, OnReadWriteProgress);
  icon->SaveToStream(Stream);
  NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
}

bool TIconGraphic::IsValidFormat(TStream& Stream) {
  const int64_t start = Stream.Position();
  uint8_t h[22];
  const int64_t got = Stream.Read(h, sizeof h);
  // Back to where it was, also after a short read.
  Stream.SetPosition(start);
  if (got < int64_t(sizeof h)) return false;
  const uint16_t type = rd16(h + 2), count = rd16(h + 4);
  auto side = [](uint8_t v) { return v == 16 || v == 32 || v == 64; };
  return type < 2 && count > 0 && side(h[6 + 0]) && side(h[6 + 1]);
}
