/*
 * Checks how the settings store reads and writes the main settings, using an INI file in a
 * temporary folder. Each test builds a TkxIniFile on IniPath(), sometimes seeds it first with
 * WriteFile, then calls ReadMainSettings, WriteMainSettings, WritePlacement or the toolbar
 * functions and looks at the TMainSettings result or the file. The fixture's QTemporaryDir is new
 * for every test, so no file is carried from one test to the next. Together the tests fix the
 * defaults, the number tables for target mode and view style, how list sections are renumbered,
 * which keys a save leaves alone, and the bounds on stored values.
 */
#include "app/core/settings_store.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class SettingsStoreTest : public ::testing::Test {
 protected:
  // An ASSERT inside SetUp ends the test before any test body touches the file when the temporary
  // folder could not be made.
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  // The file does not exist until WriteFile or a save creates it, which is what the missing-file
  // test relies on.
  QString IniPath() const { return FDir.path() + "/kxpxlum.ini"; }
  // QIODevice::WriteOnly empties an existing file, so each call replaces the whole text; the QFile
  // closes at the end of the scope, so a TkxIniFile built afterwards sees the new text.
  void WriteFile(const QByteArray& text) {
    QFile f(IniPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // EXPECT is used rather than ASSERT because gtest's ASSERT can only return from functions that
  // return void.
  QByteArray ReadFile() {
    QFile f(IniPath());
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
  QTemporaryDir FDir;
};

}  // namespace

// s starts from DefaultMainSettings, and with no file ReadMainSettings must leave every field at
// that default; the order folder is the pictures folder plus "/Bestellungen".
TEST_F(SettingsStoreTest, MissingFileGivesTheDefaults) {
  TkxIniFile ini(IniPath());
  TMainSettings s = DefaultMainSettings("/home/u/Bilder");
  ReadMainSettings(ini, s);
  EXPECT_EQ(s.Percentage, 100);
  EXPECT_EQ(s.ChangeOriginal, 0);
  EXPECT_EQ(s.CopyTo, "/home/u/Bilder");
  EXPECT_EQ(s.Path, "/home/u/Bilder");
  EXPECT_EQ(s.RenameMask, "");
  EXPECT_EQ(s.FillWithZeros, 0);
  EXPECT_EQ(s.StartNumberingAt, 1);
  EXPECT_EQ(s.CameraFolder, "/home/u/Bilder");
  EXPECT_EQ(s.OrderFolder, "/home/u/Bilder/Bestellungen");  // a folder of its own
  EXPECT_FALSE(s.MoveFromCamera || s.LeaveLastOnCamera || s.CacheThumbs || s.CatFolderChange ||
               s.CatCameraChange || s.ReadOnly || s.ThumbDetails || s.Maximized);
  EXPECT_EQ(s.SettingsPage, 0);
  EXPECT_EQ(s.TreeWidth, 200);
  EXPECT_EQ(s.TreeHeight, 240);
  EXPECT_EQ(s.Layout, TLayoutMode::SmallPreview);
  EXPECT_EQ(s.ViewStyle, TViewStyle::Details);
  EXPECT_EQ(s.Top, -1);
  EXPECT_EQ(s.Left, -1);
  EXPECT_EQ(s.Width, -1);
  EXPECT_EQ(s.Height, -1);
  EXPECT_TRUE(s.Bookmarks.isEmpty());
  EXPECT_FALSE(QFile::exists(IniPath()));  // reading writes nothing
}

// Numbers outside 0..2 for the target mode and outside 0..4 for the view style give an empty
// optional and are not clamped; StoredFromTargetMode takes one flag per mode in the order copy,
// original, rename.
TEST_F(SettingsStoreTest, TargetModeAndViewStyleTables) {
  EXPECT_EQ(TargetModeFromStored(0), TTargetMode::Copy);
  EXPECT_EQ(TargetModeFromStored(1), TTargetMode::Original);
  EXPECT_EQ(TargetModeFromStored(2), TTargetMode::Rename);
  EXPECT_FALSE(TargetModeFromStored(7).has_value());
  EXPECT_FALSE(TargetModeFromStored(-1).has_value());
  EXPECT_EQ(StoredFromTargetMode(true, false, false), 0);
  EXPECT_EQ(StoredFromTargetMode(false, true, false), 1);
  EXPECT_EQ(StoredFromTargetMode(false, false, true), 2);
  // Stored view style numbers 0 to 4 match the TViewStyle enumerators one to one, so a plain cast
  // gives the expected value.
  for (int v = 0; v <= 4; ++v) EXPECT_EQ(ViewStyleFromStored(v), TViewStyle(v));
  EXPECT_FALSE(ViewStyleFromStored(5).has_value());
  EXPECT_FALSE(ViewStyleFromStored(-1).has_value());
}

TEST_F(SettingsStoreTest, ListsAreReadInFileOrderAndWrittenAsNumbers) {
  // The bookmark keys "a", "7" and "0" are out of numeric order on purpose: the read must follow
  // their order in the file, so "/fotos/a" comes first although key "0" would sort first.
  WriteFile("[Bookmarks]\na=/fotos/a\n7=/fotos/sieben\n0=/fotos/null\n[Tools]\nx=Gimp|gimp|%f\n");
  TkxIniFile ini(IniPath());
  TMainSettings s;
  ReadMainSettings(ini, s);
  EXPECT_EQ(s.Bookmarks, QStringList({"/fotos/a", "/fotos/sieben", "/fotos/null"}));
  EXPECT_EQ(s.Tools, QStringList({"Gimp|gimp|%f"}));

  // The save renumbers every list section from 0 and drops the old key names, so "a=/fotos/a" no
  // longer appears in the file on disk.
  WriteMainSettings(ini, s);
  EXPECT_EQ(ini.ReadSection(kBookmarksSection), QStringList({"0", "1", "2"}));
  EXPECT_EQ(ReadStringList(ini, kBookmarksSection), s.Bookmarks);
  EXPECT_FALSE(ReadFile().contains("a=/fotos/a"));
  EXPECT_EQ(ini.ReadString(kToolsSection, "0", {}), "Gimp|gimp|%f");
}

TEST_F(SettingsStoreTest, SaveWritesEveryKeyButThemeAndPlacement) {
  // Theme and Top are seeded so the test can show that a save keeps keys it does not own.
  WriteFile("[Options]\nTheme=NexosX\nTop=5\n");
  TkxIniFile ini(IniPath());
  TMainSettings s;
  s.Percentage = 50;
  s.ViewStyle = TViewStyle::SmallIcons;
  s.Path = "/fotos";
  WriteMainSettings(ini, s);
  EXPECT_EQ(ini.ReadString(kOptionsSection, "Theme", {}), "NexosX");
  EXPECT_EQ(ini.ReadInteger(kOptionsSection, "Top", 0), 5);
  EXPECT_EQ(ini.ReadInteger(kOptionsSection, "Percentage", 0), 50);
  // TViewStyle::SmallIcons is stored as the number 4.
  EXPECT_EQ(ini.ReadInteger(kOptionsSection, "ViewStyle", 0), 4);
  EXPECT_EQ(ini.ReadString(kOptionsSection, "Path", {}), "/fotos");
  const QStringList keys = ini.ReadSection(kOptionsSection);
  for (const char* key : {"ChangeOriginal", "CopyTo", "RenameMask", "FillWithZeros", "StartNumberingAt",
                          "CameraFolder", "MoveFromCamera", "LeaveLastOnCamera", "OrderFolder", "SettingsPage",
                          "TreeWidth", "TreeHeight", "Layout", "CacheThumbs", "CatFolderChange", "CatCameraChange",
                          "ReadOnly", "ThumbDetails"})
    EXPECT_TRUE(keys.contains(key)) << key;
  // Maximized belongs to the placement and is written only by WritePlacement, never by
  // WriteMainSettings.
  EXPECT_FALSE(keys.contains("Maximized"));
}

TEST_F(SettingsStoreTest, MaximizedKeepsTheLastNormalBounds) {
  TkxIniFile ini(IniPath());
  WritePlacement(ini, false, 10, 20, 800, 600);
  // A second call with the maximized flag set records the flag but keeps the bounds of the earlier
  // normal call: top 10, left 20, 800 by 600, not 0, 0, 1280 by 900.
  WritePlacement(ini, true, 0, 0, 1280, 900);
  TMainSettings s;
  ReadMainSettings(ini, s);
  EXPECT_TRUE(s.Maximized);
  EXPECT_EQ(s.Top, 10);
  EXPECT_EQ(s.Left, 20);
  EXPECT_EQ(s.Width, 800);
  EXPECT_EQ(s.Height, 600);
}

TEST_F(SettingsStoreTest, ToolbarSectionsNeedRev2000) {
  // A section whose Rev is 1999 reads as absent, so its Visible=0 has no effect; a section missing
  // from the file also reads as absent.
  WriteFile("[Toolbar_tbActions]\nRev=1999\nVisible=0\n");
  TkxIniFile ini(IniPath());
  EXPECT_FALSE(ReadToolbarPosition(ini, "tbActions").has_value());
  EXPECT_FALSE(ReadToolbarPosition(ini, "tbNavigate").has_value());

  TToolbarPosition p;
  p.Visible = false;
  p.DockedTo = "";
  p.LastDock = "doBottom";
  p.DockRow = 2;
  p.DockPos = 140;
  p.FloatLeft = 300;
  p.FloatTop = 200;
  // The write stamps Rev=2000, which is what lets the same section be read back in full, including
  // the empty DockedTo next to LastDock "doBottom".
  WriteToolbarPosition(ini, "tbActions", p);
  EXPECT_EQ(ini.ReadInteger("Toolbar_tbActions", "Rev", 0), 2000);
  const std::optional<TToolbarPosition> back = ReadToolbarPosition(ini, "tbActions");
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->Visible);
  EXPECT_EQ(back->DockedTo, "");
  EXPECT_EQ(back->LastDock, "doBottom");
  EXPECT_EQ(back->DockRow, 2);
  EXPECT_EQ(back->DockPos, 140);
  EXPECT_EQ(back->FloatLeft, 300);
  EXPECT_EQ(back->FloatTop, 200);
}

TEST_F(SettingsStoreTest, AStoredZeroFillIsBoundedToTenDigits) {
  // FillWithZeros is clamped to 0..10 digits: 999999999 and 11 both become 10, -3 becomes 0, and 4
  // stays 4.
  for (const auto& [stored, expected] : {std::pair{"999999999", 10}, {"11", 10}, {"-3", 0}, {"4", 4}}) {
    // The file is rewritten on each round and a new TkxIniFile is opened on it, so no value is
    // carried over from the round before.
    WriteFile(QByteArray("[Options]\nFillWithZeros=") + stored + "\n");
    TkxIniFile ini(IniPath());
    TMainSettings s = DefaultMainSettings("/home/u/Bilder");
    ReadMainSettings(ini, s);
    EXPECT_EQ(s.FillWithZeros, expected) << stored;
  }
}
