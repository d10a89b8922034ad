/*
 * Turns one piece of study material into draft cards or questions through a single AI request,
 * then saves the ones the user keeps to a deck or bank. aigen_items stores the kind, target and
 * name in the state held by the App and starts the job; aigen_item_result polls for the reply,
 * reads it into drafts by the stored kind and opens the review; aigen_add_kept saves the ticked
 * drafts. The future doubles as the busy flag: while it is valid a new request is refused, so
 * aigen_items can't change the kind under a reply still on its way.
 */
#include "ai/material/generator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "ai/prompts.h"
#include "app/app.h"
#include "cards/deck_contents.h"
#include "core/json_util.h"
#include "core/text.h"
#include "core/timeid.h"
#include "exchange/ai_reply.h"

namespace {

constexpr size_t kMaterialBytes = 40000;  // about 15 pages
constexpr int kReplyTokens = 6000;

void toast(App& app, const std::string& text, bool error) { app_show_toast(app.toasts, text, error, app.app_time); }

// Looked up afresh on each call, because the deck or bank can disappear while the request runs.
// Null means a new one is to be made.
const json* target_of(const AigenState& st, App& app) {
  return store_get(app.store, st.kind == kAigenQuestions ? "banks" : "decks", st.target_id);
}

const char* noun(const AigenState& st) { return st.kind == kAigenQuestions ? "quiz" : "deck"; }

// The name a new deck or bank gets: the chosen one, else "AI deck <today>".
std::string new_target_name(const AigenState& st, const App& app) {
  // With no chosen name the result follows app.today at the time of the call, so a label shown
  // before midnight and a deck added after it can differ.
  if (!st.new_name.empty()) return st.new_name;
  return std::string("AI ") + noun(st) + " " + day_to_text(app.today);
}

}  // namespace

AigenState& aigen_state(App& app) {
  if (!app.aigen) app.aigen = std::make_shared<AigenState>();
  return *app.aigen;
}

void aigen_items(App& app, int32_t kind, const std::string& target_id, std::string_view material, int32_t count,
                 const std::string& new_name) {
  AigenState& st = aigen_state(app);
  if (aigen_busy(st)) {
    toast(app, "The AI is still working on the last request.", true);
    return;
  }
  // Counts bytes after trimming: 19 is refused, 20 goes through. The state is still untouched
  // here, so a refusal keeps the earlier drafts.
  if (text_trim(material).size() <= 19) {
    toast(app, "Add some study material first (at least a few sentences).", true);
    return;
  }
  // The repair comes before the cut, so the size comparison for the toast below sees only what the
  // cut took away.
  const std::string repaired = utf8_sanitize(material);
  const std::string sent = utf8_truncate(repaired, kMaterialBytes);

  // Any kind but kAigenQuestions becomes cards.
  st.kind = kind == kAigenQuestions ? kAigenQuestions : kAigenCards;
  st.target_id = target_id;
  st.new_name = text_trim(new_name);
  st.review_open = false;
  st.cards.clear();
  st.questions.clear();
  st.keep.clear();

  // A count of 0 asks for 1 item, and 100 asks for 40.
  const int n = std::clamp(count, 1, 40);
  std::string prompt = st.kind == kAigenQuestions ? ai_prompt_mcq(sent, n) : ai_prompt_cards_short(sent, n);
  AiConfig config = ai_config_from_settings(app.settings);
  config.title.clear();
  st.in_flight = ai_job_start_detached(std::move(config), ai_prompt_study_material_system(),
                                       {AiMessage{"user", std::move(prompt), {}}}, kReplyTokens);

  toast(app,
        sent.size() < repaired.size()
            ? "Asking the AI... (the text was long: only its first part, about 15 pages, was sent)"
            : "Asking the AI... you can keep working meanwhile.",
        false);
}

void aigen_item_result(AigenState& st, App& app) {
  // The ready test has to come before get(), which would otherwise hold up the frame until the
  // worker is done.
  if (!st.in_flight.valid() || !ai_reply_ready(st.in_flight)) return;
  AiReply reply;
  try {
    reply = st.in_flight.get();
  } catch (const std::exception& e) {
    reply.error = e.what();
  }
  // From here the generator counts as free, whether the reply turns out usable or not.
  st.in_flight = std::future<AiReply>();
  if (!reply.ok) {
    toast(app, "AI request failed: " + reply.error, true);
    return;
  }
  std::string message;
  size_t items = 0;
  if (st.kind == kAigenQuestions) {
    st.questions = aigen_questions_from_reply(reply.text, &message);
    items = st.questions.size();
  } else {
    st.cards = aigen_cards_from_reply(reply.text, &message);
    items = st.cards.size();
  }
  // One tick per draft, all set, in the same order as the drafts: 12 cards give twelve ones.
  st.keep.assign(items, 1);
  if (items == 0) {
    toast(app, message.empty() ? "The AI didn't return anything usable." : message, true);
    return;
  }
  st.review_open = true;
}

// Frees the generator for a new request; the reply of the dropped one is never read.
void aigen_abandon_thread(AigenState& st) { st.in_flight = std::future<AiReply>(); }

bool aigen_busy(const AigenState& st) { return st.in_flight.valid(); }

std::string aigen_target_label(AigenState& st, App& app) {
  if (const json* target = target_of(st, app)) return json_get_string(*target, "name");
  return std::string("new ") + noun(st) + " \"" + new_target_name(st, app) + "\"";
}

std::string aigen_add_kept(AigenState& st, App& app) {
  // A target that is gone is passed on as an empty id, together with the name for a new one.
  const std::string target = target_of(st, app) ? st.target_id : std::string();
  const std::string name = new_target_name(st, app);
  // An index past the end of keep counts as not kept.
  auto kept = [&](size_t i) { return i < st.keep.size() && st.keep[i] != 0; };
  int added = 0;
  int already = 0;
  if (st.kind == kAigenQuestions) {
    std::vector<QuestionDraft> list;
    for (size_t i = 0; i < st.questions.size(); ++i)
      if (kept(i)) list.push_back(st.questions[i]);
    added = records_add_questions(app.store, target, list, &already, name);
  } else {
    std::vector<CardPair> list;
    for (size_t i = 0; i < st.cards.size(); ++i)
      if (kept(i)) list.push_back(st.cards[i]);
    added = deck_add_basic_cards(app.store, target, list, app.today, &already, name);
  }
  const char* what = st.kind == kAigenQuestions ? "questions" : "cards";
  char text[160];
  if (already > 0) {
    std::snprintf(text, sizeof text, "Added %d %s (%d were already in the %s)", added, what, already, noun(st));
  } else {
    std::snprintf(text, sizeof text, "Added %d %s", added, what);
  }
  return text;
}
