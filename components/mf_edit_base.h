// What the edit controls of MFEdit share: the colour values, the alignment,
// line style and key sets, and TMFEditBase, which lays over the Qt edit a
// control is built on (QLineEdit, QDateTimeEdit) the background colour while
// focused, the colour of a required field left empty, and the Return/Escape
// keys that move the focus.
//
// Colours are kept as 0x00BBGGRR values (TColor; so 0x00FFFF is yellow;
// values with the top bit set name a system colour) because the forms and the
// stored settings speak in them; TColorToQColor turns one into a QColor.
//
// The focus colour comes when the focus arrives and the saved colour (or the
// required colour) when it leaves; a popup that only borrows the focus (a
// context menu, the drop-down calendar) changes nothing. Changes made by
// code show the required colour at once; the control calls
// UpdateRequiredColor for them.
#pragma once

#include <QColor>
#include <QPalette>

#include <cstdint>
#include <initializer_list>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QWidget;

using TColor = std::uint32_t;

// The colour constants the edits use, as 0x00BBGGRR values.
namespace mf_color {
inline constexpr TColor SystemColorFlag = 0xFF000000u;
inline constexpr TColor clBlack = 0x000000u;
inline constexpr TColor clWhite = 0xFFFFFFu;
inline constexpr TColor clYellow = 0x00FFFFu;
inline constexpr TColor clWindow = SystemColorFlag | 5u;
inline constexpr TColor clWindowText = SystemColorFlag | 8u;
inline constexpr TColor clBtnFace = SystemColorFlag | 15u;
inline constexpr TColor clBtnShadow = SystemColorFlag | 16u;
inline constexpr TColor clBtnHighlight = SystemColorFlag | 20u;
}  // namespace mf_color

// A TColor as a QColor: plain values are blue-green-red, system colours are
// taken from the palette (clWindow is the edit's base colour).
QColor TColorToQColor(TColor Color, const QPalette& Palette);
QColor TColorToQColor(TColor Color);
// The plain (blue-green-red) TColor of a QColor; alpha is dropped.
TColor QColorToTColor(const QColor& Color);

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TBevelStyle { bsLowered = 0, bsRaised = 1 };
enum TKeySet { ksReturn = 0, ksEscape = 1 };

// A set of TKeySet, used as {ksReturn, ksEscape}.
class TKeySets {
 public:
  constexpr TKeySets() = default;
  constexpr TKeySets(std::initializer_list<TKeySet> Keys) {
    for (TKeySet k : Keys) FBits |= bit(k);
  }
  constexpr bool Contains(TKeySet Key) const { return (FBits & bit(Key)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr void Include(TKeySet Key) { FBits |= bit(Key); }
  constexpr void Exclude(TKeySet Key) { FBits &= ~bit(Key); }
  constexpr bool operator==(const TKeySets&) const = default;

 private:
  static constexpr unsigned bit(TKeySet k) { return 1u << static_cast<unsigned>(k); }
  unsigned FBits = 0;
};

// QtEdit is the Qt widget the control is built on; the base is made for
// QLineEdit and QDateTimeEdit. It is no QObject of its own, so the control
// above it carries Q_OBJECT and its signals.
template <class QtEdit>
class TMFEditBase : public QtEdit {
 public:
  static constexpr TColor DefaultFocusedColor = mf_color::clWindow;
  static constexpr TColor DefaultRequiredColor = mf_color::clYellow;

  explicit TMFEditBase(QWidget* Parent);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TColor FocusedColor() const { return FFocusedColor; }
  void SetFocusedColor(TColor Value);
  TKeySets Keys() const { return FKeys; }
  void SetKeys(TKeySets Value) { FKeys = Value; }
  TBevelStyle LineStyle() const { return FLineStyle; }
  bool Required() const { return FRequired; }
  void SetRequired(bool Value);
  TColor RequiredColor() const { return FRequiredColor; }
  void SetRequiredColor(TColor Value);

  // The background. Setting a colour ends a parent colour.
  TColor Color() const;
  void SetColor(TColor Value);

 protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;

  void ApplyFocusColor(bool Focused);
  void UpdateRequiredColor();

  // With a parent colour the edit shows its parent's background and follows
  // it; the controls that offer it make these public.
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Whether the edit goes back to its parent's background after the saved
  // colour was restored (the line edit's underline look).
  virtual bool RestsOnParentColor() const { return false; }

  // The focus move a key asks for: +1 forward (Return with ksReturn), -1 back
  // (Escape with ksEscape), 0 none.
  int KeyFocusStep(const QKeyEvent* Event) const;
  static bool IsReturnKey(const QKeyEvent* Event);

  void applyBackground();

  TBevelStyle FLineStyle = bsRaised;
  TColor FSavedColor = mf_color::clWindow;

 private:
  void restoreSavedColor();
  TColor parentBackground() const;

  TAlignment FAlignment = taLeftJustify;
  TColor FFocusedColor = DefaultFocusedColor;
  TKeySets FKeys;
  bool FRequired = false;
  TColor FRequiredColor = DefaultRequiredColor;
  TColor FColor = mf_color::clWindow;
  bool FParentColor = false;
  bool FApplyingPalette = false;
};
