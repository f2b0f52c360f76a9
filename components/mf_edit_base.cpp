/*
 * Converts between TColor values and QColor, and implements TMFEditBase's colour handling on top
 * of a Qt edit. Every background change ends in applyBackground, which resolves Color() against
 * the parent's palette and writes it into the edit's Base role. Focus events swap between the
 * focus colour and FSavedColor, while the required colour takes over when the text is empty. The
 * base also re-applies the background on parent and palette changes, and maps Return/Escape to
 * focus steps. The template is compiled only for QLineEdit and QDateTimeEdit, which the
 * instantiations at the end provide.
 */
#include "components/mf_edit_base.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

// ---------------------------------------------------------------------------
// Colours

namespace {

// Only the top bit is tested, so any value with it set counts as a system colour whatever its
// other high bits are.
bool isSystemColor(TColor c) { return (c & 0x80000000u) != 0; }

// Unknown indices fall back to the Window role rather than failing.
QPalette::ColorRole systemColorRole(unsigned index) {
  switch (index) {
    case 5: return QPalette::Base;              // window background
    case 8: return QPalette::Text;              // window text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 16: return QPalette::Dark;             // button shadow
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;            // button highlight
    case 21: return QPalette::Shadow;           // 3D dark shadow
    case 22: return QPalette::Midlight;         // 3D light
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
  }
}

}  // namespace

QColor TColorToQColor(TColor Color, const QPalette& Palette) {
  if (isSystemColor(Color)) {
    // The low byte is the index: clBtnFace (flag | 15) gives 15, which maps to QPalette::Button.
    const unsigned index = Color & 0xFFu;
    if (index == 17) return Palette.color(QPalette::Disabled, QPalette::Text);  // grey text
    return Palette.color(QPalette::Active, systemColorRole(index));
  }
  // Red is the low byte, so 0x0000FF gives QColor(255, 0, 0).
  return QColor(static_cast<int>(Color & 0xFFu), static_cast<int>((Color >> 8) & 0xFFu),
                static_cast<int>((Color >> 16) & 0xFFu));
}

QColor TColorToQColor(TColor Color) { return TColorToQColor(Color, QApplication::palette()); }

// The result never has the top bit set, so a system colour that passes through here becomes a
// fixed plain colour.
TColor QColorToTColor(const QColor& Color) {
  const QColor rgb = Color.toRgb();
  return static_cast<TColor>(rgb.red()) | (static_cast<TColor>(rgb.green()) << 8) |
         (static_cast<TColor>(rgb.blue()) << 16);
}

// ---------------------------------------------------------------------------
// TMFEditBase

