// TTiffGraphic: compression rules, round trips of every pixel format, pages,
// tags, the reader's format rules and its handling of odd and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <tiffio.h>

#include "imaging/core/library.h"
#include "imaging/formats/tiff_graphic.h"
#include "tests/imaging/imaging_test_support.h"
#include "tests/imaging/tiff_test_files.h"

using tiff_test::TiffBuilder;
using tiff_test::directoryEntries;

namespace {

// Listed in enum order. The rules table below is indexed by these enum values directly, so its
// rows follow this order.
const TImageFormat AllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifRgb24};
// Compressions in enum order, the eight columns of that table.
const TTiffCompression AllCompressions[] = {tcNone, tcPackbits, tcCcittGroup3OneD, tcCcittGroup3TwoD,
                                            tcCcittGroup4, tcZLib, tcJpeg, tcLzw};

// A picture with every index / many colours, the same for every format.
void fillPattern(TDibGraphic& g) {
  // PaletteEntriesOfFormat gives 0 for the 24-bit format, which gets colours from x and y. Palette
  // formats get index (x*3 + y*5) modulo their entry count. For example, pixel (3, 1) of a
  // 16-entry image gets 14, and a black-and-white row alternates between 0 and 1.
  const int entries = PaletteEntriesOfFormat(g.ImageFormat());
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x) {
      if (entries == 0)
        g.SetPixel(x, y, MakeColor(uint8_t(x * 7 + y), uint8_t(y * 13), uint8_t(x * y)));
      else
        g.SetPaletteIndex(x, y, uint32_t((x * 3 + y * 5) % entries));
    }
}

TMemoryStream streamOf(const std::vector<uint8_t>& bytes) { return TMemoryStream(bytes.data(), bytes.size()); }

// Loads page Index (counted from 1) of the bytes into a fresh object. An index past the last page
// loads the first, as the page test shows.
std::unique_ptr<TTiffGraphic> load(const std::vector<uint8_t>& bytes, int Index = 1) {
  auto g = std::make_unique<TTiffGraphic>();
  TMemoryStream s(bytes.data(), bytes.size());
  g->FrameIndex = Index;
  g->LoadFromStream(s);
  return g;
}

// Writes a fixture with libtiff itself, through the class's own binding.
std::vector<uint8_t> writeWithLibtiff(const std::function<void(TIFF*)>& Fill) {
  TMemoryStream s;
  TIFF* tif = TiffStreamOpen(s, 1);
  EXPECT_NE(tif, nullptr);
  Fill(tif);
  EXPECT_TRUE(TiffStreamClose(tif));
  return s.Bytes();
}

// The tags every contiguous fixture page starts with.
void setPageTags(TIFF* tif, uint32_t W, uint32_t H, int Bits, int Spp, uint16_t Photometric, uint16_t Orientation = 1) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, Bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, Spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, Photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, Orientation);
}

}  // namespace

// --- compression rules ------------------------------------------------------

TEST(TiffCompression, NamesAndAcceptedFormatsFollowTheTable) {
  EXPECT_STREQ(TiffCompressionName(tcNone), "None");
  EXPECT_STREQ(TiffCompressionName(tcCcittGroup3OneD), "CCITT Group 3, 1D");
  EXPECT_STREQ(TiffCompressionName(tcCcittGroup3TwoD), "CCITT Group 3, 2D");
  EXPECT_STREQ(TiffCompressionName(tcCcittGroup4), "CCITT Group 4");
  EXPECT_STREQ(TiffCompressionName(tcLzw), "LZW");
  // One past the last compression has an empty name.
  EXPECT_STREQ(TiffCompressionName(TTiffCompression(8)), "");
  // Rows: formats in enum order; columns: the eight compressions.
  const char* table[] = {"yyyyyyny", "yynnnyny", "yynnnyyy", "yynnnyny", "yynnnyny", "yynnnyyy"};
  for (TImageFormat f : AllFormats)
    for (TTiffCompression c : AllCompressions) {
      SCOPED_TRACE(std::string(ImageFormatName(f)) + " / " + TiffCompressionName(c));
      TTiffGraphic g;
      g.NewImage(2, 2, f, nullptr, 72, 72);
      const bool accepted = table[f][c] == 'y';
      EXPECT_EQ(TiffCompressionAllowed(c, f), accepted);
      // A refused scheme must leave the previous one in place.
      const TTiffCompression before = g.CompressionScheme();
      if (accepted) {
        g.SetCompressionScheme(c);
        EXPECT_EQ(g.CompressionScheme(), c);
      } else {
        EXPECT_THROW(g.SetCompressionScheme(c), EDozazaruError);
        EXPECT_EQ(g.CompressionScheme(), before);
      }
    }
}

TEST(TiffCompression, RefusalNamesTheCompressionAndTheFormat) {
  TTiffGraphic g;
  g.NewImage(2, 2, ifBlackWhite, nullptr, 72, 72);
  EXPECT_EQ(classAndMessageOf([&] { g.SetCompressionScheme(tcJpeg); }),
            "EDozazaruError|JPEG compression not supported with Black and white images");
  g.NewImage(2, 2, ifColor256, nullptr, 72, 72);
  EXPECT_EQ(classAndMessageOf([&] { g.SetCompressionScheme(tcJpeg); }),
            "EDozazaruError|JPEG compression not supported with 256 color images");
  // After both refusals the scheme is still the PackBits that NewImage chose for 256 colours.
  EXPECT_EQ(g.CompressionScheme(), tcPackbits);
}

TEST(TiffGraphic, DefaultsOfANewObjectAndOfNewImage) {
  TTiffGraphic g;
  // A strip height of INT_MAX writes the whole page as one strip.
  EXPECT_EQ(g.StripHeight, INT_MAX);
  EXPECT_EQ(g.JpegSaveQuality, 70);
  EXPECT_FALSE(g.LsbFillOrder);
  // Only private tag 0 is read and written by default.
  EXPECT_TRUE(g.PrivateTags[0].ReadOnLoad && g.PrivateTags[0].WriteOnSave);
  for (int i = 1; i < TiffPrivateTagCount; ++i) EXPECT_FALSE(g.PrivateTags[i].ReadOnLoad || g.PrivateTags[i].WriteOnSave);
  for (int i = 0; i < TiffPrivateTagCount; ++i) EXPECT_EQ(PrivateTagNumbers[i], 40000 + i);
  for (TImageFormat f : AllFormats) {
    g.NewImage(3, 3, f, nullptr, 72, 72);
    // NewImage resets the scheme by format: Group 4 for black and white, PackBits for every other
    // format.
    EXPECT_EQ(g.CompressionScheme(), f == ifBlackWhite ? tcCcittGroup4 : tcPackbits);
  }
  EXPECT_EQ(std::string(g.ClassName()), "TTiffGraphic");
  // createSame builds an object of the same class.
  EXPECT_NE(dynamic_cast<TTiffGraphic*>(g.createSame().get()), nullptr);
}

// --- round trips -------------------------------------------------------------

class TiffRoundTrip : public ::testing::TestWithParam<std::tuple<TImageFormat, TTiffCompression>> {};

// Collects every format and compression pair the rules accept. The round-trip suite is generated
// from TiffCompressionAllowed, so it follows the table checked above.
std::vector<std::tuple<TImageFormat, TTiffCompression>> acceptedPairs() {
  std::vector<std::tuple<TImageFormat, TTiffCompression>> pairs;
  for (TImageFormat f : AllFormats)
    for (TTiffCompression c : AllCompressions)
      if (TiffCompressionAllowed(c, f)) pairs.emplace_back(f, c);
  return pairs;
}

