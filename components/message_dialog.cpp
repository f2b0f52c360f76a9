/*
 * A fixed-size, translated dialog with a white headline strip, an icon, a stacked content page and
 * a row of buttons built from a button set. The page shows a plain message, a message with a check
 * box, a text input or a whole-number input. CreateMessageForm sets a form up in a fixed order.
 * RunMessageForm then grows the form to fit its texts and either takes an answer from
 * AskDialogAnswerer or runs the form modally. The Show and Input routines wrap these two steps and
 * read the results back out of the widgets. The caption store and MessageButtonAlignment are
 * process-wide state that every new form reads.
 */
#include "components/message_dialog.h"

#include "components/dialog_placement.h"
#include "components/kl_utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>

#include <algorithm>

namespace {
// A function-local static, so an unset caption (the application name is used) differs from a
// caption set to an empty text, which stays empty.
std::optional<QString>& CaptionStore() {
  static std::optional<QString> caption;
  return caption;
}

struct ButtonSpec {
  TMessageButton button;
  const char* key;
  int result;
  bool isDefault;
};

// Table order is the left-to-right button order. Among the buttons present, the first one marked
// default becomes the default, so Yes wins over OK. Help closes nothing, because its result is
// mrNone.
const ButtonSpec kButtons[] = {
    {mbYes, "BtnYes", mrYes, true},          {mbNo, "BtnNo", mrNo, false},
    {mbOK, "BtnOk", mrOk, true},             {mbCancel, "BtnCancel", mrCancel, false},
    {mbAbort, "BtnAbort", mrCancel, false},  {mbRetry, "BtnRetry", mrRetry, false},
    {mbIgnore, "BtnIgnore", mrIgnore, false}, {mbAll, "BtnAll", mrAll, false},
    {mbNoToAll, "BtnNoToAll", mrNoToAll, false}, {mbYesToAll, "BtnYesToAll", mrYesToAll, false},
    {mbHelp, "BtnHelp", mrNone, false},
};

bool Has(TMessageButtons set, TMessageButton b) { return set & MessageButtonBit(b); }

// Decides which button Escape presses. With Yes and No it is No; with Yes, No and Cancel it is
// Cancel; OK alone is its own Escape button. When several qualify, AddButton keeps the first in
// table order, so Cancel wins over Abort.
bool IsCancelButton(TMessageButton b, TMessageButtons set) {
  switch (b) {
    case mbNo: return !Has(set, mbCancel);
    case mbOK: return !Has(set, mbCancel) && !Has(set, mbAbort) && !Has(set, mbIgnore) && !Has(set, mbNoToAll);
    case mbCancel:
    case mbAbort: return true;
    default: return false;
  }
}

// Looked up by the kind's integer value 0 to 4, the same order pbIconPaint uses for its icon
// table.
const char* const kHeadlineKeys[] = {"Warning", "Error", "Information", "Confirmation", "Custom"};
}  // namespace

QString MessageDialogCaption() {
  if (CaptionStore()) return *CaptionStore();
  return QCoreApplication::applicationName();
}

void SetMessageDialogCaption(const QString& caption) { CaptionStore() = caption; }

QString DefaultHeadline(int kind) {
  TkxTranslator translator(QStringLiteral("TwKxMessage"));
  translator.Loaded();
  // A kind outside 0 to 4 falls back to the information headline instead of indexing past the
  // table.
  if (kind < 0 || kind > 4) return translator.Text(QStringLiteral("Information"));
  return translator.Text(QLatin1String(kHeadlineKeys[kind]));
}

// ------------------------------------------------------------- the form

