/*
 * Answers chat requests with a llama.cpp model on the CPU, one at a time under the runner's
 * model_lock. localai_chat waits for that lock, then runs one guarded turn, or two when JSON is
 * wanted from pictures. A turn picks the catalogue entry, loads it unless it is loaded already,
 * shortens messages until the prompt fits, reads the prompt into the context and samples the reply
 * token by token. The loaded model stays in memory between requests, and an unload function is
 * left in the shared runner state so that a deletion can free it. Stop requests are polled between
 * steps, and progress goes to both the status text and the calling job.
 */
#include "ai/local/runner.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "ai/local/local_ai.h"
#include "ai/local/runner_state.h"
#include "ai/local/runner_text.h"
#include "ggml-cpu.h"
#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

namespace {

constexpr char kStopped[] = "Stopped.";

struct LoadedModel {
  std::string id;
  llama_model* model = nullptr;
  llama_context* context = nullptr;
  mtmd_context* vision = nullptr;
  ggml_threadpool* threads = nullptr;  // kept with the context, paused between requests
  // The size the context really got, which is what prompt and reply are measured against.
  int32_t n_ctx = 0;
};

// Guarded by the runner's model_lock.
LoadedModel& loaded() {
  static LoadedModel* const m = new LoadedModel;  // never freed, as the runner's state
  return *m;
}

// Call with model_lock held. The projector and the context both refer to the model, and the
// context to its thread pool, so they are freed before what they use. Also fit for a half-finished
// load, as each part is tested and all fields are reset at the end.
void unload_model() {
  LoadedModel& m = loaded();
  if (m.vision) mtmd_free(m.vision);
  if (m.context) llama_free(m.context);
  if (m.model) llama_model_free(m.model);
  if (m.threads) ggml_threadpool_free(m.threads);
  m = LoadedModel{};
  localai_runner().loaded_id.clear();
}

// Guards the function that names the chosen model. It is held while that function runs, so the
// function must not call localai_install_hooks.
std::mutex& chosen_lock() {
  static std::mutex* const m = new std::mutex;
  return *m;
}
std::function<std::string()>& chosen_model() {
  static auto* const f = new std::function<std::string()>;
  return *f;
}

void localai_log(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_ERROR) std::fputs(text, stderr);
}

// The log handlers go in before the backend starts, so its start-up messages are filtered too.
// Runs once per process, however often models are swapped.
void localai_backend_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    llama_log_set(localai_log, nullptr);
    mtmd_helper_log_set(localai_log, nullptr);
    llama_backend_init();
  });
}

void localai_set_status(const std::string& text) {
  LocalAiRunner& r = localai_runner();
  {
    std::lock_guard<std::mutex> lock(r.status_lock);
    r.status = text;
  }
  const int32_t job = ai_current_job_id();
  if (job != 0) ai_job_set_state(job, AiJobState::running, text);
}

// Two sources can end a request: the runner-wide flag, which the exit sets, and a stop asked of
// the job this thread is working for. Job id 0 means there is no job.
bool localai_should_stop() {
  if (localai_runner().stop.load()) return true;
  const int32_t job = ai_current_job_id();
  return job != 0 && ai_job_stop_requested(job);
}

int thread_count() { return localai_thread_count(static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN))); }

const llama_vocab* vocab() { return llama_model_get_vocab(loaded().model); }

