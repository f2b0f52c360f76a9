// File-type associations: TkxAssociate registers a file type of the program in
// the classes root of our registry store (registry_store.h), points extensions
// at it or takes them away again, and lists the extensions that open with the
// program.
//
// Every change ends with the association-change notification, which makes the
// desktop see the store: our own desktop entry (norbelPixaLume.desktop in
// $XDG_DATA_HOME/applications) lists the MIME types of all extensions that open
// with the program, and $XDG_CONFIG_HOME/mimeapps.list names it as the default
// for those types whose default is unset or already ours. A default another
// program holds is never replaced, and only defaults this program set are ever
// taken back; the rest of mimeapps.list stays byte for byte.
//
// Associate keeps the default of an extension that another program holds as
// the extension's value "OldAssociation"; Unassociate puts it back and
// removes only the keys this program added (the extension's "new" entry only
// when it was added here).
//
// Names and texts from callers are checked before anything is written: an
// extension, KeyName or ShellCmd with a line break or other control character,
// "\", "/" or "=" is refused with ERegistryException, and so is a TypeName,
// IconPath or Shell with a control character.
#pragma once

#include "components/registry_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Where the notification writes. Empty entries take the desktop's defaults.
struct TDesktopAssociationPaths {
  QString RegistryFileName;      // empty: DefaultRegistryFileName()
  QString ApplicationsFolder;    // empty: $XDG_DATA_HOME/applications (~/.local/share/applications)
  QString MimeAppsListFileName;  // empty: $XDG_CONFIG_HOME/mimeapps.list (~/.config/mimeapps.list)
  QString DesktopFileId = QStringLiteral("norbelPixaLume.desktop");
  QString ApplicationName = QStringLiteral("norbelPixaLume");
  // Called with the applications folder after the desktop entry changed.
  // Empty: runs update-desktop-database on it when that program is present,
  // ignoring its failure.
  std::function<void(const QString& applicationsFolder)> RefreshDesktopDatabase;
};

class TkxAssociate : public QObject {
 public:
  explicit TkxAssociate(QObject* Owner = nullptr);
  ~TkxAssociate() override;

  const QString& KeyName() const { return FKeyName; }
  void SetKeyName(const QString& Value);
  const QString& PathToApp() const { return FPathToApp; }
  void SetPathToApp(const QString& Value);
  const QString& IconPath() const { return FIconPath; }
  void SetIconPath(const QString& Value);
  int Icon() const { return FIcon; }
  void SetIcon(int Value);
  const QString& ShellCmd() const { return FShellCmd; }
  void SetShellCmd(const QString& Value);
  const QString& Shell() const { return FShell; }
  void SetShell(const QString& Value);
  const QString& TypeName() const { return FTypeName; }
  void SetTypeName(const QString& Value);
  bool ShowInNew() const { return FShowInNew; }
  void SetShowInNew(bool Value);
  bool QuickView() const { return FQuickView; }
  void SetQuickView(bool Value);

  // Where the store and the desktop files lie (for tests; defaults otherwise).
  const TDesktopAssociationPaths& Paths() const { return FPaths; }
  void SetPaths(const TDesktopAssociationPaths& Value) { FPaths = Value; }

  // Each of these four throws ERegistryException when a value cannot be
  // stored or an input is refused; what was stored before stays and the
  // notification is left out. An empty KeyName (or extension) does nothing.
  void RegisterType();
  void UnregisterType();
  void Associate(const QString& Extension);
  void Unassociate(const QString& Extension);
  // The extensions that open with the program, by type key and then by
  // extension, in the store's order.
  QStringList GetAssociatedExtensions() const;

  // The association-change notification; the four changes above end with it.
  void NotifyAssociationChange() const;

  static QString NormalizeExtension(const QString& S);
  static QString StripLeadingDot(const QString& S);

 private:
  QString FKeyName, FPathToApp, FIconPath, FShellCmd, FShell, FTypeName;
  int FIcon = 0;
  bool FShowInNew = false;
  bool FQuickView = false;
  TDesktopAssociationPaths FPaths;
};

// The desktop side of the notification, usable on its own: makes the desktop
// entry and the defaults in mimeapps.list match the given associated
// extensions (see the file comment). executablePath must be absolute.
// Throws ERegistryException when a file cannot be written.
void SyncDesktopAssociations(const QStringList& associatedExtensions, const QString& executablePath,
                             const TDesktopAssociationPaths& paths);

// The Exec value of the desktop entry for the executable: the path quoted and
// escaped as the Desktop Entry rules ask, then " %f".
QString DesktopExecLine(const QString& executablePath);

// The MIME type of files with the extension (".jpg" -> "image/jpeg"), empty
// when the MIME database knows none.
QString MimeTypeForExtension(const QString& extension);
