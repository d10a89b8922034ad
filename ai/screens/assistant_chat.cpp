// The chat region of the "Ask the AI" screen: the messages as bubbles, the
// look-up lines, the buttons under each answer, the "Thinking" line and the
// ideas of an empty chat.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "ai/activity.h"
#include "ai/assistant/engine.h"
#include "ai/screens/assistant_screen.h"
#include "core/store.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// Draws the chat region for one frame from the messages in AssistantState, choosing a look by each
// message's role. Right-aligned bubbles are the student's and left-aligned ones hold answers,
// stops and failures, while look-ups become foldable lines. Widths and parsed replies come from
// the per-message views kept in AssistantScreen, so they outlive the frame. An empty chat shows
// ideas instead; a click on one either asks it at once or fills the input box and requests focus,
// which the input area takes when it is drawn after the chat.
std::string assistant_note_title(const AssistantState& st, size_t i) {
  if (i == 0 || i > st.messages.size()) return "AI: answer";
  // An index equal to the message count passes the check above, because only the message before it
  // is read: with i = 3 the title comes from messages[2].
  return "AI: " + text_one_line(st.messages[i - 1].content, 40);
}

namespace {

// An idea that ends in a space is an unfinished sentence, and assistant_draw_ideas relies on that
// space to tell it from one that can be asked as it stands.
constexpr const char* kAgentIdeas[] = {
    "What should I study today?",
    "Plan study blocks for this week before my next exam.",
    "Make 15 flashcards from my notes on ",
    "Quiz me on what I got wrong.",
    "Write 10 exam questions about ",
    "Explain this simply with an example: ",
};
constexpr const char* kTutorIdeas[] = {
    "Explain this concept simply with an example: ",
    "Quiz me with 5 short questions on my study material, one at a time.",
    "Summarise my study material into the key points I must remember.",
    "Give me memory tricks for: ",
};

enum class Bubble { student, answer, stopped, failed };

bool idea_button(const char* label) {
  if (ui_is_touch()) return ui_choice_tile(label, nullptr, ImVec2(ImGui::GetContentRegionAvail().x, 0));
  return ui_secondary_button(label);
}

// The shown text's width, measured again only when the wrap width, the font
// size or the language changed.
float text_width(AssistantMessageView& v, const std::string& text, float wrap) {
  const float font = ImGui::GetFontSize();
  // The text itself isn't compared, because a changed message gets a new view, whose measured_wrap
  // of -1 forces the first measurement.
  if (v.measured_wrap != wrap || v.measured_font != font || v.measured_language != tr_language()) {
    TrOwnText own;
    v.text_width = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, wrap).x;
    v.measured_wrap = wrap;
    v.measured_font = font;
    v.measured_language = tr_language();
  }
  return v.text_width;
}

// Sizes the bubble to its text before opening the child, since the child needs its width up front;
// only the height adjusts itself to the content.
void bubble(AssistantMessageView& v, Bubble kind, const std::string& text, float widest) {
  const ThemeColors& t = ui_theme();
  // Two pixels more than the margins: the child's inner width is rounded down.
  float w = std::ceil(text_width(v, text, widest - ui_em(1.6f))) + ui_em(1.8f) + 2.0f;
  // The upper limit is applied last, so in a region narrower than 8 em the bubble shrinks with it
  // instead of sticking out.
  w = std::min(std::max(w, ui_em(8)), widest);
  if (kind == Bubble::failed) {
    // The heading's line with its icon, as drawn, fits on one line.
    char heading[96];
    std::snprintf(heading, sizeof heading, "%s  %s", icon(Icon::error), "Couldn't get an answer");
    const float line = std::max(ImGui::CalcTextSize("Couldn't get an answer").x + ui_em(3.4f),
                                std::ceil(ImGui::CalcTextSize(heading).x) + ui_em(1.8f) + 2.0f);
    // A short error text would otherwise give a bubble narrower than its own heading.
    w = std::min(std::max(w, line), widest);
  }
  if (kind == Bubble::student) {
    // With the cursor at 8, 600 available and a bubble 200 wide, the right edge is 608 and the
    // bubble starts at 408.
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(right - w);
  }
  ImVec4 fill = t.surface;
  if (kind == Bubble::student) fill = t.accent;
  if (kind == Bubble::failed) fill = ui_with_alpha(t.danger, 0.15f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, ui_em(0.9f));
  // The margin inside is what the width leaves beside the measured text.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(0.9f), ui_em(0.6f)));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, t.border);
  // A child without a border gets no padding from ImGui by default, and the student's bubble has
  // none, so the padding is asked for explicitly.
  ImGuiChildFlags flags = ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding;
  if (kind != Bubble::student) flags |= ImGuiChildFlags_Borders;
  if (ImGui::BeginChild("bubble", ImVec2(w, 0), flags, ImGuiWindowFlags_NoScrollbar)) {
    char line[96];
    if (kind == Bubble::failed) {
      std::snprintf(line, sizeof line, "%s  %s", icon(Icon::error), "Couldn't get an answer");
      ui_text_wrapped_colored(t.danger, line);
    } else if (kind == Bubble::stopped) {
      std::snprintf(line, sizeof line, "%s  %s", icon(Icon::stop_job), "Stopped.");
      ui_text_wrapped_colored(t.text_muted, line);
    }
    // A stopped message's content is the same word as its heading, so printing it too would show
    // it twice.
    if (kind != Bubble::stopped) {
      TrOwnText own;
      ImGui::PushStyleColor(ImGuiCol_Text, kind == Bubble::student ? t.on_accent : t.text);
      // The single space keeps one line of height in a bubble whose text is empty.
      ui_text_ex(text.empty() ? " " : text.c_str(), nullptr, true);
      ImGui::PopStyleColor();
    }
  }
  // ImGui wants EndChild even when BeginChild returned false, so it stays outside the if; the pops
  // below match the two colours and two style variables pushed above.
  ImGui::EndChild();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
}

