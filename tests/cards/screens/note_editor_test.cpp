// The add-cards editor: its plain parts (gap button, stored fields,
// refusals, toasts, the check key, the event payload, the type list), adding
// a run of notes, editing one whose cards move and change, the refusals by
// Ctrl+Enter, the duplicate warning, the preview's card index, and every
// drawn text in Arabic.
#include "cards/screens/note_editor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "cards/decks.h"
#include "cards/notes/cardgen.h"
#include "cards/plugins.h"
#include "cards/plugins_menu.h"
#include "ui/rtl_hooks.h"

#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

using Strings = std::vector<std::string>;

TEST(NoteEditorParts, GapButton) {
  struct Case {
    const char* text;
    int32_t n;
    const char* after;
  };
  const Case cases[] = {
      {"", 1, "{{c1::}}"},
      {"The heart", 1, "The heart {{c1::}}"},
      {"The {{c1::heart}} ", 2, "The {{c1::heart}} {{c2::}}"},
      {"{{c1::a}} and {{c3::b}}", 4, "{{c1::a}} and {{c3::b}} {{c4::}}"},
      {"{{c1::broken", 1, "{{c1::broken {{c1::}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    EXPECT_EQ(cardimport_editor_next_gap(text), c.n);
    cardimport_editor_append_gap(text, c.n);
    EXPECT_EQ(text, c.after);
  }
}

TEST(NoteEditorParts, FieldsRefusalsToastsKeyAndPayload) {
  Store s;
  const NoteType basic = notetype_by_id(s, "nt-basic");
  const NoteType cloze = notetype_by_id(s, "nt-cloze");
  // Blank fields and fields of no field of the type are left out; texts stay as typed.
  EXPECT_EQ(cardimport_editor_stored_fields(basic, {{"Front", " Heart "}, {"Back", " \t\n"}, {"Text", "x"}}),
            (FieldMap{{"Front", " Heart "}}));

  EXPECT_EQ(cardimport_editor_refusal(basic, true, false), "Choose a deck first (or make one on the Flashcards page).");
  EXPECT_EQ(cardimport_editor_refusal(cloze, false, true), "There's no {{c1::...}} gap in the text - nothing to ask.");
  EXPECT_EQ(cardimport_editor_refusal(basic, false, true), "That makes no card: the question side would be empty.");
  EXPECT_EQ(cardimport_editor_refusal(basic, true, true), "");

  EXPECT_EQ(cardimport_editor_saved_toast(0), "Saved.");
  EXPECT_EQ(cardimport_editor_saved_toast(2), "Saved. 2 new card(s).");
  EXPECT_EQ(cardimport_editor_saved_toast(uint64_t{3} << 32), "Saved. 3 card(s) no longer needed were removed.");
  EXPECT_EQ(cardimport_editor_saved_toast(1 | (uint64_t{1} << 32)),
            "Saved. 1 new card(s). 1 card(s) no longer needed were removed.");
  EXPECT_EQ(cardimport_editor_added_toast(1), "Added");
  EXPECT_EQ(cardimport_editor_added_toast(0), "Added");
  EXPECT_EQ(cardimport_editor_added_toast(2), "Added (2 cards)");

  EXPECT_EQ(cardimport_editor_key("nt-basic", {{"Front", "f"}, {"Back", "b"}}), "nt-basic\x1f" "Back\x1e" "b\x1f" "Front\x1e" "f");
  EXPECT_EQ(cardimport_editor_key("nt-basic", {}), "nt-basic");

  const json payload = cardimport_editor_payload("n1", "Basic", {{"Front", "Q"}}, {"bio", "exam"}, "Bio");
  EXPECT_EQ(payload, json::parse(R"({"note": {"id": "n1", "type": "Basic", "fields": {"Front": "Q"},
                                              "tags": ["bio", "exam"], "deck": "Bio"}})"));
}

// A stored type named like a built-in, and one sorted before them all: the
// built-ins come first in their fixed order.
TEST(NoteEditorParts, TypeListAndNotes) {
  Store s;
  for (const char* name : {"Basic", "Anatomy terms"}) {
    NoteType own = notetype_by_id(s, "nt-basic");
    own.id.clear();
    own.name = name;
    notetype_save(s, own);
  }
  Strings names, notes;
  for (const NoteType& t : cardimport_editor_types(notetype_list(s))) {
    names.push_back(t.name + (t.id.starts_with("nt-") ? "" : " (own)"));
    notes.push_back(cardimport_editor_type_note(t));
  }
  EXPECT_EQ(names, (Strings{"Basic", "Basic (and reversed card)", "Basic (optional reversed card)",
                            "Basic (type in the answer)", "Cloze", "Anatomy terms (own)", "Basic (own)"}));
  EXPECT_EQ(notes, (Strings{"one card: front -> back", "two cards: front -> back and back -> front",
                            "the reverse card only when you tick it", "you type the answer",
                            "fill in the gaps: {{c1::word}} hides a word", "your own card type", "your own card type"}));
}

