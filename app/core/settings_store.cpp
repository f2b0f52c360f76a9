/*
 * Reads and writes TMainSettings and toolbar positions in TIniFile sections. Every read passes the
 * struct's current value as the default, so keys absent from the file keep what
 * DefaultMainSettings or an earlier read put there; DefaultMainSettings therefore goes first.
 * String lists live in sections of their own under keys "0", "1" and so on, and the radio-button
 * mode and the view style go through stored integers whose unknown values become nullopt.
 */
#include "app/core/settings_store.h"

#include "app/core/rename_rule.h"

#include <QDir>

TMainSettings DefaultMainSettings(const QString& pictureFolder) {
  // CopyTo, Path and CameraFolder start at the pictures folder; the other fields keep the struct's
  // own initial values.
  TMainSettings s;
  s.CopyTo = pictureFolder;
  s.Path = pictureFolder;
  // Not the program's folder: on Linux its user cannot write there.
  s.CameraFolder = pictureFolder;
  // A folder of its own, made by the first order: the pictures folder (or
  // the home, where there is none) would fill with numbered folders and
  // make every first order look like a leftover.
  s.OrderFolder = QDir::cleanPath(pictureFolder + QLatin1Char('/') + kDefaultOrderFolderName);
  return s;
}

QStringList ReadStringList(const TIniFile& ini, const QString& section) {
  QStringList values;
  // The key names are dropped; values come in the order ReadSection lists the keys, which for a
  // section written by WriteStringList are "0", "1" and so on.
  for (const QString& key : ini.ReadSection(section)) values << ini.ReadString(section, key, QString());
  return values;
}

void WriteStringList(TIniFile& ini, const QString& section, const QStringList& values) {
  // Erasing first drops keys past the new end: a list shrunk from 5 entries to 3 would otherwise
  // keep keys "3" and "4" and read back as 5.
  ini.EraseSection(section);
  for (int i = 0; i < values.size(); ++i) ini.WriteString(section, QString::number(i), values[i]);
}

void ReadMainSettings(const TIniFile& ini, TMainSettings& s) {
  const QString& o = kOptionsSection;
  s.Theme = ini.ReadString(o, QStringLiteral("Theme"), s.Theme);
  s.Percentage = ini.ReadInteger(o, QStringLiteral("Percentage"), s.Percentage);
  s.ChangeOriginal = ini.ReadInteger(o, QStringLiteral("ChangeOriginal"), s.ChangeOriginal);
  s.CopyTo = ini.ReadString(o, QStringLiteral("CopyTo"), s.CopyTo);
  s.Path = ini.ReadString(o, QStringLiteral("Path"), s.Path);
  s.RenameMask = ini.ReadString(o, QStringLiteral("RenameMask"), s.RenameMask);
  // Clamped on reading too, so a hand-edited FillWithZeros of 1000 loads as 10.
  s.FillWithZeros = BoundedZeroFill(ini.ReadInteger(o, QStringLiteral("FillWithZeros"), s.FillWithZeros));
  s.StartNumberingAt = ini.ReadInteger(o, QStringLiteral("StartNumberingAt"), s.StartNumberingAt);
  s.CameraFolder = ini.ReadString(o, QStringLiteral("CameraFolder"), s.CameraFolder);
  s.MoveFromCamera = ini.ReadBool(o, QStringLiteral("MoveFromCamera"), s.MoveFromCamera);
  s.LeaveLastOnCamera = ini.ReadBool(o, QStringLiteral("LeaveLastOnCamera"), s.LeaveLastOnCamera);
  // Kept so that a stored home folder can be replaced by the default rather than by the home
  // itself.
  const QString defaultOrderFolder = s.OrderFolder;
  s.OrderFolder = ini.ReadString(o, QStringLiteral("OrderFolder"), s.OrderFolder);
  // The home itself was only ever stored as the default of a machine without
  // a pictures folder; it is never the place for order folders.
  if (!s.OrderFolder.isEmpty() && QDir::cleanPath(s.OrderFolder) == QDir::cleanPath(QDir::homePath()))
    s.OrderFolder = defaultOrderFolder;
  s.SettingsPage = ini.ReadInteger(o, QStringLiteral("SettingsPage"), s.SettingsPage);
  s.TreeWidth = ini.ReadInteger(o, QStringLiteral("TreeWidth"), s.TreeWidth);
  s.TreeHeight = ini.ReadInteger(o, QStringLiteral("TreeHeight"), s.TreeHeight);
  s.Layout = TLayoutMode(ini.ReadInteger(o, QStringLiteral("Layout"), int(s.Layout)));
  s.CacheThumbs = ini.ReadBool(o, QStringLiteral("CacheThumbs"), s.CacheThumbs);
  s.CatFolderChange = ini.ReadBool(o, QStringLiteral("CatFolderChange"), s.CatFolderChange);
  s.CatCameraChange = ini.ReadBool(o, QStringLiteral("CatCameraChange"), s.CatCameraChange);
  s.ReadOnly = ini.ReadBool(o, QStringLiteral("ReadOnly"), s.ReadOnly);
  // The whole list is replaced by what the section holds, not merged with the struct's list.
  s.Bookmarks = ReadStringList(ini, kBookmarksSection);
  s.Tools = ReadStringList(ini, kToolsSection);
  s.ViewStyle = TViewStyle(ini.ReadInteger(o, QStringLiteral("ViewStyle"), int(s.ViewStyle)));
  s.ThumbDetails = ini.ReadBool(o, QStringLiteral("ThumbDetails"), s.ThumbDetails);
  // The window placement is read here but written by WritePlacement, not by WriteMainSettings.
  s.Top = ini.ReadInteger(o, QStringLiteral("Top"), s.Top);
  s.Left = ini.ReadInteger(o, QStringLiteral("Left"), s.Left);
  s.Width = ini.ReadInteger(o, QStringLiteral("Width"), s.Width);
  s.Height = ini.ReadInteger(o, QStringLiteral("Height"), s.Height);
  s.Maximized = ini.ReadBool(o, QStringLiteral("Maximized"), s.Maximized);
}

