/*
 * Gathers the program's version data and shows its about dialogs. BuiltInVersionRecord copies the
 * compiled-in version constants into a record. TkxVersionInfo takes that record, or fills in the
 * not-available text when there is none, and splits the file version into four parts.
 * TKxProjectInfo::Loaded takes version numbers and the product name from it when FUseVersionInfo
 * is set and always updates the message dialog caption. GetVersionText and GetUpdateURL format the
 * stored fields, and ShowAbout fills one of three about forms and runs it through RunAboutBox.
 */
#include "components/project_info.h"

#include "components/about_box.h"
#include "components/dialog_placement.h"
#include "components/dialog_seam.h"
#include "components/ini_file.h"
#include "components/kl_utils.h"
#include "components/message_dialog.h"
#include "version_record.h"

#include <QApplication>

TkxVersionRecord BuiltInVersionRecord() {
  namespace r = npl_version_record;
  TkxVersionRecord record;
  record.CompanyName = QString::fromUtf8(r::CompanyName);
  record.FileDescription = QString::fromUtf8(r::FileDescription);
  record.FileVersion = QString::fromUtf8(r::FileVersion);
  record.InternalName = QString::fromUtf8(r::InternalName);
  record.LegalCopyright = QString::fromUtf8(r::LegalCopyright);
  record.LegalTradeMarks = QString::fromUtf8(r::LegalTradeMarks);
  record.OriginalFilename = QString::fromUtf8(r::OriginalFilename);
  record.ProductName = QString::fromUtf8(r::ProductName);
  record.ProductVersion = QString::fromUtf8(r::ProductVersion);
  record.Comments = QString::fromUtf8(r::Comments);
  return record;
}

// ---------------------------------------------------------- TkxVersionInfo

TkxVersionInfo::TkxVersionInfo() { ReadVersionInfo(BuiltInVersionRecord()); }

// Available is false without a record, and every field, each of the four version parts included,
// holds the not-available text.
void TkxVersionInfo::ReadVersionInfo(const std::optional<TkxVersionRecord>& record) {
  FAvailable = record.has_value();
  if (!record) {
    const QString na = InfoNotAvailable();
    FRecord = TkxVersionRecord{na, na, na, na, na, na, na, na, na, na};
    FMajor = FMinor = FRelease = FBuild = na;
    return;
  }
  FRecord = *record;
  SplitFileVersion(FRecord.FileVersion, FMajor, FMinor, FRelease, FBuild);
}

void TkxVersionInfo::SplitFileVersion(const QString& fileVersion, QString& major, QString& minor, QString& release,
                                      QString& build) {
  // A version with neither a dot nor a comma, such as "3", leaves all four parts not available.
  if (fileVersion.isEmpty() || (!fileVersion.contains(u'.') && !fileVersion.contains(u','))) {
    major = minor = release = build = InfoNotAvailable();
    return;
  }
  // A dot wins when both separators occur. The first three parts each take a token cut from rest,
  // and build takes whatever rest holds after that.
  const QChar separator = fileVersion.contains(u'.') ? u'.' : u',';
  QString rest = fileVersion;
  QString* parts[] = {&major, &minor, &release};
  for (QString* part : parts) *part = CutToken(rest, separator);
  build = rest;
}

// ---------------------------------------------------------- TKxProjectInfo

TKxProjectInfo::TKxProjectInfo(QWidget* owner)
    : FOwner(owner),
      FProjectHomepage(QString::fromLatin1(kDefaultHomepage)),
      FSupportEMail(QString::fromLatin1(kDefaultSupportEMail)),
      FSupportHomepage(QString::fromLatin1(kDefaultHomepage)) {}

void TKxProjectInfo::SetProjectName(const QString& name) {
  // Setting the same name again leaves the caption untouched.
  if (name == FProjectName) return;
  FProjectName = name;
  SetMessageDialogCaption(name);
}

void TKxProjectInfo::Loaded() { Loaded(BuiltInVersionRecord()); }

void TKxProjectInfo::Loaded(const std::optional<TkxVersionRecord>& record) {
  // take keeps the current number when the text does not read as an integer. The release part of
  // the file version feeds FVersionBuild. The product name replaces FProjectName only when a
  // record exists and its name is not empty.
  if (FUseVersionInfo) {
    TkxVersionInfo info;
    info.ReadVersionInfo(record);
    auto take = [](const QString& text, quint16& field) {
      int value = 0;
      if (PlatformStrToInt(text, value)) field = quint16(value);
    };
    take(info.MajorVersion(), FVersionMajor);
    take(info.MinorVersion(), FVersionMinor);
    take(info.Release(), FVersionBuild);
    if (info.Available() && !info.ProductName().isEmpty()) FProjectName = info.ProductName();
  }
  SetMessageDialogCaption(FProjectName);
}

// Pads one-digit minors: 5 gives "05", 12 gives "12".
static QString TwoDigitMinor(quint16 minor) {
  return (minor < 10 ? QStringLiteral("0") : QString()) + QString::number(minor);
}

