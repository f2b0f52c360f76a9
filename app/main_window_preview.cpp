// The preview of the main window: the image view fitted to its page,
// centred, without scroll bars or mouse actions; a double click opens the
// viewer.
#include "main_window.h"

#include "error_box.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMouseEvent>

#if defined(NPL_HAVE_IMAGE_SCROLL_BOX)
#include "qt/image_scroll_box.h"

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
  connect(imPreview, &TImageScrollBox::imageDoubleClicked, this, [this](QMouseEvent*, QPoint) {
    if (acViewFile->isEnabled()) acViewFile->trigger();
  });
}

void TwNorbelPixaLumeMain::LoadPreview(const QString& fileName) { imPreview->LoadFromFile(fileName, 0); }

QString TwNorbelPixaLumeMain::PreviewFileName() const { return imPreview->FileName(); }

#else
#include <QImageReader>

#include <stdexcept>

TPreviewPlaceholder::TPreviewPlaceholder(QWidget* parent) : QLabel(parent) {
  setAlignment(Qt::AlignCenter);
  setMinimumSize(30, 30);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TPreviewPlaceholder::LoadFromFile(const QString& fileName, int frameIndex) {
  QImageReader reader(fileName);
  if (frameIndex > 0) reader.jumpToImage(frameIndex);
  const QImage image = reader.read();
  if (image.isNull())
    throw std::runtime_error(
        QStringLiteral("%1: %2").arg(QFileInfo(fileName).fileName(), reader.errorString()).toStdString());
  FPixmap = QPixmap::fromImage(image);
  FFileName = fileName;
  ShowScaled();
}

void TPreviewPlaceholder::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  ShowScaled();
}

void TPreviewPlaceholder::ShowScaled() {
  if (FPixmap.isNull()) return;
  const QSize target = FPixmap.size().boundedTo(size());
  setPixmap(FPixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TwNorbelPixaLumeMain::CreatePreview(QWidget* panel) {
  imPreview = new TPreviewPlaceholder(panel);
  imPreview->setObjectName(QStringLiteral("imPreview"));
  FPreviewWidget = imPreview;
  panel->layout()->addWidget(imPreview);
}

void TwNorbelPixaLumeMain::LoadPreview(const QString& fileName) { imPreview->LoadFromFile(fileName, 0); }

QString TwNorbelPixaLumeMain::PreviewFileName() const { return imPreview->FileName(); }
#endif
