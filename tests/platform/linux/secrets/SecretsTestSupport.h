#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ojovela::test {

// A name no existing account or keyring item uses: "ojovela-prueba-<pid>-<n>".
std::string uniqueName();

// Sends this process's stdout and stderr to a scratch file while alive, so that a test can
// look for secrets in what it printed. `finish` gives the text back and passes it on to the
// real stdout (test failures printed meanwhile are not lost).
class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    std::string finish(const std::vector<std::string>& secrets);

  private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    int file_ = -1;
};

// Where `text` shows any of `secrets`, or any six consecutive bytes of one: empty when clean.
std::string findSecret(const std::string& text, const std::vector<std::string>& secrets);

// Runs a program to its end with stdout and stderr merged. `environment` entries "NAME=value"
// replace or add variables, a bare "NAME" removes one. A program still running after `limit`
// is killed and reported as not finished.
struct ProgramResult {
    bool finished = false;
    int exitCode = -1;
    std::string output;
};
ProgramResult runProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {},
                         const std::string& input = {},
                         std::chrono::seconds limit = std::chrono::seconds(60));

// A private D-Bus daemon with no activatable services: a session bus on which no Secret
// Service runs. Stopped with the object.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const std::string& address() const { return address_; }
    const std::string& problem() const { return problem_; }

  private:
    std::string directory_;
    std::string address_;
    std::string problem_;
    pid_t pid_ = -1;
};

}  // namespace ojovela::test
