// The preview of the main window: the image view fitted to its page,
// centred, without scroll bars or mouse actions; a double click opens the
// viewer. A photo it cannot show leaves it empty with the reason written in
// it; the reason goes once into the message panel and no box interrupts the
// user's walk through the list.
#include "app/main_window.h"

#include "app/core/photo_errors.h"
#include "components/error_box.h"

#include <QAction>
#include <QFileInfo>
#include <QLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "imaging/qt/image_scroll_box.h"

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
  connect(imPreview, &TImageScrollBox::imageDoubleClicked, this, [this](QMouseEvent*, QPoint) {
    if (acViewFile->isEnabled()) acViewFile->trigger();
  });
}

void TwNorbelPixaLumeMain::LoadPreview(const QString& fileName) { imPreview->LoadFromFile(fileName, 0); }

void TwNorbelPixaLumeMain::ClearPreview() { imPreview->Clear(); }

QString TwNorbelPixaLumeMain::PreviewFileName() const { return imPreview->FileName(); }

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