void WriteMainSettings(TIniFile& ini, const TMainSettings& s) {
  const QString& o = kOptionsSection;
  ini.WriteInteger(o, QStringLiteral("Percentage"), s.Percentage);
  ini.WriteInteger(o, QStringLiteral("ChangeOriginal"), s.ChangeOriginal);
  ini.WriteString(o, QStringLiteral("CopyTo"), s.CopyTo);
  ini.WriteString(o, QStringLiteral("RenameMask"), s.RenameMask);
  ini.WriteInteger(o, QStringLiteral("FillWithZeros"), s.FillWithZeros);
  ini.WriteInteger(o, QStringLiteral("StartNumberingAt"), s.StartNumberingAt);
  ini.WriteString(o, QStringLiteral("CameraFolder"), s.CameraFolder);
  ini.WriteBool(o, QStringLiteral("MoveFromCamera"), s.MoveFromCamera);
  ini.WriteBool(o, QStringLiteral("LeaveLastOnCamera"), s.LeaveLastOnCamera);
  ini.WriteString(o, QStringLiteral("OrderFolder"), s.OrderFolder);
  ini.WriteInteger(o, QStringLiteral("SettingsPage"), s.SettingsPage);
  ini.WriteInteger(o, QStringLiteral("TreeWidth"), s.TreeWidth);
  ini.WriteInteger(o, QStringLiteral("TreeHeight"), s.TreeHeight);
  ini.WriteString(o, QStringLiteral("Path"), s.Path);
  ini.WriteInteger(o, QStringLiteral("Layout"), int(s.Layout));
  ini.WriteBool(o, QStringLiteral("CacheThumbs"), s.CacheThumbs);
  ini.WriteBool(o, QStringLiteral("CatFolderChange"), s.CatFolderChange);
  ini.WriteBool(o, QStringLiteral("CatCameraChange"), s.CatCameraChange);
  ini.WriteBool(o, QStringLiteral("ReadOnly"), s.ReadOnly);
  ini.WriteInteger(o, QStringLiteral("ViewStyle"), int(s.ViewStyle));
  ini.WriteBool(o, QStringLiteral("ThumbDetails"), s.ThumbDetails);
  WriteStringList(ini, kBookmarksSection, s.Bookmarks);
  WriteStringList(ini, kToolsSection, s.Tools);
}

