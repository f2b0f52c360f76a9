/*
 * Exercises the numeric edit and the date and time edit through GoogleTest and QTest. The plain
 * TESTs check formatting, parsing and property limits on standalone widgets. The TEST_F cases
 * check keyboard, mouse, clipboard, focus and popup behaviour on widgets placed in a shown, active
 * window. The NumDateWindow fixture builds that window fresh for each TEST_F and configures the
 * numeric edit before showing it. Most tests move the focus with the fixture's focus helper, which
 * processes pending events, so leave-time clamping and reformatting have run before the next
 * expectation.
 */
#include "components/mf_date_time_edit.h"
#include "components/mf_num_edit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace mf_color;

// A shown, active window with a numeric edit set up as the slide-show
// interval field (unit "Sek.", 1 to 90, step 1, no decimals, value 5), a
// plain edit to take the focus away, and a date and a time edit.
class NumDateWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window owns every edit through Qt parenting, so destroying this pointer with the fixture
    // deletes them all.
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    num = new TMFNumEdit(window.get());
    other = new TMFEdit(window.get());
    date = new TMFDateTimeEdit(window.get());
    time = new TMFDateTimeEdit(window.get());
    // Only the second edit changes kind; the first keeps the default, which KindsTextsAndValues
    // expects to be dtkDate.
    time->SetKind(dtkTime);
    for (QWidget* w : std::initializer_list<QWidget*>{num, other, date, time}) layout->addWidget(w);
    num->SetValueUnit(QStringLiteral("Sek."));
    num->SetMinValue(1);
    num->SetMaxValue(90);
    num->SetIncrement(1);
    num->SetPrecision(0);
    // Set after the bounds, unit and precision, so the text comes out as "5 Sek." with no
    // decimals, as ValueShowsNumberBlankAndUnit checks.
    num->SetValue(5);
    window->show();
    window->activateWindow();
    // Both activation calls and the wait are used because key clicks and focus changes only take
    // effect in the active window. A fatal failure here stops SetUp, and GoogleTest then skips the
    // test body.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Runs while the window still exists, so num still points to a live edit.
  void TearDown() override {
    // A test that fails with the popup open must not leave a mouse button
    // down for the next one.
    if (num && num->DroppedDown()) num->DropButtonMouseUp();
  }

  // TabFocusReason is the reason a keyboard tab gives. Processing events lets the focus-in and
  // focus-out handlers run before the check. An ASSERT in this void helper only returns from the
  // helper, not from the calling test.
  static void focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus());
  }

  std::unique_ptr<QWidget> window;
  TMFNumEdit* num = nullptr;
  TMFEdit* other = nullptr;
  TMFDateTimeEdit* date = nullptr;
  TMFDateTimeEdit* time = nullptr;
};

// The colour of a pixel as a TColor.
TColor pixel(const QImage& image, int x, int y) { return QColorToTColor(image.pixelColor(x, y)); }

// ---------------------------------------------------------------------------
// Numeric edit: text helpers

TEST(MFNumEdit, FormatsWithPrecisionUnitAndGeneralForm) {
  TMFNumEdit e;
  struct Case {
    int precision;
    const char* unit;
    double value;
    const char* text;
  };
  // Precision -1 selects the general form. There the cases expect four significant digits in a
  // fraction, so 0.00000123456 becomes 0.000001235. Digits before the point are never cut, so
  // 12346 stays 12346 and 1234.5 rounds to 1234.
  const Case cases[] = {
      {2, "", 5, "5.00"},
      {0, "Sek.", 5, "5 Sek."},
      {2, "", -0.001, "0.00"},  // no minus before a zero
      {0, "", 2.5, "2"},         // halves to even
      {-1, "", 1234.5, "1234"},
      {-1, "", 0.5, "0.5"},
      {-1, "", 1.0 / 3, "0.3333"},
      {-1, "", 12346, "12346"},  // never an exponent: as many digits as it needs
      {-1, "", -98765432.25, "-98765432"},
      {-1, "", 0.000001, "0.000001"},
      {-1, "", 0.00000123456, "0.000001235"},
      {2, "", 1e20, "100000000000000000000.00"},
      {-1, "", 0, "0"},
  };
  // The case 1e20 lies past even these bounds and still formats in full, so FormatValue is
  // expected to format the value it is given.
  e.SetMinValue(-1e9);
  e.SetMaxValue(1e9);
  for (const Case& c : cases) {
    e.SetPrecision(c.precision);
    // The unit is set on every pass, so the unit of an earlier case does not carry into the next
    // one.
    e.SetValueUnit(QString::fromLatin1(c.unit));
    EXPECT_EQ(e.FormatValue(c.value), QString::fromLatin1(c.text)) << c.value;
  }
}

