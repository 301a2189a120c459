#pragma once

#include <string_view>

namespace ojovela {

// The operating system's own log, for the few lines that must not go to the diagnostics file.
class SystemLog {
  public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view message) = 0;
};

}  // namespace ojovela
