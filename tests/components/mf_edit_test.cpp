#include "components/mf_edit.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace mf_color;

constexpr TColor kFocusBlue = 0xFFE0C0;  // a light blue, as blue-green-red

// Opens the protected caret rectangle for the layout checks.
class ProbeButtonEdit : public TMFButtonEdit {
 public:
  using TMFButtonEdit::TMFButtonEdit;
  QRect Caret() const { return cursorRect(); }
};

// A shown, active window holding three edits and a button edit, tab order
// top to bottom; the last two sit on an inner panel, as on a frame.
class MFEditWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    first = new TMFEdit(window.get());
    second = new TMFEdit(window.get());
    auto* panel = new QWidget(window.get());
    auto* inner = new QVBoxLayout(panel);
    third = new TMFEdit(panel);
    buttonEdit = new ProbeButtonEdit(panel);
    inner->addWidget(third);
    inner->addWidget(buttonEdit);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(panel);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Moves the focus as a click or Tab would, and lets the events arrive.
  static void focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(w->hasFocus());
  }

  // Types text as key presses; Qt's key code of a Latin-1 letter is its capital.
  static void type(QWidget* w, const QString& text) {
    for (QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                          Qt::NoModifier);
  }

  static QColor shownBase(const QWidget* w) { return w->palette().color(QPalette::Active, QPalette::Base); }

  std::unique_ptr<QWidget> window;
  TMFEdit* first = nullptr;
  TMFEdit* second = nullptr;
  TMFEdit* third = nullptr;
  ProbeButtonEdit* buttonEdit = nullptr;
};

TEST(MFColor, BlueGreenRedAndSystemColours) {
  struct Case {
    TColor tcolor;
    QColor qcolor;
  };
  const Case cases[] = {{clYellow, QColor(255, 255, 0)},
                        {0x0000FF, QColor(255, 0, 0)},
                        {0xFF0000, QColor(0, 0, 255)},
                        {0x123456, QColor(0x56, 0x34, 0x12)}};
  for (const Case& c : cases) {
    EXPECT_EQ(TColorToQColor(c.tcolor), c.qcolor) << std::hex << c.tcolor;
    EXPECT_EQ(QColorToTColor(c.qcolor), c.tcolor) << std::hex << c.tcolor;
  }
  QPalette pal;
  pal.setColor(QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Light, QColor(4, 5, 6));
  EXPECT_EQ(TColorToQColor(clWindow, pal), QColor(1, 2, 3));
  EXPECT_EQ(TColorToQColor(clBtnHighlight, pal), QColor(4, 5, 6));
}

TEST(MFEdit, Defaults) {
  TMFEdit e;
  EXPECT_EQ(e.width(), 101);
  EXPECT_EQ(e.height(), 21);
  EXPECT_EQ(e.Alignment(), taLeftJustify);
  EXPECT_EQ(e.EditStyle(), esCtl3D);
  EXPECT_FALSE(e.FirstCharUpperCase());
  EXPECT_EQ(e.FocusedColor(), clWindow);
  EXPECT_TRUE(e.Keys().Empty());
  EXPECT_EQ(e.LineStyle(), bsRaised);
  EXPECT_FALSE(e.Required());
  EXPECT_EQ(e.RequiredColor(), 0x00FFFFu);
  EXPECT_EQ(e.Color(), clWindow);
  TMFButtonEdit b;
  EXPECT_EQ(b.GlyphStyle(), gsDefault);
  EXPECT_TRUE(b.Button()->icon().isNull());
}

TEST(MFEdit, StylesAlignmentAndLineStyle) {
  QWidget parent;
  QPalette pal = parent.palette();
  pal.setColor(QPalette::Window, QColor(10, 20, 30));
  parent.setPalette(pal);
  TMFEdit e(&parent);

  e.SetLineStyle(bsLowered);  // not taken outside the underline look
  EXPECT_EQ(e.LineStyle(), bsRaised);

  e.SetEditStyle(esUnderline);
  EXPECT_FALSE(e.hasFrame());
  EXPECT_TRUE(e.ParentColor());
  EXPECT_EQ(e.Color(), QColorToTColor(QColor(10, 20, 30)));
  EXPECT_EQ(e.palette().color(QPalette::Base), QColor(10, 20, 30));
  e.SetLineStyle(bsLowered);
  EXPECT_EQ(e.LineStyle(), bsLowered);

  e.SetEditStyle(esCtl2D);
  EXPECT_TRUE(e.hasFrame());
  EXPECT_FALSE(e.ParentColor());
  EXPECT_FALSE(e.Ctl3D());
  EXPECT_EQ(e.Color(), clWindow);

  e.SetAlignment(taRightJustify);
  EXPECT_TRUE(e.alignment() & Qt::AlignRight);
  e.SetAlignment(taCenter);
  EXPECT_TRUE(e.alignment() & Qt::AlignHCenter);
}

