/*
 * Implements the plain text edit of MFEdit with its three looks, the glyph icons shared by button
 * edits, and the text edit with a button at its right edge. TMFCustomEdit tells typed text changes
 * from those set by code, so that only the latter refresh the required colour at once. Its key
 * handler turns Return and Escape into focus moves and can upper-case a first letter. MFGlyphIcon
 * prefers an icon of the current theme and falls back to a small drawn pixmap. TMFCustomButtonEdit
 * places its button and the text's right margin in SetEditRect, which runs again after each change
 * of size, visibility, style, font or look.
 */
#include "components/mf_edit.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <algorithm>

// ---------------------------------------------------------------------------
// TMFCustomEdit

TMFCustomEdit::TMFCustomEdit(QWidget* Parent) : TMFEditBase(Parent) {
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  resize(101, 21);
  // Text changes arrive through textChanged whether typed or set by code;
  // textEdited, sent just before it for typed changes only, tells them apart.
  connect(this, &QLineEdit::textEdited, this, [this] { FTypedChange = true; });
  // onTextChanged clears the flag that textEdited set, so the next change made by code updates the
  // colour again.
  connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

TMFCustomEdit::~TMFCustomEdit() = default;

void TMFCustomEdit::SetEditStyle(TEditStyle Value) {
  if (Value == FEditStyle) return;
  FEditStyle = Value;
  // Only esCtl3D sets FCtl3D. The underline look drops the frame and takes the parent's colour,
  // while both framed looks go back to FSavedColor.
  switch (Value) {
    case esUnderline:
      FCtl3D = false;
      setFrame(false);
      SetParentColor(true);
      break;
    case esCtl2D:
      FCtl3D = false;
      setFrame(true);
      SetColor(FSavedColor);
      break;
    case esCtl3D:
      FCtl3D = true;
      setFrame(true);
      SetColor(FSavedColor);
      break;
  }
  update();
}

void TMFCustomEdit::SetLineStyle(TBevelStyle Value) {
  // The line order only means something for the underline look.
  if (FEditStyle != esUnderline || Value == FLineStyle) return;
  FLineStyle = Value;
  update();
}

void TMFCustomEdit::Clear() {
  clear();
  UpdateRequiredColor();
}

int TMFCustomEdit::BorderWidth() const {
  // One pixel per level of look: 0 for underline, 1 for flat, 2 for 3D. Values outside the enum
  // count as 3D.
  switch (FEditStyle) {
    case esUnderline: return 0;
    case esCtl2D: return 1;
    case esCtl3D: return 2;
  }
  return 2;
}

QRect TMFCustomEdit::ContentsRect() const {
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  // This is the text area before the text margins; SetEditRect measures the button's margin
  // against it, and EditRect then subtracts that margin.
  return style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
}

QRect TMFCustomEdit::EditRect() const { return ContentsRect().marginsRemoved(textMargins()); }

void TMFCustomEdit::onTextChanged() {
  // Typed text changes the colour only when the focus leaves.
  if (FTypedChange) {
    FTypedChange = false;
    return;
  }
  UpdateRequiredColor();
}

void TMFCustomEdit::keyPressEvent(QKeyEvent* Event) {
  // Return and Escape move through the window's tab order. The edit's own
  // window is the target also when the edit sits directly on it.
  if (const int step = KeyFocusStep(Event)) {
    Event->accept();
    focusNextPrevChild(step > 0);
    return;
  }
  // Only an empty edit and a key with a single character qualify, so pasting and later letters
  // stay as typed.
  if (FFirstCharUpperCase && text().isEmpty() && Event->text().size() == 1) {
    const char16_t ch = Event->text().at(0).unicode();
    // Only ASCII a to z are raised: 'm' (0x6D) becomes 0x6D - 0x61 + 0x41 = 0x4D, 'M'. Letters
    // such as 'ä' pass through unchanged.
    if (ch >= u'a' && ch <= u'z') {
      // The copy keeps the key, modifiers, auto-repeat and count, so the base edit inserts the
      // capital exactly as it would have inserted the typed letter.
      QKeyEvent upper(Event->type(), Event->key(), Event->modifiers(), QString(QChar(ch - u'a' + u'A')),
                      Event->isAutoRepeat(), Event->count());
      QLineEdit::keyPressEvent(&upper);
      // The caller sees whether the base edit took the copied event.
      Event->setAccepted(upper.isAccepted());
      return;
    }
  }
  QLineEdit::keyPressEvent(Event);
}

void TMFCustomEdit::paintEvent(QPaintEvent* Event) {
  QLineEdit::paintEvent(Event);
  if (FEditStyle == esUnderline) DrawUnderline();
}

void TMFCustomEdit::DrawUnderline() {
  QPainter p(this);
  const QColor light = TColorToQColor(mf_color::clBtnHighlight, palette());
  const QColor shadow = TColorToQColor(mf_color::clBtnShadow, palette());
  const bool raised = FLineStyle == bsRaised;
  p.setPen(raised ? light : shadow);
  // Two lines fill the bottom two pixel rows: light over shadow when raised, shadow over light
  // otherwise. At height 21 they are rows 19 and 20.
  p.drawLine(0, height() - 2, width(), height() - 2);
  p.setPen(raised ? shadow : light);
  p.drawLine(0, height() - 1, width(), height() - 1);
}

// ---------------------------------------------------------------------------
// Glyphs

namespace {

// Freedesktop theme names. The styles not listed return nullptr, so MFGlyphIcon draws them.
const char* themeIconName(TGlyphStyle style) {
  switch (style) {
    case gsDate: return "x-office-calendar";
    case gsDirectory: return "folder";
    case gsFile: return "text-x-generic";
    case gsHelp: return "help-browser";
    case gsHome: return "go-home";
    case gsMail: return "mail-unread";
    case gsOpen: return "document-open";
    case gsSave: return "document-save";
    case gsSearch: return "edit-find";
    default: return nullptr;  // drawn: the small check, arrow, dots and clock
  }
}

QPixmap drawnGlyph(TGlyphStyle style) {
  // The pixmap is 13 by 13, the icon size the button edit sets, and starts transparent so only the
  // strokes show.
  QPixmap pm(13, 13);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  const QColor ink(0x20, 0x20, 0x20);
  const QColor paper(0xFF, 0xFF, 0xFF);
  const QColor folder(0xE8, 0xC0, 0x50);
  p.setPen(ink);
  switch (style) {
    case gsCheck: {
      QPen pen(ink, 2);
      p.setPen(pen);
      p.drawPolyline(QPolygon({QPoint(2, 6), QPoint(5, 9), QPoint(10, 3)}));
      break;
    }
    case gsDate:
      p.fillRect(1, 2, 11, 10, paper);
      p.fillRect(1, 2, 11, 3, QColor(0xC0, 0x30, 0x30));
      p.drawRect(1, 2, 10, 9);
      for (int y = 6; y <= 9; y += 3)
        for (int x = 3; x <= 9; x += 2) p.drawPoint(x, y);
      break;
    case gsDirectory:
      p.setBrush(folder);
      p.drawPolygon(QPolygon({QPoint(0, 2), QPoint(4, 2), QPoint(5, 3), QPoint(12, 3),
                              QPoint(12, 11), QPoint(0, 11)}));
      break;
    case gsDropDown:
      p.setBrush(ink);
      p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(9, 5), QPoint(6, 8)}));
      break;
    case gsEllipsis:
      for (int x = 2; x <= 10; x += 4) p.fillRect(x, 9, 2, 2, ink);
      break;
    case gsFile:
      p.setBrush(paper);
      p.drawPolygon(QPolygon({QPoint(2, 0), QPoint(8, 0), QPoint(11, 3), QPoint(11, 12),
                              QPoint(2, 12)}));
      p.drawPolyline(QPolygon({QPoint(8, 0), QPoint(8, 3), QPoint(11, 3)}));
      break;
    case gsHelp: {
      QFont f = p.font();
      f.setBold(true);
      f.setPixelSize(12);
      p.setFont(f);
      p.setPen(QColor(0x20, 0x40, 0xA0));
      p.drawText(QRect(0, 0, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
      break;
    }
    case gsHome:
      p.setBrush(paper);
      p.drawRect(3, 6, 7, 6);
      p.setBrush(QColor(0xC0, 0x30, 0x30));
      p.drawPolygon(QPolygon({QPoint(1, 6), QPoint(6, 1), QPoint(11, 6)}));
      p.fillRect(6, 9, 2, 3, ink);
      break;
    case gsMail:
      p.setBrush(paper);
      p.drawRect(1, 3, 11, 7);
      p.drawPolyline(QPolygon({QPoint(1, 3), QPoint(6, 7), QPoint(12, 3)}));
      break;
    case gsOpen:
      p.setBrush(folder.darker(120));
      p.drawPolygon(QPolygon({QPoint(0, 2), QPoint(4, 2), QPoint(5, 3), QPoint(10, 3),
                              QPoint(10, 11), QPoint(0, 11)}));
      p.setBrush(folder);
      p.drawPolygon(QPolygon({QPoint(0, 11), QPoint(3, 6), QPoint(12, 6), QPoint(10, 11)}));
      break;
    case gsSave:
      p.setBrush(QColor(0x30, 0x50, 0x90));
      p.drawRect(1, 1, 11, 11);
      p.fillRect(3, 2, 7, 4, paper);
      p.fillRect(4, 9, 5, 3, QColor(0xB0, 0xB0, 0xB0));
      break;
    case gsSearch: {
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(paper);
      p.drawEllipse(1, 1, 7, 7);
      p.setPen(QPen(ink, 2));
      p.drawLine(7, 7, 11, 11);
      break;
    }
    case gsTime:
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(paper);
      p.drawEllipse(1, 1, 11, 11);
      p.drawLine(6, 6, 6, 3);
      p.drawLine(6, 6, 9, 7);
      break;
    case gsCustom:
    case gsDefault:
      break;
  }
  return pm;
}

}  // namespace

