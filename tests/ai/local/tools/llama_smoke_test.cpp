// llama.cpp as the build links it, on the tiny test models: loading,
// tokenizing, decoding and greedy sampling, a grammar, the chat templates of
// both variants, and a picture through the multimodal library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/local/tools/tiny_model.h"
#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"
#include "support/test_support.h"

namespace {

// Lets only error-level messages through to stderr, so loading models and running them leaves the
// test output readable.
void quiet(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

struct Loaded {
  llama_model* model = nullptr;
  llama_context* ctx = nullptr;
  // The context was created from the model and refers to it, so it is freed first.
  ~Loaded() {
    llama_free(ctx);
    llama_model_free(model);
  }
};

class LlamaSmoke : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Both log callbacks are set before the backend
  // starts, so its start-up messages are filtered as well.
  static void SetUpTestSuite() {
    llama_log_set(quiet, nullptr);
    mtmd_helper_log_set(quiet, nullptr);
    llama_backend_init();
  }

  // Writes a tiny model into the test's directory, then fills l with the model and a context. A
  // failed ASSERT here returns from this helper only, not from the test calling it, which is why
  // the tests check l.ctx again afterwards.
  void load(Loaded& l, TinyTemplate t) {
    TinyModelOptions o;
    o.chat_template = t;
    std::string error;
    const std::string path = dir_.file(t == TinyTemplate::Turn ? "turn.gguf" : "plain.gguf");
    ASSERT_TRUE(tiny_model_write(path, o, &error)) << error;
    llama_model_params mp = llama_model_default_params();
    // No layers are offloaded, so the result doesn't depend on a GPU.
    mp.n_gpu_layers = 0;
    l.model = llama_model_load_from_file(path.c_str(), mp);
    ASSERT_NE(l.model, nullptr);
    llama_context_params cp = llama_context_default_params();
    // Batch and micro-batch are as large as the context, so any prompt that fits the context can
    // go through one llama_decode call.
    cp.n_ctx = 512;
    cp.n_batch = 512;
    cp.n_ubatch = 512;
    cp.n_threads = 2;
    cp.n_threads_batch = 2;
    l.ctx = llama_init_from_model(l.model, cp);
    ASSERT_NE(l.ctx, nullptr);
  }

  // Byte-level BPE yields at most one token per byte, and the 8 extra slots leave room for an
  // added BOS. llama_tokenize returns a negative count on failure, which becomes an empty vector
  // here.
  static std::vector<llama_token> tokenize(const llama_vocab* v, const std::string& text, bool add, bool special) {
    std::vector<llama_token> out(text.size() + 8);
    int n = llama_tokenize(v, text.c_str(), int32_t(text.size()), out.data(), int32_t(out.size()), add, special);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
  }

  // Returns the bytes of one token. The last argument, false, makes control tokens come out empty;
  // a negative result from the library also gives an empty string.
  static std::string piece(const llama_vocab* v, llama_token t) {
    char buf[64];
    int n = llama_token_to_piece(v, t, buf, sizeof buf, 0, false);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
  }

  // Decodes the prompt and samples n tokens with the chain, decoding each.
  static std::vector<llama_token> generate(Loaded& l, const std::vector<llama_token>& prompt, llama_sampler* s, int n) {
    // Clearing the memory makes positions start at 0 again, since llama_batch_get_one leaves them
    // to be continued from what the context already holds.
    llama_memory_clear(llama_get_memory(l.ctx), true);
    // The prompt is copied because llama_batch_get_one takes a pointer to non-const tokens.
    std::vector<llama_token> p = prompt, out;
    if (llama_decode(l.ctx, llama_batch_get_one(p.data(), int32_t(p.size()))) != 0) return out;
    for (int i = 0; i < n; i++) {
      // Index -1 selects the logits of the last decoded token, so each token must be decoded
      // before the next can be sampled. A failed decode ends the loop early and leaves fewer than
      // n tokens in the result.
      llama_token t = llama_sampler_sample(s, l.ctx, -1);
      out.push_back(t);
      if (llama_decode(l.ctx, llama_batch_get_one(&t, 1)) != 0) break;
    }
    return out;
  }

  // Each test's Loaded is a local of the test body, so its model is freed before this directory
  // object is destroyed.
  TempDir dir_;
};

TEST_F(LlamaSmoke, LoadsTokenizesAndDecodesGreedily) {
  Loaded l;
  load(l, TinyTemplate::Turn);
  ASSERT_NE(l.ctx, nullptr);
  EXPECT_EQ(llama_model_n_embd(l.model), kTinyEmbd);
  EXPECT_EQ(llama_model_n_layer(l.model), kTinyLayers);
  EXPECT_EQ(llama_n_ctx(l.ctx), 512u);
  const llama_vocab* v = llama_model_get_vocab(l.model);
  ASSERT_EQ(llama_vocab_n_tokens(v), tiny_model_vocab_size());

  // Byte-level BPE: merged words become one token, anything else falls back
  // to bytes, and the text comes back exactly (Arabic included).
  const std::string text = "Hello world, the study cards\n\nقرأ 42 ✓";
  // BOS is added and markers in the text are not parsed. The vocabulary has "Hello" without a
  // leading blank and " world" with one, so these follow BOS as tokens 1 and 2.
  auto toks = tokenize(v, text, true, false);
  ASSERT_GT(toks.size(), 2u);
  EXPECT_EQ(toks[0], llama_vocab_bos(v));
  EXPECT_EQ(piece(v, toks[1]), "Hello");
  EXPECT_EQ(piece(v, toks[2]), " world");
  std::string back;
  // Starts at 1 to skip BOS, which isn't part of the text.
  for (size_t i = 1; i < toks.size(); i++) back += piece(v, toks[i]);
  EXPECT_EQ(back, text);

  // Special markers are single tokens only when parsed as such.
  for (const std::string& s : tiny_model_specials()) {
    // With parsing on, "<eos>" is one control token. With parsing off it is plain text, and as no
    // merge joins its characters it becomes five tokens: <, e, o, s and >.
    auto one = tokenize(v, s, false, true);
    ASSERT_EQ(one.size(), 1u) << s;
    EXPECT_GT(tokenize(v, s, false, false).size(), 1u) << s;
  }
  EXPECT_TRUE(llama_vocab_is_eog(v, tokenize(v, "<eos>", false, true)[0]));

  // Greedy sampling is the same on a second run from a cleared memory.
  llama_sampler* greedy = llama_sampler_chain_init(llama_sampler_chain_default_params());
  // The chain takes ownership of the samplers added to it, so freeing the chain is enough.
  llama_sampler_chain_add(greedy, llama_sampler_init_greedy());
  auto first = generate(l, toks, greedy, 8);
  auto second = generate(l, toks, greedy, 8);
  llama_sampler_free(greedy);
  // The size is checked before the comparison, because two runs that both failed to decode would
  // compare equal while empty.
  ASSERT_EQ(first.size(), 8u);
  EXPECT_EQ(first, second);
  for (llama_token t : first) EXPECT_TRUE(t >= 0 && t < llama_vocab_n_tokens(v));
}

TEST_F(LlamaSmoke, GrammarHoldsTheRandomModelToItsLanguage) {
  Loaded l;
  load(l, TinyTemplate::None);
  ASSERT_NE(l.ctx, nullptr);
  const llama_vocab* v = llama_model_get_vocab(l.model);
  llama_sampler* s = llama_sampler_chain_init(llama_sampler_chain_default_params());
  llama_sampler* g = llama_sampler_init_grammar(v, "root ::= \"{\" [a-z]+ \"}\"\n", "root");
  ASSERT_NE(g, nullptr);
  // The grammar comes before the greedy sampler, so that greedy picks the best token among those
  // the grammar still allows. llama_sampler_sample also accepts the chosen token, which moves the
  // grammar forward.
  llama_sampler_chain_add(s, g);
  llama_sampler_chain_add(s, llama_sampler_init_greedy());
  // The open parenthesis is never closed, so parsing fails and no sampler is returned.
  EXPECT_EQ(llama_sampler_init_grammar(v, "root ::= (", "root"), nullptr);

  std::string out;
  llama_memory_clear(llama_get_memory(l.ctx), true);
  auto prompt = tokenize(v, "the answer is", true, false);
  ASSERT_EQ(llama_decode(l.ctx, llama_batch_get_one(prompt.data(), int32_t(prompt.size()))), 0);
  // After "}" the grammar allows only an end-of-generation token, which ends the loop. Random
  // weights may keep choosing letters instead, so 12 tokens can pass without a closing brace.
  for (int i = 0; i < 12; i++) {
    llama_token t = llama_sampler_sample(s, l.ctx, -1);
    if (llama_vocab_is_eog(v, t)) break;
    out += piece(v, t);
    ASSERT_EQ(llama_decode(l.ctx, llama_batch_get_one(&t, 1)), 0);
  }
  llama_sampler_free(s);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], '{');
  // A brace is accepted only as the last character: "{user}" and the unfinished "{ab" both pass,
  // while "{a}b" fails.
  for (size_t i = 1; i < out.size(); i++) {
    EXPECT_TRUE((out[i] >= 'a' && out[i] <= 'z') || (out[i] == '}' && i + 1 == out.size())) << out;
  }
}

