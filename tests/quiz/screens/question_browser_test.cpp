// The question browser: the filters and the list kept between changes (made
// by a worker, equal to the plain filter after random changes, the last list
// kept with a "searching" mark until the new one lands), the bulk edits of
// the ticked rows (flag, tags, flashcards, move with cases, delete with
// schedules), the page drawn headless with its row click, empty state and
// Arabic texts, and a frame over a large bank.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "exchange/questions/quiz_file.h"
#include "quiz/banks.h"
#include "quiz/screens/question_browser.h"
#include "ui/icons.h"
#include "ui/rtl_hooks.h"
#include "ui/translate.h"

#include "support/question_browse_reference.h"
#include "support/quiz_screen_fixture.h"
#include "support/store_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

class Browser : public QuizScreenFixture {
 protected:
  void SetUp() override {
    QuizScreenFixture::SetUp();
    st_.page = kQuizBrowser;
    st_.browse_return_page = kQuizBankPage;
  }
  void bank(const std::string& id, const std::string& name) { put(app_.store, "banks", id, {{"name", name}}); }
  void question(const std::string& id, const std::string& bank_id, int64_t created_at, json fields = {}) {
    if (!fields.is_object()) fields = json::object();
    fields["bank_id"] = bank_id;
    fields["created_at"] = created_at;
    if (!fields.contains("stem")) fields["stem"] = "Stem " + id;
    put(app_.store, "questions", id, fields);
  }
  void answered(const std::string& id, bool ok) {
    put(app_.store, "qstate", id, {{"seen", 1}, {"last_ok", ok}});
  }
  const json& record(const std::string& id) { return *store_get(app_.store, "questions", id); }
  Strings tags_of(const std::string& id) { return json_get_string_list(record(id), "tags"); }

  // A frame over the list of the filters and Store as they stand.
  void draw() {
    quizui_browse_wait(app_.store, st_);
    frame([&] { quizui_question_browser(app_, st_); }, 880);
  }
  // Activates an item by its id: a frame to settle, the press, a frame after.
  void activate(ImGuiID id) {
    draw();
    ImGui::ActivateItemByID(id);
    draw();
    draw();
  }
  static ImGuiWindow* window_named(const std::string& prefix) {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->WasActive && std::string(w->Name).rfind(prefix, 0) == 0) return w;
    return nullptr;
  }
  // A widget of the row of the question in the table "qs".
  static ImGuiID row_item(const std::string& question_id, const char* label) {
    const ImGuiID table = ImHashStr("qs", 0, ImGui::FindWindowByName("w")->ID);
    return ImHashStr(label, 0, ImHashStr(question_id.c_str(), 0, table));
  }
  void tick(const std::string& question_id) { activate(row_item(question_id, "##s")); }
  // A button of the bulk bar.
  void bulk(Icon i, const char* text) {
    draw();
    ImGuiWindow* w = window_named("w/bulk_");
    ASSERT_NE(w, nullptr);
    const std::string label = icon_label(i, text);
    activate(ImHashStr(label.c_str(), 0, w->ID));
  }
  // A button of the popup on top.
  void in_popup(const char* label) {
    draw();
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* w = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(w, nullptr);
    activate(ImHashStr(label, 0, w->ID));
  }
  // Whether a frame draws this whole text (an icon before it aside).
  bool drawn(const std::string& text) {
    rtl_install_hooks();
    draw();
    rtl_find_text("=" + text);
    draw();
    return rtl_found_text(nullptr);
  }
  Strings shown() {
    quizui_browse_wait(app_.store, st_);
    return st_.browse_ids;
  }
  // The list as the plain filter of the live Store makes it.
  Strings plain() {
    const std::vector<std::string>& kinds = question_kind_ids();
    const std::string kind =
        st_.browse_kind >= 1 && static_cast<size_t>(st_.browse_kind) <= kinds.size() ? kinds[st_.browse_kind - 1] : "";
    return browse_reference(app_.store, quizfile_select_questions(app_.store, st_.bank_id), st_.browse_search, kind,
                            quizui_browse_status_key(st_.browse_status), st_.browse_topic);
  }
  // Holds the worker until the promise is kept: the newest ask stays busy.
  void hold_worker(std::shared_future<void> open) {
    QuestionSearchWork& w = st_.browse_work;
    latest_job_ask<QuestionSearchResult>(w.job, ++w.asks, [open] {
      open.wait();
      return QuestionSearchResult{};
    });
  }
};

