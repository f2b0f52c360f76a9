// Drawing through QPainter and the exchange with QImage and the clipboard.
#include <gtest/gtest.h>

#include <cmath>

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>
#include <QElapsedTimer>
#include <QCoreApplication>

#include "imaging/core/helpers.h"
#include "imaging/qt/clipboard_qt.h"
#include "imaging/qt/dib_qt.h"
#include "imaging/qt/imaging_qt.h"
#include "tests/imaging/imaging_test_support.h"

namespace {

// Colours are packed as 0xRRGGBB, the same packing GetPixel returns and rgbOf produces, so they
// compare directly with both.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
// None of the test colours uses this background, so any canvas pixel still equal to it was not
// painted by the draw.
const QRgb kBackground = qRgb(10, 20, 30);

// Drops the alpha byte of a QRgb and packs red, green and blue as 0xRRGGBB; qRgb(200, 100, 50)
// gives 0xC86432, the form GetPixel uses.
uint32_t rgbOf(QRgb c) { return uint32_t(qRed(c)) << 16 | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)); }

// A W x H image of Format whose pixel (x, y) has the colour Colors[(x + y * W) % n].
void Fill(TDibGraphic& img, int w, int h, TImageFormat format, const std::vector<uint32_t>& colors) {
  img.NewImage(w, h, format, nullptr, 0, 0);
  // Colours cycle row by row through the list. With w = 3 and two colours, pixel (0,1) gets
  // colors[3 % 2] = colors[1], so adjacent rows differ and a mix-up of rows would show.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetPixel(x, y, colors[size_t(x + y * w) % colors.size()]);
}

// The canvas is RGB32 and filled with the background; pixel() then returns full QRgb values with
// alpha 0xFF, which compare directly against kBackground.
QImage Canvas(int w, int h) {
  QImage c(w, h, QImage::Format_RGB32);
  c.fill(kBackground);
  return c;
}

// The painter lives only for this call, so its painting is finished when Draw returns and the
// canvas can be read at once.
void Draw(QImage& canvas, const QRect& r, TDibGraphic& img) {
  QPainter p(&canvas);
  DrawDib(p, r, img);
}

struct FormatCase {
  TImageFormat format;
  std::vector<uint32_t> colors;  // colours the format's default palette holds exactly
};

// Covers every depth from one bit to 24 bits. Black-and-white gets only black and white, and the
// gray formats get only gray levels.
std::vector<FormatCase> Formats() {
  return {{ifBlackWhite, {0, kWhite}},         {ifGray16, {0, 0x777777, kWhite}},
          {ifColor16, {kRed, kBlue, kWhite}},   {ifGray256, {0x101010, 0xFEFEFE}},
          {ifColor256, {kRed, kGreen, kBlue}}, {ifRgb24, {0x123456, kRed, 0xABCDEF}}};
}

}  // namespace

TEST(DrawDib, NearestNeighbourStretchIntoLargerRectForEveryFormat) {
  for (const FormatCase& f : Formats()) {
    SCOPED_TRACE(ImageFormatName(f.format));
    TDibGraphic img;
    Fill(img, 3, 2, f.format, f.colors);
    QImage canvas = Canvas(20, 20);
    // A 3 x 2 image goes into a 7 x 5 rectangle, a ratio that is not a whole number, so the
    // rounding of the nearest-neighbour mapping is tested.
    const QRect r(2, 3, 7, 5);
    Draw(canvas, r, img);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const QRgb got = canvas.pixel(x, y);
        if (!r.contains(x, y)) {
          ASSERT_EQ(got, kBackground) << x << "," << y;
          continue;
        }
        // The source pixel under the centre of the destination pixel.
        const int sx = ((2 * (x - r.left()) + 1) * 3) / (2 * r.width());
        // Rows follow the same rule: destination y = 5 is row 2 of 5, and (2*2+1)*2 / 10 = 1
        // selects the lower source row.
        const int sy = ((2 * (y - r.top()) + 1) * 2) / (2 * r.height());
        // The expected value comes from GetPixel rather than from the colour that was set, so each
        // format is judged by what it actually stores.
        ASSERT_EQ(rgbOf(got), img.GetPixel(sx, sy)) << x << "," << y;
      }
  }
}

