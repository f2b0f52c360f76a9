// The effects dialog "Effekte": one photo beside a live preview of its
// grayscale or sepia version; the result is written over the photo itself
// or saved as a copy under a new name. Created once at start-up and kept for
// the whole run; its choices live in section "Effects" of the program's
// settings file (read when created, written when destroyed).
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class TImageScrollBox;
class TkxIniFile;
class TkxSaveDialog;
class TEffectsHost;

class TwFotoEffects : public QDialog {
  Q_OBJECT

 public:
  // Host: the window it is opened from (effects_host.h). Settings: the file
  // of section "Effects"; nullptr takes the host's (none without a host:
  // nothing is kept).
  explicit TwFotoEffects(TEffectsHost* host = nullptr, TkxIniFile* settings = nullptr);
  ~TwFotoEffects() override;

  // Shows the dialog modally for the photo. True only when the effect was
  // written over the photo itself. A photo that cannot be loaded raises.
  bool Execute(const QString& fileName);

  // The sepia depth stored when nothing is stored yet.
  static constexpr int DefaultSepiaValue = 40;

  // --- the form's controls
  QLabel* txEffect;
  QComboBox* cbEffect;
  QLabel* txZoom;
  QComboBox* cbZoom;
  QLabel* txDepth;
  QSlider* tbDepth;
  QLabel* txDepthValue;
  QLabel* txPreview;
  QProgressBar* pbProgress;
  TImageScrollBox* imOriginal;
  TImageScrollBox* imPreview;
  QPushButton* btSaveAs;
  QPushButton* btSaveOriginal;
  QPushButton* btCancel;
  QCheckBox* cbOnTheFly;
  QPushButton* btPreview;
  TkxSaveDialog* dSave;

  QString FileName() const { return FFileName; }
  int CurrentEffect() const { return FEffect; }

 protected:
  // Runs the dialog modally and returns its result; tests replace it to
  // press the dialog's buttons without an event loop.
  virtual int ShowModal();
  void showEvent(QShowEvent* event) override;

 private:
  // The settings file of section "Effects", or nullptr (no settings kept).
  TkxIniFile* Settings() const;
  void FormCreate();
  void FormDestroy();

  void SaveSepiaValue();
  void SelectEffect();
  void ShowTransformProgress(void* Sender, quint8 Percent);
  void ReloadPreview();
  void RenderPreview();
  void RenderGrayscale();
  void RenderSepia();
  void ApplyZoom();
  // The preview scrolls with the photo.
  void FollowOriginalScroll();

  void cbEffectChange();
  void tbDepthChange();
  void cbOnTheFlyClick();
  void RefuseDamagedOriginal() const;
  void btSaveOriginalClick();
  void btSaveAsClick();
  // Writes the preview's picture into Target (the photo itself or a copy).
  void SavePreview(const QString& Target);

  TEffectsHost* FHost;
  TkxIniFile* FSettings;
  QString FFileName;
  int FEffect = -1;
  bool FLoaded = false;
};