// Banks Cardio with Cardio::Valves inside and Other; a bank gone; questions
// of several kinds, tags, states and reports.
class BrowserFilters : public Browser {
 protected:
  void SetUp() override {
    Browser::SetUp();
    bank("c", "Cardio");
    bank("v", "Cardio::Valves");
    bank("o", "Other");
    bank("gone", "Gone");
    store_remove(app_.store, "banks", "gone");
    question("q1", "c", 5,
             {{"stem", "Which valve?"}, {"explanation", "Mitral valve prolapse is common."}, {"tags", {"cardio"}}});
    question("q2", "v", 1,
             {{"type", "tf"}, {"stem", "The heart has four chambers"}, {"tags", {"cardio::valves"}}, {"flagged", true}});
    answered("q2", false);  // flagged counts before wrong
    question("q3", "c", 5, {{"type", "match"}, {"pairs", {{"mitral valve", "left"}}}, {"tags", {"cardiology"}}});
    answered("q3", true);
    question("q4", "o", 3,
             {{"type", "order"}, {"items", {"mitral valve", "aortic"}}, {"tags", {"Cardio"}}, {"report", "Typo"}});
    answered("q4", false);
    question("q5", "c", 2, {{"type", "emq"}, {"stems", {{{"text", "mitral valve"}, {"answer", 0}}}}});
    question("q6", "c", 4, {{"type", "fill"}, {"blanks", {{"mitral valve", "bicuspid"}}}});
    question("q7", "gone", 0);
    question("q8", "c", 0);
    store_remove(app_.store, "questions", "q8");
  }
};

TEST_F(BrowserFilters, EachFilterAndTheirOrder) {
  struct Case {
    const char* bank;
    const char* search;
    int32_t kind, status;
    const char* topic;
    Strings ids;
  };
  const Case cases[] = {
      {"c", "", 0, 0, "", {"q2", "q5", "q6", "q1", "q3"}},  // the tree, oldest first, then by id
      {"", "", 0, 0, "", {"q2", "q5", "q4", "q6", "q1", "q3"}},  // every live bank
      {"", "mitral VALVE", 0, 0, "", {"q1"}},  // not in pairs, items, stems or blanks
      {"", "  four   heart ", 0, 0, "", {"q2"}},
      {"", "prolapse zebra", 0, 0, "", {}},
      {"", "   ", 0, 0, "", {"q2", "q5", "q4", "q6", "q1", "q3"}},
      {"", "cardio", 0, 0, "", {"q2", "q4", "q1", "q3"}},  // tags are searched, ignoring case
      {"", "", 0, 0, "cardio", {"q2", "q1"}},  // not "cardiology" or "Cardio"
      {"", "", 3, 0, "", {"q2"}},  // tf
      {"", "", 8, 0, "", {"q3"}},  // match
      {"", "", 0, 1, "", {"q5", "q6", "q1"}},
      {"", "", 0, 2, "", {"q4"}},
      {"", "", 0, 3, "", {"q3"}},
      {"", "", 0, 4, "", {"q2"}},
      {"", "", 0, 5, "", {"q4"}},
      {"", "", 0, 99, "", {"q4"}},  // read clamped
      {"c", "", 0, 2, "", {}},
  };
  for (const Case& c : cases) {
    st_.bank_id = c.bank;
    st_.browse_search = c.search;
    st_.browse_kind = c.kind;
    st_.browse_status = c.status;
    st_.browse_topic = c.topic;
    EXPECT_EQ(shown(), c.ids) << c.bank << "|" << c.search << "|" << c.kind << "|" << c.status << "|" << c.topic;
  }
}

