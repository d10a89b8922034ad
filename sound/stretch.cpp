#include "sound/stretch.h"

#include <algorithm>
#include <cmath>

// Frame i (i = 0 ... F) takes w source samples from i * a and adds them,
// Hann-weighted, at i * h of an accumulator of w + h * (F + 1) samples, whose
// weighted sums are divided by their summed weights. Each output sample is
// computed at once from the two or three frames over it, in frame order, so
// the sums are the accumulator's to the bit without holding it (two floats a
// sample: over 400 MB for 20 minutes at half speed).
std::vector<int16_t> sound_time_stretch(const std::vector<int16_t>& source, int sample_rate, float speed,
                                        const std::atomic<bool>* stop) {
  if (source.empty() || !(speed > 0.0f) || !std::isfinite(speed) || std::fabs(speed - 1.0f) < 0.01f) return source;
  const uint64_t n = source.size();
  const double window_len = std::floor(static_cast<double>(sample_rate) * 0.04);
  const uint64_t w = window_len > 0 ? static_cast<uint64_t>(window_len) : 0;
  const uint64_t h = w / 2;
  const uint64_t a = static_cast<uint64_t>(std::floor(static_cast<float>(h) * speed));
  const uint64_t frames = n / std::max<uint64_t>(a, 1);  // F: frames 0 ... F
  const uint64_t acc_len = w + h * (frames + 1);
  const float wanted = std::floor(static_cast<float>(n) / speed);
  const uint64_t m = wanted >= static_cast<float>(acc_len) ? acc_len : static_cast<uint64_t>(wanted);
  std::vector<int16_t> out(m, 0);
  // A window of 0 or 1 samples weighs nothing: silence.
  if (h == 0) return out;

  // Only the first min(w, N) window values can meet a source sample.
  std::vector<float> window(std::min(w, n));
  for (uint64_t j = 0; j < window.size(); ++j) {
    window[j] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(j) / static_cast<float>(w));
  }

  const uint64_t reach = (w + h - 1) / h;  // frames that can cover one point, less one
  const int16_t* src = source.data();
  // An even window away from the ends: frames s - 1 and s, whole, over every
  // point of segment s, with the same summed weights in each segment.
  const bool even = w == 2 * h && window.size() == w;
  std::vector<float> pair_weight(even ? h : 0);
  for (uint64_t t = 0; t < pair_weight.size(); ++t) pair_weight[t] = 0.0f + window[h + t] + window[t];
  for (uint64_t s = 0; s * h < m; ++s) {
    if (stop && (s & 255) == 0 && stop->load(std::memory_order_relaxed)) return {};
    if (even && s >= 1 && s <= frames && s * h + h <= m && s * a + h <= n && (s - 1) * a + w <= n) {
      const int16_t* earlier = src + (s - 1) * a + h;
      const int16_t* later = src + s * a;
      int16_t* o = out.data() + s * h;
      for (uint64_t t = 0; t < h; ++t) {
        const float sum = static_cast<float>(earlier[t]) * window[h + t] + static_cast<float>(later[t]) * window[t];
        float v = pair_weight[t] > 0.001f ? sum / pair_weight[t] : 0.0f;
        v = std::clamp(v, -32768.0f, 32767.0f);
        o[t] = static_cast<int16_t>(static_cast<int>(v));
      }
      continue;
    }
    const uint64_t first = s >= reach ? s - reach : 0;
    const uint64_t last = std::min(s, frames);
    const uint64_t end = std::min(m, s * h + h);
    for (uint64_t k = s * h; k < end; ++k) {
      float sum = 0.0f, weight = 0.0f;
      for (uint64_t i = first; i <= last; ++i) {
        const uint64_t j = k - i * h;
        if (j >= w) continue;
        const uint64_t at = i * a + j;
        if (at >= n) continue;
        sum += static_cast<float>(src[at]) * window[j];
        weight += window[j];
      }
      float v = weight > 0.001f ? sum / weight : 0.0f;
      v = std::clamp(v, -32768.0f, 32767.0f);
      out[k] = static_cast<int16_t>(static_cast<int>(v));
    }
  }
  return out;
}
