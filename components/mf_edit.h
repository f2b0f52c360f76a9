// MFEdit: the one-line edit controls the forms are built from.
//
// TMFCustomEdit adds to QLineEdit, besides what every edit control has (see
// mf_edit_base.h: the focus and required colours, Return/Escape moving the
// focus, the alignment), a capital first letter, an underline look that
// shows the parent's background, and the inner rectangles the controls built
// on it lay out by. TMFEdit is the plain text edit, TMFButtonEdit the same
// with a small glyph button at its right edge.
#pragma once

#include "components/mf_edit_base.h"

#include <QLineEdit>
#include <QString>

#include <functional>

class QToolButton;

extern template class TMFEditBase<QLineEdit>;

enum TEditStyle { esUnderline = 0, esCtl2D = 1, esCtl3D = 2 };

class TMFCustomEdit : public TMFEditBase<QLineEdit> {
  Q_OBJECT

 public:
  explicit TMFCustomEdit(QWidget* Parent = nullptr);
  ~TMFCustomEdit() override;

  TEditStyle EditStyle() const { return FEditStyle; }
  virtual void SetEditStyle(TEditStyle Value);
  bool FirstCharUpperCase() const { return FFirstCharUpperCase; }
  void SetFirstCharUpperCase(bool Value) { FFirstCharUpperCase = Value; }
  void SetLineStyle(TBevelStyle Value);

  // With ParentColor the edit shows its parent's background and follows it;
  // setting a colour ends it.
  using TMFEditBase::ParentColor;
  using TMFEditBase::SetParentColor;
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
  void keyPressEvent(QKeyEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  bool RestsOnParentColor() const override { return FEditStyle == esUnderline; }

 private:
  void onTextChanged();
  void DrawUnderline();

  TEditStyle FEditStyle = esCtl3D;
  bool FFirstCharUpperCase = false;
  bool FCtl3D = true;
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