TEST_F(LlamaSmoke, ChatTemplatesOfBothVariants) {
  const llama_chat_message msgs[] = {{"system", "Be brief."}, {"user", "Hi"}};
  {
    // The inner scope frees the first model before the second one is loaded.
    Loaded l;
    load(l, TinyTemplate::Turn);
    ASSERT_NE(l.ctx, nullptr);
    const char* t = llama_model_chat_template(l.model, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, tiny_model_turn_template());
    EXPECT_NE(std::strstr(t, "<|turn>"), nullptr);
  }
  Loaded l;
  load(l, TinyTemplate::None);
  ASSERT_NE(l.ctx, nullptr);
  // Without a template key in the file the library reports null, so the built-in "chatml" format
  // is named explicitly below.
  EXPECT_EQ(llama_model_chat_template(l.model, nullptr), nullptr);
  char buf[256];
  int n = llama_chat_apply_template("chatml", msgs, 2, true, buf, sizeof buf);
  ASSERT_GT(n, 0);
  // The string is built from the returned length, 91 bytes here, which fits the 256-byte buffer.
  // The check above keeps a negative result from being cast to a huge size.
  const std::string prompt(buf, size_t(n));
  EXPECT_EQ(prompt, "<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nHi<|im_end|>\n<|im_start|>assistant\n");
  // The result's length is reported even when the buffer is too small.
  EXPECT_EQ(llama_chat_apply_template("chatml", msgs, 2, true, buf, 8), n);
  // The markers of the prompt are the vocabulary's special tokens.
  auto toks = tokenize(llama_model_get_vocab(l.model), prompt, true, true);
  int specials = 0;
  for (llama_token t : toks) specials += piece(llama_model_get_vocab(l.model), t) == "<|im_start|>";
  EXPECT_EQ(specials, 0);  // special pieces are rendered empty without the flag
  char sp[32];
  // Token 0 is the added BOS, so the first marker is token 1. With the last argument true its text
  // is rendered.
  int k = llama_token_to_piece(llama_model_get_vocab(l.model), toks[1], sp, sizeof sp, 0, true);
  EXPECT_EQ(std::string(sp, size_t(k > 0 ? k : 0)), "<|im_start|>");
}