TEST(DrawDib, SameSizeAndClippedDrawsShowTheSamePixels) {
  for (const FormatCase& f : Formats()) {
    SCOPED_TRACE(ImageFormatName(f.format));
    TDibGraphic img;
    Fill(img, 13, 7, f.format, f.colors);
    // 1:1 at an offset: every pixel in place, rows not mirrored.
    QImage one = Canvas(20, 12);
    // The draw is 1:1 at offset (4,3), so each source pixel must land exactly at its own position
    // plus the offset.
    Draw(one, QRect(4, 3, 13, 7), img);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(rgbOf(one.pixel(4 + x, 3 + y)), img.GetPixel(x, y)) << x << "," << y;
    // Both probes sit next to the image: (3,3) is one column left of it and (4,10) is one row
    // below its last row, row 9.
    EXPECT_EQ(one.pixel(3, 3), kBackground);
    EXPECT_EQ(one.pixel(4, 10), kBackground);

    // Zoomed far past the canvas: only the visible part is computed, with
    // exactly the pixels of the whole stretch.
    QImage whole = Canvas(130, 70);
    // This is the reference: the whole 13 x 7 image stretched ten times to 130 x 70 fits this
    // canvas completely.
    Draw(whole, QRect(0, 0, 130, 70), img);
    QImage part = Canvas(30, 20);
    // The same stretch, shifted by (-50,-25), goes onto a 30 x 20 canvas. Each visible pixel must
    // equal the reference at (50+x, 25+y), so clipping must not shift the source mapping.
    Draw(part, QRect(-50, -25, 130, 70), img);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) ASSERT_EQ(part.pixel(x, y), whole.pixel(50 + x, 25 + y)) << x << "," << y;
  }
}

// A canvas with a device pixel ratio, as a window on a scaled desktop
// paints on: the picture is stretched to the device's pixels (each of them
// the source pixel under its centre), whole and not enlarged from logical
// pixels; the same with a part scrolled out of sight and drawn transparent.
TEST(DrawDib, ScaledCanvasGetsDevicePixels) {
  struct Case { double ratio; QRect logical; bool transparent; };
  // The ratios 2, 1.25 and 1.5 give both whole and fractional device edges, and the third
  // rectangle starts at x = -6, partly off the canvas.
  const Case cases[] = {
      {2.0, QRect(1, 2, 8, 4), false}, {1.25, QRect(4, 4, 8, 4), false},
      {1.5, QRect(-6, 1, 16, 6), false}, {2.0, QRect(3, 1, 8, 4), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.logical.x() << " transparent " << c.transparent);
    TDibGraphic img;
    std::vector<uint32_t> colors;
    // Colour i+1 times 0x010305 keeps each channel below 256 up to i+1 = 37 (37*5 = 185), so all
    // 37 colours are distinct and none is red.
    for (uint32_t i = 0; i < 37; ++i) colors.push_back(0x010305u * (i + 1));  // all distinct, none the key
    Fill(img, 32, 12, ifRgb24, colors);
    img.SetPixel(0, 0, kRed);
    img.SetTransparent(c.transparent);
    img.TransparentPixel = tpTopLeft;
    // The canvas is 16 logical pixels square in device pixels; ratio 1.25 gives 20.
    const int size = int(std::lround(16 * c.ratio));
    QImage canvas = Canvas(size, size);
    canvas.setDevicePixelRatio(c.ratio);
    Draw(canvas, c.logical, img);
    // Each device edge is rounded from its logical edge, and the width is the rounded right minus
    // the rounded left. At ratio 1.25 with left 4 and width 8: left 5, right lround(15) = 15, w =
    // 10.
    const int left = int(std::lround(c.logical.left() * c.ratio)), top = int(std::lround(c.logical.top() * c.ratio));
    const int w = int(std::lround((c.logical.left() + c.logical.width()) * c.ratio)) - left;
    const int h = int(std::lround((c.logical.top() + c.logical.height()) * c.ratio)) - top;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const QRgb got = canvas.pixel(x, y);
        if (x < left || x >= left + w || y < top || y >= top + h) {
          ASSERT_EQ(got, kBackground) << x << "," << y;
          continue;
        }
        // The mapping is taken over device pixels. At ratio 2 with logical width 8, w = 16, so
        // device column i maps to source column (2i+1)*32/32 = 2i+1.
        const int sx = ((2 * (x - left) + 1) * 32) / (2 * w), sy = ((2 * (y - top) + 1) * 12) / (2 * h);
        const uint32_t want = img.GetPixel(sx, sy);
        // Red appears only at (0,0). Where a device pixel maps there and transparency is on, the
        // canvas must still show the background.
        if (c.transparent && want == kRed) ASSERT_EQ(got, kBackground) << x << "," << y;
        else ASSERT_EQ(rgbOf(got), want) << x << "," << y;
      }
  }
}

