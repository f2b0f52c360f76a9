// How a controller makes its actions as the window's own (caption, shortcut,
// hint as status tip, icon from the theme or a drawn glyph, listed in
// alActions); an exception that ends Handler is shown once.
#pragma once

#include <QString>

#include <functional>

class QAction;

using TActionMaker = std::function<QAction*(const char* Name, const QString& Caption, const QString& Shortcut,
                                            const QString& Hint, const QString& IconName,
                                            std::function<void()> Handler)>;
