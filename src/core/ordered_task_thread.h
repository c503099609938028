#pragma once
// One named thread that runs the tasks handed to it one at a time, in the
// order they were handed. Handing a task never waits for the thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tamsel {

class OrderedTaskThread {
 public:
  explicit OrderedTaskThread(std::string name);
  // Runs the tasks still waiting, then ends the thread.
  ~OrderedTaskThread();
  OrderedTaskThread(const OrderedTaskThread&) = delete;
  OrderedTaskThread& operator=(const OrderedTaskThread&) = delete;

  // Any thread, the task thread included. A task must not throw.
  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace tamsel
