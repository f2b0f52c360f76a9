/*
 * Maps a theme name to a Qt style key and a palette built from a fixed table, and applies it to
 * the whole application. "Default", and any name not in the table, stand for the style and palette
 * the application had when the start look was first captured. SetCurrentTheme captures that start
 * look before its first switch, so switching back to "Default" restores it. It changes the style
 * only when the key differs from the one in use, always replaces the palette, and records the name
 * that CurrentThemeName returns.
 */
#include "app/themes.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

#include <array>

namespace {

// One row per theme: style, window, button, base, highlight and whether the
// texts are light (dark themes).
struct ThemeRow {
  // Compared case-sensitively by FindRow, so a theme name differing only in case is unknown.
  const char* Name;
  // The "Default" row's style and colours are never read: ThemeLook returns the start look for
  // that name instead.
  const char* Style;
  QRgb Window, Button, Base, Highlight;
  bool Dark;
};

// ThemeNames lists the names in this order, so "Default" must stay the first row.
constexpr std::array<ThemeRow, 27> kThemes = {{
    {"Default", "", 0, 0, 0, 0, false},
    {"Stripes", "Fusion", 0xe4e4dc, 0xeeeee6, 0xffffff, 0x3a6ea5, false},
    {"OfficeXP", "Windows", 0xf1efe2, 0xfcfcf9, 0xffffff, 0x316ac5, false},
    {"Aluminum", "Fusion", 0xc9ccd1, 0xd9dce0, 0xf4f5f6, 0x5a6978, false},
    {"Athen", "Fusion", 0xede3cf, 0xf5eddd, 0xfffdf7, 0x9c6b30, false},
    {"Dream", "Fusion", 0xe6dff0, 0xf0eaf8, 0xfdfbff, 0x7b5ea7, false},
    {"Eos", "Fusion", 0xdfe8ee, 0xeaf1f5, 0xfbfdfe, 0x2f7ea8, false},
    {"Miranda", "Fusion", 0xf2e6e6, 0xf8eeee, 0xfffafa, 0xa63c3c, false},
    {"Monai", "Windows", 0xd6dbe9, 0xe3e7f1, 0xffffff, 0x3c5a96, false},
    {"MonaiXP", "Fusion", 0xd3dced, 0xe1e8f4, 0xfbfcff, 0x2a56a8, false},
    {"Nexos2", "Fusion", 0xdce3dc, 0xe8eee8, 0xfafcfa, 0x3f7f3f, false},
    {"Nexos3", "Fusion", 0xd8e2e2, 0xe4ecec, 0xf9fcfc, 0x2f7777, false},
    {"Nexos4", "Fusion", 0xe2dcd2, 0xece7de, 0xfcfaf6, 0x80602f, false},
    {"Nexos5", "Fusion", 0x3c4148, 0x4a5058, 0x2b2f34, 0x4f8fd6, true},
    {"NexosX", "Fusion", 0x2d2d30, 0x3e3e42, 0x1e1e1e, 0x007acc, true},
    {"Office11Adaptive", "Fusion", 0xc4daf9, 0xdcebfe, 0xffffff, 0xffd38c, false},
    {"OfficeC", "Windows", 0xd4d0c8, 0xe0ddd6, 0xffffff, 0x0a246a, false},
    {"OfficeK", "Fusion", 0xe8e8e8, 0xf2f2f2, 0xffffff, 0x5d5d5d, false},
    {"Relifer", "Fusion", 0xd9d2c4, 0xe6e0d4, 0xfaf8f3, 0x6f5a3c, false},
    {"Roma", "Fusion", 0xf0ddc8, 0xf7e9d9, 0xfffaf4, 0xb0542a, false},
    {"SentimoX", "Fusion", 0x464646, 0x555555, 0x333333, 0xd98a1a, true},
    {"Tristan2", "Fusion", 0xdde6d5, 0xe8efe1, 0xfafcf8, 0x5b7d3a, false},
    {"Tristan", "Windows", 0xd7e0cc, 0xe4ebdc, 0xfbfdf8, 0x4d7030, false},
    {"Whidbey", "Fusion", 0xeeede5, 0xf7f6f1, 0xffffff, 0xc1d2ee, false},
    {"Xito", "Fusion", 0xe0e0ea, 0xebebf3, 0xfcfcff, 0x5050a0, false},
    {"Zezio", "Fusion", 0xf0ead2, 0xf7f2e0, 0xfffdf4, 0xa08a20, false},
    {"Office2003", "Fusion", 0xc3daf9, 0xe3effe, 0xffffff, 0xfec46e, false},
}};

// Captured stops the later palettes and styles set by SetCurrentTheme from overwriting the start
// look.
struct StartLook {
  bool Captured = false;
  QString StyleKey;
  QPalette Palette;
};

StartLook& Start() {
  static StartLook look;
  // Before a QApplication exists nothing is captured and the look stays empty; a later call with
  // qApp set captures it then.
  if (!look.Captured && qApp) {
    look.Captured = true;
    look.StyleKey = QApplication::style() ? QApplication::style()->name() : QString();
    look.Palette = QApplication::palette();
  }
  return look;
}

QString& Current() {
  static QString name = QStringLiteral("Default");
  return name;
}

// A linear search over the table that returns null when no row's name matches.
const ThemeRow* FindRow(const QString& name) {
  for (const ThemeRow& row : kThemes)
    if (name == QLatin1String(row.Name)) return &row;
  return nullptr;
}

QPalette MakePalette(const ThemeRow& row) {
  const QColor window(row.Window), button(row.Button), base(row.Base), highlight(row.Highlight);
  const QColor text = row.Dark ? QColor(0xf0f0f0) : QColor(0x101010);
  // The two-colour constructor derives every role from button and window; the lines below then
  // override the roles each theme sets itself.
  QPalette p(button, window);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, row.Dark ? base.lighter(115) : base.darker(104));
  p.setColor(QPalette::Highlight, highlight);
  // qGray weighs red, green and blue as 11, 16 and 5 out of 32; for 0xffd38c that gives
  // (255*11+211*16+140*5)/32 = 215, which is above 150, so highlighted text is dark.
  p.setColor(QPalette::HighlightedText, qGray(row.Highlight) > 150 ? QColor(0x101010) : QColor(0xffffff));
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::ToolTipBase, row.Dark ? window.lighter(130) : QColor(0xffffdc));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, row.Dark ? QColor(0x909090) : QColor(0x707070));
  p.setColor(QPalette::Link, row.Dark ? highlight.lighter(140) : highlight.darker(110));
  // Only these three text roles get their own Disabled colours; the other disabled roles keep what
  // the constructor derived.
  p.setColor(QPalette::Disabled, QPalette::WindowText, row.Dark ? QColor(0x808080) : QColor(0x909090));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, row.Dark ? QColor(0x808080) : QColor(0x909090));
  p.setColor(QPalette::Disabled, QPalette::Text, row.Dark ? QColor(0x808080) : QColor(0x909090));
  return p;
}

}  // namespace

