// The three about boxes. They place themselves 50 pixels right of and below
// their owner (its main window, or centred on the screen without one), kept
// 50 pixels inside the work area. Links open through OpenUrl (dialog_seam.h).
// TKxProjectInfo fills and shows them.
#pragma once

#include "components/translator.h"

#include <QDialog>
#include <QLabel>
#include <QString>

class QPushButton;

// A label that looks and acts as a link: blue, underlined, hand cursor.
class TLinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// "Trebuchet MS" when the system has it, else "Arial".
QString AboutBoxFontFamily();

// What the three forms share.
class TNorbelAboutBox : public QDialog {
  Q_OBJECT

 public:
  // Stores the update address; txUpdate and txCheckUpdate show exactly when it is not empty.
  void SetUpdateURL(const QString& url);
  QString UpdateURL() const { return FUpdateURL; }

  QLabel* txVersion;
  QLabel* txCopyright;
  QLabel* txFreeware;
  QLabel* lbEMail;
  TLinkLabel* txEMail;
  QLabel* lbHomepage;
  TLinkLabel* txUrl;
  QLabel* txUpdate = nullptr;
  TLinkLabel* txCheckUpdate = nullptr;
  QPushButton* btOk;

  void txEMailClick();        // "mailto:" + txEMail's text
  void txUrlClick();          // "http://" + txUrl's text
  void txCheckUpdateClick();  // "http://" + the update address

 public slots:
  void reject() override;  // Escape and the close box end the box like its Ok button

 protected:
  TNorbelAboutBox(QWidget* owner, int clientWidth, int clientHeight);
  // Creation step: the place beside the owner.
  void FormCreate(QWidget* owner);
  void AddUpdateRow(int left, int linkLeft, int top);

 private:
  QString FUpdateURL;
};

// Style 3, the one this program shows: a picture band with the two-part name.
class TwNorbelAboutV3 : public TNorbelAboutBox {
  Q_OBJECT

 public:
  explicit TwNorbelAboutV3(QWidget* owner = nullptr);

  QLabel* Image1;
  QLabel* txName1;  // "norbel"
  QLabel* txName2;  // the rest of the name
  QLabel* imIcon;

  // Places txName2 right after txName1 and keeps both inside the band.
  void FitNames();
};

// Style 1: logo band and the program icon.
class TwNorbelAbout : public TNorbelAboutBox {
  Q_OBJECT

 public:
  explicit TwNorbelAbout(QWidget* owner = nullptr);

  QLabel* imLogo;
  QLabel* imAppIcon;
  TkxTranslator Translator;
};

// Style 2: icon and logo on a white body, and a link to the program's folder.
class TwNorbelAboutV2 : public TNorbelAboutBox {
  Q_OBJECT

 public:
  explicit TwNorbelAboutV2(QWidget* owner = nullptr);

  QLabel* imIcon;
  QLabel* imLogo;
  TLinkLabel* txProperties;
  TkxTranslator Translator;

  // Opens the folder holding the executable (the desktop has no property sheet of a program file).
  void txPropertiesClick();
};
