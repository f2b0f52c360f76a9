// A drawn stand-in where the icon theme lacks an icon: a coloured tile with
// the caption's first letter (or digit), its colour by Seed, so that no
// button is ever empty. The main window's actions and the viewer's use it.
#pragma once

#include <QIcon>
#include <QString>

QIcon GlyphIcon(const QString& caption, const QString& seed);