TEST_F(BrowserFilters, ListIsKeptUntilAFilterOrTheStoreChanges) {
  st_.bank_id = "c";
  EXPECT_EQ(shown(), (Strings{"q2", "q5", "q6", "q1", "q3"}));
  // Nothing changed: nothing asked.
  EXPECT_FALSE(quizui_browse_refresh(app_.store, st_));
  EXPECT_FALSE(quizui_browse_busy(st_));
  // A change elsewhere in the Store: the list holds for it without a search.
  put(app_.store, "cards", "c1", {{"front", "f"}});
  EXPECT_TRUE(quizui_browse_refresh(app_.store, st_));
  EXPECT_FALSE(quizui_browse_busy(st_));
  EXPECT_TRUE(quizui_browse_settled(app_.store, st_));
  // A question changed, a schedule, a filter: a new list each.
  json* q = store_get(app_.store, "questions", "q6");
  (*q)["type"] = "mcq";
  store_touch(app_.store, "questions", "q6");
  st_.browse_kind = 1;
  EXPECT_EQ(shown(), (Strings{"q6", "q1"}));
  answered("q6", true);
  st_.browse_status = 1;
  EXPECT_EQ(shown(), Strings{"q1"});
  st_.browse_kind = 0;
  st_.browse_status = 0;
  st_.browse_search = "x";
  EXPECT_EQ(shown(), Strings{});
  // A bank moved into the tree.
  st_.browse_search.clear();
  json* other = store_get(app_.store, "banks", "o");
  (*other)["name"] = "Cardio::Other";
  store_touch(app_.store, "banks", "o");
  EXPECT_EQ(shown(), (Strings{"q2", "q5", "q4", "q6", "q1", "q3"}));
  // The opener's key equals no real one; an unchanged list is back at once.
  st_.browse_key.assign(1, '\x01');
  EXPECT_TRUE(quizui_browse_refresh(app_.store, st_));
  EXPECT_TRUE(quizui_browse_settled(app_.store, st_));

  // Ticked questions that a filter hides leave the selection.
  st_.browse_selected = {"q1", "q2", "q5"};
  st_.browse_kind = 3;
  EXPECT_EQ(shown(), Strings{"q2"});
  EXPECT_EQ(st_.browse_selected, std::set<std::string>{"q2"});
}