TEST(DrawDib, TransparentByTheBottomLeftPixel) {
  for (TImageFormat format : {ifRgb24, ifColor256, ifColor16, ifBlackWhite}) {
    SCOPED_TRACE(ImageFormatName(format));
    TDibGraphic img;
    // Black-and-white has no red, so black serves as its key and white as the other colour; the
    // other formats key red against blue.
    const uint32_t key = format == ifBlackWhite ? 0 : kRed;
    Fill(img, 2, 2, format, {format == ifBlackWhite ? kWhite : kBlue});
    // The colour is read back instead of assumed, because a palette format may store its nearest
    // entry for blue.
    const uint32_t other = img.GetPixel(0, 0);  // the palette's nearest
    img.SetPixel(0, 1, key);  // bottom left
    img.SetPixel(1, 0, key);  // the same colour elsewhere is transparent too
    img.SetTransparent(true);
    EXPECT_EQ(img.TransparentPixel, tpBottomLeft);
    QImage canvas = Canvas(8, 8);
    // The 2 x 2 image is doubled to 4 x 4. (3,0) lies over source (1,0) and (0,3) over source
    // (0,1), both keyed out; (5,5) lies outside the rectangle.
    Draw(canvas, QRect(0, 0, 4, 4), img);
    EXPECT_EQ(rgbOf(canvas.pixel(0, 0)), other);
    EXPECT_EQ(canvas.pixel(3, 0), kBackground);
    EXPECT_EQ(canvas.pixel(0, 3), kBackground);
    EXPECT_EQ(rgbOf(canvas.pixel(3, 3)), other);
    EXPECT_EQ(canvas.pixel(5, 5), kBackground);
  }
}

TEST(DrawDib, TransparentColourChoicesAndInvalidValue) {
  TDibGraphic img;
  Fill(img, 2, 2, ifRgb24, {kRed, kGreen, kBlue, kWhite});
  img.SetTransparent(true);
  struct {
    TTransparentPixel which;
    uint32_t color;
  } cases[] = {{tpTopLeft, kRed}, {tpTopRight, kGreen}, {tpBottomLeft, kBlue}, {tpBottomRight, kWhite}};
  for (auto c : cases) {
    img.TransparentPixel = c.which;
    // Fill puts red and green on the top row and blue and white on the bottom row, so each corner
    // choice must return that corner's colour.
    EXPECT_EQ(GetTransparentColor(img), c.color);
  }
  img.TransparentPixel = tpColor;
  img.TransparentPixelColor = 0xFF00FF00;  // the top byte is ignored
  EXPECT_EQ(GetTransparentColor(img), kGreen);

  int draws = 0;
  // Counts the draws, so the test can show that a failed draw never reaches OnAfterDraw.
  img.OnAfterDraw = [&](void*) { ++draws; };
  // 7 is not one of the named choices, so drawing must throw "Invalid TransparentPixel".
  img.TransparentPixel = static_cast<TTransparentPixel>(7);
  QImage canvas = Canvas(4, 4);
  try {
    Draw(canvas, QRect(0, 0, 2, 2), img);
    ADD_FAILURE() << "drawn";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid TransparentPixel");
  }
  // The canvas keeps its background and no after-draw call happens, so the value is checked before
  // any pixel is painted.
  EXPECT_EQ(canvas.pixel(0, 0), kBackground);
  EXPECT_EQ(draws, 0);
}