TwKxMessage::TwKxMessage(QWidget* parent) : QDialog(parent), Translator(QStringLiteral("TwKxMessage")) {
  // Design size: the headline strip is 41 pixels high, the message area 144 and the button row 41.
  // FitContent later adds its growth to each of these fixed values.
  setFixedSize(416, 226);
  setWindowTitle(MessageDialogCaption());

  pnTop = new QWidget(this);
  pnTop->setObjectName("pnTop");
  pnTop->setGeometry(0, 0, 416, 41);
  pnTop->setAutoFillBackground(true);
  QPalette white = pnTop->palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  pnTop->setPalette(white);
  txHeadline = new QLabel(pnTop);
  txHeadline->setObjectName("txHeadline");
  txHeadline->setGeometry(8, 2, 401, 39);
  QFont bold = txHeadline->font();
  bold.setBold(true);
  txHeadline->setFont(bold);
  txHeadline->setWordWrap(true);
  txHeadline->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  pnMessage = new QWidget(this);
  pnMessage->setObjectName("pnMessage");
  pnMessage->setGeometry(0, 41, 416, 144);
  bvTopLine = new QFrame(pnMessage);
  bvTopLine->setGeometry(0, 0, 416, 2);
  bvTopLine->setFrameShape(QFrame::HLine);
  bvTopLine->setFrameShadow(QFrame::Sunken);
  bvBottomLine = new QFrame(pnMessage);
  bvBottomLine->setGeometry(0, 142, 416, 2);
  bvBottomLine->setFrameShape(QFrame::HLine);
  bvBottomLine->setFrameShadow(QFrame::Sunken);
  pbIcon = new QLabel(pnMessage);
  pbIcon->setObjectName("pbIcon");
  pbIcon->setGeometry(8, 12, 32, 32);

  nbContent = new QStackedWidget(pnMessage);
  nbContent->setObjectName("nbContent");
  nbContent->setGeometry(44, 4, 372, 137);
  // The pages are created without a parent; addWidget below makes the stack their parent and
  // owner.
  pgMessage = new QWidget;
  pgMessage->setObjectName("Meldung");
  txMessage = new QLabel(pgMessage);
  txMessage->setObjectName("txMessage");
  txMessage->setGeometry(8, 12, 353, 109);
  txMessage->setWordWrap(true);
  txMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  txMessage->setTextFormat(Qt::PlainText);
  pgParameter = new QWidget;
  pgParameter->setObjectName("Parameter");
  txParameterMessage = new QLabel(pgParameter);
  txParameterMessage->setObjectName("txParameterMessage");
  txParameterMessage->setGeometry(8, 12, 353, 45);
  txParameterMessage->setWordWrap(true);
  txParameterMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  txParameterMessage->setTextFormat(Qt::PlainText);
  txParameter = new QLabel(pgParameter);
  txParameter->setObjectName("txParameter");
  txParameter->setGeometry(8, 88, 104, 17);
  edParameter = new QLineEdit(pgParameter);
  edParameter->setObjectName("edParameter");
  edParameter->setGeometry(116, 84, 241, 21);
  txParameter->setBuddy(edParameter);
  cbParameter = new QCheckBox(pgParameter);
  cbParameter->setObjectName("cbParameter");
  cbParameter->setGeometry(8, 108, 353, 17);
  nbContent->addWidget(pgMessage);
  nbContent->addWidget(pgParameter);
  // The filter drops typed non-digits and textEdited cleans pasted text, both only on the
  // whole-number page.
  edParameter->installEventFilter(this);
  connect(edParameter, &QLineEdit::textEdited, this, &TwKxMessage::edParameterTextEdited);

  pnButtons = new QWidget(this);
  pnButtons->setObjectName("pnButtons");
  pnButtons->setGeometry(0, 185, 416, 41);

  Translator.Loaded();
  txParameter->setText(Translator.Text(QStringLiteral("txParameter")));
  // Runs last so that the headline placeholder and the centring see the finished widgets;
  // CreateMessageForm replaces the headline afterwards when it has one.
  FormCreate();
}

void TwKxMessage::FormCreate() {
  SetHeadline(QStringLiteral("Information"));
  PlaceCentred();
}

void TwKxMessage::PlaceCentred() {
  std::optional<QRect> mainFrame;
  QWidget* mainWindow = DialogMainWindow();
  // The dialog centres on the main window's frame, or, when there is no main window, only by
  // screen and work area.
  if (mainWindow && mainWindow != this) mainFrame = mainWindow->frameGeometry();
  move(CentredMessagePosition(frameGeometry().size(), mainFrame, ScreenArea(), WorkArea()));
}

