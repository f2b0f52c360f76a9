// MFEdit: the one-line edit controls the forms are built from.
//
// TMFCustomEdit adds to QLineEdit a background colour while focused, a colour
// for a required field left empty, Return/Escape moving the focus, a capital
// first letter, an underline look and the text alignment. TMFEdit is the plain
// text edit, TMFButtonEdit the same with a small glyph button at its right edge.
//
// Colours are kept as Delphi TColor values (0x00BBGGRR, so 0x00FFFF is yellow;
// values with the top bit set name a system colour) because the forms and the
// stored settings speak in them; TColorToQColor turns one into a QColor.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

class QToolButton;

using TColor = std::uint32_t;

// The colour constants the edits use, with Delphi's values.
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
enum TEditStyle { esUnderline = 0, esCtl2D = 1, esCtl3D = 2 };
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

class TMFCustomEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr TColor DefaultFocusedColor = mf_color::clWindow;
  static constexpr TColor DefaultRequiredColor = mf_color::clYellow;

  explicit TMFCustomEdit(QWidget* Parent = nullptr);
  ~TMFCustomEdit() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TEditStyle EditStyle() const { return FEditStyle; }
  virtual void SetEditStyle(TEditStyle Value);
  bool FirstCharUpperCase() const { return FFirstCharUpperCase; }
  void SetFirstCharUpperCase(bool Value) { FFirstCharUpperCase = Value; }
  TColor FocusedColor() const { return FFocusedColor; }
  void SetFocusedColor(TColor Value);
  TKeySets Keys() const { return FKeys; }
  void SetKeys(TKeySets Value) { FKeys = Value; }
  TBevelStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TBevelStyle Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value);
  TColor RequiredColor() const { return FRequiredColor; }
  void SetRequiredColor(TColor Value);

  // The background. Setting a colour ends ParentColor; with ParentColor the
  // edit shows its parent's background and follows it.
  TColor Color() const;
  void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Sunken (3D) or flat single border; follows EditStyle.
  bool Ctl3D() const { return FCtl3D; }

  QString Text() const { return text(); }
  void SetText(const QString& Value) { setText(Value); }
  // Empties the text and shows the required colour at once, focused or not.
  void Clear();

  // The area inside the border: the edit's width and height less its border
  // (2 pixels each side for the 3D look, 1 for the flat one, none underlined).
  int BorderWidth() const;
  int ClientWidth() const { return width() - 2 * BorderWidth(); }
  int ClientHeight() const { return height() - 2 * BorderWidth(); }
  // Where the text is laid out, in widget coordinates.
  QRect EditRect() const;
  // The text area the style gives before the text margins are taken off.
  QRect ContentsRect() const;

 protected:
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;

  void ApplyFocusColor(bool Focused);
  void UpdateRequiredColor();

 private:
  void onTextChanged();
  void applyBackground();
  TColor parentBackground() const;
  void DrawUnderline();

  TAlignment FAlignment = taLeftJustify;
  TEditStyle FEditStyle = esCtl3D;
  bool FFirstCharUpperCase = false;
  TColor FFocusedColor = DefaultFocusedColor;
  TKeySets FKeys;
  TBevelStyle FLineStyle = bsRaised;
  bool FRequired = false;
  TColor FRequiredColor = DefaultRequiredColor;

  TColor FColor = mf_color::clWindow;
  bool FParentColor = false;
  bool FCtl3D = true;
  TColor FSavedColor = mf_color::clWindow;
  bool FApplyingPalette = false;
  bool FTypedChange = false;
};

class TMFEdit : public TMFCustomEdit {
  Q_OBJECT

 public:
  explicit TMFEdit(QWidget* Parent = nullptr) : TMFCustomEdit(Parent) {}
};

enum TGlyphStyle {
  gsCustom = 0,
  gsDefault = 1,
  gsCheck = 2,
  gsDate = 3,
  gsDirectory = 4,
  gsDropDown = 5,
  gsEllipsis = 6,
  gsFile = 7,
  gsHelp = 8,
  gsHome = 9,
  gsMail = 10,
  gsOpen = 11,
  gsSave = 12,
  gsSearch = 13,
  gsTime = 14
};

// The glyph of a style: the desktop theme's icon where the theme has one,
// otherwise a drawn one. Null for gsDefault and gsCustom.
QIcon MFGlyphIcon(TGlyphStyle Style);

class TMFCustomButtonEdit : public TMFCustomEdit {
  Q_OBJECT

 public:
  // Nested, since the image library has its own global TNotifyEvent.
  using TNotifyEvent = std::function<void(QObject* Sender)>;

  explicit TMFCustomButtonEdit(QWidget* Parent = nullptr);

  TGlyphStyle GlyphStyle() const { return FGlyphStyle; }
  void SetGlyphStyle(TGlyphStyle Value);

  // A handler called with the glyph button as sender, besides the signal.
  // An empty handler leaves a button that calls nothing.
  const TNotifyEvent& ButtonClickHandler() const { return FOnButtonClick; }
  void SetButtonClickHandler(TNotifyEvent Handler) { FOnButtonClick = std::move(Handler); }

  void SetEditStyle(TEditStyle Value) override;

  // The glyph button; for gsCustom the caller sets its icon.
  QToolButton* Button() const { return FButton; }

 signals:
  // The glyph button was clicked; Sender is the button.
  void OnButtonClick(QObject* Sender);

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

  void ButtonClick(QObject* Sender);
  void SetEditRect();

 private:
  QToolButton* FButton = nullptr;
  TGlyphStyle FGlyphStyle = gsDefault;
  TNotifyEvent FOnButtonClick;
};

class TMFButtonEdit : public TMFCustomButtonEdit {
  Q_OBJECT

 public:
  explicit TMFButtonEdit(QWidget* Parent = nullptr) : TMFCustomButtonEdit(Parent) {}
};
