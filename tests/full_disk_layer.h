// A file layer under SQLite that answers "full" to every write while
// full_disk::Full is set, for a full disk where no small file system can be
// mounted. full_disk::Installed makes it SQLite's default for its scope.
#pragma once

#include <sqlite3.h>

namespace full_disk {

inline bool Full = false;
inline sqlite3_vfs* Root = nullptr;
inline sqlite3_vfs Layer;

struct File {
  sqlite3_file Base;
  sqlite3_file* Real;  // the root's file, right behind this
};
inline sqlite3_file* RealOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Real; }

inline int Close(sqlite3_file* f) { return RealOf(f)->pMethods->xClose(RealOf(f)); }
inline int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return RealOf(f)->pMethods->xRead(RealOf(f), b, n, o); }
inline int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  return Full ? SQLITE_FULL : RealOf(f)->pMethods->xWrite(RealOf(f), b, n, o);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 n) { return RealOf(f)->pMethods->xTruncate(RealOf(f), n); }
inline int Sync(sqlite3_file* f, int flags) { return RealOf(f)->pMethods->xSync(RealOf(f), flags); }
inline int Size(sqlite3_file* f, sqlite3_int64* n) { return RealOf(f)->pMethods->xFileSize(RealOf(f), n); }
inline int Lock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xLock(RealOf(f), l); }
inline int Unlock(sqlite3_file* f, int l) { return RealOf(f)->pMethods->xUnlock(RealOf(f), l); }
inline int Reserved(sqlite3_file* f, int* r) { return RealOf(f)->pMethods->xCheckReservedLock(RealOf(f), r); }
inline int Control(sqlite3_file* f, int op, void* a) { return RealOf(f)->pMethods->xFileControl(RealOf(f), op, a); }
inline int Sector(sqlite3_file* f) { return RealOf(f)->pMethods->xSectorSize(RealOf(f)); }
inline int Device(sqlite3_file* f) { return RealOf(f)->pMethods->xDeviceCharacteristics(RealOf(f)); }
// Version 1: the shared-memory and mapping calls that follow stay empty.
inline const sqlite3_io_methods Methods = {1,    Close,   Read,    Write,   Truncate, Sync,    Size,    Lock,
                                    Unlock, Reserved, Control, Sector,  Device, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr};

inline int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
  File* file = reinterpret_cast<File*>(f);
  file->Real = reinterpret_cast<sqlite3_file*>(file + 1);
  const int rc = Root->xOpen(Root, name, file->Real, flags, out);
  file->Base.pMethods = rc == SQLITE_OK && file->Real->pMethods ? &Methods : nullptr;
  return rc;
}

// Makes the layer SQLite's default until the end of the scope.
struct Installed {
  Installed() {
    Root = sqlite3_vfs_find(nullptr);
    Layer = *Root;
    Layer.zName = "npl-full-disk";
    Layer.szOsFile = int(sizeof(File)) + Root->szOsFile;
    Layer.xOpen = Open;
    Layer.pNext = nullptr;
    sqlite3_vfs_register(&Layer, 1);
  }
  ~Installed() {
    Full = false;
    sqlite3_vfs_unregister(&Layer);
    sqlite3_vfs_register(Root, 1);
  }
};

}  // namespace full_disk
