/*
 * Implements a scrolling, zooming view that owns and paints one TDibGraphic, drawing it through
 * DrawDib into the rectangle that ImageRect derives from the zoom mode, the scroll bar values and
 * centring. Loading resets the owned graphic, reads a new one through the format registry or the
 * picture fallback, and hands it to showGraphic, which hooks its OnChange, runs DoNewGraphic and
 * calls Redraw. Redraw recomputes the scroll ranges from scaledSize, which depends on scale, and
 * then repaints. Mouse and wheel handlers translate viewport positions into image pixels for the
 * signals and move the scroll bars when panning.
 */
#include "imaging/qt/image_scroll_box.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "base/file_name_text.h"
#include "imaging/core/helpers.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/photo_metadata.h"
#include "imaging/qt/dib_qt.h"
#include "imaging/qt/picture_fallback.h"

TImageScrollBox::TImageScrollBox(QWidget* Parent)
    : QAbstractScrollArea(Parent), FGraphic(std::make_unique<TDibGraphic>()), FBackground(palette().color(QPalette::Window)) {
  attachGraphic();
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // paintEvent fills the whole viewport with the background before drawing, so Qt need not clear
  // it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setMouseTracking(false);
}

TImageScrollBox::~TImageScrollBox() = default;

// --- the shown graphic ---------------------------------------------------------

void TImageScrollBox::attachGraphic() {
  // FGraphic is null while LoadFromStream reads a file, and there is then nothing to hook.
  if (!FGraphic) return;
  // A new frame of an animation, or any other change, repaints the view.
  FGraphic->OnChange = [this](void*) { viewport()->update(); };
}

void TImageScrollBox::showGraphic(std::unique_ptr<TDibGraphic> Graphic) {
  // A null argument is replaced by an empty graphic, keeping FGraphic non-null outside a load.
  FGraphic = Graphic ? std::move(Graphic) : std::make_unique<TDibGraphic>();
  attachGraphic();
  DoNewGraphic(FGraphic.get());
  Redraw(true);
}

void TImageScrollBox::SetGraphic(std::unique_ptr<TDibGraphic> Graphic) { showGraphic(std::move(Graphic)); }

void TImageScrollBox::Redraw(bool GraphicChanged) {
  // Only a graphic with frames that is not already animating is started, and only when the view
  // itself is set to animate.
  if (GraphicChanged && FGraphic && FAnimate && FGraphic->FrameCount() > 0 && !FGraphic->Animate())
    FGraphic->SetAnimate(true);
  updateScrollBars();
  viewport()->update();
}

void TImageScrollBox::SetAnimate(bool Value) {
  FAnimate = Value;
  if (FGraphic) FGraphic->SetAnimate(Value);
}

// --- file operations -------------------------------------------------------------

void TImageScrollBox::SetFileName(const QString& Name) {
  if (Name.isEmpty()) Clear();
  else LoadFromFile(Name, 1);
}

void TImageScrollBox::LoadFromFile(const QString& FileName, int FrameIndex) {
  // Animation stops for the length of the load; the scope guard restarts it on every exit,
  // including a thrown exception.
  const bool animating = FAnimate;
  if (animating) SetAnimate(false);
  auto restart = qScopeGuard([&] {
    if (animating) SetAnimate(true);
  });
  // A read-ahead graphic is used once: it is moved out and its name cleared, so a second load of
  // the same name reads the file.
  if (FReadAheadGraphic && !FReadAheadFileName.isEmpty() &&
      FileName.compare(FReadAheadFileName, Qt::CaseInsensitive) == 0) {
    std::unique_ptr<TDibGraphic> ahead = std::move(FReadAheadGraphic);
    FReadAheadFileName.clear();
    showGraphic(std::move(ahead));
  } else {
    // If opening fails here, FGraphic has not been touched yet, so the shown picture and FFileName
    // stay as they were.
    TFileStream stream(NativePath(FileName), fmOpenRead | fmShareDenyNone);
    LoadFromStream(stream, FileName, FrameIndex);
  }
  // Only reached when no exception was raised, so a failed load never records the name.
  FFileName = FileName;
}

