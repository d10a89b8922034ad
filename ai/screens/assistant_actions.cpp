// The agent's proposals under its answers: the change card with its count,
// decisions and buttons, one card per starter, and carrying an action out.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "ai/assistant/agent.h"
#include "ai/assistant/engine.h"
#include "ai/screens/assistant_screen.h"
#include "core/json_util.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// The parsed form of message i, kept in views so that the text isn't parsed again in every frame.
// It is made anew when the role or content differs from what was parsed. i must be a valid message
// index, and the reference holds until views is resized.
AssistantMessageView& assistant_message_view(App& app, std::vector<AssistantMessageView>& views, size_t i) {
  const std::vector<AiMessage>& messages = assistant_state(app).messages;
  if (views.size() != messages.size()) views.resize(messages.size());
  const AiMessage& m = messages[i];
  AssistantMessageView& v = views[i];
  if (v.role == m.role && v.content == m.content) return v;
  v = AssistantMessageView{};
  v.role = m.role;
  v.content = m.content;
  if (m.role == "assistant") {
    v.reply = agent_parse_actions(m.content);
    // keys[j] belongs to actions[j]; the student's decision on that action is stored under this
    // key.
    for (size_t j = 0; j < v.reply.actions.size(); ++j) v.keys.push_back(assistant_join_key(m, j));
  }
  return v;
}

// Adds what depends on the student's data. The descriptions are made from the Store and today's
// date, so they are renewed when the Store's generation or the day changes, even if the message
// stays the same.
AssistantMessageView& assistant_described_view(App& app, std::vector<AssistantMessageView>& views, size_t i) {
  AssistantMessageView& v = assistant_message_view(app, views, i);
  if (v.described_generation == app.store.generation && v.described_day == app.today) return v;
  v.descriptions.clear();
  v.course_ids.clear();
  for (const json& action : v.reply.actions) {
    // A look-up isn't shown, but still gets empty entries so that the lists stay parallel. With a
    // look-up at 0 and a change at 1, index 1 finds the change in all of them.
    const bool shown = !agent_action_is_lookup(action);
    v.descriptions.push_back(shown ? agent_describe_action(app.store, action, app.today) : AgentDescription{});
    const std::string course = shown ? json_get_string(action, "course") : std::string();
    v.course_ids.push_back(course.empty() ? std::string() : agent_find_by_name(app.store, "subjects", course));
  }
  v.described_generation = app.store.generation;
  v.described_day = app.today;
  return v;
}

