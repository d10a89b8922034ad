// The ambient sounds: table, synthesiser (noise beds shaped by filters and
// slow levels, with short events laid over them), WAV bytes and cache.
#include "sound/ambient.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "core/city_hash.h"
#include "core/files.h"

// Builds looping background sounds from an id and caches them as WAV files. The path starts in
// sound_ambient_file, which looks for a cached file and otherwise has ambient_synthesize make the
// samples, ambient_wav_bytes wrap them and file_write_atomic store them. The synthesis runs frame
// by frame: Synth::generate writes the continuous bed and may queue short events, which the
// caller's loop then mixes on top. One Rng feeds noise, levels and events alike, so the number and
// order of draws decide every later sample. A drawing step that is added, dropped or moved changes
// the whole sound that follows.
const std::vector<AmbientSound>& sound_ambient_table() {
  static const std::vector<AmbientSound> table = {
      {"rain", "Rain", "steady rain with drops falling around you"},
      {"ocean", "Ocean waves", "slow waves rolling from side to side"},
      {"wind", "Wind", "wind moving through trees"},
      {"fire", "Fireplace", "a low fire with crackles"},
      {"stream", "Stream", "a small stream over stones"},
      {"white", "White noise", "bright hiss - masks the most, can tire some people"},
  };
  return table;
}

const AmbientSound* sound_ambient_find(std::string_view id) {
  for (const AmbientSound& s : sound_ambient_table())
    if (s.id == id) return &s;
  // "pink", "brown" and "storm" end here too: the synthesiser knows them, but the table has no row
  // for them.
  return nullptr;
}

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = kAmbientRate;
constexpr int R = 0;  // channel indexes: right first, as the formulas name them
constexpr int L = 1;

// xorshift32; every draw is one step, uniform in [0, 1).
struct Rng {
  // Must never be 0, because xorshift maps 0 to 0 and would repeat it forever. ambient_synthesize
  // swaps a zero seed for a constant.
  uint32_t x;
  double next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Dropping the low 8 bits leaves 24, so the largest result is 16777215 / 16777216, just below
    // 1.
    return static_cast<double>(x >> 8) / 16777216.0;
  }
};

// A level that glides between random targets over 3 to 8 s.
struct SlowLevel {
  double start = 0, target = 0;
  int64_t length = 1, counter = 0;
  // Takes three draws: two levels in 0.3 to 1.0, then the length in frames.
  void init(Rng& rng) {
    start = 0.3 + 0.7 * rng.next();
    target = 0.3 + 0.7 * rng.next();
    length = std::max<int64_t>(1, static_cast<int64_t>((3.0 + 5.0 * rng.next()) * kRate));
  }
  double next(Rng& rng) {
    if (counter >= length) {
      start = target;  // where the segment ended
      target = 0.3 + 0.7 * rng.next();
      length = std::max<int64_t>(1, static_cast<int64_t>((3.0 + 5.0 * rng.next()) * kRate));
      counter = 0;
    }
    // Half a cosine from start to target, flat at both ends so that segments join without a kink.
    // From 0.4 to 0.8 the value halfway is 0.6.
    const double v = start + (target - start) * (0.5 - 0.5 * std::cos(kPi * static_cast<double>(counter) / static_cast<double>(length)));
    ++counter;
    return v;
  }
};

// Paul Kellet's refined pink-noise filter, scaled by 0.11.
struct Pink {
  double b[7] = {};
  double next(double w) {
    b[0] = 0.99886 * b[0] + w * 0.0555179;
    b[1] = 0.99332 * b[1] + w * 0.0750759;
    b[2] = 0.969 * b[2] + w * 0.153852;
    b[3] = 0.8665 * b[3] + w * 0.3104856;
    b[4] = 0.55 * b[4] + w * 0.5329522;
    b[5] = -0.7616 * b[5] - w * 0.016898;
    const double out = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
    // Set after out is summed, because this term is the previous sample's share. Moving it up
    // would mix in the current sample instead.
    b[6] = w * 0.115926;
    return out * 0.11;
  }
};

