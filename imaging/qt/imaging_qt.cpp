#include "imaging/qt/imaging_qt.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <set>
#include <string>

#include "imaging/core/frame_timer.h"
#include "imaging/core/helpers.h"
#include "imaging/core/library.h"
#include "imaging/formats/format_registry.h"
#include "imaging/formats/png_graphic.h"

namespace {

class QtFrameTimer : public IFrameTimer {
 public:
  explicit QtFrameTimer(std::function<void()> onTick) {
    auto* timer = new QTimer;
    timer_ = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [tick = std::move(onTick)] {
      // A tick runs inside Qt's event loop: nothing may escape it.
      try {
        tick();
      } catch (...) {
      }
    });
  }
  ~QtFrameTimer() override {
    if (!timer_) return;
    if (timer_->thread() == QThread::currentThread()) {
      delete timer_.data();
    } else {
      QObject::disconnect(timer_.data(), nullptr, nullptr, nullptr);
      timer_->deleteLater();
    }
  }
  void SetInterval(int ms) override { call([ms](QTimer* t) { t->setInterval(ms); }); interval_ = ms; }
  int Interval() const override { return interval_; }
  void Start() override { running_ = true; call([](QTimer* t) { t->start(); }); }
  void Stop() override { running_ = false; call([](QTimer* t) { t->stop(); }); }
  bool Running() const override { return running_; }

 private:
  // A timer is driven on its own thread only.
  template <class F>
  void call(F f) {
    if (!timer_) return;
    if (timer_->thread() == QThread::currentThread()) f(timer_.data());
    else QMetaObject::invokeMethod(timer_.data(), [t = timer_, f] { if (t) f(t.data()); }, Qt::QueuedConnection);
  }
  QPointer<QTimer> timer_;
  int interval_ = 1000;
  bool running_ = false;
};

void setBusy(bool busy) {
  auto apply = [busy] {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (busy) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else QGuiApplication::restoreOverrideCursor();
  };
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  if (QThread::currentThread() == app->thread()) apply();
  else QMetaObject::invokeMethod(app, apply, Qt::QueuedConnection);
}

// libpng's warnings are shown in a message box titled "PNG Error". They may
// come from a thread other than the GUI thread (the thumbnails send theirs to
// the message panel instead), so the box is posted to the GUI thread; each
// text is shown once per run.
void showPngWarning(const std::string& message) {
  static std::mutex mutex;
  static std::set<std::string> shown;
  {
    std::lock_guard lock(mutex);
    if (!shown.insert(message).second) return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!qobject_cast<QGuiApplication*>(app)) return;
  const QString text = QString::fromStdString(message);
  QMetaObject::invokeMethod(
      app,
      [text] {
        // Not modal: a warning never stops a batch or a thumbnail run.
        auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(PngWarningCaption), text);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
      },
      Qt::QueuedConnection);
}

}  // namespace

void InstallImagingQtHooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    DzImageLibraryStart();
    RegisterImageFormats();
    AddLibraryStep(
        [] {
          SetFrameTimerFactory([](std::function<void()> onTick) -> std::unique_ptr<IFrameTimer> {
            return std::make_unique<QtFrameTimer>(std::move(onTick));
          });
          SetBusyCursorHook(setBusy);
          SetPngWarningHook(showPngWarning);
        },
        [] {
          SetFrameTimerFactory({});
          SetBusyCursorHook({});
          SetPngWarningHook({});
        });
  });
}