TEST_P(TiffRoundTrip, PixelsFormatCompressionAndResolutionSurvive) {
  const auto [format, compression] = GetParam();
  TTiffGraphic g;
  // Odd width and height and different X and Y resolutions make a swapped or lost axis show.
  g.NewImage(37, 21, format, nullptr, 300, 150);
  g.SetCompressionScheme(compression);
  // High JPEG quality keeps the loss within the 40-level tolerance below.
  g.JpegSaveQuality = 95;
  fillPattern(g);
  TMemoryStream s;
  g.SaveToStream(s);
  auto r = load(s.Bytes());
  ASSERT_EQ(r->Width(), 37);
  ASSERT_EQ(r->Height(), 21);
  EXPECT_EQ(r->ImageFormat(), format);
  EXPECT_EQ(r->CompressionScheme(), compression);
  EXPECT_EQ(r->XDpi(), 300);
  EXPECT_EQ(r->YDpi(), 150);
  int worst = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 37; ++x) {
      // Palette formats compare indices. 256-level gray and 24-bit colour compare each of the
      // three channels.
      if (format != ifRgb24 && format != ifGray256) {
        worst = std::max(worst, std::abs(int(r->GetPaletteIndex(x, y)) - int(g.GetPaletteIndex(x, y))));
        continue;
      }
      const uint32_t a = r->GetPixel(x, y), b = g.GetPixel(x, y);
      for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    }
  // Lossless schemes must return every value exactly.
  EXPECT_LE(worst, compression == tcJpeg ? 40 : 0);
}

