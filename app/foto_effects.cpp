#include "app/foto_effects.h"

#include "app/core/photo_errors.h"
#include "app/core/photo_pipeline.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSizePolicy>
#include <QSlider>
#include <QVBoxLayout>
#include <memory>

#include "app/effects_host.h"
#include "base/file_name_text.h"
#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/file_dialogs.h"
#include "components/ini_file.h"
#include "components/message_dialog.h"
#include "components/mf_edit.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/photo_metadata.h"
#include "imaging/qt/image_scroll_box.h"

namespace {

const QString kSection = QStringLiteral("Effects");
// The design's size; the views are never smaller than this.
constexpr QSize kDesignSize(834, 496), kSmallestView(120, 90);

// Keeps the preview's scroll position and the cursor across a rendering,
// also when it raises.
class TPreviewStateGuard {
 public:
  explicit TPreviewStateGuard(TImageScrollBox* View)
      : FView(View), FVertical(View->verticalScrollBar()->value()), FHorizontal(View->horizontalScrollBar()->value()) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TPreviewStateGuard() {
    FView->verticalScrollBar()->setValue(FVertical);
    FView->horizontalScrollBar()->setValue(FHorizontal);
    QApplication::restoreOverrideCursor();
  }
  TPreviewStateGuard(const TPreviewStateGuard&) = delete;
  TPreviewStateGuard& operator=(const TPreviewStateGuard&) = delete;

 private:
  TImageScrollBox* FView;
  int FVertical, FHorizontal;
};

}  // namespace

