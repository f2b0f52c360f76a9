#include "components/mf_num_edit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kUpDownWidth = 11;
constexpr int kDropButtonWidth = 11;

// Halves to even, kept inside the int range so that far-off values are safe.
int roundToInt(double X) {
  if (!(X == X)) return 0;
  X = std::clamp(X, -1.0e9, 1.0e9);
  return static_cast<int>(std::nearbyint(X));
}

bool isAsciiDigit(QChar C) { return C >= QLatin1Char('0') && C <= QLatin1Char('9'); }

QString trimBlanks(const QString& S) {
  int b = 0;
  int e = S.size();
  while (b < e && S.at(b) == QLatin1Char(' ')) ++b;
  while (e > b && S.at(e - 1) == QLatin1Char(' ')) --e;
  return S.mid(b, e - b);
}

// A fixed-point text with the given decimals, without the user's locale; a
// value that rounds to zero shows no minus sign.
QString fixedText(double X, int Decimals) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, Decimals);
  if (res.ec != std::errc()) return QStringLiteral("0");
  QString s = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
  const bool allZero =
      std::none_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
  if (s.startsWith(QLatin1Char('-')) && allZero) s.remove(0, 1);
  return s;
}

// The general format with 4 significant digits, never with an exponent: a
// number of more than 4 digits before the point shows all of them (rounded
// to a whole number), a tiny one as many decimals as its 4 digits need;
// trailing zeros are dropped.
QString generalText(double X) {
  if (X == 0) return QStringLiteral("0");
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::scientific, 3);
  if (res.ec != std::errc()) return QStringLiteral("0");
  const std::string sci(buf, res.ptr);
  const int exponent = std::atoi(sci.c_str() + sci.find('e') + 1);
  auto dropZeros = [](std::string s) {
    if (s.find('.') == std::string::npos) return s;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  };
  res = std::to_chars(buf, buf + sizeof buf, X, std::chars_format::fixed, std::max(0, 3 - exponent));
  if (res.ec != std::errc()) return QStringLiteral("0");
  return QString::fromStdString(dropZeros(std::string(buf, res.ptr)));
}

// The bar's colour: begin and end mixed channel by channel.
TColor mixColors(TColor Begin, TColor End, int F) {
  TColor result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int b = static_cast<int>((Begin >> shift) & 0xFFu);
    const int e = static_cast<int>((End >> shift) & 0xFFu);
    // Kept inside 0..255: the scale's upper end gives F = 257, which must
    // still show the end colour rather than wrap round to the begin colour.
    const int c = std::clamp(b + (e - b) * F / 256, 0, 255);
    result |= static_cast<TColor>(c) << shift;
  }
  return result;
}

QPixmap dropGlyph(TTrackBarOrientation Orientation) {
  const bool horizontal = Orientation == trHorizontal;
  QPixmap pm(9, horizontal ? 8 : 9);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor ink(0x20, 0x20, 0x20);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  if (horizontal) {
    // A downward triangle over a bar.
    p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(9, 0), QPoint(4, 5)}));
    p.fillRect(0, 6, 9, 2, ink);
  } else {
    // A leftward triangle beside a bar.
    p.drawPolygon(QPolygon({QPoint(5, 0), QPoint(5, 9), QPoint(0, 4)}));
    p.fillRect(7, 0, 2, 9, ink);
  }
  return pm;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMFUpDown

TMFUpDown::TMFUpDown(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FUpDown"));
  FUp = new QToolButton(this);
  FDown = new QToolButton(this);
  FUp->setObjectName(QStringLiteral("UpButton"));
  FDown->setObjectName(QStringLiteral("DownButton"));
  FUp->setArrowType(Qt::UpArrow);
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {FUp, FDown}) {
    b->setFocusPolicy(Qt::NoFocus);  // the caret stays in the text
    b->setAutoRepeat(true);
    b->setIconSize(QSize(5, 3));
  }
  connect(FUp, &QToolButton::clicked, this, [this] { emit Click(btNext); });
  connect(FDown, &QToolButton::clicked, this, [this] { emit Click(btPrev); });
}

void TMFUpDown::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  const int upHeight = height() / 2;
  FUp->setGeometry(0, 0, width(), upHeight);
  FDown->setGeometry(0, upHeight, width(), height() - upHeight);
}

