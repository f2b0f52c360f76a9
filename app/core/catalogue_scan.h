// The scan of a folder's catalogue on a thread of its own, so that the
// window goes on answering keys and clicks while thousands of photos are
// entered. The worker has a store, and so a connection, of its own: the
// window's store stays free for the panel and the tiles, which read what the
// scan has committed so far.
//
// The owner reads the progress when it likes (a timer of the window) and is
// told of the end through OnEnd, which runs on the worker thread just before
// it ends; Finished() is true from then on.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class TCatalogueScanRun {
 public:
  // Starts the scan of Folder over Names (the photos the file list shows,
  // as for TCatalogueStore::CatalogueCurrentFolder) at once.
  TCatalogueScanRun(const QString& Folder, const QStringList& Names, std::function<void()> OnEnd = {});
  // Stops the scan and waits for it.
  ~TCatalogueScanRun();
  TCatalogueScanRun(const TCatalogueScanRun&) = delete;
  TCatalogueScanRun& operator=(const TCatalogueScanRun&) = delete;

  const QString& Folder() const { return FFolder; }
  // The photos listed, and how many of them are handled so far (the one
  // being handled counted: a stop comes after its record).
  int Count() const { return FCount; }
  int Done() const { return FDone.load(std::memory_order_relaxed); }
  // The photo being handled; empty before the first.
  QString CurrentName() const;
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }

  // Asks the worker to end after the record it is at, and waits until it
  // has; what it wrote stays.
  void Stop();
  // True when the scan ended at a stop, before its end.
  bool Stopped() const { return Finished() && !FWhole; }
  // The error that ended the scan (the engine's message), empty when none;
  // read once Finished().
  const QString& Error() const { return FError; }

  // Run by the worker before each listed photo, with its place in the list;
  // for tests, which hold the scan there. An empty hook removes it.
  using TPhotoHook = std::function<void(int Index, const std::atomic<bool>& StopRequested)>;
  static void SetPhotoHook(TPhotoHook Hook);

 private:
  void Work(const QStringList& Names);

  const QString FFolder;
  const int FCount;
  std::function<void()> FOnEnd;
  std::atomic<int> FDone{0};
  std::atomic<bool> FStop{false};
  std::atomic<bool> FFinished{false};
  bool FWhole = false;
  QString FError;
  mutable std::mutex FNameLock;
  QString FName;
  std::thread FThread;
};
