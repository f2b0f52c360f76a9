/*
 * Carries out the main window's mail command: the mail settings are read from the window's
 * settings file at each call, a launcher is built around them, and the selection goes to the mail
 * logic together with that launcher. A hook stored for the whole process, when set, takes the
 * place of the real program start. The launcher reports a failing end of the mail program to the
 * window only while the controller still exists. Errors surface through RunShowingErrors.
 */
#include "app/mail_controller.h"

#include "app/core/mail_sending.h"
#include "app/window_seams.h"
#include "components/ini_file.h"
#include "components/error_box.h"

#include <QAction>
#include <QPointer>

#include <utility>

namespace {

TMailController::TMailStartHook& mailStartHook() {
  // A function-local static, so every launcher sees the same hook; an empty hook means the real
  // start.
  static TMailController::TMailStartHook hook;
  return hook;
}

// The hook when one is set, else the real start, whose failing end the
// window reports (xdg-email without a mail program ends with status 3),
// as long as the window is there.
class TWindowMailLauncher : public TMailLauncher {
 public:
  TWindowMailLauncher(TMailController* Controller, TMailWindow& Window, bool SimpleEMailClient) {
    QPointer<TMailController> controller(Controller);
    TMailWindow* window = &Window;
    // The program may end after MailSelection has returned; the QPointer is null once the
    // controller is destroyed, and then nothing is reported.
    FProcess.OnFailure = [controller, window, SimpleEMailClient](const TProgramEnd& End) {
      if (controller)
        window->ReportProgramFailure(QStringLiteral("E-Mail nicht angelegt"),
                                     MailProgramEndText(SimpleEMailClient, End));
    };
  }
  bool StartDetached(const QString& Program, const QStringList& Arguments) override {
    // With a hook set, FProcess never starts, so its OnFailure never fires.
    if (mailStartHook()) return mailStartHook()(Program, Arguments);
    return FProcess.StartDetached(Program, Arguments);
  }

 private:
  TProcessLauncher FProcess;
};

TMailSettings currentMailSettings(const TMailWindow& Window) {
  const TIniFile* ini = Window.SettingsFile();
  // Without a settings file the default settings apply.
  return ini ? ReadMailSettings(*ini) : TMailSettings();
}

}  // namespace

TMailController::TMailController(TMailWindow& Window, QObject* Parent) : QObject(Parent), FWindow(Window) {}

void TMailController::CreateActions(const TActionMaker& Make) {
  acMailFiles =
      Make("acMailFiles", QStringLiteral("Als E-&Mail senden"), QStringLiteral("Ctrl+M"),
           QStringLiteral("Versendet die markierten Dateien per E-Mail mit dem voreingestellten Mailprogramm"),
           QStringLiteral("mail-send"), [this] { acMailFilesExecute(); });
  acMailFiles->setIconText(QStringLiteral("Mail"));
}

void TMailController::SetMailStartHook(TMailStartHook Hook) { mailStartHook() = std::move(Hook); }

QString TMailController::GetMailClientPath() const {
  return ::GetMailClientPath(currentMailSettings(FWindow), MailSendToFolderPath());
}

void TMailController::MailSelection() {
  RunShowingErrors([this] {
    const QStringList selected = FWindow.SelectedPaths();
    // An empty selection starts nothing and opens no message panel.
    if (selected.isEmpty()) return;
    const TMailSettings settings = currentMailSettings(FWindow);
    TWindowMailLauncher launcher(this, FWindow, settings.SimpleEMailClient);
    TWaitCursor busy;
    // A damaged photo's copy is noted in the message panel, as the batch does.
    std::unique_ptr<TWindowProgress> messages = FWindow.BeginProgress();
    ::MailSelection(selected, settings, MailTempFolder(), MailSendToFolderPath(), launcher, &busy, messages.get());
  });
}
