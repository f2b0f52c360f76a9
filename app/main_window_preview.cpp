// The preview of the main window: the image view fitted to its page,
// centred, without scroll bars or mouse actions; a double click opens the
// viewer. A photo it cannot show leaves it empty with the reason written in
// it; the reason goes once into the message panel and no box interrupts the
// user's walk through the list.
#include "app/main_window.h"

#include "app/core/photo_errors.h"
#include "app/core/viewer_logic.h"
#include "components/error_box.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "imaging/qt/image_scroll_box.h"

namespace {

// The preview's page in device pixels: a picture decoded to that size is as
// sharp as the screen shows it.
QSize DevicePageOf(const TImageScrollBox& view) {
  const qreal dpr = view.devicePixelRatioF();
  const QSize page = view.maximumViewportSize();
  return QSize(int(std::ceil(page.width() * dpr)), int(std::ceil(page.height() * dpr)));
}

// Watches the preview's size.
class TPreviewResizeWatcher : public QObject {
 public:
  TPreviewResizeWatcher(QObject* parent, std::function<void()> onResize)
      : QObject(parent), FOnResize(std::move(onResize)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) FOnResize();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FOnResize;
};

}  // namespace

void TwNorbelPixaLumeMain::CreatePreview(QWidget* panel) {
  imPreview = new TImageScrollBox(panel);
  imPreview->setObjectName(QStringLiteral("imPreview"));
  imPreview->SetZoomMode(zmFitToPage);
  imPreview->SetCentered(true);
  imPreview->SetScrollBarsVisible(false);
  imPreview->SetMouseMode(mmNone);
  imPreview->setMinimumSize(30, 30);
  FPreviewWidget = imPreview;
  panel->layout()->addWidget(imPreview);
  // The reason a photo cannot be shown, written over the empty view.
  auto* over = new QVBoxLayout(imPreview->viewport());
  over->setContentsMargins(8, 8, 8, 8);
  FPreviewMessage = new QLabel(imPreview->viewport());
  FPreviewMessage->setObjectName(QStringLiteral("txPreviewMessage"));
  FPreviewMessage->setAlignment(Qt::AlignCenter);
  FPreviewMessage->setWordWrap(true);
  FPreviewMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  FPreviewMessage->hide();
  over->addWidget(FPreviewMessage);
  // A preview that grows (the large layout, a splitter, a larger window)
  // shows the photo finer; resizes in a row load it once.
  imPreview->installEventFilter(new TPreviewResizeWatcher(imPreview, [this] {
    if (FPreviewReducedFile.isEmpty() || FPreviewCheckPending) return;
    FPreviewCheckPending = true;
    QTimer::singleShot(0, this, [this] { CheckPreviewDetail(); });
  }));
  connect(imPreview, &TImageScrollBox::imageDoubleClicked, this, [this](QMouseEvent*, QPoint) {
    if (acViewFile->isEnabled()) acViewFile->trigger();
  });
}

void TwNorbelPixaLumeMain::LoadPreview(const QString& fileName) {
  FPreviewReducedFile.clear();
  FPreviewNumerator = 8;
  // A large JPEG is decoded at the DCT scale that still covers what the
  // fitted preview shows, a fraction of the full decode; zoomed or in the
  // viewer the photo is read in full from its file again.
  if (imPreview->ZoomMode() == zmFitToPage && !imPreview->FitEnlarges()) {
    const QSize page = DevicePageOf(*imPreview);
    TViewerPicture fitted = LoadFittedViewerPicture(fileName, page.width(), page.height());
    if (fitted.Graphic) {
      imPreview->SetGraphic(std::move(fitted.Graphic));
      FPreviewReducedFile = fileName;
      FPreviewNumerator = fitted.Numerator;
      FPreviewWidth = fitted.Width;
      FPreviewHeight = fitted.Height;
      return;
    }
  }
  imPreview->LoadFromFile(fileName, 0);
}

void TwNorbelPixaLumeMain::ClearPreview() {
  FPreviewReducedFile.clear();
  FPreviewNumerator = 8;
  imPreview->Clear();
}

QString TwNorbelPixaLumeMain::PreviewFileName() const {
  return FPreviewReducedFile.isEmpty() ? imPreview->FileName() : FPreviewReducedFile;
}

void TwNorbelPixaLumeMain::CheckPreviewDetail() {
  FPreviewCheckPending = false;
  if (FPreviewReducedFile.isEmpty() || !imPreview->isVisible()) return;
  int wanted = 8;
  if (imPreview->ZoomMode() == zmFitToPage && !imPreview->FitEnlarges()) {
    const QSize page = DevicePageOf(*imPreview);
    wanted = ViewerFitNumerator(FPreviewWidth, FPreviewHeight, page.width(), page.height());
  }
  // A copy: the load starts by forgetting the reduced picture's file.
  if (wanted > FPreviewNumerator) ShowPreviewOf(QString(FPreviewReducedFile));
}

void TwNorbelPixaLumeMain::ShowPreviewOf(const QString& fileName) {
  try {
    LoadPreview(fileName);
  } catch (...) {
    const QString text = PhotoErrorText(TPhotoAction::Show, fileName, ExceptionText(std::current_exception()));
    ClearPreview();
    FPreviewMessage->setText(text);
    FPreviewMessage->show();
    // Once per photo: selecting it again, or the list changing around it,
    // does not repeat the line.
    if (FPreviewFailedFile != fileName) {
      FPreviewFailedFile = fileName;
      AddMessage(text);
    }
    return;
  }
  FPreviewFailedFile.clear();
  FPreviewMessage->clear();
  FPreviewMessage->hide();
}

QString TwNorbelPixaLumeMain::PreviewMessage() const {
  return FPreviewMessage && !FPreviewMessage->isHidden() ? FPreviewMessage->text() : QString();
}
