// The AI client: the request configuration, the one process-wide job list
// that every AI request runs through, and the small shared helpers. Every
// function may be called from any thread; ai_job_start blocks until the reply
// or a stop, so it belongs on a feature's worker thread, never the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

struct Settings;
struct HttpResult;

// Model name sent to the hosted providers when none is set.
inline constexpr const char kAiDefaultModel[] = "claude-sonnet-5-5";

// One file attached to a message.
struct AiAttachment {
  std::string mime_type;  // "image/png", "application/pdf" ...
  std::string data;       // the file's bytes
  std::string name;       // a file name to show; may be empty
};

struct AiMessage {
  std::string role;  // "user" or "assistant" once normalised
  std::string content;
  std::vector<AiAttachment> attachments;
};

struct AiConfig {
  int32_t provider = 0;  // 0 own server, 1 Anthropic, 2 OpenAI-compatible, 3 on-device
  std::string key;       // secret: API key of provider 1 or 2
  std::string model = kAiDefaultModel;  // provider 3: the on-device model's id
  std::string base_url;                 // OpenAI-compatible (or Anthropic) base address
  std::string server_url;
  std::string token;  // secret: sign-in token for the own server
  std::string title;  // shown in the job list; empty: picked from the prompt
};

// The result of one AI request: the text when ok, else one sentence for the student.
struct AiReply {
  bool ok = false;
  std::string text;
  std::string error;
};

// Waiting and running are active; the rest are finished.
enum class AiJobState : int32_t { waiting = 0, running = 1, done = 2, failed = 3, stopped = 4 };

// A copy of one job of the job list, for display.
struct AiJobInfo {
  int32_t id = 0;      // 1 for the first job of a run, counting up; 0: no job
  std::string title;   // what the job does
  std::string source;  // the provider's label
  AiJobState state = AiJobState::waiting;
  std::string detail;  // progress while active, the error after a failure
  double started = 0;  // ai_clock_seconds when added
  double ended = 0;    // ai_clock_seconds when finished; 0 while active
  bool stop = false;   // the user asked the job to stop
};

// Configuration.
AiConfig ai_config_from_settings(const Settings& settings);
// Mode 0 an API key, 1 a model name, 2 a service address.
std::string clean_setting_text(std::string_view text, int mode);

// Jobs.
// Runs one request as a job and blocks until the reply is there or the job is
// stopped ("Stopped."). A conversation that normalises to nothing gives
// "Nothing to send." and no job.
AiReply ai_job_start(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                     int max_tokens);
// ai_job_start on a detached worker that owns copies of its inputs; the
// future is ready when the request ends, and letting go of it never waits.
// A worker that can't be started gives a ready failure.
std::future<AiReply> ai_job_start_detached(AiConfig config, std::string system, std::vector<AiMessage> messages,
                                           int max_tokens);
// The reply is there (a look that doesn't wait); false for no future.
bool ai_reply_ready(const std::future<AiReply>& reply);
// Active jobs newest first, then finished jobs newest first.
std::vector<AiJobInfo> ai_jobs_snapshot();
void ai_job_stop(int32_t id);
// Sets the stop flag of every active job; the program calls it at exit so
// that no waiting caller outlives the window.
void ai_jobs_stop_all();
void ai_jobs_clear_finished();
// Jobs waiting or running.
int ai_jobs_count_active();
double ai_clock_seconds();
// The calling thread's job, 0 outside a job's request.
int32_t ai_current_job_id();
void ai_job_set_state(int32_t id, AiJobState state, const std::string& detail);
bool ai_job_stop_requested(int32_t id);
// Sets the detail of the calling thread's job; nothing outside a job.
void ai_job_progress(const std::string& text);
std::string ai_chat_title(std::string_view text);

// Shared helpers.
// Drops other roles and empty turns, starts with a user turn and merges
// neighbours of the same role.
std::vector<AiMessage> ai_messages_normalise(const std::vector<AiMessage>& messages);
bool ai_wants_json(std::string_view system, const std::vector<AiMessage>& messages);
// The sentence for a failed HTTP exchange with an AI service.
std::string ai_error_message(const HttpResult& result);
// The same with a key and a token masked out of the reply first and of the
// sentence after (a service may quote what it refused; a secret cut short by
// the sentence's length limit shows no part either).
std::string ai_error_message_masked(const HttpResult& result, const std::string& key, const std::string& token);
// By the file's extension; empty for a type that can't be attached.
std::string ai_attachment_mime_type(std::string_view path);

// The on-device chat handler: system text, messages, largest reply in tokens,
// whether the request wants JSON only.
using AiLocalHandler =
    std::function<AiReply(const std::string& system, const std::vector<AiMessage>& messages, int max_tokens,
                          bool wants_json)>;
// Replaces (and destroys) any earlier handler.
void ai_set_local_handler(AiLocalHandler handler);
// A copy of the installed handler; empty when none.
AiLocalHandler ai_local_handler();