// One pass of the tokenizer when there are no more tokens than bytes and a
// few specials, as with byte-level vocabularies; a second one otherwise.
std::vector<llama_token> tokenize(const std::string& text, bool add_special) {
  const llama_vocab* v = vocab();
  const int32_t len = static_cast<int32_t>(text.size());
  // "abc" gets 11 slots. When that is too few, llama_tokenize returns the needed count as a
  // negative number, and the second pass uses exactly that; INT32_MIN instead reports an overflow,
  // which ends in an empty list.
  std::vector<llama_token> out(text.size() + 8);
  int n = llama_tokenize(v, text.data(), len, out.data(), static_cast<int32_t>(out.size()), add_special, true);
  if (n < 0 && n != INT32_MIN) {
    out.resize(static_cast<size_t>(-n));
    n = llama_tokenize(v, text.data(), len, out.data(), -n, add_special, true);
  }
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// A marker the vocabulary knows comes out as exactly one token. Several tokens mean it was split
// as ordinary text, and -1 then tells the reply loop that this model has no such marker.
llama_token localai_special_token(const std::string& text) {
  const std::vector<llama_token> t = tokenize(text, false);
  return t.size() == 1 ? t[0] : -1;
}

std::string localai_token_text(llama_token token) {
  char buf[256];
  // A negative result is the size needed, so a piece over 256 bytes is fetched again into a buffer
  // of that length. Control tokens aren't rendered as text here.
  int n = llama_token_to_piece(vocab(), token, buf, sizeof buf, 0, false);
  if (n >= 0) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(-n), '\0');
  n = llama_token_to_piece(vocab(), token, big.data(), -n, 0, false);
  big.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return big;
}

AiReply fail(std::string error) { return AiReply{false, {}, std::move(error)}; }

// Takes the download lock because localai_model_file_path reads the models folder without it.
std::string file_path(const ModelFile& f) {
  std::lock_guard<std::mutex> lock(localai_download_lock());
  return localai_model_file_path(f);
}

// Loads the entry's model when another (or none) is loaded; the error, or empty.
std::string load(const ModelEntry& e) {
  LoadedModel& m = loaded();
  // The id is stored only at the end of a load, so a failed attempt never matches and the next
  // request tries afresh.
  if (m.id == e.id && m.context) return {};
  unload_model();
  localai_backend_init();
  localai_set_status("Loading " + e.name + "...");
  const int threads = thread_count();
  llama_model_params mp = llama_model_default_params();
  mp.n_gpu_layers = 0;
  m.model = llama_model_load_from_file(file_path(e.model).c_str(), mp);
  if (!m.model) return "Couldn't load " + e.name + " - delete it in Settings > AI and download it again.";
  llama_context_params cp = llama_context_default_params();
  // With 0, llama.cpp takes the context length the model was trained with.
  cp.n_ctx = static_cast<uint32_t>(e.context_length > 0 ? e.context_length : 0);
  cp.n_batch = 512;
  // read_prompt feeds pieces of 512 tokens; raising its step without raising these limits would
  // make llama_decode fail.
  cp.n_ubatch = 512;
  cp.n_threads = threads;
  cp.n_threads_batch = threads;
  m.context = llama_init_from_model(m.model, cp);
  if (!m.context) {
    unload_model();
    return "There isn't enough free memory to run this model now - close other apps and try again.";
  }
  m.n_ctx = static_cast<int32_t>(llama_n_ctx(m.context));
  // One pool for every decode: without it each decode starts its threads anew.
  ggml_threadpool_params tp = ggml_threadpool_params_default(threads);
  // Starts idle; the Pool guard in localai_chat_turn wakes it for the length of a request.
  tp.paused = true;
  m.threads = ggml_threadpool_new(&tp);
  if (m.threads) llama_attach_threadpool(m.context, m.threads, m.threads);
  if (!e.projector.file.empty()) {
    mtmd_context_params vp = mtmd_context_params_default();
    vp.use_gpu = false;
    vp.print_timings = false;
    vp.n_threads = threads;
    vp.warmup = false;
    // A projector that fails to load doesn't fail the whole load: text requests still work, and
    // localai_chat_turn refuses pictures while this is null.
    m.vision = mtmd_init_from_file(file_path(e.projector).c_str(), m.model, vp);
  }
  m.id = e.id;
  LocalAiRunner& r = localai_runner();
  r.loaded_id = e.id;
  // Lets localai_delete_model free the model without knowing any llama.cpp type.
  r.unload = unload_model;
  return {};
}

