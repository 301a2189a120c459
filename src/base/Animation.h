#pragma once

namespace ojovela {

// How a view should animate a model change. Models carry it as data; views apply it.
struct Animation {
    enum class Kind { none, linear, easeIn, easeOut, easeInOut, spring };
    Kind kind = Kind::none;
    double duration = 0;  // seconds, for the timed kinds
    double response = 0;  // seconds, for springs
    double damping = 0;   // damping fraction, for springs
    double delay = 0;

    static constexpr Animation none() { return {}; }
    static constexpr Animation linear(double duration) { return {Kind::linear, duration, 0, 0, 0}; }
    static constexpr Animation easeInOut(double duration) {
        return {Kind::easeInOut, duration, 0, 0, 0};
    }
    static constexpr Animation spring(double response, double damping) {
        return {Kind::spring, 0, response, damping, 0};
    }
    bool operator==(const Animation&) const = default;
};

}  // namespace ojovela