TEST_F(MFEditWindow, RequiredColourFollowsCodeAtOnceAndTypingOnLeave) {
  focus(second);
  first->SetFocusedColor(kFocusBlue);
  first->SetRequired(true);
  EXPECT_EQ(first->Color(), clYellow);  // required and empty from the start

  focus(first);
  EXPECT_EQ(first->Color(), kFocusBlue);
  focus(second);
  EXPECT_EQ(first->Color(), clYellow);
  EXPECT_EQ(shownBase(first), QColor(255, 255, 0));

  first->SetText("x");  // text set by code: the saved colour at once
  EXPECT_EQ(first->Color(), clWindow);
  first->Clear();
  EXPECT_EQ(first->Color(), clYellow);

  // Focusing the yellow edit does not remember yellow as its normal colour.
  focus(first);
  EXPECT_EQ(first->Color(), kFocusBlue);
  type(first, "ab");
  EXPECT_EQ(first->Text(), "ab");
  EXPECT_EQ(first->Color(), kFocusBlue);  // typing keeps the focus colour
  focus(second);
  EXPECT_EQ(first->Color(), clWindow);

  // Typed away to empty: yellow only once the focus leaves.
  focus(first);
  QTest::keyClick(first, Qt::Key_Backspace);
  QTest::keyClick(first, Qt::Key_Backspace);
  EXPECT_TRUE(first->Text().isEmpty());
  EXPECT_EQ(first->Color(), kFocusBlue);
  focus(second);
  EXPECT_EQ(first->Color(), clYellow);

  // Code changes count even while focused.
  focus(first);
  first->SetText("y");
  EXPECT_EQ(first->Color(), clWindow);
  first->Clear();
  EXPECT_EQ(first->Color(), clYellow);
}

TEST_F(MFEditWindow, RequiredSettersAndFocusedColourWhileFocused) {
  first->SetColor(0x00C0C0C0);
  first->SetRequired(true);
  EXPECT_EQ(first->Color(), clYellow);
  first->SetRequiredColor(0x0000FF);
  EXPECT_EQ(first->Color(), 0x0000FFu);
  first->SetRequired(false);
  EXPECT_EQ(first->Color(), clWindow);  // the saved colour of creation

  focus(first);
  first->SetFocusedColor(kFocusBlue);  // takes effect while focused
  EXPECT_EQ(first->Color(), kFocusBlue);
  focus(second);
  EXPECT_EQ(first->Color(), clWindow);
}

TEST_F(MFEditWindow, FirstCharUpperCase) {
  struct Case {
    const char* before;
    int cursor;
    QString typed;
    QString after;
  };
  const Case cases[] = {{"", 0, "a", "A"},
                        {"", 0, "ab", "Ab"},
                        {"b", 0, "a", "ab"},  // not empty, even at position 1
                        {"", 0, "1", "1"},
                        {"", 0, QString::fromUtf8("ä"), QString::fromUtf8("ä")}};
  first->SetFirstCharUpperCase(true);
  focus(first);
  for (const Case& c : cases) {
    first->SetText(c.before);
    first->setCursorPosition(c.cursor);
    type(first, c.typed);
    EXPECT_EQ(first->Text(), c.after) << c.before << " + " << c.typed.toStdString();
  }
  second->SetText("");
  focus(second);
  type(second, "a");
  EXPECT_EQ(second->Text(), "a");  // off by default
}