const QStringList& ThemeNames() {
  static const QStringList names = [] {
    QStringList list;
    for (const ThemeRow& row : kThemes) list << QString::fromLatin1(row.Name);
    return list;
  }();
  return names;
}

QString CurrentThemeName() { return Current(); }

TThemeLook ThemeLook(const QString& name) {
  const ThemeRow* row = FindRow(name);
  if (!row || QLatin1String(row->Name) == QLatin1String("Default")) {
    const StartLook& start = Start();
    return {start.StyleKey, start.Palette};
  }
  return {QString::fromLatin1(row->Style), MakePalette(*row)};
}

bool SetCurrentTheme(const QString& name) {
  // Rejecting the name first means a failed call changes neither the application nor the current
  // name.
  if (name.isEmpty() || !FindRow(name)) return false;
  Start();  // the start look is taken before the first switch
  const TThemeLook look = ThemeLook(name);
  if (qApp) {
    // The comparison ignores case because the key in the table and the name the style reports may
    // differ in case only. If QStyleFactory cannot make the style, the old style stays but the
    // palette below is still applied.
    if (!look.StyleKey.isEmpty() && QApplication::style()->name().compare(look.StyleKey, Qt::CaseInsensitive) != 0) {
      if (QStyle* style = QStyleFactory::create(look.StyleKey)) QApplication::setStyle(style);
    }
    QApplication::setPalette(look.Palette);
  }
  // The name is recorded even without an application, so a later ThemeLook or CurrentThemeName
  // still reports it.
  Current() = name;
  return true;
}