TEST(DrawDib, OnAfterDrawFiresAlsoForAnEmptyImage) {
  TDibGraphic img;
  void* sender = nullptr;
  int calls = 0;
  img.OnAfterDraw = [&](void* s) {
    sender = s;
    ++calls;
  };
  QImage canvas = Canvas(4, 4);
  // An empty image paints nothing, yet OnAfterDraw still fires once, with the image itself as the
  // sender.
  Draw(canvas, QRect(0, 0, 4, 4), img);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(sender, &img);
  EXPECT_EQ(canvas.pixel(1, 1), kBackground);
  // Once filled, the single red pixel covers the whole 4 x 4 rectangle, and the event fires a
  // second time.
  Fill(img, 1, 1, ifRgb24, {kRed});
  Draw(canvas, QRect(0, 0, 4, 4), img);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(rgbOf(canvas.pixel(1, 1)), kRed);
}

// --- Assign and AssignTo with QImage as the bitmap -------------------------------

TEST(AssignQImage, PaletteImagesKeepDepthAndPalette) {
  QImage indexed(3, 1, QImage::Format_Indexed8);
  // The table has only three entries, and the test expects palNumEntries to stay 3.
  indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(1, 2, 3)});
  indexed.setPixel(0, 0, 2);
  indexed.setPixel(1, 0, 1);
  indexed.setPixel(2, 0, 0);
  // A metre is 39.37 inches, so 11811 dots per metre is 300 dpi and 2835 is 72 dpi, as XDpi and
  // YDpi must report.
  indexed.setDotsPerMeterX(11811);
  indexed.setDotsPerMeterY(2835);

  TDibGraphic img;
  // A frame added before the assign is dropped by it, so FrameCount reads 0 afterwards.
  img.AddFrame(std::make_unique<TDibGraphic>());
  AssignFromQImage(img, indexed);
  EXPECT_EQ(img.FrameCount(), 0);
  EXPECT_EQ(img.ImageFormat(), ifColor256);
  EXPECT_EQ(img.LogPalette()->palNumEntries, 3);
  // Indices are kept as well as colours: pixel 0 holds index 2, and pixel 1 maps through entry 1
  // to blue.
  EXPECT_EQ(img.GetPaletteIndex(0, 0), 2u);
  EXPECT_EQ(img.GetPixel(1, 0), kBlue);
  EXPECT_EQ(img.XDpi(), 300);
  EXPECT_EQ(img.YDpi(), 72);

  // Both bit orders must place pixel 9 of row 1 at the same spot, and both become black-and-white.
  for (QImage::Format mono : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
    QImage m(10, 2, mono);
    m.setColorTable({qRgb(0, 0, 255), qRgb(255, 255, 0)});
    m.fill(0);
    m.setPixel(9, 1, 1);
    AssignFromQImage(img, m);
    EXPECT_EQ(img.ImageFormat(), ifBlackWhite);
    // Colours come from the table rather than being fixed black and white: index 1 is yellow and
    // index 0 is blue.
    EXPECT_EQ(img.GetPixel(9, 1), 0xFFFF00u);
    EXPECT_EQ(img.GetPixel(8, 1), kBlue);
  }
}