// ---------------------------------------------------------------------------
// TMFNumEditGauge

TMFNumEditGauge::TMFNumEditGauge(TMFCustomNumEdit* Edit) : QWidget(Edit), FEdit(Edit) {
  setObjectName(QStringLiteral("FGauge"));
  setCursor(Qt::ArrowCursor);
  setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted, nothing erased first
}

void TMFNumEditGauge::paintEvent(QPaintEvent*) {
  // Drawn off-screen first, then copied, so that dragging does not flicker.
  QPixmap buffer(size());
  {
    QPainter p(&buffer);
    DrawBar(p);
    p.setPen(TColorToQColor(mf_color::clBtnFace, FEdit->palette()));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width() - 1, height() - 1);
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

void TMFNumEditGauge::DrawBar(QPainter& Painter) {
  const int w = width() - 1;
  const int h = height();
  Painter.fillRect(rect(), FEdit->palette().color(QPalette::Active, QPalette::Base));
  double lo = 0;
  double hi = 0;
  FEdit->GaugeRange(lo, hi);
  double r = hi - lo;
  if (r <= 0) r = 100;
  const double v = FEdit->CurrentValue();
  const int x = std::min(w, roundToInt((v - lo) * w / r + 1));
  const double c = FAroundCenter;
  const bool centred = c > lo && c < hi;
  int x0 = 0;
  int x1 = x;
  bool draw = x > 0;
  int f = 0;
  int xc = 0;
  if (centred) {
    xc = std::min(w, roundToInt((c - lo) * w / r + 1));
    x0 = std::min(xc, x);
    x1 = std::max(xc, x);
    draw = v != c;
    f = v > c ? roundToInt((v - c) * 256 / (hi - c) + 1) : roundToInt((c - v) * 256 / (c - lo) + 1);
  } else {
    f = roundToInt((v - lo) * 256 / r + 1);
  }
  if (draw) {
    const QPalette& pal = FEdit->palette();
    const TColor b = QColorToTColor(TColorToQColor(FBeginColor, pal));
    const TColor e = QColorToTColor(TColorToQColor(FEndColor, pal));
    Painter.fillRect(QRect(x0, 0, x1 - x0, h), TColorToQColor(mixColors(b, e, f)));
  }
  if (centred) {
    Painter.setPen(FEdit->palette().color(QPalette::Active, QPalette::WindowText));
    Painter.drawLine(xc, 0, xc, h);
  }
}

void TMFNumEditGauge::SetValueFromX(int X) {
  double lo = 0;
  double hi = 0;
  FEdit->GaugeRange(lo, hi);
  if (hi - lo <= 0 || width() <= 2) return;
  const int pos = X + 1;
  if (pos <= 1) {
    FEdit->SetValue(lo);
    return;
  }
  double v = lo + (hi - lo) * pos / (width() - 2);
  if (FIncrementGauge > 0) v = std::nearbyint(v / FIncrementGauge) * FIncrementGauge;
  FEdit->SetValue(v);
}

void TMFNumEditGauge::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FCaptured = true;  // Qt keeps the mouse with the pressed widget
  SetValueFromX(Event->position().toPoint().x());
  FEdit->setFocus(Qt::MouseFocusReason);
  FEdit->deselect();
  Event->accept();
}

void TMFNumEditGauge::mouseMoveEvent(QMouseEvent* Event) {
  if (FCaptured) SetValueFromX(Event->position().toPoint().x());
}

void TMFNumEditGauge::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !FCaptured) return;
  SetValueFromX(Event->position().toPoint().x());
  FCaptured = false;
  if (FEdit->AutoSelect()) FEdit->selectAll();
}

// ---------------------------------------------------------------------------
// TMFTrackBar and the popup

TMFTrackBar::TMFTrackBar(QWidget* Parent) : QSlider(Qt::Horizontal, Parent) {
  setObjectName(QStringLiteral("FTrackBar"));
  setRange(0, 1000);
  setTickInterval(50);
  setTickPosition(QSlider::TicksAbove);  // top, or left when vertical
  setPageStep(50);
  setFocusPolicy(Qt::NoFocus);
}

QRect TMFTrackBar::ThumbRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
}

QRect TMFTrackBar::ChannelRect() const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  return style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
}

