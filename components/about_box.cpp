#include "components/about_box.h"

#include "components/dialog_placement.h"
#include "components/dialog_seam.h"

#include <QApplication>
#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "components/ini_file.h"

// Tab focus lets the keyboard reach the link, and Space then activates it; plain text keeps an
// address from being read as rich text.
TLinkLabel::TLinkLabel(QWidget* parent) : QLabel(parent) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  setPalette(p);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setTextFormat(Qt::PlainText);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A click counts only if the left button is released inside the label, so pressing and dragging
  // off cancels it; QLabel still gets the event either way.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  // Space is consumed after emitting clicked; every other key goes on to QLabel.
  if (event->key() == Qt::Key_Space) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

QString AboutBoxFontFamily() {
  // The static local is computed once, on the first call; the font database check ignores case,
  // and Arial is used when Trebuchet MS is not installed.
  static const QString family = QFontDatabase::families().contains(QStringLiteral("Trebuchet MS"), Qt::CaseInsensitive)
                                    ? QStringLiteral("Trebuchet MS")
                                    : QStringLiteral("Arial");
  return family;
}

namespace {
QWidget* WhitePanel(QWidget* parent, const QRect& geometry) {
  auto* panel = new QWidget(parent);
  panel->setGeometry(geometry);
  // Auto-fill makes the panel paint its white Window colour; labels moved onto it inherit the
  // black text colour.
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(p);
  return panel;
}

template <class Label = QLabel>
Label* MakeLabel(QWidget* parent, int left, int top, const QString& text = QString()) {
  // adjustSize after setText sizes the label to its text; the template parameter lets the same
  // helper create TLinkLabel links.
  auto* label = new Label(parent);
  label->setText(text);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// Our own banner: a dark band fading to the right.
QPixmap Banner(int width, int height) {
  QPixmap pixmap(width, height);
  QPainter p(&pixmap);
  // The gradient runs horizontally from x 0 to the full width and covers the whole pixmap, so no
  // pixel is left unpainted.
  QLinearGradient g(0, 0, width, 0);
  g.setColorAt(0, QColor(40, 44, 52));
  g.setColorAt(1, QColor(86, 92, 104));
  p.fillRect(pixmap.rect(), g);
  return pixmap;
}
}  // namespace

// ------------------------------------------------------------ shared part

TNorbelAboutBox::TNorbelAboutBox(QWidget* owner, int clientWidth, int clientHeight)
    : QDialog(owner ? owner->window() : nullptr) {
  // The dialog is parented to the owner's top-level window. The bottom 35 px strip holds OK at
  // clientWidth - 80, so with a width of 440 it sits at x 360, 75 wide, leaving 5 px.
  setFixedSize(clientWidth, clientHeight);
  setWindowTitle(QStringLiteral("Programminformation"));
  QFont body = font();
  body.setPointSize(8);  // the forms' design size
  setFont(body);
  auto* bottom = new QWidget(this);
  bottom->setGeometry(0, clientHeight - 35, clientWidth, 35);
  btOk = new QPushButton(QStringLiteral("Ok"), bottom);
  btOk->setObjectName("btOk");
  btOk->setGeometry(clientWidth - 80, 6, 75, 25);
  btOk->setDefault(true);
  // OK ends with result 1, and reject() does the same, so Escape or closing the window gives the
  // same result as OK.
  connect(btOk, &QPushButton::clicked, this, [this] { done(1); });
  // The shared labels; each form places them.
  txVersion = new QLabel(this);
  txVersion->setObjectName("txVersion");
  txCopyright = new QLabel(QStringLiteral("Copyright © norbel"), this);
  txCopyright->setObjectName("txCopyright");
  txFreeware = new QLabel(this);
  txFreeware->setObjectName("txFreeware");
  txFreeware->setWordWrap(true);
  lbEMail = new QLabel(QStringLiteral("E-Mail:"), this);
  txEMail = new TLinkLabel(this);
  txEMail->setObjectName("txEMail");
  lbHomepage = new QLabel(QStringLiteral("Homepage:"), this);
  txUrl = new TLinkLabel(this);
  txUrl->setObjectName("txUrl");
  connect(txEMail, &TLinkLabel::clicked, this, &TNorbelAboutBox::txEMailClick);
  connect(txUrl, &TLinkLabel::clicked, this, &TNorbelAboutBox::txUrlClick);
}

void TNorbelAboutBox::AddUpdateRow(int left, int linkLeft, int top) {
  // The row is created on txEMail's current parent, so this must run after the layout has moved
  // the labels onto its panel.
  txUpdate = MakeLabel(txEMail->parentWidget(), left, top, QStringLiteral("Update:"));
  txUpdate->setObjectName("txUpdate");
  txCheckUpdate = MakeLabel<TLinkLabel>(txEMail->parentWidget(), linkLeft, top,
                                        QStringLiteral("prüfen ob eine neuere Version vorliegt"));
  txCheckUpdate->setObjectName("txCheckUpdate");
  // A link wider than the room to the box's edge wraps onto a second line
  // rather than being cut.
  const int room = txCheckUpdate->parentWidget()->width() - linkLeft - 8;
  // For example, on the 440 px body with linkLeft 228, room is 440 - 228 - 8 = 204; a wider link
  // is given word wrap, width 204 and the height that width needs.
  if (txCheckUpdate->width() > room) {
    txCheckUpdate->setWordWrap(true);
    txCheckUpdate->resize(room, txCheckUpdate->heightForWidth(room));
  }
  connect(txCheckUpdate, &TLinkLabel::clicked, this, &TNorbelAboutBox::txCheckUpdateClick);
  // Re-applying the stored URL hides the new row at once when no update URL has been set.
  SetUpdateURL(FUpdateURL);
}

void TNorbelAboutBox::FormCreate(QWidget* owner) {
  QPoint anchor;
  // A top-level owner anchors the dialog 50 px right of and below its frame corner, a child owner
  // anchors it at its own point (50, 50), and with no owner the dialog is centred on ScreenArea().
  // The frame size is read here, so this must run after the layout is complete.
  if (owner && owner->isWindow()) {
    anchor = owner->frameGeometry().topLeft() + QPoint(50, 50);
  } else if (owner) {
    anchor = owner->mapToGlobal(QPoint(50, 50));
  } else {
    QRect screen = ScreenArea();
    anchor = QPoint((screen.width() - width()) / 2, (screen.height() - height()) / 2);
  }
  move(AboutBoxPosition(anchor, frameGeometry().size(), WorkArea()));
}

void TNorbelAboutBox::SetUpdateURL(const QString& url) {
  FUpdateURL = url;
  // The null checks cover layouts that never call AddUpdateRow, such as style 1.
  if (txUpdate) txUpdate->setVisible(!url.isEmpty());
  if (txCheckUpdate) txCheckUpdate->setVisible(!url.isEmpty());
}

void TNorbelAboutBox::txEMailClick() { OpenUrl(QUrl(QStringLiteral("mailto:") + txEMail->text())); }
void TNorbelAboutBox::txUrlClick() { OpenUrl(QUrl(QStringLiteral("http://") + txUrl->text())); }
void TNorbelAboutBox::txCheckUpdateClick() { OpenUrl(QUrl(QStringLiteral("http://") + FUpdateURL)); }

void TNorbelAboutBox::reject() { done(1); }

// ----------------------------------------------------------------- style 3

TwNorbelAboutV3::TwNorbelAboutV3(QWidget* owner) : TNorbelAboutBox(owner, 440, 310) {
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  // The 83 px banner is on top, and the white body below it is 310 - 83 - 35 = 192 px high.
  Image1->setGeometry(0, 0, 440, 83);
  Image1->setPixmap(Banner(440, 83));
  QFont big(AboutBoxFontFamily());
  big.setBold(true);
  big.setPixelSize(48);
  // The name is shown in two parts, grey then orange. The second part starts at x 172 until
  // FitNames moves it.
  txName1 = new QLabel(QStringLiteral("norbel"), Image1);
  txName1->setObjectName("txName1");
  txName1->setFont(big);
  QPalette grey = txName1->palette();
  grey.setColor(QPalette::WindowText, QColor(204, 204, 204));
  txName1->setPalette(grey);
  txName1->move(16, 4);
  txName1->adjustSize();
  QPalette orange = txName1->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 166, 0));
  txName2 = new QLabel(QStringLiteral("Software"), Image1);
  txName2->setObjectName("txName2");
  txName2->setFont(big);
  txName2->setPalette(orange);
  txName2->move(172, 4);
  txName2->adjustSize();
  FitNames();
  QFont small(AboutBoxFontFamily());
  small.setBold(true);
  small.setPixelSize(13);
  // The version label moves into the banner and takes the orange colour in the smaller bold font.
  txVersion->setParent(Image1);
  txVersion->setFont(small);
  txVersion->setPalette(orange);
  txVersion->move(48, 54);

  QWidget* body = WhitePanel(this, QRect(0, 83, 440, 310 - 83 - 35));
  // The shared labels are moved onto the body, so their coordinates are relative to it, which
  // starts at y 83.
  for (QWidget* w : {static_cast<QWidget*>(txCopyright), static_cast<QWidget*>(txFreeware),
                     static_cast<QWidget*>(lbEMail), static_cast<QWidget*>(txEMail),
                     static_cast<QWidget*>(lbHomepage), static_cast<QWidget*>(txUrl)})
    w->setParent(body);
  imIcon = new QLabel(body);
  imIcon->setObjectName("imIcon");
  imIcon->setGeometry(8, 28, 128, 128);
  txCopyright->move(152, 28);
  txCopyright->adjustSize();
  txFreeware->setGeometry(152, 48, 253, 33);
  auto* line = new QFrame(body);
  line->setGeometry(152, 88, 280, 2);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  lbEMail->move(152, 100);
  lbEMail->adjustSize();
  txEMail->move(228, 100);
  lbHomepage->move(152, 120);
  lbHomepage->adjustSize();
  txUrl->move(228, 120);
  AddUpdateRow(152, 228, 140);
  FormCreate(owner);
}