QIcon MFGlyphIcon(TGlyphStyle Style) {
  // These two styles carry no glyph; drawnGlyph would leave them blank as well.
  if (Style == gsCustom || Style == gsDefault) return QIcon();
  if (const char* name = themeIconName(Style)) {
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(name));
    // A theme may name the icon yet give nothing that can be drawn.
    if (!themed.isNull() && !themed.pixmap(16, 16).isNull()) return themed;
  }
  return QIcon(drawnGlyph(Style));
}

// ---------------------------------------------------------------------------
// TMFCustomButtonEdit

TMFCustomButtonEdit::TMFCustomButtonEdit(QWidget* Parent) : TMFCustomEdit(Parent) {
  FButton = new QToolButton(this);
  FButton->setObjectName(QStringLiteral("FButton"));
  FButton->setFocusPolicy(Qt::NoFocus);  // a click leaves the caret in the text
  FButton->setCursor(Qt::ArrowCursor);   // not the edit's text cursor
  FButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
  FButton->setIconSize(QSize(13, 13));
  // The button is flat unless the edit has the 3D look, the same rule SetEditStyle applies later.
  FButton->setAutoRaise(EditStyle() != esCtl3D);
  connect(FButton, &QToolButton::clicked, this, [this] { ButtonClick(FButton); });
  SetEditRect();
}

