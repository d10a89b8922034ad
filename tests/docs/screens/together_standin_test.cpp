// Reading together from the documents screen against the stand-in server:
// Ana shares the open file with her group, Bo opens it from the list and
// posts a mark that comes back from the server, and Cy, outside the group,
// is shown the server's refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "core/files.h"
#include "docs/screens/docs_screen.h"
#include "docs/screens/marks_hooks.h"
#include "docs/screens/together_screen.h"
#include "net/standin_accounts.h"
#include "support/test_support.h"

namespace {

// One student's program: the App and the documents screen's state.
struct Student {
  App app;
  DocsScreenState s;
  ~Student() { docs_state_destroy(s); }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app.toasts.items) out.push_back((t.error ? "error: " : "") + t.text);
    app.toasts.items.clear();
    return out;
  }
};

struct TogetherOnStandin : StandinAccounts {
  TempDir dir;
  std::string group;

  void SetUp() override {
    call_timeout = 30;
    StandinAccounts::SetUp();
    if (HasFatalFailure()) return;
    group = ana_and_bo_group("Anatomy");
  }

  void log_in(Student& who, const std::string& name) {
    who.app.read_only = true;
    who.app.data_dir = dir.file(name);
    who.app.settings.server_url = standin.url;
    who.app.settings.token = tokens[name];
    who.s.library = docs_screen_shared_library(who.app, who.s);
  }
  // Frames until the request has been taken and what it asked for is done.
  static void settle(Student& who) {
    for (int i = 0; i < 3000; ++i) {
      together_poll(who.s, who.app);
      docs_poll_opening(who.app, who.s);
      if (!together_pending(who.s.together) && !who.s.opening_job.valid() && who.s.together_opening.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      who.app.app_time += 0.005;
    }
    ADD_FAILURE() << "the request didn't finish";
  }
};

TEST_F(TogetherOnStandin, ShareOpenMarkAndRefusal) {
  Student ana;
  log_in(ana, "Ana");
  const std::string file = dir.file("Lecture.html");
  write_file_raw(file, "<p>The cell wall holds the cell.</p>");
  ASSERT_TRUE(docs_screen_open_file(ana.app, ana.s, file, -1, ""));
  settle(ana);
  ASSERT_TRUE(ana.s.doc_open);
  ana.toasts();

  ana.s.together.group_list = call("Ana", "groups/list")["groups"];
  ana.s.together.groups_loaded = true;
  ana.s.together.share_group = group;
  ASSERT_TRUE(together_share_file(ana.s, ana.app, false));
  settle(ana);
  EXPECT_EQ(ana.toasts(),
            std::vector<std::string>{"Shared with Anatomy - everyone there can read it and add notes."});
  const std::string doc = ana.s.together.link.doc;
  ASSERT_FALSE(doc.empty());
  EXPECT_EQ(ana.s.together.link.version, 1);

  // Bo picks it from the list: it downloads, opens tied to the group's copy
  // and shows its marks panel.
  Student bo;
  log_in(bo, "Bo");
  ASSERT_TRUE(together_ask_groups(bo.s, bo.app));
  settle(bo);
  const json& groups = bo.s.together.group_list;
  ASSERT_EQ(groups.size(), 1u);
  together_open_shared(bo.s, bo.app, groups[0], groups[0]["docs"][0], 0);
  EXPECT_EQ(bo.toasts(), std::vector<std::string>{"Getting " + ana.s.doc.name + "..."});
  settle(bo);
  ASSERT_TRUE(bo.s.doc_open);
  EXPECT_EQ(bo.s.panel, 4);
  EXPECT_EQ(bo.s.together.link.doc, doc);
  EXPECT_EQ(bo.s.entry.path.rfind(file_real_path(dir.file("Bo/groupdocs")), 0), 0u) << bo.s.entry.path;

  // His mark shows at once as pending, then as the server's.
  marks_add_and_share(bo.s, bo.app, 0, {{0.1f, 0.1f, 0.6f, 0.15f}}, "cell wall", "holds it");
  ASSERT_EQ(bo.s.together.group_marks.size(), 1u);
  EXPECT_EQ(json_get_string(bo.s.together.group_marks[0], "id"), "pending");
  settle(bo);
  settle(bo);  // the marks asked for again
  ASSERT_EQ(bo.s.together.group_marks.size(), 1u);
  EXPECT_NE(json_get_string(bo.s.together.group_marks[0], "id"), "pending");
  EXPECT_EQ(json_get_string(bo.s.together.group_marks[0], "author"), "Bo");
  EXPECT_EQ(json_get_string(bo.s.together.group_marks[0], "note"), "holds it");

  // Cy is in no group: the server says why.
  Student cy;
  log_in(cy, "Cy");
  together_open_shared(cy.s, cy.app, groups[0], groups[0]["docs"][0], 0);
  cy.toasts();
  settle(cy);
  const std::vector<std::string> refusal = cy.toasts();
  ASSERT_EQ(refusal.size(), 1u);
  EXPECT_TRUE(refusal[0].starts_with("error: ")) << refusal[0];
  EXPECT_FALSE(cy.s.doc_open);
}

}  // namespace
