// The fixture of the window tests: a fresh account of its own. HOME, the
// configuration, data and cache folders and TMPDIR all point into a new
// temporary folder holding Pictures, bin and tmp, and the program is taken to
// live at <home>/bin/kxpxlum, so that its settings file is IniPath,
// <home>/.config/norbel/kxpxlum.ini. A fixture derived from it calls
// ASSERT_NO_FATAL_FAILURE(SandboxHomeTest::SetUp()) first; the environment
// before it comes back when the test object goes, after the derived
// fixture's TearDown, so the windows a fixture keeps are gone by then.
#pragma once
#include "app/main_window.h"
#include "tests/app/main_window_parts.h"
#include "components/ini_file.h"
#include "platform/shell/shell_file_list.h"
#include "platform/shell/shell_folder_tree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

class SandboxHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    Home = QDir(FDir.path()).canonicalPath();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"})
      FSaved.emplace_back(name, qgetenv(name));
    qputenv("HOME", QFile::encodeName(Home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(Home + "/.cache"));
    qputenv("TMPDIR", QFile::encodeName(MakeFolder("tmp")));
    MakeFolder("Pictures");
    MakeFolder("bin");
    FPaths = std::make_unique<TkxIniPathOverride>(Home + "/bin/kxpxlum", Home + "/.config");
    IniPath = Home + "/.config/norbel/kxpxlum.ini";
  }

  ~SandboxHomeTest() override {
    FPaths.reset();
    // By bytes: QTemporaryDir leaves names that are no UTF-8 behind.
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(FDir.path()).toStdString(), ignored);
    for (auto& [name, value] : FSaved) {
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }

  // Makes the folder (and its parents) below the home; its full path.
  QString MakeFolder(const QString& relative) const {
    QDir(Home).mkpath(relative);
    return Home + "/" + relative;
  }

  // Writes the program's settings file as a user left it.
  void WriteIni(const QByteArray& text) const {
    MakeFolder(".config/norbel");
    QFile f(IniPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }

  // The program's window shown and active, then browsed to folder, as a
  // user finds it after starting the program there.
  static std::unique_ptr<TwNorbelPixaLumeMain> OpenWindowOn(const QString& folder) {
    auto window = std::make_unique<TwNorbelPixaLumeMain>();
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_TRUE(Parts(*window).tvFolders->browseTo(folder)) << folder.toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(Parts(*window).lvFiles->folder(), folder);
    return window;
  }

  QString Home, IniPath;

 private:
  QTemporaryDir FDir;
  std::vector<std::pair<const char*, QByteArray>> FSaved;
  std::unique_ptr<TkxIniPathOverride> FPaths;
};
