#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace ojovela::app {

// SIGTERM, SIGINT and SIGHUP (the session ending, a terminal closing, `systemctl stop`) end the
// program through the event loop, so that termination runs as after the menu's quit. The
// handler only writes the signal number to a pipe; the loop reads it on the main thread.
class TerminationSignals final {
  public:
    explicit TerminationSignals(std::function<void(int signal)> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

  private:
    std::function<void(int)> handler_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ojovela::app