std::string apply_template(const std::vector<LocalTurn>& turns) {
  const char* own = llama_model_chat_template(loaded().model, nullptr);
  // Templates with this marker are built by localai_turn_prompt instead of
  // llama_chat_apply_template.
  if (own && std::strstr(own, "<|turn>")) return localai_turn_prompt(turns);
  std::vector<llama_chat_message> msgs;
  // Only pointers are stored, so `turns` must stay unchanged until the template has been applied.
  for (const LocalTurn& t : turns) msgs.push_back({t.role.c_str(), t.content.c_str()});
  const char* tmpl = own ? own : "chatml";
  std::vector<char> buf(16384);
  int n = llama_chat_apply_template(tmpl, msgs.data(), msgs.size(), true, buf.data(), static_cast<int32_t>(buf.size()));
  // A negative result means the library doesn't support the model's own template, so the generic
  // ChatML layout is tried in its place.
  if (n < 0 && own) {
    tmpl = "chatml";
    n = llama_chat_apply_template(tmpl, msgs.data(), msgs.size(), true, buf.data(), static_cast<int32_t>(buf.size()));
  }
  if (n > static_cast<int>(buf.size())) {
    // The call returns the full length even when the buffer is too small. A prompt of 20000 bytes
    // gets 32768, one of 40000 gets 40001, and the template is applied once more.
    buf.resize(std::max<size_t>(static_cast<size_t>(n) + 1, 32768));
    n = llama_chat_apply_template(tmpl, msgs.data(), msgs.size(), true, buf.data(), static_cast<int32_t>(buf.size()));
  }
  if (n < 1) return {};
  return std::string(buf.data(), static_cast<size_t>(std::min<int>(n, static_cast<int>(buf.size()))));
}

struct Bitmaps {
  std::vector<mtmd_bitmap*> list;
  ~Bitmaps() {
    for (mtmd_bitmap* b : list) mtmd_bitmap_free(b);
  }
};

// Reads the prompt (its text's tokens, or with pictures its text) into the
// context; the prompt's length in `n_past`, or the error.
std::string read_prompt(const std::string& prompt, std::vector<llama_token>& tokens,
                        const std::vector<AiMessage>& messages, bool pictures, llama_pos& n_past) {
  LoadedModel& m = loaded();
  // Each request sends the whole conversation again, so what the last one left in the context has
  // to go; positions start from 0.
  llama_memory_clear(llama_get_memory(m.context), true);
  localai_set_status("Reading...");
  n_past = 0;
  if (pictures) {
    Bitmaps bitmaps;
    for (const AiMessage& msg : messages) {
      for (const AiAttachment& a : msg.attachments) {
        // Pictures are gathered in message order, then attachment order, the same order in which
        // localai_chat_turn wrote their markers. mtmd_tokenize pairs them by position and fails if
        // the counts differ.
        mtmd_helper_bitmap_wrapper w = mtmd_helper_bitmap_init_from_buf(
            m.vision, reinterpret_cast<const unsigned char*>(a.data.data()), a.data.size(), false,
            mtmd_helper_init_opt_default());
        if (!w.bitmap) return "That picture couldn't be read (try a JPG or PNG).";
        bitmaps.list.push_back(w.bitmap);
      }
    }
    mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
    mtmd_input_chunks* chunks = mtmd_input_chunks_init();
    std::vector<const mtmd_bitmap*> list(bitmaps.list.begin(), bitmaps.list.end());
    int rc = mtmd_tokenize(m.vision, chunks, &text, list.data(), list.size());
    // The flag before `n_past` asks for logits at the last token, which the first sampling step
    // needs.
    if (rc == 0) rc = mtmd_helper_eval_chunks(m.vision, m.context, chunks, 0, 0, 512, true, &n_past);
    mtmd_input_chunks_free(chunks);
    return rc == 0 ? std::string() : "The picture couldn't be read by the model.";
  }
  const size_t total = tokens.size();
  // 1300 tokens go in as 512, 512 and 276, with the status at 39%, 78% and 100%. The stop is
  // checked before each piece, so a long prompt can be abandoned midway.
  for (size_t at = 0; at < total; at += 512) {
    if (localai_should_stop()) return kStopped;
    const size_t n = std::min<size_t>(512, total - at);
    if (llama_decode(m.context, llama_batch_get_one(tokens.data() + at, static_cast<int32_t>(n))) != 0)
      return "The model couldn't read the request.";
    n_past = static_cast<llama_pos>(at + n);
    localai_set_status("Reading (" + std::to_string(std::min<size_t>(100, (at + n) * 100 / total)) + "%)...");
  }
  return {};
}