void TImageScrollBox::LoadFromStream(TStream& Stream, const QString& FileName, int FrameIndex) {
  // From here until a new graphic stands in its place the view draws nothing.
  FGraphic.reset();
  std::unique_ptr<TDibGraphic> graphic;
  try {
    // The old graphic is already freed, so a reader that throws leaves nothing to fall back on
    // except the empty graphic made below.
    graphic = CreateGraphicFromStream(Stream, FileName, FrameIndex, true);
  } catch (...) {
    // No later save may write this empty picture over the file last shown.
    FGraphic = std::make_unique<TDibGraphic>();
    attachGraphic();
    FFileName.clear();
    updateScrollBars();
    viewport()->update();
    throw;
  }
  showGraphic(std::move(graphic));
}

std::unique_ptr<TDibGraphic> TImageScrollBox::CreateGraphicFromStream(TStream& Stream, const QString& FileName,
                                                                      int FrameIndex, bool UseProgressEvent) {
  const std::string name = NativePath(FileName);
  // Without a registered class for the name, the picture fallback reads the stream instead.
  if (FindGraphicClass(name)) {
    std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(name);
    if (UseProgressEvent) g->OnReadWriteProgress = OnReadWriteProgress;
    // FrameIndex 0 asks for every frame; any other value selects that single frame.
    if (FrameIndex == 0) g->LoadAllFrames = true;
    else g->FrameIndex = FrameIndex;
    // The view shows photos upright, as the camera's orientation tag says.
    SetLoadUpright(*g, true);
    g->LoadFromStream(Stream);  // a failure frees g on the way out
    return g;
  }
  return LoadPictureFallback(Stream, name, this, UseProgressEvent ? &OnReadWriteProgress : nullptr);
}

void TImageScrollBox::SaveToFile(const QString& FileName) {
  const std::string name = NativePath(FileName);
  const std::string ext = ExtractFileExt(name);
  // The extension is checked before WriteFileAtomically runs, so an unsupported format creates no
  // file at all.
  if (!FindGraphicClass(ext))
    throw EDozazaruError(
        FormatText("Graphic files of %s format are not supported or not registered", ext.c_str()));
  WriteFileAtomically(name, [&](TStream& stream) { SaveToStream(stream, QString::fromStdString(ext)); });
  // Set only after the atomic write has returned without throwing.
  FFileName = FileName;
}

void TImageScrollBox::SaveToStream(TStream& Stream, const QString& Extension) {
  std::unique_ptr<TDibGraphic> g = CreateGraphicByExtension(NativePath(Extension));
  BusyCursorGuard busy;
  // The fresh object of the target format receives a copy of the shown picture, so the view's own
  // graphic is left as it was.
  g->Assign(FGraphic.get());
  // The photo's metadata goes along (it describes the shown, upright picture).
  if (FGraphic) CarryPhotoMetadata(*FGraphic, *g);
  if (auto* carrier = dynamic_cast<TAnnotationCarrier*>(g.get()))
    carrier->SetAnnotationTag(FAnnotationText.toStdString());
  // OnBeforeSave runs after the copy, metadata and annotation are in place, so it sees, and may
  // change, what is about to be written.
  if (OnBeforeSave) OnBeforeSave(this, g.get());
  g->OnReadWriteProgress = OnReadWriteProgress;
  g->SaveToStream(Stream);
}

void TImageScrollBox::Clear() {
  // Clear can be called while no graphic exists; an empty one is created so the steps below always
  // have an object.
  if (!FGraphic) {
    FGraphic = std::make_unique<TDibGraphic>();
    attachGraphic();
  }
  FGraphic->ClearFrames();
  FGraphic->ReleaseImage();
  FFileName.clear();
  FAnnotationText.clear();
  DoNewGraphic(FGraphic.get());
  Redraw(true);
}

void TImageScrollBox::DoNewGraphic(TDibGraphic* Graphic) {
  // OnNewGraphic receives the view's current graphic rather than the argument.
  if (OnNewGraphic) OnNewGraphic(FGraphic.get());
  if (auto* carrier = dynamic_cast<TAnnotationCarrier*>(Graphic))
    FAnnotationText = QString::fromStdString(carrier->AnnotationTag());
  emit graphicChanged();
}

void TImageScrollBox::SetReadAhead(const QString& FileName, std::unique_ptr<TDibGraphic> Graphic) {
  // A null Graphic clears the name, so a leftover name can never match a later LoadFromFile.
  FReadAheadFileName = Graphic ? FileName : QString();
  FReadAheadGraphic = std::move(Graphic);
}

// --- presentation ------------------------------------------------------------------

