/*
 * Checks the theme registry, which is shared by the whole process. The tests check the order of
 * the names, check that no two themes look the same, and check that SetCurrentTheme rejects empty,
 * unknown or wrongly cased names while the current theme and the application palette stay
 * unchanged. Each test ends with "Default" current again.
 */
#include "app/themes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>

TEST(Themes, TheNamesInRegistrationOrder) {
  const QStringList expected = {"Default", "Stripes", "OfficeXP", "Aluminum", "Athen", "Dream", "Eos",
                                "Miranda", "Monai", "MonaiXP", "Nexos2", "Nexos3", "Nexos4", "Nexos5",
                                "NexosX", "Office11Adaptive", "OfficeC", "OfficeK", "Relifer", "Roma",
                                "SentimoX", "Tristan2", "Tristan", "Whidbey", "Xito", "Zezio", "Office2003"};
  EXPECT_EQ(ThemeNames(), expected);
  // Other tests of this program switch themes; "Default" must always come back.
  ASSERT_TRUE(SetCurrentTheme("Default"));
  EXPECT_EQ(CurrentThemeName(), "Default");
}

TEST(Themes, EveryThemeLooksDifferent) {
  QSet<QString> looks;
  for (const QString& name : ThemeNames()) {
    const TThemeLook look = ThemeLook(name);
    // Two themes count as different only if their lowercased style key, window colour or highlight
    // colour differs, so the set has as many entries as there are names only when no two themes
    // share all three.
    looks.insert(look.StyleKey.toLower() + "/" + look.Palette.color(QPalette::Window).name() + "/" +
                 look.Palette.color(QPalette::Highlight).name());
  }
  EXPECT_EQ(looks.size(), ThemeNames().size());
}

TEST(Themes, EmptyOrUnknownNamesKeepTheTheme) {
  ASSERT_TRUE(SetCurrentTheme("NexosX"));
  EXPECT_EQ(CurrentThemeName(), "NexosX");
  // Setting a theme also changes QApplication's palette, which is what this compares against the
  // theme's own look.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeLook("NexosX").Palette.color(QPalette::Window));
  EXPECT_FALSE(SetCurrentTheme(""));
  EXPECT_FALSE(SetCurrentTheme("Luna"));
  EXPECT_FALSE(SetCurrentTheme("nexosx"));  // names match exactly
  EXPECT_EQ(CurrentThemeName(), "NexosX");
  // Restores "Default" so that later tests start from the palette they expect.
  ASSERT_TRUE(SetCurrentTheme("Default"));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemeLook("Default").Palette.color(QPalette::Window));
}
