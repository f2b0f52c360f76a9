// The message and input dialogs, driven with real keys, and through the seam.
#include "components/message_dialog.h"

#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/ini_file.h"
#include "tests/components/dialog_driver.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using npl_test::DriveDialog;
using npl_test::PressKey;

namespace {

// A negative sentinel, which no button result can equal.
constexpr int kOpen = -1;  // the key leaves the dialog open

// The last three fields are the expected results of Return, Escape and the window's close box.
struct ButtonCase {
  const char* name;
  TMessageButtons buttons;
  QStringList captions;
  int enter, escape, closeBox;
};

// Lets gtest print the case name in test names and failure messages instead of the struct's bytes.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ButtonSetTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonSetTest, EnterEscapeAndCloseBox) {
  const ButtonCase& c = GetParam();
  auto show = [&] { return int(ShowMessageDlg("Frage", "Weiter?", mkConfirmation, c.buttons, 0)); };
  QStringList shown;
  auto keyCase = [&](Qt::Key key, int expected) {
    // The callback receives the shown dialog. The result carries the dialog's return value and
    // whether the key left it open.
    npl_test::DrivenResult r = DriveDialog(show, [&](QDialog* d) {
      shown.clear();
      // The captions are recorded on each run but compared only after the Return run.
      for (QPushButton* b : static_cast<TwKxMessage*>(d)->ButtonList()) shown << b->text();
      PressKey(d, key);
    });
    if (expected == kOpen) {
      EXPECT_TRUE(r.leftOpen) << "key " << key;
      // A dialog the key left open ends as if closed by the close box, so the close-box result is
      // expected.
      EXPECT_EQ(r.result, c.closeBox);
    } else {
      EXPECT_FALSE(r.leftOpen) << "key " << key;
      EXPECT_EQ(r.result, expected) << "key " << key;
    }
  };
  keyCase(Qt::Key_Return, c.enter);
  EXPECT_EQ(shown, c.captions);
  keyCase(Qt::Key_Escape, c.escape);
  // close() stands in for a click on the window's close box.
  npl_test::DrivenResult closed = DriveDialog(show, [](QDialog* d) { d->close(); });
  EXPECT_FALSE(closed.leftOpen);
  EXPECT_EQ(closed.result, c.closeBox);
}

