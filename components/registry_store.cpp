/*
 * Keeps both root trees in memory as Nodes, loads them from a JSON file, and writes the whole file
 * back after every change. Every lookup goes through Resolve, which calls Refresh first, so the
 * tree is read again whenever the file's stamp differs from the one taken at the last load or
 * save. The current key is held as a path rather than as a node pointer, because a reload replaces
 * every node. Changes edit the tree and then call Save. If Save fails it throws and clears
 * FLoaded, so the next access rereads the file and drops the unsaved edit.
 */
#include "components/registry_store.h"

#include "components/ini_file.h"
#include "components/kl_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include "base/file_name_text.h"

ERegistryException::ERegistryException(const QString& message) : std::runtime_error(message.toUtf8().toStdString()) {}

// Values and Keys are keyed by the case-folded name, so lookups ignore case while the stored name
// keeps its first spelling; the map's order on folded names gives the sorted listings.
struct TRegistry::Node {
  QString Name;
  std::map<QString, std::pair<QString, QString>> Values;  // folded name -> (name, data)
  std::map<QString, std::unique_ptr<Node>> Keys;          // folded name -> subkey
};

namespace {

// Refresh checks the "Format" member against this tag; a file without it is marked unusable.
const QString kFormatTag = QStringLiteral("norbelPixaLume registry");
constexpr int kFormatVersion = 1;

// Empty means DefaultRegistryFileName builds the path itself.
QString DefaultFileOverride;

// "Foo" and "FOO" fold to the same map key, so they name one value or subkey.
QString Fold(const QString& name) { return name.toCaseFolded(); }

// The names of a key path; empty names (doubled or edge "\") are dropped.
QStringList SplitPath(const QString& key) { return key.split(u'\\', Qt::SkipEmptyParts); }

QString SetDataFailed(const QString& valueName) { return RegistrySetDataFailedMessage(valueName); }

// Identity of the file's current contents: device, inode, size and change time.
QString FileStamp(const QString& fileName) {
  struct stat st {};
  // A failed stat, such as for a missing file, yields an empty stamp; Refresh then uses a separate
  // exists check to tell "no store yet" from an unreadable path.
  if (::stat(NativeFileName(fileName).constData(), &st) != 0) return QString();
  return QStringLiteral("%1:%2:%3:%4.%5")
      .arg(st.st_dev)
      .arg(st.st_ino)
      .arg(st.st_size)
      .arg(st.st_mtim.tv_sec)
      .arg(st.st_mtim.tv_nsec);
}

// Values that are not strings are skipped, and of names differing only in case the first one met
// is kept.
std::unique_ptr<TRegistry::Node> NodeFromJson(const QString& name, const QJsonObject& o, int depth) {
  auto node = std::make_unique<TRegistry::Node>();
  node->Name = name;
  const QJsonObject values = o.value(QStringLiteral("Values")).toObject();
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (!it.value().isString()) continue;
    node->Values.try_emplace(Fold(it.key()), it.key(), it.value().toString());
  }
  // Below this depth subkeys are dropped, but this node's values are still read.
  if (depth > 512) return node;  // nothing we write is that deep
  const QJsonObject keys = o.value(QStringLiteral("Keys")).toObject();
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    // Empty names and names with "\" could never be reached through a path split on "\", so they
    // are skipped.
    if (!it.value().isObject() || it.key().isEmpty() || it.key().contains(u'\\')) continue;
    QString folded = Fold(it.key());
    if (node->Keys.count(folded)) continue;  // the first of names differing in case wins
    node->Keys.emplace(folded, NodeFromJson(it.key(), it.value().toObject(), depth + 1));
  }
  return node;
}

// Empty Values or Keys members are left out; NodeFromJson reads a missing member as an empty
// object, so a round trip keeps the tree.
QJsonObject NodeToJson(const TRegistry::Node& node) {
  QJsonObject values, keys, o;
  for (const auto& [folded, v] : node.Values) values.insert(v.first, v.second);
  for (const auto& [folded, k] : node.Keys) keys.insert(k->Name, NodeToJson(*k));
  if (!values.isEmpty()) o.insert(QStringLiteral("Values"), values);
  if (!keys.isEmpty()) o.insert(QStringLiteral("Keys"), keys);
  return o;
}

}  // namespace