void TImageScrollBox::SetZoomMode(TZoomMode Mode) {
  if (Mode == FZoomMode) return;
  FZoomMode = Mode;
  Redraw(false);
}

void TImageScrollBox::SetZoomPercent(double Percent) {
  // NaN and infinities are ignored; finite values are clamped, so 5000 becomes 3200 and 0.5
  // becomes 1.
  if (!std::isfinite(Percent)) return;
  FZoomPercent = std::clamp(Percent, 1.0, 3200.0);
  FZoomMode = zmPercent;
  Redraw(false);
}

void TImageScrollBox::SetFitEnlarges(bool Value) {
  FFitEnlarges = Value;
  Redraw(false);
}

void TImageScrollBox::SetCentered(bool Value) {
  FCentered = Value;
  // Centring moves the picture but leaves its size unchanged, so the scroll ranges stay valid and
  // a repaint is enough.
  viewport()->update();
}

void TImageScrollBox::SetScrollBarsVisible(bool Value) {
  FScrollBarsVisible = Value;
  const Qt::ScrollBarPolicy policy = Value ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  setHorizontalScrollBarPolicy(policy);
  setVerticalScrollBarPolicy(policy);
  Redraw(false);
}

void TImageScrollBox::SetMouseMode(TImageMouseMode Mode) {
  FMouseMode = Mode;
  // A drag in progress is dropped, so a later move no longer scrolls.
  FPanning = false;
  viewport()->setCursor(Mode == mmPan ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

void TImageScrollBox::SetBackgroundColor(const QColor& Color) {
  FBackground = Color;
  viewport()->update();
}

double TImageScrollBox::scale() const {
  if (!FGraphic || FGraphic->Empty()) return 1.0;
  const double w = FGraphic->Width(), h = FGraphic->Height();
  const QSize full = maximumViewportSize();
  switch (FZoomMode) {
    case zmFitToPage: {
      // The smaller ratio fits both sides: a 4000 x 3000 image in an 800 x 600 viewport gives
      // min(0.2, 0.2) = 0.2.
      double s = std::min(full.width() / w, full.height() / h);
      if (!FFitEnlarges) s = std::min(s, 1.0);
      // A viewport of zero size gives s = 0; the fallback scales the longer side to one pixel.
      return s > 0 ? s : 1.0 / std::max(w, h);
    }
    case zmFitWidth: {
      double s = full.width() / w;
      if (!FFitEnlarges) s = std::min(s, 1.0);
      // When the picture is then too high, the vertical bar takes its width.
      if (FScrollBarsVisible && h * s > full.height()) {
        // Example: 1000 x 3000 in 800 x 600 gives s = 0.8 and a height of 2400, too high; with a
        // 16-pixel bar s becomes 784 / 1000 = 0.784.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
        s = std::min(s, (full.width() - bar) / w);
      }
      return s > 0 ? s : 1.0 / w;
    }
    case zmPercent:
      break;
  }
  return FZoomPercent / 100.0;
}

double TImageScrollBox::EffectiveZoomPercent() const { return scale() * 100.0; }

QSize TImageScrollBox::scaledSize() const {
  if (!FGraphic || FGraphic->Empty()) return QSize(0, 0);
  const double s = scale();
  auto side = [s](int n) {
    // Each side is rounded and kept between 1 and 1e9, so a tiny image never vanishes and the int
    // cast cannot overflow: 3 pixels at 0.2 gives 0.6, which rounds to 1.
    const double v = std::nearbyint(n * s);
    return int(std::clamp(v, 1.0, 1.0e9));
  };
  return QSize(side(FGraphic->Width()), side(FGraphic->Height()));
}

void TImageScrollBox::updateScrollBars() {
  const QSize size = scaledSize();
  const QSize view = viewport()->size();
  // The range is how far the scaled picture exceeds the viewport: 2400 high in a 600 viewport
  // scrolls from 0 to 1800.
  horizontalScrollBar()->setRange(0, std::max(0, size.width() - view.width()));
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  horizontalScrollBar()->setSingleStep(std::max(1, view.width() / 20));
  verticalScrollBar()->setRange(0, std::max(0, size.height() - view.height()));
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  verticalScrollBar()->setSingleStep(std::max(1, view.height() / 20));
  const double zoom = EffectiveZoomPercent();
  // FLastZoom starts at -1, so the first layout always emits zoomChanged; later layouts emit only
  // when the value changes.
  if (zoom != FLastZoom) {
    FLastZoom = zoom;
    emit zoomChanged(zoom);
  }
}

QRect TImageScrollBox::ImageRect() const {
  const QSize size = scaledSize();
  const QSize view = viewport()->size();
  int x = -horizontalScrollBar()->value();
  int y = -verticalScrollBar()->value();
  // A picture narrower than the viewport ignores the scroll value: 500 wide in 800 is placed at x
  // = 150 when centred.
  if (size.width() < view.width()) x = FCentered ? (view.width() - size.width()) / 2 : 0;
  if (size.height() < view.height()) y = FCentered ? (view.height() - size.height()) / 2 : 0;
  return QRect(QPoint(x, y), size);
}

QPoint TImageScrollBox::ViewportToImage(const QPoint& Position) const {
  const QRect r = ImageRect();
  if (!FGraphic || FGraphic->Empty() || r.width() <= 0 || r.height() <= 0) return QPoint(-1, -1);
  const double sx = double(FGraphic->Width()) / r.width();
  const double sy = double(FGraphic->Height()) / r.height();
  // Adding 0.5 maps the centre of the viewport pixel: with the image at left 150, 1000 pixels
  // drawn 500 wide (sx = 2), viewport x 150 gives floor(0.5 * 2) = 1.
  return QPoint(int(std::floor((Position.x() - r.left() + 0.5) * sx)),
                int(std::floor((Position.y() - r.top() + 0.5) * sy)));
}

// --- events --------------------------------------------------------------------------

void TImageScrollBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), FBackground);
  // Only the background shows while FGraphic is null during a load.
  if (!FGraphic) return;  // a load is running
  try {
    DrawDib(painter, ImageRect(), *FGraphic);
  } catch (...) {
    // A draw that fails shows the background; nothing leaves the event loop.
  }
}

