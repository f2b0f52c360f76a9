/*
 * Keeps two process-wide hooks, a dialog answerer and a URL opener, each a std::function held in a
 * function-local static. The scoped classes swap a hook in on construction and move the previous
 * one back on destruction, so scopes have to end in reverse order of creation. OpenUrl hands the
 * address to the opener when one is set. Otherwise it starts xdg-open and turns a failure into a
 * warning dialog.
 */
#include "components/dialog_seam.h"

#include "components/message_dialog.h"
#include "platform/launch/program_start.h"

namespace {
DialogAnswerer& Answerer() {
  static DialogAnswerer answerer;
  return answerer;
}
std::function<void(const QUrl&)>& UrlOpener() {
  static std::function<void(const QUrl&)> opener;
  return opener;
}
}  // namespace

void SetDialogAnswerer(DialogAnswerer answerer) { Answerer() = std::move(answerer); }

bool HasDialogAnswerer() { return bool(Answerer()); }

std::optional<DialogAnswer> AskDialogAnswerer(const DialogRequest& request) {
  if (!Answerer()) return std::nullopt;
  // Calling a copy keeps the function alive even if the call installs another answerer or ends a
  // scope.
  DialogAnswerer current = Answerer();  // the answerer may replace itself
  return current(request);
}

TScopedDialogAnswerer::TScopedDialogAnswerer(DialogAnswerer answerer) : FPrevious(Answerer()) {
  Answerer() = std::move(answerer);
}

TScopedDialogAnswerer::~TScopedDialogAnswerer() { Answerer() = std::move(FPrevious); }

// FGuard is declared last, so it is built after the answers and fallback it reads and destroyed
// first, which puts the previous answerer back before the vectors go. Example: with two answers,
// the third and every later dialog gets FFallback with no field text and no check state.
TDialogScript::TDialogScript(std::vector<DialogAnswer> answers, int fallbackResult)
    : FAnswers(std::move(answers)), FFallback(fallbackResult), FGuard([this](const DialogRequest& r) {
        DialogRequest copy = r;
        // The prepared dialog lives only during the call, so a stored pointer would outlive it.
        copy.Dialog = nullptr;
        FRequests.push_back(copy);
        if (FNext < FAnswers.size()) return FAnswers[FNext++];
        return DialogAnswer{FFallback, std::nullopt, std::nullopt};
      }) {}

void OpenUrl(const QUrl& url) {
  if (UrlOpener()) {
    UrlOpener()(url);
    return;
  }
  // Through xdg-open, watched: without a browser or mail program it ends
  // with status 3 and would otherwise do nothing visible.
  const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
  const QString argument = url.isLocalFile() ? address : url.toString(QUrl::FullyEncoded);
  auto say = [address, scheme = url.scheme()](const QString& why) {
    QString whatToSetUp;
    if (scheme == QLatin1String("mailto"))
      whatToSetUp = QStringLiteral("ein Standard-Mailprogramm");
    else if (scheme == QLatin1String("file"))
      whatToSetUp = QStringLiteral("einen Dateimanager");
    else
      whatToSetUp = QStringLiteral("einen Standard-Webbrowser");
    ShowMessageDlg(QStringLiteral("Adresse nicht geöffnet"),
                   QStringLiteral("%1 konnte nicht geöffnet werden: %2. Richten Sie in den Einstellungen des "
                                  "Desktops %3 ein.")
                       .arg(address, why, whatToSetUp),
                   mkWarning, mbsOK, 0);
  };
  QString error;
  // The end the callback receives is described in the warning, and a known meaning of the
  // xdg-utils exit code is added in brackets.
  const bool started = StartWatchedProgram(QStringLiteral("xdg-open"), {argument}, [say](const TProgramEnd& end) {
    QString why = QStringLiteral("xdg-open ") + ProgramEndText(end);
    const QString meaning = XdgUtilsExitMeaning(end.Program, end.ExitCode);
    if (!meaning.isEmpty()) why += QStringLiteral(" (") + meaning + QStringLiteral(")");
    say(why);
  }, &error);
  // Reached when the process cannot start at all; the reason comes back through the error string
  // passed by address.
  if (!started)
    say(QStringLiteral("xdg-open ließ sich nicht starten (%1; es gehört zum Paket xdg-utils)").arg(error));
}

TScopedUrlOpener::TScopedUrlOpener(std::function<void(const QUrl&)> opener) : FPrevious(UrlOpener()) {
  UrlOpener() = std::move(opener);
}

TScopedUrlOpener::~TScopedUrlOpener() { UrlOpener() = std::move(FPrevious); }
