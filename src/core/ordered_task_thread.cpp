/*
 * Runs posted tasks in order on one named thread. Each task runs with the lock released, so post
 * never waits on it.
 */
#include "core/ordered_task_thread.h"

#include "core/named_thread.h"

namespace tamsel {

// thread_ is declared last, so the queue is already built when run starts.
OrderedTaskThread::OrderedTaskThread(std::string name)
    : thread_(start_named_thread(std::move(name), [this] { run(); })) {}

OrderedTaskThread::~OrderedTaskThread() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void OrderedTaskThread::post(std::function<void()> task) {
  {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
}

void OrderedTaskThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    // Empty here means ending_ was set and every task has run.
    if (tasks_.empty()) return;
    const std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace tamsel
