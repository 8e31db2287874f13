// One command thread of our own: calls run one at a time, in the order they were submitted,
// so a long body never blocks the window's main loop and no two bodies ever overlap.
#pragma once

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
  std::thread thread_;
};

}  // namespace torvane
