// The dialog seam: every dialog of this library (message, check-box and input
// dialogs, the error box, the about boxes) runs through AskDialogAnswerer
// before it is shown. When a test has installed an answerer, the answerer sees
// the prepared dialog's texts and buttons and returns the result; the dialog is
// then never shown and no event loop runs. Without an answerer the real dialog
// runs modally.
//
//   TScopedDialogAnswerer answer([&](const DialogRequest& r) {
//     EXPECT_EQ(r.Headline, "Warnung");           // what the user would see
//     return DialogAnswer{mrYes};                 // the button the "user" pressed
//   });
//   EXPECT_EQ(ShowMessageDlg("", "Weiter?", mkWarning, mbsYesNo, 0), mrYes);
//
// For input dialogs the answer may carry FieldText (it passes the same filter
// as typed or pasted text), for the check-box dialog Checked; when left empty
// the field or box keeps its preset. TDialogScript answers a row of dialogs
// in turn and keeps copies of the requests.
//
// Links in the about boxes open through OpenUrl, which a test can redirect with
// TScopedUrlOpener so that no browser starts.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "components/message_kinds.h"  // mrYes, mrNo ... (the answers)

#include <functional>
#include <optional>
#include <vector>

class QDialog;


// FileOpen and FileSave: the open and save dialogs; Dialog is the prepared
// QFileDialog, FieldText the name preset and the answer's FieldText the name
// the "user" confirmed (left out, the preset is confirmed).
enum class TDialogKind { Message, MessageCheck, InputText, InputInteger, ErrorBox, About, FileOpen, FileSave };

struct DialogRequest {
  TDialogKind Kind = TDialogKind::Message;
  QString Caption;             // window caption
  QString Headline;            // headline band; about box: the program name shown
  QString Text;                // message text or prompt; error box: the message; about box: the version line
  quint16 Buttons = 0;         // the TMessageButtons set (error box: OK)
  QStringList ButtonCaptions;  // the buttons left to right as shown
  int MessageKind = -1;        // TMessageKind of message and input dialogs, else -1
  QString FieldLabel;          // input dialogs: the value label; check-box dialog: the box's caption
  QString FieldText;           // input dialogs: the field as preset
  bool Checked = false;        // check-box dialog: the box as preset
  QPoint Position;             // the dialog's top left where it was placed
  QDialog* Dialog = nullptr;   // the prepared dialog (alive during the call), nullptr for the error box
};

struct DialogAnswer {
  DialogAnswer(int modalResult = mrCancel, std::optional<QString> fieldText = std::nullopt,
               std::optional<bool> checked = std::nullopt)
      : ModalResult(modalResult), FieldText(std::move(fieldText)), Checked(checked) {}
  int ModalResult;
  std::optional<QString> FieldText;
  std::optional<bool> Checked;
};

using DialogAnswerer = std::function<DialogAnswer(const DialogRequest&)>;

// Installs the answerer (an empty function removes it).
void SetDialogAnswerer(DialogAnswerer answerer);
bool HasDialogAnswerer();
// The answer of the installed answerer, or nothing when the dialog must run for real.
std::optional<DialogAnswer> AskDialogAnswerer(const DialogRequest& request);

// Installs an answerer while alive and puts the previous one back.
class TScopedDialogAnswerer {
 public:
  explicit TScopedDialogAnswerer(DialogAnswerer answerer);
  ~TScopedDialogAnswerer();
  TScopedDialogAnswerer(const TScopedDialogAnswerer&) = delete;
  TScopedDialogAnswerer& operator=(const TScopedDialogAnswerer&) = delete;

 private:
  DialogAnswerer FPrevious;
};

// Answers the dialogs in turn from the given answers (afterwards with
// FallbackResult) and records every request (Dialog set to nullptr).
class TDialogScript {
 public:
  explicit TDialogScript(std::vector<DialogAnswer> answers = {}, int fallbackResult = mrCancel);
  const std::vector<DialogRequest>& Requests() const { return FRequests; }

 private:
  std::vector<DialogAnswer> FAnswers;
  std::size_t FNext = 0;
  int FFallback;
  std::vector<DialogRequest> FRequests;
  TScopedDialogAnswerer FGuard;
};

// Opens an address (or a local file or folder) in the user's browser, mail
// program or file manager through xdg-open; when that cannot start or ends
// in failure (no such program set up), a German warning names the address
// and what to set up.
void OpenUrl(const QUrl& url);

// Sends OpenUrl's addresses to opener while alive.
class TScopedUrlOpener {
 public:
  explicit TScopedUrlOpener(std::function<void(const QUrl&)> opener);
  ~TScopedUrlOpener();
  TScopedUrlOpener(const TScopedUrlOpener&) = delete;
  TScopedUrlOpener& operator=(const TScopedUrlOpener&) = delete;

 private:
  std::function<void(const QUrl&)> FPrevious;
};