double brown(double& b, double w) {
  // A leaky running sum: the division pulls it back towards 0, so it can't drift away. With w
  // within -1 to 1, b stays there too, since (1 + 0.02) / 1.02 is 1.
  b = (b + 0.02 * w) / 1.02;
  return b;
}

// The share of the gap to the input that is closed per sample. 500 Hz gives 1 - exp(-0.0712),
// about 0.069.
double lowpass_factor(double hz) { return 1.0 - std::exp(-2.0 * kPi * hz / kRate); }

// One-pole low-pass with the factor of its cut-off.
double lowpass(double& y, double x, double factor) {
  y += factor * (x - y);
  return y;
}

// The low-passes at fixed cut-offs, worked out once.
const double kLow500 = lowpass_factor(500.0);
const double kLow300 = lowpass_factor(300.0);
const double kLow120 = lowpass_factor(120.0);

// A state-variable filter that returns its band-pass output. The two fields are its memory, so
// each channel needs its own instance, and low has to be updated before band, which uses the new
// value.
struct Svf {
  double low = 0, band = 0;
  double next(double input, double hz, double damping) {
    // The cap at 7350 Hz, a sixth of the rate, keeps g at 1 or below: 2 * sin(pi / 6) is 1.
    const double g = 2.0 * std::sin(kPi * std::min(hz, 7350.0) / kRate);
    low += g * band;
    // band is divided by damping, so a larger value damps less and rings more sharply around hz.
    band += g * (input - low - band / damping);
    return band;
  }
};

// pan -1 left ... +1 right, as the two channels' gains.
struct Pan {
  double right = 0, left = 0;
  explicit Pan(double pan = 0.0) {
    // Maps pan to an angle from 0 to a quarter turn. The squares of the two gains add up to 1, so
    // loudness holds while a sound moves; in the centre both are about 0.707.
    const double theta = (pan + 1.0) * kPi / 4.0;
    right = std::sin(theta);
    left = std::cos(theta);
  }
};

void add_panned(double out[2], double v, const Pan& pan) {
  out[R] += pan.right * v;
  out[L] += pan.left * v;
}

// A short sound laid over the bed. A frequency of 0 marks a noise burst, any other a sine. decay
// is the exponent per frame, sweep is the change of frequency in Hz per frame, and age and
// duration count frames.
struct Event {
  double amplitude = 0, decay = 0, frequency = 0, phase = 0, sweep = 0;
  Pan pan;
  int64_t age = 0, duration = 0;
};

enum class Kind { silence, white, brown, pink, rain, storm, wind, fire, stream, ocean };

Kind kind_of(std::string_view id) {
  static constexpr std::pair<std::string_view, Kind> kinds[] = {
      {"white", Kind::white}, {"brown", Kind::brown}, {"pink", Kind::pink},     {"rain", Kind::rain},   {"storm", Kind::storm},
      {"wind", Kind::wind},   {"fire", Kind::fire},   {"stream", Kind::stream}, {"ocean", Kind::ocean},
  };
  for (const auto& [name, kind] : kinds)
    if (name == id) return kind;
  // An unknown id isn't an error: it ends as samples that are all 0.
  return Kind::silence;
}

// Everything one synthesis keeps from sample to sample.
struct Synth {
  Kind kind;
  Rng rng;
  SlowLevel a, b;
  Pink pink[2];
  double brown_state[3][2] = {};
  double lp[2][2] = {};  // two one-pole low-passes per channel
  Svf svf[2];
  // The ocean's wave.
  int64_t wave_length = 396900;
  // The sign is the side on which the wave starts, and it flips with each new wave. The size is
  // multiplied by 0.6 to 1.0 each time, so it stays within 0.6.
  double wave_sweep = -0.6;
  int64_t wave_counter = 0;
  // The storm's thunder.
  double thunder_countdown = 0;
  int64_t thunder_left = 0;
  double thunder_strength = 0;
  Pan thunder_pan;
  std::vector<Event> events;

