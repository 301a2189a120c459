// The program the user unit runs in the user-manager test: it hands itself over to the unit and
// installs the keep-alive agent as the real program does at launch, reports what happened on the
// FIFO named by OJOVELA_AGENT_PROBE_FIFO, and waits. SIGUSR1 quits as the menu does (bootout, then
// a clean exit); SIGUSR2 boots out and then fails, as a crash during the quit would.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Paths.h"
#include "platform/linux/agent/LinuxKeepAlive.h"

namespace {

int report = -1;

void say(const std::string& line) {
    const std::string text = line + "\n";
    if (report >= 0 && ::write(report, text.data(), text.size()) < 0) std::_Exit(3);
}

class FifoLog final : public ojovela::Log {
  public:
    void log(std::string_view message) override { say("log " + std::string(message)); }
};

}  // namespace

int main() {
    const char* fifo = std::getenv("OJOVELA_AGENT_PROBE_FIFO");
    if (fifo == nullptr) return 2;
    report = ::open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (report < 0) return 2;

    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGUSR1);
    sigaddset(&wanted, SIGUSR2);
    sigprocmask(SIG_BLOCK, &wanted, nullptr);

    FifoLog log;
    using ojovela::linux_agent::LinuxKeepAlive;
    LinuxKeepAlive keepAlive(ojovela::Paths::fromEnvironment(), log);
    switch (keepAlive.form()) {
        case LinuxKeepAlive::Form::unit:
            say("form unit");
            break;
        case LinuxKeepAlive::Form::unitFromAutostart:
            say("form unit from autostart");
            break;
        case LinuxKeepAlive::Form::autostart:
            say("form autostart");
            break;
    }
    // As the program does before anything else: a copy the unit did not start leaves for the
    // unit's.
    if (keepAlive.handOff()) {
        say("handed off " + std::to_string(::getpid()));
        return 0;
    }
    keepAlive.agent().install();
    say("ready " + std::to_string(::getpid()));

    int signal = 0;
    sigwait(&wanted, &signal);
    keepAlive.agent().bootout();
    say("quit");
    return signal == SIGUSR1 ? 0 : 70;
}