void WritePlacement(TIniFile& ini, bool maximized, int top, int left, int width, int height) {
  const QString& o = kOptionsSection;
  // Position and size are stored only for a normal window, so a maximized session leaves the last
  // normal placement in the file for the next restore.
  if (!maximized) {
    ini.WriteInteger(o, QStringLiteral("Top"), top);
    ini.WriteInteger(o, QStringLiteral("Left"), left);
    ini.WriteInteger(o, QStringLiteral("Width"), width);
    ini.WriteInteger(o, QStringLiteral("Height"), height);
  }
  ini.WriteBool(o, QStringLiteral("Maximized"), maximized);
}

std::optional<TTargetMode> TargetModeFromStored(int stored) {
  // Values 0, 1 and 2 follow the order of the three radio buttons; any other stored value gives
  // nullopt.
  switch (stored) {
    case 0: return TTargetMode::Copy;
    case 1: return TTargetMode::Original;
    case 2: return TTargetMode::Rename;
    default: return std::nullopt;
  }
}

int StoredFromTargetMode(bool copyChecked, bool originalChecked, bool renameChecked) {
  // Copy wins over Original, and Rename is the fallback whether or not its button is checked:
  // (false, false, false) also gives 2.
  if (copyChecked) return 0;
  if (originalChecked) return 1;
  (void)renameChecked;  // the third of three radio buttons
  return 2;
}

std::optional<TViewStyle> ViewStyleFromStored(int stored) {
  // Accepts the stored integers from Icons to SmallIcons inclusive; anything else gives nullopt.
  if (stored >= int(TViewStyle::Icons) && stored <= int(TViewStyle::SmallIcons)) return TViewStyle(stored);
  return std::nullopt;
}

// A component named "tbMain" gets the section "Toolbar_tbMain".
QString ToolbarSectionName(const QString& componentName) { return QStringLiteral("Toolbar_") + componentName; }

std::optional<TToolbarPosition> ReadToolbarPosition(const TIniFile& ini, const QString& componentName) {
  const QString section = ToolbarSectionName(componentName);
  // A missing Rev reads as 0; any value other than kToolbarRev discards the whole section, so a
  // position written under another revision is never applied.
  if (ini.ReadInteger(section, QStringLiteral("Rev"), 0) != kToolbarRev) return std::nullopt;
  TToolbarPosition p;
  p.Visible = ini.ReadBool(section, QStringLiteral("Visible"), p.Visible);
  p.DockedTo = ini.ReadString(section, QStringLiteral("DockedTo"), p.DockedTo);
  p.LastDock = ini.ReadString(section, QStringLiteral("LastDock"), p.LastDock);
  p.DockRow = ini.ReadInteger(section, QStringLiteral("DockRow"), p.DockRow);
  p.DockPos = ini.ReadInteger(section, QStringLiteral("DockPos"), p.DockPos);
  p.FloatLeft = ini.ReadInteger(section, QStringLiteral("FloatLeft"), p.FloatLeft);
  p.FloatTop = ini.ReadInteger(section, QStringLiteral("FloatTop"), p.FloatTop);
  // Keys missing from a section with the right Rev keep the TToolbarPosition defaults.
  return p;
}

void WriteToolbarPosition(TIniFile& ini, const QString& componentName, const TToolbarPosition& p) {
  const QString section = ToolbarSectionName(componentName);
  // Rev goes with every write so that ReadToolbarPosition accepts the section.
  ini.WriteInteger(section, QStringLiteral("Rev"), kToolbarRev);
  ini.WriteBool(section, QStringLiteral("Visible"), p.Visible);
  ini.WriteString(section, QStringLiteral("DockedTo"), p.DockedTo);
  ini.WriteString(section, QStringLiteral("LastDock"), p.LastDock);
  ini.WriteInteger(section, QStringLiteral("DockRow"), p.DockRow);
  ini.WriteInteger(section, QStringLiteral("DockPos"), p.DockPos);
  ini.WriteInteger(section, QStringLiteral("FloatLeft"), p.FloatLeft);
  ini.WriteInteger(section, QStringLiteral("FloatTop"), p.FloatTop);
}
