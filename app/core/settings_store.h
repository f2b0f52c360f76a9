// The main window's settings as plain values: every key of section "Options"
// with its default, the bookmark and tool lists, the window placement and the
// positions of the toolbars and dockable panels, read from and written to the
// settings file through TIniFile. The window moves these values into and out
// of its controls.
#pragma once

#include "components/ini_file.h"

#include <QString>
#include <QStringList>

#include <optional>

// The window's layouts by stored number. Any other stored number is kept as
// it is: it moves nothing, checks no menu item and is saved again.
enum class TLayoutMode : int { SmallPreview = 0, LargePreview = 1, NoPreview = 2 };

// The file list's view styles by stored number; any other number is none
// (ViewStyleFromStored).
enum class TViewStyle : int { Icons = 0, List = 1, Details = 2, Thumbnails = 3, SmallIcons = 4 };

inline const QString kOptionsSection = QStringLiteral("Options");
inline const QString kBookmarksSection = QStringLiteral("Bookmarks");
inline const QString kToolsSection = QStringLiteral("Tools");

struct TMainSettings {
  QString Theme;               // read only; the options dialog writes it
  int Percentage = 100;
  int ChangeOriginal = 0;      // 0 copy, 1 original, 2 rename (see TargetModeFromStored)
  QString CopyTo;              // default: the picture folder
  QString Path;                // default: the picture folder
  QString RenameMask;
  int FillWithZeros = 0;
  int StartNumberingAt = 1;
  QString CameraFolder;        // default: the pictures folder
  bool MoveFromCamera = false;
  bool LeaveLastOnCamera = false;
  QString OrderFolder;         // default: kDefaultOrderFolderName in the pictures folder
  int SettingsPage = 0;
  int TreeWidth = 200;
  int TreeHeight = 240;
  TLayoutMode Layout = TLayoutMode::SmallPreview;
  bool CacheThumbs = false;
  bool CatFolderChange = false;
  bool CatCameraChange = false;
  bool ReadOnly = false;
  TViewStyle ViewStyle = TViewStyle::Details;  // as read: may be a number of no style
  bool ThumbDetails = false;
  int Top = -1, Left = -1, Width = -1, Height = -1;
  bool Maximized = false;
  QStringList Bookmarks;
  QStringList Tools;
};

// The print orders' own folder in the pictures folder; the first order makes it.
inline const QString kDefaultOrderFolderName = QStringLiteral("Bestellungen");

// The defaults of a first start; the copy and camera folders and the tree
// start at the pictures folder, the order folder is kDefaultOrderFolderName in it.
TMainSettings DefaultMainSettings(const QString& pictureFolder);

// Reads every key; a missing key keeps the value settings already holds (its
// default). Bookmarks and Tools are read in the file's order, whatever their key names.
void ReadMainSettings(const TIniFile& ini, TMainSettings& settings);
// The keys of "Options" but "Theme" and the placement, in the order of a save,
// then the sections "Bookmarks" and "Tools" erased and written as "0", "1", ...
void WriteMainSettings(TIniFile& ini, const TMainSettings& settings);
// When maximized: "Maximized" = 1 only, so the normal bounds of the last exit
// in normal state stay. Otherwise "Top", "Left", "Width", "Height", then "Maximized" = 0.
void WritePlacement(TIniFile& ini, bool maximized, int top, int left, int width, int height);

QStringList ReadStringList(const TIniFile& ini, const QString& section);
void WriteStringList(TIniFile& ini, const QString& section, const QStringList& values);

// The target mode of the scale command and its stored number.
enum class TTargetMode { Copy = 0, Original = 1, Rename = 2 };
// 0 copy, 1 original, 2 rename; any other number is no mode (the buttons stay).
std::optional<TTargetMode> TargetModeFromStored(int stored);
// 0 when copy is checked, else 1 when original is, else 2 (rename).
int StoredFromTargetMode(bool copyChecked, bool originalChecked, bool renameChecked);

// The view style of a stored number: 0 large icons, 1 list, 2 details,
// 3 thumbnails, 4 small icons; any other number is none.
std::optional<TViewStyle> ViewStyleFromStored(int stored);

// The place of one toolbar or dockable panel, kept in section "Toolbar_" + name.
inline constexpr int kToolbarRev = 2000;
struct TToolbarPosition {
  bool Visible = true;
  QString DockedTo;  // "doTop", "doBottom", "doLeft", "doRight"; empty while floating
  QString LastDock;  // the dock it was last docked to
  int DockRow = 0;   // row within the dock, 0 the first
  int DockPos = 0;   // position along the row in pixels
  int FloatLeft = 0;
  int FloatTop = 0;
};
QString ToolbarSectionName(const QString& componentName);
// Nothing when the section is missing or its "Rev" is not 2000.
std::optional<TToolbarPosition> ReadToolbarPosition(const TIniFile& ini, const QString& componentName);
void WriteToolbarPosition(TIniFile& ini, const QString& componentName, const TToolbarPosition& position);
