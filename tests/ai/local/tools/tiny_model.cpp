/*
 * Builds two small GGUF files with random weights: a llama-architecture language model and a
 * matching vision projector. A shared vocabulary is built once from the 256 bytes, a short word
 * list and the control markers, and both the model's metadata and its tensor sizes come from it.
 * Each write function creates a Writer, sets the metadata keys, adds the tensors and then writes
 * everything out in one go. The seed and the order in which tensors are added decide the weights.
 * The projector's last layer is as wide as the model's embedding, so the two files work together.
 */
#include "ai/local/tools/tiny_model.h"

#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "ggml.h"
#include "gguf.h"

namespace {

// kHeads must divide kTinyEmbd, and kHeadsKv must divide kHeads: here two query heads share each
// key/value head.
constexpr int kHeads = 4;
constexpr int kHeadsKv = 2;
constexpr int kFf = 128;

// Words whose byte pairs are merged left to right ("Ġ" stands for a leading
// blank, as in GPT-2's byte-to-text mapping).
const char* const kWords[] = {
    " the", " a", " and", " of", " to", " in", " is", " it", " you", " that",
    " for", " on", " with", " as", " are", " this", " be", " at", " or", " what",
    " hello", " world", " card", " cards", " study", " note", " notes", " quiz",
    " question", " answer", " read", " write", " text", " picture", " page",
    " user", " model", " assistant", " system", "Hello", "The", "ing", "ed",
    "er", "es", "ly", "user", "model", "assistant", "system", "\n\n",
};

// The BOS, EOS and padding markers are looked up by these exact names when the model is written,
// and a missing one would throw there.
std::vector<std::string> specials() {
  return {"<bos>", "<eos>", "<pad>", "<|im_start|>", "<|im_end|>",
          "<|turn>", "<turn|>", "<|channel>", "<channel|>"};
}

// GPT-2's mapping of the 256 bytes to printable code points, as UTF-8.
std::vector<std::string> byte_texts() {
  std::vector<int> cp(256, -1);
  for (int b = 0; b < 256; b++) {
    // Printable bytes keep their own value as the code point. Blank, control bytes, 127 to 160 and
    // 173 are left at -1 for the next loop.
    if ((b >= 33 && b <= 126) || (b >= 161 && b <= 172) || (b >= 174 && b <= 255)) cp[b] = b;
  }
  int n = 0;
  for (int b = 0; b < 256; b++) {
    // The remaining 68 bytes are numbered from 256 in byte order. Bytes 0 to 32 are all among
    // them, so the blank, byte 32, becomes 288, which is U+0120 or "Ġ".
    if (cp[b] < 0) cp[b] = 256 + n++;
  }
  std::vector<std::string> out(256);
  for (int b = 0; b < 256; b++) {
    int c = cp[b];
    std::string s;
    if (c < 0x80) {
      s += char(c);
    } else {
      // The highest code point is 323, so two UTF-8 bytes are enough. For 288 they are 0xC4 and
      // 0xA0.
      s += char(0xC0 | (c >> 6));
      s += char(0x80 | (c & 0x3F));
    }
    out[b] = s;
  }
  return out;
}

// tokens and types run in parallel and a token's index is its id; ids is the reverse lookup. The
// order of merges is their rank, with earlier ones applied first.
struct Vocab {
  std::vector<std::string> tokens;
  std::vector<int32_t> types;
  std::vector<std::string> merges;
  std::map<std::string, int> ids;
};

const Vocab& vocab() {
  static const Vocab v = [] {
    Vocab v;
    auto add = [&](const std::string& t, int type) {
      // A repeated text keeps its first id, so tokens stay unique and the arrays stay aligned.
      if (v.ids.count(t)) return;
      v.ids[t] = int(v.tokens.size());
      v.tokens.push_back(t);
      v.types.push_back(type);
    };
    const auto bytes = byte_texts();
    // Bytes go in first, so ids 0 to 255 equal the byte values and any text can be tokenized even
    // where no merge applies.
    for (const auto& b : bytes) add(b, 1);  // normal
    for (const char* w : kWords) {
      std::vector<std::string> pieces;
      for (unsigned char c : std::string(w)) pieces.push_back(bytes[c]);
      // Grows the word one byte at a time. " the" gives the merges "Ġ t", "Ġt h" and "Ġth e", and
      // each intermediate result becomes a token too, because BPE has to pass through it.
      std::string left = pieces[0];
      for (size_t i = 1; i < pieces.size(); i++) {
        std::string merged = left + pieces[i];
        // A known prefix already has its merge: " this" reuses "Ġt" and "Ġth" and adds only "Ġthi"
        // and "Ġthis".
        if (!v.ids.count(merged)) {
          // The blank can separate the two halves because no piece contains one: the blank byte
          // itself is written as "Ġ".
          v.merges.push_back(left + " " + pieces[i]);
          add(merged, 1);
        }
        left = merged;
      }
    }
    // The control type keeps these markers from matching in ordinary text; they become single
    // tokens only when special parsing is on.
    for (const auto& s : specials()) add(s, 3);  // control
    return v;
  }();
  return v;
}

// Deleters that let unique_ptr release the C library's contexts.
struct GgufFree {
  void operator()(gguf_context* c) const { gguf_free(c); }
};
struct GgmlFree {
  void operator()(ggml_context* c) const { ggml_free(c); }
};

// Tensors of one file: made in a ggml context large enough for all of them,
// filled with small random values (or ones), and added to the GGUF context.
struct Writer {
  std::unique_ptr<gguf_context, GgufFree> gguf{gguf_init_empty()};
  // Holds the tensor data. The GGUF context only points to it, so this must stay alive until the
  // file is written.
  std::unique_ptr<ggml_context, GgmlFree> ctx;
  std::mt19937 rng;

