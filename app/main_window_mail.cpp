// The main window's side of "Als E-Mail senden": the settings file, the file
// list's selection and the message panel behind the mail controller's
// interface (mail_controller.h).
#include "app/main_window.h"

#include "app/mail_controller.h"
#include "app/window_seams.h"

class TwNorbelPixaLumeMain::TMainWindowMailSeam : public TMailWindow {
 public:
  explicit TMainWindowMailSeam(TwNorbelPixaLumeMain& Window) : FWindow(Window) {}

  const TIniFile* SettingsFile() const override { return FWindow.IniFile.get(); }
  QStringList SelectedPaths() const override { return FWindow.SelectedPaths(); }
  std::unique_ptr<TWindowProgress> BeginProgress() override { return std::make_unique<TWindowProgress>(FWindow); }
  void ReportProgramFailure(const QString& Headline, const QString& Text) override {
    FWindow.ReportProgramFailure(Headline, Text);
  }

 private:
  TwNorbelPixaLumeMain& FWindow;
};

void TwNorbelPixaLumeMain::MakeMailController() {
  FMailSeam = std::make_unique<TMainWindowMailSeam>(*this);
  FMail = std::make_unique<TMailController>(*FMailSeam);
}
