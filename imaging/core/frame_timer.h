// The frame timer of animated images, behind an interface so that the image
// core needs no GUI. The Qt side installs a factory that makes a QTimer-based
// timer (on the thread that switches Animate on). Without a factory the
// default timer only keeps its state and never ticks by itself; the owner's
// FrameTimerTick can then be driven directly.
//
// An image object creates its timer lazily, only when Animate is switched on,
// so constructing or loading an image on a worker thread creates nothing.
#pragma once

#include <functional>
#include <memory>

class IFrameTimer {
 public:
  virtual ~IFrameTimer() = default;
  virtual void SetInterval(int Milliseconds) = 0;
  virtual int Interval() const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
};

// Makes a timer that calls OnTick on its owner's thread at each interval.
using TFrameTimerFactory = std::function<std::unique_ptr<IFrameTimer>(std::function<void()> OnTick)>;

// Installs (or with an empty function removes) the process-wide factory.
void SetFrameTimerFactory(TFrameTimerFactory Factory);
// A timer from the installed factory, or the passive default timer.
std::unique_ptr<IFrameTimer> CreateFrameTimer(std::function<void()> OnTick);
