#pragma once

namespace ojovela {

// A damped spring moving a value from 0 to 1, given as the toolkits of the desktop world state
// it: the response (seconds of one undamped oscillation) and the damping fraction (1 is
// critical; below it the value overshoots). Unit mass, so the stiffness is (2π / response)² and
// the damping 4π·fraction / response.
class Spring {
  public:
    Spring(double response, double dampingFraction, double initialVelocity = 0);

    // The progress at `t` seconds after the start (0 before it).
    double value(double t) const;
    // Its rate of change, in progress per second.
    double velocity(double t) const;
    // The first time from which the value stays within `epsilon` of 1 and its speed below
    // `epsilon` per second.
    double settlingTime(double epsilon = 1e-3) const;

    // The highest value an under-damped spring started at rest reaches: 1 + e^(−ζπ/√(1−ζ²)).
    static double peakFromRest(double dampingFraction);

  private:
    double omega_;  // undamped angular frequency
    double zeta_;
    double v0_;
};

}  // namespace ojovela
