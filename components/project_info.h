// What the program says about itself: name, identifier, pictures, homepage,
// version, support address and the style of its about box (TKxProjectInfo),
// and the version record the build generates (TkxVersionInfo), which stands in
// for the executable's version resource.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class TIniFile;

enum TNorbelReleaseType : quint8 { rtFinalRelease = 0, rtAlphaRelease = 1, rtBetaRelease = 2, rtReleaseCandidate = 3 };
enum TKxProjectInfoAboutDialogStyle : quint8 { adVersion1 = 0, adVersion2 = 1, adVersion3 = 2 };

// Placeholders of our own for the maker's addresses; the program may replace
// them from its settings (TKxProjectInfo::ReadLinkSettings).
inline constexpr const char* kDefaultHomepage = "www.norbel.example";
inline constexpr const char* kDefaultSupportEMail = "support@norbel.example";

// The ten strings of a version record.
struct TkxVersionRecord {
  QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTradeMarks, OriginalFilename,
      ProductName, ProductVersion, Comments;
};

// The record CMake generated from the project version (1.37.0.0, "norbelPixaLume").
TkxVersionRecord BuiltInVersionRecord();

class TkxVersionInfo {
 public:
  // Reads the built-in record at once.
  TkxVersionInfo();
  // Fills all fourteen values from record; without one every value is
  // InfoNotAvailable().
  void ReadVersionInfo(const std::optional<TkxVersionRecord>& record);

  static QString InfoNotAvailable() { return QStringLiteral("<info not available>"); }
  // Splits a FileVersion at "." (else ","). The parts are filled from the left:
  // "1.37.0.0" gives 1, 37, 0, 0; "1.37" gives 1, 37, "", ""; the fourth part
  // takes the rest. Empty text, or text without either separator, gives
  // InfoNotAvailable() for all four.
  static void SplitFileVersion(const QString& fileVersion, QString& major, QString& minor, QString& release,
                               QString& build);

  bool Available() const { return FAvailable; }
  QString CompanyName() const { return FRecord.CompanyName; }
  QString FileDescription() const { return FRecord.FileDescription; }
  QString FileVersion() const { return FRecord.FileVersion; }
  QString Internalname() const { return FRecord.InternalName; }
  QString LegalCopyright() const { return FRecord.LegalCopyright; }
  QString LegalTradeMarks() const { return FRecord.LegalTradeMarks; }
  QString OriginalFilename() const { return FRecord.OriginalFilename; }
  QString ProductName() const { return FRecord.ProductName; }
  QString ProductVersion() const { return FRecord.ProductVersion; }
  QString Comments() const { return FRecord.Comments; }
  QString MajorVersion() const { return FMajor; }
  QString MinorVersion() const { return FMinor; }
  QString Release() const { return FRelease; }
  QString Build() const { return FBuild; }

 private:
  bool FAvailable = false;
  TkxVersionRecord FRecord;
  QString FMajor, FMinor, FRelease, FBuild;
};

class TKxProjectInfo {
 public:
  // owner: the window the about box stands beside (else the main window).
  explicit TKxProjectInfo(QWidget* owner = nullptr);

  QWidget* Owner() const { return FOwner; }
  void SetOwner(QWidget* owner) { FOwner = owner; }

  QString ProjectName() const { return FProjectName; }
  // A different name also becomes MessageDialogCaption.
  void SetProjectName(const QString& name);
  QString ProjectIdent() const { return FProjectIdent; }
  void SetProjectIdent(const QString& ident) { FProjectIdent = ident; }
  QPixmap ProjectLogo() const { return FProjectLogo; }
  void SetProjectLogo(const QPixmap& logo) { FProjectLogo = logo; }
  QPixmap ProjectIcon() const { return FProjectIcon; }
  void SetProjectIcon(const QPixmap& icon) { FProjectIcon = icon; }
  QString ProjectHomepage() const { return FProjectHomepage; }  // host and path, no scheme
  void SetProjectHomepage(const QString& homepage) { FProjectHomepage = homepage; }
  quint16 VersionMajor() const { return FVersionMajor; }
  void SetVersionMajor(quint16 v) { FVersionMajor = v; }
  quint16 VersionMinor() const { return FVersionMinor; }
  void SetVersionMinor(quint16 v) { FVersionMinor = v; }
  quint16 VersionBuild() const { return FVersionBuild; }
  void SetVersionBuild(quint16 v) { FVersionBuild = v; }
  TNorbelReleaseType VersionRelease() const { return FVersionRelease; }
  void SetVersionRelease(TNorbelReleaseType r) { FVersionRelease = r; }
  QString SupportEMail() const { return FSupportEMail; }
  void SetSupportEMail(const QString& mail) { FSupportEMail = mail; }
  QString SupportHomepage() const { return FSupportHomepage; }
  void SetSupportHomepage(const QString& homepage) { FSupportHomepage = homepage; }
  int AboutDialogStyle() const { return FAboutDialogStyle; }
  void SetAboutDialogStyle(int style) { FAboutDialogStyle = style; }
  bool UseVersionInfo() const { return FUseVersionInfo; }
  void SetUseVersionInfo(bool use) { FUseVersionInfo = use; }

  // After the stored values are set: with UseVersionInfo, version numbers and
  // product name from the version record (numbers that do not read keep the
  // stored value); then MessageDialogCaption := ProjectName.
  void Loaded();
  void Loaded(const std::optional<TkxVersionRecord>& record);

  // "1.37", "1.05.2", "1.05.3 beta", "1.05 RC2", ...
  QString GetVersionText() const;
  // ProjectHomepage + "/vercheck.php?product=" + ident + "&version=" + major.minor (two digits).
  QString GetUpdateURL() const;

  // The about box of AboutDialogStyle, modally (through the dialog seam).
  void ShowAbout();
  void ShowAboutStyle1();
  void ShowAboutStyle2();
  void ShowAboutStyle3();
  // "http://" + ProjectHomepage, "http://" + GetUpdateURL() in the browser.
  void OpenHomepage() const;
  void CheckForUpdate() const;

  // Replaces the addresses from settings: keys "Homepage" (ProjectHomepage),
  // "SupportHomepage" and "SupportEMail" of section; missing keys keep the values.
  void ReadLinkSettings(const TIniFile& ini, const QString& section = QStringLiteral("Project"));

 private:
  QWidget* AboutOwner() const;

  QWidget* FOwner;
  QString FProjectName, FProjectIdent;
  QPixmap FProjectLogo, FProjectIcon;
  QString FProjectHomepage;
  quint16 FVersionMajor = 0, FVersionMinor = 0, FVersionBuild = 0;
  TNorbelReleaseType FVersionRelease = rtFinalRelease;
  QString FSupportEMail, FSupportHomepage;
  int FAboutDialogStyle = adVersion1;
  bool FUseVersionInfo = false;
};