// Names each case by the format's enum value and the compression name, turning every character
// other than letters and digits into '_', since gtest accepts only those. For example, 2 with LZW
// becomes "2_LZW", and 0 with Group 3 1D becomes "0_CCITT_Group_3__1D".
INSTANTIATE_TEST_SUITE_P(AcceptedPairs, TiffRoundTrip, ::testing::ValuesIn(acceptedPairs()),
                         [](const auto& info) {
                           std::string name = std::to_string(int(std::get<0>(info.param))) + "_" +
                                              TiffCompressionName(std::get<1>(info.param));
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(TiffGraphic, PaletteEntriesSurviveRepeatedLoadAndSave) {
  TMaxLogPalette pal{};
  pal.palVersion = 0x300;
  pal.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) pal.palPalEntry[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  TTiffGraphic g;
  g.NewImage(4, 4, ifColor256, &pal, 72, 72);
  TMemoryStream s;
  g.SaveToStream(s);
  // The ColorMap spreads 0..255 over 0..65535.
  const auto tags = directoryEntries(s.Bytes());
  // Tag 320 holds 768 values: all reds, then greens, then blues. Value v is stored as v * 257, so
  // 255 becomes 65535, 1 becomes 257, and the green of entry 255 is 0.
  ASSERT_EQ(tags.at(320).numbers.size(), 768u);
  EXPECT_EQ(tags.at(320).numbers[255], 65535u);
  EXPECT_EQ(tags.at(320).numbers[256 + 255], 0u);
  EXPECT_EQ(tags.at(320).numbers[1], 257u);
  // Three cycles of load and save keep every entry.
  std::vector<uint8_t> bytes = s.Bytes();
  // Each cycle loads the previous bytes and saves them again, so any loss in the palette
  // conversion would build up.
  for (int cycle = 0; cycle < 3; ++cycle) {
    auto r = load(bytes);
    TMemoryStream again;
    r->SaveToStream(again);
    bytes = again.Bytes();
  }
  const auto last = load(bytes);
  const TMaxLogPalette& p = *last->LogPalette();
  ASSERT_EQ(p.palNumEntries, 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(p.palPalEntry[i].peRed, pal.palPalEntry[i].peRed) << i;
    EXPECT_EQ(p.palPalEntry[i].peGreen, pal.palPalEntry[i].peGreen) << i;
    EXPECT_EQ(p.palPalEntry[i].peBlue, pal.palPalEntry[i].peBlue) << i;
  }
}

TEST(TiffGraphic, FaxImagesAreStoredInvertedAsMinIsWhite) {
  TTiffGraphic g;
  g.NewImage(16, 4, ifBlackWhite, nullptr, 200, 200);
  // One pixel, (3, 1), is set to index 1 among zeros.
  g.SetPaletteIndex(3, 1, 1);
  for (TTiffCompression c : {tcCcittGroup3OneD, tcCcittGroup3TwoD, tcCcittGroup4, tcNone}) {
    SCOPED_TRACE(TiffCompressionName(c));
    g.SetCompressionScheme(c);
    TMemoryStream s;
    g.SaveToStream(s);
    const auto tags = directoryEntries(s.Bytes());
    const bool fax = c != tcNone;
    // Tag 262 is the photometric interpretation: 0 (MinIsWhite) for the fax schemes, 1
    // (MinIsBlack) when uncompressed.
    EXPECT_EQ(tags.at(262).numbers.at(0), fax ? 0u : 1u);
    if (c == tcCcittGroup3OneD) {
      // Tag 292 holds the Group 3 options. Value 4 sets the fill-bits flag; 5 adds bit 0,
      // two-dimensional coding.
      EXPECT_EQ(tags.at(292).numbers.at(0), 4u);
    }
    if (c == tcCcittGroup3TwoD) {
      EXPECT_EQ(tags.at(292).numbers.at(0), 5u);
    }
    if (c == tcNone) {
      // Uncompressed: the stored byte of row 1 is the image's own.
      const uint32_t offset = tags.at(273).numbers.at(0);
      // At 16 pixels a row takes 2 bytes, so row 1 starts 2 bytes past the strip offset. Pixel 3
      // is bit 0x10, with the first pixel in bit 7.
      EXPECT_EQ(s.Bytes()[offset + 2], 0x10);
    }
    auto r = load(s.Bytes());
    // Whichever way it was stored, index 1 reads back at (3, 1), so the inversion is undone on
    // load.
    EXPECT_EQ(r->GetPaletteIndex(3, 1), 1u);
    EXPECT_EQ(r->GetPaletteIndex(4, 1), 0u);
  }
}

TEST(TiffGraphic, WriterStoresThePageTagsAndFillOrder) {
  TTiffGraphic g;
  g.NewImage(20, 20, ifGray256, nullptr, 72, 72);
  g.LsbFillOrder = true;
  g.StripHeight = 6;
  TMemoryStream s;
  g.SaveToStream(s);
  auto tags = directoryEntries(s.Bytes());
  // Tag 254 value 2 marks a page; 274 is orientation 1; 266 is fill order 2 (least significant bit
  // first, from LsbFillOrder). 284 is planar configuration 1 (interleaved), 296 is resolution unit
  // 2 (inch), and 278 is six rows per strip.
  EXPECT_EQ(tags.at(254).numbers.at(0), 2u);
  EXPECT_EQ(tags.at(274).numbers.at(0), 1u);
  EXPECT_EQ(tags.at(266).numbers.at(0), 2u);
  EXPECT_EQ(tags.at(284).numbers.at(0), 1u);
  EXPECT_EQ(tags.at(296).numbers.at(0), 2u);
  EXPECT_EQ(tags.at(278).numbers.at(0), 6u);
  EXPECT_EQ(tags.at(273).numbers.size(), 4u);  // 20 rows in strips of 6
  // The strip height read back; MaxInt writes one strip.
  EXPECT_EQ(load(s.Bytes())->StripHeight, 6);
  g.StripHeight = INT_MAX;
  TMemoryStream one;
  g.SaveToStream(one);
  EXPECT_EQ(directoryEntries(one.Bytes()).at(273).numbers.size(), 1u);
  // JPEG always writes strips of 8 rows.
  g.SetCompressionScheme(tcJpeg);
  TMemoryStream jpeg;
  g.SaveToStream(jpeg);
  EXPECT_EQ(directoryEntries(jpeg.Bytes()).at(278).numbers.at(0), 8u);
}

TEST(TiffGraphic, ZeroResolutionIsWrittenAndReadsBackAsZero) {
  TTiffGraphic g;
  g.NewImage(5, 5, ifRgb24, nullptr, 72, 72);
  g.SetXDpi(0);
  g.SetYDpi(0);
  TMemoryStream s;
  // A zero resolution must not make the save fail.
  ASSERT_NO_THROW(g.SaveToStream(s));
  auto r = load(s.Bytes());
  EXPECT_EQ(r->XDpi(), 0);
  EXPECT_EQ(r->YDpi(), 0);
}

// --- pages -------------------------------------------------------------------

TEST(TiffGraphic, PagesAreAppendedCountedAndReadByIndex) {
  TMemoryStream s;
  for (int page = 1; page <= 3; ++page) {
    TTiffGraphic g;
    // Widths are 10, 20 and 30. Page 2 is 24-bit colour; the other pages are 256-level gray.
    g.NewImage(10 * page, 5, page == 2 ? ifRgb24 : ifGray256, nullptr, 72, 72);
    g.PageName = "page " + std::to_string(page);
    g.AppendToStream(s);  // the first one into the empty stream makes the file
  }
  TTiffGraphic counter;
  s.SetPosition(0);
  // ImageCount counts from the stream's first byte, hence the rewind above.
  EXPECT_EQ(counter.ImageCount(s), 3);
  EXPECT_EQ(load(s.Bytes(), 2)->Width(), 20);
  EXPECT_EQ(load(s.Bytes(), 2)->ImageFormat(), ifRgb24);
  EXPECT_EQ(load(s.Bytes(), 3)->PageName, "page 3");
  EXPECT_EQ(load(s.Bytes(), 5)->Width(), 10);  // past the last page: the first
  EXPECT_EQ(load(s.Bytes(), 1)->Width(), 10);

  TTiffGraphic all;
  // With LoadAllFrames set, every page is kept as a frame counted from 1, and the first page
  // becomes the current one.
  all.LoadAllFrames = true;
  TMemoryStream in = streamOf(s.Bytes());
  all.LoadFromStream(in);
  ASSERT_EQ(all.FrameCount(), 3);
  EXPECT_EQ(all.CurrentFrame(), 1);
  EXPECT_EQ(all.Frames(3)->Width(), 30);

  // A fresh object reads page 1 only, and saving it writes a one-page file.
  auto first = load(s.Bytes());
  // A plain load makes no frames, so the save below writes only the page loaded.
  EXPECT_EQ(first->FrameCount(), 0);
  TMemoryStream out;
  first->SaveToStream(out);
  out.SetPosition(0);
  EXPECT_EQ(counter.ImageCount(out), 1);
}

TEST(TiffGraphic, SaveFramesToStreamWritesEveryFrame) {
  std::vector<std::unique_ptr<TTiffGraphic>> frames;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(std::make_unique<TTiffGraphic>());
    frames.back()->NewImage(4 + i, 4, ifBlackWhite, nullptr, 72, 72);
  }
  TTiffGraphic writer;
  TMemoryStream s;
  // The callback gets the page number counted from 1 and returns the frame to write. Setting
  // freeAfterUse to false leaves the frames owned by the vector.
  writer.SaveFramesToStream(s, 3, [&](int i, bool& freeAfterUse) -> TDibGraphic* {
    freeAfterUse = false;
    return frames[size_t(i - 1)].get();
  });
  s.SetPosition(0);
  EXPECT_EQ(writer.ImageCount(s), 3);
  // Frame widths are 4, 5 and 6, so page 3 is 6 pixels wide.
  EXPECT_EQ(load(s.Bytes(), 3)->Width(), 6);
}

TEST(TiffGraphic, AStreamWhoseTiffStartsLaterLoadsThroughACopy) {
  TTiffGraphic g;
  g.NewImage(7, 3, ifRgb24, nullptr, 72, 72);
  g.SetPixel(2, 1, 0x123456);
  TMemoryStream s;
  const std::vector<uint8_t> junk(100, 0xAB);
  s.WriteBuffer(junk.data(), 100);
  g.SaveToStream(s);  // at position 100: written apart and copied in
  // Loading starts at byte 100, the TIFF's first byte.
  s.SetPosition(100);
  TTiffGraphic r;
  r.LoadFromStream(s);
  EXPECT_EQ(r.Width(), 7);
  EXPECT_EQ(r.GetPixel(2, 1), 0x123456u);
  // Counting needs the TIFF at the stream's first byte.
  s.SetPosition(100);
  EXPECT_EQ(classAndMessageOf([&] { r.ImageCount(s); }), "ETiffError|ETiffError TIFFOpen");
}

TEST(TiffGraphic, AssignCopiesThePictureAndTheStripHeightOnly) {
  TTiffGraphic a, b;
  a.NewImage(3, 3, ifBlackWhite, nullptr, 72, 72);
  a.StripHeight = 17;
  a.Artist = "A";
  a.SetCompressionScheme(tcLzw);
  // Assign takes the picture and StripHeight. Artist is not copied, and the LZW choice is lost.
  b.Assign(&a);
  EXPECT_EQ(b.StripHeight, 17);
  EXPECT_EQ(b.Artist, "");
  EXPECT_EQ(b.CompressionScheme(), tcCcittGroup4);  // from NewImage
  TDibGraphic plain;
  plain.NewImage(2, 2, ifRgb24, nullptr, 72, 72);
  // The source holds no strip height, so the 17 stays; the scheme follows the new 24-bit format.
  b.Assign(&plain);
  EXPECT_EQ(b.StripHeight, 17);
  EXPECT_EQ(b.CompressionScheme(), tcPackbits);
}

// --- tags ------------------------------------------------------------------------

TEST(TiffGraphic, StandardAndPrivateTagsRoundTrip) {
  TTiffGraphic g;
  g.NewImage(4, 4, ifGray256, nullptr, 72, 72);
  g.DocumentName = "doc";
  g.ImageDescription = "Beschreibung äöü";
  g.Make = "make";
  g.Model = "model";
  g.PageName = "page";
  g.Software = "sw";
  g.DateTime = "2001:02:03 04:05:06";
  g.Artist = "artist";
  g.HostComputer = "host";
  SetPrivateTag0Text(g, "annotation");
  // Tag 3 is written because WriteOnSave is set. Tag 4 has text but is not written, and tag 1 has
  // neither.
  g.PrivateTags[3].WriteOnSave = true;
  g.PrivateTags[3].Text = "third";
  g.PrivateTags[4].Text = "not written";
  TMemoryStream s;
  g.SaveToStream(s);

  const auto tags = directoryEntries(s.Bytes());
  // Private tags are stored as ASCII. ImageDescription keeps its non-ASCII bytes unchanged.
  EXPECT_EQ(tags.at(40000).type, tiff_test::Ascii);
  EXPECT_EQ(tags.at(40000).text, "annotation");
  EXPECT_EQ(tags.at(40003).text, "third");
  EXPECT_EQ(tags.count(40004), 0u);
  EXPECT_EQ(tags.count(40001), 0u);
  EXPECT_EQ(tags.at(270).text, "Beschreibung äöü");

  TTiffGraphic r;
  // Tag 3 is read only because ReadOnLoad is set on the loading object.
  r.PrivateTags[3].ReadOnLoad = true;
  TMemoryStream in = streamOf(s.Bytes());
  r.LoadFromStream(in);
  EXPECT_EQ(r.PrivateTag0Text(), "annotation");
  EXPECT_EQ(r.PrivateTags[3].Text, "third");
  EXPECT_EQ(r.DocumentName, "doc");
  EXPECT_EQ(r.ImageDescription, "Beschreibung äöü");
  EXPECT_EQ(r.Make, "make");
  EXPECT_EQ(r.Model, "model");
  EXPECT_EQ(r.PageName, "page");
  EXPECT_EQ(r.Software, "sw");
  EXPECT_EQ(r.DateTime, "2001:02:03 04:05:06");
  EXPECT_EQ(r.Artist, "artist");
  EXPECT_EQ(r.HostComputer, "host");
  // A tag that is not read on load comes out empty.
  TTiffGraphic q;
  // The old text is not kept when the tag is skipped.
  q.PrivateTags[3].Text = "old";
  TMemoryStream in2 = streamOf(s.Bytes());
  q.LoadFromStream(in2);
  EXPECT_EQ(q.PrivateTags[3].Text, "");
}

TEST(TiffGraphic, EmptySoftwareAndDateTimeGetDefaults) {
  TTiffGraphic g;
  g.NewImage(4, 4, ifRgb24, nullptr, 72, 72);
  TMemoryStream s;
  g.SaveToStream(s);
  const auto tags = directoryEntries(s.Bytes());
  // With Software empty, the file gets the library's name instead.
  EXPECT_EQ(tags.at(305).text, "Dozazaru Image Library");
  // "yyyy:mm:dd hh:nn:ss": digits everywhere but at the separators.
  const std::string pattern = "dddd:dd:dd dd:dd:dd", date = tags.at(306).text;
  bool shaped = date.size() == pattern.size();
  for (std::size_t i = 0; shaped && i < date.size(); ++i)
    shaped = pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == pattern[i];
  EXPECT_TRUE(shaped) << date;
  EXPECT_EQ(tags.at(40000).text, "");  // tag 0 is written also when empty
  EXPECT_EQ(g.Software, "");           // the fields themselves stay empty
}

TEST(TiffGraphic, TheImageViewsAnnotationGoesThroughTheCarrierInterface) {
  TTiffGraphic g;
  g.NewImage(2, 2, ifRgb24, nullptr, 72, 72);
  // SetAnnotationTag and AnnotationTag are the carrier view of private tag 0, number 40000.
  TAnnotationCarrier* carrier = &g;
  carrier->SetAnnotationTag("Notiz");
  TMemoryStream s;
  g.SaveToStream(s);
  auto r = load(s.Bytes());
  EXPECT_EQ(static_cast<TAnnotationCarrier&>(*r).AnnotationTag(), "Notiz");
  EXPECT_EQ(directoryEntries(s.Bytes()).at(40000).text, "Notiz");
}

// --- the reader's rules ---------------------------------------------------------------

TEST(TiffReader, ResolutionUnitsAndMissingResolution) {
  const std::vector<uint8_t> pixels(4, 0);
  auto base = [&] { return TiffBuilder().image(2, 2, 8, 1, pixels); };
  // Without resolution tags, both resolutions read as 0.
  EXPECT_EQ(load(base().build())->XDpi(), 0);
  EXPECT_EQ(load(base().build())->YDpi(), 0);
  // Tags 282 and 283 hold the X and Y resolution, and 296 holds the unit. Unit 3 is per
  // centimetre, so 300 becomes 762 dpi (300 * 2.54) and 100 becomes 254.
  auto cm = base().rational(282, 300, 1).rational(283, 100, 1).shorts(296, {3});
  EXPECT_EQ(load(cm.build())->XDpi(), 762);
  EXPECT_EQ(load(cm.build())->YDpi(), 254);
  auto inch = base().rational(282, 145, 2).rational(283, 72, 1).shorts(296, {2});
  EXPECT_EQ(load(inch.build())->XDpi(), 72);  // 72.5 halves to even
  // Without a unit tag, the values are taken as dots per inch.
  auto noUnit = base().rational(282, 96, 1).rational(283, 96, 1);
  EXPECT_EQ(load(noUnit.build())->XDpi(), 96);
}

TEST(TiffReader, StripHeightComesFromRowsPerStrip) {
  const std::vector<uint8_t> pixels(6, 0);
  // Without tag 278 the strip height reads as INT_MAX. A value of 0xFFFFFFFF reads as the page
  // height, 3, and 2 reads as 2.
  EXPECT_EQ(load(TiffBuilder().image(2, 3, 8, 1, pixels).build())->StripHeight, INT_MAX);
  EXPECT_EQ(load(TiffBuilder().image(2, 3, 8, 1, pixels).longs(278, {0xFFFFFFFFu}).build())->StripHeight, 3);
  EXPECT_EQ(load(TiffBuilder().image(2, 3, 8, 1, pixels).longs(278, {2}).build())->StripHeight, 2);
}

TEST(TiffReader, OrientationThreeIsTurnedAndSixReadsAsStored) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};  // 3 x 2 gray
  auto base = [&] { return TiffBuilder().image(3, 2, 8, 1, pixels); };
  // Orientation 3 turns the page by 180 degrees: the stored last pixel, 6, becomes (0, 0), and the
  // first pixel becomes (2, 1).
  auto turned = load(base().shorts(274, {3}).build());
  EXPECT_EQ(turned->GetPaletteIndex(0, 0), 6u);
  EXPECT_EQ(turned->GetPaletteIndex(2, 1), 1u);
  EXPECT_EQ(turned->CompressionScheme(), tcNone);  // the turn keeps the file's compression
  // The TIFF standard defines orientation 6 as a quarter turn, yet the page keeps width 3 and its
  // stored order.
  auto stored = load(base().shorts(274, {6}).build());
  EXPECT_EQ(stored->Width(), 3);
  EXPECT_EQ(stored->GetPaletteIndex(0, 0), 1u);
  EXPECT_EQ(stored->GetPaletteIndex(2, 1), 6u);
}