TEST(AssignQImage, OtherImagesBecomeTrueColourOnBlack) {
  QImage argb(2, 1, QImage::Format_ARGB32);
  argb.setPixel(0, 0, qRgba(255, 255, 255, 0));    // fully transparent white: black
  argb.setPixel(1, 0, qRgba(200, 100, 50, 255));   // opaque stays
  TDibGraphic img;
  AssignFromQImage(img, argb);
  EXPECT_EQ(img.ImageFormat(), ifRgb24);
  // Alpha is composed onto black: a fully transparent white gives 0, while an opaque pixel keeps
  // its colour.
  EXPECT_EQ(img.GetPixel(0, 0), 0u);
  EXPECT_EQ(img.GetPixel(1, 0), 0xC86432u);

  QImage gray(1, 1, QImage::Format_Grayscale8);
  gray.fill(qRgb(9, 9, 9));
  // Grayscale8 also becomes 24-bit here, not a gray palette format.
  AssignFromQImage(img, gray);
  EXPECT_EQ(img.ImageFormat(), ifRgb24);
  EXPECT_EQ(img.GetPixel(0, 0), 0x090909u);

  try {
    // A null QImage is refused with EInvalidGraphic, and the earlier 1 x 1 image stays in place.
    AssignFromQImage(img, QImage());
    ADD_FAILURE();
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Invalid bitmap");
  }
  EXPECT_EQ(img.Width(), 1);  // unchanged
}

TEST(AssignQImage, AssignToGivesA24BitBitmapDrawnFromTheImage) {
  TDibGraphic img;
  // An empty image converts to a null QImage.
  EXPECT_TRUE(AssignToQImage(img).isNull());
  Fill(img, 3, 2, ifColor16, {kRed, kBlue, kWhite});
  // 300 dpi must come back as 11811 dots per metre on the QImage.
  img.SetXDpi(300);
  int draws = 0;
  img.OnAfterDraw = [&](void*) { ++draws; };
  // AssignToQImage draws the image, firing OnAfterDraw once, into an RGB888 image of the same
  // size, so 16-colour pixels come out as their palette colours.
  const QImage q = AssignToQImage(img);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(q.format(), QImage::Format_RGB888);
  EXPECT_EQ(q.size(), QSize(3, 2));
  EXPECT_EQ(q.dotsPerMeterX(), 11811);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(rgbOf(q.pixel(x, y)), img.GetPixel(x, y));

  // DibToQImage keeps the palette instead, giving Indexed8 with the same index for each pixel.
  const QImage native = DibToQImage(img);
  EXPECT_EQ(native.format(), QImage::Format_Indexed8);
  EXPECT_EQ(native.pixelIndex(1, 0), int(img.GetPaletteIndex(1, 0)));
}

TEST(AssignQImage, AssignToAnUnsupportedTarget) {
  TDibGraphic img;
  TMetafile meta;
  try {
    // A TMetafile target is refused with an error that names both classes.
    img.AssignTo(&meta);
    ADD_FAILURE();
  } catch (const EDozazaruError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TDibGraphic to a TMetafile");
  }
}

// --- clipboard -----------------------------------------------------------------------

