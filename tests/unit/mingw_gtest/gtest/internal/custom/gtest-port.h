// GoogleTest's configuration for MinGW's win32 thread model, whose C++
// library lacks std::mutex and std::condition_variable: GoogleTest's one use
// of them, Notification, without them. Only GoogleTest's own thread helpers
// wait on one; the unit tests start no thread.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
  void Notify() { notified_.store(true); }
  void WaitForNotification() {
    while (!notified_.load()) {
    }
  }

private:
  std::atomic<bool> notified_{false};
};

} // namespace testing::internal