TEST(TiffReader, MinIsWhiteAndSixteenBitGray) {
  // Photometric 0 (MinIsWhite) is inverted: 10 reads as 245 and 250 reads as 5.
  auto white8 = load(TiffBuilder().image(2, 1, 8, 0, {10, 250}).build());
  EXPECT_EQ(white8->ImageFormat(), ifGray256);
  EXPECT_EQ(white8->GetPaletteIndex(0, 0), 245u);
  EXPECT_EQ(white8->GetPaletteIndex(1, 0), 5u);
  // 16-bit samples (native order of the file, little-endian here): high byte.
  const std::vector<uint8_t> wide = {0x34, 0x12, 0xFF, 0xAB};
  auto black16 = load(TiffBuilder().image(2, 1, 16, 1, wide).build());
  EXPECT_EQ(black16->ImageFormat(), ifGray256);
  EXPECT_EQ(black16->GetPaletteIndex(0, 0), 0x12u);
  EXPECT_EQ(black16->GetPaletteIndex(1, 0), 0xABu);
  // MinIsWhite at 16 bits inverts the high byte, giving 255 - 0x12.
  auto white16 = load(TiffBuilder().image(2, 1, 16, 0, wide).build());
  EXPECT_EQ(white16->GetPaletteIndex(0, 0), 255u - 0x12);
  // The 4-bit samples 0x1 and 0xE, inverted within 0 to 15, give 14 and 1 in a 16-level gray
  // image.
  auto white4 = load(TiffBuilder().image(2, 1, 4, 0, {0x1E}).build());
  EXPECT_EQ(white4->ImageFormat(), ifGray16);
  EXPECT_EQ(white4->GetPaletteIndex(0, 0), 14u);
  EXPECT_EQ(white4->GetPaletteIndex(1, 0), 1u);
}

TEST(TiffReader, PalettePagesTakeTheirColorMap) {
  // 8 bits with small values: the low byte.
  std::vector<uint16_t> map(768, 0);
  for (int i = 0; i < 256; ++i) map[size_t(i)] = uint16_t(i), map[size_t(256 + i)] = 7, map[size_t(512 + i)] = 255;
  // Index 200 gives red 200, green 7 and blue 255, unscaled.
  auto small = load(TiffBuilder().image(2, 1, 8, 3, {5, 200}).shorts(320, map).build());
  EXPECT_EQ(small->ImageFormat(), ifColor256);
  EXPECT_EQ(small->GetPixel(1, 0), MakeColor(200, 7, 255));
  // 1 bit: a 16-colour image with one nibble per bit.
  std::vector<uint16_t> two = {0, 0xFFFF, 0, 0x8000, 0, 0};
  // Ten 1-bit pixels come from 0xA0 and 0x40, first pixel in bit 7. The indices are 1, 0, 1, then
  // zeros, then 1 at x = 9 from bit 0x40 of the second byte. Entry 1 has red 0xFFFF and green
  // 0x8000, read as 255 and 127.
  auto bits = load(TiffBuilder().image(10, 1, 1, 3, {0xA0, 0x40}).shorts(320, two).build());
  EXPECT_EQ(bits->ImageFormat(), ifColor16);
  EXPECT_EQ(bits->LogPalette()->palNumEntries, 2);
  EXPECT_EQ(bits->GetPixel(0, 0), MakeColor(255, 127, 0));
  EXPECT_EQ(bits->GetPixel(1, 0), 0u);
  EXPECT_EQ(bits->GetPaletteIndex(2, 0), 1u);
  EXPECT_EQ(bits->GetPaletteIndex(9, 0), 1u);
  // 8-bit index with an alpha sample: the index is the pixel.
  auto alpha = load(TiffBuilder().image(2, 1, 8, 3, {5, 0xFF, 200, 0x00}, 2).shorts(338, {2}).shorts(320, map).build());
  EXPECT_EQ(alpha->GetPaletteIndex(0, 0), 5u);
  EXPECT_EQ(alpha->GetPaletteIndex(1, 0), 200u);
}