TEST(Clipboard, FormatsAndRoundTrip) {
  TDibGraphic img;
  Fill(img, 1, 1, ifRgb24, {kGreen});
  QImage bitmap(1, 1, QImage::Format_RGB32);
  // Format 3, and CF_BITMAP with a null image, are both refused with the format number in the
  // message. The image keeps its green pixel.
  for (auto [format, data] : {std::pair<uint16_t, QImage>{3, bitmap}, {CF_BITMAP, QImage()}}) {
    try {
      LoadFromClipboardFormat(img, format, data);
      ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown clipboard format, " + std::to_string(format));
    }
  }
  EXPECT_EQ(img.GetPixel(0, 0), kGreen);

  uint16_t format = 0;
  QImage data;
  // The palette handle is just a number here; 77 must come back unchanged, so saving a bitmap sets
  // no palette.
  HPALETTE palette = 77;
  TDibGraphic bw;
  // Pixel 1 is white and pixel 8 black, and in the saved Format_Mono data they must have indices 1
  // and 0.
  Fill(bw, 9, 1, ifBlackWhite, {0, kWhite});
  SaveToClipboardFormat(bw, format, data, palette);
  EXPECT_EQ(format, CF_BITMAP);
  EXPECT_EQ(palette, 77u);
  EXPECT_EQ(data.format(), QImage::Format_Mono);
  EXPECT_EQ(data.pixelIndex(1, 0), 1);
  EXPECT_EQ(data.pixelIndex(8, 0), 0);

  // A 256-colour image goes to the clipboard as RGB32, not as indexed data.
  Fill(img, 2, 2, ifColor256, {kRed, kBlue});
  SaveToClipboardFormat(img, format, data, palette);
  EXPECT_EQ(data.format(), QImage::Format_RGB32);
  EXPECT_EQ(rgbOf(data.pixel(1, 0)), kBlue);

  TDibGraphic empty;
  try {
    // An empty image cannot be put into the clipboard format and throws with the CopyBitmap
    // message.
    SaveToClipboardFormat(empty, format, data, palette);
    ADD_FAILURE();
  } catch (const EDozazaruError& e) {
    EXPECT_STREQ(e.what(), "CopyBitmap: CreateBitmap failed");
  }

  // With the clipboard cleared there is nothing to paste, so AssignFromClipboard throws.
  QGuiApplication::clipboard()->clear();
  TDibGraphic pasted;
  EXPECT_THROW(AssignFromClipboard(pasted), EInvalidGraphic);
  // The 2 x 2 image is copied and pasted back. The result is 24-bit with the same colours, and the
  // frame added beforehand is dropped.
  CopyToClipboard(img);
  ASSERT_TRUE(ClipboardHasImage());
  pasted.AddFrame(std::make_unique<TDibGraphic>());
  AssignFromClipboard(pasted);
  EXPECT_EQ(pasted.FrameCount(), 0);
  EXPECT_EQ(pasted.ImageFormat(), ifRgb24);
  EXPECT_EQ(pasted.GetPixel(0, 0), kRed);
  EXPECT_EQ(pasted.GetPixel(1, 1), kBlue);
}

// --- the Qt hooks --------------------------------------------------------------------

TEST(QtHooks, BusyCursorAndFrameTimer) {
  InstallImagingQtHooks();
  InstallImagingQtHooks();  // idempotent
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    // The guards are nested: the wait cursor shows while they live, and no override is left once
    // both have ended.
    BusyCursorGuard outer;
    BusyCursorGuard inner;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  TDibGraphic anim;
  for (uint32_t c : {kRed, kBlue}) {
    auto frame = std::make_unique<TDibGraphic>();
    Fill(*frame, 1, 1, ifRgb24, {c});
    anim.AddFrame(std::move(frame));
  }
  // Frame numbers start at 1. With two frames, starting on frame 1, the timer must move to frame
  // 2, whose pixel is blue.
  anim.SetCurrentFrame(1);
  anim.FrameDelay = 5;
  anim.SetAnimate(true);
  ASSERT_NE(anim.FrameTimer(), nullptr);
  EXPECT_TRUE(anim.FrameTimer()->Running());
  // Events are processed until the frame changes or 10 seconds pass, so a stalled timer fails the
  // test instead of hanging it.
  QElapsedTimer clock;
  clock.start();
  while (anim.CurrentFrame() == 1 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(anim.CurrentFrame(), 2);
  EXPECT_EQ(anim.GetPixel(0, 0), kBlue);
  // Turning animation off stops the timer but keeps the timer object.
  anim.SetAnimate(false);
  EXPECT_FALSE(anim.FrameTimer()->Running());
  EXPECT_FALSE(IsPaletteDisplay());
}