// With major 2, minor 5 and build 3: final gives "2.05.3", beta "2.05.3 beta", RC "2.05 RC3". With
// build 0 the number is left out: "2.05", "2.05 beta", "2.05 RC".
QString TKxProjectInfo::GetVersionText() const {
  QString text = QString::number(FVersionMajor) + u'.' + TwoDigitMinor(FVersionMinor);
  const QString build = QString::number(FVersionBuild);
  switch (FVersionRelease) {
    case rtFinalRelease:
      if (FVersionBuild != 0) text += u'.' + build;
      break;
    case rtAlphaRelease:
    case rtBetaRelease: {
      const QString stage = FVersionRelease == rtAlphaRelease ? QStringLiteral(" alpha") : QStringLiteral(" beta");
      if (FVersionBuild != 0) text += u'.' + build;
      text += stage;
      break;
    }
    case rtReleaseCandidate:
      text += QStringLiteral(" RC");
      if (FVersionBuild != 0) text += build;
      break;
  }
  return text;
}

// Holds no scheme, since CheckForUpdate prefixes it; the version sent is only major and minor,
// e.g. "version=2.05".
QString TKxProjectInfo::GetUpdateURL() const {
  return FProjectHomepage + QStringLiteral("/vercheck.php?product=") + FProjectIdent + QStringLiteral("&version=") +
         QString::number(FVersionMajor) + u'.' + TwoDigitMinor(FVersionMinor);
}

// Falls back to DialogMainWindow when no owner was given.
QWidget* TKxProjectInfo::AboutOwner() const { return FOwner ? FOwner : DialogMainWindow(); }

namespace {
void SetSized(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

// Fills what all three forms show.
void FillCommon(TNorbelAboutBox& box, const TKxProjectInfo& info) {
  SetSized(box.txVersion, QStringLiteral("Version ") + info.GetVersionText());
  SetSized(box.txEMail, info.SupportEMail());
  SetSized(box.txUrl, info.SupportHomepage());
}

// The box is first described to AskDialogAnswerer; when that returns true the box is never
// executed, otherwise it runs modal to the whole application.
void RunAboutBox(TNorbelAboutBox& box, const QString& shownName) {
  box.setWindowModality(Qt::ApplicationModal);
  DialogRequest request;
  request.Kind = TDialogKind::About;
  request.Caption = box.windowTitle();
  request.Headline = shownName;
  request.Text = box.txVersion->text();
  request.Buttons = mbsOK;
  request.ButtonCaptions << QStringLiteral("Ok");
  request.Position = box.pos();
  request.Dialog = &box;
  if (AskDialogAnswerer(request)) return;
  box.exec();
}
}  // namespace

// Any other style value shows nothing.
void TKxProjectInfo::ShowAbout() {
  switch (FAboutDialogStyle) {
    case adVersion1: ShowAboutStyle1(); break;
    case adVersion2: ShowAboutStyle2(); break;
    case adVersion3: ShowAboutStyle3(); break;
    default: break;
  }
}

void TKxProjectInfo::ShowAboutStyle3() {
  TwNorbelAboutV3 box(AboutOwner());
  if (!FProjectName.isEmpty()) {
    box.setWindowTitle(QStringLiteral("Info über ") + FProjectName);
    // For names with this six-letter prefix, txName2 gets the rest of the name and FitNames runs
    // after it.
    if (FProjectName.startsWith(QStringLiteral("norbel"))) {
      SetSized(box.txName2, FProjectName.mid(6));
      box.FitNames();
    }
  }
  FillCommon(box, *this);
  if (!FProjectIcon.isNull()) box.imIcon->setPixmap(FProjectIcon);
  if (!FProjectIdent.isEmpty()) box.SetUpdateURL(GetUpdateURL());
  // The headline handed on is the two name labels joined.
  RunAboutBox(box, box.txName1->text() + box.txName2->text());
}

void TKxProjectInfo::ShowAboutStyle1() {
  TwNorbelAbout box(AboutOwner());
  if (!FProjectName.isEmpty())
    box.setWindowTitle(box.Translator.Text(QStringLiteral("About")) + u' ' + FProjectName);
  FillCommon(box, *this);
  if (!FProjectLogo.isNull()) box.imLogo->setPixmap(FProjectLogo);
  RunAboutBox(box, FProjectName);
}

void TKxProjectInfo::ShowAboutStyle2() {
  TwNorbelAboutV2 box(AboutOwner());
  if (!FProjectName.isEmpty())
    box.setWindowTitle(box.Translator.Text(QStringLiteral("About")) + u' ' + FProjectName);
  FillCommon(box, *this);
  if (!FProjectIcon.isNull()) box.imIcon->setPixmap(FProjectIcon);
  if (!FProjectLogo.isNull()) box.imLogo->setPixmap(FProjectLogo);
  if (!FProjectIdent.isEmpty()) box.SetUpdateURL(GetUpdateURL());
  RunAboutBox(box, FProjectName);
}

void TKxProjectInfo::OpenHomepage() const { OpenUrl(QUrl(QStringLiteral("http://") + FProjectHomepage)); }

void TKxProjectInfo::CheckForUpdate() const { OpenUrl(QUrl(QStringLiteral("http://") + GetUpdateURL())); }

// Each key passes its current value as the default, so a missing key leaves that link unchanged.
void TKxProjectInfo::ReadLinkSettings(const TIniFile& ini, const QString& section) {
  FProjectHomepage = ini.ReadString(section, QStringLiteral("Homepage"), FProjectHomepage);
  FSupportHomepage = ini.ReadString(section, QStringLiteral("SupportHomepage"), FSupportHomepage);
  FSupportEMail = ini.ReadString(section, QStringLiteral("SupportEMail"), FSupportEMail);
}
