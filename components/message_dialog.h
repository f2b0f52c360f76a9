// The message dialog through which every question, warning, notice and one-line
// query of the program goes, and the routines that build, show and free it.
//
// Keys: Enter presses the default button (Yes or OK; a focused button takes
// Enter itself), Escape the cancel button (Cancel or Abort, else No, else OK;
// nothing when the set has none of them). The close box returns what Escape
// returns, and 2 when the set has no cancel button, so closing a question
// never counts as going on. Help (result 0) does not close the dialog.
//
// Every routine runs through the dialog seam (dialog_seam.h), so tests answer
// them without a window.
#pragma once

#include "components/dialog_seam.h"
#include "components/message_kinds.h"
#include "components/translator.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;


enum TMessagePageKind : quint8 { pkMessage = 0, pkInputText = 1, pkInputInteger = 2, pkCheckBox = 3 };

// The caption of every library dialog; the program's name once the project
// information is loaded, the application name before.
QString MessageDialogCaption();
void SetMessageDialogCaption(const QString& caption);
// 1: buttons right-aligned.
inline constexpr quint8 MessageButtonAlignment = 1;

// The default headline of a kind in the current language ("Warnung", "Fehler",
// "Information", "Bestätigung", "Nachricht"); "Information" outside 0 to 4.
QString DefaultHeadline(int kind);

class TwKxMessage : public QDialog {
  Q_OBJECT

 public:
  explicit TwKxMessage(QWidget* parent = nullptr);

  void SetHeadline(const QString& text);
  void SetMessageText(const QString& text);
  void SetKind(TMessageKind kind);
  void SetButtons(TMessageButtons buttons);
  QPushButton* AddButton(const QString& caption, int modalResult, bool isDefault, bool isCancel);
  void AlignButtons();
  void SetButtonAlignment(quint8 alignment);
  void SetPageKind(TMessagePageKind pageKind);

  TMessageButtons Buttons() const { return FButtons; }
  TMessageKind Kind() const { return FKind; }
  TMessagePageKind PageKind() const { return FPageKind; }
  const QList<QPushButton*>& ButtonList() const { return FButtonList; }
  QPushButton* DefaultButton() const { return FDefaultButton; }
  QPushButton* CancelButton() const { return FCancelButton; }
  // What Escape and the close box return.
  int EscapeResult() const;
  // Gives the texts of the shown page their whole height, the controls under
  // them their places below and the dialog the height that then needs;
  // before it is shown, once its texts are set.
  void FitContent();
  // Placed where the caller asked, not centred again when it grows.
  bool ExplicitPosition = false;
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int helpContext) { FHelpContext = helpContext; }

  // The form's controls.
  QWidget* pnTop;
  QLabel* txHeadline;
  QWidget* pnMessage;
  QFrame* bvTopLine;
  QFrame* bvBottomLine;
  QLabel* pbIcon;
  QStackedWidget* nbContent;
  QWidget* pgMessage;    // page "Meldung"
  QWidget* pgParameter;  // page "Parameter"
  QLabel* txMessage;
  QLabel* txParameterMessage;
  QLabel* txParameter;
  QLineEdit* edParameter;
  QCheckBox* cbParameter;
  QWidget* pnButtons;
  TkxTranslator Translator;

  // Keeps only the digits of a text, as the whole-number page does with what
  // is typed or pasted.
  static QString DigitsOnly(const QString& text);

 public slots:
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void PlaceCentred();
  void pbIconPaint();
  void edParameterTextEdited(const QString& text);

  TMessageButtons FButtons = 0;
  TMessageKind FKind = mkInformation;
  TMessagePageKind FPageKind = pkMessage;
  quint8 FButtonAlignment = 0;
  QList<QPushButton*> FButtonList;
  QPushButton* FDefaultButton = nullptr;
  QPushButton* FCancelButton = nullptr;
  int FHelpContext = 0;
  int FGrown = 0;  // pixels the page grew beyond its design height
};

// A prepared, not yet shown dialog, placed centred over the main window (or at
// x, y when both are 0 or more), kept inside the work area.
std::unique_ptr<TwKxMessage> CreateMessageForm(const QString& headline, const QString& msg, TMessagePageKind pageKind,
                                               TMessageKind kind, TMessageButtons buttons, int helpContext, int x,
                                               int y);

// Shows a prepared dialog through the dialog seam and returns its modal result.
int RunMessageForm(TwKxMessage& form);

quint16 ShowMessageDlg(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                       int helpContext = 0);
quint16 ShowMessageDlgPos(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                          int helpContext, int x, int y);
// With the check box "Nicht mehr anzeigen"; checked is shown and written back
// whichever button ended the dialog.
quint16 ShowMessageDlgCheck(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                            int helpContext, bool& checked);
// True when the dialog ended with OK; only then value is replaced.
bool InputTextDlg(const QString& headline, const QString& prompt, const QString& valueLabel, QString& value,
                  int helpContext = 0);
// True when the dialog ended with OK and the field holds a whole number; only
// then value is replaced. The field takes digits only, typed or pasted.
bool InputIntegerDlg(const QString& headline, const QString& prompt, const QString& valueLabel, int& value,
                     int helpContext = 0);
