#pragma once

#include <compare>

namespace ojovela {

// An absolute point in time, in seconds since the Unix epoch. A double keeps
// sub-microsecond resolution for present-day dates.
class Date {
  public:
    // A default date is the distant past: the initial value of most time fields.
    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceEpoch) : seconds_(secondsSinceEpoch) {}

    // 0001-01-01T00:00:00Z, earlier than any real event.
    static constexpr Date distantPast() { return Date(-62135596800.0); }
    // 4001-01-01T00:00:00Z.
    static constexpr Date distantFuture() { return Date(64092211200.0); }

    constexpr double secondsSinceEpoch() const { return seconds_; }
    constexpr bool isDistantPast() const { return seconds_ <= distantPast().seconds_; }

    // Seconds from `other` to this date.
    constexpr double operator-(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date operator+(double seconds) const { return Date(seconds_ + seconds); }
    constexpr Date operator-(double seconds) const { return Date(seconds_ - seconds); }
    constexpr auto operator<=>(const Date&) const = default;

  private:
    double seconds_ = -62135596800.0;
};

}  // namespace ojovela