TEST_F(MFEditWindow, KeysMoveTheFocusThroughTheWindow) {
  // Without Keys Return and Escape stay in the edit and add no line break.
  focus(first);
  type(first, "x");
  QTest::keyClick(first, Qt::Key_Return);
  QTest::keyClick(first, Qt::Key_Escape);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(first->Text(), "x");

  for (TMFEdit* e : {first, second, third}) e->SetKeys({ksReturn, ksEscape});
  QTest::keyClick(first, Qt::Key_Return);
  EXPECT_TRUE(second->hasFocus());
  QTest::keyClick(second, Qt::Key_Enter);  // the keypad's Enter too
  EXPECT_TRUE(third->hasFocus());          // into the inner panel
  QTest::keyClick(third, Qt::Key_Escape);
  EXPECT_TRUE(second->hasFocus());
  QTest::keyClick(second, Qt::Key_Escape);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(first->Text(), "x");

  third->SetKeys({ksEscape});  // Return alone is no longer a move
  focus(third);
  QTest::keyClick(third, Qt::Key_Return);
  EXPECT_TRUE(third->hasFocus());
}

TEST_F(MFEditWindow, ButtonSizeAndTextClearOfIt) {
  for (TEditStyle style : {esCtl3D, esCtl2D, esUnderline}) {
    buttonEdit->SetEditStyle(style);
    buttonEdit->setFixedHeight(17 + 2 * buttonEdit->BorderWidth());
    QApplication::processEvents();
    ASSERT_EQ(buttonEdit->ClientHeight(), 17);
    const QRect b = buttonEdit->Button()->geometry();
    EXPECT_EQ(b.width(), 16) << style;
    EXPECT_EQ(b.height(), 17) << style;
    EXPECT_EQ(b.right(), buttonEdit->width() - 1 - buttonEdit->BorderWidth()) << style;
    EXPECT_EQ(b.top(), buttonEdit->BorderWidth()) << style;
    EXPECT_LT(buttonEdit->EditRect().right(), b.left()) << style;
    EXPECT_EQ(buttonEdit->Button()->autoRaise(), style != esCtl3D) << style;
  }
  // A long text scrolls before reaching the button.
  focus(buttonEdit);
  buttonEdit->SetText(QString(200, QChar('W')));
  buttonEdit->end(false);
  QApplication::processEvents();
  // Qt's caret rectangle is a band around the one-pixel caret.
  const int caretX = buttonEdit->Caret().center().x();
  EXPECT_LE(caretX, buttonEdit->EditRect().right());
  EXPECT_LT(caretX, buttonEdit->Button()->x());
  EXPECT_EQ(buttonEdit->Button()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MFEditWindow, ButtonClickSenderHandlerAndEnabled) {
  buttonEdit->SetGlyphStyle(gsOpen);
  QSignalSpy spy(buttonEdit, &TMFButtonEdit::OnButtonClick);
  QObject* handlerSender = nullptr;
  int handlerCalls = 0;
  buttonEdit->SetButtonClickHandler([&](QObject* sender) {
    handlerSender = sender;
    ++handlerCalls;
  });
  focus(buttonEdit);
  buttonEdit->SetText("abc");
  buttonEdit->setCursorPosition(1);
  QTest::mouseClick(buttonEdit->Button(), Qt::LeftButton);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<QObject*>(), buttonEdit->Button());
  EXPECT_EQ(handlerSender, buttonEdit->Button());
  EXPECT_TRUE(buttonEdit->hasFocus());  // the click leaves caret and focus alone
  EXPECT_EQ(buttonEdit->cursorPosition(), 1);

  buttonEdit->SetButtonClickHandler(nullptr);
  QTest::mouseClick(buttonEdit->Button(), Qt::LeftButton);
  EXPECT_EQ(handlerCalls, 1);

  buttonEdit->setEnabled(false);
  EXPECT_FALSE(buttonEdit->Button()->isEnabled());
  buttonEdit->setEnabled(true);
  EXPECT_TRUE(buttonEdit->Button()->isEnabled());
}

TEST(MFButtonEdit, GlyphsAreNeverEmpty) {
  TMFButtonEdit e;
  for (int s = gsCheck; s <= gsTime; ++s) {
    e.SetGlyphStyle(static_cast<TGlyphStyle>(s));
    EXPECT_FALSE(e.Button()->icon().pixmap(13, 13).isNull()) << s;
  }
  QPixmap pixmap(8, 8);
  pixmap.fill(Qt::red);
  const QIcon custom(pixmap);
  e.Button()->setIcon(custom);
  e.SetGlyphStyle(gsCustom);  // leaves whatever the button has
  EXPECT_EQ(e.Button()->icon().cacheKey(), custom.cacheKey());
  e.SetGlyphStyle(gsDefault);
  EXPECT_TRUE(e.Button()->icon().isNull());
}

}  // namespace
