// Tones and their loudest frequency, for the sound tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_support.h"

inline std::vector<int16_t> sine(double hz, double seconds, int rate, double amplitude = 12000) {
  std::vector<int16_t> out(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate)));
  }
  return out;
}

// The whole frequency in lo ... hi (Hz) where one second from the middle of
// the samples, Hann-weighted, is loudest.
inline int peak_hz(const std::vector<int16_t>& samples, int rate, int lo, int hi) {
  const size_t n = static_cast<size_t>(rate);
  if (samples.size() < n) return -1;
  const size_t start = (samples.size() - n) / 2;
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / n));
  int best = -1;
  double best_power = -1;
  for (int f = lo; f <= hi; ++f) {
    const double c = 2 * std::cos(2 * M_PI * f / n);  // Goertzel
    double s1 = 0, s2 = 0;
    for (double v : x) {
      const double s0 = v + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > best_power) {
      best_power = power;
      best = f;
    }
  }
  return best;
}

