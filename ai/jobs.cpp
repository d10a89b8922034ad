// The process-wide job list and the run of one job. The list's mutex is the
// innermost lock: nothing else is taken while it is held.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "ai/client.h"
#include "ai/providers.h"
#include "core/text.h"

namespace {

struct AiJobList {
  std::mutex mutex;
  // Start order is what trim_finished and ai_jobs_snapshot rely on to tell old from new.
  std::deque<AiJobInfo> jobs;  // in the order started
  int32_t next_id = 1;
};

// Never freed: detached workers may still reach it while the program exits.
AiJobList& ai_job_list() {
  static AiJobList* list = new AiJobList;
  return *list;
}

// Set on whichever thread performs the request, so ai_job_progress needs no id. A further thread
// started by that request sees 0 and its progress is ignored.
thread_local int32_t t_job_id = 0;

constexpr size_t kMaxFinishedJobs = 30;

bool job_active(const AiJobInfo& job) { return job.state == AiJobState::waiting || job.state == AiJobState::running; }

// Under the list's lock.
AiJobInfo* find_job(AiJobList& list, int32_t id) {
  // The pointer holds only while the lock does: trimming or clearing the list may move or erase
  // the entry.
  for (AiJobInfo& job : list.jobs)
    if (job.id == id) return &job;
  return nullptr;
}

// Under the list's lock: drops the oldest finished jobs beyond the limit.
void trim_finished(AiJobList& list) {
  // With 32 finished jobs the two that started first go. Active jobs are stepped over, however
  // old, since their ai_job_start still has to write the outcome.
  size_t finished = std::count_if(list.jobs.begin(), list.jobs.end(), [](const AiJobInfo& j) { return !job_active(j); });
  for (auto it = list.jobs.begin(); it != list.jobs.end() && finished > kMaxFinishedJobs;) {
    if (job_active(*it)) {
      ++it;
    } else {
      it = list.jobs.erase(it);
      --finished;
    }
  }
}

// Hand-over between a waiting ai_job_start and its worker; shared, so the
// worker may finish after the caller gave up.
struct AiJobSlot {
  std::mutex mutex;
  std::condition_variable done_cv;
  // Guards `reply`: it is set in the same locked step, and the waiter tests it because a condition
  // variable can wake without a notification.
  bool done = false;
  AiReply reply;
};

const char* provider_source(int32_t provider) {
  switch (std::clamp(provider, 0, 3)) {
    case 1: return "Claude API";
    case 2: return "OpenAI-compatible API";
    case 3: return "On this device";
    default: return "Your Vardel Dedur server";
  }
}

// The title of a job whose configuration names none.
std::string pick_title(const std::string& system, const std::vector<AiMessage>& messages) {
  // Needs at least one message; ai_job_start has already turned away an empty conversation.
  const std::string& last = messages.back().content;
  // Only the start of the message is searched, so words deep inside a long pasted note don't
  // choose the title. The order of the tests below decides when several match.
  const std::string search = text_lower(system + "\n" + last.substr(0, 300));
  auto has = [&search](const char* word) { return search.find(word) != std::string::npos; };
  // Revision notes first: their prompt says the notes can become flashcards.
  if (has("revision notes")) return "Summarising";
  if (has("flashcard")) return "Making flashcards";
  if (has("mark students")) return "Marking an answer";
  if (has("question") && has("json")) return "Writing questions";
  if (has("timetable")) return "Reading a timetable";
  if (has("scanned")) return "Reading a scanned page";
  if (has("ready to help you study")) return "Testing the AI";
  return ai_chat_title(last);
}

// Sends on a detached worker and waits, checking the stop flag every 100 ms.
// Empty reply when the job was stopped first.
AiReply send_on_worker(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                       int max_tokens, int32_t id) {
  auto slot = std::make_shared<AiJobSlot>();
  // Everything is captured by value: after a stop the caller returns, and references to its
  // arguments would dangle while the request still runs.
  std::thread([slot, config, system, messages, max_tokens, id] {
    t_job_id = id;
    AiReply reply = ai_send_request(config, system, messages, max_tokens);
    // Taken only once the request has ended, so the waiter can wake and look at the stop flag in
    // the meantime.
    std::lock_guard<std::mutex> lock(slot->mutex);
    slot->reply = std::move(reply);
    slot->done = true;
    slot->done_cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(slot->mutex);
  while (!slot->done) {
    if (slot->done_cv.wait_for(lock, std::chrono::milliseconds(100), [&slot] { return slot->done; })) break;
    // Takes the list's lock while holding the slot's, so no code may take them the other way
    // round. The worker isn't interrupted: it finishes later and its reply is dropped with the
    // slot.
    if (ai_job_stop_requested(id)) return AiReply{};
  }
  return std::move(slot->reply);
}

}  // namespace

// Normalises the conversation, adds a job, runs the request without holding the list's lock, then
// writes the outcome into the job. The job is looked up again by id at the end because the list
// may have changed in between.
AiReply ai_job_start(const AiConfig& config, const std::string& system, const std::vector<AiMessage>& messages,
                     int max_tokens) {
  const std::vector<AiMessage> sent = ai_messages_normalise(messages);
  if (sent.empty()) return AiReply{false, std::string(), "Nothing to send."};
  max_tokens = std::clamp(max_tokens, 1, 64000);

  AiJobList& list = ai_job_list();
  int32_t id = 0;
  {
    AiJobInfo job;
    job.title = config.title.empty() ? pick_title(system, sent) : config.title;
    job.source = provider_source(config.provider);
    // An on-device job is listed as waiting until ai_job_set_state or the end of the request
    // changes it; the others count as running at once.
    job.state = config.provider == 3 ? AiJobState::waiting : AiJobState::running;
    job.started = ai_clock_seconds();
    std::lock_guard<std::mutex> lock(list.mutex);
    // The id is drawn under the same lock as the push, so ids rise in list order.
    id = job.id = list.next_id++;
    list.jobs.push_back(std::move(job));
    trim_finished(list);
  }

  AiReply reply;
  if (config.provider == 3) {
    // On-device requests run on the calling thread, which may already be inside another job; its
    // id is put back afterwards so that later progress goes to the right job.
    const int32_t previous = std::exchange(t_job_id, id);
    reply = ai_send_request(config, system, sent, max_tokens);
    t_job_id = previous;
  } else {
    try {
      reply = send_on_worker(config, system, sent, max_tokens, id);
    } catch (const std::exception& e) {
      // No worker thread: the job must not stay active for ever.
      ai_job_set_state(id, AiJobState::failed, e.what());
      // ai_job_start_detached catches this and turns it into a failed reply; a direct caller must
      // handle it.
      throw;
    }
  }

  std::lock_guard<std::mutex> lock(list.mutex);
  AiJobInfo* job = find_job(list, id);
  if (!job) return reply;  // set finished from outside and cleared meanwhile
  job->ended = ai_clock_seconds();
  // A stop wins over the result: even a good reply that arrived just before the flag was seen is
  // thrown away.
  if (job->stop) {
    reply = AiReply{false, std::string(), "Stopped."};
    job->state = AiJobState::stopped;
    job->detail.clear();
  } else {
    job->state = reply.ok ? AiJobState::done : AiJobState::failed;
    job->detail = reply.ok ? std::string() : reply.error;
  }
  return reply;
}

std::vector<AiJobInfo> ai_jobs_snapshot() {
  AiJobList& list = ai_job_list();
  std::vector<AiJobInfo> out;
  std::lock_guard<std::mutex> lock(list.mutex);
  out.reserve(list.jobs.size());
  // Both passes run under one lock, so a job that finishes meanwhile can't show up twice or be
  // missed.
  for (auto it = list.jobs.rbegin(); it != list.jobs.rend(); ++it)
    if (job_active(*it)) out.push_back(*it);
  for (auto it = list.jobs.rbegin(); it != list.jobs.rend(); ++it)
    if (!job_active(*it)) out.push_back(*it);
  return out;
}

void ai_job_stop(int32_t id) {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Only a request: the job stays active until ai_job_start returns from its send and records the
  // stop. An unknown id is ignored.
  if (AiJobInfo* job = find_job(list, id)) job->stop = true;
}

void ai_jobs_stop_all() {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  for (AiJobInfo& job : list.jobs)
    if (job_active(job)) job.stop = true;
}

void ai_jobs_clear_finished() {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::erase_if(list.jobs, [](const AiJobInfo& j) { return !job_active(j); });
}

int ai_jobs_count_active() {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  return static_cast<int>(std::count_if(list.jobs.begin(), list.jobs.end(), job_active));
}

double ai_clock_seconds() {
  // The steady clock never jumps when the system time is changed, but its values only make sense
  // as differences, not as a time of day.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<double>(ns.count()) / 1e9;
}

int32_t ai_current_job_id() { return t_job_id; }

void ai_job_set_state(int32_t id, AiJobState state, const std::string& detail) {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  // A job marked finished here can be cleared while its request still runs, which is why
  // ai_job_start allows for a missing entry.
  if (AiJobInfo* job = find_job(list, id)) {
    job->state = state;
    job->detail = detail;
  }
}

bool ai_job_stop_requested(int32_t id) {
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  const AiJobInfo* job = find_job(list, id);
  // A job no longer in the list counts as not stopped.
  return job && job->stop;
}

void ai_job_progress(const std::string& text) {
  const int32_t id = t_job_id;
  if (id == 0) return;
  AiJobList& list = ai_job_list();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (AiJobInfo* job = find_job(list, id)) job->detail = text;
}

std::future<AiReply> ai_job_start_detached(AiConfig config, std::string system, std::vector<AiMessage> messages,
                                           int max_tokens) {
  static constexpr const char* kNotStarted = "The AI request couldn't be started.";
  std::promise<AiReply> promise;
  // Taken before the promise moves into the worker. A promise's future, unlike one from
  // std::async, doesn't block when destroyed.
  std::future<AiReply> result = promise.get_future();
  try {
    std::thread([config = std::move(config), system = std::move(system), messages = std::move(messages), max_tokens,
                 promise = std::move(promise)]() mutable {
      AiReply reply;
      // An exception that left the thread's function would end the whole program, so it becomes a
      // failed reply.
      try {
        reply = ai_job_start(config, system, messages, max_tokens);
      } catch (const std::exception&) {
        reply = AiReply{false, std::string(), kNotStarted};
      }
      promise.set_value(std::move(reply));
    }).detach();
  } catch (const std::system_error&) {
    // The first promise was moved into the closure and lost with it, so a fresh one carries the
    // failure.
    std::promise<AiReply> failed;
    failed.set_value(AiReply{false, std::string(), kNotStarted});
    return failed.get_future();
  }
  return result;
}

bool ai_reply_ready(const std::future<AiReply>& reply) {
  // valid() comes first because waiting on a future without a state is undefined; it is also false
  // once get() has taken the reply.
  return reply.valid() && reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
