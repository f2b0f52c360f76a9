// Program start of norbelPixaLume.
#include "app/application.h"
#include "app/db_edit.h"
#include "app/dia_show.h"
#include "app/foto_effects.h"
#include "app/main_window.h"
#include "app/options_dialog.h"
#include "base/file_name_text.h"
#include "components/translator.h"
#include "platform/shell/image_library_thumbnail_decoder.h"

#include "imaging/core/library.h"
#include "imaging/qt/imaging_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {
// Without a desktop that names one, the freedesktop icons come from Adwaita.
void ChooseIconTheme() {
  const QString theme = QIcon::themeName();
  if ((theme.isEmpty() || theme == QLatin1String("hicolor")) && QFileInfo(QStringLiteral("/usr/share/icons/Adwaita")).isDir())
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}
// The arguments Qt left, by their bytes: arguments() reads a name that is
// no UTF-8 as text that names nothing.
QStringList ProgramArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << FileNameText(argv[i]);
  return arguments;
}

QString CurrentFolder() {
  char* folder = ::getcwd(nullptr, 0);
  const QString text = folder ? FileNameText(folder) : QDir::currentPath();
  std::free(folder);
  return text;
}
}  // namespace

int ProgramMain(int argc, char** argv) {
  TPixaLumeApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("norbelPixaLume"));
  // Only the main window's closing ends the run.
  QApplication::setQuitOnLastWindowClosed(false);
  ChooseIconTheme();
  // The program speaks German; so do Qt's dialogs, buttons and menus.
  InstallGermanQtTranslations();
  InstallImagingQtHooks();
  // The file list's thumbnails of every registered format come from the image library.
  InstallThumbnailDecoder();

  int result = 0;
  {
    auto main = std::make_unique<TwNorbelPixaLumeMain>();
    wNorbelPixaLumeMain = main.get();
    // Each of the others reaches the main window through its host, and the
    // main window reaches it through what it is handed here.
    auto diaShow = std::make_unique<TwDiaShow>(&main->ViewerHost());
    main->SetViewer(diaShow.get());
    auto dbEdit = std::make_unique<TwDbEdit>(&main->CatalogueEditorHost());
    main->SetCatalogueEditor(dbEdit.get());
    auto settings = std::make_unique<TwNorbelPixaLumeSettings>(&main->OptionsHost());
    main->SetOptionsDialog(settings.get());
    auto effects = std::make_unique<TwFotoEffects>(&main->EffectsHost());
    main->SetEffectsDialog(effects.get());

    main->OpenCommandLine(ProgramArguments(argc, argv), CurrentFolder());
    main->show();
    result = app.exec();

    // Reverse order of creation; the main window, whose settings file the
    // others still use, goes last.
    effects.reset();
    settings.reset();
    dbEdit.reset();
    diaShow.reset();
    main.reset();
    wNorbelPixaLumeMain = nullptr;
  }
  DzImageLibraryShutdown();
  return result;
}

int main(int argc, char** argv) { return ProgramMain(argc, argv); }