TMFNumEditPopupForm::TMFNumEditPopupForm(TMFCustomNumEdit* Edit)
    : QWidget(Edit, Qt::Popup | Qt::FramelessWindowHint), FEdit(Edit) {
  setObjectName(QStringLiteral("FPopup"));
  auto* frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setLineWidth(1);
  FPanel = frame;
  FTrackBar = new TMFTrackBar(this);
  // The mouse that opened the popup belongs to the edit's drag; the track
  // bar only shows the position.
  FPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
  FTrackBar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TMFNumEditPopupForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FPanel->setGeometry(rect());
  FTrackBar->setGeometry(rect().adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth));
}

void TMFNumEditPopupForm::mouseMoveEvent(QMouseEvent* Event) {
  FEdit->DropButtonMouseMove(Event->globalPosition().toPoint());
}

void TMFNumEditPopupForm::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) FEdit->DropButtonMouseUp();
}

void TMFNumEditPopupForm::mousePressEvent(QMouseEvent* Event) {
  // A press outside closes the popup, as for every popup.
  if (!rect().contains(Event->position().toPoint())) {
    QWidget::mousePressEvent(Event);
    return;
  }
  if (Event->button() == Qt::LeftButton) FEdit->DropButtonMouseMove(Event->globalPosition().toPoint());
}

void TMFNumEditPopupForm::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  // Also when the popup closes by itself (Escape, a press elsewhere).
  FEdit->PopupHidden();
}

// ---------------------------------------------------------------------------
// TMFCustomNumEdit

TMFCustomNumEdit::TMFCustomNumEdit(QWidget* Parent) : TMFCustomEdit(Parent) {
  FPanel = new QWidget(this);
  FPanel->setObjectName(QStringLiteral("FPanel"));
  FPanel->setAutoFillBackground(true);
  FPanel->setCursor(Qt::ArrowCursor);
  {
    QPalette pal = FPanel->palette();
    pal.setColor(QPalette::Window, TColorToQColor(mf_color::clBtnFace, pal));
    FPanel->setPalette(pal);
  }
  FGauge = new TMFNumEditGauge(this);
  FUpDown = new TMFUpDown(FPanel);
  connect(FUpDown, &TMFUpDown::Click, this, [this](TUDBtnType b) { UpDownClick(FUpDown, b); });
  FDropButton = new QToolButton(FPanel);
  FDropButton->setObjectName(QStringLiteral("FDropButton"));
  FDropButton->setFocusPolicy(Qt::NoFocus);
  FDropButton->setIconSize(QSize(9, 9));
  FDropButton->installEventFilter(this);
  FPopup = new TMFNumEditPopupForm(this);
  // The popup's cross size: the track bar's own thickness and the border.
  FPopupThickness = FPopup->TrackBar()->sizeHint().height() + 2 * TMFNumEditPopupForm::BorderWidth;
  ApplyOrientation();
  connect(this, &QLineEdit::textChanged, this, [this] { onNumTextChanged(); });
  setMinimumHeight(GetMinHeight());
  ApplyLayout();
  SetValue(0);
  FIncrement = 1;
}

TMFCustomNumEdit::~TMFCustomNumEdit() {
  // The popup's hide handler calls back into the edit; close it while the
  // edit is still whole.
  FDroppedDown = false;
  delete FPopup;
  FPopup = nullptr;
}

// --- value logic

double TMFCustomNumEdit::ClampValue(double X) const {
  if (FMinValue == FMaxValue) return X;
  return std::min(FMaxValue, std::max(FMinValue, X));
}

QString TMFCustomNumEdit::FormatValue(double X) const {
  QString s = FPrecision < 0 ? generalText(X) : fixedText(X, FPrecision);
  s.replace(QLatin1Char('.'), FDecimalSeparator);
  if (!FValueUnit.isEmpty()) s += QLatin1Char(' ') + FValueUnit;
  return s;
}

QString TMFCustomNumEdit::StripUnit(const QString& Text) const {
  if (FValueUnit.isEmpty()) return Text;
  const int unitAt = Text.indexOf(FValueUnit);
  if (unitAt >= 2) return trimBlanks(Text.left(unitAt));
  const int blankAt = Text.indexOf(QLatin1Char(' '));
  if (blankAt >= 1) return Text.left(blankAt);
  return Text;
}