  void tone(double amplitude, double decay, double frequency, double sweep, double pan, int64_t duration) {
    events.push_back({amplitude, decay, frequency, 0.0, sweep, Pan(pan), 0, duration});
  }
  void burst(double amplitude, double decay, double pan, int64_t duration) {
    events.push_back({amplitude, decay, 0.0, 0.0, 0.0, Pan(pan), 0, duration});
  }

  // The generator's value for both channels (out[R], out[L]) of frame n.
  void generate(const double w[2], int64_t n, double out[2]);
};

void Synth::generate(const double w[2], int64_t n, double out[2]) {
  switch (kind) {
    case Kind::silence:
      // out keeps the zeros the caller put there.
      return;
    case Kind::white:
      for (int c : {R, L}) out[c] = 0.35 * w[c];
      return;
    case Kind::brown:
      for (int c : {R, L}) out[c] = 3.5 * brown(brown_state[0][c], w[c]);
      return;
    case Kind::pink:
      for (int c : {R, L}) out[c] = pink[c].next(w[c]);
      return;
    case Kind::rain:
    case Kind::storm: {
      const bool storm = kind == Kind::storm;
      double p[2], l[2];
      for (int c : {R, L}) {
        p[c] = pink[c].next(w[c]);
        l[c] = lowpass(lp[0][c], p[c], kLow500);
      }
      const double level_a = a.next(rng);
      const double level_b = b.next(rng);
      // One draw per frame, so these are rates: 44100 / 980 is about 45 drops a second, and 44100
      // / 315 is 140 in a storm.
      if (rng.next() < (storm ? 1.0 / 315.0 : 1.0 / 980.0)) {
        const double amplitude = (0.05 + 0.25 * rng.next()) * (storm ? 1.2 : 1.0);
        // The inverse of a time constant of 4 to 16 ms. The 2205 frames of the drop are 50 ms, by
        // which even the slowest has faded to about 4 percent.
        const double decay = 1.0 / ((0.004 + 0.012 * rng.next()) * kRate);
        const double frequency = 1800.0 + 4500.0 * rng.next();
        const double pan = 2.0 * rng.next() - 1.0;
        tone(amplitude, decay, frequency, 0.0, pan, 2205);
      }
      const double s = storm ? 0.9 : 0.6;
      // Pink noise minus its own low-passed copy leaves the part above roughly 500 Hz.
      out[R] = (p[R] - l[R]) * s * (0.85 + 0.15 * level_b);
      out[L] = (p[L] - l[L]) * s * (0.85 + 0.15 * level_a);
      if (!storm) return;
      // The storm's steady rumble has its own filter slots, lp[1] and brown_state[1]. Sharing
      // lp[0] would mix it with the rain's filter.
      for (int c : {R, L}) out[c] += 0.8 * lowpass(lp[1][c], 3.5 * brown(brown_state[1][c], w[c]), kLow120);
      // The countdown runs on during a clap, so 14 to 34 s lie between two starts. A clap lasts 6
      // s at most, so two never overlap.
      if (thunder_countdown <= 0) {
        thunder_left = static_cast<int64_t>((3.0 + 3.0 * rng.next()) * kRate);
        thunder_strength = 0.6 + 0.8 * rng.next();
        thunder_pan = Pan((2.0 * rng.next() - 1.0) * 0.8);
        thunder_countdown = (14.0 + 20.0 * rng.next()) * kRate;
      }
      thunder_countdown -= 1.0;
      if (thunder_left > 0) {
        const double cutoff = 60.0 + 40.0 * rng.next();
        const double t = brown(brown_state[2][L], w[L]);
        const double band = svf[L].next(14.0 * t, cutoff, 0.7);
        const double rem = static_cast<double>(thunder_left);
        // 264600 frames are 6 s, the longest clap. The level falls in a straight line with the
        // frames left and ends near 0, so the clap stops without a click. A 3 s clap starts at
        // 132300, which is half level.
        const double v = thunder_strength * band * (rem / 264600.0) * std::min((264600.0 - rem) / 17640.0, 1.0);
        add_panned(out, v, thunder_pan);
        --thunder_left;
      }
      return;
    }
    case Kind::wind: {
      double x[2];
      x[L] = a.next(rng);
      x[R] = b.next(rng);
      for (int c : {R, L}) {
        // One slow level drives both pitch and loudness, so a gust gets brighter as it grows: 0.3
        // gives 460 Hz at gain 0.63, and 1.0 gives 950 Hz at 1.4.
        const double band = svf[c].next(w[c], 250.0 + 700.0 * x[c], 1.8);
        const double p = pink[c].next(w[c]);
        out[c] = 0.15 * x[c] * p + (0.3 + 1.1 * x[c]) * band;
      }
      return;
    }
    case Kind::fire: {
      double y[2];
      for (int c : {R, L}) y[c] = lowpass(lp[0][c], 3.5 * brown(brown_state[0][c], w[c]), kLow300);
      const double level_a = a.next(rng);
      // About 9 small crackles a second, each cut at 441 frames, or 10 ms.
      if (rng.next() < 1.0 / 4900.0) {
        const double amplitude = 0.2 + 0.6 * rng.next();
        const double decay = 1.0 / ((0.0008 + 0.002 * rng.next()) * kRate);
        const double pan = (2.0 * rng.next() - 1.0) * 0.7;
        burst(amplitude, decay, pan, 441);
      }
      // About 0.6 louder pops a second, with a time constant of 4 ms and a length of 30 ms. The
      // pan is drawn only when a pop starts.
      if (rng.next() < 1.3605442176870747e-05) burst(0.9, 250.0 / kRate, (2.0 * rng.next() - 1.0) * 0.5, 1323);
      for (int c : {R, L}) out[c] = 1.4 * y[c] * (0.7 + 0.3 * level_a);
      return;
    }
    case Kind::stream: {
      const double t = 2.0 * kPi * static_cast<double>(n) / kRate;
      double m[2];
      // t is already in radians for 1 Hz, so the factors 3.1 and 4.3 are wobbles in Hz. They
      // differ to keep the two sides from moving together. m stays between 0.2 and 1.0.
      m[L] = 0.6 + 0.4 * std::sin(1.3 * a.next(rng) + 3.1 * t);
      m[R] = 0.6 + 0.4 * std::sin(1.1 * b.next(rng) + 4.3 * t);
      for (int c : {R, L}) out[c] = 0.9 * svf[c].next(w[c], 900.0 + 1200.0 * m[c], 1.2) * m[c];
      if (rng.next() < 1.0 / 3150.0) {
        const double amplitude = 0.08 + 0.12 * rng.next();
        const double frequency = 300.0 + 500.0 * rng.next();
        // Hz per frame, a rise of 900 to 1800 Hz over 1323 frames. The drop lasts 1764 frames, so
        // one that starts at 400 Hz with a rise of 1350 ends near 2200 Hz.
        const double sweep = (900.0 + 900.0 * rng.next()) / 1323.0;
        const double pan = (2.0 * rng.next() - 1.0) * 0.9;
        tone(amplitude, 1.0 / (0.012 * kRate), frequency, sweep, pan, 1764);
      }
      return;
    }
    case Kind::ocean: {
      // A new wave of 7 to 11 s starts where the swell e is 0, so the change of length isn't
      // heard. A wave with sweep -0.6 ends at pan 0.3 and the next starts at 0.36 to 0.6, on the
      // same side.
      if (wave_counter >= wave_length) {
        wave_length = std::max<int64_t>(1, static_cast<int64_t>((7.0 + 4.0 * rng.next()) * kRate));
        wave_sweep = -wave_sweep * (0.6 + 0.4 * rng.next());
        wave_counter = 0;
      }
      const double x = static_cast<double>(wave_counter) / static_cast<double>(wave_length);
      // The swell is 0 at both ends of the wave and 1 in the middle. The power narrows the crest:
      // a quarter of the way in, 0.5 becomes about 0.33.
      const double e = std::pow(0.5 - 0.5 * std::cos(2.0 * kPi * x), 1.6);
      double y[2];
      // The cut-off follows the swell from 200 to 1800 Hz, so the factor is worked out anew for
      // each frame.
      const double factor = lowpass_factor(200.0 + 1600.0 * e);
      for (int c : {R, L}) y[c] = lowpass(lp[0][c], 0.3 * e * w[c] + 3.5 * brown(brown_state[0][c], w[c]), factor);
      const double g = 0.15 + 0.85 * e;
      const double m = (y[L] + y[R]) / 2.0 * g * 1.2;
      const double theta = (wave_sweep * (1.0 - 1.5 * x) + 1.0) * kPi / 4.0;
      out[R] = 0.25 * g * y[R] + std::sin(theta) * m;
      out[L] = 0.25 * g * y[L] + std::cos(theta) * m;
      ++wave_counter;
      return;
    }
  }
}

}  // namespace