  Writer(size_t bytes, uint32_t seed) : rng(seed) {
    // The null buffer makes ggml allocate the memory itself, and false for no_alloc gives each
    // tensor its data inside it. The size must therefore cover all tensors plus their headers.
    ggml_init_params p{bytes, nullptr, false};
    ctx.reset(ggml_init(p));
  }
  // Dimensions are in ggml order, innermost first, so a weight matrix is {inputs, outputs}. With
  // ones set, scale is unused and no random numbers are drawn. Otherwise all tensors share one
  // generator, so inserting or resizing one changes the values of those after it.
  void add(const std::string& name, std::vector<int64_t> ne, float scale, bool ones = false) {
    ggml_tensor* t = nullptr;
    switch (ne.size()) {
      case 1: t = ggml_new_tensor_1d(ctx.get(), GGML_TYPE_F32, ne[0]); break;
      case 2: t = ggml_new_tensor_2d(ctx.get(), GGML_TYPE_F32, ne[0], ne[1]); break;
      case 3: t = ggml_new_tensor_3d(ctx.get(), GGML_TYPE_F32, ne[0], ne[1], ne[2]); break;
      default: t = ggml_new_tensor_4d(ctx.get(), GGML_TYPE_F32, ne[0], ne[1], ne[2], ne[3]); break;
    }
    ggml_set_name(t, name.c_str());
    float* d = static_cast<float*>(t->data);
    std::uniform_real_distribution<float> u(-scale, scale);
    for (int64_t i = 0; i < ggml_nelements(t); i++) d[i] = ones ? 1.0f : u(rng);
    gguf_add_tensor(gguf.get(), t);
  }
  void strings(const char* key, const std::vector<std::string>& values) {
    // The pointers borrow from values, which outlives the call.
    std::vector<const char*> p;
    for (const auto& s : values) p.push_back(s.c_str());
    gguf_set_arr_str(gguf.get(), key, p.data(), p.size());
  }
  bool write(const std::string& path, std::string* error) {
    if (!ctx) {
      if (error) *error = "no memory for the tensors";
      return false;
    }
    // False means the tensor data is written too, not just the metadata.
    if (!gguf_write_to_file(gguf.get(), path.c_str(), false)) {
      if (error) *error = "couldn't write " + path;
      return false;
    }
    return true;
  }
};

// The template writes BOS itself and renames the assistant role to model. A user message "Hi" with
// a generation prompt becomes BOS, "<|turn>user\nHi<turn|>\n" and then "<|turn>model\n".
const char kTurnTemplate[] =
    "{{ bos_token }}{% for message in messages %}<|turn>"
    "{% if message['role'] == 'assistant' %}model{% else %}{{ message['role'] }}{% endif %}\n"
    "{{ message['content'] | trim }}<turn|>\n{% endfor %}"
    "{% if add_generation_prompt %}<|turn>model\n{% endif %}";

}  // namespace

const std::vector<std::string>& tiny_model_specials() {
  // Kept static so that the returned reference stays valid.
  static const std::vector<std::string> s = specials();
  return s;
}