QString RegistrySetDataFailedMessage(const QString& valueName) {
  return QStringLiteral("Konnte Daten für '%1' nicht setzen").arg(valueName);
}

QString DefaultRegistryFileName() {
  if (!DefaultFileOverride.isEmpty()) return DefaultFileOverride;
  return JoinPath(JoinPath(ApplicationDataFolder(), QStringLiteral("norbel")), QStringLiteral("registry.json"));
}

void SetDefaultRegistryFileName(const QString& fileName) { DefaultFileOverride = fileName; }

// The default file is chosen once, here, so a later SetDefaultRegistryFileName does not move
// existing objects.
TRegistry::TRegistry(TRegistryRoot rootKey, const QString& fileName)
    : FFileName(fileName.isEmpty() ? DefaultRegistryFileName() : fileName), FRootKey(rootKey) {}

TRegistry::~TRegistry() = default;

QString TRegistry::RootKeyName(TRegistryRoot root) {
  // Any value other than HKEY_CURRENT_USER gives the classes root; enum values 0 and 1 double as
  // FRoots indices.
  return root == HKEY_CURRENT_USER ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_CLASSES_ROOT");
}

void TRegistry::SetRootKey(TRegistryRoot value) {
  // The open path belongs to the old root, so it is dropped.
  CloseKey();
  FRootKey = value;
}

void TRegistry::Refresh() const {
  QString stamp = FileStamp(FFileName);
  if (FLoaded && stamp == FStamp) return;
  FLoaded = true;
  FStamp = stamp;
  FUnusable = false;
  // Both roots are reset before reading, so every early return below leaves an empty store.
  for (int i = 0; i < 2; ++i) {
    FRoots[i] = std::make_unique<Node>();
    FRoots[i]->Name = RootKeyName(static_cast<TRegistryRoot>(i));
  }
  // With no file the store is empty but usable; the first Save creates it.
  if (stamp.isEmpty() && !QFileInfo::exists(FFileName)) return;  // no store yet
  QFile f(FFileName);
  if (!f.open(QIODevice::ReadOnly)) {
    FUnusable = true;
    return;
  }
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject() ||
      doc.object().value(QStringLiteral("Format")).toString() != kFormatTag) {
    FUnusable = true;
    return;
  }
  const QJsonObject top = doc.object();
  for (int i = 0; i < 2; ++i) {
    QString name = RootKeyName(static_cast<TRegistryRoot>(i));
    // A missing root section becomes an empty object and so an empty root.
    FRoots[i] = NodeFromJson(name, top.value(name).toObject(), 0);
  }
}

// The whole tree is written on every save; valueName is used only for the exception text.
void TRegistry::Save(const QString& valueName) {
  auto fail = [&]() {
    FLoaded = false;  // the next access reads the file as it still is
    throw ERegistryException(SetDataFailed(valueName));
  };
  // An unusable file is never overwritten: the save fails before anything touches the disk.
  if (FUnusable) fail();
  QJsonObject top;
  top.insert(QStringLiteral("Format"), kFormatTag);
  top.insert(QStringLiteral("Version"), kFormatVersion);
  for (int i = 0; i < 2; ++i) top.insert(RootKeyName(static_cast<TRegistryRoot>(i)), NodeToJson(*FRoots[i]));
  QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);

  if (!QDir().mkpath(QFileInfo(FFileName).absolutePath())) fail();
  if (!ReplaceFileContents(FFileName, bytes)) fail();
  // Recording the new stamp stops the next Refresh from rereading this object's own write; a later
  // write by another object changes the stamp again.
  FStamp = FileStamp(FFileName);
}