// Starting at 48 px, the font shrinks in steps of 2 px. Each step places the second part at x 172,
// or right after the first part if that ends further right. The loop stops once the second part
// ends within 4 px of the band's edge; at 20 px it stops whether the name fits or not.
void TwNorbelAboutV3::FitNames() {
  // The second part stands right after the first; a substitute font that is
  // wider than the design's is made smaller until both fit the band.
  for (int size = 48; size >= 20; size -= 2) {
    QFont f = txName1->font();
    f.setPixelSize(size);
    txName1->setFont(f);
    txName2->setFont(f);
    txName1->adjustSize();
    txName2->adjustSize();
    txName2->move(std::max(172, txName1->x() + txName1->width()), 4);
    if (txName2->x() + txName2->width() <= Image1->width() - 4) break;
  }
}

// ----------------------------------------------------------------- style 1

TwNorbelAbout::TwNorbelAbout(QWidget* owner) : TNorbelAboutBox(owner, 339, 255), Translator(QStringLiteral("TwNorbelAbout")) {
  // Loaded() is called before Translator.Text supplies the freeware text further down.
  Translator.Loaded();
  QWidget* band = WhitePanel(this, QRect(0, 0, 339, 60));
  imLogo = new QLabel(band);
  imLogo->setObjectName("imLogo");
  imLogo->setGeometry(8, 4, 323, 52);
  // The body starts at y 62, leaving a 2 px gap below the 60 px band; it is 255 - 62 - 35 = 158 px
  // high.
  QWidget* body = WhitePanel(this, QRect(0, 62, 339, 255 - 62 - 35));
  for (QWidget* w : {static_cast<QWidget*>(txVersion), static_cast<QWidget*>(txCopyright),
                     static_cast<QWidget*>(txFreeware), static_cast<QWidget*>(lbEMail),
                     static_cast<QWidget*>(txEMail), static_cast<QWidget*>(lbHomepage),
                     static_cast<QWidget*>(txUrl)})
    w->setParent(body);
  imAppIcon = new QLabel(body);
  imAppIcon->setObjectName("imAppIcon");
  imAppIcon->setGeometry(8, 8, 32, 32);
  imAppIcon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  txVersion->move(52, 8);
  txCopyright->move(52, 28);
  txCopyright->adjustSize();
  txFreeware->setGeometry(52, 48, 279, 33);
  txFreeware->setText(Translator.Text(QStringLiteral("Freeware")));
  lbEMail->move(52, 100);
  lbEMail->adjustSize();
  txEMail->move(128, 100);
  lbHomepage->move(52, 120);
  lbHomepage->adjustSize();
  txUrl->move(128, 120);
  // The base places OK at 339 - 80 = 259; here it moves to 256, so its right edge is at 331,
  // leaving 8 px. This layout adds no update row.
  btOk->move(256, btOk->y());
  FormCreate(owner);
}