// The worker's list equals the plain filter of the live Store for a table
// of filters, after random changes to questions, schedules and banks, some
// of them while the source is still being read (chunks of three, so that
// they are split and emptied).
TEST_F(BrowserFilters, ListEqualsThePlainFilterAfterRandomChanges) {
  struct Filter {
    const char* bank;
    const char* search;
    int32_t kind, status;
    const char* topic;
  };
  const Filter filters[] = {{"c", "", 0, 0, ""},          {"", "", 0, 0, ""},       {"", "mitral VALVE", 0, 0, ""},
                            {"v", "heart", 0, 0, ""},     {"", "", 3, 0, ""},       {"c", "", 0, 1, ""},
                            {"", "", 0, 2, ""},           {"", "", 0, 4, ""},       {"", "", 0, 5, "cardio"},
                            {"o", "stem", 1, 3, ""},      {"", "", 0, 0, "cardio"}, {"x", "", 0, 0, ""}};
  const char* words[] = {"mitral", "Valve", "heart", "stem", "four"};
  const char* tags[] = {"cardio", "cardio::valves", "Cardio", "cardiology"};
  const char* kinds[] = {"mcq", "tf", "match", "order", "bogus"};
  const char* bank_names[] = {"Cardio", "Cardio::Valves", "Other", "Cardio::X", "Else"};
  std::mt19937 rng(38);
  st_.browse_work.source.chunk_items = 3;
  int made = 0;
  size_t at = 0;  // the filter
  for (int round = 0; round < 120; ++round) {
    for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
      const std::string id = "r" + std::to_string(rng() % static_cast<unsigned>(made + 1));
      const int op = static_cast<int>(rng() % 10);
      if (op < 4) {
        json f = {{"type", kinds[rng() % 5]},
                  {"stem", std::string(words[rng() % 5]) + " " + words[rng() % 5]},
                  {"tags", {tags[rng() % 4]}},
                  {"flagged", rng() % 4 == 0}};
        if (rng() % 4 == 0) f["report"] = "Typo";
        const char* banks[] = {"c", "v", "o", "x", "gone"};
        question(op == 0 ? "r" + std::to_string(made++) : id, banks[rng() % 5], static_cast<int64_t>(rng() % 6), f);
      } else if (op < 6) {
        answered(id, rng() % 2 == 0);
      } else if (op < 7) {
        store_remove(app_.store, rng() % 2 ? "questions" : "qstate", id);
      } else if (op < 8) {
        const char* b[] = {"c", "v", "o", "x"};
        bank(b[rng() % 4], bank_names[rng() % 5]);
      } else if (op < 9) {
        store_remove(app_.store, "banks", rng() % 2 ? "x" : "v");
      } else {
        put(app_.store, "cards", "c1", {{"front", words[rng() % 5]}});
      }
    }
    if (rng() % 3 == 0) at = rng() % std::size(filters);  // else the same filter over a changed Store
    const Filter& f = filters[at];
    st_.bank_id = f.bank;
    st_.browse_search = f.search;
    st_.browse_kind = f.kind;
    st_.browse_status = f.status;
    st_.browse_topic = f.topic;
    if (round % 3 == 0) {
      quizui_browse_refresh(app_.store, st_);  // asked, maybe not landed: the next changes come on top
      continue;
    }
    EXPECT_EQ(shown(), plain()) << "round " << round << ": " << f.bank << "|" << f.search << "|" << f.kind << "|"
                                << f.status << "|" << f.topic;
  }
}

// While a new list is made the last one stays, with a quiet mark in the
// search field once the wait passes a moment; a page just opened on another
// bank shows neither the old rows nor the empty card meanwhile.
TEST_F(Browser, KeepsTheLastListWhileANewOneIsMade) {
  bank("b", "Bank");
  bank("e", "Empty");
  question("q1", "b", 1, {{"stem", "Alpha"}});
  question("q2", "b", 2, {{"stem", "Beta"}});
  st_.bank_id = "b";
  draw();
  std::promise<void> gate;
  hold_worker(gate.get_future().share());
  st_.browse_work.key.clear();  // a newer ask than the list on show
  st_.browse_busy_since = -1;
  rtl_install_hooks();
  auto drawn_now = [&](const std::string& text) {
    frame([&] { quizui_question_browser(app_, st_); }, 880);
    rtl_find_text("=" + text);
    frame([&] { quizui_question_browser(app_, st_); }, 880);
    return rtl_found_text(nullptr);
  };
  ASSERT_TRUE(quizui_browse_busy(st_));
  EXPECT_FALSE(drawn_now("Searching…"));  // not at once
  app_.app_time += 1;
  EXPECT_TRUE(drawn_now("Searching…"));
  EXPECT_TRUE(drawn_now("Alpha"));
  EXPECT_EQ(st_.browse_ids, (Strings{"q1", "q2"}));

  st_.bank_id = "e";
  st_.browse_key.assign(1, '\x01');
  EXPECT_FALSE(drawn_now("Alpha"));
  EXPECT_FALSE(drawn_now("No questions"));
  EXPECT_TRUE(drawn_now("Searching…"));
  gate.set_value();
  quizui_browse_wait(app_.store, st_);
  EXPECT_TRUE(drawn_now("No questions"));
  EXPECT_FALSE(drawn_now("Searching…"));
}