std::vector<int16_t> ambient_synthesize(std::string_view id, double seconds, int volume, int variation) {
  // Written as a negation so that NaN gives an empty result too.
  if (!(seconds > 0)) return {};
  const int64_t frames = static_cast<int64_t>(std::floor(seconds * kRate));
  // A quarter of the length, 2 s at most, so blend never exceeds frames and both indexes of the
  // blend stay in range. For 40 s it is 88200 frames.
  const int64_t blend = static_cast<int64_t>(std::floor(std::min(0.25 * seconds, 2.0) * kRate));
  const int64_t total = frames + blend;

  Synth s;
  s.kind = kind_of(id);
  // Unsigned arithmetic wraps by definition here. The multiplier is odd, so different variations
  // of one id give different sums.
  uint32_t seed = static_cast<uint32_t>(city_hash64(id)) + static_cast<uint32_t>(variation) * 0x9E3779B1u;
  s.rng.x = seed != 0 ? seed : 0x9E3779B9u;
  s.a.init(s.rng);
  s.b.init(s.rng);
  for (int i = 0; i < 6; ++i) s.rng.next();
  s.thunder_countdown = (8.0 + 10.0 * s.rng.next()) * kRate;

  std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
  for (int64_t n = 0; n < total; ++n) {
    double w[2];
    w[L] = 2.0 * s.rng.next() - 1.0;
    w[R] = 2.0 * s.rng.next() - 1.0;
    double out[2] = {0.0, 0.0};
    s.generate(w, n, out);
    // Events run after generate, so one that was just queued sounds in this same frame. Each burst
    // takes a draw of its own per frame.
    for (Event& e : s.events) {
      double source;
      if (e.frequency != 0.0) {
        source = std::sin(e.phase);
        e.phase += 2.0 * kPi * e.frequency / kRate;
        e.frequency += e.sweep;
      } else {
        source = 2.0 * s.rng.next() - 1.0;
      }
      add_panned(out, e.amplitude * std::exp(-static_cast<double>(e.age) * e.decay) * source, e.pan);
      ++e.age;
    }
    std::erase_if(s.events, [](const Event& e) { return e.age >= e.duration; });
    left[static_cast<size_t>(n)] = static_cast<float>(out[L]);
    right[static_cast<size_t>(n)] = static_cast<float>(out[R]);
  }

  // The loop point: the frames after the loop fade out over its first frames.
  for (int64_t i = 0; i < blend; ++i) {
    // f is 0 at the first frame, which becomes the frame that would have followed the loop's last
    // one. That makes the jump back continuous. With a blend of 0 the loop body, and so the
    // division, is skipped.
    const double f = static_cast<double>(i) / static_cast<double>(blend);
    const size_t at = static_cast<size_t>(i), after = static_cast<size_t>(frames + i);
    left[at] = static_cast<float>(left[at] * f + left[after] * (1.0 - f));
    right[at] = static_cast<float>(right[at] * f + right[after] * (1.0 - f));
  }

  double sum = 0.0;
  for (int64_t i = 0; i < frames; ++i) {
    const double l = left[static_cast<size_t>(i)], r = right[static_cast<size_t>(i)];
    sum += l * l + r * r;
  }
  const double rms = frames > 0 ? std::sqrt(sum / (2.0 * static_cast<double>(frames))) : 0.0;
  // Brings every sound to the same average level before volume is applied. Silence gets a gain of
  // 0 instead of a division by 0.
  const double gain = rms > 1e-9 ? 0.14 / rms : 0.0;
  // The curve makes low settings quieter than a straight line would: 50 gives about 0.35.
  const double k = std::pow(std::clamp(volume, 0, 100) / 100.0, 1.5);
  const double scale = 1.2 * gain * k;

  std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    const size_t at = static_cast<size_t>(i);
    // tanh rounds off peaks. Its result stays within 1, so a sample can't pass 32767 / 1.2, about
    // 27306, and always fits 16 bits. The 1.2 inside scale cancels the division for quiet values.
    samples[2 * at] = static_cast<int16_t>(std::lround(std::tanh(scale * left[at]) / 1.2 * 32767.0));
    samples[2 * at + 1] = static_cast<int16_t>(std::lround(std::tanh(scale * right[at]) / 1.2 * 32767.0));
  }
  return samples;
}

