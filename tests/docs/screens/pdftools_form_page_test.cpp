// The form panel: field labels, radio groups, the reading of the fields on a
// thread of its own, and the panel drawn headless (one label per radio
// group, push buttons left out, a text field taking the reader to its page,
// choice previews, "Sign here", the owner's refusal of saving).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/app.h"
#include "docs/screens/docs_state.h"
#include "docs/screens/pdftools_form_model.h"
#include "docs/screens/pdftools.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"
#include "ui/translate.h"

#include "support/screen_fixture.h"
#include "support/test_support.h"
#include "support/ui_fixture.h"

namespace {

// Sets just what the tests vary; read_only, options, selected and the rest keep the struct's
// defaults until a test changes them. page counts from 0 while the panel shows it from 1, so a
// field made with 4 appears under "Page 5".
PdfFormField field(const std::string& kind, const std::string& name, int32_t page = 0,
                   const std::string& export_value = "") {
  PdfFormField f;
  f.kind = kind;
  f.name = name;
  f.page = page;
  f.export_value = export_value;
  return f;
}

// The label is what follows the last dot, so "form.page1.grade" gives "grade" and "a..b" gives
// "b". When nothing follows that dot ("ends.", ".") the whole name stays, and an empty name
// becomes "(a field)". The Arabic pair shows the split leaves multi-byte letters whole.
TEST(FormModel, Labels) {
  const std::pair<const char*, const char*> cases[] = {
      {"student.name", "name"},  {"form.page1.grade", "grade"}, {"email", "email"}, {"ends.", "ends."},
      {".", "."},                {"", "(a field)"},             {".hidden", "hidden"}, {"a..b", "b"},
      {"\xd8\xa7\xd9\x84.\xd8\xa7\xd8\xb3\xd9\x85", "\xd8\xa7\xd8\xb3\xd9\x85"},
  };
  for (const auto& [name, label] : cases) {
    // A named string that lives until the comparison is over, so a label pointing into the name
    // would still be valid there.
    const std::string full = name;
    EXPECT_STREQ(form_field_label(full), label) << name;
  }
}

// Indexes 0, 2 and 4 are the buttons of "grade", 3 is a group of its own, and 1 is a text field
// that shares the name "grade". Only the first button of a name starts a group. Choosing index 4
// clears 0 and 2 and leaves 1 and 3 on, which gives {false, true, false, true, true}.
TEST(FormModel, ARadioGroupIsOneNameAndOneButtonOn) {
  std::vector<PdfFormField> fields = {field("radio", "grade", 0, "A"), field("text", "grade"),
                                      field("radio", "grade", 0, "B"), field("radio", "other", 0, "X"),
                                      field("radio", "grade", 0, "C")};
  fields[0].checked = fields[3].checked = true;
  fields[1].checked = true;  // not a radio button: never touched
  EXPECT_TRUE(form_radio_starts_group(fields, 0));
  EXPECT_FALSE(form_radio_starts_group(fields, 2));
  EXPECT_TRUE(form_radio_starts_group(fields, 3));
  EXPECT_FALSE(form_radio_starts_group(fields, 4));
  form_radio_choose(fields, 4);
  std::vector<bool> on;
  for (const PdfFormField& f : fields) on.push_back(f.checked);
  EXPECT_EQ(on, (std::vector<bool>{false, true, false, true, true}));
  form_radio_choose(fields, 9);  // out of range: nothing
  EXPECT_TRUE(fields[4].checked);
}

// Draws the form panel over a state made by hand that looks like an open PDF of eight pages. The
// helpers that look for a text draw a frame of their own, so each check also moves the panel on by
// one frame.
class FormPanel : public ScreenFixture<DocsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    ImGui::GetIO().DisplaySize = ImVec2(900, 1600);
    rtl_install_hooks();
    st_.entry.id = "0123456789abcdef";
    st_.doc_open = true;
    // No engine runs here, so this number stands for no real document and reading the fields
    // yields none.
    st_.pdf_doc = 3;
    st_.doc.name = "Form.pdf";
    // Eight pages keep the indexes used below, the highest being 6, inside the document.
    st_.pdf_pages.pages.assign(8, PdfPageSize{});
    st_.panel = 5;
  }
  void draw() {
    frame([&] { pdftools_form_page(app_, st_); }, 500);
  }
  // Marks the fields as loaded before the frame is drawn; without that the panel would start its
  // own reading job, as the first test shows.
  void show(std::vector<PdfFormField> fields) {
    st_.form_fields = std::move(fields);
    st_.form_loaded = true;
    draw();
  }
  // The centre of the drawn text's first showing (none when not drawn).
  std::vector<ImVec2> places(const std::string& text) {
    // The search has to be set before the frame and read after it, then emptied so that later
    // frames look for nothing. The result holds one place at most: size 1 means the text was
    // drawn, not that it was drawn only once, which is for count_drawn to tell.
    std::vector<ImVec2> out;
    rtl_find_text("=" + text);
    draw();
    ImVec2 at;
    if (rtl_found_text(&at)) out.push_back(at);
    rtl_find_text("");
    return out;
  }
  int count_drawn(const std::string& text) {
    // Capturing starts right before the frame, so only this frame's texts are counted. They are
    // compared whole: "exam.grade" wouldn't count as "grade".
    rtl_capture_frame_begin();
    draw();
    int n = 0;
    for (const CapturedText& t : rtl_captured_texts())
      if (t.text == text) ++n;
    return n;
  }
  bool drawn(const std::string& text) { return count_drawn(text) > 0; }
  void press(const std::string& text) {
    click_drawn_text(text, [&] { draw(); }, 0, false);
  }
};

