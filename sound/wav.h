// 16-bit mono sound in memory: the WAV reader, the WAV writer and the linear
// resampler every sound feature uses. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A RIFF/WAVE file of 16-bit PCM (plain or extensible), channels averaged to
// one. False for anything else (8-bit, 24-bit, 32-bit, floating point).
bool wav_read_pcm16(std::string_view bytes, std::vector<int16_t>& samples, int& sample_rate);

// The bytes of a mono 16-bit PCM WAV file of those samples.
std::string tts_wav_bytes(const std::vector<int16_t>& samples, int sample_rate);

// Linear resampling; a copy when the rates are equal or either is not above 0.
std::vector<int16_t> pcm16_resample(const std::vector<int16_t>& samples, int source_rate, int target_rate);