std::string ambient_wav_bytes(const std::vector<int16_t>& samples, int sample_rate) {
  std::string out;
  auto u32 = [&out](uint32_t v) {
    // Bytes are written lowest first by shifting, as WAV requires, whatever the byte order of the
    // machine.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto u16 = [&out](uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
  };
  const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
  const uint32_t rate = static_cast<uint32_t>(sample_rate);
  out.reserve(44 + samples.size() * 2);
  out += "RIFF";
  // The size counts what follows this field: the 44-byte header less its first 8 bytes, plus the
  // data.
  u32(data_bytes + 36);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(2);  // channels
  u32(rate);
  u32(rate * 4);
  u16(4);  // block align
  u16(16);
  out += "data";
  u32(data_bytes);
  for (int16_t s : samples) u16(static_cast<uint16_t>(s));
  return out;
}

std::string sound_ambient_file(const std::string& folder, std::string_view id, int volume) {
  namespace fs = std::filesystem;
  // Integer division cuts down, so 47 becomes 45. Values below 5, negative ones included, become
  // 0.
  int step = volume / 5 * 5;
  if (step < 5) step = 0;
  step = std::min(step, 100);
  std::error_code ec;
  fs::create_directories(fs::path(folder), ec);
  // The id names a file: anything but letters, digits and '-' becomes '_', so
  // no id reaches outside the folder (no known id holds a '_').
  std::string name = "ambient-";
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name.push_back(plain ? c : '_');
  }
  name += "-" + std::to_string(step) + ".wav";
  const std::string path = (fs::path(folder) / name).string();

  ec.clear();
  // On failure file_size returns the largest possible number, which would pass the size test, so
  // ec has to be checked last.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 1000 && !ec) return path;

  // The folder keeps one cached sound at a time.
  ec.clear();
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.size() >= 12 && file.starts_with("ambient-") && file.ends_with(".wav")) {
      // A separate error code, so that a file that can't be removed doesn't end the loop through
      // ec.
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
  // The variation is fixed because the file name doesn't carry it.
  const std::string bytes = ambient_wav_bytes(ambient_synthesize(id, kAmbientSeconds, step, 1), kAmbientRate);
  return file_write_atomic(path, bytes) ? path : std::string();
}