// Walks the path one folded name at a time and returns null at the first missing level.
TRegistry::Node* TRegistry::Resolve(const QStringList& path) const {
  Refresh();
  Node* node = FRoots[FRootKey].get();
  for (const QString& name : path) {
    auto it = node->Keys.find(Fold(name));
    if (it == node->Keys.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

// May be null even with a current key, for example when another object deleted it and Refresh
// reloaded.
TRegistry::Node* TRegistry::CurrentNode() const { return FHasCurrentKey ? Resolve(FCurrentPath) : nullptr; }

bool TRegistry::OpenKey(const QString& key, bool canCreate) {
  CloseKey();
  QStringList path = SplitPath(key);
  Node* node = Resolve(path);
  if (!node) {
    if (!canCreate || FUnusable) return false;
    node = FRoots[FRootKey].get();
    for (const QString& name : path) {
      // Existing levels are reused; only the missing ones get new Nodes named as the caller
      // spelled them.
      auto [it, added] = node->Keys.try_emplace(Fold(name));
      if (added) {
        it->second = std::make_unique<Node>();
        it->second->Name = name;
      }
      node = it->second.get();
    }
    try {
      Save(QString());
    } catch (const ERegistryException&) {
      // The created nodes stay in memory, but Save cleared FLoaded, so the next access rereads the
      // file without them.
      return false;
    }
  }
  FHasCurrentKey = true;
  FReadOnly = false;
  FCurrentPath = path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key) {
  CloseKey();
  QStringList path = SplitPath(key);
  if (!Resolve(path)) return false;
  FHasCurrentKey = true;
  FReadOnly = true;
  FCurrentPath = path;
  return true;
}

void TRegistry::CloseKey() {
  FHasCurrentKey = false;
  FReadOnly = false;
  FCurrentPath.clear();
}

// Path {"A","B"} gives "A\B"; the empty path gives "".
QString TRegistry::CurrentPath() const { return FCurrentPath.join(u'\\'); }

QString TRegistry::ReadString(const QString& name) const {
  Node* node = CurrentNode();
  // Both a missing key and a missing value read as "".
  if (!node) return QString();
  auto it = node->Values.find(Fold(name));
  return it == node->Values.end() ? QString() : it->second.second;
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  Node* node = CurrentNode();
  if (!node || FReadOnly) throw ERegistryException(SetDataFailed(name));
  auto [it, added] = node->Values.try_emplace(Fold(name), name, value);
  // An existing value keeps the spelling of its name; an unchanged value causes no disk write.
  if (!added) {
    if (it->second.second == value) return;  // nothing to store
    it->second.second = value;
  }
  Save(name);
}

bool TRegistry::ValueExists(const QString& name) const {
  Node* node = CurrentNode();
  return node && node->Values.count(Fold(name)) > 0;
}

bool TRegistry::DeleteValue(const QString& name) {
  Node* node = CurrentNode();
  // A missing node, a read-only key or a missing value all give false without a save.
  if (!node || FReadOnly || node->Values.erase(Fold(name)) == 0) return false;
  try {
    Save(name);
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

QStringList TRegistry::GetValueNames() const {
  QStringList names;
  if (Node* node = CurrentNode())
    for (const auto& [folded, v] : node->Values) names << v.first;
  return names;
}

QStringList TRegistry::GetKeyNames() const {
  QStringList names;
  if (Node* node = CurrentNode())
    for (const auto& [folded, k] : node->Keys) names << k->Name;
  return names;
}

bool TRegistry::HasSubKeys() const {
  Node* node = CurrentNode();
  return node && !node->Keys.empty();
}

bool TRegistry::KeyExists(const QString& key) const { return Resolve(SplitPath(key)) != nullptr; }

bool TRegistry::DeleteKey(const QString& key) {
  // "" and "\" split to an empty path, so the root can never be removed.
  QStringList path = SplitPath(key);
  if (path.isEmpty()) return false;
  QString last = path.takeLast();
  Node* parent = Resolve(path);
  // Erasing the owning pointer frees the whole subtree; this works whether or not a key is open or
  // read-only.
  if (!parent || FUnusable || parent->Keys.erase(Fold(last)) == 0) return false;
  try {
    Save(QString());
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}