bool TMFCustomNumEdit::ParseText(const QString& Text, double& Result) const {
  QString s = StripUnit(Text);
  if (s.isEmpty() || s == QLatin1String("-")) {
    Result = 0;
    return true;
  }
  // A text without a single digit is no number: a stray letter ("x") would
  // otherwise read as "0,0".
  if (std::none_of(s.cbegin(), s.cend(), isAsciiDigit)) return false;
  // Blanks go; anything that is not a digit or a minus becomes the decimal
  // separator, so "." and "," both act as one.
  for (int i = s.size() - 1; i >= 0; --i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char(' ')) s.remove(i, 1);
    else if (!isAsciiDigit(c) && c != QLatin1Char('-') && c != FDecimalSeparator) s[i] = FDecimalSeparator;
  }
  if (s.isEmpty()) return false;
  if (s.front() == FDecimalSeparator) s.prepend(QLatin1Char('0'));
  if (s.back() == FDecimalSeparator) s.append(QLatin1Char('0'));
  s.replace(FDecimalSeparator, QLatin1Char('.'));
  const QByteArray bytes = s.toLatin1();
  double v = 0;
  const auto res = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v,
                                   std::chars_format::fixed);
  if (res.ec != std::errc() || res.ptr != bytes.constData() + bytes.size() || !std::isfinite(v))
    return false;
  Result = v;
  return true;
}

double TMFCustomNumEdit::GetCheckedValue() {
  // Only a readable value within the range is accepted; anything else keeps
  // the last accepted one for the moment the edit is left.
  double v = 0;
  if (!text().isEmpty() && ParseText(text(), v) && ClampValue(v) == v) FValue = v;
  return CurrentValue();
}

double TMFCustomNumEdit::CurrentValue() const {
  // What is being typed stands as typed; the value it gives is kept within
  // the range, and unreadable text gives the last readable value.
  if (text().isEmpty()) return ClampValue(0);
  double v = 0;
  if (ParseText(text(), v)) return ClampValue(v);
  return ClampValue(FValue);
}

double TMFCustomNumEdit::Value() {
  const double v = GetCheckedValue();
  double shown = v;
  return ParseText(FormatValue(v), shown) ? shown : v;
}

void TMFCustomNumEdit::SetValue(double X) {
  if (!std::isfinite(X)) return;  // no text could show it
  const double old = GetCheckedValue();
  FValue = ClampValue(X);
  setTextInternal(FormatValue(FValue));
  if (X != old) {
    FGauge->update();
    if (FDroppedDown) ShowPopup();
    emit OnChange(this);
  }
}

void TMFCustomNumEdit::setTextInternal(const QString& Text) {
  ++FInternalText;
  setText(Text);
  --FInternalText;
}

void TMFCustomNumEdit::onNumTextChanged() {
  // Typing is never rewritten: the text is brought into form when the edit
  // is left or stepped.
  if (FInternalText == 0) GetCheckedValue();
  FGauge->update();
  emit OnChange(this);
}

// --- properties

void TMFCustomNumEdit::SetEditorEnabled(bool Value) { FEditorEnabled = Value; }

void TMFCustomNumEdit::SetValueUnit(const QString& Value) {
  FValueUnit = Value;
  SetValue(GetCheckedValue());
}

void TMFCustomNumEdit::SetGaugeAroundCenter(double Value) {
  if (Value == FGauge->FAroundCenter) return;
  FGauge->FAroundCenter = Value;
  FGauge->update();
}

void TMFCustomNumEdit::SetMaxValue(double Value) {
  if (Value == FMaxValue) return;
  FMaxValue = Value;
  SetValue(std::min(FMaxValue, GetCheckedValue()));
  FGauge->update();
}

void TMFCustomNumEdit::SetMinValue(double Value) {
  if (Value == FMinValue) return;
  FMinValue = Value;
  SetValue(std::max(FMinValue, GetCheckedValue()));
  FGauge->update();
}

void TMFCustomNumEdit::SetGaugeMaxValue(double Value) {
  if (Value == FGaugeMaxValue) return;
  FGaugeMaxValue = Value;
  FGauge->update();
}

void TMFCustomNumEdit::SetGaugeMinValue(double Value) {
  if (Value == FGaugeMinValue) return;
  FGaugeMinValue = Value;
  FGauge->update();
}

