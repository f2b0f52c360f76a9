// The themes of the toolbars and windows, selectable by name. Each theme is a
// Qt style with a palette of its own; "Default" is the look the program
// started with.
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

// The 27 theme names in registration order, "Default" first.
const QStringList& ThemeNames();
// The theme in use ("Default" at start).
QString CurrentThemeName();
// Switches to the named theme (names match exactly). An empty name, or one
// that names no theme, keeps the current theme; returns whether it switched.
bool SetCurrentTheme(const QString& name);

// What a theme consists of: a style key of QStyleFactory (empty: the style
// the program started with) and the palette.
struct TThemeLook {
  QString StyleKey;
  QPalette Palette;
};
// The look of a theme name; the start look for "Default" and unknown names.
TThemeLook ThemeLook(const QString& name);
