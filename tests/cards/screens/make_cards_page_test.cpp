// The "Make cards" chooser drawn headless (its choices, the deck the cards go
// into, a deck deleted elsewhere, Arabic) and reading a photo's text: what
// goes to a fake AI service for each kind of picture, what comes back, and a
// second photo, a failure and a stop.
#include "cards/screens/make_cards_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ai/fake_provider.h"
#include "core/base64.h"
#include "core/picture.h"
#include "ui/rtl_hooks.h"
#include "ui/rtl_select.h"

#include "support/screen_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// A 2 x 2 picture, 24 bits a pixel, rows bottom up, padded to 4 bytes.
std::string bmp_2x2() {
  // Appends the low n bytes of v, lowest byte first, the order a BMP header uses: le(s, 70, 4)
  // adds 46 00 00 00 in hex.
  auto le = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string s = "BM";
  // The whole file's size: a 14-byte file header and a 40-byte picture header make 54, and two
  // rows of 8 bytes add 16, so 70. The 54 alone, two fields on, is where the pixels start.
  le(s, 54 + 16, 4);
  le(s, 0, 4);
  le(s, 54, 4);
  le(s, 40, 4);
  le(s, 2, 4);
  le(s, 2, 4);
  le(s, 1, 2);
  le(s, 24, 2);
  // These six fields bring the picture header to its stated 40 bytes: 4 + 4 + 4 + 2 + 2 before
  // them, then 6 x 4.
  for (int i = 0; i < 6; ++i) le(s, i == 1 ? 16 : 0, 4);  // no compression, 16 bytes of pixels
  // Each pixel is blue, green, red, and each row is 6 bytes of pixels and 2 of padding. The bottom
  // row comes first, so read from the top the picture is blue, white, then red, green.
  const char rows[] = "\x00\x00\xff" "\x00\xff\x00" "\x00\x00" "\xff\x00\x00" "\xff\xff\xff" "\x00\x00";
  // The length is given because the pixels hold zero bytes, which would end a plain C string. The
  // literal's own closing zero is left off: 17 - 1 = 16.
  s.append(rows, sizeof rows - 1);
  return s;
}

std::string png_2x2() {
  const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  return image_png_encode(pixels, 2, 2, 4);
}

// Only the magic bytes matter: a known type is sent as it is.
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "a photo's bytes";

