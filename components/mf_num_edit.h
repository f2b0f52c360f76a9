// The numeric edit of MFEdit: a floating-point value shown with a fixed
// number of decimals and an optional unit, step arrows (and the Up and Down
// keys), a thin gauge under the text that shows and takes the value, and a
// drop button that opens a track bar following the mouse while it is held.
//
// The edit keeps two forms of its value: the text, which the user edits
// freely, and FValue, the last readable value. Typing is never rewritten: a
// read takes a readable text as FValue and answers it within the range (an
// unreadable text answers FValue); leaving the edit, a step or SetValue
// brings the text into its own form, clamped. A number never shows an
// exponent.
#pragma once

#include "components/mf_edit.h"

#include <QPoint>
#include <QSlider>
#include <QString>
#include <QWidget>

class QToolButton;
class TMFCustomNumEdit;

// Which arrow of the step arrows was pressed.
enum TUDBtnType { btNext = 0, btPrev = 1 };
enum TTrackBarOrientation { trHorizontal = 0, trVertical = 1 };

namespace mf_color {
inline constexpr TColor clHighlight = SystemColorFlag | 13u;
inline constexpr TColor clWindowFrame = SystemColorFlag | 6u;
}  // namespace mf_color

// The step arrows: an up and a down button, stacked, repeating while held.
class TMFUpDown : public QWidget {
  Q_OBJECT

 public:
  explicit TMFUpDown(QWidget* Parent);
  QToolButton* UpButton() const { return FUp; }
  QToolButton* DownButton() const { return FDown; }

 signals:
  void Click(TUDBtnType Button);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QToolButton* FUp;
  QToolButton* FDown;
};

// The gauge under the text. Drawn from the owning edit's current value;
// pressing and dragging in it sets the value.
class TMFNumEditGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TMFNumEditGauge(TMFCustomNumEdit* Edit);

  TColor BeginColor() const { return FBeginColor; }
  TColor EndColor() const { return FEndColor; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  friend class TMFCustomNumEdit;
  void DrawBar(class QPainter& Painter);
  void SetValueFromX(int X);

  TMFCustomNumEdit* FEdit;
  TColor FBeginColor = mf_color::clHighlight;
  TColor FEndColor = mf_color::clHighlight;
  double FIncrementGauge = 0;
  double FAroundCenter = 0;
  bool FCaptured = false;
};

// The track bar of the drop-down window: 0..1000, a tick every 50.
class TMFTrackBar : public QSlider {
  Q_OBJECT

 public:
  explicit TMFTrackBar(QWidget* Parent);
  // The thumb and the channel (groove), in the track bar's coordinates.
  QRect ThumbRect() const;
  QRect ChannelRect() const;
};

// The drop-down window: a popup holding the track bar inside a 4-pixel
// border. While it is open it receives the mouse that pressed the drop
// button and hands moves and the release to the edit.
class TMFNumEditPopupForm : public QWidget {
  Q_OBJECT

 public:
  explicit TMFNumEditPopupForm(TMFCustomNumEdit* Edit);
  TMFTrackBar* TrackBar() const { return FTrackBar; }
  static constexpr int BorderWidth = 4;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;

 private:
  TMFCustomNumEdit* FEdit;
  QWidget* FPanel;
  TMFTrackBar* FTrackBar;
};

class TMFCustomNumEdit : public TMFCustomEdit {
  Q_OBJECT

 public:
  explicit TMFCustomNumEdit(QWidget* Parent = nullptr);
  ~TMFCustomNumEdit() override;

  // The value: what the text shows, with only the decimals Precision shows.
  double Value();
  // Stores the clamped value and rewrites the text; OnChange is raised when
  // X (not the clamped value) differs from the value before.
  void SetValue(double X);

