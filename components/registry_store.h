// A small key and value store with the semantics of the Windows registry, kept
// in a file of our own ($XDG_CONFIG_HOME/norbel/registry.json by default).
//
//  - two root keys, HKEY_CLASSES_ROOT and HKEY_CURRENT_USER;
//  - key paths are separated by "\" and always count from the root key (a
//    leading "\" is allowed); key and value names ignore letter case (Unicode
//    case folding) and keep the case they were created with;
//  - every key has an unnamed default value (name "") and named values; all
//    values are strings;
//  - subkeys and values are listed in the registry's order: sorted by name
//    without regard to case;
//  - every change reaches the disk at once: the whole file is written to a
//    temporary file in the same folder, flushed and renamed over the old one;
//  - a change that cannot be stored throws ERegistryException
//    "Konnte Daten für '<value name>' nicht setzen" and leaves file and store as
//    they were; reads of missing keys or values give the empty string;
//  - a store file that cannot be read or is no store of ours reads as empty and
//    is never overwritten (every change then fails).
//
// Objects are cheap; the file is read again whenever it changed on disk since
// the object last saw it, so several objects over one file stay consistent.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <stdexcept>

// Thrown when a change cannot be stored. what() is UTF-8.
class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

enum TRegistryRoot { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER };

// "Konnte Daten für '<valueName>' nicht setzen", the text of a failed change.
QString RegistrySetDataFailedMessage(const QString& valueName);

// The store file used when a TRegistry is made without one:
// <ApplicationDataFolder()>/norbel/registry.json, or the file set with
// SetDefaultRegistryFileName (empty restores that).
QString DefaultRegistryFileName();
void SetDefaultRegistryFileName(const QString& fileName);

class TRegistry {
 public:
  explicit TRegistry(TRegistryRoot rootKey = HKEY_CLASSES_ROOT, const QString& fileName = QString());
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  const QString& FileName() const { return FFileName; }
  TRegistryRoot RootKey() const { return FRootKey; }
  // Closes the current key.
  void SetRootKey(TRegistryRoot value);

  // Makes key the current key; with canCreate a missing key is created with
  // the keys above it (and stored at once). False when the key is missing and
  // canCreate is false, or when it could not be created. "" is the root key.
  bool OpenKey(const QString& key, bool canCreate);
  // The same without creation; writes through it fail.
  bool OpenKeyReadOnly(const QString& key);
  void CloseKey();
  bool HasCurrentKey() const { return FHasCurrentKey; }
  // The current key's path below the root with "\" between names ("" for the root).
  QString CurrentPath() const;

  // Values of the current key; without one, reads give "" and writes throw.
  QString ReadString(const QString& name) const;
  void WriteString(const QString& name, const QString& value);
  bool ValueExists(const QString& name) const;
  bool DeleteValue(const QString& name);  // false when there was none to delete
  QStringList GetValueNames() const;
  QStringList GetKeyNames() const;  // subkeys of the current key
  bool HasSubKeys() const;

  bool KeyExists(const QString& key) const;
  // Removes key with all its subkeys; false when it is missing or the change
  // could not be stored (removals do not throw). The root cannot be removed.
  bool DeleteKey(const QString& key);

  // The name as the root's line in the file ("HKEY_CLASSES_ROOT").
  static QString RootKeyName(TRegistryRoot root);

  struct Node;

 private:
  Node* Resolve(const QStringList& path) const;
  Node* CurrentNode() const;
  void Refresh() const;
  void Save(const QString& valueName);

  QString FFileName;
  TRegistryRoot FRootKey;
  bool FHasCurrentKey = false;
  bool FReadOnly = false;
  QStringList FCurrentPath;

  // The loaded file, both roots, and the stamp it was loaded with.
  mutable std::unique_ptr<Node> FRoots[2];
  mutable bool FLoaded = false;
  mutable bool FUnusable = false;  // present but unreadable or not ours
  mutable QString FStamp;
};
