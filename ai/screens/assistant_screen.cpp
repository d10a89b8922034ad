// The "Ask the AI" screen: its slots, the header (mode, attached note, the AI
// service in use) and the input area; the chat is in assistant_chat.cpp, the
// agent's proposals in assistant_actions.cpp.
#include "ai/screens/assistant_screen.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "ai/activity.h"
#include "ai/assistant/engine.h"
#include "core/store.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/clipboard_menu.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

// Draws the screen from top to bottom and turns the student's actions into calls on the assistant
// engine. The three parts share the App's AssistantState, and pass focus and scroll requests
// through fields of the screen. The order matters: the chat leaves a strip free at the bottom for
// the input, and an idea clicked in the chat sets focus_input, which the input area uses in the
// same frame. Questions come from the input box, the quick prompts, another screen's call or one
// left waiting in the handoff, and all go through assistant_ask.
void AssistantScreen::draw(App& app) {
  assistant_draw_header(app, *this);
  assistant_draw_chat(app, *this);
  assistant_draw_input(app, *this);
}

// busy() returns just this flag, so its answer is as recent as the last tick.
void AssistantScreen::tick(App& app) { busy_ = assistant_state(app).pending.valid(); }

// Runs when app_open_screen really changes screens, not when this one is already current. The
// waiting question is taken out and cleared before it is asked, so reopening the screen doesn't
// ask it again; the clear is needed because a moved-from string has no guaranteed content.
void AssistantScreen::on_open(App& app) {
  std::string question = std::move(app.assistant_handoff.pending_question);
  app.assistant_handoff.pending_question.clear();
  if (!question.empty()) assistant_ask(app, question);
}

void assistant_ask_and_show(AssistantScreen& screen, App& app, const std::string& text) {
  // The screen opens only if the question is taken; otherwise the student stays where they are.
  if (assistant_ask(app, text)) app_open_screen(app, screen.id());
}

void assistant_set_material_and_show(AssistantScreen& screen, App& app, const std::string& note_id) {
  AssistantState& st = assistant_state(app);
  st.note = note_id;
  assistant_save_chat(st);
  app_open_screen(app, screen.id());
}

namespace {

void material_picker(App& app, AssistantState& st) {
  const json* attached = st.note.empty() ? nullptr : store_get(app.store, "notes", st.note);
  // An attached note that is no longer in the store is dropped here, so the preview and the state
  // agree again.
  if (!st.note.empty() && !attached) st.note.clear();
  ImGui::SetNextItemWidth(ui_is_narrow() ? -FLT_MIN : ui_em(18));
  std::string preview = icon(Icon::attach_note);
  preview += "  ";
  preview += attached ? json_get_string(*attached, "title") : tr_string("No note attached");
  bool open;
  {
    // The lock on translation ends with this block, so that the "No note attached" entry below is
    // still translated; the titles get their own further down.
    TrOwnText own;  // the note's own title
    open = ui_begin_combo("##material", preview.c_str());
  }
  if (!open) return;
  if (ImGui::Selectable("No note attached", st.note.empty())) st.note.clear();
  TrOwnText own;
  for (const json* note : store_list(app.store, "notes")) {
    const std::string id = json_get_string(*note, "id");
    // The id after ## is hidden but keeps notes with equal titles apart: "Biology" with id "n7"
    // becomes "Biology##n7" and shows as "Biology".
    const std::string label = text_one_line(json_get_string(*note, "title"), 50) + "##" + id;
    if (ImGui::Selectable(label.c_str(), id == st.note)) st.note = id;
  }
  ImGui::EndCombo();
}

void service_line(const Settings& settings) {
  // Capping at 3 keeps the index below within the three phrases: 2 picks kPhrases[1], and a stored
  // 5 is treated as 3, the AI on this device.
  const int provider = std::min<int>(settings.ai_provider, 3);
  if (provider <= 0) {
    ui_muted_textf("Using %s.", "your Vardel Dedur server");
    return;
  }
  static constexpr const char* kPhrases[] = {"the Claude API", "an OpenAI-compatible API", "the AI on this device"};
  const std::string& model = provider == 3 ? settings.ai_local_model : settings.ai_model;
  ui_muted_textf("Using %s (%s).", kPhrases[provider - 1], model.c_str());
}

// The first live course's name, or "" when there is none.
std::string first_course_name(const Store& store) {
  const StoreCollection* subjects = store_collection(store, "subjects");
  if (!subjects) return {};
  // Deleted courses stay in the collection with a flag, so they are skipped by hand.
  for (const auto& [id, rec] : *subjects)
    if (rec.is_object() && !json_get_bool(rec, "deleted", false)) return json_get_string(rec, "name");
  return {};
}

// The text on the button is also the question sent, so the assistant is asked in the language the
// student sees. Without a course, or with one that has an empty name, the first prompt falls back
// to the general one.
void quick_prompts(App& app) {
  const std::string course = first_course_name(app.store);
  const std::string first = tr_string(course.empty() ? std::string("Quiz me on what I got wrong")
                                                     : "Quiz me on " + course);
  const std::string second = tr_string("Make cards from my notes");
  TrOwnText own;  // translated already
  std::string asked;
  if (ui_secondary_button(first.c_str())) asked = first;
  // The button's width is worked out before it is drawn, as its text plus the frame padding on
  // both sides, to decide whether it still fits on the row.
  const float second_w = ImGui::CalcTextSize(second.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < second_w) ImGui::NewLine();
  if (ui_secondary_button(second.c_str())) asked = second;
  if (!asked.empty()) assistant_ask(app, asked);
}

}  // namespace

