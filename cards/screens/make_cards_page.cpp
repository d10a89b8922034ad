/*
 * Draws the page that asks where new cards come from and sends the choice on: to the add-note
 * page, to the import page on the AI kind, or to the photo picker. A photo is decoded and sent to
 * the AI on a detached thread, whose json, holding either "text" or "error", comes back through
 * the future st.import_photo_job. The choices start from the deck in st.make_deck_id, where an
 * empty id stands for a new deck.
 */
#include "cards/screens/make_cards_page.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cards/decks.h"
#include "cards/screens/card_widgets.h"
#include "cards/screens/import_page.h"
#include "core/files.h"
#include "core/picture.h"
#include "core/text.h"
#include "ui/cards.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/pickers.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

constexpr const char* kPhotoGlyph = "\xee\x81\xa8";  // U+E068, a camera
constexpr const char* kPhotoFailed = "The AI couldn't read the photo.";
constexpr const char* kPictureFailed = "That picture couldn't be opened.";

// The import page on the AI kind, from the chooser, in a source mode.
void open_ai_import(CardsScreenState& st, int32_t source) {
  // Back on the import page then leads to this chooser. The state outlives a visit, so the text,
  // path, error and result of an earlier import are cleared below or they would show up again.
  st.import_return_page = kCardsMakeCards;
  st.import_deck_id = st.make_deck_id;
  st.import_kind = kImportAi;
  st.import_source = source;
  st.import_path.clear();
  st.import_text.clear();
  st.import_bytes.clear();
  st.import_error.clear();
  st.import_result = DeckImportResult{};
  st.import_result_shown = false;
  // The text changed under the table preview and the Markdown count.
  st.import_preview_stale = true;
  st.import_found = -1;
  cards_set_page(st, kCardsImport);
}

void choose_photo(App& app, CardsScreenState& st) {
  // The platform's picker hands back no path here, so this call ends without changing the page.
  if (app.platform.pick_document) {
    app.platform.pick_document();
    return;
  }
  std::string path;
  app_choose_document(app, path);
  // With no file chosen the import page still opens, where a path or text can be given instead.
  if (path.empty()) {
    open_ai_import(st, 0);
    return;
  }
  cardimport_read_file(app, st, path, false);
}

// Bytes the AI services take: a picture of a type they don't know is sent as
// PNG. False with the message when it can't be decoded.
bool photo_for_ai(std::string& bytes, std::string& message) {
  // A type image_mime_type knows goes out byte for byte; only the others pay for decoding and
  // encoding again.
  if (!image_mime_type(bytes).empty()) return true;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  if (!image_decode_rgba(bytes, pixels, width, height, &message)) {
    if (message.empty()) message = kPictureFailed;
    return false;
  }
  // Four channels, to match the RGBA pixels decoded above. An empty result means the encoding
  // failed.
  bytes = image_png_encode(pixels.data(), width, height, 4);
  if (bytes.empty()) {
    message = kPictureFailed;
    return false;
  }
  return true;
}

// The whole of the photo's worker: the picture made sendable, then the request.
json read_photo(const AiConfig& config, std::string& bytes) {
  std::string message;
  // The same "error" shape as the request's own failure, so the reader of the future needs one
  // check for both.
  if (!photo_for_ai(bytes, message)) return json{{"error", message}};
  return cardimport_photo_text_job(config, bytes);
}

void muted_text(const char* text) {
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ui_text(text);
  ImGui::PopStyleColor();
}

}  // namespace