void TwKxMessage::FitContent() {
  // The design's places hold seven lines of a message and three of a prompt
  // in the design's font. A longer text or a larger font moves what lies
  // under it down, and the dialog grows by what the page then needs, so no
  // line is cut and nothing covers another.
  constexpr int kPageHeight = 137, kBorder = 12;
  int bottom = 0;
  auto fitLabel = [](QLabel* label, int designHeight) {
    // A label never shrinks below its design height; heightForWidth gives the wrapped height at
    // the current width. The lambda returns the label's bottom edge.
    const int height = std::max(designHeight, label->heightForWidth(label->width()));
    label->resize(label->width(), height);
    return label->y() + height;
  };
  if (FPageKind == pkMessage) {
    bottom = fitLabel(txMessage, 109);
  } else {
    // The value row 27 pixels under the prompt, as designed (84 under 12 + 45).
    const int row = std::max(84, fitLabel(txParameterMessage, 45) + 27);
    const int fieldHeight = std::max(21, edParameter->sizeHint().height());
    edParameter->setGeometry(116, row, 241, fieldHeight);
    // Centres the label on a field taller than the designed 21 pixels: a 25-pixel field moves the
    // label 2 pixels down.
    txParameter->setGeometry(8, row + 4 + (fieldHeight - 21) / 2, 104, std::max(17, txParameter->sizeHint().height()));
    // On the check-box page the box takes the field's place; on the input pages it sits one row
    // lower, where it is hidden.
    const int boxTop = FPageKind == pkCheckBox ? row : row + 24;
    cbParameter->setGeometry(8, boxTop, 353, std::max(17, cbParameter->sizeHint().height()));
    bottom = FPageKind == pkCheckBox ? cbParameter->geometry().bottom() + 1 : edParameter->geometry().bottom() + 1;
  }
  // Growth is measured from the design page height, never from the current size, so a second call
  // gives the same figure. Example: a message that needs 150 pixels ends at 162, and 162 + 12 -
  // 137 = 37 pixels of growth, which makes the dialog 263 high.
  const int grow = std::max(0, bottom + kBorder - kPageHeight);
  // Nothing moves when the growth is unchanged, which keeps an explicit or already centred
  // position.
  if (grow == FGrown) return;
  FGrown = grow;
  nbContent->resize(372, kPageHeight + grow);
  pnMessage->resize(416, 144 + grow);
  bvBottomLine->move(0, 142 + grow);
  pnButtons->move(0, 185 + grow);
  setFixedSize(416, 226 + grow);
  // A position the caller chose is kept; otherwise the taller dialog is centred again.
  if (!ExplicitPosition) PlaceCentred();
}

void TwKxMessage::SetHeadline(const QString& text) { txHeadline->setText(text); }

void TwKxMessage::SetMessageText(const QString& text) { txMessage->setText(text); }

void TwKxMessage::SetKind(TMessageKind kind) {
  FKind = kind;
  pbIconPaint();
}

// Rebuilds the whole button row and resets the default and Escape buttons, so a second call leaves
// no old buttons behind.
void TwKxMessage::SetButtons(TMessageButtons buttons) {
  FButtons = buttons;
  qDeleteAll(FButtonList);
  FButtonList.clear();
  FDefaultButton = nullptr;
  FCancelButton = nullptr;
  for (const ButtonSpec& entry : kButtons) {
    if (!Has(buttons, entry.button)) continue;
    AddButton(Translator.Text(QLatin1String(entry.key)), entry.result, entry.isDefault,
              IsCancelButton(entry.button, buttons));
  }
  AlignButtons();
}