TEST_F(FormPanel, ReadsTheFieldsOnItsOwnThreadOnce) {
  // One frame is enough to start the job: it sets form_loading, notes which entry the job belongs
  // to and leaves a valid future.
  draw();
  EXPECT_TRUE(st_.form_loading);
  EXPECT_EQ(st_.form_job_entry, "0123456789abcdef");
  ASSERT_TRUE(st_.form_job.valid());
  EXPECT_TRUE(drawn("Looking for its fields..."));
  ASSERT_EQ(st_.form_job.wait_for(std::chrono::seconds(10 * kTimeScale)), std::future_status::ready);
  // As the runner's poll takes it: no engine here, so no fields.
  st_.form_fields = st_.form_job.get();
  // Taking the result with get() leaves the future invalid. The last check relies on that: a valid
  // future after more frames would mean the panel had started a second reading.
  st_.form_loading = false;
  st_.form_loaded = true;
  EXPECT_TRUE(drawn("This PDF has no form fields to fill in. You can still sign it, or add notes."));
  EXPECT_FALSE(st_.form_loading);
  EXPECT_FALSE(st_.form_job.valid());  // not read again
}

TEST_F(FormPanel, ThreeRadioButtonsShowOneLabelOnOneLine) {
  show({field("radio", "exam.grade", 0, "A"), field("radio", "exam.grade", 0, "B"),
        field("radio", "exam.grade", 0, "C")});
  EXPECT_EQ(count_drawn("grade"), 1);
  EXPECT_EQ(count_drawn("Page 1"), 1);
  // Equal heights of the three options prove that they share one line.
  std::vector<float> ys;
  for (const char* option : {"A", "B", "C"}) {
    const std::vector<ImVec2> at = places(option);
    ASSERT_EQ(at.size(), 1u) << option;
    ys.push_back(at[0].y);
  }
  EXPECT_EQ(ys[0], ys[1]);
  EXPECT_EQ(ys[1], ys[2]);
  press("B");
  EXPECT_FALSE(st_.form_fields[0].checked);
  EXPECT_TRUE(st_.form_fields[1].checked);
  EXPECT_FALSE(st_.form_fields[2].checked);
  press("C");
  EXPECT_FALSE(st_.form_fields[1].checked);
  EXPECT_TRUE(st_.form_fields[2].checked);
}

TEST_F(FormPanel, PushButtonsOnlyShowNoFieldButTheSaving) {
  // The list isn't empty, so the "no form fields" message stays away although neither button gets
  // a row or a page heading.
  show({field("button", "Submit"), field("button", "form.Reset", 1)});
  EXPECT_FALSE(drawn("Submit"));
  EXPECT_FALSE(drawn("Reset"));
  EXPECT_FALSE(drawn("Page 1"));
  EXPECT_FALSE(drawn("This PDF has no form fields to fill in. You can still sign it, or add notes."));
  EXPECT_TRUE(drawn("Flatten (it can't be changed after)"));
  press("Flatten (it can't be changed after)");
  EXPECT_TRUE(st_.form_flatten);
  EXPECT_FALSE(places("Save the filled-in copy").empty());
}