  bool EditorEnabled() const { return FEditorEnabled; }
  void SetEditorEnabled(bool Value);
  QString ValueUnit() const { return FValueUnit; }
  void SetValueUnit(const QString& Value);
  double Increment() const { return FIncrement; }
  void SetIncrement(double Value) { FIncrement = Value; }
  double IncrementGauge() const { return FGauge->FIncrementGauge; }
  void SetIncrementGauge(double Value) { FGauge->FIncrementGauge = Value; }
  double GaugeAroundCenter() const { return FGauge->FAroundCenter; }
  void SetGaugeAroundCenter(double Value);
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double Value);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double Value);
  double GaugeMaxValue() const { return FGaugeMaxValue; }
  void SetGaugeMaxValue(double Value);
  double GaugeMinValue() const { return FGaugeMinValue; }
  void SetGaugeMinValue(double Value);
  TColor GaugeBeginColor() const { return FGauge->FBeginColor; }
  void SetGaugeBeginColor(TColor Value);
  TColor GaugeEndColor() const { return FGauge->FEndColor; }
  void SetGaugeEndColor(TColor Value);
  int TrackBarWidth() const { return FTrackBarWidth; }
  void SetTrackBarWidth(int Value);  // limited to 50..300
  int Precision() const { return FPrecision; }
  void SetPrecision(int Value);  // limited to -1..6; -1 is the general format
  TTrackBarOrientation TrackBarOrientation() const { return FTrackBarOrientation; }
  void SetTrackBarOrientation(TTrackBarOrientation Value);
  bool TrackBarEnabled() const { return FTrackBarEnabled; }
  void SetTrackBarEnabled(bool Value);
  int GaugeHeight() const { return FGaugeHeight; }
  void SetGaugeHeight(int Value);
  bool DroppedDown() const { return FDroppedDown; }

  // Selecting the whole text on entering and after steps (on by default).
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  // The decimal separator of the text ("." unless set); "." and "," are
  // both read as one.
  QChar DecimalSeparator() const { return FDecimalSeparator; }
  void SetDecimalSeparator(QChar Value);

  // The text helpers the value logic is built from.
  double ClampValue(double X) const;
  QString FormatValue(double X) const;
  QString StripUnit(const QString& Text) const;
  // False when the text does not read as a number.
  bool ParseText(const QString& Text, double& Result) const;
  // Takes a readable text as FValue (see the class comment) and returns the
  // value within the range; the text stays as it is.
  double GetCheckedValue();

  // A step as the arrows and the Up and Down keys make it.
  void UpDownClick(QObject* Sender, TUDBtnType Button);
  // The smallest height that shows the text above the gauge.
  int GetMinHeight() const;

  void SetEditStyle(TEditStyle Value) override;

  // The parts, for layout checks and for driving them.
  QWidget* Panel() const { return FPanel; }
  TMFUpDown* UpDown() const { return FUpDown; }
  QToolButton* DropButton() const { return FDropButton; }
  TMFNumEditGauge* Gauge() const { return FGauge; }
  TMFNumEditPopupForm* Popup() const { return FPopup; }

  // The track-bar drop-down, in screen coordinates.
  void DropButtonMouseDown(const QPoint& GlobalPos);
  void DropButtonMouseMove(const QPoint& GlobalPos);
  void DropButtonMouseUp();

 signals:
  // Every change of the text, and every SetValue with a new value.
  void OnChange(QObject* Sender);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  friend class TMFNumEditPopupForm;
  friend class TMFNumEditGauge;

  // GetCheckedValue without touching FValue, for painting.
  double CurrentValue() const;
  // The gauge's scale: the gauge ends, or the value range when both are 0.
  void GaugeRange(double& Lo, double& Hi) const;
  void ShowPopup();
  void PopupShow();
  void PopupHidden();
  void ApplyOrientation();
  void ApplyLayout();
  void SetEditRect();
  void onNumTextChanged();
  void setTextKeepingCaret(const QString& Text, int Caret);
  void setTextInternal(const QString& Text);
  bool PasteAllowed() const { return FEditorEnabled && !isReadOnly(); }
  bool leftButtonHeld() const;

  double FValue = 0;
  bool FEditorEnabled = false;
  QString FValueUnit;
  double FIncrement = 1;
  double FMaxValue = 100;
  double FMinValue = 0;
  double FGaugeMaxValue = 0;
  double FGaugeMinValue = 0;
  int FTrackBarWidth = 125;
  int FPrecision = 2;
  TTrackBarOrientation FTrackBarOrientation = trHorizontal;
  bool FTrackBarEnabled = true;
  int FGaugeHeight = 3;
  bool FDroppedDown = false;
  bool FAutoSelect = true;
  QChar FDecimalSeparator = QLatin1Char('.');

  QWidget* FPanel = nullptr;
  TMFUpDown* FUpDown = nullptr;
  QToolButton* FDropButton = nullptr;
  TMFNumEditPopupForm* FPopup = nullptr;
  TMFNumEditGauge* FGauge = nullptr;
  int FPopupThickness = 0;
  QPoint FPressPoint;
  int FInternalText = 0;  // nesting of the edit's own text writes
};

class TMFNumEdit : public TMFCustomNumEdit {
  Q_OBJECT

 public:
  explicit TMFNumEdit(QWidget* Parent = nullptr) : TMFCustomNumEdit(Parent) {}
};