TEST_F(Browser, TagWordsAddAndRemove) {
  bank("b", "Bank");
  question("a", "b", 1, {{"tags", {"draft", "exam"}}});
  question("b", "b", 2, {{"tags", {"draft", "draft", "other"}}});
  question("c", "b", 3);
  quizui_browse_tag(app_.store, {"a", "b", "c"}, "exam -draft, cardio");
  EXPECT_EQ(tags_of("a"), (Strings{"exam", "cardio"}));
  EXPECT_EQ(tags_of("b"), (Strings{"other", "exam", "cardio"}));
  EXPECT_EQ(tags_of("c"), (Strings{"exam", "cardio"}));
  quizui_browse_tag(app_.store, {"a"}, "- -exam");  // a lone "-" removes nothing
  EXPECT_EQ(tags_of("a"), Strings{"cardio"});
}

TEST_F(Browser, FlagCardsAndDeleteSkipQuestionsGone) {
  bank("b", "Bank");
  for (const char* id : {"a", "b", "c"}) question(id, "b", 1, {{"options", {"x", "y"}}});
  store_get(app_.store, "questions", "b")->operator[]("flagged") = true;
  const Strings ids = {"a", "b", "c", "gone"};
  quizui_browse_flag(app_.store, ids);
  for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(json_get_bool(record(id), "flagged", false)) << id;
  quizui_browse_flag(app_.store, ids);
  for (const char* id : {"a", "b", "c"}) EXPECT_FALSE(json_get_bool(record(id), "flagged", true)) << id;

  ASSERT_EQ(quizui_browse_cards(app_.store, {"a"}, app_.today), 1);
  EXPECT_EQ(quizui_browse_cards(app_.store, ids, app_.today), 3);  // "a" carded before
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 3);

  answered("a", false);
  answered("c", true);
  quizui_browse_delete(app_.store, {"a", "gone"});
  EXPECT_EQ(store_get(app_.store, "questions", "a"), nullptr);
  EXPECT_EQ(store_get(app_.store, "qstate", "a"), nullptr);
  EXPECT_TRUE(store_was_deleted(app_.store, "qstate", "a"));
  EXPECT_NE(store_get(app_.store, "qstate", "c"), nullptr);
}

