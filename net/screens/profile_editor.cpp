// The "How the AI teaches you" card: the learner profile the server's AI fits
// its questions and explanations to, edited here and saved to the server.
#include <imgui.h>

#include <algorithm>

#include "app/app.h"
#include "net/account_status.h"
#include "net/screens/account_panels.h"
#include "ui/cards.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

const char* const kLevelLabels[] = {"Beginner", "Average", "Advanced"};
const char* const kStyleLabels[] = {"Short", "Step by step"};
const char* const kLanguageLabels[] = {"Arabic", "English", "Arabic + English terms"};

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
  const float third = std::min(ui_em(8), room / 3);
  const float half = std::min(ui_em(10), room / 2);
  ui_segmented("##lvl", kLevelLabels, 3, &p.level, third);
  ui_segmented("##sty", kStyleLabels, 2, &p.style, half);
  ui_segmented("##lng", kLanguageLabels, 3, &p.lang, third);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##hard", "What do you find hard? (topics, kinds of questions)", p.hard);
  const bool saving = p.save.valid();
  ImGui::BeginDisabled(saving);
  if (ui_secondary_button(saving ? "Saving..." : "Save") && !saving) account_profile_save(app);
  ImGui::EndDisabled();
  ui_card_end();
}