void TMFCustomButtonEdit::SetGlyphStyle(TGlyphStyle Value) {
  FGlyphStyle = Value;
  if (Value == gsCustom) return;  // whatever glyph the button has stays
  FButton->setIcon(MFGlyphIcon(Value));
}

void TMFCustomButtonEdit::SetEditStyle(TEditStyle Value) {
  // Returning early skips the button and margin work when the look does not change.
  if (Value == EditStyle()) return;
  TMFCustomEdit::SetEditStyle(Value);
  FButton->setAutoRaise(Value != esCtl3D);
  SetEditRect();
}

void TMFCustomButtonEdit::ButtonClick(QObject* Sender) {
  emit OnButtonClick(Sender);
  // The Qt signal goes out first, then the plain callback if one is set.
  if (FOnButtonClick) FOnButtonClick(Sender);
}

void TMFCustomButtonEdit::SetEditRect() {
  // The button fills the client area's height at its right edge and is one
  // pixel narrower than high.
  const int border = BorderWidth();
  const int h = std::max(0, ClientHeight());
  const int w = std::max(0, h - 1);
  // With the 3D look the border is 2. If ClientHeight is 17, the button is 16 wide and 17 high, at
  // x = 101 - 2 - 16 = 83 and y = 2 for an edit 101 wide.
  FButton->setGeometry(width() - border - w, border, w, h);
  // Keep the text left of the button: the contents rectangle before margins
  // ends at most one pixel before it, so the caret stays clear too.
  const int right = std::max(0, ContentsRect().right() - FButton->x() + 2);
  // Margins are set only when they differ, which avoids a repaint and a geometry update on every
  // resize.
  if (textMargins() != QMargins(0, 0, right, 0)) setTextMargins(0, 0, right, 0);
}

void TMFCustomButtonEdit::resizeEvent(QResizeEvent* Event) {
  TMFCustomEdit::resizeEvent(Event);
  // The base handler runs first, then the button follows the new width and height.
  SetEditRect();
}

void TMFCustomButtonEdit::showEvent(QShowEvent* Event) {
  TMFCustomEdit::showEvent(Event);
  // The style's contents rectangle may only be final once the edit is shown, so the layout runs
  // again here.
  SetEditRect();
}

void TMFCustomButtonEdit::changeEvent(QEvent* Event) {
  TMFCustomEdit::changeEvent(Event);
  // A new style or font can change the contents rectangle and the client height, and both feed
  // SetEditRect.
  if (Event->type() == QEvent::StyleChange || Event->type() == QEvent::FontChange) SetEditRect();
}
