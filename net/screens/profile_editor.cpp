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
  // The AI's language, not the app's: the app's own switch keeps "English" as it is.
  const std::string english = tr_in_context("language", "English");
  const char* const languages[] = {"Arabic", english.c_str(), "Arabic + English terms"};
  ui_segmented("##lng", languages, 3, &p.lang, third);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ui_input_string("##hard", "What do you find hard? (topics, kinds of questions)", p.hard);
  const bool saving = p.save.valid();
  ImGui::BeginDisabled(saving);
  if (ui_secondary_button(saving ? "Saving..." : "Save") && !saving) account_profile_save(app);
  ImGui::EndDisabled();
  ui_card_end();
}