// Nothing loads as silent black: 16-bit palettes are decoded, samples no
// path reads are refused by name.
TEST(TiffReader, SixteenBitPalettesDecodeAndUnreadableSamplesAreNamed) {
  // 65536 entries per channel, one for each 16-bit index.
  std::vector<uint16_t> map(3 * 65536, 0);
  for (int i = 0; i < 65536; ++i) {
    map[size_t(i)] = uint16_t(i);                      // red follows the index
    map[size_t(65536 + i)] = uint16_t(65535 - i);      // green against it
    map[size_t(2 * 65536 + i)] = uint16_t(i ^ 0x5555);  // blue scrambled
  }
  const std::vector<uint8_t> indices = {0x00, 0x00, 0x34, 0x12, 0xFF, 0xFF};  // 0, 0x1234, 0xFFFF
  // A page of 16-bit indices loads as 24-bit colour, with each entry scaled by v * 255 / 65535.
  // Index 0x1234 gives red 18, green 236 (from 60875) and blue 71 (from 0x4761).
  auto g = load(TiffBuilder().image(3, 1, 16, 3, indices).shorts(320, map).build());
  ASSERT_EQ(g->ImageFormat(), ifRgb24);
  auto level = [](int v) { return uint8_t(v * 255 / 65535); };
  for (int x = 0; x < 3; ++x) {
    const int i = indices[size_t(2 * x)] | indices[size_t(2 * x + 1)] << 8;
    EXPECT_EQ(g->GetPixel(x, 0), MakeColor(level(i), level(65535 - i), level(i ^ 0x5555))) << x;
  }

  const std::vector<uint8_t> pixels(16, 0x40);
  // Tag 339 is SampleFormat. Values 3 (floating point) and 2 (signed integer) are refused by name.
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 32, 1, pixels).shorts(339, {3}).build()); }),
            "ETiffError|ETiffError Unsupported sample format, floating point");
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 8, 1, pixels).shorts(339, {2}).build()); }),
            "ETiffError|ETiffError Unsupported sample format, signed integer");
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 12, 1, pixels).build()); }),
            "ETiffError|ETiffError Unsupported bits per sample, 12");
  // 4-bit RGB is refused. Only the start of the message is compared: rfind at position 0 tests for
  // a prefix.
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 4, 2, pixels, 3).build()); }).rfind(
                "ETiffError|ETiffError Unsupported image, photometric 2 with 3 samples of 4 bits", 0),
            0u);
}

// CIELab pages read in the colours of the standard formulas (L*a*b* of the
// page's white point, D65 without one, to sRGB): a dark gray, a violet with
// signed a* and b* in 8 and 16 bits, and white under a D50 white point.
TEST(TiffReader, CieLabPagesReadInTheirColours) {
  // Packs L* as an unsigned value and a*, b* as signed 16-bit values, in the machine's byte order.
  auto lab16 = [](uint16_t L, int16_t A, int16_t B) {
    std::vector<uint8_t> p(6);
    const uint16_t v[3] = {L, uint16_t(A), uint16_t(B)};
    std::memcpy(p.data(), v, 6);
    return p;
  };
  // The white point as chromaticity rationals x 0.3457 and y 0.3585, for tag 318.
  const std::pair<uint32_t, uint32_t> d50[] = {{3457, 10000}, {3585, 10000}};
  const struct {
    const char* Name;
    std::vector<uint8_t> File;
    std::vector<uint32_t> Colours;
  } cases[] = {
      // L* 12.16, as sRGB 31.8 (a plain 2.2 gamma would give 26)
      {"dark gray", TiffBuilder().image(1, 1, 8, 8, {31, 0, 0}, 3).build(), {MakeColor(32, 32, 32)}},
      // L* 50.2, a* 40, b* -30; L* 100
      {"violet and white", TiffBuilder().image(2, 1, 8, 8, {128, 40, uint8_t(-30), 255, 0, 0}, 3).build(),
       {MakeColor(162, 94, 171), MakeColor(255, 255, 255)}},
      {"16 bits", TiffBuilder().image(1, 1, 16, 8, lab16(32768, 40 * 256, -30 * 256), 3).build(),
       {MakeColor(161, 93, 171)}},
      {"D50 white", TiffBuilder().image(1, 1, 8, 8, {255, 0, 0}, 3).rationals(318, {d50[0], d50[1]}).build(),
       {MakeColor(255, 255, 255)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto g = load(c.File);
    ASSERT_EQ(g->ImageFormat(), ifRgb24);
    for (size_t x = 0; x < c.Colours.size(); ++x) {
      const uint32_t got = g->GetPixel(int(x), 0), want = c.Colours[x];
      // Each channel may be off by one level.
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((got >> shift) & 255), int((want >> shift) & 255), 1) << "pixel " << x << " " << std::hex << got;
    }
  }
}

TEST(TiffReader, FailuresRaiseTheFormatsMessages) {
  const std::vector<uint8_t> pixels(4, 0);
  // Compression 8 is refused by its number.
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 8, 1, pixels).shorts(259, {8}).build()); }),
            "ETiffError|ETiffError Unsupported compression tag, 8");
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 0, 1, pixels).build()); }),
            "ETiffError|ETiffError Bits per sample not specified");
  // A little-endian header whose first directory offset, 0x7FFFFFFF, lies far past the 11 bytes,
  // so the open fails.
  const std::vector<uint8_t> garbage = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
  EXPECT_EQ(classAndMessageOf([&] { load(garbage); }), "ETiffError|ETiffError TIFFOpen");
  EXPECT_EQ(classAndMessageOf([&] { load({}); }), "ETiffError|ETiffError TIFFOpen");
  TTiffGraphic g;
  TMemoryStream s = streamOf(garbage);
  EXPECT_EQ(classAndMessageOf([&] { g.ImageCount(s); }), "ETiffError|ETiffError TIFFOpen");
  // The failure leaves a message for LastTiffMessage.
  EXPECT_FALSE(LastTiffMessage().empty());
  // A palette page with JPEG data is refused by the compression rules.
  std::vector<uint16_t> map(768, 0);
  // Compression 7 (JPEG) on a palette page fails with the same EDozazaruError that
  // SetCompressionScheme raises, not with an ETiffError.
  EXPECT_EQ(classAndMessageOf([&] { load(TiffBuilder().image(2, 2, 8, 3, pixels).shorts(320, map).shorts(259, {7}).build()); }),
            "EDozazaruError|JPEG compression not supported with 256 color images");
}

TEST(TiffReader, HostileSizesAreRefusedBeforeAllocating) {
  const uint64_t saved = MaxImageBytes();
  // Sets a 16 MiB limit. 60000 x 60000 at one byte is 3.6e9 bytes, far over it. 3000 x 3000 is 9e6
  // bytes, under it, so the second case fails on the tiles instead.
  SetMaxImageBytes(uint64_t(16) << 20);
  const std::vector<uint8_t> pixels(16, 0);
  EXPECT_THROW(load(TiffBuilder().image(60000, 60000, 8, 1, pixels).build()), EOutOfResources);
  // Tiles the file does not hold: refused, nothing is allocated for them.
  EXPECT_THROW(load(TiffBuilder().image(3000, 3000, 8, 1, pixels).shorts(322, {16}).shorts(323, {16}).build()),
               ETiffError);
  // Restores the limit for later tests. The EXPECT_THROW macros above catch the exceptions, so
  // this line is reached.
  SetMaxImageBytes(saved);
}