TwFotoEffects::TwFotoEffects(TEffectsHost* host, TkxIniFile* settings)
    : QDialog(nullptr), FHost(host), FSettings(settings) {
  setObjectName(QStringLiteral("wFotoEffects"));
  setWindowTitle(QStringLiteral("Effekte"));
  setModal(true);
  setFixedSize(kDesignSize);

  txEffect = new QLabel(QStringLiteral("&Effekt:"), this);
  cbEffect = new QComboBox(this);
  cbEffect->setObjectName(QStringLiteral("cbEffect"));
  cbEffect->addItems({QStringLiteral("Graustufenbild"), QStringLiteral("Sepia-Tönung")});
  txEffect->setBuddy(cbEffect);
  txZoom = new QLabel(QStringLiteral("Zoom:"), this);
  cbZoom = new QComboBox(this);
  cbZoom->setObjectName(QStringLiteral("cbZoom"));
  cbZoom->addItems({QStringLiteral("400 %"), QStringLiteral("200 %"), QStringLiteral("100 %"), QStringLiteral("75 %"),
                    QStringLiteral("50 %"), QStringLiteral("25 %"), QStringLiteral("komplett")});
  txZoom->setBuddy(cbZoom);
  txDepth = new QLabel(QStringLiteral("Wert:"), this);
  tbDepth = new QSlider(Qt::Horizontal, this);
  tbDepth->setObjectName(QStringLiteral("tbDepth"));
  tbDepth->setRange(0, 100);
  tbDepth->setTickInterval(5);
  tbDepth->setTickPosition(QSlider::TicksBelow);
  tbDepth->setValue(0);
  txDepth->setBuddy(tbDepth);
  txDepthValue = new QLabel(QStringLiteral("0"), this);
  txDepthValue->setMinimumWidth(30);
  txPreview = new QLabel(QStringLiteral("Vorschau:"), this);
  pbProgress = new QProgressBar(this);
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setVisible(false);

  imOriginal = new TImageScrollBox(this);
  imOriginal->setObjectName(QStringLiteral("imOriginal"));
  // The views give way where the screen is smaller than the dialog, so
  // that its buttons stay on it.
  imOriginal->setMinimumSize(kSmallestView);
  imOriginal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  imOriginal->SetScrollBarsVisible(false);
  imPreview = new TImageScrollBox(this);
  imPreview->setObjectName(QStringLiteral("imPreview"));
  imPreview->setMinimumSize(kSmallestView);
  imPreview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  imPreview->setEnabled(false);

  btSaveAs = new QPushButton(QStringLiteral("Speichern als..."), this);
  btSaveOriginal = new QPushButton(QStringLiteral("Auf Originalbild anwenden"), this);
  btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btCancel->setAutoDefault(false);
  cbOnTheFly = new QCheckBox(QStringLiteral("Vorschau ständig aktualisieren"), this);
  cbOnTheFly->setChecked(true);
  btPreview = new QPushButton(QStringLiteral("&Vorschau"), this);
  btPreview->setEnabled(false);

  dSave = new TkxSaveDialog(this);
  dSave->SetFilter(
      QStringLiteral("JPEG-Format (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmap-Format (*.bmp)|*.bmp|PNG-Format (*.png)|*.png"));
  dSave->SetDefaultExt(QStringLiteral("jpg"));
  dSave->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofEnableSizing);
  dSave->SetShowPlacesBar(true);

  auto* top = new QHBoxLayout;
  top->addWidget(txEffect);
  top->addWidget(cbEffect);
  top->addSpacing(12);
  top->addWidget(txDepth);
  top->addWidget(tbDepth, 1);
  top->addWidget(txDepthValue);
  top->addStretch(0);  // the room of the hidden depth, not the effect's list

  // The zoom over the photo, as "Vorschau:" stands over the preview: the
  // row above stays narrow enough for a small screen.
  auto* views = new QGridLayout;
  auto* originalHead = new QHBoxLayout;
  originalHead->addWidget(txZoom);
  originalHead->addWidget(cbZoom);
  originalHead->addStretch(1);
  views->addLayout(originalHead, 0, 0);
  views->addWidget(imOriginal, 1, 0);
  auto* previewHead = new QHBoxLayout;
  previewHead->addWidget(txPreview);
  previewHead->addWidget(pbProgress, 1);
  views->addLayout(previewHead, 0, 1);
  views->addWidget(imPreview, 1, 1);
  // Under the preview what renders it: one row of buttons alone stays
  // narrow enough for a small screen.
  auto* previewControls = new QHBoxLayout;
  previewControls->addWidget(cbOnTheFly);
  previewControls->addStretch(1);
  previewControls->addWidget(btPreview);
  views->addLayout(previewControls, 2, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btSaveAs);
  bottom->addWidget(btSaveOriginal);
  bottom->addWidget(btCancel);

  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(views);
  all->addLayout(bottom);

  // Handlers run inside the dialog's event loop: their errors end in the
  // error box and leave the dialog open.
  connect(cbEffect, &QComboBox::currentIndexChanged, this, [this] { RunShowingErrors([this] { cbEffectChange(); }); });
  connect(cbZoom, &QComboBox::currentIndexChanged, this, [this] { RunShowingErrors([this] { ApplyZoom(); }); });
  connect(tbDepth, &QSlider::valueChanged, this, [this] { RunShowingErrors([this] { tbDepthChange(); }); });
  connect(cbOnTheFly, &QCheckBox::toggled, this, [this] { cbOnTheFlyClick(); });
  connect(btPreview, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { RenderPreview(); }); });
  connect(btSaveOriginal, &QPushButton::clicked, this,
          [this] { RunShowingErrors([this] { btSaveOriginalClick(); }); });
  connect(btSaveAs, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { btSaveAsClick(); }); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(imOriginal->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowOriginalScroll(); });
  connect(imOriginal->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { FollowOriginalScroll(); });
  connect(imOriginal, &TImageScrollBox::imageMouseReleased, this, [this] { FollowOriginalScroll(); });

  RunShowingErrors([this] { FormCreate(); });
}

TwFotoEffects::~TwFotoEffects() {
  // A destructor throws nothing: a settings file that cannot be written is
  // reported and the run ends anyway.
  RunShowingErrors([this] { FormDestroy(); });
}

TkxIniFile* TwFotoEffects::Settings() const {
  if (FSettings) return FSettings;
  return FHost ? FHost->SettingsFile() : nullptr;
}

void TwFotoEffects::FormCreate() {
  FLoaded = false;
  FEffect = -1;
  imOriginal->SetMouseMode(mmPan);
  imPreview->SetMouseMode(mmPan);
  int effect = 0, zoom = 6;
  bool onTheFly = true;
  if (const TkxIniFile* ini = Settings()) {
    effect = ini->ReadInteger(kSection, QStringLiteral("Effect"), 0);
    zoom = ini->ReadInteger(kSection, QStringLiteral("Zoom"), 6);
    onTheFly = ini->ReadBool(kSection, QStringLiteral("OnTheFly"), true);
  }
  // The change handlers are not wanted here: nothing is loaded yet, and
  // SelectEffect below does what the effect's handler would.
  {
    const QSignalBlocker effectBlock(cbEffect), zoomBlock(cbZoom);
    cbEffect->setCurrentIndex(effect >= 0 && effect < cbEffect->count() ? effect : -1);
    cbZoom->setCurrentIndex(zoom >= 0 && zoom < cbZoom->count() ? zoom : -1);
  }
  cbOnTheFly->setChecked(onTheFly);
  cbOnTheFlyClick();
  SelectEffect();
}

