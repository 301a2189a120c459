#pragma once

// Looking for passwords where they must not be: in what a test printed or logged.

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

}  // namespace ojovela::test
