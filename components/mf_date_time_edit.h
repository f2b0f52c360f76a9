// The date and time edit of MFEdit: the date or time picker with the focus
// colour, the required colour, the alignment and the Return/Escape keys of
// the text edits (mf_edit_base.h). Return is always swallowed; it and every
// key that carries a character are reported by OnKeyPress.
//
// The text is written and read in fixed numeric formats without the user's
// locale: "dd.MM.yyyy" for a date, "HH:mm:ss" for a time, unless Format
// names another. The drop-down calendar of a date edit is German, as the
// program's interface.
#pragma once

#include "components/mf_edit_base.h"

#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QString>
#include <QTime>

extern template class TMFEditBase<QDateTimeEdit>;

enum TDateTimeKind { dtkDate = 0, dtkTime = 1 };
enum TDTDateMode { dmComboBox = 0, dmUpDown = 1 };

// The default texts of the two kinds.
inline constexpr const char* MFShortDateFormat = "dd.MM.yyyy";
inline constexpr const char* MFLongTimeFormat = "HH:mm:ss";

// A date and time as text in Format, without the user's locale.
QString MFFormatDateTime(const QDateTime& Value, const QString& Format);
// Reads Text in Format, without the user's locale; False (and Result left
// alone) when it is no valid date or time. Parts that Format lacks are those
// of 1 January 1900, 00:00:00.
bool MFParseDateTime(const QString& Text, const QString& Format, QDateTime& Result);

class TMFCustomDateTimeEdit : public TMFEditBase<QDateTimeEdit> {
  Q_OBJECT

 public:
  explicit TMFCustomDateTimeEdit(QWidget* Parent = nullptr);
  ~TMFCustomDateTimeEdit() override;

  // The picker's own properties.
  TDateTimeKind Kind() const { return FKind; }
  void SetKind(TDateTimeKind Value);
  // A date edit drops a calendar down (dmComboBox) or steps with arrows.
  TDTDateMode DateMode() const { return FDateMode; }
  void SetDateMode(TDTDateMode Value);
  // The text's format; empty means the kind's default.
  QString Format() const { return FFormat; }
  void SetFormat(const QString& Value);
  QString EffectiveFormat() const;

  QDate Date() const { return dateTime().date(); }
  void SetDate(const QDate& Value);
  QTime Time() const { return dateTime().time(); }
  void SetTime(const QTime& Value);
  QDateTime DateTime() const { return dateTime(); }
  void SetDateTime(const QDateTime& Value);
  // Shows no date or time (an empty text) until one is set or the user
  // starts to change it; the value underneath stays.
  void Clear();
  bool IsEmpty() const { return FEmpty; }

  // The picker's window text.
  QString Text() const { return text(); }
  // Reads Text in the edit's format and takes its date (date kind) or time
  // (time kind); False and nothing changed when it is not readable.
  bool SetText(const QString& Value);

  // Kept for the forms; the picker draws no underline.
  void SetLineStyle(TBevelStyle Value) { FLineStyle = Value; }

 signals:
  // Every change of the date and time, typed or set.
  void OnChange(QObject* Sender);
  // Every key that carries a character (Return as character 13), before the
  // edit handles it; Return reaches it although the edit swallows it.
  void OnKeyPress(QObject* Sender, QChar Key);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  // The empty state: an empty text that stands for the value underneath.
  QString textFromDateTime(const QDateTime& Value) const override;
  QDateTime dateTimeFromText(const QString& Text) const override;
  QValidator::State validate(QString& Input, int& Pos) const override;
  void stepBy(int Steps) override;

 private:
  void applyFormat();
  void moveFocus(bool Next);
  // Ends the empty state and shows the value.
  void showValue();
  void clearText();

  TDateTimeKind FKind = dtkDate;
  TDTDateMode FDateMode = dmComboBox;
  QString FFormat;
  bool FEmpty = false;
};

class TMFDateTimeEdit : public TMFCustomDateTimeEdit {
  Q_OBJECT

 public:
  explicit TMFDateTimeEdit(QWidget* Parent = nullptr) : TMFCustomDateTimeEdit(Parent) {}
};