void TMFCustomNumEdit::GaugeRange(double& Lo, double& Hi) const {
  Lo = FGaugeMinValue;
  Hi = FGaugeMaxValue;
  if (Lo == 0 && Hi == 0) {
    Lo = FMinValue;
    Hi = FMaxValue;
  }
}

void TMFCustomNumEdit::SetGaugeBeginColor(TColor Value) {
  if (Value == FGauge->FBeginColor) return;
  FGauge->FBeginColor = Value;
  FGauge->update();
}

void TMFCustomNumEdit::SetGaugeEndColor(TColor Value) {
  if (Value == FGauge->FEndColor) return;
  FGauge->FEndColor = Value;
  FGauge->update();
}

void TMFCustomNumEdit::SetTrackBarWidth(int Value) { FTrackBarWidth = std::clamp(Value, 50, 300); }

void TMFCustomNumEdit::SetPrecision(int Value) {
  Value = std::clamp(Value, -1, 6);
  if (Value == FPrecision) return;
  FPrecision = Value;
  SetValue(GetCheckedValue());
}

void TMFCustomNumEdit::SetDecimalSeparator(QChar Value) {
  // A digit, minus or blank cannot separate decimals.
  if (isAsciiDigit(Value) || Value == QLatin1Char('-') || Value == QLatin1Char(' ') || Value.isNull()) return;
  if (Value == FDecimalSeparator) return;
  FDecimalSeparator = Value;
  SetValue(GetCheckedValue());
}

void TMFCustomNumEdit::SetTrackBarOrientation(TTrackBarOrientation Value) {
  if (Value == FTrackBarOrientation) return;
  FTrackBarOrientation = Value;
  ApplyOrientation();
}

void TMFCustomNumEdit::SetTrackBarEnabled(bool Value) {
  if (Value == FTrackBarEnabled) return;
  FTrackBarEnabled = Value;
  FDropButton->setVisible(Value);
  ApplyLayout();
  FDropButton->update();
  update();
}

void TMFCustomNumEdit::SetGaugeHeight(int Value) {
  Value = std::max(0, Value);
  if (Value == FGaugeHeight) return;
  FGaugeHeight = Value;
  setMinimumHeight(GetMinHeight());
  ApplyLayout();
}

void TMFCustomNumEdit::SetEditStyle(TEditStyle Value) {
  TMFCustomEdit::SetEditStyle(Value);
  ApplyLayout();
}

// --- layout

int TMFCustomNumEdit::GetMinHeight() const {
  const int fontHeight = fontMetrics().height();
  const int systemHeight = QFontMetrics(QApplication::font()).height();
  const int byFont = fontHeight + std::min(systemHeight, fontHeight) / 4 + 4 + FGaugeHeight + 3;
  // Never less than the style needs to show one line above the gauge (the
  // text margins left out, since they follow the gauge themselves).
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  const int line = fontHeight + 2;
  const int byStyle =
      style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(width(), line), this).height() +
      FGaugeHeight + 2;
  return std::max(byFont, byStyle);
}

void TMFCustomNumEdit::ApplyLayout() {
  const int border = BorderWidth();
  const int cw = std::max(0, ClientWidth());
  const int ch = std::max(0, ClientHeight());
  const int dropWidth = FTrackBarEnabled ? kDropButtonWidth : 0;
  const int gaugeTotal = FGaugeHeight + 2;
  const int panelWidth = kUpDownWidth + dropWidth + 3;
  const int panelHeight = std::max(0, ch - gaugeTotal);
  FPanel->setGeometry(border + cw - panelWidth, border, panelWidth, panelHeight);
  const int inner = std::max(0, panelHeight - 2);
  FUpDown->setGeometry(1, 1, kUpDownWidth, inner);
  FDropButton->setGeometry(13, 1, kDropButtonWidth, inner);
  FGauge->setGeometry(border, border + ch - gaugeTotal, cw, gaugeTotal);
  SetEditRect();
}

void TMFCustomNumEdit::SetEditRect() {
  // The text keeps clear of the arrows and of the gauge, so long text
  // scrolls before it reaches them.
  const QRect contents = ContentsRect();
  const int right = std::max(0, contents.right() - FPanel->x() + 2);
  const int bottom = std::max(0, contents.bottom() + 1 - FGauge->y());
  const QMargins wanted(0, 0, right, bottom);
  if (textMargins() != wanted) setTextMargins(wanted);
}