class NoteEditor : public Gui {
 protected:
  App app_;
  CardsScreenState st_;
  void SetUp() override {
    Gui::SetUp();
    app_.read_only = true;
    app_.today = 20000;
    deck("bio", "Bio");
  }
  void deck(const char* id, const char* name) {
    json d = {{"id", id}, {"name", name}};
    store_put(app_.store, "decks", d);
  }
  void draw(bool ctrl_enter = false) {
    ImGuiIO& io = ImGui::GetIO();
    if (ctrl_enter) {
      io.AddKeyEvent(ImGuiMod_Ctrl, true);
      io.AddKeyEvent(ImGuiKey_Enter, true);
    }
    frame([&] { cards_draw(app_, st_); }, 880);
    if (ctrl_enter) {
      io.AddKeyEvent(ImGuiKey_Enter, false);
      io.AddKeyEvent(ImGuiMod_Ctrl, false);
    }
    frame([&] { cards_draw(app_, st_); }, 880);
  }
  // The fields as typed are set by the test: no field holds its own copy.
  void release() {
    ImGui::ClearActiveID();
    st_.ne_focus_first = false;
  }
  std::string last_toast() const { return app_.toasts.items.empty() ? "" : app_.toasts.items.back().text; }
  Strings card_decks(const std::string& note_id) {
    Strings out;
    for (const json* c : note_cards(app_.store, note_id))
      out.push_back(json_get_string(*c, "id") + " " + json_get_string(*c, "deck_id"));
    return out;
  }
};

TEST_F(NoteEditor, AddsARunOfNotesAndSendsEachToPlugins) {
  std::mutex mutex;
  std::vector<json> sent;
  PluginListener recorder{"recorder", {"note_added"}, true, {}, {}};
  recorder.handler = [&](const PluginCall& call) {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(call.payload);
    return json::array();
  };
  plugin_register(plugin_registry(app_), recorder);

  st_.ne_tags_text = "cardio exam";
  cards_open_add_note(app_, st_, "gone", kCardsDeckPage);  // not live: the first deck
  EXPECT_EQ(st_.page, kCardsNoteEditor);
  EXPECT_EQ(st_.ne_deck_id, "bio");
  EXPECT_EQ(st_.ne_type_id, "nt-basic");
  EXPECT_TRUE(st_.ne_focus_first);
  draw();
  EXPECT_FALSE(st_.ne_focus_first);
  EXPECT_NE(ImGui::GetActiveID(), 0u);  // the first field has the keyboard
  release();

  st_.ne_fields = {{"Front", "What pumps blood?"}, {"Back", "The heart"}};
  draw(true);
  const Strings notes = [&] {
    Strings ids;
    for (const json* n : store_list(app_.store, "cardnotes")) ids.push_back(json_get_string(*n, "id"));
    return ids;
  }();
  ASSERT_EQ(notes.size(), 1u);
  const json* note = store_get(app_.store, "cardnotes", notes[0]);
  EXPECT_EQ(json_get_string(*note, "type"), "nt-basic");
  EXPECT_EQ(note_tags(*note), (Strings{"cardio", "exam"}));
  EXPECT_EQ(card_decks(notes[0]), (Strings{"c" + notes[0] + "-0 bio"}));
  EXPECT_EQ(last_toast(), "Added");
  EXPECT_EQ(st_.ne_added, 1);
  EXPECT_TRUE(st_.ne_fields.empty() || st_.ne_fields["Front"].empty());
  EXPECT_EQ(st_.ne_tags_text, "cardio exam");
  EXPECT_EQ(st_.page, kCardsNoteEditor);

  // A reversed note; the type and the deck stay for the next one.
  st_.ne_type_id = "nt-basic-reversed";
  st_.ne_fields = {{"Front", "Aorta"}, {"Back", "The main artery"}};
  EXPECT_FALSE(cardimport_editor_press(app_, st_, notetype_by_id(app_.store, st_.ne_type_id), true));
  EXPECT_EQ(last_toast(), "Added (2 cards)");
  EXPECT_EQ(st_.ne_added, 3);
  EXPECT_EQ(st_.ne_type_id, "nt-basic-reversed");
  EXPECT_EQ(st_.ne_deck_id, "bio");

  plugin_wait_all(plugin_registry(app_));
  ASSERT_EQ(sent.size(), 2u);
  // Listeners run in the background: the events may arrive in either order.
  if (sent[0]["note"]["id"] != notes[0]) std::swap(sent[0], sent[1]);
  const json& first = sent[0]["note"];
  EXPECT_EQ(first["id"], notes[0]);
  EXPECT_EQ(first["type"], "Basic");
  EXPECT_EQ(first["fields"], json::parse(R"({"Front": "What pumps blood?", "Back": "The heart"})"));
  EXPECT_EQ(first["tags"], json::parse(R"(["cardio", "exam"])"));
  EXPECT_EQ(first["deck"], "Bio");
  EXPECT_EQ(sent[1]["note"]["type"], "Basic (and reversed card)");

  // Opened again: the count, the error line and the fields start over; a
  // type still stored is kept.
  st_.ne_error = "x";
  notetype_list(app_.store);  // the built-ins stored
  cards_open_add_note(app_, st_, "bio", kCardsDeckList);
  EXPECT_EQ(st_.ne_added, 0);
  EXPECT_EQ(st_.ne_error, "");
  EXPECT_EQ(st_.ne_type_id, "nt-basic-reversed");
  EXPECT_EQ(st_.ne_return_page, kCardsDeckList);
  // Done (Escape once the field lets go of it) leaves for the return page.
  draw();
  for (int i = 0; i < 2; ++i) {
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    draw();
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    draw();
  }
  EXPECT_EQ(st_.page, kCardsDeckList);
}

