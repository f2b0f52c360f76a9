#include "app/dia_show.h"

#include "app/command_runner.h"
#include "app/core/photo_errors.h"
#include "app/core/viewer_logic.h"
#include "app/glyph_icon.h"
#include "app/viewer_host.h"
#include "components/dialog_placement.h"
#include "components/error_box.h"
#include "components/kl_utils.h"
#include "components/message_dialog.h"
#include "platform/shell/shell_file_list.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/file_name_text.h"
#include "imaging/core/dib_graphic.h"
#include "imaging/core/stream.h"
#include "imaging/qt/image_scroll_box.h"

#include <algorithm>
#include <cmath>

namespace {

std::function<void(const QString&)>& ExecuteHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

TwDiaShow::TOrderSelection& OrderHandler() {
  static TwDiaShow::TOrderSelection handler;
  return handler;
}

// A status panel that shortens a text too long for it with an ellipsis and
// keeps the whole text for its tool tip and for PanelText.
class TStatusPanel : public QLabel {
 public:
  TStatusPanel(Qt::TextElideMode mode, Qt::Alignment alignment, QWidget* parent) : QLabel(parent), FMode(mode) {
    setAlignment(alignment | Qt::AlignVCenter);
    setMinimumWidth(1);
  }
  void SetFullText(const QString& text) {
    FFull = text;
    setToolTip(text);
    Elide();
  }
  QString FullText() const { return FFull; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    Elide();
  }