// ----------------------------------------------------------------- style 2

TwNorbelAboutV2::TwNorbelAboutV2(QWidget* owner) : TNorbelAboutBox(owner, 440, 310), Translator(QStringLiteral("TwNorbelAbout")) {
  Translator.Loaded();
  // In style 2 a single white panel covers everything above the button strip.
  QWidget* body = WhitePanel(this, QRect(0, 0, 440, 310 - 35));
  for (QWidget* w : {static_cast<QWidget*>(txVersion), static_cast<QWidget*>(txCopyright),
                     static_cast<QWidget*>(txFreeware), static_cast<QWidget*>(lbEMail),
                     static_cast<QWidget*>(txEMail), static_cast<QWidget*>(lbHomepage),
                     static_cast<QWidget*>(txUrl)})
    w->setParent(body);
  imIcon = new QLabel(body);
  imIcon->setObjectName("imIcon");
  imIcon->setGeometry(12, 20, 128, 128);
  imLogo = new QLabel(body);
  imLogo->setObjectName("imLogo");
  imLogo->setGeometry(148, 19, 284, 44);
  txVersion->move(152, 68);
  txCopyright->move(152, 92);
  txCopyright->adjustSize();
  txFreeware->setGeometry(152, 116, 253, 33);
  txFreeware->setText(Translator.Text(QStringLiteral("Freeware")));
  lbEMail->move(152, 200);
  lbEMail->adjustSize();
  txEMail->move(228, 200);
  lbHomepage->move(152, 220);
  lbHomepage->adjustSize();
  txUrl->move(228, 220);
  AddUpdateRow(152, 228, 240);
  // The properties link sits at the left under the icon, level with the update row's area.
  txProperties = MakeLabel<TLinkLabel>(body, 8, 228, QStringLiteral("Eigenschaften der Programmdatei"));
  txProperties->setObjectName("txProperties");
  connect(txProperties, &TLinkLabel::clicked, this, &TwNorbelAboutV2::txPropertiesClick);
  FormCreate(owner);
}

void TwNorbelAboutV2::txPropertiesClick() {
  // This opens the folder that holds the executable, given as a local file URL.
  OpenUrl(QUrl::fromLocalFile(QFileInfo(ExecutableFilePath()).absolutePath()));
}
