// A tiny multi-image format for the core tests: "T", image count, then per
// image width, height (one byte each) and a fill colour (red, green, blue).
// A frame with width 0 is bad data; a frame with width 255 decodes its
// pixels and then fails, to show that nothing of it leaks.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>

#include "imaging/core/dib_graphic.h"

NPL_DECLARE_EXCEPTION(ETestFormatError, Exception);

class TTestGraphic : public TDibGraphic {
 public:
  std::unique_ptr<TGraphic> createSame() const override { return std::make_unique<TTestGraphic>(); }
  const char* ClassName() const override { return "TTestGraphic"; }
  TTestGraphic() { ++Live; }
  ~TTestGraphic() override { --Live; }
  static inline int Live = 0;  // objects alive, to show that failed frames are freed

  int ImageCount(TStream& s) override {
    uint8_t header[2];
    s.ReadBuffer(header, 2);
    return header[0] == 'T' ? header[1] : 0;
  }
  bool IsValidFormat(TStream& s) override {
    const int64_t pos = s.Position();
    uint8_t magic = 0;
    const bool ok = s.Read(&magic, 1) == 1 && magic == 'T';
    s.SetPosition(pos);
    return ok;
  }
  void LoadFrame(TStream& s, int Index) override {
    uint8_t last = NotifyProgress(this, 0, 0, 100, 255, OnReadWriteProgress);
    uint8_t header[2];
    s.ReadBuffer(header, 2);
    if (header[0] != 'T') throw ETestFormatError("Not a test file");
    if (Index < 1 || Index > header[1]) throw ETestFormatError("No such image");
    s.Seek(5 * (Index - 1), soCurrent);
    uint8_t rec[5];
    s.ReadBuffer(rec, 5);
    if (rec[0] == 0) throw ETestFormatError("Bad frame");
    NewImage(rec[0], rec[1], ifRgb24, nullptr, 0, 0);
    for (int y = 0; y < Height(); ++y) {
      for (int x = 0; x < Width(); ++x) SetPixel(x, y, MakeColor(rec[2], rec[3], rec[4]));
      last = NotifyProgress(this, y, 0, Height() - 1, last, OnReadWriteProgress);
    }
    if (rec[0] == 255) throw ETestFormatError("Bad frame after decoding");
    NotifyProgress(this, 100, 0, 100, 255, OnReadWriteProgress);
  }
  void SaveToStream(TStream& s) override {
    const uint8_t header[2] = {'T', 1};
    s.WriteBuffer(header, 2);
    writeRecord(s);
  }
  void AppendToStream(TStream& s) override {
    s.SetPosition(1);
    uint8_t count = 0;
    s.ReadBuffer(&count, 1);
    ++count;
    s.SetPosition(1);
    s.WriteBuffer(&count, 1);
    s.Seek(0, soEnd);
    writeRecord(s);
  }

  int FailWriteAfter = -1;  // throw after writing this many record bytes

 private:
  void writeRecord(TStream& s) {
    const uint32_t c = Empty() ? 0 : GetPixel(0, 0);
    const uint8_t rec[5] = {uint8_t(Width()), uint8_t(Height()), uint8_t(c >> 16), uint8_t(c >> 8),
                            uint8_t(c)};
    if (FailWriteAfter >= 0) {
      s.WriteBuffer(rec, FailWriteAfter);
      throw ETestFormatError("Disk full");
    }
    s.WriteBuffer(rec, 5);
  }
};

// Bytes of a test file with the given images {width, height, r, g, b}.
inline std::unique_ptr<TMemoryStream> MakeTestFile(
    std::initializer_list<std::array<uint8_t, 5>> images) {
  auto stream = std::make_unique<TMemoryStream>();
  TMemoryStream& s = *stream;
  const uint8_t header[2] = {'T', uint8_t(images.size())};
  s.WriteBuffer(header, 2);
  for (const auto& rec : images) s.WriteBuffer(rec.data(), 5);
  s.SetPosition(0);
  return stream;
}
