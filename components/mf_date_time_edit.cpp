#include "components/mf_date_time_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

QString MFFormatDateTime(const QDateTime& Value, const QString& Format) {
  return QLocale::c().toString(Value, Format);
}

bool MFParseDateTime(const QString& Text, const QString& Format, QDateTime& Result) {
  const QDateTime parsed = QLocale::c().toDateTime(Text, Format);
  if (!parsed.isValid()) return false;
  Result = parsed;
  return true;
}

TMFCustomDateTimeEdit::TMFCustomDateTimeEdit(QWidget* Parent) : TMFEditBase(Parent) {
  // Digits and separators are read the same whatever the user's locale.
  setLocale(QLocale::c());
  // The range of the system's own picker.
  setDateTimeRange(QDateTime(QDate(1601, 1, 1), QTime(0, 0)),
                   QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)));
  const QDateTime now = QDateTime::currentDateTime();
  setDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second())));
  applyFormat();
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  resize(101, 21);
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
    // A date picked in the calendar ends the empty state too.
    if (FEmpty) showValue();
    emit OnChange(this);
  });
}

TMFCustomDateTimeEdit::~TMFCustomDateTimeEdit() = default;

QString TMFCustomDateTimeEdit::EffectiveFormat() const {
  if (!FFormat.isEmpty()) return FFormat;
  return QString::fromLatin1(FKind == dtkDate ? MFShortDateFormat : MFLongTimeFormat);
}

void TMFCustomDateTimeEdit::applyFormat() {
  setDisplayFormat(EffectiveFormat());
  const bool calendar = FKind == dtkDate && FDateMode == dmComboBox;
  setCalendarPopup(calendar);
  if (calendar) {
    QCalendarWidget* cal = calendarWidget();
    // Month and day names are shown to the user, in the interface's language.
    cal->setLocale(QLocale(QLocale::German, QLocale::Germany));
    cal->setFirstDayOfWeek(Qt::Monday);
  }
}

void TMFCustomDateTimeEdit::SetKind(TDateTimeKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  applyFormat();
}

void TMFCustomDateTimeEdit::SetDateMode(TDTDateMode Value) {
  if (Value == FDateMode) return;
  FDateMode = Value;
  applyFormat();
}

void TMFCustomDateTimeEdit::SetFormat(const QString& Value) {
  if (Value == FFormat) return;
  FFormat = Value;
  applyFormat();
}

void TMFCustomDateTimeEdit::SetDate(const QDate& Value) {
  if (!Value.isValid()) return;
  SetDateTime(QDateTime(Value, dateTime().time()));
}

void TMFCustomDateTimeEdit::SetTime(const QTime& Value) {
  if (!Value.isValid()) return;
  SetDateTime(QDateTime(dateTime().date(), Value));
}

void TMFCustomDateTimeEdit::SetDateTime(const QDateTime& Value) {
  if (!Value.isValid()) return;
  const bool wasEmpty = FEmpty;
  FEmpty = false;
  setDateTime(Value);
  if (wasEmpty) showValue();
  UpdateRequiredColor();
}

void TMFCustomDateTimeEdit::Clear() {
  FEmpty = true;
  clearText();
}

void TMFCustomDateTimeEdit::clearText() {
  // Without its signals: the picker would read the empty text as typed.
  const QSignalBlocker quiet(lineEdit());
  lineEdit()->clear();
}

void TMFCustomDateTimeEdit::showValue() {
  FEmpty = false;
  lineEdit()->setText(textFromDateTime(dateTime()));
}

QString TMFCustomDateTimeEdit::textFromDateTime(const QDateTime& Value) const {
  return FEmpty ? QString() : QDateTimeEdit::textFromDateTime(Value);
}

QDateTime TMFCustomDateTimeEdit::dateTimeFromText(const QString& Text) const {
  return FEmpty && Text.isEmpty() ? dateTime() : QDateTimeEdit::dateTimeFromText(Text);
}

QValidator::State TMFCustomDateTimeEdit::validate(QString& Input, int& Pos) const {
  return FEmpty && Input.isEmpty() ? QValidator::Acceptable : QDateTimeEdit::validate(Input, Pos);
}

void TMFCustomDateTimeEdit::stepBy(int Steps) {
  if (FEmpty) showValue();
  QDateTimeEdit::stepBy(Steps);
}

bool TMFCustomDateTimeEdit::SetText(const QString& Value) {
  QDateTime parsed;
  if (!MFParseDateTime(Value, EffectiveFormat(), parsed)) return false;
  // A shown date outside the picker's range is refused rather than moved to
  // its end. (Without date sections Qt pins the range to the current date.)
  if ((displayedSections() & QDateTimeEdit::DateSections_Mask) &&
      (parsed.date() < minimumDate() || parsed.date() > maximumDate()))
    return false;
  if (!FFormat.isEmpty()) SetDateTime(parsed);
  else if (FKind == dtkDate) SetDate(parsed.date());
  else SetTime(parsed.time());
  return true;
}

// --- keys

void TMFCustomDateTimeEdit::keyPressEvent(QKeyEvent* Event) {
  // A character typed into an empty edit replaces its first part.
  if (FEmpty && Event->text().size() == 1 && Event->text().at(0).isPrint()) {
    showValue();
    setSelectedSection(sectionAt(0));
  }
  const bool isReturn = IsReturnKey(Event);
  if (isReturn) emit OnKeyPress(this, QChar(13));
  else if (Event->text().size() == 1) emit OnKeyPress(this, Event->text().at(0));
  // Return takes what was typed, then never goes on (to a default button,
  // for one), whether it moves the focus or not.
  if (isReturn) interpretText();
  const int step = KeyFocusStep(Event);
  if (isReturn || step != 0) {
    Event->accept();
    if (step != 0) moveFocus(step > 0);
    return;
  }
  QDateTimeEdit::keyPressEvent(Event);
}

void TMFCustomDateTimeEdit::moveFocus(bool Next) {
  // The picker's own text field follows it in the focus chain, so the
  // window's next control is looked for past the picker's children.
  QWidget* w = this;
  for (;;) {
    w = Next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == this) return;
    if (isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window())) {
      w->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}
