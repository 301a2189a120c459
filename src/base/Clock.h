#pragma once

#include "base/Date.h"

namespace ojovela {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;

    // Seconds elapsed since `date`; large for the distant past.
    double secondsSince(Date date) const { return now() - date; }
};

// The wall clock.
class SystemClock final : public Clock {
  public:
    Date now() const override;
    static const SystemClock& instance();
};

}  // namespace ojovela