void cardimport_make_page(App& app, CardsScreenState& st) {
  if (cards_back_button(st, "Back")) {
    // A return page that is this very page would make Back lead nowhere, so the deck list takes
    // its place.
    cards_set_page(st, st.make_return_page == kCardsMakeCards ? kCardsDeckList : st.make_return_page);
    return;
  }
  ui_page_header(icon(Icon::add), "Make cards", "Where are the cards coming from?");
  // Looked up afresh each frame. An id whose deck no longer exists is cleared, so the choices
  // below fall back to a new deck instead of passing on a dead id.
  const json* deck = st.make_deck_id.empty() ? nullptr : store_get(app.store, "decks", st.make_deck_id);
  if (!deck) st.make_deck_id.clear();

  // Each tile returns as soon as it is clicked: the click has started a move to another page or a
  // file choice, and the rest of this one needn't be drawn.
  if (cardimport_choice_tile("type", icon(Icon::edit), "Type them", "Front and back, one at a time")) {
    cards_open_add_note(app, st, st.make_deck_id, kCardsMakeCards);
    return;
  }
  if (cardimport_choice_tile("photo", kPhotoGlyph, "From a photo", "Snap your notes or a textbook page")) {
    choose_photo(app, st);
    return;
  }
  if (cardimport_choice_tile("pdf", icon(Icon::documents), "From a PDF or book",
                             "Pick pages, or a whole book chapter by chapter")) {
    open_ai_import(st, 0);
    return;
  }
  if (cardimport_choice_tile("ai", icon(Icon::assistant), "Ask the AI", "Give a topic and check the cards it writes")) {
    open_ai_import(st, 1);
    return;
  }

  ui_card_begin("into");
  ImGui::AlignTextToFramePadding();
  muted_text("They go into");
  ImGui::SameLine();
  const std::string subject = deck ? deck_subject_id(app.store, *deck) : std::string();
  if (!subject.empty()) {
    ui_color_tag(ui_subject_short_label(app.store, subject).c_str(), ui_subject_color(app.store, subject), true);
    ImGui::SameLine();
  }
  // A tiny negative width is ImGui's way to stretch the next item to the right edge, here whatever
  // the subject tag leaves free.
  ImGui::SetNextItemWidth(-FLT_MIN);
  // The subject tag was drawn from the deck looked up above, so a change made here shows in it on
  // the next frame.
  cards_deck_chooser(app.store, "##into", st.make_deck_id, true, "A new deck");
  ui_card_end();
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().text_muted);
  ui_text_ex("Anki packages, CSV and Markdown files: Cards > More > Import.", nullptr, true);
  ImGui::PopStyleColor();
}

// One invisible button takes the clicks and the layout space, and the tile is painted over it
// through the draw list, which adds no items. The id must differ between tiles of a window, since
// the button inside has the same name in each. Returns true in the frame of the click.
bool cardimport_choice_tile(const char* id, const char* glyph, const char* title, const char* subtitle) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  // ImGui asserts on an invisible button of zero size, which a very narrow window could otherwise
  // ask for.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const ImVec2 end(p.x + width, p.y + ui_em(4));
  const bool clicked = ImGui::InvisibleButton("##b", ImVec2(end.x - p.x, end.y - p.y));
  const bool hovered = ImGui::IsItemHovered();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(p, end, ui_color_u32(hovered ? theme.surface_alt : theme.surface), ui_em(0.8f));
  dl->AddRect(p, end, ui_color_u32(theme.border), ui_em(0.8f), 0, 1.0f);

  const float mid = (p.y + end.y) * 0.5f;
  const float side = ui_em(2.4f);
  // The tile is 4 em high and the square 2.4, which leaves 0.8 em above and below, the same as the
  // inset on the left.
  const ImVec2 square(p.x + ui_em(0.8f), mid - side * 0.5f);
  const ImVec2 square_end(square.x + side, square.y + side);
  dl->AddRectFilled(square, square_end, ui_color_u32(theme.surface_alt), ui_em(0.6f));
  // Pushed before measuring, so that CalcTextSize and AddText use the same size and the glyph sits
  // in the middle.
  ui_push_font(0, 1.18f);
  const ImVec2 glyph_size = ImGui::CalcTextSize(glyph);
  dl->AddText(ImVec2(square.x + (side - glyph_size.x) * 0.5f, square.y + (side - glyph_size.y) * 0.5f),
              ui_color_u32(theme.accent), glyph);
  ui_pop_font();

  const float x = square_end.x + ui_em(0.8f);
  ui_push_font(1);
  // Text is placed by its top left corner: taking off the font height ends the title one pixel
  // above the middle, and the subtitle starts one pixel below it.
  dl->AddText(ImVec2(x, mid - 1 - ImGui::GetFontSize()), ui_color_u32(theme.text), title);
  ui_pop_font();
  // Cuts a long subtitle off before the chevron. The max keeps the rectangle from turning inside
  // out on a narrow tile.
  dl->PushClipRect(ImVec2(x, p.y), ImVec2(std::max(x, end.x - ui_em(2.2f)), end.y), true);
  dl->AddText(ImVec2(x, mid + 1), ui_color_u32(theme.text_muted), subtitle);
  dl->PopClipRect();

  const char* chevron = icon(Icon::forward);
  const ImVec2 chevron_size = ImGui::CalcTextSize(chevron);
  dl->AddText(ImVec2(end.x - ui_em(0.8f) - chevron_size.x, mid - chevron_size.y * 0.5f),
              ui_color_u32(theme.text_muted), chevron);
  ImGui::PopID();
  return clicked;
}