std::atomic<bool> g_greedy{false};

// The chain owns the samplers added to it, so freeing the chain frees them all. Order matters:
// grammar or penalties change the scores first, top-k and top-p then narrow the candidates, and
// the last sampler draws one.
llama_sampler* make_sampler(bool wants_json) {
  llama_sampler* s = llama_sampler_chain_init(llama_sampler_chain_default_params());
  if (g_greedy.load()) {
    llama_sampler_chain_add(s, llama_sampler_init_greedy());
    return s;
  }
  if (wants_json)
    llama_sampler_chain_add(s, llama_sampler_init_grammar(vocab(), kLocalAiJsonGrammar, "root"));
  else
    llama_sampler_chain_add(s, llama_sampler_init_penalties(llama_vocab_n_tokens(vocab()), 128, 1.1f, 0.0f, 0.0f));
  llama_sampler_chain_add(s, llama_sampler_init_top_k(40));
  llama_sampler_chain_add(s, llama_sampler_init_top_p(0.9f, 1));
  llama_sampler_chain_add(s, llama_sampler_init_temp(wants_json ? 0.3f : 0.6f));
  llama_sampler_chain_add(s, llama_sampler_init_dist(LLAMA_DEFAULT_SEED));
  return s;
}

AiReply localai_chat_turn(const std::string& system_in, std::vector<AiMessage> messages, int max_tokens,
                          bool wants_json) {
  const std::string system = localai_instructions(system_in, messages, wants_json);
  std::string id;
  {
    std::lock_guard<std::mutex> lock(chosen_lock());
    if (chosen_model()) id = chosen_model()();
  }
  std::optional<ModelEntry> entry = localai_find_model(id);
  // An id the catalogue doesn't know, or none at all, falls back to the first entry.
  if (!entry && !localai_model_catalogue().empty()) entry = localai_model_catalogue().front();
  if (!entry) return fail("Pick a model for the AI on this device in Settings > AI.");
  const ModelEntry& e = *entry;
  if (!localai_model_installed(e.id)) return fail(e.name + " isn't downloaded yet - download it in Settings > AI.");
  bool pictures = false;
  for (const AiMessage& m : messages) {
    for (const AiAttachment& a : m.attachments) {
      if (a.mime_type == "application/pdf")
        return fail(
            "The AI on this device can't read PDF files - open it in Documents and use \"Read this page with the "
            "AI\" on each page, or pick an online AI.");
      pictures = true;
    }
  }
  if (pictures && e.projector.file.empty())
    return fail(e.name +
                " can't read pictures - download Gemma 4 4B in Settings > AI, or pick an online AI, for photos and "
                "scans.");
  if (std::string error = load(e); !error.empty()) return fail(error);
  LoadedModel& lm = loaded();
  if (pictures && !lm.vision) return fail("The picture reader of " + e.name + " didn't load - download the model again.");

  const int n_ctx = lm.n_ctx;
  const int n_predict = localai_reply_budget(max_tokens, n_ctx);
  // Tokenizing the prompt counts a picture's marker but not the picture, so a flat allowance is
  // added.
  const int reserve = pictures ? 300 : 0;
  // Room left for the prompt: a context of 4096 with 1024 kept for the reply leaves 3056, the 16
  // being slack.
  const int budget = n_ctx - n_predict - 16;
  std::string prompt;
  std::vector<llama_token> tokens;  // the prompt's, kept for reading it
  for (int shortened = 0;; ++shortened) {
    std::vector<LocalTurn> turns;
    if (!system.empty()) turns.push_back({"system", system});
    for (const AiMessage& m : messages) {
      std::string content;
      if (pictures)
        for (size_t i = 0; i < m.attachments.size(); ++i) content += std::string(mtmd_default_marker()) + "\n";
      content += m.content;
      turns.push_back({m.role == "assistant" ? "assistant" : "user", std::move(content)});
    }
    prompt = apply_template(turns);
    tokens = tokenize(prompt, true);
    const int needed = static_cast<int>(tokens.size()) + reserve;
    if (needed <= budget) break;
    if (messages.empty()) return fail("That's too much text for the AI on this device - try a shorter note.");
    size_t longest = 0;
    for (size_t i = 1; i < messages.size(); ++i)
      if (messages[i].content.size() > messages[longest].content.size()) longest = i;
    // Cuts in proportion to the excess, plus a little more: a budget of 3056 against 6112 needed
    // keeps 0.45 of the longest message. At least a fifth is kept in one round, so a very long
    // message may need several.
    const double keep = std::max(0.2, static_cast<double>(budget) / needed - 0.05);
    messages[longest].content = localai_shorten(messages[longest].content, keep);
    // The prompt is built and measured at most six times; if the sixth is still too long, the
    // request fails.
    if (shortened + 1 == 6) return fail("That's too much text for the AI on this device - try a shorter note.");
  }

  struct Pool {  // running only while this request reads and writes
    ggml_threadpool* p;
    explicit Pool(ggml_threadpool* pool) : p(pool) {
      if (p) ggml_threadpool_resume(p);
    }
    ~Pool() {
      if (p) ggml_threadpool_pause(p);
    }
  } pool(lm.threads);
  llama_pos n_past = 0;
  if (std::string error = read_prompt(prompt, tokens, messages, pictures, n_past); !error.empty()) return fail(error);

  // Freed however the loop ends (the grammar sampler may throw on a piece it
  // can't decode).
  std::unique_ptr<llama_sampler, decltype(&llama_sampler_free)> sampler_owner(make_sampler(wants_json),
                                                                              &llama_sampler_free);
  llama_sampler* sampler = sampler_owner.get();
  const llama_token channel_open = localai_special_token("<|channel>");
  const llama_token channel_close = localai_special_token("<channel|>");
  const llama_token turn_end = localai_special_token("<turn|>");
  LocalReplyWriter writer;
  // Stays true unless the model ends its turn itself, so running out of budget, a full context and
  // a failed decode all count as cut short.
  bool cut = true;
  int written = 0;
  for (int i = 0; i < n_predict; ++i) {
    // Leaves a place in the context for the token about to be sampled and decoded.
    if (localai_should_stop() || n_past + written + 1 >= n_ctx) break;
    llama_token t = llama_sampler_sample(sampler, lm.context, -1);
    if (llama_vocab_is_eog(vocab(), t) || (turn_end >= 0 && t == turn_end)) {
      cut = false;
      break;
    }
    if (channel_open >= 0 && t == channel_open) {
      writer.add(LocalReplyWriter::Kind::channel_open, {});
      localai_set_status("Thinking...");
    } else if (channel_close >= 0 && t == channel_close) {
      writer.add(LocalReplyWriter::Kind::channel_close, {});
    } else if (writer.add(LocalReplyWriter::Kind::text, localai_token_text(t)) && i % 8 == 0) {
      // Each text piece reaches the writer, since `add` comes first in the condition; only the
      // status is limited to every eighth step.
      localai_set_status("Writing (" + std::to_string(writer.words()) + " words)...");
    }
    // The token is fed back so that the next sampling sees it; without this the logits would not
    // move on.
    if (llama_decode(lm.context, llama_batch_get_one(&t, 1)) != 0) break;
    ++written;
  }
  sampler_owner.reset();
  std::string reply = writer.text();
  if (std::getenv("VIZIVUDADER_AI_DEBUG"))
    std::fprintf(stderr, "---- reply (%d tokens of context):\n%s\n----\n", static_cast<int>(n_past) + written,
                 reply.c_str());
  // Checked before the reply is used, so a stopped request gives "Stopped." and not its partial
  // text.
  if (localai_should_stop()) return fail(kStopped);
  if (reply.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
    return fail("The model sent back an empty answer - try again.");
  // Left off for JSON, where trailing prose would make the answer unparsable.
  if (cut && !wants_json) reply += "\n\n(The answer was cut short - ask me to continue.)";
  return AiReply{true, std::move(reply), {}};
}

// A turn whose model library threw (a piece its grammar can't decode) fails
// like any other turn instead of ending the program.
AiReply guarded_turn(const std::string& system, std::vector<AiMessage> messages, int max_tokens, bool wants_json) {
  try {
    return localai_chat_turn(system, std::move(messages), max_tokens, wants_json);
  } catch (const std::exception&) {
    return fail("The AI on this device stopped unexpectedly - try again.");
  }
}

}  // namespace