// Starts each test on the chooser, opened from the deck list, with two decks stored. Tests either
// draw it and click, or hand a photo straight to cardimport_read_photo and take the reply from the
// job in st_.
class MakeCardsPage : public ScreenFixture<CardsScreenState> {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    rtl_install_hooks();
    put_deck("bio", "Bio");
    put_deck("chem", "Chem");
    cards_open_make_cards(st_, kCardsDeckList);
  }
  // The extra fields come by value, so the id and name are added to a copy; they replace any given
  // under the same keys.
  void put_deck(const char* id, const char* name, json more = json::object()) {
    more["id"] = id;
    more["name"] = name;
    store_put(app_.store, "decks", more);
  }
  // The chooser alone: the pages it opens are left undrawn, so that the
  // photo job stays for the test to read.
  void show() {
    frame(
        [&] {
          rtl_capture_frame_begin();
          // Once a click has moved to another page, further frames draw nothing here.
          if (st_.page == kCardsMakeCards) cardimport_make_page(app_, st_);
        },
        880);
  }
  void click(const std::string& text) { click_drawn_text(text, [&] { show(); }); }
  // With provider 0 the request goes to server_url, so it lands on the fake. Tests that switch to
  // provider 1 depend on ai_key instead.
  void use_ai(const FakeProvider& ai) {
    app_.settings.ai_provider = 0;
    app_.settings.server_url = ai.base();
    app_.settings.token = "made-up-token-42";
  }
  // The photo job's one value, waited for.
  json photo_result() {
    EXPECT_TRUE(st_.import_photo_job.valid());
    // A failed EXPECT doesn't leave the function, and waiting on a future without a job is
    // undefined, so the helper returns a null value here.
    if (!st_.import_photo_job.valid()) return json();
    EXPECT_TRUE(wait_until(
        [&] { return st_.import_photo_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // get() empties the future, so this can be called once for each photo read.
    return st_.import_photo_job.get();
  }
};

TEST_F(MakeCardsPage, EachKindOfPictureGoesToTheAiAsItsServicesTakeIt) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* type;
    const char* name;
  };
  const Case cases[] = {
      {"jpeg", kJpeg, "image/jpeg", "photo.jpg"},
      {"png", png_2x2(), "image/png", "photo.png"},
      {"bmp", bmp_2x2(), "image/png", "photo.png"},
  };
  FakeProvider ai;
  ai.answer(200, R"({"text": "# Cells\n- nucleus"})");
  use_ai(ai);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fake's list of requests grows over the cases, so the count before each one shows that
    // exactly one was added.
    const size_t before = ai.requests().size();
    // Leftovers of an earlier import, so that the checks below prove they are cleared and not just
    // empty from the start.
    st_.import_text = "old text";
    st_.import_bytes = "old bytes";
    st_.import_error = "old error";
    st_.import_result_shown = true;
    cardimport_read_photo(app_, st_, "/home/s/Pictures/lecture 3.jpg", c.bytes);
    EXPECT_EQ(st_.page, kCardsImport);
    EXPECT_EQ(st_.import_kind, kImportAi);
    EXPECT_EQ(st_.import_source, 1);
    EXPECT_EQ(st_.import_path, "/home/s/Pictures/lecture 3.jpg");
    EXPECT_EQ(st_.import_name, "lecture 3");
    EXPECT_EQ(st_.import_text + st_.import_bytes + st_.import_error, "");
    EXPECT_FALSE(st_.import_result_shown);
    // Taking the result first also waits for the job to end, so the request is complete when it is
    // read below.
    EXPECT_EQ(photo_result(), json::parse(R"({"text": "# Cells\n- nucleus"})"));

    const std::vector<FakeRequest> sent = ai.requests();
    ASSERT_EQ(sent.size(), before + 1);
    const json body = sent.back().parsed();
    EXPECT_EQ(body["system"], "You read photos of documents accurately.");
    EXPECT_EQ(body["max_tokens"], 4000);
    ASSERT_EQ(body["messages"].size(), 1u);
    const json& message = body["messages"][0];
    EXPECT_EQ(message["role"], "user");
    EXPECT_EQ(message["content"],
              "This is a photo of study notes or a textbook page. Write out all of its text exactly as it is, in its "
              "own language, keeping headings and lists. Only the text - nothing else.");
    ASSERT_EQ(message["attachments"].size(), 1u);
    const json& file = message["attachments"][0];
    EXPECT_EQ(file["media_type"], std::string(c.type));
    EXPECT_EQ(file["name"], std::string(c.name));
    std::string data;
    ASSERT_TRUE(base64_decode(file["data"].get<std::string>(), data));
    if (c.bytes.starts_with("BM")) {
      // The same pixels, as a PNG.
      std::vector<uint8_t> got, want;
      int w = 0, h = 0;
      ASSERT_TRUE(image_decode_rgba(data, got, w, h));
      EXPECT_EQ(image_mime_type(data), "image/png");
      ASSERT_TRUE(image_decode_rgba(c.bytes, want, w, h));
      // Pixels are compared because the PNG's bytes depend on how it was encoded.
      EXPECT_EQ(got, want);
    } else {
      EXPECT_EQ(data, c.bytes);
    }
  }
}

// What can't be sent never reaches the AI service: pictures the decoder
// can't read, and the Anthropic service without a key.
TEST_F(MakeCardsPage, PicturesThatCantBeReadAndAnAiNotSetUpSendNothing) {
  FakeProvider ai;
  ai.answer(200, R"({"text": "never"})");
  use_ai(ai);
  // The explicit 16 keeps the zero bytes inside the header; without it the string would end after
  // the fifth byte.
  const std::string webp = std::string("RIFF\x1a\x00\x00\x00WEBPVP8 ", 16) + std::string(14, '\0');
  for (const std::string& bytes : {webp, std::string("not a picture at all"), std::string()}) {
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    std::string message;
    // The decoder's own message is the expected text, so the test holds whatever its wording.
    // Unlike the missing key further down, this error comes through the job and not in
    // import_error.
    ASSERT_FALSE(image_decode_rgba(bytes, pixels, w, h, &message));
    ASSERT_FALSE(message.empty());
    cardimport_read_photo(app_, st_, "/tmp/board.webp", bytes);
    EXPECT_EQ(photo_result(), (json{{"error", message}})) << message;
  }
  EXPECT_EQ(ai.requests().size(), 0u);

  // Anthropic without a key: the line at once, no job; a key of blanks is none.
  app_.settings.ai_provider = 1;
  for (const char* key : {"", "  "}) {
    app_.settings.ai_key = key;
    // A JPEG that was sent as it is in the test above, so only the missing key can be what refuses
    // it.
    cardimport_read_photo(app_, st_, "/tmp/notes.jpg", kJpeg);
    EXPECT_EQ(st_.import_error, "Reading a photo uses the AI - set it up in Settings > AI first.");
    EXPECT_FALSE(st_.import_photo_job.valid());
    EXPECT_EQ(st_.page, kCardsImport);
    EXPECT_EQ(st_.import_path, "/tmp/notes.jpg");
  }
  EXPECT_EQ(ai.requests().size(), 0u);
}

// The first photo's reply comes while the second is read: only the second's
// text is the page's.
TEST_F(MakeCardsPage, ASecondPhotoKeepsOnlyItsOwnResult) {
  FakeProvider ai;
  std::atomic<bool> hold{true};
  ai.before_answer([&] {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  ai.answer(200, R"({"text": "first photo"})");
  ai.answer(200, R"({"text": "second photo"})");
  use_ai(ai);
  cardimport_read_photo(app_, st_, "/tmp/one.jpg", kJpeg);
  // The second photo starts only once the first request has arrived. Otherwise the two could reach
  // the fake in either order and swap their answers.
  ASSERT_TRUE(wait_until([&] { return ai.requests().size() == 1; }));
  cardimport_read_photo(app_, st_, "/tmp/two.png", png_2x2());
  ASSERT_TRUE(wait_until([&] { return ai.requests().size() == 2; }));
  hold = false;
  EXPECT_EQ(photo_result(), json::parse(R"({"text": "second photo"})"));
  EXPECT_EQ(st_.import_name, "two");
  // Both jobs must have ended before hold is set again, or one of them could be caught by it.
  EXPECT_TRUE(wait_until([] { return ai_jobs_count_active() == 0; }));

  // A photo refused at once lets go of one still being read.
  hold = true;
  cardimport_read_photo(app_, st_, "/tmp/three.jpg", kJpeg);
  ASSERT_TRUE(wait_until([&] { return ai.requests().size() == 3; }));
  app_.settings.ai_provider = 1;
  cardimport_read_photo(app_, st_, "/tmp/four.jpg", kJpeg);
  // Three is still held at the fake, so an invalid future here shows that the refusal dropped its
  // job rather than leaving its text to arrive on four's page.
  EXPECT_FALSE(st_.import_photo_job.valid());
  // Lets the dropped job finish; its thread would otherwise keep waiting in the fake.
  hold = false;
  EXPECT_TRUE(wait_until([] { return ai_jobs_count_active() == 0; }));
}

// A refusal by the service and a stop by the user both end as a result with an error, so the page
// has one way to learn of either.
TEST_F(MakeCardsPage, AFailedOrStoppedReadingGivesItsError) {
  {
    FakeProvider ai;
    ai.answer(401, R"({"error": "Sign in again."})");
    use_ai(ai);
    cardimport_read_photo(app_, st_, "/tmp/one.jpg", kJpeg);
    const json result = photo_result();
    EXPECT_FALSE(result.contains("text"));
    EXPECT_NE(json_get_string(result, "error").find("Sign in again."), std::string::npos) << result;
  }
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all jobs" : "this job");
    SilentListener silent;
    // Only the address changes; the provider and token set by use_ai above still apply.
    app_.settings.server_url = silent.base();
    cardimport_read_photo(app_, st_, "/tmp/one.jpg", kJpeg);
    // Waiting for exactly one active job makes front() below valid and sure to be this photo's
    // job.
    ASSERT_TRUE(wait_until([] { return ai_jobs_count_active() == 1; }));
    if (all) ai_jobs_stop_all();
    else ai_job_stop(ai_jobs_snapshot().front().id);
    EXPECT_EQ(photo_result(), json::parse(R"({"error": "Stopped."})"));
  }
}

// Each tile is clicked with stale import fields in place, to show that the import page opens
// clean, on the chooser's deck, and returns to the chooser.
TEST_F(MakeCardsPage, EachChoiceOpensItsPage) {
  bool picked = false;
  st_.make_deck_id = "bio";
  show();
  // "Type them": the add-cards editor on the chooser's deck, back to here.
  click("Type them");
  EXPECT_EQ(st_.page, kCardsNoteEditor);
  EXPECT_EQ(st_.ne_deck_id, "bio");
  EXPECT_EQ(st_.ne_return_page, kCardsMakeCards);

  struct Case {
    const char* tile;
    bool picker;
    int32_t page;
    int32_t source;
  };
  const Case cases[] = {
      {"From a photo", true, kCardsMakeCards, -1},  // the platform's picker takes over
      {"From a photo", false, kCardsImport, 0},     // no picker here, so no file
      {"From a PDF or book", false, kCardsImport, 0},
      {"Ask the AI", false, kCardsImport, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tile) + (c.picker ? " with a picker" : ""));
    picked = false;
    // An empty function stands for a platform without a picker, the case in which the photo tile
    // opens the import page instead.
    app_.platform.pick_document = c.picker ? std::function<void()>([&] { picked = true; }) : nullptr;
    cards_open_make_cards(st_, kCardsDeckPage);
    st_.make_deck_id = "chem";
    st_.import_return_page = kCardsDeckList;
    st_.import_kind = kImportCsv;
    // Starts from the source the case does not expect: 0 when 1 is expected, otherwise 1. A click
    // that leaves it alone then fails the check.
    st_.import_source = 1 - (c.source == 1);
    st_.import_deck_id = "bio";
    st_.import_path = "/tmp/old.csv";
    st_.import_text = "a,b";
    st_.import_bytes = "a,b";
    st_.import_error = "old";
    st_.import_result_shown = true;
    show();
    click(c.tile);
    EXPECT_EQ(picked, c.picker);
    EXPECT_EQ(st_.page, c.page);
    // With a picker the chooser stays open, and the import fields are not checked.
    if (c.page != kCardsImport) continue;
    EXPECT_EQ(st_.import_return_page, kCardsMakeCards);
    EXPECT_EQ(st_.import_deck_id, "chem");
    EXPECT_EQ(st_.import_kind, kImportAi);
    EXPECT_EQ(st_.import_source, c.source);
    EXPECT_EQ(st_.import_path + st_.import_text + st_.import_bytes + st_.import_error, "");
    EXPECT_FALSE(st_.import_result_shown);
  }

  // Back: to the page that opened the chooser, or the deck list.
  for (const int32_t from : {kCardsDeckPage, kCardsMakeCards}) {
    cards_open_make_cards(st_, from);
    show();
    click("Back");
    // A chooser opened from itself would lead Back to the same page for ever, so the deck list
    // takes its place.
    EXPECT_EQ(st_.page, from == kCardsMakeCards ? kCardsDeckList : from);
  }
}

// The course code is found through the deck's subject_id. Drawing the page is what notices that
// the chosen deck is gone and clears make_deck_id.
TEST_F(MakeCardsPage, TheDeckShowsItsCourseAndADeletedOneBecomesANewDeck) {
  json course = {{"id", "s1"}, {"name", "Biology"}, {"code", "BIO1"}};
  store_put(app_.store, "subjects", course);
  put_deck("cells", "Cells", {{"subject_id", "s1"}});
  show();
  EXPECT_TRUE(shown("A new deck"));
  EXPECT_FALSE(shown("BIO1"));
  st_.make_deck_id = "cells";
  show();
  EXPECT_TRUE(shown("Cells"));
  EXPECT_TRUE(shown("BIO1"));

  store_remove(app_.store, "decks", "cells");
  show();
  EXPECT_EQ(st_.make_deck_id, "");
  EXPECT_TRUE(shown("A new deck"));
  EXPECT_FALSE(shown("BIO1"));
}

TEST_F(MakeCardsPage, EveryTextHasItsArabicEntry) {
  json course = {{"id", "s1"}, {"name", "Biology"}, {"code", "BIO1"}};
  store_put(app_.store, "subjects", course);
  put_deck("cells", "Cells", {{"subject_id", "s1"}});
  tr_set_language("ar");
  tr_watch_misses(true);
  for (bool narrow : {false, true}) {
    ui_set_narrow(narrow);
    // With no deck and with one that has a course, so the texts of both states are drawn.
    for (const char* deck : {"", "cells"}) {
      st_.make_deck_id = deck;
      show();
      show();
    }
  }
  // Set back before the checks, so the narrow layout doesn't carry over to later tests.
  ui_set_narrow(false);
  EXPECT_EQ(tr_misses_except({"Cells", "BIO1", "Debug"}), Strings{});
  // Drawing the chooser doesn't bring up these messages, so their entries are looked up directly;
  // a line that comes back unchanged has none.
  for (const char* line : {"Reading a photo uses the AI - set it up in Settings > AI first.",
                           "That picture couldn't be opened.", "The AI couldn't read the photo.", "Stopped."})
    EXPECT_NE(tr_string(line), line);
  tr_watch_misses(false);
}

}  // namespace