TEST(TiffReader, DamagedDataDecodesAsFarAsItGoes) {
  TTiffGraphic g;
  g.NewImage(64, 64, ifRgb24, nullptr, 72, 72);
  fillPattern(g);
  g.SetCompressionScheme(tcLzw);
  g.StripHeight = 8;
  TMemoryStream s;
  g.SaveToStream(s);
  std::vector<uint8_t> bytes = s.Bytes();
  // Spoil the strip data but keep the directory (at the end of the file).
  const uint32_t second = directoryEntries(bytes).at(273).numbers.at(1);
  for (size_t i = second; i < second + 40; ++i) bytes[i] ^= 0x5A;
  auto r = load(bytes);
  EXPECT_EQ(r->Width(), 64);
  // Pixel (5, 3) lies in the first strip, before the spoiled bytes.
  EXPECT_EQ(r->GetPixel(5, 3), g.GetPixel(5, 3));  // the first strip is intact
}

TEST(TiffReader, IsValidFormatReadsTheMagicAndKeepsThePosition) {
  TTiffGraphic g;
  // "MM" with 42 big-endian and "II" with 42 little-endian pass. Each with the other byte order
  // fails, as do three bytes and an empty stream.
  const std::vector<std::pair<std::vector<uint8_t>, bool>> cases = {
      {{'M', 'M', 0, 42, 9}, true}, {{'I', 'I', 42, 0}, true}, {{'I', 'I', 0, 42}, false},
      {{'M', 'M', 42, 0}, false},   {{'I', 'I', 42}, false},   {{}, false}};
  for (const auto& [bytes, valid] : cases) {
    TMemoryStream s = streamOf(bytes);
    EXPECT_EQ(g.IsValidFormat(s), valid);
    EXPECT_EQ(s.Position(), 0);
  }
}

// Pages that go through libtiff's RGBA reader (tiles, JPEG) read as the row
// readers do: MinIsWhite as it looks, orientation 3 turned once.
TEST(TiffReader, RgbaReaderPagesMatchTheRowReaders) {
  auto gray = [](bool tiled, uint16_t photometric, uint16_t orientation, uint16_t compression) {
    return writeWithLibtiff([=](TIFF* tif) {
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
      TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
      if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 100);
      std::vector<uint8_t> rows(256);
      for (int i = 0; i < 256; ++i) rows[size_t(i)] = uint8_t((i % 16) * 16);  // columns of flat gray
      if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        TIFFWriteEncodedTile(tif, 0, rows.data(), 256);
      } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        for (uint32_t y = 0; y < 16; ++y) TIFFWriteScanline(tif, rows.data() + y * 16, y, 0);
      }
    });
  };
  for (uint16_t orientation : {uint16_t(1), uint16_t(3)})
    for (uint16_t photometric : {uint16_t(PHOTOMETRIC_MINISBLACK), uint16_t(PHOTOMETRIC_MINISWHITE)}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + " photometric " + std::to_string(photometric));
      auto rows = load(gray(false, photometric, orientation, COMPRESSION_NONE));
      auto tiles = load(gray(true, photometric, orientation, COMPRESSION_NONE));
      auto jpeg = load(gray(false, photometric, orientation, COMPRESSION_JPEG));
      for (int x = 0; x < 16; ++x) {
        // Orientation 3 mirrors the columns, so column x holds 240 - 16x; MinIsWhite then inverts
        // that value.
        const int stored = orientation == 3 ? 240 - x * 16 : x * 16;
        const int expected = photometric == PHOTOMETRIC_MINISWHITE ? 255 - stored : stored;
        EXPECT_EQ(int(rows->GetPaletteIndex(x, 3)), expected) << x;
        // Tiles must match the strip page exactly; JPEG may be off by up to 6 levels.
        EXPECT_EQ(tiles->GetPixel(x, 3), rows->GetPixel(x, 3)) << x;
        EXPECT_LE(std::abs(int(jpeg->GetPixel(x, 3) & 255) - expected), 6) << x;
      }
    }
}

// Every orientation reads the same through every path: as stored, except
// Orientation 3, which is turned by 180 degrees.
TEST(TiffReader, EveryOrientationReadsTheSameOnEveryPath) {
  constexpr int W = 5, H = 3;
  // Values range from 10 to 54.
  auto value = [](int x, int y) { return uint8_t(10 + 16 * y + 3 * x); };  // every pixel its own
  enum Path { GrayStrips, GrayTiles, Gray16Rows, Rgb16 };
  auto page = [&](Path path, uint16_t orientation) {
    return writeWithLibtiff([&](TIFF* tif) {
      const bool wide = path == Gray16Rows || path == Rgb16;
      const int spp = path == Rgb16 ? 3 : 1;
      setPageTags(tif, W, H, wide ? 16 : 8, spp, spp == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, orientation);
      const int bytesPerSample = wide ? 2 : 1;
      auto fillRow = [&](int y, uint8_t* row) {
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < spp; ++c) {
            uint8_t* at = row + (x * spp + c) * bytesPerSample;
            if (wide) {
              // At 16 bits the high byte holds the value and the low byte holds 0x55, which must
              // not change the result.
              const uint16_t v = uint16_t(value(x, y) << 8 | 0x55);
              std::memcpy(at, &v, 2);
            } else {
              *at = value(x, y);
            }
          }
      };
      if (path == GrayTiles) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(256, 0);
        // One 16 x 16 tile holds the 5 x 3 page, each row starting 16 bytes after the last.
        for (int y = 0; y < H; ++y) fillRow(y, tile.data() + y * 16);
        TIFFWriteEncodedTile(tif, 0, tile.data(), 256);
      } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, H);
        std::vector<uint8_t> row(size_t(W * spp * bytesPerSample));
        for (int y = 0; y < H; ++y) {
          fillRow(y, row.data());
          TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
      }
    });
  };
  // Orientations 1 to 8, each through four read paths. Only orientation 3 changes the picture.
  for (uint16_t orientation = 1; orientation <= 8; ++orientation)
    for (Path path : {GrayStrips, GrayTiles, Gray16Rows, Rgb16}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + " path " + std::to_string(int(path)));
      auto g = load(page(path, orientation));
      ASSERT_EQ(g->Width(), W);
      ASSERT_EQ(g->Height(), H);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const uint8_t v = orientation == 3 ? value(W - 1 - x, H - 1 - y) : value(x, y);
          // The RGB path stores the value in all three channels, so every path expects gray.
          EXPECT_EQ(g->GetPixel(x, y), MakeColor(v, v, v)) << x << "," << y;
        }
    }
}