void localai_runner_use_greedy(bool on) { g_greedy = on; }

void localai_install_hooks(std::function<std::string()> chosen) {
  {
    // Stored before the handler is installed, so the first request already finds it.
    std::lock_guard<std::mutex> lock(chosen_lock());
    chosen_model() = std::move(chosen);
  }
  ai_set_local_handler(localai_chat);
}

AiReply localai_chat(const std::string& system, const std::vector<AiMessage>& messages, int max_tokens,
                     bool wants_json) {
  LocalAiRunner& r = localai_runner();
  const int32_t job = ai_current_job_id();
  if (job != 0) ai_job_set_state(job, AiJobState::waiting, "Waiting for the AI to finish another request");
  std::unique_lock<std::mutex> lock(r.model_lock, std::try_to_lock);
  // Polls instead of blocking, so that a job still waiting its turn can be stopped within about a
  // tenth of a second.
  while (!lock.owns_lock()) {
    if (job != 0 && ai_job_stop_requested(job)) return fail(kStopped);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lock.try_lock();
  }
  if (job != 0) ai_job_set_state(job, AiJobState::running, "");
  r.working = true;
  // Cleared only once the lock is held; done earlier, a waiting request would wipe a stop meant
  // for the one being answered.
  r.stop = false;
  AiReply reply;
  bool has_pictures = false;
  for (const AiMessage& m : messages) has_pictures = has_pictures || !m.attachments.empty();
  // JSON from pictures takes two turns: the first writes out the pictures' text freely, the second
  // answers from that text under the grammar, with no pictures attached. If the first fails, its
  // error is the answer.
  if (wants_json && has_pictures) {
    AiMessage read{"user",
                   "Write out all the text in this picture exactly as it is, in its own language. Keep tables as "
                   "Markdown tables (one row per line). Only the picture's text - nothing else.",
                   {}};
    for (const AiMessage& m : messages) read.attachments.insert(read.attachments.end(), m.attachments.begin(), m.attachments.end());
    const AiReply text = guarded_turn("You read pictures of documents accurately.", {read}, 2000, false);
    if (!text.ok) {
      reply = AiReply{false, text.text, text.error};
    } else {
      std::vector<AiMessage> with_text = messages;
      for (AiMessage& m : with_text) {
        if (m.attachments.empty()) continue;
        // With the attachments gone, the second turn also works within the plain text path of
        // read_prompt.
        m.attachments.clear();
        m.content += "\n\nThe picture's text (read from it):\n\n" + text.text;
      }
      reply = guarded_turn(system, with_text, max_tokens, true);
    }
  } else {
    reply = guarded_turn(system, messages, max_tokens, wants_json);
  }
  {
    std::lock_guard<std::mutex> s(r.status_lock);
    r.status.clear();
  }
  if (job != 0) ai_job_set_state(job, AiJobState::running, "");
  r.working = false;
  return reply;
}