int tiny_model_vocab_size() { return int(vocab().tokens.size()); }

const char* tiny_model_turn_template() { return kTurnTemplate; }

bool tiny_model_write(const std::string& path, const TinyModelOptions& o, std::string* error) {
  const Vocab& v = vocab();
  const int64_t n_vocab = int64_t(v.tokens.size());
  // Width of one attention head. Keys and values have only kHeadsKv heads, so kv is half the
  // embedding width.
  const int64_t head = kTinyEmbd / kHeads;
  const int64_t kv = head * kHeadsKv;
  Writer w(16u << 20, o.seed);
  gguf_context* g = w.gguf.get();

  // The loader uses the architecture name as the prefix of the keys below, so "llama" has to match
  // in both.
  gguf_set_val_str(g, "general.architecture", "llama");
  gguf_set_val_str(g, "general.name", "tiny test model");
  gguf_set_val_u32(g, "general.file_type", 0);  // all F32
  gguf_set_val_u32(g, "llama.context_length", o.context_length);
  gguf_set_val_u32(g, "llama.embedding_length", kTinyEmbd);
  gguf_set_val_u32(g, "llama.block_count", kTinyLayers);
  gguf_set_val_u32(g, "llama.feed_forward_length", kFf);
  gguf_set_val_u32(g, "llama.attention.head_count", kHeads);
  gguf_set_val_u32(g, "llama.attention.head_count_kv", kHeadsKv);
  // Rotary positions cover the whole width of a head.
  gguf_set_val_u32(g, "llama.rope.dimension_count", uint32_t(head));
  gguf_set_val_f32(g, "llama.rope.freq_base", 10000.0f);
  gguf_set_val_f32(g, "llama.attention.layer_norm_rms_epsilon", 1e-5f);
  gguf_set_val_u32(g, "llama.vocab_size", uint32_t(n_vocab));

  gguf_set_val_str(g, "tokenizer.ggml.model", "gpt2");
  gguf_set_val_str(g, "tokenizer.ggml.pre", "default");
  w.strings("tokenizer.ggml.tokens", v.tokens);
  gguf_set_arr_data(g, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, v.types.data(), v.types.size());
  w.strings("tokenizer.ggml.merges", v.merges);
  gguf_set_val_u32(g, "tokenizer.ggml.bos_token_id", uint32_t(v.ids.at("<bos>")));
  gguf_set_val_u32(g, "tokenizer.ggml.eos_token_id", uint32_t(v.ids.at("<eos>")));
  gguf_set_val_u32(g, "tokenizer.ggml.padding_token_id", uint32_t(v.ids.at("<pad>")));
  gguf_set_val_bool(g, "tokenizer.ggml.add_bos_token", true);
  gguf_set_val_bool(g, "tokenizer.ggml.add_eos_token", false);
  // For the other variant the key is left out altogether, so the loaded model reports no template.
  if (o.chat_template == TinyTemplate::Turn) gguf_set_val_str(g, "tokenizer.chat_template", kTurnTemplate);

  w.add("token_embd.weight", {kTinyEmbd, n_vocab}, 0.5f);
  for (int il = 0; il < kTinyLayers; il++) {
    const std::string b = "blk." + std::to_string(il) + ".";
    // Norm weights of one leave the normalized values unscaled.
    w.add(b + "attn_norm.weight", {kTinyEmbd}, 0, true);
    w.add(b + "attn_q.weight", {kTinyEmbd, head * kHeads}, 0.2f);
    w.add(b + "attn_k.weight", {kTinyEmbd, kv}, 0.2f);
    w.add(b + "attn_v.weight", {kTinyEmbd, kv}, 0.2f);
    w.add(b + "attn_output.weight", {head * kHeads, kTinyEmbd}, 0.2f);
    w.add(b + "ffn_norm.weight", {kTinyEmbd}, 0, true);
    w.add(b + "ffn_gate.weight", {kTinyEmbd, kFf}, 0.2f);
    w.add(b + "ffn_up.weight", {kTinyEmbd, kFf}, 0.2f);
    w.add(b + "ffn_down.weight", {kFf, kTinyEmbd}, 0.2f);
  }
  w.add("output_norm.weight", {kTinyEmbd}, 0, true);
  w.add("output.weight", {kTinyEmbd, n_vocab}, 0.5f);
  return w.write(path, error);
}