// Each parameter set is run once. The last lambda gives every instance the case's name.
INSTANTIATE_TEST_SUITE_P(
    Sets, ButtonSetTest,
    ::testing::Values(
        ButtonCase{"YesNo", mbsYesNo, {"&Ja", "&Nein"}, mrYes, mrNo, mrNo},
        ButtonCase{"OK", mbsOK, {"Ok"}, mrOk, mrOk, mrOk},
        ButtonCase{"YesNoCancel", mbsYesNoCancel, {"&Ja", "&Nein", "Abbrechen"}, mrYes, mrCancel, mrCancel},
        ButtonCase{"OKCancel", mbsOKCancel, {"Ok", "Abbrechen"}, mrOk, mrCancel, mrCancel},
        ButtonCase{"YesNoAll", mbsYesNoAll, {"&Ja", "&Nein", "Nein für alle", "Ja für alle"}, mrYes, mrNo, mrNo},
        ButtonCase{"Empty", 0, {}, kOpen, kOpen, mrCancel},
        // Abort answers 2 like Cancel; without a default the focused first button takes Enter.
        ButtonCase{"AbortRetryIgnore", 0x070, {"Abbruch", "&Wiederholen", "&Ignorieren"}, mrCancel, mrCancel, mrCancel},
        ButtonCase{"AllHelp", 0x480, {"&Alle", "&Hilfe"}, mrAll, kOpen, mrCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageDialog, HelpButtonDoesNotClose) {
  npl_test::DrivenResult r = DriveDialog([] { return int(ShowMessageDlg("", "x", mkInformation, 0x404, 0)); },
                                         [](QDialog* d) {
                                           QPushButton* help = static_cast<TwKxMessage*>(d)->ButtonList().last();
                                           QTest::mouseClick(help, Qt::LeftButton);
                                         });
  EXPECT_TRUE(r.leftOpen);
  // The Help click must leave the dialog open, so it ends through the close box.
  EXPECT_EQ(r.result, mrOk);  // closed by the close box: what Escape (OK) gives
}

// An empty headline takes the default for the kind, and an unknown kind such as 9 falls back to
// "Information". A given headline wins for every kind.
TEST(MessageDialog, HeadlinePerKindAndCaption) {
  SetMessageDialogCaption("norbelPixaLume");
  struct Case { QString headline; int kind; QString shown; };
  const Case cases[] = {
      {"", mkWarning, "Warnung"},          {"", mkError, "Fehler"},        {"", mkInformation, "Information"},
      {"", mkConfirmation, "Bestätigung"}, {"", mkCustom, "Nachricht"},    {"", 9, "Information"},
      {"Achtung", mkError, "Achtung"},     {"Achtung", mkCustom, "Achtung"},
  };
  // While the script is alive no window opens. Each request is recorded in order, and with no
  // listed answers mrOk is returned.
  TDialogScript script({}, mrOk);
  for (const Case& c : cases) ShowMessageDlg(c.headline, "Text", TMessageKind(c.kind), mbsOK);
  ASSERT_EQ(script.Requests().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const DialogRequest& r = script.Requests()[i];
    EXPECT_EQ(r.Headline, cases[i].shown) << i;
    EXPECT_EQ(r.Caption, "norbelPixaLume");
    EXPECT_EQ(r.Text, "Text");
    EXPECT_EQ(r.Kind, TDialogKind::Message);
  }
}

TEST(MessageDialog, EnglishTextsExist) {
  // English is switched on only while the form is built and reset afterwards, so later tests still
  // see German texts.
  TranslatorList().SetLanguageIndex(1);
  auto form = CreateMessageForm("", "x", pkMessage, mkConfirmation, mbsYesNoAll, 0, -1, -1);
  TranslatorList().SetLanguageIndex(0);
  QStringList captions;
  for (QPushButton* b : form->ButtonList()) captions << b->text();
  EXPECT_EQ(captions, QStringList({"&Yes", "&No", "No for all", "Yes for all"}));
  EXPECT_EQ(form->txHeadline->text(), "Confirmation");
  QString name = "unchanged";
  // An index with no language leaves the passed string unchanged.
  TkxTranslatorList::LanguageName(7, name);
  EXPECT_EQ(name, "unchanged");
  TkxTranslatorList::LanguageName(0, name);
  EXPECT_EQ(name, "Deutsch");
}

TEST(MessageDialog, ButtonsStandRightAlignedEightPixelsApart) {
  auto one = CreateMessageForm("", "x", pkMessage, mkInformation, mbsOK, 0, -1, -1);
  ASSERT_EQ(one->ButtonList().size(), 1);
  // The single button's right edge sits 16 pixels inside the 416-pixel form: x = 416 - 75 - 16 =
  // 325.
  EXPECT_EQ(one->ButtonList()[0]->geometry(), QRect(416 - 75 - 16, 8, 75, 25));
  auto four = CreateMessageForm("", "x", pkMessage, mkInformation, mbsYesNoAll, 0, -1, -1);
  const auto& b = four->ButtonList();
  ASSERT_EQ(b.size(), 4);
  EXPECT_EQ(b[3]->x(), 416 - 75 - 16);
  // The last button is the rightmost, and neighbours keep an 8-pixel gap.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b[i + 1]->x() - (b[i]->x() + b[i]->width()), 8);
}

// ------------------------------------------------------------ placement

TEST(MessageDialogPlacement, CentredOverTheMainWindowInsideTheWorkArea) {
  // The work area leaves 40 pixels at the bottom of the screen.
  const QRect screen(0, 0, 1024, 768), work(0, 0, 1024, 728);
  const QSize dlg(416, 226);
  struct Case { const char* what; std::optional<QRect> main; QPoint expected; };
  // The centre of the main window decides the position: for (100,100,800,600), x = 100 +
  // (800-416)/2 = 292 and y = 100 + (600-226)/2 = 287. The result is then clamped into the work
  // area, for example 892 becomes 1024 - 416 = 608. Without a main window the dialog is centred on
  // the whole screen: (1024-416)/2 = 304 and (768-226)/2 = 271, where the work area would have
  // given 251.
  const Case cases[] = {
      {"centred", QRect(100, 100, 800, 600), QPoint(292, 287)},
      {"right edge on the work area's", QRect(900, 100, 400, 300), QPoint(1024 - 416, 137)},
      {"bottom edge on the work area's", QRect(100, 600, 400, 300), QPoint(92, 728 - 226)},
      {"left of and above the origin", QRect(-500, -400, 300, 200), QPoint(0, 0)},
      {"halves truncate toward zero", QRect(10, 10, 415, 225), QPoint(10, 10)},
      {"no main window: over the screen", std::nullopt, QPoint(304, 271)},
  };
  for (const Case& c : cases) EXPECT_EQ(CentredMessagePosition(dlg, c.main, screen, work), c.expected) << c.what;
  // A requested point that would push the dialog out of the work area is clamped back to 608, 502.
  // A point that fits is kept.
  EXPECT_EQ(ExplicitMessagePosition(QPoint(700, 600), dlg, work), QPoint(608, 502));
  EXPECT_EQ(ExplicitMessagePosition(QPoint(5, 7), dlg, work), QPoint(5, 7));
}

TEST(MessageDialogPlacement, FormIsPlacedWhenCreated) {
  // The forms below see this work area and screen instead of the real ones.
  TScopedWorkArea area(QRect(0, 0, 1024, 728), QRect(0, 0, 1024, 768));
  QWidget main;
  main.setGeometry(900, 500, 400, 300);
  SetDialogMainWindow(&main);
  auto centred = CreateMessageForm("", "x", pkMessage, mkInformation, mbsOK, 0, -1, -1);
  // x = 900 + (400-416)/2 = 892 and y = 500 + 37 = 537 are clamped to 608 and 502.
  EXPECT_EQ(centred->pos(), QPoint(1024 - 416, 728 - 226));
  auto placed = CreateMessageForm("", "x", pkMessage, mkInformation, mbsOK, 0, 20, 30);
  EXPECT_EQ(placed->pos(), QPoint(20, 30));
  // With only one coordinate given, the form is centred as if neither were given.
  auto halfGiven = CreateMessageForm("", "x", pkMessage, mkInformation, mbsOK, 0, -1, 30);
  EXPECT_EQ(halfGiven->pos(), centred->pos());
  // The main window is cleared so later tests do not centre over this destroyed widget.
  SetDialogMainWindow(nullptr);
}

// ------------------------------------------------------------ input dialogs

TEST(InputIntegerDlg, TypedKeys) {
  // Every case starts from the value 5. It gives the edit action, the key that ends the dialog,
  // and the expected return value and final number.
  struct Case { const char* what; std::function<void(QLineEdit*)> edit; Qt::Key end; bool ok; int value; };
  const Case cases[] = {
      {"blanks around the number are dropped", [](QLineEdit* e) { e->selectAll(); QTest::keyClicks(e, "  42 "); },
       Qt::Key_Return, true, 42},
      {"letters are dropped", [](QLineEdit* e) { e->selectAll(); QTest::keyClicks(e, "4a-2"); }, Qt::Key_Return,
       true, 42},
      {"an emptied field is no number", [](QLineEdit* e) { e->selectAll(); QTest::keyClick(e, Qt::Key_Backspace); },
       Qt::Key_Return, false, 5},
      {"too large a number", [](QLineEdit* e) { e->selectAll(); QTest::keyClicks(e, "99999999999"); },
       Qt::Key_Return, false, 5},
      {"escape keeps the value", [](QLineEdit* e) { QTest::keyClicks(e, "7"); }, Qt::Key_Escape, false, 5},
      {"pasted text is filtered too",
       [](QLineEdit* e) {
         QApplication::clipboard()->setText(" 4x2 ");
         e->selectAll();
         e->paste();
       },
       Qt::Key_Return, true, 42},
  };
  for (const Case& c : cases) {
    int value = 5;
    QString preset;
    bool ok = false;
    DriveDialog([&] { ok = InputIntegerDlg("Nummer", "Startwert?", "&Zahl:", value); return 0; },
                [&](QDialog* d) {
                  QLineEdit* e = static_cast<TwKxMessage*>(d)->edParameter;
                  preset = e->text();
                  c.edit(e);
                  PressKey(d, c.end);
                });
    // The field opens showing the current value.
    EXPECT_EQ(preset, "5") << c.what;
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
}

TEST(InputTextDlg, TypedTextAndEscape) {
  QString value = "alt";
  bool ok = false;
  DriveDialog([&] { ok = InputTextDlg("", "Neuer Name?", "&Name:", value); return 0; },
              [](QDialog* d) {
                auto* m = static_cast<TwKxMessage*>(d);
                EXPECT_EQ(m->txHeadline->text(), "Nachricht");
                EXPECT_EQ(m->txParameterMessage->text(), "Neuer Name?");
                EXPECT_EQ(m->txParameter->text(), "&Name:");
                EXPECT_EQ(QApplication::focusWidget(), m->edParameter);
                QTest::keyClicks(m->edParameter, "neu 1");  // replaces the selected preset
                PressKey(d, Qt::Key_Return);
              });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "neu 1");
  // Escape returns false and leaves the value as the first run set it.
  DriveDialog([&] { ok = InputTextDlg("", "Neuer Name?", "&Name:", value); return 0; },
              [](QDialog* d) { QTest::keyClicks(static_cast<TwKxMessage*>(d)->edParameter, "x"); PressKey(d, Qt::Key_Escape); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(value, "neu 1");
}

// The check box state must be written back whether the dialog ends with OK or with Cancel.
TEST(ShowMessageDlgCheck, BoxStateIsWrittenBackWhicheverButtonEnds) {
  struct Case { TMessageButtons buttons; Qt::Key end; int result; };
  for (const Case& c : {Case{mbsOK, Qt::Key_Return, mrOk}, Case{mbsOKCancel, Qt::Key_Escape, mrCancel}}) {
    bool checked = false;
    npl_test::DrivenResult r = DriveDialog(
        [&] { return int(ShowMessageDlgCheck("", "Hinweis", mkInformation, c.buttons, 0, checked)); },
        [&](QDialog* d) {
          auto* m = static_cast<TwKxMessage*>(d);
          EXPECT_EQ(m->cbParameter->text(), "Nicht mehr anzeigen");
          EXPECT_EQ(m->cbParameter->y(), m->edParameter->y());
          EXPECT_TRUE(m->cbParameter->isVisibleTo(m));
          EXPECT_FALSE(m->edParameter->isVisibleTo(m));
          // The click lands near the left edge at half height, on the box itself rather than its
          // caption.
          QTest::mouseClick(m->cbParameter, Qt::LeftButton, {}, QPoint(6, m->cbParameter->height() / 2));
          PressKey(d, c.end);
        });
    EXPECT_EQ(r.result, c.result);
    EXPECT_TRUE(checked);
  }
}

// ------------------------------------------------------------ the seam

TEST(DialogSeam, AnswersInputDialogsWithoutAWindow) {
  // Answers are used in order. " 4 2 " passes the digit filter as 42, and an empty field returns
  // false. Cancel returns false even with a valid "9", leaving 42.
  TDialogScript script({DialogAnswer{mrOk, QString(" 4 2 "), std::nullopt}, DialogAnswer{mrOk, QString(""), std::nullopt},
                        DialogAnswer{mrCancel, QString("9"), std::nullopt}, DialogAnswer{mrOk, QString("Neu"), std::nullopt},
                        DialogAnswer{mrOk, std::nullopt, true}});
  int value = 5;
  EXPECT_TRUE(InputIntegerDlg("", "Zahl?", "&Wert:", value));
  EXPECT_EQ(value, 42);  // the answer passes the digit filter
  EXPECT_FALSE(InputIntegerDlg("", "Zahl?", "&Wert:", value));
  EXPECT_FALSE(InputIntegerDlg("", "Zahl?", "&Wert:", value));
  EXPECT_EQ(value, 42);
  QString text = "Alt";
  EXPECT_TRUE(InputTextDlg("Umbenennen", "Name?", "&Name:", text));
  EXPECT_EQ(text, "Neu");
  bool checked = false;
  EXPECT_EQ(ShowMessageDlgCheck("", "Hinweis", mkInformation, mbsOK, 0, checked), mrOk);
  EXPECT_TRUE(checked);

  const auto& r = script.Requests();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0].Kind, TDialogKind::InputInteger);
  // The request carries the field text the dialog would have preset, the value before any answer.
  EXPECT_EQ(r[0].FieldText, "5");
  EXPECT_EQ(r[0].FieldLabel, "&Wert:");
  EXPECT_EQ(r[0].Text, "Zahl?");
  EXPECT_EQ(r[0].ButtonCaptions, QStringList({"Ok", "Abbrechen"}));
  EXPECT_EQ(r[3].Kind, TDialogKind::InputText);
  EXPECT_EQ(r[3].Headline, "Umbenennen");
  EXPECT_EQ(r[4].Kind, TDialogKind::MessageCheck);
  EXPECT_EQ(r[4].FieldLabel, "Nicht mehr anzeigen");
}

// Guards nest: the inner answerer overrides the outer one until it is destroyed, then the outer
// one answers again.
TEST(DialogSeam, GuardRestoresThePreviousAnswerer) {
  EXPECT_FALSE(HasDialogAnswerer());
  {
    TScopedDialogAnswerer outer([](const DialogRequest&) { return DialogAnswer{mrYes}; });
    {
      TScopedDialogAnswerer inner([](const DialogRequest&) { return DialogAnswer{mrNo}; });
      EXPECT_EQ(ShowMessageDlg("", "?", mkConfirmation, mbsYesNo), mrNo);
    }
    EXPECT_EQ(ShowMessageDlg("", "?", mkConfirmation, mbsYesNo), mrYes);
  }
  EXPECT_FALSE(HasDialogAnswerer());
}

TEST(ErrorBox, ShowsTheMessageCaptionedByTheProgram) {
  SetMessageDialogCaption("norbelPixaLume");
  TDialogScript script({}, mrOk);
  // A thrown write error is caught, shown as one error box, and reported as false.
  EXPECT_FALSE(RunShowingErrors([] {
    TkxIniFile ini("/no/such/folder/x.ini");
    ini.WriteString("S", "k", "v");
  }));
  // A body that throws nothing returns true and shows no dialog.
  EXPECT_TRUE(RunShowingErrors([] {}));
  ASSERT_EQ(script.Requests().size(), 1u);
  const DialogRequest& r = script.Requests()[0];
  EXPECT_EQ(r.Kind, TDialogKind::ErrorBox);
  EXPECT_EQ(r.Caption, "norbelPixaLume");
  EXPECT_EQ(r.Text, "nach /no/such/folder/x.ini kann nicht geschrieben werden");
  EXPECT_EQ(r.MessageKind, mkError);
}

}  // namespace