// Shows the import page at once and fills it later. The picture's bytes go to the worker and not
// into st.import_bytes, which stays empty.
void cardimport_read_photo(App& app, CardsScreenState& st, const std::string& path, std::string bytes) {
  st.import_kind = kImportAi;
  st.import_source = 1;
  st.import_text.clear();
  st.import_path = path;
  st.import_name = file_stem(path);
  st.import_bytes.clear();
  st.import_error.clear();
  st.import_result_shown = false;
  // An earlier photo's text would land on this one's page.
  st.import_photo_job = std::future<json>();
  cards_set_page(st, kCardsImport);
  app_open_screen(app, "flashcards");

  // Checked after the page has changed, so the message has a place to show; no job is started
  // then.
  if (app.settings.ai_provider == 1 && text_trim(app.settings.ai_key).empty()) {
    st.import_error = "Reading a photo uses the AI - set it up in Settings > AI first.";
    return;
  }
  // Decoding and re-encoding a large picture takes too long for a frame: the
  // worker does it before the request.
  auto promise = std::make_shared<std::promise<json>>();
  // Taken before the thread starts. A future from a promise doesn't wait when it is dropped,
  // unlike one from std::async, so a newer photo can replace it without holding up the frame. The
  // promise is shared because the catch below needs it when no thread could be made.
  st.import_photo_job = promise->get_future();
  try {
    // Abandoned when replaced or at quit: it touches neither the Store nor the page.
    std::thread([promise, config = ai_config_from_settings(app.settings), bytes = std::move(bytes)]() mutable {
      json result;
      // An exception that left the thread's function would end the program, so it becomes an error
      // result.
      try {
        result = read_photo(config, bytes);
      } catch (const std::exception&) {
        result = json{{"error", kPhotoFailed}};
      }
      promise->set_value(std::move(result));
    }).detach();
  } catch (const std::system_error&) {
    // Nobody else will fulfil the promise in this case; the page gets the failure the same way as
    // one from the worker.
    promise->set_value(json{{"error", kPhotoFailed}});
  }
}

// Waits for the reply on the calling thread, so it belongs on a worker.
json cardimport_photo_text_job(const AiConfig& config, const std::string& bytes) {
  std::string type = image_mime_type(bytes);
  if (type.empty()) type = "image/png";
  AiMessage message;
  message.role = "user";
  message.content =
      "This is a photo of study notes or a textbook page. Write out all of its text exactly as it is, in its own "
      "language, keeping headings and lists. Only the text - nothing else.";
  // Worked out before the next line moves type away.
  const char* name = type == "image/jpeg" ? "photo.jpg" : "photo.png";
  message.attachments.push_back(AiAttachment{std::move(type), bytes, name});
  const AiReply reply = ai_job_start(config, "You read photos of documents accurately.", {message}, 4000);
  if (reply.ok) return json{{"text", reply.text}};
  return json{{"error", reply.error.empty() ? std::string(kPhotoFailed) : reply.error}};
}

void cards_open_make_cards(CardsScreenState& st, int32_t return_page) {
  // Starts with no deck chosen, which the page shows as a new deck.
  st.make_deck_id.clear();
  st.make_return_page = return_page;
  st.page = kCardsMakeCards;
}
