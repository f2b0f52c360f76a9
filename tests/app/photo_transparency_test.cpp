// Every step that writes a PNG keeps its transparency: each step of the
// road (scale, turn, the effects, the save of an effect's picture) over
// PNGs with an alpha channel, a key colour and an alpha table, the written
// alpha read by ImageMagick and held against the source's, block by block.
#include "tests/app/batch_test_support.h"

#include "app/core/photo_pipeline.h"
#include "imaging/formats/png_graphic.h"
#include "tests/imaging/format_testdata.h"

#include <QFile>

#include <memory>

namespace {

using namespace batch_test;

struct AlphaPicture {
  int W = 0, H = 0;
  std::vector<uint8_t> A;  // rows from the top
  int at(int x, int y) const { return A[size_t(y) * size_t(W) + size_t(x)]; }
};

// The alpha of every pixel as ImageMagick reads the file.
AlphaPicture MagickAlpha(const fs::path& File) {
  AlphaPicture out;
  const auto p = npl_test::magickRgb(File, "-alpha extract -depth 8");
  if (!p) return out;
  out.W = p->width;
  out.H = p->height;
  for (int y = 0; y < p->height; ++y)
    for (int x = 0; x < p->width; ++x) out.A.push_back(p->at(x, y)[0]);
  return out;
}

// A palette picture with an alpha table of partial entries, made here
// (the public files' tables are all or nothing).
void MakeAlphaTablePng(const fs::path& Path) {
  const std::vector<uint32_t> colors = {0x3C3C3C, 0xFFFFFF, 0xC80000, 0x5A4632, 0xFAFAFA, 0x646464};
  TMaxLogPalette pal{};
  pal.palVersion = 0x300;
  pal.palNumEntries = uint16_t(colors.size());
  for (size_t i = 0; i < colors.size(); ++i)
    pal.palPalEntry[i] = {uint8_t(colors[i] >> 16), uint8_t(colors[i] >> 8), uint8_t(colors[i]), 0};
  TPngGraphic g;
  g.NewImage(48, 40, ifColor256, &pal, 72, 72);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 48; ++x) g.SetPaletteIndex(x, y, uint32_t(x / 8 + y / 10) % 6);
  g.StoreTransparency = true;
  g.FileTransparency.Alpha = {0xFF, 0x00, 0x80, 0xFF, 0x00, 0x01};
  g.FileTransparency.Palette = colors;
  g.SaveToFile(Path.string());
}

TPhotoStep ScaleBy(int Percent) {
  return ScaleStep([Percent](int W, int H, int& TW, int& TH) {
    TW = W * Percent / 100;
    TH = H * Percent / 100;
  });
}

// Source pixels [Lo, Hi) of an axis that destination pixel I covers.
void coveredRange(int I, int S, int D, int& Lo, int& Hi) {
  Lo = int(int64_t(I) * S / D);
  Hi = std::max(Lo + 1, int((int64_t(I + 1) * S + D - 1) / D));
  Hi = std::min(Hi, S);
}

// Scaled: each destination pixel's alpha lies within the alphas of the
// source block it covers, so a wholly transparent block stays transparent,
// a wholly opaque one opaque, and the edges between are the scale's.
void ExpectScaledAlpha(const AlphaPicture& Src, const AlphaPicture& Dst) {
  for (int y = 0; y < Dst.H; ++y) {
    int y0 = 0, y1 = 0;
    coveredRange(y, Src.H, Dst.H, y0, y1);
    for (int x = 0; x < Dst.W; ++x) {
      int x0 = 0, x1 = 0;
      coveredRange(x, Src.W, Dst.W, x0, x1);
      int lo = 255, hi = 0;
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx) {
          lo = std::min(lo, Src.at(sx, sy));
          hi = std::max(hi, Src.at(sx, sy));
        }
      ASSERT_GE(Dst.at(x, y), lo) << "at " << x << "," << y;
      ASSERT_LE(Dst.at(x, y), hi) << "at " << x << "," << y;
    }
  }
}