TEST_F(LlamaSmoke, PictureThroughTheProjector) {
  Loaded l;
  load(l, TinyTemplate::Turn);
  ASSERT_NE(l.ctx, nullptr);
  std::string error;
  const std::string proj = dir_.file("projector.gguf");
  // The projector's output width equals the embedding width of the language model, which lets the
  // two be paired.
  ASSERT_TRUE(tiny_projector_write(proj, 7, &error)) << error;
  mtmd_context_params mp = mtmd_context_params_default();
  mp.use_gpu = false;
  mp.print_timings = false;
  mp.n_threads = 2;
  mp.warmup = false;
  mtmd_context* vision = mtmd_init_from_file(proj.c_str(), l.model, mp);
  ASSERT_NE(vision, nullptr);
  EXPECT_TRUE(mtmd_support_vision(vision));

  // A 40x24 binary PPM, decoded by the library's helper from memory.
  std::string ppm = "P6\n40 24\n255\n";
  // Three bytes per pixel, so 960 pixels give 2880 bytes after the header.
  for (int i = 0; i < 40 * 24; i++) ppm += {char(i % 256), char((i * 7) % 256), char(200)};
  auto wrap = mtmd_helper_bitmap_init_from_buf(vision, reinterpret_cast<const unsigned char*>(ppm.data()), ppm.size(),
                                               false, mtmd_helper_init_opt_default());
  ASSERT_NE(wrap.bitmap, nullptr);
  EXPECT_EQ(mtmd_bitmap_get_nx(wrap.bitmap), 40u);
  // 13 is the length of the text without its terminating zero. Bytes in no known picture format
  // must give a null bitmap.
  auto junk = mtmd_helper_bitmap_init_from_buf(vision, reinterpret_cast<const unsigned char*>("not a picture"), 13,
                                               false, mtmd_helper_init_opt_default());
  EXPECT_EQ(junk.bitmap, nullptr);

  // The marker shows where the picture goes. Tokenizing splits the prompt there, which gives the
  // three chunks expected below.
  const std::string prompt = std::string("<|turn>user\n") + mtmd_default_marker() + "\nWhat is this?<turn|>\n<|turn>model\n";
  mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
  mtmd_input_chunks* chunks = mtmd_input_chunks_init();
  const mtmd_bitmap* bitmaps[] = {wrap.bitmap};
  ASSERT_EQ(mtmd_tokenize(vision, chunks, &text, bitmaps, 1), 0);
  EXPECT_EQ(mtmd_input_chunks_size(chunks), 3u);  // text, picture, text
  EXPECT_NE(mtmd_tokenize(vision, chunks, &text, bitmaps, 0), 0);  // a marker without its picture
  // Tokenized once more so that the evaluation uses chunks from a successful call, not from the
  // failing one just before.
  ASSERT_EQ(mtmd_tokenize(vision, chunks, &text, bitmaps, 1), 0);
  llama_pos n_past = 0;
  // Starts at position 0 of sequence 0 in batches of up to 512. Text chunks are decoded directly,
  // while the picture is encoded by the projector first. The true asks for logits of the last
  // token, which the sampling below needs.
  ASSERT_EQ(mtmd_helper_eval_chunks(vision, l.ctx, chunks, 0, 0, 512, true, &n_past), 0);
  // The picture takes one position per token, like text, so positions and tokens agree.
  EXPECT_EQ(size_t(n_past), mtmd_helper_get_n_tokens(chunks));
  EXPECT_GT(n_past, 16);  // the picture's 16 patches and the text

  llama_sampler* greedy = llama_sampler_chain_init(llama_sampler_chain_default_params());
  llama_sampler_chain_add(greedy, llama_sampler_init_greedy());
  llama_token t = llama_sampler_sample(greedy, l.ctx, -1);
  EXPECT_GE(t, 0);
  EXPECT_EQ(llama_decode(l.ctx, llama_batch_get_one(&t, 1)), 0);
  llama_sampler_free(greedy);
  mtmd_input_chunks_free(chunks);
  mtmd_bitmap_free(wrap.bitmap);
  // The vision context was created with l.model, so it is freed here, before l releases the model
  // at the end of the test.
  mtmd_free(vision);
}

}  // namespace