void TMFCustomNumEdit::resizeEvent(QResizeEvent* Event) {
  TMFCustomEdit::resizeEvent(Event);
  ApplyLayout();
}

void TMFCustomNumEdit::showEvent(QShowEvent* Event) {
  // The style and font are final only once the edit is polished.
  setMinimumHeight(GetMinHeight());
  TMFCustomEdit::showEvent(Event);
  ApplyLayout();
}

void TMFCustomNumEdit::changeEvent(QEvent* Event) {
  TMFCustomEdit::changeEvent(Event);
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) {
    setMinimumHeight(GetMinHeight());
    ApplyLayout();
  }
}

// --- steps, keys, focus

bool TMFCustomNumEdit::leftButtonHeld() const {
  return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
}

void TMFCustomNumEdit::UpDownClick(QObject*, TUDBtnType Button) {
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  const double current = GetCheckedValue();
  if (FMinValue == FMaxValue) {
    // Equal bounds clamp nothing, so the steps are free too.
    SetValue(Button == btNext ? current + FIncrement : current - FIncrement);
  } else if (Button == btNext) {
    SetValue(current >= FMaxValue - FIncrement ? FMaxValue : current + FIncrement);
  } else {
    SetValue(current <= FMinValue + FIncrement ? FMinValue : current - FIncrement);
  }
  if (FAutoSelect && !leftButtonHeld()) selectAll();
  FGauge->update();
}

void TMFCustomNumEdit::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(Event->modifiers() & Qt::AltModifier)) {
    UpDownClick(this, key == Qt::Key_Up ? btNext : btPrev);
    Event->accept();
    return;
  }
  if ((Event->matches(QKeySequence::Paste) || Event->matches(QKeySequence::Cut)) && !PasteAllowed()) {
    Event->accept();
    return;
  }
  TMFCustomEdit::keyPressEvent(Event);
}

void TMFCustomNumEdit::focusInEvent(QFocusEvent* Event) {
  TMFCustomEdit::focusInEvent(Event);
  if (Event->reason() != Qt::PopupFocusReason && FAutoSelect && !leftButtonHeld()) selectAll();
}

void TMFCustomNumEdit::focusOutEvent(QFocusEvent* Event) {
  if (Event->reason() != Qt::PopupFocusReason) {
    // Whatever was typed is clamped and shown in the control's own form
    // once the edit is left ("2.5" as "2.50", "500" as "90").
    const double v = GetCheckedValue();
    FValue = v;
    const QString shown = FormatValue(v);
    if (text() != shown) setTextInternal(shown);
  }
  TMFCustomEdit::focusOutEvent(Event);
}

// --- paste and cut only with EditorEnabled

void TMFCustomNumEdit::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* menu = createStandardContextMenu();
  if (!PasteAllowed()) {
    for (QAction* a : menu->actions()) {
      if (a->objectName() == QLatin1String("edit-paste") || a->objectName() == QLatin1String("edit-cut"))
        a->setEnabled(false);
    }
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(Event->globalPos());
}

void TMFCustomNumEdit::mouseReleaseEvent(QMouseEvent* Event) {
  // The middle button pastes the selection on X11.
  if (Event->button() == Qt::MiddleButton && !PasteAllowed()) {
    Event->accept();
    return;
  }
  TMFCustomEdit::mouseReleaseEvent(Event);
}

void TMFCustomNumEdit::dragEnterEvent(QDragEnterEvent* Event) {
  if (!PasteAllowed()) {
    Event->ignore();
    return;
  }
  TMFCustomEdit::dragEnterEvent(Event);
}

void TMFCustomNumEdit::dropEvent(QDropEvent* Event) {
  if (!PasteAllowed()) {
    Event->ignore();
    return;
  }
  TMFCustomEdit::dropEvent(Event);
}

// --- the track-bar drop-down

void TMFCustomNumEdit::ApplyOrientation() {
  const bool horizontal = FTrackBarOrientation == trHorizontal;
  FPopup->TrackBar()->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
  FDropButton->setIcon(QIcon(dropGlyph(FTrackBarOrientation)));
  if (horizontal) FPopup->resize(FTrackBarWidth, FPopupThickness);
  else FPopup->resize(FPopupThickness, FTrackBarWidth);
}