TEST_F(NoteEditor, CtrlEnterRefusesWithItsReasonAndStoresNothing) {
  cards_open_add_note(app_, st_, "bio", kCardsDeckPage);
  release();
  st_.ne_fields = {{"Front", "   "}, {"Back", "only a back"}};
  draw(true);
  EXPECT_EQ(st_.ne_error, "That makes no card: the question side would be empty.");

  st_.ne_type_id = "nt-cloze";
  st_.ne_fields = {{"Text", "No gap here"}};
  draw(true);
  EXPECT_EQ(st_.ne_error, "There's no {{c1::...}} gap in the text - nothing to ask.");

  st_.ne_deck_id.clear();
  st_.ne_fields = {{"Text", "The {{c1::heart}} pumps"}};
  draw(true);
  EXPECT_EQ(st_.ne_error, "Choose a deck first (or make one on the Flashcards page).");
  // A deck deleted meanwhile counts as none.
  deck("gone", "Gone");
  st_.ne_deck_id = "gone";
  store_remove(app_.store, "decks", "gone");
  draw(true);
  EXPECT_EQ(st_.ne_error, "Choose a deck first (or make one on the Flashcards page).");
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 0);
  EXPECT_TRUE(app_.toasts.items.empty());

  // Only blanks in the reverse field leave the box unticked and make no reverse card.
  st_.ne_deck_id = "bio";
  st_.ne_type_id = "nt-basic-optional-reversed";
  st_.ne_fields = {{"Front", "Q"}, {"Back", "A"}, {"Add Reverse", "  "}};
  draw(true);
  EXPECT_EQ(st_.ne_error, "");
  EXPECT_EQ(last_toast(), "Added");
}

TEST_F(NoteEditor, DuplicateWarningFollowsTheStore) {
  const std::string id =
      json_get_string(note_add(app_.store, "bio", "nt-basic", {{"Front", "Heart"}}, {}, 20000, json::object()), "id");
  cards_open_add_note(app_, st_, "bio", kCardsDeckPage);
  release();
  st_.ne_fields = {{"Front", " <b>heart</b>"}, {"Back", "x"}};
  EXPECT_TRUE(cardimport_editor_duplicate(app_.store, st_, "nt-basic"));
  EXPECT_FALSE(cardimport_editor_duplicate(app_.store, st_, "nt-basic-reversed"));
  EXPECT_TRUE(cardimport_editor_duplicate(app_.store, st_, "nt-basic"));
  note_delete(app_.store, id);
  EXPECT_FALSE(cardimport_editor_duplicate(app_.store, st_, "nt-basic"));
  // A duplicate is only a warning.
  note_add(app_.store, "bio", "nt-basic", {{"Front", "heart"}}, {}, 20000, json::object());
  draw(true);
  EXPECT_EQ(st_.ne_dup_note.empty(), false);
  EXPECT_EQ(last_toast(), "Added");
  EXPECT_EQ(store_count(app_.store, "cardnotes"), 2);
}

