// Tiny random-weight models for tests of the on-device AI, written with ggml's
// GGUF writer: a two-layer llama-architecture model with a byte-level BPE
// vocabulary of a few hundred tokens, and a small picture projector for the
// multimodal library. Plain functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TinyTemplate {
  None,  // no tokenizer.chat_template: the library falls back to "chatml"
  Turn,  // a template with "<|turn>" and "<turn|>" markers
};

struct TinyModelOptions {
  TinyTemplate chat_template = TinyTemplate::Turn;
  uint32_t seed = 1;
  uint32_t context_length = 1024;
};

// The model's sizes, for checks in tests.
inline constexpr int kTinyEmbd = 64;
inline constexpr int kTinyLayers = 2;

// The special tokens, in vocabulary order after the byte and merged tokens:
// "<bos>", "<eos>", "<pad>", "<|im_start|>", "<|im_end|>", "<|turn>",
// "<turn|>", "<|channel>", "<channel|>".
const std::vector<std::string>& tiny_model_specials();
// Number of tokens in the vocabulary.
int tiny_model_vocab_size();
// The chat template that TinyTemplate::Turn stores.
const char* tiny_model_turn_template();

// Writes the model to path; false with error set when it can't.
bool tiny_model_write(const std::string& path, const TinyModelOptions& options, std::string* error);

// Writes a CLIP-type picture projector ("mlp", as for llava-style models)
// whose output width matches the tiny model's: 32x32 pictures in 8x8 patches,
// one vision layer. False with error set when it can't.
bool tiny_projector_write(const std::string& path, uint32_t seed, std::string* error);
