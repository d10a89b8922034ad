// The password dialog: the check of the two passwords, what it offers for a
// PDF opened with and without one, when "Make the protected copy" can be
// pressed, the owner's refusal, and closing (the switches stay, the typed
// passwords go).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pdftools_password_model.h"
#include "docs/screens/pdftools.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/screen_fixture.h"
#include "support/ui_fixture.h"

namespace {

TEST(PasswordCheck, TheThreeMessages) {
  struct Case {
    const char* password;
    const char* again;
    std::string message;
  };
  const Case cases[] = {
      {"", "", ""},
      {"", "abcd", ""},  // only the second field typed
      {"abc", "abc", "Use at least 4 characters."},
      {"abcd", "abce", "The two passwords aren't the same."},
      {"abcd", "abc", "The two passwords aren't the same."},
      {"abc", "abcd", "The two passwords aren't the same."},  // sameness comes first
      {"abcd", "abcd", ""},
      {"\xd9\x83\xd9\x84", "\xd9\x83\xd9\x84", ""},  // two Arabic letters: 4 bytes
  };
  for (const Case& c : cases)
    EXPECT_EQ(password_check_message(c.password, c.again), c.message) << c.password << " / " << c.again;
}

class PasswordDialog : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);  // the whole dialog in view
    rtl_install_hooks();
    st_.doc_open = true;
    st_.pdf_doc = 3;
    st_.doc.name = "Essay.pdf";
    st_.pdf_pages.pages.assign(2, PdfPageSize{});
  }
  void draw() {
    frame([&] { pdftools_password_page(app_, st_); });
  }
  void open() {
    st_.password_open_request = true;
    draw();
    draw();
  }
  static bool dialog_shown() {
    const ImGuiWindow* w = ImGui::FindWindowByName("Password");
    return w && w->Active;
  }
  bool drawn(const std::string& text) {
    rtl_find_text(text);
    draw();
    ImVec2 at;
    const bool found = rtl_found_text(&at);
    rtl_find_text("");
    return found;
  }
  void press(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
};

TEST_F(PasswordDialog, WithoutAPasswordOnlyTheExplanationAndTheFields) {
  open();
  ASSERT_TRUE(dialog_shown());
  EXPECT_TRUE(drawn("A copy of this PDF that asks for a password before it opens."));
  EXPECT_FALSE(drawn("A copy without the password"));
  EXPECT_FALSE(drawn("This PDF has a password"));
  EXPECT_TRUE(drawn("Password to open it"));
  EXPECT_TRUE(drawn("The same again"));

  st_.pdf_password = "old";
  EXPECT_TRUE(drawn("This PDF has a password (you opened it with it)."));
  EXPECT_TRUE(drawn("A copy without the password"));
  EXPECT_TRUE(drawn("Or give the copy a new password:"));
  EXPECT_FALSE(drawn("A copy of this PDF that asks"));
}

TEST_F(PasswordDialog, TheProtectedCopyWaitsForTwoGoodPasswordsAndNoJob) {
  open();
  struct Step {
    const char* password;
    const char* again;
    const char* message;  // null: none shown
    bool enabled;
  };
  const Step steps[] = {
      {"", "abcd", nullptr, false},
      {"abc", "abc", "Use at least 4 characters.", false},
      {"abcd", "wxyz", "The two passwords aren't the same.", false},
  };
  for (const Step& step : steps) {
    st_.password_new = step.password;
    st_.password_again = step.again;
    for (const char* m : {"Use at least 4 characters.", "The two passwords aren't the same."})
      EXPECT_EQ(drawn(m), step.message && std::string(m) == step.message) << step.password << " " << m;
    press("Make the protected copy");
    EXPECT_TRUE(take_toasts().empty()) << step.password;
    EXPECT_TRUE(dialog_shown());
  }

  // The same four characters, while a tool job runs: still nothing.
  st_.password_new = st_.password_again = "abcd";
  std::promise<std::vector<PdfEditResult>> running;
  st_.tool_job = running.get_future();
  press("Make the protected copy");
  EXPECT_TRUE(take_toasts().empty());
  EXPECT_TRUE(dialog_shown());

  // With no job it can be pressed: the protecting job starts and the dialog
  // closes as Cancel would.
  st_.tool_job = {};
  EXPECT_FALSE(drawn("aren't the same"));
  EXPECT_FALSE(drawn("at least 4"));
  st_.password_owner = "boss";
  press("Make the protected copy");
  EXPECT_TRUE(take_toasts().empty());
  ASSERT_TRUE(st_.tool_job.valid());
  EXPECT_EQ(st_.tool_job_label, "Protecting");
  EXPECT_EQ(st_.tool_job_suffix, "protected");
  // Without the engine the first step fails, and its result is the job's.
  ASSERT_EQ(st_.tool_job.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const std::vector<PdfEditResult> results = st_.tool_job.get();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_FALSE(results[0].error.empty());
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(st_.password_new, "");
  EXPECT_EQ(st_.password_again, "");
  EXPECT_EQ(st_.password_owner, "");
}

TEST_F(PasswordDialog, ClosingKeepsTheSwitchesAndEmptiesTheFields) {
  open();
  press("Permissions and an owner password");
  ASSERT_TRUE(drawn("Changing it"));
  press("Changing it");
  press("Printing");
  EXPECT_TRUE(st_.password_permissions.change);
  EXPECT_FALSE(st_.password_permissions.print);
  st_.password_new = st_.password_again = "abcd";
  st_.password_owner = "boss";
  press("Cancel");
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(st_.password_new + st_.password_again + st_.password_owner, "");

  open();
  EXPECT_TRUE(st_.password_permissions.change);
  EXPECT_FALSE(st_.password_permissions.print);
  EXPECT_TRUE(st_.password_permissions.copy_text);
  // Escape closes it the same way.
  st_.password_new = "typed";
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  io.AddKeyEvent(ImGuiKey_Escape, false);
  draw();
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(st_.password_new, "");
}

TEST_F(PasswordDialog, TakingThePasswordOffNeedsTheOwnersLeave) {
  st_.pdf_password = "old";
  // Every right but the six of taking the password off (print, change,
  // copy, notes, fill, arrange): refused, the dialog stays.
  st_.pdf_pages.permissions = 0xFFFFFFFFu & ~(1u << 2) & ~(1u << 3);
  open();
  st_.password_new = "kept";
  hover_drawn_text("A copy without the password", [&] { draw(); }, false);
  EXPECT_TRUE(drawn(kPdfNotAllowed));
  press("A copy without the password");
  EXPECT_TRUE(dialog_shown());
  EXPECT_EQ(st_.password_new, "kept");

  st_.pdf_pages.permissions = 0xFFFFFFFFu;
  press("A copy without the password");
  EXPECT_FALSE(dialog_shown());
  EXPECT_EQ(st_.password_new, "");
}

TEST_F(PasswordDialog, EveryTextHasAnArabicEntry) {
  tr_set_language("ar");
  tr_watch_misses(true);
  for (const char* password : {"", "old"}) {
    st_.pdf_password = password;
    open();
    press("Permissions and an owner password");
    for (const char* typed : {"abc", "abcd"}) {
      st_.password_new = typed;
      st_.password_again = "abc";
      draw();
    }
    press("Cancel");
  }
  EXPECT_EQ(arabic_misses_except("Debug"), std::vector<std::string>{});
  EXPECT_NE(tr_string(kPdfNotAllowed), kPdfNotAllowed);
}

}  // namespace