namespace {

// Stores "skipped" or a text that starts with "done" and saves the chat at once, so the decision
// is kept with it. The cards read it back through decision_of.
void record(App& app, const std::string& key, const std::string& decision) {
  AssistantState& st = assistant_state(app);
  st.actions[key] = decision;
  assistant_save_chat(st);
}

// Null means the student hasn't decided yet. The pointer leads into st.actions and holds while
// that entry stays there.
const std::string* decision_of(const AssistantState& st, const std::string& key) {
  auto it = st.actions.find(key);
  return it == st.actions.end() ? nullptr : &it->second;
}

// A notice in the student's language. The calendar's report joins its
// counted clauses with ", ": each is translated on its own, so that each
// takes its own plural form; a report whose clauses aren't all known stays
// whole for the usual look-up.
std::string notice_text(const std::string& message) {
  if (!tr_is_active() || message.find(", ") == std::string::npos) return message;
  std::string out;
  size_t at = 0;
  // For "2 added, 1 removed" the first clause ends at 7 and the next begins at 9. The last one
  // ends at the text's size, 18, which moves at to 20 and ends the loop.
  while (at <= message.size()) {
    size_t end = message.find(", ", at);
    if (end == std::string::npos) end = message.size();
    const std::string clause = message.substr(at, end - at);
    std::string found;
    const std::string* tr = tr_find(clause, found, 0);
    if (!tr) return message;
    if (!out.empty()) out += tr_in_context("separator", ", ");
    out += *tr;
    at = end + 2;
  }
  return out;
}

// A text too long for the buffer is cut at its end, not written past it.
void done_mark(const char* text) {
  char line[512];
  std::snprintf(line, sizeof line, "%s %s", icon(Icon::done), text);
  ui_textf_colored(ui_theme().success, "%s", line);
}

void skipped_mark() {
  char line[64];
  std::snprintf(line, sizeof line, "%s %s", icon(Icon::skipped), "Skipped");
  ui_textf_colored(ui_theme().text_faint, "%s", line);
}

// Summaries and problems are the program's sentences, translated when drawn;
// the detail lines are mostly the action's own data, drawn as they are
// unless the whole line is one of the program's phrases ("Due ...").
void detail_lines(const AgentDescription& d) {
  for (const std::string& line : d.lines) {
    std::string found;
    // Looked up by hand, because TrOwnText below keeps the drawing call from translating the line.
    const std::string* tr = tr_is_active() ? tr_find(line, found, 0) : nullptr;
    TrOwnText own;
    ui_text_wrapped_colored(ui_theme().text_muted, tr ? tr->c_str() : line.c_str());
  }
}

// One card for all changes of an answer. Each shows its summary, details and problem or decision;
// the two buttons at the bottom act on all that are still open.
void changes_card(App& app, const AssistantMessageView& v, const std::vector<size_t>& changes) {
  AssistantState& st = assistant_state(app);
  ImGui::PushID("changes");
  ui_card_begin("act");
  ui_push_font(1);
  const std::string count = tr_count(static_cast<int>(changes.size()), "%d change to your plan",
                                     "%d changes to your plan");
  ui_text(count.c_str());
  ui_pop_font();
  // The changes the buttons act on: those without a decision and without a problem.
  std::vector<size_t> open;
  for (size_t j : changes) {
    ImGui::PushID(static_cast<int>(j));
    const AgentDescription& d = v.descriptions[j];
    if (!v.course_ids[j].empty()) {
      const std::string label = ui_subject_short_label(app.store, v.course_ids[j]);
      {
        // Ends with the inner block, so the course's name is drawn as it is while the sentences
        // after it are still translated.
        TrOwnText own;
        ui_color_tag(label.c_str(), ui_subject_color(app.store, v.course_ids[j]), true);
      }
      ImGui::SameLine();
    }
    ui_text_ex(d.summary.c_str(), nullptr, true);
    detail_lines(d);
    if (!d.problem.empty()) ui_text_wrapped_colored(ui_theme().warning, d.problem.c_str());
    // A decision is looked at before the problem: a change already applied keeps its mark even if
    // its description, renewed from the changed Store, now reports one.
    if (const std::string* decided = decision_of(st, v.keys[j])) {
      if (decided->starts_with("done")) done_mark("Done");
      else skipped_mark();
    } else if (d.problem.empty()) {
      open.push_back(j);
    }
    ImGui::PopID();
  }
  if (!open.empty()) {
    ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
    // Two equal buttons with one gap between them: 408 wide with a gap of 8 gives 200 each.
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
    if (ui_secondary_button("Not now", ImVec2(w, 0))) {
      for (size_t j : open) record(app, v.keys[j], "skipped");
    }
    ImGui::SameLine();
    // "Apply the rest" appears as soon as one change is decided or has a problem: of 3 changes
    // with 1 skipped, 2 are open.
    const char* apply = open.size() == changes.size() ? "Apply changes" : "Apply the rest";
    if (ui_primary_button(apply, ImVec2(w, 0))) {
      // Copies: what a change applies may be what the view refers to.
      std::vector<json> actions;
      std::vector<std::string> keys;
      for (size_t j : open) {
        actions.push_back(v.reply.actions[j]);
        keys.push_back(v.keys[j]);
      }
      // A change that fails is not recorded, so it stays open in the card, and the ones after it
      // are still tried.
      for (size_t n = 0; n < actions.size(); ++n) assistant_run_action(app, actions[n], keys[n]);
    }
  }
  ui_card_end();
  ImGui::PopID();
}

// One card per starter, as each leads to an activity of its own and is decided alone.
void starter_card(App& app, const AssistantMessageView& v, size_t j) {
  AssistantState& st = assistant_state(app);
  const AgentDescription& d = v.descriptions[j];
  ImGui::PushID(static_cast<int>(j));
  ui_card_begin("open");
  ui_push_font(1);
  ui_text_ex(d.summary.c_str(), nullptr, true);
  ui_pop_font();
  detail_lines(d);
  if (const std::string* decided = decision_of(st, v.keys[j])) {
    if (decided->starts_with("done")) {
      // 6 is the length of "done: ", so "done: quiz started" shows "quiz started". A bare "done"
      // leaves the text empty.
      const std::string after = decided->size() > 6 ? decided->substr(6) : std::string();
      done_mark(after.c_str());
    } else {
      skipped_mark();
    }
  } else {
    char label[64];
    // A problem blocks Start but not "Not now", so the card can still be put aside.
    ImGui::BeginDisabled(!d.problem.empty());
    const bool start = ui_primary_button(icon_text(label, Icon::study, "Start"));
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool skip = ui_ghost_button("Not now");
    if (start) {
      const json action = v.reply.actions[j];
      const std::string key = v.keys[j];
      assistant_run_action(app, action, key);
    } else if (skip) {
      record(app, v.keys[j], "skipped");
    }
  }
  ui_card_end();
  ImGui::PopID();
}

}  // namespace

