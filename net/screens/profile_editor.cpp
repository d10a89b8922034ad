// The "How the AI teaches you" card: the learner profile the server's AI fits
// its questions and explanations to, edited here and saved to the server.
#include <imgui.h>

#include <algorithm>
#include <string>

#include "app/app.h"
#include "net/account_status.h"
#include "net/screens/account_panels.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/translate.h"
#include "ui/widgets.h"

namespace {

const char* const kLevelLabels[] = {"Beginner", "Average", "Advanced"};
const char* const kStyleLabels[] = {"Short", "Step by step"};

// Equal segments at least `em` wide, as wide as the longest label when there
// is room for all of them.
float segment_width(const char* const* labels, int count, float em, float room) {
  float widest = ui_em(em);
  for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(labels[i]).x + ui_em(1.6f));
  return std::min(widest, room / count);
}

}  // namespace

void profile_editor_draw(App& app) {
  AccountStatus& st = account_status(app);
  LearnerProfile& p = st.profile;
  account_profile_load(p, st.me);

  ImGui::Spacing();
  ui_card_begin("profile");
  ui_heading("How the AI teaches you");
  ui_text_wrapped_colored(ui_theme().text_muted,
                          "Your questions and explanations are made for you, even from material shared in a group.");
  const float room = ImGui::GetContentRegionAvail().x - ui_em();
  ui_segmented("##lvl", kLevelLabels, 3, &p.level, segment_width(kLevelLabels, 3, 8, room));
  ui_segmented("##sty", kStyleLabels, 2, &p.style, segment_width(kStyleLabels, 2, 10, room));
  // The AI's language, not the app's: the app's own switch keeps "English" as it is.
  const std::string english = tr_in_context("language", "English");
  const char* const languages[] = {"Arabic", english.c_str(), "Arabic + English terms"};
  ui_segmented("##lng", languages, 3, &p.lang, segment_width(languages, 3, 8, room));
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##hard", "What do you find hard? (topics, kinds of questions)", p.hard);
  const bool saving = p.save.valid();
  ImGui::BeginDisabled(saving);
  if (ui_secondary_button(saving ? "Saving..." : "Save") && !saving) account_profile_save(app);
  ImGui::EndDisabled();
  ui_card_end();
}