// A page of many tiles, clipped at its right and bottom edges, reads as its
// strip twin in both orientations; a tile whose data is spoiled ends the
// page with the tiles before it kept.
TEST(TiffReader, PagesOfManyTilesReadAsTheirStripTwins) {
  constexpr int W = 37, H = 29;
  // Channel values wrap at 8 bits.
  auto value = [](int x, int y, int c) { return uint8_t(x * 6 + y * 2 + c * 70); };
  auto page = [&](bool tiled, uint16_t orientation, uint32_t tileLength) {
    return writeWithLibtiff([&](TIFF* tif) {
      setPageTags(tif, W, H, 8, 3, PHOTOMETRIC_RGB, orientation);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tileLength);
        std::vector<uint8_t> tile(16 * tileLength * 3);
        // Tiles form 3 columns (the last holding 5 real pixels) and either 2 rows of 16 (the last
        // holding 13) or one row of 48. Pixels past the edges are filled too and must not show.
        for (uint32_t ty = 0; ty < uint32_t(H); ty += tileLength)
          for (uint32_t tx = 0; tx < uint32_t(W); tx += 16) {
            for (uint32_t y = 0; y < tileLength; ++y)
              for (uint32_t x = 0; x < 16; ++x)
                for (int c = 0; c < 3; ++c) tile[(y * 16 + x) * 3 + c] = value(int(tx + x), int(ty + y), c);
            TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
          }
      } else {
        // The twin page uses strips of 8 rows.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
        std::vector<uint8_t> row(W * 3);
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x * 3 + c)] = value(x, y, c);
          TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
      }
    });
  };
  for (uint16_t orientation : {uint16_t(1), uint16_t(3)})
    for (uint32_t tileLength : {16u, 48u}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + " tile length " + std::to_string(tileLength));
      auto strips = load(page(false, orientation, tileLength));
      auto tiles = load(page(true, orientation, tileLength));
      ASSERT_EQ(tiles->Width(), W);
      ASSERT_EQ(tiles->Height(), H);
      int differing = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) differing += tiles->GetPixel(x, y) != strips->GetPixel(x, y);
      EXPECT_EQ(differing, 0);
      // Under orientation 3, the stored bottom-right pixel is read as (0, 0).
      EXPECT_EQ(strips->GetPixel(0, 0), orientation == 3 ? MakeColor(value(W - 1, H - 1, 0), value(W - 1, H - 1, 1),
                                                                       value(W - 1, H - 1, 2))
                                                         : MakeColor(value(0, 0, 0), value(0, 0, 1), value(0, 0, 2)));
    }
  // The first tile of the second tile row pointed beyond the end: the first
  // tile row stays, the rest of the page as NewImage made it.
  std::vector<uint8_t> bytes = page(true, 1, 16);
  auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24); };
  // Offset of the first directory, read from byte 4; u32 reads little-endian values.
  const uint32_t ifd = u32(4);
  size_t offsets = 0;  // where the TileOffsets values are stored (six tiles: outside the entry)
  for (uint32_t i = 0, n = uint32_t(bytes[ifd] | bytes[ifd + 1] << 8); i < n; ++i)
    if ((bytes[ifd + 2 + 12 * i] | bytes[ifd + 3 + 12 * i] << 8) == TIFFTAG_TILEOFFSETS) offsets = u32(ifd + 2 + 12 * i + 8);
  ASSERT_GT(offsets, 0u);
  const uint32_t beyond = uint32_t(bytes.size()) + 1000;
  // The fourth offset, tile 3, is the first tile of the second tile row, since tiles run three per
  // row.
  std::memcpy(&bytes[offsets + 3 * 4], &beyond, 4);
  auto spoiled = load(bytes);
  auto whole = load(page(true, 1, 16));
  // Row 15, the last row of the first tile row, is intact.
  for (int x = 0; x < W; ++x) EXPECT_EQ(spoiled->GetPixel(x, 15), whole->GetPixel(x, 15)) << x;
  EXPECT_EQ(spoiled->GetPixel(3, 20), MakeColor(0, 0, 0));
  EXPECT_EQ(spoiled->GetPixel(30, 28), MakeColor(0, 0, 0));
}

// A wide page of tall tiles decodes each tile once, as fast as the same page
// in short tiles: a band of fewer rows than a tile decoded every tile across
// again for each band (here sixteen times over).
TEST(TiffReader, AWidePageOfTallTilesDecodesEachTileOnce) {
  // 65536 columns of 16-wide tiles make 4096 tiles across.
  constexpr uint32_t W = 65536, H = 512;
  auto secondsToLoad = [&](uint32_t tileLength) {
    const std::vector<uint8_t> bytes = writeWithLibtiff([&](TIFF* tif) {
      setPageTags(tif, W, H, 8, 3, PHOTOMETRIC_RGB);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, tileLength);
      std::vector<uint8_t> tile(16 * tileLength * 3);
      for (uint32_t ty = 0; ty < H; ty += tileLength)
        for (uint32_t tx = 0; tx < W; tx += 16) {
          // Each tile is filled with tx >> 8. The last column (tx 65520) holds 255, and x = 300
          // lies in the tile at 288, which holds 1.
          std::fill(tile.begin(), tile.end(), uint8_t(tx >> 8));
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
        }
    });
    // std::clock measures the processor time of the process.
    const std::clock_t started = std::clock();
    auto g = load(bytes);
    const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    EXPECT_EQ(g->Width(), int(W));
    EXPECT_EQ(g->GetPixel(int(W) - 1, int(H) - 1), MakeColor(255, 255, 255));
    EXPECT_EQ(g->GetPixel(300, 500), MakeColor(1, 1, 1));
    return seconds;
  };
  // Tiles of 32 rows fit the reader's bands; tiles of 512 rows do not.
  const double shortTiles = secondsToLoad(32);
  const double tallTiles = secondsToLoad(H);
  // Tall tiles may take at most 2.5 times as long as short ones, plus 0.05 s for timer coarseness.
  EXPECT_LT(tallTiles, 2.5 * shortTiles + 0.05) << tallTiles << " s against " << shortTiles << " s";
}

namespace {

// A page of 8- or 16-bit RGB samples in strips of RowsPerStrip rows, deflated;
// Extra (0: none) is the ExtraSamples value of a fourth sample, -1 a fourth
// sample without the tag. Sample(x, y, c) gives each 16-bit value (8-bit
// pages keep its high byte).
std::vector<uint8_t> rgbStrips(uint32_t W, uint32_t H, int Bits, int Extra, uint32_t RowsPerStrip, uint16_t Orientation,
                               const std::function<uint16_t(uint32_t, uint32_t, int)>& Sample) {
  return writeWithLibtiff([&](TIFF* tif) {
    const int spp = Extra == 0 ? 3 : 4;
    setPageTags(tif, W, H, Bits, spp, PHOTOMETRIC_RGB, Orientation);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, 32946);  // Deflate (code 8 is refused)
    TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    if (Extra > 0) {
      const uint16_t extra = uint16_t(Extra);
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> row(size_t(W) * spp * Bits / 8);
    for (uint32_t y = 0; y < H; ++y) {
      for (uint32_t x = 0; x < W; ++x)
        for (int c = 0; c < spp; ++c) {
          const uint16_t v = Sample(x, y, c);
          // 8-bit pages keep the high byte of each value.
          if (Bits == 8)
            row[size_t(x) * spp + c] = uint8_t(v >> 8);
          else
            std::memcpy(&row[(size_t(x) * spp + c) * 2], &v, 2);
        }
      TIFFWriteScanline(tif, row.data(), y, 0);
    }
  });
}

// The page as libtiff's RGBA reader gives it, rows as stored.
std::vector<uint32_t> rgbaOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream s(bytes.data(), bytes.size());
  // Opens the stream for reading through the same binding. A failed open makes the handle test
  // false.
  TTiffHandle handle(s, 0);
  TIFFRGBAImage image{};
  char message[1024] = {};
  EXPECT_TRUE(handle && TIFFRGBAImageBegin(&image, handle.get(), 1, message)) << message;
  // By default the RGBA reader returns rows bottom-up. Asking for the page's own orientation
  // leaves them as stored.
  image.req_orientation = image.orientation;
  std::vector<uint32_t> raster(size_t(image.width) * image.height);
  EXPECT_EQ(TIFFRGBAImageGet(&image, raster.data(), image.width, image.height), 1);
  TIFFRGBAImageEnd(&image);
  return raster;
}

}  // namespace