TEST_F(BatchFixture, EveryStepThatWritesAPngKeepsItsTransparency) {
  NPL_REQUIRE_TESTDATA();
  if (!npl_test::haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const fs::path data = npl_test::testdataDir() / "png";
  MakeAlphaTablePng(Dir / "tabelle.png");
  // An alpha channel (true colour and gray), key colours (palette and true
  // colour), a partial alpha table.
  const std::vector<fs::path> sources = {
      data / "pillow/pil123rgba.png",     data / "pngsuite/basn4a08.png",   data / "pillow/p_trns_single.png",
      data / "pngsuite/tbbn3p08.png",     data / "pngsuite/tbgn3p08.png",   data / "pngsuite/tbwn3p08.png",
      data / "pngsuite/tbyn3p08.png",     data / "pngsuite/tp1n3p08.png",   data / "pngsuite/tbrn2c08.png",
      Dir / "tabelle.png"};
  enum class Check { Scaled, TurnedRight, Same };
  struct StepCase {
    const char* Name;
    std::function<TPhotoStep()> Step;
    Check Expect;
  };
  const StepCase steps[] = {
      {"scale 50 %", [] { return ScaleBy(50); }, Check::Scaled},
      {"scale 75 %", [] { return ScaleBy(75); }, Check::Scaled},
      {"scale 150 %", [] { return ScaleBy(150); }, Check::Scaled},
      {"turn right", [] { return TurnStep(90); }, Check::TurnedRight},
      {"lossless turn right (not a JPEG: turned)", [] { return LosslessTurnStep(90); }, Check::TurnedRight},
      {"Grau", [] { return EffectStep(GrayscaleEffect()); }, Check::Same},
      {"Sepia", [] { return EffectStep(SepiaEffect(40)); }, Check::Same},
  };
  for (const fs::path& source : sources) {
    const AlphaPicture before = MagickAlpha(source);
    ASSERT_FALSE(before.A.empty()) << source;
    ASSERT_GT(std::count(before.A.begin(), before.A.end(), 0), 0) << source;
    for (const StepCase& s : steps) {
      SCOPED_TRACE(source.filename().string() + ", " + s.Name);
      const fs::path target = Dir / ("ergebnis_" + source.filename().string());
      TPhotoJob job;
      job.Source = Q(source);
      job.Target = Q(target);
      job.Steps = {s.Step()};
      RunPhotoJob(job);
      const AlphaPicture after = MagickAlpha(target);
      ASSERT_FALSE(after.A.empty());
      switch (s.Expect) {
        case Check::Scaled:
          ExpectScaledAlpha(before, after);
          break;
        case Check::TurnedRight:
          ASSERT_EQ(after.W, before.H);
          ASSERT_EQ(after.H, before.W);
          for (int y = 0; y < before.H; ++y)
            for (int x = 0; x < before.W; ++x) ASSERT_EQ(after.at(before.H - 1 - y, x), before.at(x, y));
          break;
        case Check::Same: EXPECT_EQ(after.A, before.A); break;
      }
    }
    // "Speichern als": the effect's picture, shown first, then saved
    // through a fresh object assigned from it.
    SCOPED_TRACE(source.filename().string() + ", Grau, saved as");
    TPngGraphic loaded, shown;
    loaded.LoadFromFile(source.string());
    ApplyPhotoStep(EffectStep(GrayscaleEffect()), loaded, shown);
    const fs::path savedAs = Dir / ("gespeichert_" + source.filename().string());
    SavePhotoResult(Q(source), Q(savedAs), loaded, [&](TStream& Stream) {
      TPngGraphic fresh;
      fresh.Assign(&shown);
      fresh.SaveToStream(Stream);
    });
    EXPECT_EQ(MagickAlpha(savedAs).A, before.A);
  }
}

}  // namespace