QPushButton* TwKxMessage::AddButton(const QString& caption, int modalResult, bool isDefault, bool isCancel) {
  auto* button = new QPushButton(caption, pnButtons);
  // Buttons are 75 by 25 pixels and placed left to right, 8 pixels apart: the third one starts at
  // 8 + 83 + 83 = 174.
  button->setGeometry(FButtonList.isEmpty() ? 8 : FButtonList.last()->x() + FButtonList.last()->width() + 8, 8, 75,
                      25);
  button->setProperty("modalResult", modalResult);
  button->setAutoDefault(true);
  // Only the first default button and the first Escape button are kept.
  if (isDefault && !FDefaultButton) {
    button->setDefault(true);
    FDefaultButton = button;
  }
  if (isCancel && !FCancelButton) FCancelButton = button;
  connect(button, &QPushButton::clicked, this, [this, modalResult] {
    // A button whose result is mrNone, such as Help, leaves the dialog open.
    if (modalResult != mrNone) done(modalResult);
  });
  button->show();
  FButtonList.append(button);
  return button;
}

void TwKxMessage::AlignButtons() {
  // Only alignment 1 right-aligns the buttons; any other value keeps the left-to-right positions
  // from AddButton.
  if (FButtonList.isEmpty() || FButtonAlignment != 1) return;
  QPushButton* last = FButtonList.last();
  // The last button ends 16 pixels inside the frame width and the others follow leftwards, 8
  // pixels apart: with a 416-pixel frame they start at 325, then 242.
  last->move(frameGeometry().width() - last->width() - 16, last->y());
  for (qsizetype i = FButtonList.size() - 2; i >= 0; --i)
    FButtonList[i]->move(FButtonList[i + 1]->x() - FButtonList[i]->width() - 8, FButtonList[i]->y());
}

void TwKxMessage::SetButtonAlignment(quint8 alignment) {
  if (alignment == FButtonAlignment) return;
  FButtonAlignment = alignment;
  AlignButtons();
}

void TwKxMessage::SetPageKind(TMessagePageKind pageKind) {
  FPageKind = pageKind;
  if (pageKind == pkMessage) {
    nbContent->setCurrentWidget(pgMessage);
  } else if (pageKind == pkCheckBox) {
    nbContent->setCurrentWidget(pgParameter);
    edParameter->hide();
    txParameter->hide();
    cbParameter->show();
    // The check box moves up into the value field's row, because that field and its label are
    // hidden.
    cbParameter->move(cbParameter->x(), edParameter->y());
  } else {
    nbContent->setCurrentWidget(pgParameter);
    edParameter->show();
    txParameter->show();
    cbParameter->hide();
  }
  // Repainted because a custom kind shows an icon only on the parameter pages.
  pbIconPaint();
}

void TwKxMessage::pbIconPaint() {
  QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                    QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
  int image = -1;
  // Kinds up to confirmation index the icon table directly; a custom kind borrows the question
  // icon on the parameter pages and has no icon on the message page.
  if (FKind <= mkConfirmation) image = FKind;
  else if (FKind == mkCustom && FPageKind != pkMessage) image = 3;
  if (image < 0) {
    pbIcon->clear();
    return;
  }
  QIcon icon = style()->standardIcon(icons[image], nullptr, this);
  QPixmap pixmap = icon.pixmap(32, 32);
  if (pixmap.isNull()) {
    // No icon theme: a drawn sign, never an empty box.
    pixmap = QPixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The colours follow the icon index; the last two icons share blue.
    const QColor colours[] = {QColor(230, 160, 0), QColor(200, 30, 30), QColor(30, 90, 200), QColor(30, 90, 200)};
    p.setBrush(colours[image]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    // Index 3 reads the string's fifth character; the other indices read the character at their
    // own position.
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString(QLatin1String("!x i?").at(image == 3 ? 4 : image)));
  }
  pbIcon->setPixmap(pixmap);
}

int TwKxMessage::EscapeResult() const {
  // Without an Escape button, the result is mrCancel.
  return FCancelButton ? FCancelButton->property("modalResult").toInt() : mrCancel;
}

// Reached when the window is closed, so closing gives the same result as the Escape button.
void TwKxMessage::reject() { done(EscapeResult()); }

