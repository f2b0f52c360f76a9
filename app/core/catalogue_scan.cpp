/*
 * Runs TCatalogueStore::CatalogueCurrentFolder on a worker thread that the constructor starts,
 * with a store of its own. The scan control's callbacks poll FStop, publish the current name under
 * FNameLock and set the done count. Work turns any exception into FError, then stores FFinished
 * with release order before OnEnd. A reader that sees Finished() through its acquire load
 * therefore also sees FWhole and FError. The destructor stops and joins.
 */
#include "app/core/catalogue_scan.h"

#include "app/core/catalogue_store.h"

#include <exception>

namespace {

std::mutex& HookLock() {
  static std::mutex lock;
  return lock;
}

// A process-wide test hook under HookLock; Work copies it once, so a later SetPhotoHook leaves a
// running scan alone.
TCatalogueScanRun::TPhotoHook& Hook() {
  static TCatalogueScanRun::TPhotoHook hook;
  return hook;
}

}  // namespace

void TCatalogueScanRun::SetPhotoHook(TPhotoHook Hook_) {
  std::lock_guard<std::mutex> lock(HookLock());
  Hook() = std::move(Hook_);
}

TCatalogueScanRun::TCatalogueScanRun(const QString& Folder, const QStringList& Names, std::function<void()> OnEnd)
    : FFolder(Folder), FCount(int(Names.size())), FOnEnd(std::move(OnEnd)) {
  FThread = std::thread([this, Names] { Work(Names); });
}

TCatalogueScanRun::~TCatalogueScanRun() { Stop(); }

QString TCatalogueScanRun::CurrentName() const {
  std::lock_guard<std::mutex> lock(FNameLock);
  return FName;
}

void TCatalogueScanRun::Stop() {
  FStop.store(true, std::memory_order_relaxed);
  if (FThread.joinable()) FThread.join();
}

void TCatalogueScanRun::Work(const QStringList& Names) {
  TPhotoHook hook;
  {
    std::lock_guard<std::mutex> lock(HookLock());
    hook = Hook();
  }
  TCatalogueScanControl control;
  control.StopRequested = [this] { return FStop.load(std::memory_order_relaxed); };
  control.Photo = [&](int Index, const QString& Name) {
    if (hook) hook(Index, FStop);
    {
      std::lock_guard<std::mutex> lock(FNameLock);
      FName = Name;
    }
    // The photo's record is written before the scan can stop again.
    FDone.store(Index + 1, std::memory_order_relaxed);
  };
  try {
    TCatalogueStore store;
    store.SetCurrentFolder(FFolder);
    FWhole = store.CatalogueCurrentFolder(Names, control);
    // A whole scan reports every listed photo done, including empty names it skipped.
    if (FWhole) FDone.store(FCount, std::memory_order_relaxed);
  } catch (const CatalogueError& e) {
    FError = e.Message();
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
  } catch (...) {
    FError = QStringLiteral("Unbekannter Fehler");
  }
  // An error ends the scan as a whole: nothing is left to stop.
  if (!FError.isEmpty()) FWhole = true;
  FFinished.store(true, std::memory_order_release);
  if (FOnEnd) FOnEnd();
}