template <class QtEdit>
TMFEditBase<QtEdit>::TMFEditBase(QWidget* Parent) : QtEdit(Parent) {}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Qt::Alignment h = Qt::AlignLeft;
  if (Value == taRightJustify) h = Qt::AlignRight;
  else if (Value == taCenter) h = Qt::AlignHCenter;
  this->setAlignment(h | Qt::AlignVCenter);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetFocusedColor(TColor Value) {
  if (Value == FFocusedColor) return;
  FFocusedColor = Value;
  this->update();
  if (this->hasFocus()) SetColor(Value);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetRequired(bool Value) {
  if (Value == FRequired) return;
  FRequired = Value;
  if (Value) {
    if (this->text().isEmpty()) SetColor(FRequiredColor);
  } else if (FParentColor) {
    applyBackground();
  } else if (Color() != mf_color::clWindow) {
    SetColor(FSavedColor);
  }
}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetRequiredColor(TColor Value) {
  if (Value == FRequiredColor) return;
  FRequiredColor = Value;
  if (this->text().isEmpty() && FRequired) SetColor(Value);
}

template <class QtEdit>
TColor TMFEditBase<QtEdit>::Color() const {
  return FParentColor ? parentBackground() : FColor;
}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetColor(TColor Value) {
  FColor = Value;
  FParentColor = false;
  applyBackground();
}

template <class QtEdit>
void TMFEditBase<QtEdit>::SetParentColor(bool Value) {
  // When the parent colour is turned off, the parent's current background is kept as FColor, so
  // the edit does not change its look.
  if (!Value && FParentColor) FColor = parentBackground();
  FParentColor = Value;
  applyBackground();
}

template <class QtEdit>
TColor TMFEditBase<QtEdit>::parentBackground() const {
  if (const QWidget* p = this->parentWidget()) return QColorToTColor(p->palette().color(p->backgroundRole()));
  // An edit without a parent takes the button face colour.
  return mf_color::clBtnFace;
}

template <class QtEdit>
void TMFEditBase<QtEdit>::applyBackground() {
  // System colours are resolved against the surroundings, not against the
  // edit's own palette, whose base colour is the one being replaced.
  const QWidget* parent = this->parentWidget();
  const QPalette source = parent ? parent->palette() : QApplication::palette(this);
  const QColor c = TColorToQColor(Color(), source);
  QPalette pal = this->palette();
  // Writing a palette that is already equal is skipped, because every setPalette sends a
  // PaletteChange.
  if (pal.color(QPalette::Active, QPalette::Base) == c &&
      pal.color(QPalette::Inactive, QPalette::Base) == c)
    return;
  pal.setColor(QPalette::Active, QPalette::Base, c);
  pal.setColor(QPalette::Inactive, QPalette::Base, c);
  // The flag stops changeEvent from treating this palette write as a change coming from the
  // parent.
  FApplyingPalette = true;
  this->setPalette(pal);
  FApplyingPalette = false;
}

template <class QtEdit>
void TMFEditBase<QtEdit>::restoreSavedColor() {
  // SetColor always ends the parent colour, so an underlined edit has to turn it back on
  // afterwards.
  SetColor(FSavedColor);
  if (RestsOnParentColor()) SetParentColor(true);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::ApplyFocusColor(bool Focused) {
  if (Focused) {
    // The yellow of an empty required field is never remembered as normal.
    if (Color() != FRequiredColor) FSavedColor = Color();
    if (FFocusedColor != Color()) SetColor(FFocusedColor);
    return;
  }
  // A required field leaves with its yellow if it is empty, and with the saved colour otherwise.
  if (FRequired) UpdateRequiredColor();
  else restoreSavedColor();
}

template <class QtEdit>
void TMFEditBase<QtEdit>::UpdateRequiredColor() {
  if (!FRequired) return;
  if (!this->text().isEmpty()) restoreSavedColor();
  else if (Color() != FRequiredColor) SetColor(FRequiredColor);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::focusInEvent(QFocusEvent* Event) {
  QtEdit::focusInEvent(Event);
  // A context menu or drop-down borrowing the focus is no leaving and coming
  // back.
  if (Event->reason() != Qt::PopupFocusReason) ApplyFocusColor(true);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::focusOutEvent(QFocusEvent* Event) {
  QtEdit::focusOutEvent(Event);
  if (Event->reason() != Qt::PopupFocusReason) ApplyFocusColor(false);
}

template <class QtEdit>
void TMFEditBase<QtEdit>::changeEvent(QEvent* Event) {
  QtEdit::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange && !FApplyingPalette && FParentColor) applyBackground();
}

template <class QtEdit>
bool TMFEditBase<QtEdit>::event(QEvent* Event) {
  const bool result = QtEdit::event(Event);
  // A new parent has a different palette, so system colours and the parent colour are resolved
  // again.
  if (Event->type() == QEvent::ParentChange) applyBackground();
  return result;
}

template <class QtEdit>
bool TMFEditBase<QtEdit>::IsReturnKey(const QKeyEvent* Event) {
  // Key_Enter is the keypad's Enter, so both Return keys step forward.
  return Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter;
}

template <class QtEdit>
int TMFEditBase<QtEdit>::KeyFocusStep(const QKeyEvent* Event) const {
  if (IsReturnKey(Event) && FKeys.Contains(ksReturn)) return 1;
  if (Event->key() == Qt::Key_Escape && FKeys.Contains(ksEscape)) return -1;
  return 0;
}

// These instantiations give the template's definitions to the extern template declared in
// mf_edit.h, and to the date edit.
template class TMFEditBase<QLineEdit>;
template class TMFEditBase<QDateTimeEdit>;