void TwFotoEffects::FormDestroy() {
  if (TkxIniFile* ini = Settings()) {
    ini->WriteInteger(kSection, QStringLiteral("Effect"), cbEffect->currentIndex());
    ini->WriteInteger(kSection, QStringLiteral("Zoom"), cbZoom->currentIndex());
    ini->WriteBool(kSection, QStringLiteral("OnTheFly"), cbOnTheFly->isChecked());
  }
  SaveSepiaValue();
}

bool TwFotoEffects::Execute(const QString& fileName) {
  FFileName = fileName;
  RunPhotoStep(TPhotoAction::Open, FFileName, [&] {
    imOriginal->LoadFromFile(FFileName, 0);
    imPreview->LoadFromFile(FFileName, 0);
  });
  FLoaded = true;
  ApplyZoom();
  RenderPreview();
  return ShowModal() == QDialog::Accepted;
}

int TwFotoEffects::ShowModal() {
  setFixedSize(kDesignSize);
  if (FHost) move(FHost->WindowGeometry().center() - rect().center());
  FitToWorkArea(this);
  return exec();
}

void TwFotoEffects::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Now with its frame, which the window has only once it is made.
  FitToWorkArea(this);
  // The fit zoom depends on the view's real size, known only now.
  RunShowingErrors([this] { ApplyZoom(); });
}

void TwFotoEffects::SaveSepiaValue() {
  if (FEffect != 1) return;
  if (TkxIniFile* ini = Settings()) ini->WriteInteger(kSection, QStringLiteral("SepiaValue"), tbDepth->value());
}

void TwFotoEffects::SelectEffect() {
  SaveSepiaValue();
  FEffect = cbEffect->currentIndex();
  if (FEffect == 1) {
    txDepth->setText(QStringLiteral("&Alterungsgrad:"));
    const TkxIniFile* ini = Settings();
    const int value = ini ? ini->ReadInteger(kSection, QStringLiteral("SepiaValue"), DefaultSepiaValue)
                          : DefaultSepiaValue;
    {
      // The position is set, not moved by the user: no rendering for it.
      const QSignalBlocker block(tbDepth);
      tbDepth->setValue(value);
    }
    txDepthValue->setText(QString::number(tbDepth->value()));
    txDepth->setVisible(true);
    tbDepth->setVisible(true);
    txDepthValue->setVisible(true);
  } else if (FEffect == 0) {
    txDepth->setVisible(false);
    tbDepth->setVisible(false);
    txDepthValue->setVisible(false);
  }
}

void TwFotoEffects::ShowTransformProgress(void*, quint8 Percent) {
  if (Percent == pbProgress->value()) return;
  pbProgress->setValue(Percent);
  pbProgress->setVisible(Percent < 100);
  pbProgress->repaint();
}

void TwFotoEffects::ReloadPreview() { imPreview->LoadFromFile(FFileName, 0); }

void TwFotoEffects::RenderPreview() {
  if (!FLoaded) return;
  TPreviewStateGuard keep(imPreview);
  ReloadPreview();
  switch (cbEffect->currentIndex()) {
    case 0:
      RenderGrayscale();
      break;
    case 1:
      RenderSepia();
      break;
    default:
      break;
  }
  imPreview->Redraw(true);
}

void TwFotoEffects::RenderGrayscale() {
  // The result is shown and saved as true colour with equal channels.
  ApplyPhotoStep(EffectStep(GrayscaleEffect()), *imOriginal->Graphic(), *imPreview->Graphic(),
                 [this](void* Sender, uint8_t Percent) { ShowTransformProgress(Sender, Percent); });
}

void TwFotoEffects::RenderSepia() {
  ApplyPhotoStep(EffectStep(SepiaEffect(tbDepth->value())), *imOriginal->Graphic(), *imPreview->Graphic(),
                 [this](void* Sender, uint8_t Percent) { ShowTransformProgress(Sender, Percent); });
}