TEST(MFNumEdit, ParsesDotAndCommaAndRefusesUnreadableText) {
  TMFNumEdit e;
  e.SetValueUnit(QStringLiteral("Sek."));
  struct Case {
    const char* text;
    bool readable;
    double value;
  };
  // Readable means a leading number was found, and text behind it is taken as a unit or ignored.
  // So "5a" reads 5, and "7 min" reads 7 although the unit is Sek. A lone "-" or empty text reads
  // 0, while a lone "," or a unit with no number is unreadable.
  const Case cases[] = {
      {"2,5", true, 2.5},     {"2.5", true, 2.5},   {",5", true, 0.5},     {"5,", true, 5},
      {"-", true, 0},         {"", true, 0},        {"-.5", true, -0.5},   {"1 2", true, 1},  // a unit is looked for behind the first blank
      {"50 Sek.", true, 50},  {"5 Sek.", true, 5},  {"7 min", true, 7},    {"5a", true, 5},
      {"1.2.3", false, 0},    {"5-", false, 0},     {"--5", false, 0},     {"abc", false, 0},
      {" Sek.", false, 0},    {"x", false, 0},      {",", false, 0},       {"x Sek.", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from -99 means a parser that reports success without writing the value shows up as
    // a mismatch. For unreadable cases the value is not checked.
    double v = -99;
    EXPECT_EQ(e.ParseText(QString::fromLatin1(c.text), v), c.readable) << c.text;
    if (c.readable) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // With a comma as separator the text shows commas and reads both.
  e.SetValueUnit(QString());
  e.SetDecimalSeparator(QLatin1Char(','));
  EXPECT_EQ(e.FormatValue(2.5), QStringLiteral("2,50"));
  double v = 0;
  ASSERT_TRUE(e.ParseText(QStringLiteral("2.5"), v));
  EXPECT_DOUBLE_EQ(v, 2.5);
}

TEST(MFNumEdit, LimitsOfPropertiesAndRangeSetters) {
  TMFNumEdit e;
  EXPECT_EQ(e.Precision(), 2);
  EXPECT_EQ(e.TrackBarWidth(), 125);
  EXPECT_DOUBLE_EQ(e.MaxValue(), 100);
  EXPECT_DOUBLE_EQ(e.Increment(), 1);
  EXPECT_EQ(e.text(), QStringLiteral("0.00"));
  // The track bar width is kept within 50 to 300: 20 becomes 50 and 400 becomes 300.
  e.SetTrackBarWidth(20);
  EXPECT_EQ(e.TrackBarWidth(), 50);
  e.SetTrackBarWidth(400);
  EXPECT_EQ(e.TrackBarWidth(), 300);
  // Precision is kept within -1 to 6, where -1 is the general form from the formatting test.
  e.SetPrecision(9);
  EXPECT_EQ(e.Precision(), 6);
  e.SetPrecision(-5);
  EXPECT_EQ(e.Precision(), -1);

  e.SetPrecision(0);
  e.SetValue(50);
  e.SetMaxValue(40);  // the value follows a bound moved past it
  EXPECT_DOUBLE_EQ(e.Value(), 40);
  e.SetValue(20);
  // Raising the minimum past the value 20 likewise pulls the value up to 30.
  e.SetMinValue(30);
  EXPECT_DOUBLE_EQ(e.Value(), 30);

  // Equal bounds clamp nothing, and the steps are free as well.
  TMFNumEdit free;
  // The minimum is left at its default, so both bounds are 0. The value 500 is then kept, and
  // steps are not stopped at any bound.
  free.SetMaxValue(0);
  free.SetValue(500);
  EXPECT_DOUBLE_EQ(free.Value(), 500);
  free.SetValue(5);
  // UpDownClick takes the sender and a button. Each click moves by the default increment of 1, so
  // 5 goes to 6, then back to 5, then to 4.
  free.UpDownClick(&free, btNext);
  EXPECT_DOUBLE_EQ(free.Value(), 6);
  free.UpDownClick(&free, btPrev);
  free.UpDownClick(&free, btPrev);
  EXPECT_DOUBLE_EQ(free.Value(), 4);
  // A known value is set first, so the refused NaN can be checked to leave it in place.
  free.SetValue(-1);
  free.SetValue(std::nan(""));  // refused: no text could show it
  EXPECT_DOUBLE_EQ(free.Value(), -1);
}

// ---------------------------------------------------------------------------
// Numeric edit: typing, steps and events

TEST_F(NumDateWindow, ValueShowsNumberBlankAndUnit) {
  EXPECT_EQ(num->text(), QStringLiteral("5 Sek."));
  EXPECT_DOUBLE_EQ(num->Value(), 5);
}

TEST_F(NumDateWindow, StepsByKeysAndArrowsStopAtTheBounds) {
  struct Case {
    double from;
    Qt::Key key;
    double to;
  };
  // The first five cases climb or fall to a bound and stop there. The case 5.4 expects 6, so a
  // step under precision 0 does not simply add the increment to the raw value.
  const Case cases[] = {{88, Qt::Key_Up, 89}, {89, Qt::Key_Up, 90}, {90, Qt::Key_Up, 90},
                        {2, Qt::Key_Down, 1}, {1, Qt::Key_Down, 1}, {5.4, Qt::Key_Up, 6}};
  // Key clicks only reach the edit while it holds the focus.
  focus(num);
  for (const Case& c : cases) {
    num->SetValue(c.from);
    QTest::keyClick(num, c.key);
    EXPECT_DOUBLE_EQ(num->Value(), c.to) << c.from;
    EXPECT_EQ(num->selectedText(), num->text());  // the whole text selected after a step
  }
  // The focus is moved away first, so the arrow click below is checked to bring the focus back to
  // the edit.
  focus(other);
  num->SetValue(10);
  QTest::mouseClick(num->UpDown()->UpButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(num->Value(), 11);
  EXPECT_TRUE(num->hasFocus());  // the arrows bring the focus along
  QTest::mouseClick(num->UpDown()->DownButton(), Qt::LeftButton);
  QTest::mouseClick(num->UpDown()->DownButton(), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(num->Value(), 9);
}

TEST_F(NumDateWindow, OutOfRangeTypingStandsUntilTheEditIsLeft) {
  num->SetValue(50);
  focus(num);
  // The cursor sits just behind "50", so the typed 0 makes "500 Sek.". The value reads 90 at once,
  // but the text stays as typed until the edit is left.
  num->setCursorPosition(2);
  QTest::keyClick(num, Qt::Key_0);  // 500 Sek.
  EXPECT_EQ(num->text(), QStringLiteral("500 Sek."));
  EXPECT_EQ(num->cursorPosition(), 3);
  EXPECT_DOUBLE_EQ(num->Value(), 90);  // read within the range
  QTest::keyClick(num, Qt::Key_Backspace);
  EXPECT_EQ(num->text(), QStringLiteral("50 Sek."));
  EXPECT_DOUBLE_EQ(num->Value(), 50);
  // Typing 0 again restores the text "500 Sek.", so that leaving the edit has something to clamp.
  QTest::keyClick(num, Qt::Key_0);
  focus(other);
  EXPECT_EQ(num->text(), QStringLiteral("90 Sek."));  // clamped when left
  EXPECT_DOUBLE_EQ(num->Value(), 90);

  // Deleting every digit leaves the unit alone while typing.
  focus(num);
  // Position 2 is again just behind the two digits of "90", so two backspaces remove both digits
  // and leave the blank and the unit.
  num->setCursorPosition(2);
  QTest::keyClick(num, Qt::Key_Backspace);
  QTest::keyClick(num, Qt::Key_Backspace);
  EXPECT_EQ(num->text(), QStringLiteral(" Sek."));
  QTest::keyClick(num, Qt::Key_7);
  EXPECT_EQ(num->text(), QStringLiteral("7 Sek."));
  EXPECT_DOUBLE_EQ(num->Value(), 7);
}

TEST_F(NumDateWindow, TypingWithAUnitIsNotRewrittenOnEachKey) {
  // With a unit set, text typed while focused is shown without the unit. Leaving the edit appends
  // the unit and pads the number to two decimals.
  num->SetPrecision(2);
  focus(num);
  num->selectAll();
  QTest::keyClicks(num, QStringLiteral("2.5"));
  EXPECT_EQ(num->text(), QStringLiteral("2.5"));
  EXPECT_DOUBLE_EQ(num->Value(), 2.5);
  focus(other);
  EXPECT_EQ(num->text(), QStringLiteral("2.50 Sek."));
  // A step brings the text into form at once.
  focus(num);
  num->selectAll();
  QTest::keyClicks(num, QStringLiteral("7"));
  // Key_Up steps the typed 7 to 8 and rewrites the text in full form at once, without waiting for
  // the focus to leave.
  QTest::keyClick(num, Qt::Key_Up);
  EXPECT_EQ(num->text(), QStringLiteral("8.00 Sek."));
}

TEST_F(NumDateWindow, DeletingTheWholeTextGivesTheLowerBoundWhenLeft) {
  focus(num);
  num->selectAll();
  QTest::keyClick(num, Qt::Key_Backspace);
  EXPECT_EQ(num->text(), QString());
  // Empty text is readable as 0 (see the parse cases), and 0 lies below the minimum, so the value
  // reads the lower bound 1 at once.
  EXPECT_DOUBLE_EQ(num->Value(), 1);
  focus(other);
  EXPECT_EQ(num->text(), QStringLiteral("1 Sek."));
}

// A stray letter is no number: leaving the edit brings back the last value
// accepted, also after an out-of-range value was typed on the way.
TEST_F(NumDateWindow, AStrayLetterKeepsTheLastAcceptedValue) {
  num->SetValue(12);
  // In the second pass the text goes through "0", below the minimum, before the letter. The
  // expected value is still 12 and not a clamped 1, both while focused and after leaving.
  for (const char* before : {"", "0"}) {
    focus(num);
    num->selectAll();
    QTest::keyClicks(num, QString::fromLatin1(before));
    num->selectAll();
    QTest::keyClick(num, Qt::Key_X);
    EXPECT_EQ(num->text(), QStringLiteral("x")) << before;
    EXPECT_DOUBLE_EQ(num->Value(), 12) << before;
    focus(other);
    EXPECT_EQ(num->text(), QStringLiteral("12 Sek.")) << before;
    EXPECT_DOUBLE_EQ(num->Value(), 12) << before;
  }
}

TEST_F(NumDateWindow, SetValueClampsAndAlwaysReportsANewValue) {
  // The spy records every OnChange emission of the numeric edit from here on.
  QSignalSpy changes(num, &TMFCustomNumEdit::OnChange);
  num->SetValue(95);
  EXPECT_EQ(num->text(), QStringLiteral("90 Sek."));
  // The first clamping call is only required to emit at least once; its exact count is not pinned.
  EXPECT_GE(changes.count(), 1);
  changes.clear();
  num->SetValue(95);  // still 90, but 95 differs from 90
  EXPECT_EQ(changes.count(), 1);
  changes.clear();
  num->SetValue(90);  // the same value: no event
  EXPECT_EQ(changes.count(), 0);
}

TEST_F(NumDateWindow, TypedTextIsReconciledAndShownInFormWhenLeft) {
  num->SetValueUnit(QString());
  num->SetMinValue(0);
  num->SetMaxValue(100);
  num->SetPrecision(2);
  num->SetDecimalSeparator(QLatin1Char(','));
  struct Case {
    const char* typed;
    double value;
    const char* shown;  // after leaving
  };
  // Each case is typed over a full selection, and then the focus leaves. The shown column is the
  // text after reformatting, with a comma and two decimals.
  const Case cases[] = {{"2,5", 2.5, "2,50"}, {"2.5", 2.5, "2,50"}, {",5", 0.5, "0,50"},
                        {"5a", 5, "5,00"},    {"12x3", 12.3, "12,30"}};
  for (const Case& c : cases) {
    focus(num);
    num->selectAll();
    QTest::keyClicks(num, QString::fromLatin1(c.typed));
    EXPECT_DOUBLE_EQ(num->Value(), c.value) << c.typed;
    focus(other);
    EXPECT_EQ(num->text(), QString::fromLatin1(c.shown)) << c.typed;
  }
  // A second separator is unreadable: the last readable value counts, and
  // leaving shows it.
  focus(num);
  num->selectAll();
  QTest::keyClicks(num, QStringLiteral("1,2,"));
  EXPECT_EQ(num->text(), QStringLiteral("1,2,"));
  // 1.2 is the value read at "1,2", before the second comma made the text unreadable.
  EXPECT_DOUBLE_EQ(num->Value(), 1.2);
  focus(other);
  EXPECT_EQ(num->text(), QStringLiteral("1,20"));
}

TEST_F(NumDateWindow, PasteAndCutOnlyWithEditorEnabled) {
  QApplication::clipboard()->setText(QStringLiteral("42"));
  // The ASSERT stops here if the clipboard did not take the text, instead of failing the paste
  // checks below.
  ASSERT_EQ(QApplication::clipboard()->text(), QStringLiteral("42"));
  focus(num);
  num->selectAll();
  // With the editor not enabled, Ctrl+V and Ctrl+X both leave "5 Sek." unchanged.
  QTest::keyClick(num, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(num->text(), QStringLiteral("5 Sek."));
  QTest::keyClick(num, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(num->text(), QStringLiteral("5 Sek."));
  num->selectAll();
  QTest::keyClicks(num, QStringLiteral("7"));  // typing still works
  EXPECT_DOUBLE_EQ(num->Value(), 7);

  // Enabling the editor lets the paste through. The pasted 42 shows without the unit until the
  // focus leaves.
  num->SetEditorEnabled(true);
  num->selectAll();
  QTest::keyClick(num, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(num->Value(), 42);
  EXPECT_EQ(num->text(), QStringLiteral("42"));
  focus(other);
  EXPECT_EQ(num->text(), QStringLiteral("42 Sek."));
}

TEST_F(NumDateWindow, ReturnIsSwallowedAndMovesFocusWithKeys) {
  focus(num);
  // Without ksReturn in the keys, Return keeps both the focus and the text.
  QTest::keyClick(num, Qt::Key_Return);
  EXPECT_TRUE(num->hasFocus());
  EXPECT_EQ(num->text(), QStringLiteral("5 Sek."));
  // With ksReturn, Return moves the focus on to the next widget in tab order, which is other,
  // created right after num.
  num->SetKeys({ksReturn});
  QTest::keyClick(num, Qt::Key_Return);
  EXPECT_TRUE(other->hasFocus());
}

// ---------------------------------------------------------------------------
// Numeric edit: layout, gauge, drop-down

TEST_F(NumDateWindow, LayoutKeepsTextClearOfArrowsAndGauge) {
  // The arrow panel sits against the right border at the top, and the gauge spans the client width
  // along the bottom. The text rectangle must end left of the panel and no lower than the top of
  // the gauge.
  const int border = num->BorderWidth();
  EXPECT_GE(num->height(), num->GetMinHeight());
  const QRect panel = num->Panel()->geometry();
  const QRect gauge = num->Gauge()->geometry();
  EXPECT_EQ(panel.right(), num->width() - border - 1);
  EXPECT_EQ(panel.top(), border);
  // The panel is expected 25 pixels wide while the drop button shows. Below, once the track bar is
  // disabled and its button hidden, it is expected at 14.
  EXPECT_EQ(panel.width(), 11 + 11 + 3);
  EXPECT_EQ(gauge.left(), border);
  EXPECT_EQ(gauge.width(), num->ClientWidth());
  // The gauge widget is two pixels taller than GaugeHeight, so SetGaugeHeight(8) below gives a
  // height of 10.
  EXPECT_EQ(gauge.height(), num->GaugeHeight() + 2);
  EXPECT_EQ(gauge.bottom(), num->height() - border - 1);
  EXPECT_LT(num->EditRect().right(), panel.left());
  EXPECT_LE(num->EditRect().bottom(), gauge.top());

  num->SetTrackBarEnabled(false);
  EXPECT_FALSE(num->DropButton()->isVisible());
  EXPECT_EQ(num->Panel()->width(), 11 + 3);
  num->SetGaugeHeight(8);
  EXPECT_EQ(num->Gauge()->height(), 10);
  EXPECT_GE(num->height(), num->GetMinHeight());
}

TEST_F(NumDateWindow, GaugeAroundCentreSpansFromTheMiddle) {
  num->SetValueUnit(QString());
  num->SetMinValue(-10);
  num->SetMaxValue(10);
  // SetGaugeAroundCenter(0) fills the gauge from 0 to the value. With bounds -10 and 10 and the
  // value -5, the filled span runs from -5 up to 0.
  num->SetGaugeAroundCenter(0);
  num->SetGaugeBeginColor(0x0000FF);
  num->SetGaugeEndColor(0x0000FF);
  num->SetValue(-5);
  const QImage img = num->Gauge()->grab().toImage();
  const int w = img.width() - 1;
  const int y = img.height() / 2;
  // Positions map the value onto w pixels with an offset of 1. For a 101-pixel image, w is 100.
  // The value -5 lies 5 of 20 units along, giving round(25 + 1) = 26, and 0 gives round(50 + 1) =
  // 51.
  const int quarter = static_cast<int>(std::nearbyint(5.0 * w / 20 + 1));
  const int middle = static_cast<int>(std::nearbyint(10.0 * w / 20 + 1));
  const TColor base = QColorToTColor(num->palette().color(QPalette::Base));
  // Left of quarter the gauge shows the base colour. From quarter to middle - 1 it shows the fill
  // colour, and two pixels right of the middle line it shows the base colour again.
  EXPECT_EQ(pixel(img, quarter - 1, y), base);
  EXPECT_EQ(pixel(img, quarter, y), 0x0000FFu);
  EXPECT_EQ(pixel(img, middle - 1, y), 0x0000FFu);
  EXPECT_NE(pixel(img, middle, y), 0x0000FFu);  // the line at the middle
  EXPECT_NE(pixel(img, middle, y), base);
  EXPECT_EQ(pixel(img, middle + 2, y), base);
}

TEST_F(NumDateWindow, GaugeColourRunsFromBeginToEnd) {
  num->SetValueUnit(QString());
  num->SetMinValue(0);
  num->SetMaxValue(100);
  num->SetGaugeBeginColor(clBlack);
  num->SetGaugeEndColor(clWhite);
  struct Case {
    double value;
    TColor colour;
  };
  // F = round(value * 256 / 100 + 1); each channel 255 * F / 256.
  const Case cases[] = {{10, 0x1A1A1A}, {50, 0x808080}, {100, 0xFFFFFF}};
  for (const Case& c : cases) {
    num->SetValue(c.value);
    const QImage img = num->Gauge()->grab().toImage();
    // x = 2 lies near the left end, so it falls inside the filled part for every case.
    EXPECT_EQ(pixel(img, 2, img.height() / 2), c.colour) << c.value;
  }
}

TEST_F(NumDateWindow, GaugeTakesTheValueFromTheMouse) {
  num->SetMinValue(0);
  num->SetMaxValue(100);
  // Values taken from the mouse snap to multiples of this gauge increment, 10.
  num->SetIncrementGauge(10);
  focus(other);
  TMFNumEditGauge* g = num->Gauge();
  const int y = g->height() / 2;
  // A press at the left edge gives the minimum 0. It pulls the focus into the edit and leaves no
  // text selected while dragging.
  QTest::mousePress(g, Qt::LeftButton, {}, QPoint(0, y));
  EXPECT_DOUBLE_EQ(num->Value(), 0);
  EXPECT_TRUE(num->hasFocus());
  EXPECT_TRUE(num->selectedText().isEmpty());
  QTest::mouseMove(g, QPoint(g->width() / 2, y));
  EXPECT_DOUBLE_EQ(std::fmod(num->Value(), 10), 0);  // snapped
  EXPECT_NEAR(num->Value(), 50, 10);
  // A release past the right edge clamps to the maximum 100 and then selects the whole text.
  QTest::mouseRelease(g, Qt::LeftButton, {}, QPoint(g->width() + 20, y));
  EXPECT_DOUBLE_EQ(num->Value(), 100);
  EXPECT_EQ(num->selectedText(), num->text());
}

TEST_F(NumDateWindow, DropDownTrackBarFollowsTheHeldButton) {
  for (TTrackBarOrientation o : {trHorizontal, trVertical}) {
    num->SetTrackBarOrientation(o);
    num->SetValue(45);
    QToolButton* drop = num->DropButton();
    const QPoint press = drop->rect().center();
    QTest::mousePress(drop, Qt::LeftButton, {}, press);
    ASSERT_TRUE(num->DroppedDown());
    TMFNumEditPopupForm* popup = num->Popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(drop->isDown());
    TMFTrackBar* bar = popup->TrackBar();
    // The track bar runs from 0 to 1000 over the range 1 to 90, so the value 45 maps to round(44 *
    // 1000 / 89) = 494.
    EXPECT_EQ(bar->value(), static_cast<int>(std::nearbyint(44 * 1000.0 / 89)));
    // The thumb lies under the mouse.
    const QPoint thumb = bar->mapToGlobal(bar->ThumbRect().center());
    const QPoint pressGlobal = drop->mapToGlobal(press);
    EXPECT_NEAR(o == trHorizontal ? thumb.x() : thumb.y(),
                o == trHorizontal ? pressGlobal.x() : pressGlobal.y(), 1);
    // Not moving keeps the value; the far ends give the bounds.
    QTest::mouseMove(popup, popup->mapFromGlobal(pressGlobal));
    EXPECT_NEAR(num->Value(), 45, 1);
    // Horizontal bars put the minimum on the left. Vertical bars put it at the bottom, so there
    // high lies above the popup.
    const QPoint low = o == trHorizontal ? QPoint(-200, 5) : QPoint(5, popup->height() + 200);
    const QPoint high = o == trHorizontal ? QPoint(popup->width() + 200, 5) : QPoint(5, -200);
    QTest::mouseMove(popup, low);
    EXPECT_DOUBLE_EQ(num->Value(), 1);
    QTest::mouseMove(popup, high);
    EXPECT_DOUBLE_EQ(num->Value(), 90);
    EXPECT_EQ(bar->value(), 1000);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, high);
    EXPECT_FALSE(num->DroppedDown());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(drop->isDown());
    EXPECT_DOUBLE_EQ(num->Value(), 90);
  }
}

TEST_F(NumDateWindow, DropDownClosedByEscapeEndsTheDrag) {
  QTest::mousePress(num->DropButton(), Qt::LeftButton, {}, num->DropButton()->rect().center());
  ASSERT_TRUE(num->DroppedDown());
  // Escape closes the popup while the button is still held, and the drop button must then pop up
  // as well.
  QTest::keyClick(num->Popup(), Qt::Key_Escape);
  EXPECT_FALSE(num->DroppedDown());
  EXPECT_FALSE(num->DropButton()->isDown());
  QTest::mouseRelease(num->Popup(), Qt::LeftButton);
  const double before = num->Value();
  QTest::mouseMove(num->Popup(), QPoint(-300, 0));  // no drag any more
  EXPECT_DOUBLE_EQ(num->Value(), before);
}

TEST_F(NumDateWindow, EditDestroyedWithItsPopupOpen) {
  // A fresh edit with default settings, parented to the window so its deletion below is the only
  // one.
  auto* e = new TMFNumEdit(window.get());
  e->show();
  QTest::mousePress(e->DropButton(), Qt::LeftButton, {}, e->DropButton()->rect().center());
  ASSERT_TRUE(e->DroppedDown());
  delete e;  // the popup's hide handler must not reach a half-destroyed edit
  QTest::mouseRelease(window.get(), Qt::LeftButton);
  // After the edit is deleted, no popup widget may remain active.
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// ---------------------------------------------------------------------------
// Date and time edit

TEST(MFDateTime, FormatsAndParsesWithoutTheUserLocale) {
  struct Case {
    const char* text;
    const char* format;
    bool valid;
    QDateTime value;
  };
  const QString dateFormat = QString::fromLatin1(MFShortDateFormat);
  // Parsing must refuse 29.02 in a non-leap year, 31 April, slashes instead of dots, and empty or
  // letter text. A time parse uses 1900-01-01 as its date part, and it refuses 24:00:00 and minute
  // 60.
  const Case cases[] = {
      {"24.12.2023", MFShortDateFormat, true, QDateTime(QDate(2023, 12, 24), QTime(0, 0))},
      {"29.02.2024", MFShortDateFormat, true, QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
      {"29.02.2023", MFShortDateFormat, false, {}},
      {"31.04.2023", MFShortDateFormat, false, {}},
      {"24/12/2023", MFShortDateFormat, false, {}},
      {"", MFShortDateFormat, false, {}},
      {"ab.cd.efgh", MFShortDateFormat, false, {}},
      {"23:59:59", MFLongTimeFormat, true, QDateTime(QDate(1900, 1, 1), QTime(23, 59, 59))},
      {"24:00:00", MFLongTimeFormat, false, {}},
      {"12:60:00", MFLongTimeFormat, false, {}},
  };
  for (const Case& c : cases) {
    // The result starts at a known value, so a failed parse can be checked to leave it untouched.
    QDateTime result(QDate(2000, 1, 1), QTime(1, 2, 3));
    const QDateTime before = result;
    EXPECT_EQ(MFParseDateTime(QString::fromLatin1(c.text), QString::fromLatin1(c.format), result), c.valid)
        << c.text;
    EXPECT_EQ(result, c.valid ? c.value : before) << c.text;
    if (c.valid) {
      // Round trip: each valid text formats back to itself with the same format.
      EXPECT_EQ(MFFormatDateTime(result, QString::fromLatin1(c.format)), QString::fromLatin1(c.text));
    }
  }
  EXPECT_EQ(MFFormatDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)), dateFormat), "01.01.1900");
}

TEST(MFDateTime, KindsTextsAndValues) {
  TMFDateTimeEdit d;
  // Default size of a new date edit, as created.
  EXPECT_EQ(d.width(), 101);
  EXPECT_EQ(d.height(), 21);
  EXPECT_EQ(d.Kind(), dtkDate);
  EXPECT_TRUE(d.calendarPopup());
  EXPECT_EQ(d.calendarWidget()->locale().language(), QLocale::German);
  QSignalSpy changes(&d, &TMFCustomDateTimeEdit::OnChange);
  d.SetDateTime(QDateTime(QDate(2023, 12, 24), QTime(18, 30, 15)));
  EXPECT_EQ(d.Text(), "24.12.2023");
  EXPECT_EQ(d.Time(), QTime(18, 30, 15));  // kept though not shown
  EXPECT_EQ(changes.count(), 1);

  // SetText replaces only the date part and keeps the time 18:30:15.
  EXPECT_TRUE(d.SetText("01.01.1900"));
  EXPECT_EQ(d.Date(), QDate(1900, 1, 1));
  EXPECT_EQ(d.Time(), QTime(18, 30, 15));
  // Each refused text returns false and leaves the date at 1900-01-01. Since 01.01.1500 is refused
  // and 1900 was accepted, the accepted range starts after 1500.
  for (const char* bad : {"32.01.2023", "1900-01-01", "01.01.1500", ""}) {
    EXPECT_FALSE(d.SetText(QString::fromLatin1(bad))) << bad;
    EXPECT_EQ(d.Date(), QDate(1900, 1, 1)) << bad;
  }

  TMFDateTimeEdit t;
  t.SetKind(dtkTime);
  EXPECT_FALSE(t.calendarPopup());
  t.SetDateTime(QDateTime(QDate(2023, 12, 24), QTime(7, 5, 3)));
  EXPECT_EQ(t.Text(), "07:05:03");
  EXPECT_TRUE(t.SetText("23:59:58"));
  EXPECT_EQ(t.Time(), QTime(23, 59, 58));
  EXPECT_EQ(t.Date(), QDate(2023, 12, 24));  // the date part stays
  EXPECT_FALSE(t.SetText("25:00:00"));
  EXPECT_EQ(t.Time(), QTime(23, 59, 58));

  t.SetFormat("HH:mm");
  EXPECT_EQ(t.Text(), "23:59");
  t.SetLineStyle(bsLowered);  // kept, though nothing draws it
  EXPECT_EQ(t.LineStyle(), bsLowered);
  t.SetAlignment(taRightJustify);
  EXPECT_TRUE(t.alignment() & Qt::AlignRight);
}

TEST_F(NumDateWindow, DateAndTimeEditTakeTypedKeys) {
  time->SetDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0)));
  focus(time);
  // The hour section is selected so typed digits replace the hour. It is selected again before
  // each step, since typing can move the selected section.
  time->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClicks(time, QStringLiteral("07"));
  EXPECT_EQ(time->Time().hour(), 7);
  time->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClick(time, Qt::Key_Up);  // steps the section being edited
  EXPECT_EQ(time->Time().hour(), 8);

  time->setSelectedSection(QDateTimeEdit::HourSection);
  QTest::keyClicks(time, QStringLiteral("99"));  // no hour 99
  // Whatever the edit makes of 99, the hour must stay below 24, and the time must still be valid
  // after leaving.
  EXPECT_LT(time->Time().hour(), 24);
  focus(other);
  EXPECT_TRUE(time->Time().isValid());

  date->SetDate(QDate(2023, 12, 24));
  focus(date);
  date->setSelectedSection(QDateTimeEdit::DaySection);
  // The spy is created after SetDate, so only the changes caused by typing are counted.
  QSignalSpy changes(date, &TMFCustomDateTimeEdit::OnChange);
  QTest::keyClicks(date, QStringLiteral("05"));
  EXPECT_EQ(date->Date(), QDate(2023, 12, 5));
  EXPECT_GE(changes.count(), 1);
  date->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClick(date, Qt::Key_Down);
  EXPECT_EQ(date->Date(), QDate(2023, 12, 4));
}

// An emptied edit shows no text, also disabled and after the focus went
// through it, until a value is set or the user starts to change it.
TEST_F(NumDateWindow, AnEmptiedEditShowsNothingUntilAValueComes) {
  date->SetDate(QDate(2023, 12, 24));
  time->SetTime(QTime(0, 0, 0));
  date->Clear();
  time->Clear();
  // Toggling enabled, and passing the focus through the time edit, are both expected to leave the
  // emptied texts hidden.
  date->setEnabled(false);
  date->setEnabled(true);
  focus(time);
  focus(other);
  EXPECT_TRUE(date->IsEmpty() && time->IsEmpty());
  EXPECT_EQ(date->Text(), "");
  EXPECT_EQ(time->Text(), "");
  EXPECT_EQ(date->Date(), QDate(2023, 12, 24));  // the value underneath stays

  date->SetDate(QDate(2023, 12, 24));  // the same value: shown again
  EXPECT_FALSE(date->IsEmpty());
  EXPECT_EQ(date->Text(), "24.12.2023");
  time->SetTime(QTime(7, 45));
  EXPECT_EQ(time->Text(), "07:45:00");

  // A key that steps shows the value again; a typed digit edits it.
  date->Clear();
  focus(date);
  // Key_Up steps a section of the underlying value. The expected text is whatever the stepped
  // value formats to, since which section steps is not pinned here.
  QTest::keyClick(date, Qt::Key_Up);
  EXPECT_FALSE(date->IsEmpty());
  EXPECT_EQ(date->Text(), MFFormatDateTime(date->DateTime(), "dd.MM.yyyy"));
  date->Clear();
  date->setSelectedSection(QDateTimeEdit::DaySection);
  QTest::keyClicks(date, "05");
  EXPECT_FALSE(date->IsEmpty());
  EXPECT_EQ(date->Date().day(), 5);
}

TEST_F(NumDateWindow, DateEditColoursAndKeys) {
  constexpr TColor kFocusBlue = 0xFFE0C0;
  date->SetFocusedColor(kFocusBlue);
  focus(date);
  EXPECT_EQ(date->Color(), kFocusBlue);
  EXPECT_EQ(date->palette().color(QPalette::Base), TColorToQColor(kFocusBlue));
  focus(other);
  EXPECT_EQ(date->Color(), clWindow);
  date->SetRequired(true);  // a picker always has text: no yellow
  focus(date);
  focus(other);
  EXPECT_EQ(date->Color(), clWindow);

  // Return is swallowed but reported; with ksReturn it moves on.
  QSignalSpy keys(date, &TMFCustomDateTimeEdit::OnKeyPress);
  focus(date);
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_TRUE(date->hasFocus());
  ASSERT_EQ(keys.count(), 1);
  // The key is reported in the second signal argument as character 13, the carriage return.
  EXPECT_EQ(keys.at(0).at(1).value<QChar>(), QChar(13));
  // With ksReturn, Return moves the focus forward to time. The time edit's ksEscape then moves the
  // focus back to date.
  date->SetKeys({ksReturn, ksEscape});
  QTest::keyClick(date, Qt::Key_Return);
  EXPECT_TRUE(time->hasFocus());
  time->SetKeys({ksEscape});
  QTest::keyClick(time, Qt::Key_Escape);
  EXPECT_TRUE(date->hasFocus());
}


// A popup that borrows the focus, the date edit's drop-down calendar or the
// text edit's context menu, is no leaving: the focus colour stays while it is
// open, and goes only when the focus really leaves.
TEST_F(NumDateWindow, APopupBorrowingTheFocusKeepsTheFocusColour) {
  constexpr TColor kFocusBlue = 0xFFE0C0;
  struct Case {
    const char* name;
    QWidget* edit;
    std::function<TColor()> color;
    std::function<void()> openPopup;
  };
  const Case cases[] = {
      {"date", date, [this] { return date->Color(); },
       [this] { QTest::mouseClick(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2)); }},
      {"text", other, [this] { return other->Color(); },
       [this] {
         // Through the window, which turns a right press into a context menu.
         const QPoint at = other->mapTo(window.get(), other->rect().center());
         QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
       }},
  };
  date->SetFocusedColor(kFocusBlue);
  other->SetFocusedColor(kFocusBlue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    focus(c.edit);
    ASSERT_EQ(c.color(), kFocusBlue);
    c.openPopup();
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(c.color(), kFocusBlue);
    EXPECT_EQ(c.edit->palette().color(QPalette::Base), TColorToQColor(kFocusBlue));
    // Closing the popup hands the focus back, but the window's activation is restored by hand
    // below.
    popup->close();
    // Without a window manager the window is not active again by itself.
    QApplication::processEvents();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The focus is set on the edit again, so the move to num below is a real leave that must drop
    // the focus colour.
    focus(c.edit);
    EXPECT_EQ(c.color(), kFocusBlue);
    focus(num);
    EXPECT_EQ(c.color(), clWindow);
  }
}

}  // namespace