// Draws the cards below one message. The views kept by the assistant screen are used when there is
// one; otherwise a local list serves for this call and the message is parsed anew.
void assistant_draw_actions(App& app, size_t message_index) {
  AssistantScreen* screen = app_screen_of<AssistantScreen>(app);
  std::vector<AssistantMessageView> own;
  std::vector<AssistantMessageView>& views = screen ? screen->views : own;
  const AssistantMessageView& v = assistant_described_view(app, views, message_index);
  if (v.reply.actions.empty()) return;
  // These hold places in v.reply.actions, not copies, so each j also finds its description, course
  // and key.
  std::vector<size_t> changes, starters;
  for (size_t j = 0; j < v.reply.actions.size(); ++j) {
    const json& action = v.reply.actions[j];
    if (agent_action_is_lookup(action)) continue;
    (agent_action_is_start(action) ? starters : changes).push_back(j);
  }
  // Buttons record decisions and change the Store, never the chat: the view
  // stays in place while the cards are drawn.
  if (!changes.empty()) changes_card(app, v, changes);
  for (size_t j : starters) starter_card(app, v, j);
}

// Carries out one action and records it under key. The three start kinds hand over to other parts
// of the app through app.handoffs; every other kind is applied to the Store.
void assistant_run_action(App& app, const json& action, const std::string& key) {
  const std::string kind = agent_action_kind(action);
  if (kind == "start_quiz") {
    const std::string bank = agent_find_by_name(app.store, "banks", json_get_string(action, "quiz"));
    std::string mode = json_get_string(action, "mode");
    if (mode.empty()) mode = "practice";
    // Recorded only when the quiz really started. Otherwise the card keeps its buttons and the
    // student can try again later.
    if (app.handoffs.start_quiz && app.handoffs.start_quiz(app, bank, mode)) {
      record(app, key, "done: quiz started");
    } else {
      app_show_toast(app.toasts, "No questions for that right now.", true, app.app_time);
    }
  } else if (kind == "start_review") {
    const std::string deck = agent_find_by_name(app.store, "decks", json_get_string(action, "deck"));
    if (app.handoffs.start_review) app.handoffs.start_review(app, deck);
    record(app, key, "done: studying the cards");
  } else if (kind == "start_focus") {
    const std::string course = agent_find_by_name(app.store, "subjects", json_get_string(action, "course"));
    // 25 minutes when the action names none, and kept between 5 and 240: 1 becomes 5 and 600
    // becomes 240.
    const int minutes = std::clamp(static_cast<int>(json_get_int(action, "minutes", 25)), 5, 240);
    if (app.handoffs.focus_start_for_block) app.handoffs.focus_start_for_block(app, course, "", "", minutes);
    record(app, key, "done: focus session started");
    app_open_screen(app, "focus");
  } else {
    const AgentApplyResult result = agent_apply_action(app.store, action, app.today);
    app_show_toast(app.toasts, notice_text(result.message), !result.ok, app.app_time);
    // Leaves before anything is recorded or saved, so the toast tells of the problem and the
    // change stays undecided.
    if (!result.ok) return;
    // The untranslated message is stored; notice_text translates it for the toast alone. record
    // saves the chat, and the call after it saves the app's data.
    record(app, key, "done: " + result.message);
    app_save_data(app);
  }
}
