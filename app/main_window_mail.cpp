// "Als E-Mail senden" of the main window: the settings file and the file
// list's selection handed to the mail logic, and the program started
// through QProcess (or the tests' hook).
#include "app/core/mail_sending.h"
#include "app/main_window.h"
#include "app/window_seams.h"
#include "components/error_box.h"

#include <QAction>
#include <QPointer>

#include <utility>

namespace {

TwNorbelPixaLumeMain::TMailStartHook& mailStartHook() {
  static TwNorbelPixaLumeMain::TMailStartHook hook;
  return hook;
}

// The hook when one is set, else the real start, whose failing end the
// window reports (xdg-email without a mail program ends with status 3).
class TWindowMailLauncher : public TMailLauncher {
 public:
  TWindowMailLauncher(TwNorbelPixaLumeMain* Window, bool SimpleEMailClient) {
    QPointer<TwNorbelPixaLumeMain> window(Window);
    FProcess.OnFailure = [window, SimpleEMailClient](const TProgramEnd& End) {
      if (window)
        window->ReportProgramFailure(QStringLiteral("E-Mail nicht angelegt"), MailProgramEndText(SimpleEMailClient, End));
    };
  }
  bool StartDetached(const QString& Program, const QStringList& Arguments) override {
    if (mailStartHook()) return mailStartHook()(Program, Arguments);
    return FProcess.StartDetached(Program, Arguments);
  }

 private:
  TProcessLauncher FProcess;
};

TMailSettings currentMailSettings(const TwNorbelPixaLumeMain& Window) {
  return Window.IniFile ? ReadMailSettings(*Window.IniFile) : TMailSettings();
}

}  // namespace

void TwNorbelPixaLumeMain::SetMailStartHook(TMailStartHook Hook) { mailStartHook() = std::move(Hook); }

QString TwNorbelPixaLumeMain::GetMailClientPath() const {
  return ::GetMailClientPath(currentMailSettings(*this), MailSendToFolderPath());
}

void TwNorbelPixaLumeMain::MailSelection() {
  RunShowingErrors([this] {
    const QStringList selected = SelectedPaths();
    if (selected.isEmpty()) return;
    const TMailSettings settings = currentMailSettings(*this);
    TWindowMailLauncher launcher(this, settings.SimpleEMailClient);
    TWaitCursor busy;
    // A damaged photo's copy is noted in the message panel, as the batch does.
    TWindowProgress messages(*this);
    ::MailSelection(selected, settings, MailTempFolder(), MailSendToFolderPath(), launcher, &busy, &messages);
  });
}