void TwFotoEffects::ApplyZoom() {
  if (!FLoaded) return;
  switch (cbZoom->currentIndex()) {
    case 0:
      imOriginal->SetZoomPercent(400);
      break;
    case 1:
      imOriginal->SetZoomPercent(200);
      break;
    case 2:
      imOriginal->SetZoomPercent(100);
      break;
    case 3:
      imOriginal->SetZoomPercent(75);
      break;
    case 4:
      imOriginal->SetZoomPercent(50);
      break;
    case 5:
      imOriginal->SetZoomPercent(25);
      break;
    case 6:
      imOriginal->SetZoomMode(zmFitToPage);
      break;
    default:
      break;
  }
  // Both views at the same scale, so that they can scroll together.
  imPreview->SetZoomMode(imOriginal->ZoomMode());
  imPreview->SetZoomPercent(imOriginal->EffectiveZoomPercent());
}

void TwFotoEffects::FollowOriginalScroll() {
  imPreview->verticalScrollBar()->setValue(imOriginal->verticalScrollBar()->value());
  imPreview->horizontalScrollBar()->setValue(imOriginal->horizontalScrollBar()->value());
}

void TwFotoEffects::cbEffectChange() {
  SelectEffect();
  if (cbOnTheFly->isChecked()) RenderPreview();
}

void TwFotoEffects::tbDepthChange() {
  txDepthValue->setText(QString::number(tbDepth->value()));
  if (cbOnTheFly->isChecked()) RenderPreview();
}

void TwFotoEffects::cbOnTheFlyClick() { btPreview->setEnabled(!cbOnTheFly->isChecked()); }

// A photo whose picture data is damaged is shown as far as it decodes;
// writing that back would replace the rest of it with the gap.
void TwFotoEffects::RefuseDamagedOriginal() const {
  if (PhotoLoadedDamaged(*imOriginal->Graphic()))
    throw EPhotoError(DamagedPhotoText(QFileInfo(FFileName).fileName()));
}

void TwFotoEffects::btSaveOriginalClick() {
  RefuseDamagedOriginal();
  const quint16 answer = ShowMessageDlg(
      QStringLiteral("Effekt auf Originaldatei anwenden"),
      QStringLiteral("Sollen die Änderungen wirklich auf die Originaldatei angewendet werden? Die Datei wird "
                     "überschrieben und der Originalzustand geht verloren"),
      mkConfirmation, mbsYesNoCancel, 0);
  if (answer == mrYes) {
    // Written atomically: a failing writer leaves the photo as it was, and
    // the dialog then stays open.
    SavePreview(FFileName);
    done(QDialog::Accepted);
  } else if (answer == mrNo) {
    done(QDialog::Rejected);
  }
}

void TwFotoEffects::btSaveAsClick() {
  const QFileInfo photo(FFileName);
  const QString ext = photo.suffix();
  dSave->SetDefaultExt(ext);
  dSave->SetFileName(photo.absolutePath() + QStringLiteral("/Kopie von ") + photo.fileName());
  const QString lower = ext.toLower();
  if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg"))
    dSave->SetFilterIndex(1);
  else if (lower == QLatin1String("bmp"))
    dSave->SetFilterIndex(2);
  else if (lower == QLatin1String("png"))
    dSave->SetFilterIndex(3);
  QStringList places = TkxOpenDialog::DefaultPlaces();
  if (FHost) places << FHost->CameraFolder();
  dSave->SetPlaces(places);
  if (!dSave->Execute()) return;
  const QString target = dSave->FileName();
  // Saving under the photo's own name writes the photo: the caller then
  // refreshes its thumbnail as after "Auf Originalbild anwenden".
  const bool ontoPhoto = SamePhotoFile(target, FFileName);
  if (ontoPhoto) RefuseDamagedOriginal();
  SavePreview(target);
  done(ontoPhoto ? QDialog::Accepted : QDialog::Rejected);
}

void TwFotoEffects::SavePreview(const QString& Target) {
  const std::string ext = ExtractFileExt(NativePath(Target));
  // An unregistered format is refused before any file is touched.
  RunPhotoStep(TPhotoAction::Save, Target, [&] { CreateGraphicByExtension(ext); });
  // The shown result, as the photo pipeline saves: refused over a damaged
  // photo, written atomically with the time of the save.
  const QStringList notes = SavePhotoResult(FFileName, Target, *imOriginal->Graphic(), [&](TStream& Stream) {
    imPreview->SaveToStream(Stream, QString::fromStdString(ext));
  });
  if (FHost)
    for (const QString& note : notes) FHost->AddMessage(note);
}
