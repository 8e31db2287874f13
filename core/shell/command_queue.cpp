/*
 * Runs submitted commands on one worker thread. submit appends a job to the deque under the mutex
 * and wakes the loop, which takes jobs in order, dispatches each one outside the lock and calls
 * its done callback. The destructor sets stopping_ but keeps the queue, so pending jobs still run;
 * stop_within clears them and waits on exited_.
 */
#include "shell/command_queue.hpp"

#include <pthread.h>

namespace torvane {

// thread_ is declared last, so every field the loop reads is constructed before the thread starts.
CommandQueue::CommandQueue(App& app) : app_(app), thread_([this] { loop(); }) {}

CommandQueue::~CommandQueue() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

bool CommandQueue::stop_within(std::chrono::milliseconds limit) {
  if (!thread_.joinable()) return exited_;
  std::unique_lock lock(mutex_);
  stopping_ = true;
  jobs_.clear();
  wake_.notify_one();
  const bool done = exited_cv_.wait_for(lock, limit, [this] { return exited_; });
  lock.unlock();
  if (done) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return done;
}

void CommandQueue::submit(std::string name, Payload payload, Done done) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(Job{std::move(name), std::move(payload), std::move(done)});
  }
  wake_.notify_one();
}

void CommandQueue::loop() {
  pthread_setname_np(pthread_self(), "commands");
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) {
        exited_ = true;
        exited_cv_.notify_all();
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Reply reply;
    try {
      reply = dispatch(app_, job.name, job.payload);
    } catch (const std::exception& e) {
      // Bodies report failures as texts; this only guards the thread against a library throwing.
      reply = Reply{false, ReplyKind::Null, e.what()};
    }
    job.done(std::move(reply));
  }
}

}  // namespace torvane