bool tiny_projector_write(const std::string& path, uint32_t seed, std::string* error) {
  constexpr int kImage = 32, kPatch = 8, kEmbd = 32, kFfV = 64, kLayers = 2, kHidden = 64;
  // (32 / 8) squared, so 16 patches, each of which becomes one token of the picture.
  constexpr int kPatches = (kImage / kPatch) * (kImage / kPatch);
  Writer w(4u << 20, seed);
  gguf_context* g = w.gguf.get();

  gguf_set_val_str(g, "general.architecture", "clip");
  gguf_set_val_str(g, "general.name", "tiny test projector");
  gguf_set_val_u32(g, "general.file_type", 0);
  gguf_set_val_str(g, "clip.projector_type", "mlp");
  gguf_set_val_bool(g, "clip.has_vision_encoder", true);
  gguf_set_val_bool(g, "clip.has_audio_encoder", false);
  gguf_set_val_bool(g, "clip.use_gelu", true);
  gguf_set_val_u32(g, "clip.vision.image_size", kImage);
  gguf_set_val_u32(g, "clip.vision.patch_size", kPatch);
  gguf_set_val_u32(g, "clip.vision.embedding_length", kEmbd);
  gguf_set_val_u32(g, "clip.vision.feed_forward_length", kFfV);
  gguf_set_val_u32(g, "clip.vision.block_count", kLayers);
  // Must equal the embedding width of the language model, as must the output of mm.2.
  gguf_set_val_u32(g, "clip.vision.projection_dim", kTinyEmbd);
  gguf_set_val_u32(g, "clip.vision.attention.head_count", 4);
  gguf_set_val_f32(g, "clip.vision.attention.layer_norm_epsilon", 1e-5f);
  // Maps channel values from 0..1 to -1..1: (0 - 0.5) / 0.5 is -1 and (1 - 0.5) / 0.5 is 1.
  const float mean[3] = {0.5f, 0.5f, 0.5f}, stdev[3] = {0.5f, 0.5f, 0.5f};
  gguf_set_arr_data(g, "clip.vision.image_mean", GGUF_TYPE_FLOAT32, mean, 3);
  gguf_set_arr_data(g, "clip.vision.image_std", GGUF_TYPE_FLOAT32, stdev, 3);

  // A convolution kernel of 8x8 pixels and 3 colour channels that turns each patch into 32 values.
  w.add("v.patch_embd.weight", {kPatch, kPatch, 3, kEmbd}, 0.1f);
  w.add("v.patch_embd.bias", {kEmbd}, 0.1f);
  // One row per patch, with no extra row for a class token.
  w.add("v.position_embd.weight", {kEmbd, kPatches}, 0.1f);
  w.add("v.pre_ln.weight", {kEmbd}, 0, true);
  w.add("v.pre_ln.bias", {kEmbd}, 0.01f);
  for (int il = 0; il < kLayers; il++) {
    const std::string b = "v.blk." + std::to_string(il) + ".";
    for (const char* n : {"attn_q", "attn_k", "attn_v", "attn_out"}) {
      w.add(b + n + ".weight", {kEmbd, kEmbd}, 0.2f);
      w.add(b + n + ".bias", {kEmbd}, 0.01f);
    }
    w.add(b + "ln1.weight", {kEmbd}, 0, true);
    w.add(b + "ln1.bias", {kEmbd}, 0.01f);
    w.add(b + "ln2.weight", {kEmbd}, 0, true);
    w.add(b + "ln2.bias", {kEmbd}, 0.01f);
    // Widens 32 to 64 values; ffn_down brings them back to 32.
    w.add(b + "ffn_up.weight", {kEmbd, kFfV}, 0.2f);
    w.add(b + "ffn_up.bias", {kFfV}, 0.01f);
    w.add(b + "ffn_down.weight", {kFfV, kEmbd}, 0.2f);
    w.add(b + "ffn_down.bias", {kEmbd}, 0.01f);
  }
  // The projector goes from 32 to 64 and then to kTinyEmbd. The number 1 is skipped because the
  // activation between the two layers has no weights.
  w.add("mm.0.weight", {kEmbd, kHidden}, 0.2f);
  w.add("mm.0.bias", {kHidden}, 0.01f);
  w.add("mm.2.weight", {kHidden, kTinyEmbd}, 0.2f);
  w.add("mm.2.bias", {kTinyEmbd}, 0.01f);
  return w.write(path, error);
}
