#pragma once

#include <string>
#include <string_view>

namespace ojovela {

// Where components report what they do: one complete Spanish line per event, without the
// time and without the line feed. Callable from any thread; it never blocks on I/O.
class Log {
  public:
    virtual ~Log() = default;
    virtual void log(std::string_view message) = 0;
};

}  // namespace ojovela
