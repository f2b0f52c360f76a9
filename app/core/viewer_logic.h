// The viewer's window-free part: its settings, the walk through the file
// list, the texts of its status bar and the turning of the shown photo in
// place. TwDiaShow wires its controls to these.
#pragma once

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class TCatalogueStore;
class TDibGraphic;
class TkxIniFile;

// The viewer's keys of section "Options".
struct TViewerSettings {
  int Top = -1;  // bounds; a value below 0 leaves the window's own
  int Left = -1;
  int Width = -1;
  int Height = -1;
  bool Maximized = false;
  bool FullScreen = false;
  int SlideShowInterval = 5;  // seconds, 1 to 90
  bool FullScreenTip = true;
};

// The slide interval bounded to 1 to 90 seconds, as the options dialog offers.
int SlideShowSeconds(long long Seconds);

// The slide interval is bounded by SlideShowSeconds.
TViewerSettings ReadViewerSettings(const TkxIniFile& Ini);
// What the viewer writes when it goes: PreviewMaximized and, only when not
// maximized, the four bounds; PreviewFullScreen and SlideShowInterval.
// FullScreenTip is not written here (WriteFullScreenTip).
void WriteViewerSettings(TkxIniFile& Ini, const TViewerSettings& Settings);
void WriteFullScreenTip(TkxIniFile& Ini, bool Show);

// True when a window at Bounds can be reached on one of the Screens (their
// available areas): at least 40 x 20 pixels of its top edge, where the title
// bar is, lie on one screen.
bool PlacementOnScreen(const QRect& Bounds, const QList<QRect>& Screens);

// The rows of the file list as the viewer walks them (-1: none).
struct TViewerRows {
  std::function<int()> First;
  std::function<int()> Last;
  std::function<int(int)> Next;
  std::function<int(int)> Previous;
};

enum class TViewerStep { First, Previous, Next, Last, SlideShow };

// The row to show after Step from Current; -1 when nothing changes
// (previous on the first, next on the last). The slide show goes on from the
// last row to the first.
int ViewerStepRow(TViewerStep Step, int Current, const TViewerRows& Rows);

// Status panel 1: "1024 x 768".
QString ImageSizeText(int Width, int Height);
// Panel 2's one form of every date, from a catalogue record or from the
// photo: "dd.mm.yyyy hh:mm:ss" ("22.10.2008 16:55:37").
QString ViewerDateText(const QDateTime& Time);
// The same of a file time, in local time.
QString ViewerDateTimeText(const struct timespec& Time);

struct TViewerPhotoTexts {
  QString Date;         // panel 2
  QString Description;  // panel 3
};

// Panels 2 and 3 for the photo Name (bare) at Path of the store's current
// folder, dated by PhotoDateTime: a record's date and description (the
// date as the catalogue's text); without a record, or with one never dated
// (0 or before 1900), the photo's Exif capture date, else its last-write
// time, as ViewerDateTimeText writes it, and the record's description if
// any. A catalogue that cannot be read counts as none and is reported once
// through the store's Faults(). The catalogue is closed again in every case.
TViewerPhotoTexts DescribeViewerPhoto(TCatalogueStore& Store, const QString& Name, const QString& Path);

// Writes Shown turned clockwise by Angle degrees to Path through a fresh
// object of the class registered for Path's extension (an unregistered one
// raises before anything is written); the file is replaced atomically and
// keeps its last-access and last-write times.
void RotatePhotoInPlace(const QString& Path, const TDibGraphic& Shown, double Angle);
// The same, with the picture asked for only when it is needed: a JPEG turned
// losslessly from its file never calls Shown, so the caller need not decode
// the full photo for it.
void RotatePhotoInPlace(const QString& Path, const std::function<const TDibGraphic&()>& Shown, double Angle);

// A photo as the viewer shows it fitted: Graphic is the picture decoded at
// Numerator/8 of its stored size, upright, when that is less than full;
// Width x Height is the full picture's size, upright.
struct TViewerPicture {
  std::unique_ptr<TDibGraphic> Graphic;
  int Numerator = 8;
  int Width = 0, Height = 0;
};

// For a colour JPEG (by Path's extension) that a view of ViewWidth x
// ViewHeight shows fitted, never enlarged, at no more than half its size,
// whichever way its orientation turns it: the picture decoded at the
// reduced DCT scale ViewerFitNumerator picks. It is a display copy only;
// nothing may be written from it. Otherwise (any other file, a view too
// large for a reduction, a header that cannot be read) nothing is decoded
// and Graphic is null. Raises as LoadFromFile does.
TViewerPicture LoadFittedViewerPicture(const QString& Path, int ViewWidth, int ViewHeight);

// The scale M/8 a fitted view of ViewWidth x ViewHeight decodes a colour
// JPEG of StoredWidth x StoredHeight at: the smallest of 1/8, 1/4 and 1/2
// whose sides are still at least the fitted size; 8 (full) where none is.
int ViewerFitNumerator(int StoredWidth, int StoredHeight, int ViewWidth, int ViewHeight);