void TImageScrollBox::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  updateScrollBars();
}

// ImageRect reads the scroll bar values, so the whole viewport is repainted rather than shifted.
void TImageScrollBox::scrollContentsBy(int, int) { viewport()->update(); }

void TImageScrollBox::wheelEvent(QWheelEvent* Event) {
  // Values from before the base handler runs; if they are unchanged afterwards, the scroll hit an
  // end of its range.
  const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
  QAbstractScrollArea::wheelEvent(Event);
  const QPoint delta = Event->angleDelta();
  if (std::abs(delta.y()) >= std::abs(delta.x()) && delta.y() != 0) {
    // A negative vertical delta scrolls down, so an unmoved bar means the bottom was reached.
    if (verticalScrollBar()->value() == v) emit scrolledPastEnd(delta.y() < 0 ? seBottom : seTop);
  } else if (delta.x() != 0) {
    if (horizontalScrollBar()->value() == h) emit scrolledPastEnd(delta.x() < 0 ? seRight : seLeft);
  }
}

void TImageScrollBox::mousePressEvent(QMouseEvent* Event) {
  if (FMouseMode == mmPan && Event->button() == Qt::LeftButton) {
    FPanning = true;
    FPanStart = Event->position().toPoint();
    FPanOrigin = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->setCursor(Qt::ClosedHandCursor);
  }
  emit imageMousePressed(Event, ViewportToImage(Event->position().toPoint()));
}

void TImageScrollBox::mouseMoveEvent(QMouseEvent* Event) {
  if (FPanning) {
    const QPoint d = Event->position().toPoint() - FPanStart;
    // The bar moves opposite to the drag, so the picture follows the hand; QScrollBar clamps the
    // value to its range.
    horizontalScrollBar()->setValue(FPanOrigin.x() - d.x());
    verticalScrollBar()->setValue(FPanOrigin.y() - d.y());
  }
  emit imageMouseMoved(Event, ViewportToImage(Event->position().toPoint()));
}

void TImageScrollBox::mouseReleaseEvent(QMouseEvent* Event) {
  if (FPanning && Event->button() == Qt::LeftButton) {
    FPanning = false;
    viewport()->setCursor(FMouseMode == mmPan ? Qt::OpenHandCursor : Qt::ArrowCursor);
  }
  emit imageMouseReleased(Event, ViewportToImage(Event->position().toPoint()));
}

void TImageScrollBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  emit imageDoubleClicked(Event, ViewportToImage(Event->position().toPoint()));
}