void TwKxMessage::keyPressEvent(QKeyEvent* event) {
  // Escape presses the Escape button, whose click handler closes the dialog with that button's
  // result. With no such button, the key is swallowed and the dialog stays open.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (FCancelButton) FCancelButton->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

QString TwKxMessage::DigitsOnly(const QString& text) {
  QString digits;
  for (QChar c : text)
    if (c >= u'0' && c <= u'9') digits += c;
  return digits;
}

bool TwKxMessage::eventFilter(QObject* watched, QEvent* event) {
  // A typed character that is no digit is dropped on the whole-number page;
  // control keys (backspace, cursor keys, Enter) pass.
  if (watched == edParameter && event->type() == QEvent::KeyPress && FPageKind == pkInputInteger) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Characters below 32 and Ctrl combinations pass, so Ctrl+V still pastes and
    // edParameterTextEdited then cleans the pasted text. Returning true consumes the key.
    if (!text.isEmpty() && text[0].unicode() >= 32 && !(key->modifiers() & Qt::ControlModifier) &&
        DigitsOnly(text) != text)
      return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TwKxMessage::edParameterTextEdited(const QString& text) {
  // Pasted text passes the same filter as typed text.
  if (FPageKind != pkInputInteger) return;
  QString digits = DigitsOnly(text);
  if (digits == text) return;
  int cursor = edParameter->cursorPosition();
  // The cursor moves back by the number of non-digits removed before it: "12a3" with the cursor
  // after "a" becomes "123" with the cursor after "2".
  int removedBefore = int(text.left(cursor).size() - DigitsOnly(text.left(cursor)).size());
  // setText does not emit textEdited, so this handler does not run again for its own change.
  edParameter->setText(digits);
  edParameter->setCursorPosition(cursor - removedBefore);
}

// ------------------------------------------------------------ routines

std::unique_ptr<TwKxMessage> CreateMessageForm(const QString& headline, const QString& msg, TMessagePageKind pageKind,
                                               TMessageKind kind, TMessageButtons buttons, int helpContext, int x,
                                               int y) {
  // Parented to the main window for placement; the returned unique_ptr decides the form's
  // lifetime.
  auto form = std::make_unique<TwKxMessage>(DialogMainWindow());
  form->setWindowModality(Qt::ApplicationModal);
  form->Translator.Loaded();
  form->SetHelpContext(helpContext);
  form->SetKind(kind);
  // The buttons come before the alignment call, which moves only buttons already present. The page
  // kind comes after the kind, since its icon repaint reads both.
  form->SetButtons(buttons);
  form->SetMessageText(msg);
  form->SetButtonAlignment(MessageButtonAlignment);
  form->SetPageKind(pageKind);
  // Both coordinates must be non-negative for an explicit position; ExplicitPosition then stops
  // FitContent from centring the dialog again.
  if (x >= 0 && y >= 0) {
    form->move(ExplicitMessagePosition(QPoint(x, y), form->frameGeometry().size(), WorkArea()));
    form->ExplicitPosition = true;
  }
  if (!headline.isEmpty()) form->SetHeadline(headline);
  else if (int(kind) <= int(mkCustom)) form->SetHeadline(DefaultHeadline(kind));
  // Focus: the value field on the input pages, else the default button.
  if (pageKind == pkInputText || pageKind == pkInputInteger) {
    form->edParameter->setFocus();
  } else if (form->DefaultButton()) {
    form->DefaultButton()->setFocus();
  } else if (!form->ButtonList().isEmpty()) {
    form->ButtonList().first()->setFocus();
  }
  return form;
}

int RunMessageForm(TwKxMessage& form) {
  // Fitting first makes the size final before the position is recorded and before the dialog is
  // shown.
  form.FitContent();
  DialogRequest request;
  switch (form.PageKind()) {
    case pkMessage: request.Kind = TDialogKind::Message; break;
    case pkCheckBox: request.Kind = TDialogKind::MessageCheck; break;
    case pkInputText: request.Kind = TDialogKind::InputText; break;
    case pkInputInteger: request.Kind = TDialogKind::InputInteger; break;
  }
  request.Caption = form.windowTitle();
  request.Headline = form.txHeadline->text();
  request.Text = form.PageKind() == pkMessage ? form.txMessage->text() : form.txParameterMessage->text();
  request.Buttons = form.Buttons();
  for (QPushButton* b : form.ButtonList()) request.ButtonCaptions << b->text();
  request.MessageKind = form.Kind();
  if (form.PageKind() == pkCheckBox) request.FieldLabel = form.cbParameter->text();
  else if (form.PageKind() != pkMessage) request.FieldLabel = form.txParameter->text();
  request.FieldText = form.edParameter->text();
  request.Checked = form.cbParameter->isChecked();
  request.Position = form.pos();
  request.Dialog = &form;
  // When the answerer returns an answer, the dialog is never shown and its result comes from that
  // answer. The field and the check box are updated, so callers read them as they would after a
  // real run.
  if (std::optional<DialogAnswer> answer = AskDialogAnswerer(request)) {
    if (answer->FieldText)
      form.edParameter->setText(form.PageKind() == pkInputInteger ? TwKxMessage::DigitsOnly(*answer->FieldText)
                                                                  : *answer->FieldText);
    if (answer->Checked) form.cbParameter->setChecked(*answer->Checked);
    return answer->ModalResult;
  }
  // Otherwise the dialog runs modally, and exec returns the result of the button that closed it.
  return form.exec();
}

quint16 ShowMessageDlg(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                       int helpContext) {
  return ShowMessageDlgPos(headline, msg, kind, buttons, helpContext, -1, -1);
}

quint16 ShowMessageDlgPos(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                          int helpContext, int x, int y) {
  auto form = CreateMessageForm(headline, msg, pkMessage, kind, buttons, helpContext, x, y);
  return quint16(RunMessageForm(*form));
}

quint16 ShowMessageDlgCheck(const QString& headline, const QString& msg, TMessageKind kind, TMessageButtons buttons,
                            int helpContext, bool& checked) {
  auto form = CreateMessageForm(headline, msg, pkCheckBox, kind, buttons, helpContext, -1, -1);
  // The check-box page shows the parameter prompt, so the message also goes into that label.
  form->txParameterMessage->setText(msg);
  form->cbParameter->setText(QStringLiteral("Nicht mehr anzeigen"));
  form->cbParameter->setChecked(checked);
  int result = RunMessageForm(*form);
  // The box's state is handed back whichever button closed the dialog.
  checked = form->cbParameter->isChecked();
  return quint16(result);
}

namespace {
std::unique_ptr<TwKxMessage> CreateInputForm(const QString& headline, const QString& prompt,
                                             const QString& valueLabel, TMessagePageKind page, int helpContext) {
  // Input dialogs are of custom kind with OK and Cancel: OK is the default button, Cancel answers
  // Escape, and the question icon shows.
  auto form = CreateMessageForm(headline, prompt, page, mkCustom, mbsOKCancel, helpContext, -1, -1);
  form->txParameterMessage->setText(prompt);
  form->txParameter->setText(valueLabel);
  return form;
}
}  // namespace

bool InputTextDlg(const QString& headline, const QString& prompt, const QString& valueLabel, QString& value,
                  int helpContext) {
  auto form = CreateInputForm(headline, prompt, valueLabel, pkInputText, helpContext);
  form->edParameter->setText(value);
  form->edParameter->selectAll();
  // Any result other than OK leaves value unchanged.
  if (RunMessageForm(*form) != mrOk) return false;
  value = form->edParameter->text();
  return true;
}

bool InputIntegerDlg(const QString& headline, const QString& prompt, const QString& valueLabel, int& value,
                     int helpContext) {
  auto form = CreateInputForm(headline, prompt, valueLabel, pkInputInteger, helpContext);
  form->edParameter->setText(QString::number(value));
  form->edParameter->selectAll();
  if (RunMessageForm(*form) != mrOk) return false;
  int read = 0;
  // An empty field or a number above 2147483647 fails the parse; value is then kept and false
  // returned, even after OK.
  if (!TryStrToIntTrimmed(form->edParameter->text(), read)) return false;
  value = read;
  return true;
}