bool TMFCustomNumEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FDropButton) return TMFCustomEdit::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      auto* me = static_cast<QMouseEvent*>(Event);
      if (me->button() == Qt::LeftButton) DropButtonMouseDown(me->globalPosition().toPoint());
      return true;
    }
    case QEvent::MouseMove:
      if (FDroppedDown) DropButtonMouseMove(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) DropButtonMouseUp();
      return true;
    default:
      return false;
  }
}

void TMFCustomNumEdit::DropButtonMouseDown(const QPoint& GlobalPos) {
  if (!isEnabled() || !FTrackBarEnabled || FDroppedDown) return;
  FPressPoint = GlobalPos;
  const QPoint buttonTopLeft = FDropButton->mapToGlobal(QPoint(0, 0));
  const int left = FTrackBarOrientation == trHorizontal ? buttonTopLeft.x()
                                                         : buttonTopLeft.x() + FDropButton->width();
  FPopup->move(left, buttonTopLeft.y() + FDropButton->height());
  FDroppedDown = true;
  ShowPopup();
}

void TMFCustomNumEdit::ShowPopup() {
  double range = FMaxValue - FMinValue;
  if (range <= 0) range = 100;
  const int pos = std::min(1000, roundToInt((CurrentValue() - FMinValue) * 1000 / range));
  // Qt's vertical track bar has its maximum at the top already.
  FPopup->TrackBar()->setValue(pos);
  if (FTrackBarOrientation == trHorizontal) FPopup->resize(FTrackBarWidth, FPopupThickness);
  else FPopup->resize(FPopupThickness, FTrackBarWidth);
  if (FPopup->isVisible()) return;
  // A hidden widget gets its resize event only when shown; the thumb's
  // place is needed before.
  FPopup->TrackBar()->setGeometry(FPopup->rect().adjusted(
      TMFNumEditPopupForm::BorderWidth, TMFNumEditPopupForm::BorderWidth,
      -TMFNumEditPopupForm::BorderWidth, -TMFNumEditPopupForm::BorderWidth));
  if (!hasFocus()) setFocus(Qt::OtherFocusReason);
  deselect();
  PopupShow();
  FPopup->show();
}

void TMFCustomNumEdit::PopupShow() {
  // The thumb comes to lie under the mouse.
  const TMFTrackBar* bar = FPopup->TrackBar();
  const QRect thumb = bar->ThumbRect().translated(bar->pos());
  if (FTrackBarOrientation == trHorizontal)
    FPopup->move(FPressPoint.x() - thumb.left() - thumb.width() / 2, FPopup->y());
  else
    FPopup->move(FPopup->x(), FPressPoint.y() - thumb.top() - thumb.height() / 2);
  FDropButton->setDown(true);
}

void TMFCustomNumEdit::DropButtonMouseMove(const QPoint& GlobalPos) {
  if (!FDroppedDown) return;
  const TMFTrackBar* bar = FPopup->TrackBar();
  const QRect thumb = bar->ThumbRect();
  const QRect channel = bar->ChannelRect().translated(bar->mapToGlobal(QPoint(0, 0)));
  // The thumb's centre follows the mouse, as it was placed under it.
  double l = 0;
  double n = 0;
  if (FTrackBarOrientation == trHorizontal) {
    const int t = thumb.width();
    l = channel.width() - t;
    n = GlobalPos.x() - channel.left() - t / 2;
  } else {
    const int t = thumb.height();
    l = channel.height() - t;
    n = l - (GlobalPos.y() - channel.top() - t / 2);  // the top is the maximum
  }
  if (l <= 0) return;
  n = std::clamp(n, 0.0, l);
  double v = FMinValue + (FMaxValue - FMinValue) * n / l;
  if (IncrementGauge() > 0) v = std::nearbyint(v / IncrementGauge()) * IncrementGauge();
  SetValue(v);
}

void TMFCustomNumEdit::DropButtonMouseUp() {
  if (!FDroppedDown) return;
  FPopup->hide();  // PopupHidden does the rest
}

void TMFCustomNumEdit::PopupHidden() {
  if (!FDroppedDown) return;
  FDroppedDown = false;
  FDropButton->setDown(false);
  FDropButton->update();
  if (FAutoSelect) selectAll();
}
