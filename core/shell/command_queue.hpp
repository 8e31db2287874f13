// One command thread of our own: calls run one at a time, in the order they were submitted,
// so a long body never blocks the window's main loop and no two bodies ever overlap.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/dispatcher.hpp"

namespace torvane {

class CommandQueue {
 public:
  using Done = std::function<void(Reply)>;

  explicit CommandQueue(App& app);
  ~CommandQueue();  // finishes the calls already queued, then joins
  CommandQueue(const CommandQueue&) = delete;
  CommandQueue& operator=(const CommandQueue&) = delete;

  // `done` runs on the command thread with the settled answer; a transport that must answer
  // on its own thread hands it over from there.
  void submit(std::string name, Payload payload, Done done);

  // For the end of the program: drops the calls not yet started and waits at most `limit` for
  // the running one (a body may wait on a dialog that will never answer). False when it is
  // still running; the thread is then left to the end of the process.
  bool stop_within(std::chrono::milliseconds limit);

 private:
  struct Job {
    std::string name;
    Payload payload;
    Done done;
  };
  void loop();

  App& app_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool exited_ = false;
  std::condition_variable exited_cv_;
  std::thread thread_;
};

}  // namespace torvane