// Strips of 8- and 16-bit RGB, with and without alpha, read row by row give
// exactly the pixels of libtiff's RGBA reader: every 16-bit value, every
// sample against every alpha, in one strip or many, in both orientations.
TEST(TiffReader, RgbStripsReadAsLibtiffsRgbaReader) {
  constexpr uint32_t W = 256, H = 256;
  // Red runs through all 65536 values, green backwards; alpha against them.
  auto sample = [](uint32_t x, uint32_t y, int c) {
    const uint16_t v = uint16_t(y << 8 | x);
    // v = y << 8 | x takes every 16-bit value once over 256 x 256. Blue multiplies by the odd
    // 40503, which permutes the 16-bit values. Alpha, x << 8 | y, runs against them.
    return c == 0 ? v : c == 1 ? uint16_t(~v) : c == 2 ? uint16_t(v * 40503u) : uint16_t(x << 8 | y);
  };
  struct Case {
    int bits, extra;
    uint32_t rowsPerStrip;
    uint16_t orientation;
  };
  // Strip heights 7, 5 and 9 do not divide 256, leaving a short last strip. An extra of -1 is a
  // fourth sample without ExtraSamples.
  const Case cases[] = {
      {16, 0, H, 1},  {16, 0, 7, 3},
      {16, EXTRASAMPLE_ASSOCALPHA, H, 1}, {16, EXTRASAMPLE_UNASSALPHA, H, 1}, {16, EXTRASAMPLE_UNASSALPHA, 5, 3},
      {16, EXTRASAMPLE_UNSPECIFIED, 64, 1}, {16, -1, 64, 1},
      {8, EXTRASAMPLE_ASSOCALPHA, H, 1},  {8, EXTRASAMPLE_UNASSALPHA, H, 1},  {8, EXTRASAMPLE_UNASSALPHA, 9, 3},
      {8, EXTRASAMPLE_UNSPECIFIED, 64, 1}, {8, -1, 64, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FormatText("%d bits, extra %d, %u rows per strip, orientation %d", c.bits, c.extra,
                            unsigned(c.rowsPerStrip), int(c.orientation)));
    const std::vector<uint8_t> bytes = rgbStrips(W, H, c.bits, c.extra, c.rowsPerStrip, c.orientation, sample);
    const std::vector<uint32_t> expected = rgbaOf(bytes);
    auto g = load(bytes);
    ASSERT_EQ(g->ImageFormat(), ifRgb24);
    int differing = 0;
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const bool turned = c.orientation == 3;
        // The raster holds rows as stored, so orientation 3 is turned here by hand before
        // comparing.
        const uint32_t p = expected[size_t(turned ? H - 1 - y : y) * W + (turned ? W - 1 - x : x)];
        differing += g->GetPixel(int(x), int(y)) !=
                     MakeColor(uint8_t(TIFFGetR(p)), uint8_t(TIFFGetG(p)), uint8_t(TIFFGetB(p)));
      }
    EXPECT_EQ(differing, 0);
  }
}

// Spoiled data in such strips ends the page where it starts: the strips
// before it stay, the rest as NewImage made it; spoiled from the first row
// on, the page is refused.
TEST(TiffReader, SpoiledRgbStripsDecodeAsFarAsTheyGo) {
  auto sample = [](uint32_t x, uint32_t y, int c) { return uint16_t((x * 4000 + y * 900) * (c + 1)); };
  // A 16 x 32 page of 16-bit RGB in four strips of 8 rows.
  const std::vector<uint8_t> whole = rgbStrips(16, 32, 16, 0, 8, 1, sample);
  auto spoiled = [&](int strip) {
    std::vector<uint8_t> bytes = whole;
    const uint32_t at = directoryEntries(bytes).at(273).numbers.at(size_t(strip));
    for (size_t i = at; i < at + 40; ++i) bytes[i] ^= 0x5A;
    return bytes;
  };
  auto intact = load(whole);
  // Strip 2 holds rows 16 to 23, so rows 0 to 15 must match the intact page.
  auto r = load(spoiled(2));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(r->GetPixel(x, 15), intact->GetPixel(x, 15)) << x;
  // The intact page is not black at (5, 20), so the black pixel below comes from the spoiled
  // strip.
  EXPECT_NE(intact->GetPixel(5, 20), MakeColor(0, 0, 0));
  EXPECT_EQ(r->GetPixel(5, 20), MakeColor(0, 0, 0));
  EXPECT_EQ(r->GetPixel(15, 31), MakeColor(0, 0, 0));
  // With strip 0 spoiled, no row decodes and the load throws.
  EXPECT_THROW(load(spoiled(0)), ETiffError);
}

// A page of 16-bit RGB in one tall strip decodes as fast as the same page in
// short strips: bands of a few megabytes decoded the strip again from its
// start for every band.
TEST(TiffReader, APageInOneTallStripDecodesItOnce) {
  constexpr uint32_t W = 4096, H = 2048;
  auto sample = [](uint32_t x, uint32_t y, int c) { return uint16_t((x * 37 + y * 11) * (c + 1)); };
  auto secondsToLoad = [&](uint32_t rowsPerStrip) {
    const std::vector<uint8_t> bytes = rgbStrips(W, H, 16, 0, rowsPerStrip, 1, sample);
    const std::clock_t started = std::clock();
    auto g = load(bytes);
    const double seconds = double(std::clock() - started) / CLOCKS_PER_SEC;
    EXPECT_EQ(g->Height(), int(H));
    const uint16_t r = sample(W - 1, H - 1, 0), gr = sample(W - 1, H - 1, 1), b = sample(W - 1, H - 1, 2);
    // Expected channels use rounded scaling, (v * 255 + 32767) / 65535.
    EXPECT_EQ(g->GetPixel(int(W) - 1, int(H) - 1),
              MakeColor(uint8_t((r * 255u + 32767) / 65535), uint8_t((gr * 255u + 32767) / 65535),
                        uint8_t((b * 255u + 32767) / 65535)));
    return seconds;
  };
  const double shortStrips = secondsToLoad(16);
  const double oneStrip = secondsToLoad(H);
  // One strip may take at most twice as long as strips of 16 rows, plus 0.05 s.
  EXPECT_LT(oneStrip, 2.0 * shortStrips + 0.05) << oneStrip << " s against " << shortStrips << " s";
}

// --- progress and write failures -----------------------------------------------

TEST(TiffGraphic, ProgressRunsFromZeroToHundred) {
  for (bool tiled : {false, true}) {
    TTiffGraphic g;
    g.NewImage(30, 200, ifRgb24, nullptr, 72, 72);
    // Strips of 8 rows give several steps between 0 and 100.
    g.StripHeight = 8;
    std::vector<int> reports;
    g.OnReadWriteProgress = [&](void*, uint8_t p) { reports.push_back(p); };
    TMemoryStream s;
    g.SaveToStream(s);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    std::vector<uint8_t> bytes = s.Bytes();
    if (tiled) {
      // For the tiled case, the reload reads a one-tile gray page written by libtiff instead of
      // the saved file.
      bytes = writeWithLibtiff([](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
        std::vector<uint8_t> tile(256, 9);
        TIFFWriteEncodedTile(tif, 0, tile.data(), 256);
      });
    }
    reports.clear();
    TMemoryStream in = streamOf(bytes);
    g.LoadFromStream(in);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), 0);
    EXPECT_EQ(reports.back(), 100);
    // The reports never decrease.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  }
}

namespace {
// Takes the first Limit bytes, then refuses (a full disk).
class FullStream : public TMemoryStream {
 public:
  explicit FullStream(int64_t Limit) : FLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // Refuses any write that would end past the limit; bytes written before it stay.
    if (Position() + Count > FLimit) throw EWriteError("Stream write error: No space left on device");
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  int64_t FLimit;
};
}  // namespace

TEST(TiffGraphic, AFailingStreamFailsTheSave) {
  TTiffGraphic g;
  g.NewImage(300, 300, ifRgb24, nullptr, 72, 72);
  fillPattern(g);
  g.SetCompressionScheme(tcNone);
  // 300 x 300 x 3 is 270000 pixel bytes uncompressed, so every limit, up to 269000, stops the save
  // before the data is complete.
  for (int64_t limit : {int64_t(0), int64_t(4), int64_t(2000), int64_t(269000)}) {
    SCOPED_TRACE(limit);
    FullStream s(limit);
    // The message says what failed, not only which libtiff call.
    try {
      g.SaveToStream(s);
      ADD_FAILURE() << "the save succeeded";
    } catch (const ETiffError& e) {
      // The stream's own message must reach the ETiffError text.
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
  }
  // Appending to a stream whose pages cannot be found is refused too.
  TMemoryStream junk = streamOf({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0});
  // These bytes name a directory at offset 8 with one entry, but stop before the entry itself.
  EXPECT_THROW(g.AppendToStream(junk), ETiffError);
  TTiffGraphic empty;
  TMemoryStream s;
  // An object with no image refuses to save.
  EXPECT_THROW(empty.SaveToStream(s), ETiffError);
}