TEST_F(FormPanel, ATextFieldTakesTheReaderToItsPage) {
  PdfFormField name = field("text", "student.name", 4);
  name.value = "Ali";
  PdfFormField notes = field("text", "notes", 6);
  notes.multi_line = true;
  notes.value = "Line one";
  show({field("checkbox", "agree", 0), name, notes});
  EXPECT_TRUE(drawn("Page 1"));
  EXPECT_TRUE(drawn("Page 5"));
  EXPECT_TRUE(drawn("Page 7"));
  EXPECT_EQ(st_.page, 0);
  // The click lands on the drawn value, which enters the text field; that moves the reader to the
  // field's page, index 4.
  press("Ali");
  EXPECT_EQ(st_.page, 4);
  EXPECT_EQ(st_.scroll_to_page, 4);
  press("Line one");
  EXPECT_EQ(st_.page, 6);
  // A read-only field can't be entered.
  st_.form_fields[1].read_only = true;
  press("Ali");
  // Entering the read-only field would have brought the reader back to page 4, so staying at 6
  // shows that the click did nothing.
  EXPECT_EQ(st_.page, 6);
  // A check box is bound to its field.
  press("agree");
  EXPECT_TRUE(st_.form_fields[0].checked);
}

TEST_F(FormPanel, ChoicesSignatureAndSaving) {
  PdfFormField list = field("combo", "course", 0);
  list.options = {"Anatomy", "Physiology"};
  PdfFormField sign = field("signature", "form.signed", 3);
  show({list, sign});
  // Nothing chosen: an empty preview until an entry is chosen.
  EXPECT_FALSE(drawn("Anatomy"));
  st_.form_fields[0].selected = 1;
  EXPECT_TRUE(drawn("Physiology"));
  // An index past the two options, as a damaged form might hold, gives an empty preview instead of
  // a read beyond the list.
  st_.form_fields[0].selected = 7;
  EXPECT_FALSE(drawn("Physiology"));

  EXPECT_TRUE(drawn("signed: a signature field"));
  // One press does two things: it asks for the signing dialog and takes the reader to the
  // signature's page.
  press("Sign here");
  EXPECT_TRUE(st_.sign_open_request);
  EXPECT_EQ(st_.page, 3);

  // Saving is allowed: no tooltip on the button.
  hover_drawn_text("Save the filled-in copy", [&] { draw(); }, false);
  EXPECT_FALSE(drawn(kPdfNotAllowed));
  // The owner's /P bits without filling in (bit 9) or notes (bit 6): the
  // button is greyed and says why.
  st_.pdf_pages.permissions = 0xFFFFFFFFu & ~(1u << 8) & ~(1u << 5);
  EXPECT_FALSE(pdf_permits(st_.pdf_pages.permissions, PdfRight::fill));
  hover_drawn_text("Save the filled-in copy", [&] { draw(); }, false);
  EXPECT_TRUE(drawn(kPdfNotAllowed));
}

TEST_F(FormPanel, EveryTextHasAnArabicEntry) {
  // Set before the first frame, so that the texts of all three states are watched: reading, a PDF
  // without fields, and one field of each kind that gets a row.
  tr_set_language("ar");
  tr_watch_misses(true);
  draw();  // reading
  ASSERT_EQ(st_.form_job.wait_for(std::chrono::seconds(10 * kTimeScale)), std::future_status::ready);
  st_.form_loading = false;
  show({});
  PdfFormField list = field("list", "course", 1);
  list.options = {"Anatomy"};
  show({field("text", "x.name"), field("radio", "grade", 0, ""), field("checkbox", "agree"), list,
        field("signature", "", 2)});
  // The names let through are the field names and the option, which come from the document and are
  // shown as they are.
  EXPECT_EQ(arabic_misses_except("Debug|name|grade|agree|course|Anatomy"), std::vector<std::string>{});
}

}  // namespace