// The bulk bar driven as a student would: tick rows, Flag, Tag, Move to a
// bank (cases go along), Flashcards, Export, Delete with its confirmation.
TEST_F(Browser, BulkBarOnTickedRows) {
  bank("b", "Bank");
  bank("t", "Target");
  put(app_.store, "cases", "k1", {{"bank_id", "b"}, {"title", "Case"}, {"text", "A man of 60 ..."}});
  put(app_.store, "cases", "k2", {{"bank_id", "b"}, {"title", "Shared"}, {"text", "A child of 6 ..."}});
  question("q1", "b", 1, {{"case_id", "k1"}, {"options", {"x", "y"}}});
  question("q2", "b", 2, {{"case_id", "k2"}, {"options", {"x", "y"}}});
  question("q3", "b", 3, {{"case_id", "k2"}, {"options", {"x", "y"}}});
  st_.bank_id = "b";
  draw();
  EXPECT_EQ(st_.browse_ids, (Strings{"q1", "q2", "q3"}));
  tick("q1");
  tick("q2");
  tick("q3");
  tick("q3");
  ASSERT_EQ(st_.browse_selected, (std::set<std::string>{"q1", "q2"}));

  bulk(Icon::flag, "Flag");
  EXPECT_TRUE(json_get_bool(record("q1"), "flagged", false));
  EXPECT_TRUE(json_get_bool(record("q2"), "flagged", false));
  EXPECT_FALSE(json_get_bool(record("q3"), "flagged", false));

  bulk(Icon::tags, "Tag");
  ImGui::GetIO().AddInputCharactersUTF8("exam -draft, cardio");
  in_popup("Apply");
  EXPECT_EQ(tags_of("q1"), (Strings{"exam", "cardio"}));
  EXPECT_EQ(tags_of("q3"), Strings{});
  EXPECT_EQ(st_.browse_tag_text, "");

  bulk(Icon::cards, "Flashcards");
  ASSERT_FALSE(app_.toasts.items.empty());
  EXPECT_EQ(app_.toasts.items.back().text, "2 flashcards in the deck \"Quiz mistakes\".");

  bulk(Icon::export_file, "Export");
  EXPECT_EQ(st_.page, kQuizExport);
  EXPECT_EQ(st_.export_question_ids, (Strings{"q1", "q2"}));
  EXPECT_EQ(st_.export_return_page, kQuizBrowser);
  st_.page = kQuizBrowser;

  // Move: q1's case goes along; q2's case is still read by q3, so q2 gets a copy.
  bulk(Icon::move_cards, "Move");
  st_.browse_move_target = "t";
  in_popup("Move");
  EXPECT_EQ(json_get_string(record("q1"), "bank_id"), "t");
  EXPECT_EQ(json_get_string(record("q2"), "bank_id"), "t");
  EXPECT_TRUE(st_.browse_selected.empty());  // they left the bank's list
  quiz_bank_delete(app_.store, "b");
  for (const char* id : {"q1", "q2"}) {
    const json* c = store_get(app_.store, "cases", json_get_string(record(id), "case_id"));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(json_get_string(*c, "bank_id"), "t");
  }
  EXPECT_EQ(json_get_string(*store_get(app_.store, "cases", json_get_string(record("q1"), "case_id")), "text"),
            "A man of 60 ...");
  EXPECT_EQ(json_get_string(*store_get(app_.store, "cases", json_get_string(record("q2"), "case_id")), "text"),
            "A child of 6 ...");

  // Delete asks first, then takes the questions and their schedules.
  st_.bank_id = "t";
  answered("q1", false);
  draw();
  tick("q1");
  bulk(Icon::delete_item, "Delete");
  EXPECT_NE(store_get(app_.store, "questions", "q1"), nullptr);
  draw();
  ImGuiWindow* confirm = ImGui::FindWindowByName("bulk_del");
  ASSERT_NE(confirm, nullptr);
  activate(ImHashStr("Delete", 0, confirm->ID));
  EXPECT_EQ(store_get(app_.store, "questions", "q1"), nullptr);
  EXPECT_EQ(store_get(app_.store, "qstate", "q1"), nullptr);
  EXPECT_NE(store_get(app_.store, "questions", "q2"), nullptr);
  EXPECT_TRUE(st_.browse_selected.empty());
  EXPECT_EQ(st_.browse_ids, Strings{"q2"});
}

TEST_F(Browser, RowOpensTheEditorAndBackReturns) {
  bank("b", "Bank");
  bank("s", "Bank::Sub");
  question("q1", "s", 1, {{"options", {"x", "y"}}});
  st_.bank_id = "b";
  draw();
  activate(row_item("q1", "##open"));
  EXPECT_EQ(st_.page, kQuizEditor);
  EXPECT_EQ(st_.editor_question.id, "q1");
  EXPECT_EQ(st_.editor_question.bank_id, "s");
  EXPECT_EQ(st_.editor_return_page, kQuizBrowser);

  st_.page = kQuizBrowser;
  st_.browse_return_page = kQuizBankList;
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
  draw();
  ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
  EXPECT_EQ(st_.page, kQuizBankList);
}

