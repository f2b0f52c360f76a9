// TImageScrollBox: the image view of the application's preview, viewer,
// effects dialog and catalogue editor. It shows one TDibGraphic (never null,
// an empty image when nothing is loaded), zoomed to the page, to the width
// or by a percentage, centred or at the top left, with or without scroll
// bars, and pans with the mouse in pan mode. Its file operations load
// through the format registry with a picture fallback (BMP, ICO and what Qt
// reads) and save through the registry only, always atomically.
//
// Every operation may raise the library's exceptions; callers on the GUI
// thread catch them (no exception leaves the view's own event handlers).
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

#include "imaging/core/dib_graphic.h"

class TImageScrollBox;

enum TZoomMode { zmFitToPage = 0, zmFitWidth = 1, zmPercent = 2 };
enum TImageMouseMode { mmNone = 0, mmPan = 1 };
// Which end a scroll was tried past (the viewer then shows the next or
// previous photo).
enum TScrollEnd { seTop = 0, seBottom = 1, seLeft = 2, seRight = 3 };

using TBeforeSaveEvent = std::function<void(TImageScrollBox* Sender, TDibGraphic* Graphic)>;
using TNewGraphicEvent = std::function<void(TDibGraphic* Graphic)>;

class TImageScrollBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TImageScrollBox(QWidget* Parent = nullptr);
  ~TImageScrollBox() override;

  // --- the shown graphic --------------------------------------------------
  // The shown graphic, owned by the view. Null only while a load runs.
  TDibGraphic* Graphic() const { return FGraphic.get(); }
  // Shows Graphic (nullptr: a new empty one): DoNewGraphic, then a redraw.
  // FileName and AnnotationText are not changed.
  void SetGraphic(std::unique_ptr<TDibGraphic> Graphic);
  // Recomputes the layout and repaints; GraphicChanged also restarts the
  // frame animation on the new graphic when the view animates.
  void Redraw(bool GraphicChanged);

  // --- file operations ------------------------------------------------------
  // Name of the file last loaded or saved; empty after Clear and after a
  // load whose reader failed. Writing: an empty name calls Clear, any other
  // LoadFromFile(Name, 1).
  QString FileName() const { return FFileName; }
  void SetFileName(const QString& Name);

  // Loads the file (FrameIndex 0: every image into the frame list, the first
  // shown; N >= 1: image N only). A file that cannot be opened raises
  // EFOpenError and changes nothing; a failing reader leaves an empty
  // graphic and an empty FileName and passes its exception on.
  void LoadFromFile(const QString& FileName, int FrameIndex);
  // The same from a stream positioned at the file's start; FileName gives
  // the extension that chooses the format.
  void LoadFromStream(TStream& Stream, const QString& FileName, int FrameIndex);
  // A new graphic read from the stream: the registered class of FileName's
  // extension, or the picture fallback (progress 0, 25, 90, 100). With
  // UseProgressEvent the reader reports to OnReadWriteProgress.
  std::unique_ptr<TDibGraphic> CreateGraphicFromStream(TStream& Stream, const QString& FileName,
                                                       int FrameIndex, bool UseProgressEvent);
  // Saves the shown graphic in the format of FileName's extension. An
  // unregistered extension raises EDozazaruError "Graphic files of %s format
  // are not supported or not registered" before any file is touched. The
  // file is written to a temporary file in its folder that then replaces it:
  // a failing writer leaves an existing file byte for byte as it was, and a
  // write-protected file is refused (EFCreateError). Then FileName := FileName.
  void SaveToFile(const QString& FileName);
  // Writes the shown graphic through a fresh object of Extension's class
  // (".jpg" or a name): Assign, annotation text, OnBeforeSave, progress.
  void SaveToStream(TStream& Stream, const QString& Extension);
  // Empties the shown graphic and its frames; FileName and AnnotationText
  // become empty; DoNewGraphic and a redraw.
  void Clear();
  // Called after every change of the shown graphic: OnNewGraphic, the
  // annotation text of a format that carries one, graphicChanged().
  virtual void DoNewGraphic(TDibGraphic* Graphic);

  // A graphic read ahead (on a worker thread, through
  // CreateGraphicByExtension) for the file FileName; LoadFromFile of that
  // name (letter case ignored) shows it instead of reading the file.
  void SetReadAhead(const QString& FileName, std::unique_ptr<TDibGraphic> Graphic);
  QString ReadAheadFileName() const { return FReadAheadFileName; }

  QString AnnotationText() const { return FAnnotationText; }
  void SetAnnotationText(const QString& Text) { FAnnotationText = Text; }

  // Frame animation of the shown graphic (multi-image files loaded with 0).
  bool Animate() const { return FAnimate; }
  void SetAnimate(bool Value);

  // Events of the file operations.
  TDozazaruProgressEvent OnReadWriteProgress;
  TBeforeSaveEvent OnBeforeSave;
  TNewGraphicEvent OnNewGraphic;

  // --- presentation --------------------------------------------------------
  TZoomMode ZoomMode() const { return FZoomMode; }
  void SetZoomMode(TZoomMode Mode);
  // The percentage of zmPercent (default 100); setting it also selects zmPercent.
  double ZoomPercent() const { return FZoomPercent; }
  void SetZoomPercent(double Percent);  // clamped to 1..3200
  // The zoom shown now, in percent (for the fit modes: as computed).
  double EffectiveZoomPercent() const;
  // Whether the fit modes enlarge images smaller than the window (default false).
  bool FitEnlarges() const { return FFitEnlarges; }
  void SetFitEnlarges(bool Value);
  // An image smaller than the window is centred (default true), else at the top left.
  bool Centered() const { return FCentered; }
  void SetCentered(bool Value);
  bool ScrollBarsVisible() const { return FScrollBarsVisible; }
  void SetScrollBarsVisible(bool Value);
  TImageMouseMode MouseMode() const { return FMouseMode; }
  void SetMouseMode(TImageMouseMode Mode);
  QColor BackgroundColor() const { return FBackground; }
  void SetBackgroundColor(const QColor& Color);

  // Where the image is drawn, in viewport coordinates.
  QRect ImageRect() const;
  // A viewport position in image pixels (may lie outside the image).
  QPoint ViewportToImage(const QPoint& Position) const;

 signals:
  // After every DoNewGraphic.
  void graphicChanged();
  // A wheel scroll was tried past an end of the scrolling range.
  void scrolledPastEnd(TScrollEnd End);
  // Mouse events of the viewport, with the position in image pixels.
  void imageMousePressed(QMouseEvent* Event, QPoint ImagePos);
  void imageMouseMoved(QMouseEvent* Event, QPoint ImagePos);
  void imageMouseReleased(QMouseEvent* Event, QPoint ImagePos);
  void imageDoubleClicked(QMouseEvent* Event, QPoint ImagePos);
  void zoomChanged(double EffectivePercent);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  void attachGraphic();
  void showGraphic(std::unique_ptr<TDibGraphic> Graphic);
  double scale() const;
  QSize scaledSize() const;
  void updateScrollBars();

  std::unique_ptr<TDibGraphic> FGraphic;
  std::unique_ptr<TDibGraphic> FReadAheadGraphic;
  QString FReadAheadFileName;
  QString FFileName;
  QString FAnnotationText;
  bool FAnimate = false;
  TZoomMode FZoomMode = zmFitToPage;
  double FZoomPercent = 100;
  bool FFitEnlarges = false;
  bool FCentered = true;
  bool FScrollBarsVisible = true;
  TImageMouseMode FMouseMode = mmNone;
  QColor FBackground;
  bool FPanning = false;
  QPoint FPanStart;
  QPoint FPanOrigin;
  double FLastZoom = -1;
};
