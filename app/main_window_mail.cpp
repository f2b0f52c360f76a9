// "Als E-Mail senden" of the main window: the settings file and the file
// list's selection handed to the mail logic, and the program started
// through QProcess (or the tests' hook).
#include "core/mail_sending.h"
#include "error_box.h"
#include "main_window.h"
#include "window_seams.h"

#include <QAction>

#include <utility>

namespace {

TwNorbelPixaLumeMain::TMailStartHook& mailStartHook() {
  static TwNorbelPixaLumeMain::TMailStartHook hook;
  return hook;
}

// The hook when one is set, else the real start.
class TWindowMailLauncher : public TMailLauncher {
 public:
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
    TWindowMailLauncher launcher;
    TWaitCursor busy;
    ::MailSelection(selected, currentMailSettings(*this), MailTempFolder(), MailSendToFolderPath(), launcher, &busy);
  });
}