void assistant_draw_header(App& app, AssistantScreen&) {
  AssistantState& st = assistant_state(app);
  ui_page_header(icon(Icon::assistant), "Ask the AI",
                 st.agent ? "Your study agent: it can read your notes and propose cards, questions, tasks and plans "
                            "- you approve each one"
                          : "A tutor: explanations, summaries and study plans");
  // At least 14 em, and room for the three controls on one row.
  char label[96];
  const ImGuiStyle& style = ImGui::GetStyle();
  // The label buffer is filled here just for measuring and filled again for the button itself.
  const float controls = ImGui::CalcTextSize("Agent").x + ImGui::CalcTextSize("Tutor").x + ui_em(3.2f) + 6 +
                         ImGui::CalcTextSize(icon_text(label, Icon::add, "New chat")).x + style.FramePadding.x * 2 +
                         ImGui::GetFrameHeight() * 1.5f + style.ItemSpacing.x * 3;
  const bool beside = ui_header_actions_begin(std::max(ui_em(14), controls));
  static constexpr const char* kModes[] = {"Agent", "Tutor"};
  int mode = st.agent ? 0 : 1;
  // The chat is saved only when the mode was switched, not on every frame; mode 0 is Agent,
  // following the order of kModes.
  if (ui_segmented("amode", kModes, 2, &mode)) {
    st.agent = mode == 0;
    assistant_save_chat(st);
  }
  ImGui::SameLine();
  // A chat can't be replaced while a request is pending, and an empty one has nothing to replace.
  ImGui::BeginDisabled(st.pending.valid() || st.messages.empty());
  if (ui_secondary_button(icon_text(label, Icon::add, "New chat"))) assistant_new_chat(st);
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (ui_tool_button(icon(Icon::ai_activity), "AI activity: every AI request, waiting, running or done",
                     assistant_count_active_jobs() > 0))
    assistant_request_activity_screen();
  // The end call belongs only to a begin that returned true; otherwise a gap separates the
  // controls from the note picker.
  if (beside) ui_header_actions_end();
  else ImGui::Dummy(ImVec2(0, ImGui::GetStyle().ItemSpacing.y));

  material_picker(app, st);
  ui_same_line_wide();
  service_line(app.settings);
  ImGui::SameLine();
  if (ui_ghost_button("Change")) app_open_screen(app, "settings");
}

void assistant_draw_input(App& app, AssistantScreen& screen) {
  AssistantState& st = assistant_state(app);
  const ImGuiStyle& style = ImGui::GetStyle();
  const bool busy = st.pending.valid();
  ImGui::Dummy(ImVec2(0, style.ItemSpacing.y));
  if (!busy) quick_prompts(app);
  // ImGui gives the focus to the next widget, so nothing may be drawn between this and the input
  // box. Clearing the flag makes it a single grab, leaving the student free to click elsewhere.
  if (screen.focus_input) {
    ImGui::SetKeyboardFocusHere();
    screen.focus_input = false;
  }
  const float height = ui_em(3.6f);
  // Leaves room for the 6 em Send button and the spacing before it, so a change to either width
  // has to be made in both places.
  const float width = ImGui::GetContentRegionAvail().x - ui_em(6) - style.ItemSpacing.x;
  const bool enter = ui_input_string_multiline("##ask", st.input_text, ImVec2(width, height),
                                               ImGuiInputTextFlags_EnterReturnsTrue |
                                                   ImGuiInputTextFlags_CtrlEnterForNewLine);
  // Uses the ID of the last item, so it has to follow the input box directly.
  ui_clipboard_menu(st.input_text, ImGui::GetItemID(), false);
  ImGui::SameLine();
  const bool can_send = !busy && !text_trim_view(st.input_text).empty();
  char label[64];
  ImGui::BeginDisabled(!can_send);
  const bool send = ui_primary_button(icon_text(label, Icon::send, "Send"), ImVec2(ui_em(6), height));
  ImGui::EndDisabled();
  // Enter doesn't pass through the disabled button, so can_send is checked here too; pressing it
  // during a pending request leaves the typed text in place.
  if (can_send && (enter || send)) {
    // The text is copied before the box is cleared, and focus returns to the box so the next
    // question can be typed at once.
    const std::string text = text_trim(st.input_text);
    st.input_text.clear();
    screen.focus_input = true;
    assistant_ask(app, text);
  }
  if (ui_is_touch()) {
    const char* hint = "AI can make mistakes - check important facts.";
    ImGui::SameLine();
    // NewLine undoes the SameLine when the hint doesn't fit beside the Send button.
    if (ImGui::GetContentRegionAvail().x < ImGui::CalcTextSize(hint).x) ImGui::NewLine();
    ui_muted_textf("%s", hint);
  } else {
    ui_muted_textf("%s", "Enter to send, Ctrl+Enter for a new line. AI can make mistakes - check important facts.");
  }
}