 private:
  void Elide() { setText(fontMetrics().elidedText(FFull, FMode, qMax(1, contentsRect().width()))); }
  Qt::TextElideMode FMode;
  QString FFull;
};

// A toolbar button without the blank Qt sets on each side of a caption, so
// that the viewer's items stand side by side at its first width.
class TViewerToolButton : public QToolButton {
 public:
  using QToolButton::QToolButton;
  QSize sizeHint() const override {
    QSize size = QToolButton::sizeHint();
    if (toolButtonStyle() != Qt::ToolButtonIconOnly)
      size.setWidth(std::max(size.width() - 2 * fontMetrics().horizontalAdvance(QLatin1Char(' ')) + 2,
                             iconSize().width() + 8));
    return size;
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

// The main window's icon where it has the same command, else the theme's.
QIcon ViewerIcon(const char* themeName, const QAction* mainAction, const QString& caption = QString()) {
  const QString name = QLatin1String(themeName);
  if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  if (mainAction) return mainAction->icon();
  return caption.isEmpty() ? QIcon() : GlyphIcon(caption, name);
}

}  // namespace

void TwDiaShow::SetExecuteHook(std::function<void(const QString& path)> hook) { ExecuteHook() = std::move(hook); }

void TwDiaShow::SetOrderSelectionHandler(TOrderSelection handler) {
  OrderHandler() = std::move(handler);
  // Every viewer is a window of its own; each offers its prints by the handler now.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* viewer = qobject_cast<TwDiaShow*>(window)) viewer->UpdateOrderActions();
}

TwDiaShow::TwDiaShow(TViewerHost* host) : QDialog(nullptr), FHost(host) {
  setObjectName(QStringLiteral("wDiaShow"));
  setWindowTitle(QStringLiteral("norbelPixaLume"));
  // A window of its own with its own taskbar entry while the main window is hidden.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  resize(808, 627);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tbRotate = new QToolBar(QStringLiteral("Bildbetrachter"), this);
  tbRotate->setObjectName(QStringLiteral("tbRotate"));
  tbRotate->setFloatable(false);
  tbRotate->setMovable(false);
  tbRotate->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(tbRotate);

  imShow = new TImageScrollBox(this);
  imShow->setObjectName(QStringLiteral("imShow"));
  imShow->SetBackgroundColor(Qt::black);
  imShow->SetZoomMode(zmFitToPage);
  imShow->SetCentered(true);
  imShow->SetScrollBarsVisible(false);
  imShow->setFocusPolicy(Qt::NoFocus);
  imShow->installEventFilter(this);
  layout->addWidget(imShow, 1);
  connect(imShow, &TImageScrollBox::imageMousePressed, this, [this](QMouseEvent*, QPoint) { ToggleToolbar(); });
  // Not within the view's own layout pass: a load there could raise.
  connect(imShow, &TImageScrollBox::zoomChanged, this, [this] { CheckShownDetail(); }, Qt::QueuedConnection);

  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName(QStringLiteral("sbStatus"));
  sbStatus->setSizeGripEnabled(false);
  struct PanelDef {
    int width;
    Qt::TextElideMode mode;
    Qt::Alignment alignment;
    int stretch;
  };
  const PanelDef panels[] = {{200, Qt::ElideMiddle, Qt::AlignLeft, 0},
                             {80, Qt::ElideRight, Qt::AlignHCenter, 0},
                             {120, Qt::ElideRight, Qt::AlignHCenter, 0},
                             {300, Qt::ElideRight, Qt::AlignLeft, 1}};
  for (const PanelDef& p : panels) {
    auto* panel = new TStatusPanel(p.mode, p.alignment, sbStatus);
    int width = p.width;
    // The date panel holds a whole date and time in the font it has.
    if (FPanels.size() == 2)
      width = std::max(width, panel->fontMetrics().horizontalAdvance(ViewerDateText(QDateTime(
                                                                    QDate(2000, 10, 20), QTime(20, 0, 0)))) + 12);
    if (p.stretch)
      panel->setMinimumWidth(width / 4);  // gives way on a small screen; the text is cut with "…"
    else
      panel->setFixedWidth(width);
    sbStatus->addPermanentWidget(panel, p.stretch);
    FPanels << panel;
  }
  layout->addWidget(sbStatus);

  tiDiaShow = new QTimer(this);
  tiDiaShow->setInterval(5000);
  connect(tiDiaShow, &QTimer::timeout, this, [this] { RunPausingShow([this] { tiDiaShowTimer(); }); });

  auto mirrored = [this](const char* Name) { return FHost ? FHost->MirroredAction(Name) : nullptr; };
  const QAction* mainRotateLeft = mirrored("acRotateLeft");
  const QAction* mainRotateRight = mirrored("acRotateRight");
  const QAction* mainView = mirrored("acViewFile");
  auto make = [this](QAction*& field, const char* name, const QString& caption, const QString& hint,
                     const QString& shortcut, const QIcon& icon, std::function<void()> handler,
                     bool pausesShow = true) {
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    action->setToolTip(hint);
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
    // An error of a command shows its message once; the viewer goes on. The
    // slide show waits while the command's prompts or error box are open.
    connect(action, &QAction::triggered, this, [this, pausesShow, handler = std::move(handler)] {
      if (pausesShow)
        RunPausingShow(handler);
      else
        RunShowingErrors(handler);
    });
    addAction(action);
    field = action;
  };
  make(acRotateLeft, "acRotateLeft", QStringLiteral("90° &links"),
       QStringLiteral("Dreht das Foto um 90° gegen den Uhrzeigersinn"), QStringLiteral("Ctrl+L"),
       ViewerIcon("object-rotate-left", mainRotateLeft), [this] { RotateCurrentPhoto(270.0); });
  make(acRotateRight, "acRotateRight", QStringLiteral("90° &rechts"),
       QStringLiteral("Dreht das Foto um 90° im Uhrzeigersinn"), QStringLiteral("Ctrl+R"),
       ViewerIcon("object-rotate-right", mainRotateRight), [this] { RotateCurrentPhoto(90.0); });
  make(acClose, "acClose", QStringLiteral("&Schließen"), QStringLiteral("Schließt den Bildbetrachter"), {},
       ViewerIcon("window-close", nullptr), [this] { reject(); });
  make(acSelect, "acSelect", QStringLiteral("Aus&wählen"),
       QStringLiteral("Schließt den Bildbetrachter und markiert das aktuelle Foto in der Liste"), {},
       ViewerIcon("dialog-ok", nullptr), [this] { accept(); });
  make(acFullscreen, "acFullscreen", QStringLiteral("Voll&bild"),
       QStringLiteral("Zeigt das Foto im Vollbild-Modus an"), {}, ViewerIcon("view-fullscreen", mainView),
       [this] { acFullscreenExecute(); });
  make(acFirst, "acFirst", QStringLiteral("&Anfang"),
       QStringLiteral("Zeigt das erste Foto des aktuellen Verzeichnisses an"), {},
       ViewerIcon("go-first", nullptr, QStringLiteral("Anfang")), [this] { Step(int(TViewerStep::First)); });
  make(acLast, "acLast", QStringLiteral("&Ende"),
       QStringLiteral("Zeigt das letzte Foto des aktuellen Verzeichnisses an"), {},
       ViewerIcon("go-last", nullptr, QStringLiteral("Ende")), [this] { Step(int(TViewerStep::Last)); });
  make(acPrev, "acPrev", QStringLiteral("&Voriges"),
       QStringLiteral("Zeigt das vorige Foto des aktuellen Verzeichnisses an"), {},
       ViewerIcon("go-previous", mirrored("acGoBack")), [this] { Step(int(TViewerStep::Previous)); });
  make(acNext, "acNext", QStringLiteral("&Nächstes"),
       QStringLiteral("Zeigt nächste erste Foto des aktuellen Verzeichnisses an"), {},
       ViewerIcon("go-next", mirrored("acGoForward")), [this] { Step(int(TViewerStep::Next)); });
  QAction** orders[] = {&acOrder1, &acOrder2, &acOrder3, &acOrder4, &acOrder5};
  static const char* orderNames[] = {"acOrder1", "acOrder2", "acOrder3", "acOrder4", "acOrder5"};
  for (int i = 0; i < 5; ++i) {
    const int copies = i + 1;
    const QAction* mainOrder = mirrored(orderNames[i]);
    make(*orders[i], orderNames[i], QStringLiteral("&%1 Ex. bestellen").arg(copies),
         copies == 1 ? QStringLiteral("Bestellt 1 Exemplar des angezeigten Fotos")
                     : QStringLiteral("Bestellt %1 Exemplare des angezeigten Fotos").arg(copies),
         QStringLiteral("Ctrl+%1").arg(copies), mainOrder ? mainOrder->icon() : QIcon(),
         [this, copies] { OrderCurrentPhoto(copies); });
  }
  make(acOrderN, "acOrderN", QStringLiteral("E&xemplare bestellen"),
       QStringLiteral("Bestellt eine beliebige Anzahl von Exemplaren des angezeigten Fotos"), QStringLiteral("Ctrl+0"),
       mirrored("acOrderN") ? mirrored("acOrderN")->icon() : QIcon(), [this] { OrderCurrentPhoto(-1); });
  make(acDiaShow, "acDiaShow", QStringLiteral("&Dia-Show"), {}, QStringLiteral("F8"),
       ViewerIcon("media-playback-start", mainView), [this] {
         if (tiDiaShow->isActive())
           tiDiaShow->stop();
         else
           tiDiaShow->start();
         acDiaShow->setChecked(tiDiaShow->isActive());
       },
       false);
  acDiaShow->setCheckable(true);

  // Image and text on the walking, full-screen, slide-show and turning
  // buttons, the caption alone on "Auswählen" and "Schließen", the image
  // alone on the orders; all of them in view at the window's first width.
  tbRotate->setIconSize(QSize(16, 16));
  auto add = [this](QAction* action, Qt::ToolButtonStyle style) {
    auto* button = new TViewerToolButton(tbRotate);
    button->setObjectName(QStringLiteral("tb") + action->objectName().mid(2));
    button->setDefaultAction(action);
    button->setToolButtonStyle(style);
    button->setIconSize(tbRotate->iconSize());
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    tbRotate->addWidget(button);
  };
  for (QAction* a : {acFirst, acPrev, acNext, acLast, acFullscreen, acDiaShow}) add(a, Qt::ToolButtonTextUnderIcon);
  tbRotate->addSeparator();
  for (QAction* a : {acRotateLeft, acRotateRight}) add(a, Qt::ToolButtonTextUnderIcon);
  tbRotate->addSeparator();
  for (QAction* a : {acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN}) add(a, Qt::ToolButtonIconOnly);
  tbRotate->addSeparator();
  for (QAction* a : {acSelect, acClose}) add(a, Qt::ToolButtonTextOnly);

  // A batch or a fetch may still write the photo shown: it is neither
  // turned nor ordered until the command is over.
  FStates = std::make_unique<TCommandRunner>(*this, nullptr);
  for (QAction* a : {acOrder1, acOrder2, acOrder3, acOrder4, acOrder5, acOrderN})
    FStates->SetCondition(a, [this] { return (bool(OrderHandler()) || FHost) && !CommandRunning(); });
  for (QAction* a : {acRotateLeft, acRotateRight}) FStates->SetCondition(a, [this] { return !CommandRunning(); });
  UpdateOrderActions();
  if (FHost) FHost->OnCommandsChanged(this, [this] { UpdateOrderActions(); });
  FormCreate();
}

TwDiaShow::~TwDiaShow() {
  // A settings file that cannot be written is reported by the main window's
  // own save; nothing may leave a destructor.
  try {
    FormDestroy();
  } catch (...) {
  }
  SetPointerHidden(false);
}

bool TwDiaShow::CommandRunning() const { return !FOwnCommand && FHost && FHost->CommandRunning(); }

QString TwDiaShow::CommandRunningText() const {
  return QStringLiteral("\u201E%1\u201C wird jetzt weder gedreht noch bestellt: ein anderer Befehl ändert gerade Dateien.")
      .arg(FCurrentNode);
}

void TwDiaShow::UpdateOrderActions() {
  if (FStates) FStates->UpdateStates();
  ShowDescriptionPanel();
}

void TwDiaShow::ShowDescriptionPanel() {
  if (FPanels.size() < 4) return;
  static_cast<TStatusPanel*>(FPanels[3])->SetFullText(CommandRunning() ? CommandRunningText() : FDescription);
}

void TwDiaShow::RunPausingShow(const std::function<void()>& Command) {
  const bool running = tiDiaShow->isActive();
  tiDiaShow->stop();
  const bool ok = RunShowingErrors(Command);
  if (!running) return;
  // After an error (a photo that cannot be loaded among them) the show
  // stays stopped; it goes on only where the viewer still shows.
  if (ok && isVisible()) tiDiaShow->start();
  acDiaShow->setChecked(tiDiaShow->isActive());
}

void TwDiaShow::FormCreate() {
  SetFullScreen(false);
  imShow->SetMouseMode(mmNone);
  TkxIniFile* ini = FHost ? FHost->SettingsFile() : nullptr;
  if (!ini) return;
  const TViewerSettings s = ReadViewerSettings(*ini);
  FLoadedTop = s.Top;
  FLoadedLeft = s.Left;
  FLoadedWidth = s.Width;
  FLoadedHeight = s.Height;
  FLoadedMaximized = s.Maximized;
  QRect r = geometry();
  if (s.Top >= 0) r.moveTop(s.Top);
  if (s.Left >= 0) r.moveLeft(s.Left);
  if (s.Width >= 0) r.setWidth(s.Width);
  if (s.Height >= 0) r.setHeight(s.Height);
  // A place on a screen that is no longer there would hide the window.
  QList<QRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) screens << screen->availableGeometry();
  if ((s.Top >= 0 || s.Left >= 0) && PlacementOnScreen(r, screens))
    setGeometry(r);
  else
    resize(r.size());
  FitToWorkArea(this);
  if (s.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
  SetFullScreen(s.FullScreen);
  tiDiaShow->setInterval(s.SlideShowInterval * 1000);  // 1 to 90 seconds, as read
}

void TwDiaShow::FormDestroy() {
  TkxIniFile* ini = FHost ? FHost->SettingsFile() : nullptr;
  if (!ini) return;
  TViewerSettings s;
  // In full screen the window's own bounds and state are those from before it.
  s.Maximized = FFullScreen ? FWasMaximized : isMaximized();
  const QRect r = FFullScreen ? FSavedBounds : geometry();
  s.Top = r.top();
  s.Left = r.left();
  s.Width = r.width();
  s.Height = r.height();
  if (!FWasShown) {
    s.Maximized = FLoadedMaximized;
    s.Top = FLoadedTop;
    s.Left = FLoadedLeft;
    s.Width = FLoadedWidth;
    s.Height = FLoadedHeight;
  }
  s.FullScreen = FFullScreen;
  s.SlideShowInterval = SlideShowSeconds(tiDiaShow->interval() / 1000);
  WriteViewerSettings(*ini, s);
}

bool TwDiaShow::Execute() {
  if (!FHost) return false;
  ShellFileList* list = &FHost->FileList();
  int row = list->focusedRow();
  if (row < 0) row = list->firstRow();
  if (ExecuteHook()) {
    if (row >= 0) ExecuteHook()(list->item(row).path);
    return false;
  }
  auto restore = [this] {
    tiDiaShow->stop();
    acDiaShow->setChecked(false);
    if (FHost) FHost->SetMainWindowHidden(false);
  };
  if (row < 0) {
    restore();
    return false;
  }
  FCurrentNode = list->item(row).name;
  bool selected = false;
  try {
    ShowCurrentPhoto();
    FHost->SetMainWindowHidden(true);
    selected = exec() == QDialog::Accepted;
    if (selected) {
      const int shown = list->rowOf(FCurrentNode);
      list->clearSelection();
      if (shown >= 0) {
        list->setSelected(shown);
        list->setFocusedRow(shown);
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return selected;
}

void TwDiaShow::ShowCurrentPhoto() {
  if (!FHost) return;
  const ShellFileList& list = FHost->FileList();
  const int row = list.rowOf(FCurrentNode);
  const QString name = row >= 0 ? list.item(row).name : FCurrentNode;
  FCurrentNode = name;
  // The list item knows where its file is; the tree's selection may differ.
  FCurrentFile = row >= 0 ? list.item(row).path : JoinPath(FHost->CurrentFolder(), name);
  for (QLabel* p : FPanels) static_cast<TStatusPanel*>(p)->SetFullText(QString());
  static_cast<TStatusPanel*>(FPanels[0])->SetFullText(name);
  FShownNumerator = 8;
  FShownWidth = FShownHeight = 0;
  RunPhotoStep(TPhotoAction::Show, FCurrentFile, [&] {
    // A JPEG fitted to a window far smaller than itself is decoded at a
    // reduced scale: far quicker to show, and the window could not show more.
    if (imShow->ZoomMode() == zmFitToPage && !imShow->FitEnlarges()) {
      // The window's layout before it is first shown.
      if (layout() && !isVisible()) layout()->activate();
      const QSize view = DeviceViewSize();
      TViewerPicture fitted = LoadFittedViewerPicture(FCurrentFile, view.width(), view.height());
      if (fitted.Graphic) {
        imShow->SetGraphic(std::move(fitted.Graphic));
        FShownNumerator = fitted.Numerator;
        FShownWidth = fitted.Width;
        FShownHeight = fitted.Height;
        return;
      }
    }
    imShow->LoadFromFile(FCurrentFile, 0);
  });
  if (TDibGraphic* g = imShow->Graphic(); g && FShownNumerator == 8) {
    FShownWidth = g->Width();
    FShownHeight = g->Height();
  }
  static_cast<TStatusPanel*>(FPanels[1])->SetFullText(ImageSizeText(FShownWidth, FShownHeight));
  const TViewerPhotoTexts texts = DescribeViewerPhoto(FHost->Catalogue(), name, FCurrentFile);
  static_cast<TStatusPanel*>(FPanels[2])->SetFullText(texts.Date);
  FDescription = texts.Description;
  ShowDescriptionPanel();
}

QString TwDiaShow::PanelText(int index) const {
  if (index < 0 || index >= FPanels.size()) return {};
  return static_cast<TStatusPanel*>(FPanels[index])->FullText();
}

void TwDiaShow::Step(int step) {
  if (!FHost) return;
  ShellFileList* list = &FHost->FileList();
  const TViewerRows rows{[list] { return list->firstRow(); }, [list] { return list->lastRow(); },
                         [list](int r) { return list->nextRow(r); }, [list](int r) { return list->previousRow(r); }};
  const int row = ViewerStepRow(TViewerStep(step), list->rowOf(FCurrentNode), rows);
  if (row < 0) return;
  FCurrentNode = list->item(row).name;
  ShowCurrentPhoto();
}

void TwDiaShow::tiDiaShowTimer() { Step(int(TViewerStep::SlideShow)); }

void TwDiaShow::RotateCurrentPhoto(double Angle) {
  if (FCurrentFile.isEmpty() || !imShow->Graphic()) return;
  if (CommandRunning()) {
    ShowDescriptionPanel();
    return;
  }
  // A reduced display copy is never written: a turn that needs the picture
  // starts from the full photo, read only then (a lossless JPEG turn works
  // on the file alone).
  const auto turn = [&] {
    std::unique_ptr<TDibGraphic> full;
    RotatePhotoInPlace(
        FCurrentFile,
        [&]() -> const TDibGraphic& {
          if (FShownNumerator >= 8) return *imShow->Graphic();
          full = RunPhotoStep(TPhotoAction::Rotate, FCurrentFile, [&] {
            TFileStream stream(NativeFileName(FCurrentFile).toStdString(), fmOpenRead | fmShareDenyNone);
            return imShow->CreateGraphicFromStream(stream, FCurrentFile, 0, false);
          });
          if (!full) throw EPhotoError(PhotoErrorText(TPhotoAction::Rotate, FCurrentFile, QString()));
          return *full;
        },
        Angle);
  };
  if (FHost) {
    // The turn is a command of the window's runner; its own hold is no
    // other command for the viewer's actions.
    const QScopedValueRollback<bool> own(FOwnCommand, true);
    if (!FHost->RunCommand(turn)) return;
    FHost->ReextractThumbnail(FCurrentFile);
  } else {
    turn();
  }
  ShowCurrentPhoto();
}

// The window's size in device pixels: on a scaled desktop a photo decoded
// for the logical size would be shown enlarged and soft.
QSize TwDiaShow::DeviceViewSize() const {
  const QSize view = imShow->maximumViewportSize();
  const qreal ratio = imShow->devicePixelRatioF();
  return QSize(int(std::ceil(view.width() * ratio)), int(std::ceil(view.height() * ratio)));
}

void TwDiaShow::CheckShownDetail() {
  if (FShownNumerator >= 8 || FCurrentFile.isEmpty()) return;
  int wanted = 8;
  if (imShow->ZoomMode() == zmFitToPage && !imShow->FitEnlarges()) {
    const QSize view = DeviceViewSize();
    wanted = ViewerFitNumerator(FShownWidth, FShownHeight, view.width(), view.height());
  }
  if (wanted > FShownNumerator) RunPausingShow([this] { ShowCurrentPhoto(); });
}

void TwDiaShow::OrderCurrentPhoto(int Copies) {
  if (!FHost) return;
  if (CommandRunning()) {
    ShowDescriptionPanel();
    return;
  }
  // The photo shown when the command came, whatever the prompt takes.
  const QString shown = FCurrentNode;
  if (Copies < 0) {
    int number = 1;
    if (!InputIntegerDlg(QStringLiteral("Bestellen von Abzügen"), QStringLiteral("Geben Sie die gewünschte Anzahl ein."),
                         QStringLiteral("Anzahl Abzüge"), number, 0))
      return;
    Copies = number;
  }
  ShellFileList* list = &FHost->FileList();
  const int focused = list->focusedRow();
  const QString focusedName = focused >= 0 ? list->item(focused).name : QString();
  auto selectOnly = [list](const QString& name) {
    list->clearSelection();
    const int row = name.isEmpty() ? -1 : list->rowOf(name);
    if (row >= 0) {
      list->setSelected(row);
      list->setFocusedRow(row);
    }
  };
  selectOnly(shown);
  try {
    if (OrderHandler())
      OrderHandler()(Copies);
    else
      FHost->OrderSelection(Copies);
  } catch (...) {
    selectOnly(focusedName);
    throw;
  }
  selectOnly(focusedName);
}

void TwDiaShow::SetPointerHidden(bool hidden) {
  if (hidden == FPointerHidden) return;
  FPointerHidden = hidden;
  // Over the viewer only: a prompt or an error box over it keeps its pointer.
  QWidget* view = imShow->viewport();
  if (hidden) {
    FViewCursor = view->cursor();
    setCursor(Qt::BlankCursor);
    view->setCursor(Qt::BlankCursor);
  } else {
    unsetCursor();
    view->setCursor(FViewCursor);
  }
}

void TwDiaShow::SetFullScreen(bool Value) {
  if (Value == FFullScreen) return;
  FFullScreen = Value;
  sbStatus->setVisible(!Value);
  tbRotate->setVisible(!Value);
  if (Value) {
    FWasMaximized = isMaximized();
    FSavedBounds = geometry();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    if (isVisible()) SetPointerHidden(true);
  } else {
    if (FWasMaximized) {
      setWindowState(Qt::WindowMaximized);
    } else {
      setWindowState(Qt::WindowNoState);
      if (FSavedBounds.isValid()) setGeometry(FSavedBounds);
    }
    SetPointerHidden(false);
  }
}

void TwDiaShow::ToggleToolbar() {
  const bool visible = !tbRotate->isVisible();
  tbRotate->setVisible(visible);
  // In the window the pointer stays: the user still works with it there.
  SetPointerHidden(!visible && FFullScreen);
}

void TwDiaShow::acFullscreenExecute() {
  TkxIniFile* ini = FHost ? FHost->SettingsFile() : nullptr;
  if (!FFullScreen && ini && ReadViewerSettings(*ini).FullScreenTip) {
    bool checked = false;
    ShowMessageDlgCheck(QStringLiteral("Vollbildanzeige"),
                        QStringLiteral("Um aus der Vollbildanzeige zurückzukehren müssen Sie Alt+Return drücken. In "
                                       "der Vollbildanzeige können Sie mit der F11-Taste die Symbolleiste ein- und "
                                       "wieder ausschalten."),
                        mkInformation, MessageButtonBit(mbOK), 0, checked);
    if (checked) WriteFullScreenTip(*ini, false);
  }
  SetFullScreen(!FFullScreen);
}

bool TwDiaShow::FormKeyDown(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods =
      event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (mods == Qt::AltModifier) {
        acFullscreen->trigger();
        return true;
      }
      if (mods == Qt::NoModifier) {
        acSelect->trigger();
        return true;
      }
      return false;
    case Qt::Key_Escape:
      acClose->trigger();
      return true;
    case Qt::Key_PageUp:
      acPrev->trigger();
      return true;
    case Qt::Key_PageDown:
      acNext->trigger();
      return true;
    case Qt::Key_End:
      acLast->trigger();
      return true;
    case Qt::Key_Home:
      acFirst->trigger();
      return true;
    case Qt::Key_F11:
      if (FFullScreen) ToggleToolbar();
      return true;
    default:
      return false;
  }
}

void TwDiaShow::keyPressEvent(QKeyEvent* event) {
  if (!FormKeyDown(event)) QDialog::keyPressEvent(event);
}

bool TwDiaShow::eventFilter(QObject* watched, QEvent* event) {
  // The view would scroll on these keys; the viewer sees them first.
  if (watched == imShow && event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)))
    return true;
  return QDialog::eventFilter(watched, event);
}

void TwDiaShow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitToWorkArea(this);
  FWasShown = true;
  if (FFullScreen) SetPointerHidden(true);
}

void TwDiaShow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  SetPointerHidden(false);
}