TEST_F(Browser, EmptyStateByTheSearchAndTheBank) {
  bank("b", "Bank");
  question("q1", "b", 1);
  struct Case {
    const char* bank;
    const char* search;
    int32_t status;
    const char* message;
    bool add;
  };
  for (const Case& c : {Case{"b", "", 2, "Add a question, import a file or let the AI write some.", true},
                        {"b", "zebra", 0, "Nothing matches.", true},
                        {"", "zebra", 0, "Nothing matches.", false},
                        {"", "", 3, "Add a question, import a file or let the AI write some.", false}}) {
    st_.bank_id = c.bank;
    st_.browse_search = c.search;
    st_.browse_status = c.status;
    const std::string other = c.message == std::string("Nothing matches.")
                                  ? "Add a question, import a file or let the AI write some."
                                  : "Nothing matches.";
    EXPECT_TRUE(drawn("No questions")) << c.bank << c.search;
    EXPECT_TRUE(drawn(c.message)) << c.bank << c.search;
    EXPECT_FALSE(drawn(other)) << c.bank << c.search;
    EXPECT_EQ(drawn("Add a question"), c.add) << c.bank << c.search;
  }
  st_.bank_id = "b";
  st_.browse_status = 2;
  st_.browse_search.clear();
  draw();
  draw();
  const ImGuiWindow* card = window_named("w/none_");
  ASSERT_NE(card, nullptr);
  activate(ImHashStr("Add a question", 0, card->ID));
  EXPECT_EQ(st_.page, kQuizEditor);
  EXPECT_EQ(st_.editor_question.id, "");
  EXPECT_EQ(st_.editor_question.bank_id, "b");
  EXPECT_EQ(st_.editor_return_page, kQuizBrowser);
}

// Every text the page draws has its Arabic entry: the table with every
// status, the bulk bar with its popups and confirmation, the empty card.
TEST_F(Browser, EveryTextHasAnArabicEntry) {
  bank("b", "Bank");
  question("q1", "b", 1, {{"report", "Typo"}, {"tags", {"t1"}}});
  question("q2", "b", 2, {{"flagged", true}});
  question("q3", "b", 3);
  question("q4", "b", 4);
  answered("q3", true);
  answered("q4", false);
  st_.bank_id = "b";
  draw();
  st_.browse_selected = {"q1"};
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();
  draw();
  bulk(Icon::move_cards, "Move");
  draw();
  ImGui::ClosePopupsOverWindow(nullptr, false);
  bulk(Icon::tags, "Tag");
  draw();
  ImGui::ClosePopupsOverWindow(nullptr, false);
  bulk(Icon::delete_item, "Delete");
  draw();
  ImGui::ClosePopupsOverWindow(nullptr, false);
  bulk(Icon::cards, "Flashcards");
  ImGui::NewFrame();  // the notice, drawn in a frame of its own
  toasts_draw(app_.toasts, app_.app_time);
  ImGui::Render();
  draw();
  st_.browse_search = "zebra";
  draw();
  draw();
  std::promise<void> gate;  // the "searching" mark
  hold_worker(gate.get_future().share());
  st_.browse_work.key.clear();
  st_.browse_busy_since = app_.app_time;
  app_.app_time += 1;
  frame([&] { quizui_question_browser(app_, st_); }, 880);
  gate.set_value();
  ui_set_narrow(true);
  st_.browse_search.clear();
  draw();
  draw();
  Strings misses;
  for (const std::string& m : tr_take_misses())
    if (!std::regex_match(m, std::regex("Stem q[0-9]|Bank|t1|Debug|Typo"))) misses.push_back(m);
  EXPECT_EQ(misses, Strings{});
}

// A large bank: a frame draws only the rows in view and lists nothing again.
TEST_F(Browser, LargeBankFrameIsCheap) {
  bank("b", "Bank");
  for (int i = 0; i < 2000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "h%04d", i);
    question(id, "b", i, {{"options", {"x", "y"}}, {"tags", {"t" + std::to_string(i % 40)}}});
  }
  st_.bank_id = "b";
  draw();
  ASSERT_EQ(st_.browse_ids.size(), 2000u);
  const int64_t built = st_.browse_generation;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) draw();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10;
  EXPECT_EQ(st_.browse_generation, built);
  EXPECT_LT(ms, 3.0 * kTimeScale);
  EXPECT_TRUE(drawn("Stem h0000"));
  EXPECT_FALSE(drawn("Stem h1000"));
}

}  // namespace