// Both buttons work on the shown reply, so what is copied or saved is the answer without its
// action block.
void answer_buttons(App& app, size_t i, const std::string& shown) {
  char label[64];
  // The part after ## isn't displayed; it gives the button, which shows just an icon, its ID.
  std::snprintf(label, sizeof label, "%s##copy", icon(Icon::copy));
  if (ui_ghost_button(label)) ImGui::SetClipboardText(shown.c_str());
  ImGui::SameLine();
  if (ui_ghost_button(icon_text(label, Icon::note, "Save as note"))) {
    json note = {{"title", assistant_note_title(assistant_state(app), i)}, {"body", shown}, {"subject_id", ""}};
    store_put(app.store, "notes", note);
    app_show_toast(app.toasts, "Saved to Notes", false, app.app_time);
  }
}

void lookup_line(const AiMessage& m) {
  char label[96];
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_faint);
  const bool open = ImGui::TreeNode(icon_text(label, Icon::find_text, "Looked through your notes, cards and questions"));
  // Popped before the early return, so the faint colour covers the heading alone and the stack
  // stays balanced whether or not the node is open.
  ImGui::PopStyleColor();
  if (!open) return;
  TrOwnText own;
  const std::string text = text_one_line(m.content, 4000);
  ui_text_ex(text.c_str(), nullptr, true);
  ImGui::TreePop();
}

void thinking_line(App& app, const AssistantState& st) {
  const bool reading = !st.messages.empty() && st.messages.back().role == "lookup";
  // The dots run from 0 to 3 and change three times a second: at 2.0 s, floor(6.0) % 4 gives 2
  // dots, and at 2.7 s, floor(8.1) % 4 gives none.
  const int dots = static_cast<int>(std::floor(app.app_time * 3)) % 4;
  std::string line = tr_string(reading ? "Reading what it found" : "Thinking");
  // A negative time would make the remainder negative, and casting that to size_t would ask for an
  // enormous string.
  line.append(static_cast<size_t>(std::max(dots, 0)), '.');
  {
    TrOwnText own;
    ui_muted_textf("%s", line.c_str());
  }
  const std::string model = localai_status_text();
  if (!model.empty()) ui_muted_textf("%s", model.c_str());
}

}  // namespace

void assistant_draw_ideas(App& app, AssistantScreen& screen) {
  AssistantState& st = assistant_state(app);
  ui_heading("What would you like to work on?");
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ui_text_ex(st.agent ? "Ask anything, or ask it to do something for you. Some ideas:"
                      : "Ask anything about what you're studying. Some ideas:",
             nullptr, true);
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  const char* const* ideas = st.agent ? kAgentIdeas : kTutorIdeas;
  const size_t count = st.agent ? std::size(kAgentIdeas) : std::size(kTutorIdeas);
  for (size_t n = 0; n < count; ++n) {
    const std::string idea = ideas[n];
    if (!idea_button(idea.c_str())) continue;
    if (idea.ends_with(' ')) {
      st.input_text = idea;
      screen.focus_input = true;
    } else {
      assistant_ask(app, idea);
    }
  }
  if (!st.agent && idea_button("Make me a study plan from my Planner")) assistant_ask(app, study_plan_prompt(app));
}

void assistant_draw_chat(App& app, AssistantScreen& screen) {
  AssistantState& st = assistant_state(app);
  const float below = ui_em(ui_is_touch() ? 8.0f : 7.0f);
  // The negative height leaves that much space under the child, where assistant_draw_input puts
  // the prompts, the box and the hint.
  if (ImGui::BeginChild("chat", ImVec2(-FLT_MIN, -below))) {
    if (st.messages.empty()) assistant_draw_ideas(app, screen);
    const float widest = std::min(ui_em(42), ImGui::GetContentRegionAvail().x);
    const float gap = ui_em(0.6f);
    // The loop reads the size anew: an idea or a button may add a message.
    for (size_t i = 0; i < st.messages.size(); ++i) {
      // The bubbles and buttons use the same labels for every message, so the index keeps their
      // IDs apart; each way out of the loop body has to pop it.
      ImGui::PushID(static_cast<int>(i));
      const AiMessage& m = st.messages[i];
      if (m.role == "lookup") {
        lookup_line(m);
        ImGui::PopID();
        continue;
      }
      AssistantMessageView& v = assistant_message_view(app, screen.views, i);
      if (m.role == "user") {
        bubble(v, Bubble::student, m.content, widest);
      } else if (m.role == "assistant") {
        bubble(v, Bubble::answer, v.reply.text, widest);
        answer_buttons(app, i, v.reply.text);
        assistant_draw_actions(app, i);
      } else if (m.content == "Stopped.") {
        bubble(v, Bubble::stopped, m.content, widest);
      } else {
        bubble(v, Bubble::failed, m.content, widest);
      }
      ImGui::Dummy(ImVec2(0, gap));
      ImGui::PopID();
    }
    if (st.pending.valid()) thinking_line(app, st);
    // Again on the next two frames: a new bubble's height is known only
    // once it has been drawn.
    if (st.messages.size() != screen.seen_count) {
      screen.seen_count = st.messages.size();
      screen.scroll_frames = st.messages.empty() ? 0 : 3;  // the ideas stay at the top
    }
    if (screen.scroll_frames > 0) {
      // This scrolls to the item drawn last, so it has to come after the messages and the thinking
      // line and before EndChild.
      ImGui::SetScrollHereY(1.0f);
      --screen.scroll_frames;
    }
  }
  ImGui::EndChild();
}
