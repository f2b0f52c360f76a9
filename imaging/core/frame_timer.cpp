#include "imaging/core/frame_timer.h"

#include <mutex>

namespace {

// Keeps the timer's state only; it never ticks on its own, so an image
// animated without the GUI's timer touches no other thread.
class PassiveFrameTimer : public IFrameTimer {
 public:
  void SetInterval(int Milliseconds) override { interval_ = Milliseconds; }
  int Interval() const override { return interval_; }
  void Start() override { running_ = true; }
  void Stop() override { running_ = false; }
  bool Running() const override { return running_; }

 private:
  int interval_ = 1000;
  bool running_ = false;
};

std::mutex& factoryMutex() {
  static std::mutex m;
  return m;
}
TFrameTimerFactory& factory() {
  static TFrameTimerFactory f;
  return f;
}

}  // namespace

void SetFrameTimerFactory(TFrameTimerFactory Factory) {
  std::lock_guard<std::mutex> lock(factoryMutex());
  factory() = std::move(Factory);
}

std::unique_ptr<IFrameTimer> CreateFrameTimer(std::function<void()> OnTick) {
  TFrameTimerFactory f;
  {
    std::lock_guard<std::mutex> lock(factoryMutex());
    f = factory();
  }
  if (f) {
    if (auto timer = f(std::move(OnTick))) return timer;
  }
  return std::make_unique<PassiveFrameTimer>();
}