// A cloze note with its two cards in two decks: saved with a third deck
// and its second gap renumbered, all its cards are in the third deck, the
// card of the old gap is gone and the new gap has one.
TEST_F(NoteEditor, EditsANoteMovingAndChangingItsCards) {
  deck("chem", "Chem");
  deck("phys", "Phys");
  const std::string id = json_get_string(
      note_add(app_.store, "bio", "nt-cloze", {{"Text", "{{c1::Na}} and {{c2::Cl}}"}}, {"salt"}, 20000, json::object()),
      "id");
  deck_move_cards(app_.store, {"c" + id + "-2"}, "chem");
  cards_edit_note(st_, id, kCardsBrowser);
  draw();
  release();
  EXPECT_EQ(st_.ne_type_id, "nt-cloze");
  EXPECT_EQ(st_.ne_fields, (FieldMap{{"Back Extra", ""}, {"Text", "{{c1::Na}} and {{c2::Cl}}"}}));
  EXPECT_EQ(st_.ne_tags_text, "salt");
  EXPECT_EQ(st_.ne_deck_id, "bio");

  st_.ne_fields["Text"] = "{{c1::Na}} and {{c3::Cl}}";
  st_.ne_deck_id = "phys";
  st_.ne_tags_text = "salt, ions";
  draw(true);
  EXPECT_EQ(last_toast(), "Saved. 1 new card(s). 1 card(s) no longer needed were removed.");
  EXPECT_EQ(st_.page, kCardsBrowser);
  EXPECT_EQ(card_decks(id), (Strings{"c" + id + "-1 phys", "c" + id + "-3 phys"}));
  EXPECT_EQ(note_tags(*store_get(app_.store, "cardnotes", id)), (Strings{"ions", "salt"}));

  // Nothing changed: "Saved." alone.
  cards_edit_note(st_, id, kCardsBrowser);
  draw();
  draw(true);
  EXPECT_EQ(last_toast(), "Saved.");

  // Deleted elsewhere while open: a toast and back.
  st_.deck_id = "bio";
  cards_edit_note(st_, id, kCardsDeckPage);
  draw();
  note_delete(app_.store, id);
  draw();
  EXPECT_EQ(last_toast(), "That note was deleted.");
  EXPECT_EQ(st_.page, kCardsDeckPage);
}

TEST_F(NoteEditor, PreviewIndexStaysOnACardOfTheNote) {
  cards_open_add_note(app_, st_, "bio", kCardsDeckPage);
  st_.ne_type_id = "nt-basic-reversed";
  st_.ne_fields = {{"Front", "Q"}, {"Back", "A"}};
  st_.ne_preview = 3;
  draw();
  EXPECT_EQ(st_.ne_preview, 1);
}

// The page in Arabic, wide and narrow: adding each built-in type, a
// duplicate, an error line, editing; the type notes and the toasts too.
TEST_F(NoteEditor, EveryTextHasItsArabicEntry) {
  note_add(app_.store, "bio", "nt-basic", {{"Front", "Q1"}, {"Back", "A1"}}, {}, 20000, json::object());
  const std::string edited =
      json_get_string(note_add(app_.store, "bio", "nt-basic-typein", {{"Front", "Q2"}, {"Back", "A2"}}, {}, 20000,
                               json::object()),
                      "id");
  rtl_install_hooks();
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    cards_open_add_note(app_, st_, "bio", kCardsDeckPage);
    draw();
    release();
    for (const NoteType& t : notetype_builtins()) {
      st_.ne_type_id = t.id;
      st_.ne_fields.clear();
      draw();
      st_.ne_fields = {{"Front", "Q1"}, {"Back", "A1"}, {"Text", "The {{c1::heart}} {{c2::pumps}}"},
                       {"Add Reverse", "y"}};
      draw();
    }
    st_.ne_added = 2;
    st_.ne_error = "Choose a deck first (or make one on the Flashcards page).";
    draw();
    st_.ne_error.clear();
    for (const char* e : {"There's no {{c1::...}} gap in the text - nothing to ask.",
                          "That makes no card: the question side would be empty."}) {
      st_.ne_error = e;
      draw();
    }
    cards_edit_note(st_, edited, kCardsBrowser);
    draw();
    draw();
  }
  ui_set_narrow(false);
  Strings left = tr_misses_except({"Q1", "A1", "Q2", "A2", "The", "heart", "pumps", "Bio", "Debug"});
  EXPECT_EQ(left, Strings{});
  for (const NoteType& t : notetype_builtins()) EXPECT_NE(tr_string(cardimport_editor_type_note(t)), cardimport_editor_type_note(t));
  NoteType own;
  EXPECT_NE(tr_string(cardimport_editor_type_note(own)), cardimport_editor_type_note(own));
  for (const std::string& toast : {cardimport_editor_saved_toast(1 | (uint64_t{2} << 32)),
                                   cardimport_editor_saved_toast(1), cardimport_editor_saved_toast(uint64_t{1} << 32),
                                   cardimport_editor_saved_toast(0), cardimport_editor_added_toast(3),
                                   std::string("Note deleted"), std::string("That note was deleted.")})
    EXPECT_NE(tr_string(toast), toast);
  tr_watch_misses(false);
}

}  // namespace
