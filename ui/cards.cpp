/*
 * Draws the larger building blocks of a page: headers, cards, progress bars, badges, choice
 * controls, a confirmation dialog and a flame. Most of them measure the text, draw shapes straight
 * into the window's draw list and then submit a Dummy or a button, so that ImGui's layout learns
 * how much room was used. A few file-level variables carry data between calls: ui_page_header
 * records where the title stands and the header actions use it later in the same frame, while a
 * confirmation request waits by name until its popup is drawn. Statistic cards store their content
 * height in the window's storage, which lets a row give its cards one common height in the next
 * frame.
 */
#include "ui/cards.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Title shown by the top bar. In the narrow layout ui_page_header compares its own title with it
// to avoid showing the same words twice.
std::string g_top_title;
// Screen positions written by ui_page_header and read by ui_header_actions_begin. They describe
// the latest header drawn, so the actions have to follow their header in the same window and
// frame.
float g_header_top = 0;
float g_header_title_right = 0;
// True between a successful ui_header_actions_begin and its end. It lets ui_header_actions_end be
// called after a refused begin without closing a group that was not opened.
bool g_header_actions_open = false;
// Name of the popup to open, empty when none is waiting. It survives across frames until
// ui_confirm_popup is called with the same name.
std::string g_pending_confirmation;

bool has_text(const char* s) { return s && *s; }

float card_padding() { return ui_is_narrow() ? ui_em(0.9f) : ui_em(1.15f); }

// Draws text of the current font centred in a rectangle.
void draw_centred(ImDrawList* dl, const ImVec2& min, const ImVec2& max, ImU32 color, const char* text) {
  const ImVec2 size = ImGui::CalcTextSize(text);
  dl->AddText(ImVec2((min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2), color, text);
}

// The same, cut with "…" when the text is wider than the rectangle.
void draw_centred_fit(ImDrawList* dl, const ImVec2& min, const ImVec2& max, ImU32 color, const char* text) {
  const ImVec2 size = ImGui::CalcTextSize(text);
  const float pad = 2.0f;
  // Keeps 2 px free at each side: a 60 px rectangle takes text up to 56 px unchanged. Longer text
  // starts at the left margin, since centring would push its beginning out of the rectangle.
  if (size.x <= max.x - min.x - 2 * pad) return draw_centred(dl, min, max, color, text);
  ui_text_ellipsis(dl, ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(min.x + pad, (min.y + max.y - size.y) / 2),
                   max.x - pad, color, text);
}

// Where a statistic card keeps the height its content took.
ImGuiID natural_height_id(const char* id) { return ImHashStr("natural height", 0, ImGui::GetID(id)); }

// A statistic card's text; wider than the card, it wraps (the row's cards
// take the tallest one's height).
void text_in_card(const char* text) {
  if (ImGui::CalcTextSize(text).x <= ImGui::GetContentRegionAvail().x) return ui_text(text);
  // A wrap position of 0 means the right edge of the window's content, here the inside of the
  // card.
  ImGui::PushTextWrapPos(0.0f);
  ui_text(text);
  ImGui::PopTextWrapPos();
}

// Title or message of the empty state: a block of at most 26 em, centred.
void centred_block(const char* text, float avail) {
  const float block = std::min(ui_em(26), avail);
  // The width of the longest line after wrapping, so short texts are centred by their real width
  // and not by that of the block. With 600 px available, a 416 px block and a 200 px text, the
  // cursor moves (600 - 200) / 2 = 200 px to the right.
  const float measured = ImGui::CalcTextSize(text, nullptr, false, block).x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - measured) / 2));
  // The wrap position is measured from the window's left side, hence the added cursor position. It
  // leaves the same block width as the measurement above, so the lines break at the same places.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + block);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
}

// Adds the outer contour to the draw list's path in a grid of 24 by 24 units, moved to o and
// scaled by s. Each curve starts where the previous one ended: down the left side, round the
// bottom at y = 21.5 and up the right. Nothing is painted here; the caller fills or strokes the
// path, which must be empty beforehand.
void flame_outline(ImDrawList* dl, const ImVec2& o, float s) {
  auto p = [&](float x, float y) { return ImVec2(o.x + x * s, o.y + y * s); };
  dl->PathLineTo(p(12, 2.5f));
  dl->PathBezierCubicCurveTo(p(12.6f, 5.6f), p(10.8f, 7.3f), p(9.3f, 8.9f));
  dl->PathBezierCubicCurveTo(p(7.7f, 10.6f), p(6, 12.4f), p(6, 15.2f));
  dl->PathBezierCubicCurveTo(p(6, 18.9f), p(8.7f, 21.5f), p(12, 21.5f));
  dl->PathBezierCubicCurveTo(p(15.3f, 21.5f), p(18, 18.9f), p(18, 15.2f));
  dl->PathBezierCubicCurveTo(p(18, 12.8f), p(16.9f, 11.2f), p(15.8f, 9.8f));
  dl->PathBezierCubicCurveTo(p(15.5f, 11.1f), p(14.8f, 12.1f), p(13.7f, 12.6f));
  dl->PathBezierCubicCurveTo(p(14.1f, 9), p(13.1f, 6), p(12, 4.2f));
}

// The small inner flame in the same grid, between y = 13.2 and 18.6. With the same o and s as the
// outline it lands inside the lower half of it.
void flame_core(ImDrawList* dl, const ImVec2& o, float s) {
  auto p = [&](float x, float y) { return ImVec2(o.x + x * s, o.y + y * s); };
  dl->PathLineTo(p(12, 13.2f));
  dl->PathBezierCubicCurveTo(p(11, 14.2f), p(10.1f, 15.1f), p(10.1f, 16.5f));
  dl->PathBezierCubicCurveTo(p(10.1f, 17.7f), p(11, 18.6f), p(12, 18.6f));
  dl->PathBezierCubicCurveTo(p(13, 18.6f), p(13.9f, 17.7f), p(13.9f, 16.5f));
  dl->PathBezierCubicCurveTo(p(13.9f, 15.6f), p(13.5f, 14.9f), p(13, 14.3f));
  dl->PathBezierCubicCurveTo(p(12.8f, 14.8f), p(12.5f, 15.1f), p(12, 15.2f));
}

}  // namespace

void ui_set_top_title(const char* title) { g_top_title = title ? title : ""; }

void ui_page_header(const char* icon, const char* title, const char* subtitle) {
  // Done before the title is compared with a std::string below, as that comparison needs a valid C
  // string.
  if (!title) title = "";
  const ThemeColors& theme = ui_theme();
  const bool narrow = ui_is_narrow();

  if (narrow && g_top_title == title) {
    // The top bar already shows the title.
    g_header_top = ImGui::GetCursorScreenPos().y;
    g_header_title_right = 0;
    if (has_text(subtitle)) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(subtitle);
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::Spacing();
    }
    return;
  }

  const ImVec2 q = ImGui::GetCursorScreenPos();
  g_header_top = q.y;
  // Side of the square icon tile. The wide layout also uses it as the smallest header height, even
  // when there is no icon.
  const float tile = ui_em(2.6f);
  if (!narrow && icon) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(q.x + tile, q.y + tile);
    dl->AddRectFilled(q, max, ui_color_u32(theme.accent_tint), ui_em(0.7f));
    ui_push_font(0, 1.26f);
    draw_centred(dl, q, max, ui_color_u32(theme.accent), icon);
    ui_pop_font();
    // A title alone is centred on the tile; with a subtitle the block starts at its top.
    float y = q.y - ui_em(0.15f);
    // The font of the title is not pushed yet, so its height is estimated with the scale used
    // below. For a 42 px tile and a 16 px font the title is about 23.5 px high and starts about
    // 9.2 px below the top of the tile.
    if (!has_text(subtitle)) y = q.y + (tile - ImGui::GetFontSize() * 1.47f) * 0.5f;
    ImGui::SetCursorScreenPos(ImVec2(q.x + tile + ui_em(0.8f), y));
  }

  // Grouped so that the last item's rectangle afterwards covers title and subtitle together; the
  // right edge and the bottom of the header are both read from it.
  ImGui::BeginGroup();
  ui_push_font(2, narrow ? 1.4f : 1.47f);
  ui_text(title);
  ui_pop_font();
  if (has_text(subtitle)) {
    // Moves the subtitle up into the gap that ImGui left after the title, which brings the two
    // lines closer together.
    ImGui::SetCursorScreenPos(
        ImVec2(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y - ui_em(0.35f)));
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(subtitle);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::EndGroup();

  g_header_title_right = ImGui::GetItemRectMax().x;
  const float s = narrow ? 0.0f : tile;
  // The header ends below the taller of tile and text, so a long wrapped subtitle pushes the page
  // content down.
  const float y = std::max(q.y + s, ImGui::GetItemRectMax().y) + ui_em(0.9f);
  ImGui::SetCursorScreenPos(ImVec2(q.x, y));
  // Moving the cursor does not extend the content area in ImGui; an item, even an empty one, has
  // to follow for the new position to count.
  ImGui::Dummy(ImVec2(0, 0));
}

// Tries to put a group of the given width at the right end of the header line. When it returns
// false nothing was moved or opened, and the caller can place the same actions in the normal flow.
bool ui_header_actions_begin(float width) {
  if (ui_is_narrow()) return false;
  const float content_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  const float x = content_right - width;
  // Demands a gap of more than 1.5 em after the title. If the content ends at 800, the width is
  // 200 and 1.5 em are 24 px, the title must end before 576. The negated comparison also refuses a
  // width that is not a number.
  if (!(x > g_header_title_right + ui_em(1.5f))) return false;
  ImGui::SetCursorScreenPos(ImVec2(x, g_header_top + ui_em(0.35f)));
  ImGui::BeginGroup();
  g_header_actions_open = true;
  return true;
}

void ui_header_actions_end() {
  if (!g_header_actions_open) return;
  ImGui::EndGroup();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  float y = std::max(ImGui::GetCursorScreenPos().y, ImGui::GetItemRectMax().y) + ui_em(0.2f);
  // Left content edge in screen coordinates. The scroll offset is subtracted because the content
  // moves left as the window scrolls right.
  const float x = window->Pos.x + ImGui::GetStyle().WindowPadding.x - window->Scroll.x;
  ImGui::SetCursorScreenPos(ImVec2(x, y));
  ImGui::Dummy(ImVec2(0, 0));
  g_header_actions_open = false;
}

// Padding and background are taken over by the child window when it begins, so both are popped
// again before returning and do not reach the card's contents. As with BeginChild, ui_card_end
// must be called even when the result is false.
bool ui_card_begin(const char* id, const ImVec2& size, ImGuiWindowFlags flags) {
  const float p = card_padding();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(p, 0.9f * p));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui_theme().surface);
  // Flattened: Tab and the arrows go through a card as through the page.
  ImGuiChildFlags child = ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened;
  // A height of 0 lets the card grow with its content; any other height is passed to ImGui as it
  // is.
  if (size.y == 0) child |= ImGuiChildFlags_AutoResizeY;
  const bool visible = ImGui::BeginChild(id, size, child, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  return visible;
}

void ui_card_end() { ImGui::EndChild(); }

// Unlike in a card, the two colours and three style variables stay pushed until ui_panel_end, so
// child windows inside the panel inherit them. The end call is required whatever this returns.
bool ui_panel_begin(const char* id, const ImVec4& border) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui_theme().surface);
  ImGui::PushStyleColor(ImGuiCol_Border, border);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 2.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, ui_em(1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ui_em(1.1f), ui_em(0.95f)));
  // A negative width is counted from the right content edge, so the panel ends 1 px before it.
  return ImGui::BeginChild(id, ImVec2(-1, 0),
                           ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding |
                               ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_NavFlattened,
                           ImGuiWindowFlags_NoScrollbar);
}

void ui_panel_end() {
  // The child is closed before the pops because the pushes were made in the parent window, and
  // ImGui expects each window to leave the style stacks as it found them.
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

// Draws one card and records the height its content needs. With a height of 0 or less the card
// sizes itself; with a positive one it keeps that height, and the recorded value still tells what
// the content alone would take.
void ui_stat_card(const char* id, const char* label, const char* value, const char* note, float width,
                  const char* icon, const ImVec4* color, float height) {
  const ThemeColors& theme = ui_theme();
  const ImVec4 c = color ? *color : theme.accent;
  if (!label) label = "";
  ui_flow_wrap(width);
  // The height the content takes, kept for ui_stat_card_row.
  const ImGuiID natural_id = natural_height_id(id);
  // The ID and the storage are fetched before the card begins, while the parent window is current.
  // Inside the card both would belong to the child, and ui_stat_card_row, which looks in the
  // parent, would not find the value.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // A height given by the row stems from the previous frame. If the content has grown since, no
  // scrollbar appears while the row catches up.
  const ImGuiWindowFlags fixed = height > 0 ? ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse : 0;
  if (ui_card_begin(id, ImVec2(width, std::max(height, 0.0f)), fixed)) {
    if (icon) {
      const float tile = ui_em(1.9f);
      // The label shares the line with the icon when it fits in the rest. With 150 px inside the
      // card, a 30 px tile and 8 px spacing, labels up to 112 px stay beside it; wider ones go
      // below, where they have the full width.
      const bool label_beside = ImGui::CalcTextSize(label).x <=
                                ImGui::GetContentRegionAvail().x - tile - ImGui::GetStyle().ItemSpacing.x;
      const ImVec2 pos = ImGui::GetCursorScreenPos();
      const ImVec2 max(pos.x + tile, pos.y + tile);
      ImDrawList* dl = ImGui::GetWindowDrawList();
      dl->AddRectFilled(pos, max, ui_color_u32(ui_with_alpha(c, theme.light ? 0.12f : 0.18f)), ui_em(0.5f));
      draw_centred(dl, pos, max, ui_color_u32(c), icon);
      ImGui::Dummy(ImVec2(tile, tile));
      if (label_beside) {
        ImGui::SameLine();
        const ImVec2 cur = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(cur.x, cur.y + (tile - ImGui::GetTextLineHeight()) / 2));
      }
    }
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    text_in_card(label);
    ImGui::PopStyleColor();
    // The value takes a smaller size before it wraps.
    if (!value) value = "";
    ui_push_font(2, 1.7575f);
    const float value_w = ImGui::CalcTextSize(value).x;
    const float avail = ImGui::GetContentRegionAvail().x;
    if (value_w > avail) {
      ui_pop_font();
      // Shrinks in proportion, with 3 percent to spare for rounding. For 100 px of room, a value
      // 120 px wide gets a scale of about 1.42; one 200 px wide would get 0.85, is held at 1.0 and
      // wraps instead.
      ui_push_font(2, std::max(1.0f, 1.7575f * 0.97f * avail / value_w));
    }
    text_in_card(value);
    ui_pop_font();
    if (note) {
      ImGui::PushStyleColor(ImGuiCol_Text, theme.text_faint);
      text_in_card(note);
      ImGui::PopStyleColor();
    }
    const ImGuiWindow* card = ImGui::GetCurrentWindowRead();
    // Content height plus padding and border on both sides, rounded up: 70.4 px of content with 16
    // px padding and a 1 px border gives 105. It is taken from the cursor and not from the window
    // size, so a row can also shrink again when its content gets smaller. A card that is clipped
    // keeps its last value.
    storage->SetFloat(natural_id, std::ceil(card->DC.CursorMaxPos.y - card->DC.CursorStartPos.y +
                                            2 * card->WindowPadding.y + 2 * card->WindowBorderSize));
  }
  ui_card_end();
}

void ui_stat_card_row(const UiStatCard* cards, int count, int per_row) {
  // Also protects the clamp below, whose upper limit must not be less than 1.
  if (count <= 0) return;
  per_row = std::clamp(per_row, 1, count);
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // With 620 px available, three cards per row and 10 px spacing, each card gets (620 - 20) / 3 =
  // 200 px. A last row with fewer cards keeps this width, so the columns line up.
  const float width = (ImGui::GetContentRegionAvail().x - static_cast<float>(per_row - 1) * spacing) / per_row;
  ImGuiStorage* storage = ImGui::GetStateStorage();
  for (int first = 0; first < count; first += per_row) {
    const int end = std::min(count, first + per_row);
    // Tallest height recorded for the cards of this row. It is 0 before they have been drawn, so
    // the cards size themselves in the first frame and become equal in the next. The ids must
    // differ within the window, or cards would share one stored height.
    float height = 0;
    for (int i = first; i < end; ++i)
      height = std::max(height, storage->GetFloat(natural_height_id(cards[i].id), 0.0f));
    for (int i = first; i < end; ++i) {
      if (i > first) ImGui::SameLine();
      const UiStatCard& c = cards[i];
      ui_stat_card(c.id, c.label, c.value, c.note, width, c.icon, c.color, height);
    }
  }
}

void ui_progress_bar(float fraction, const char* label, float height, const ImVec4* color) {
  const ThemeColors& theme = ui_theme();
  const bool labelled = has_text(label);
  const float w = ImGui::GetContentRegionAvail().x;
  // A given height wins. Otherwise a bar with a label is as high as a framed widget, to hold the
  // text, and one without is a thin strip.
  const float h = height > 0 ? height : labelled ? ImGui::GetFrameHeight() : ui_em(0.5f);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, ImVec2(pos.x + w, pos.y + h), ui_color_u32(theme.surface_alt), h / 2);

  // Clamping alone would let a NaN through, as its comparisons are all false, for instance when
  // the caller divides zero by zero.
  const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  float fill_right = pos.x;
  if (f > 0) {
    // The fill is at least as wide as it is high, so that its rounded ends stay a full circle. In
    // a bar of 200 by 20 px, 5 percent would be 10 px and is drawn as 20.
    fill_right = pos.x + std::max(f * w, h);
    dl->AddRectFilled(pos, ImVec2(fill_right, pos.y + h), ui_color_u32(color ? *color : theme.accent), h / 2);
  }
  if (labelled) {
    const ImVec2 size = ImGui::CalcTextSize(label);
    // A bar that is not higher than the text is drawn without its label.
    if (h > size.y) {
      const ImVec2 at(pos.x + (w - size.x) / 2, pos.y + (h - size.y) / 2);
      // The label has one colour, chosen by whether the fill has passed its centre. In a 200 px
      // bar that is at 100 px, so a fill of 60 percent switches to the accent's text colour and
      // one of 40 percent does not.
      const bool on_fill = fill_right > at.x + size.x / 2;
      dl->AddText(at, ui_color_u32(on_fill ? theme.on_accent : theme.text), label);
    }
  }
  ImGui::Dummy(ImVec2(w, h));
}

bool ui_empty_state(const char* icon, const char* title, const char* message, const char* action) {
  const ThemeColors& theme = ui_theme();
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(0, ui_em(1.2f)));

  if (icon) {
    const float d = ui_em(3.4f);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ImVec2 centre(pos.x + avail / 2, pos.y + d / 2);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(centre, d / 2, ui_color_u32(theme.accent_tint));
    ui_push_font(0, 1.4f);
    draw_centred(dl, ImVec2(centre.x - d / 2, pos.y), ImVec2(centre.x + d / 2, pos.y + d),
                 ui_color_u32(theme.accent), icon);
    ui_pop_font();
    // The circle was drawn without moving the cursor, so this reserves its height and a gap before
    // the title.
    ImGui::Dummy(ImVec2(0, d + ui_em(0.4f)));
  }
  if (title) {
    ui_push_font(1, 1.12f);
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text);
    centred_block(title, avail);
    ImGui::PopStyleColor();
    ui_pop_font();
  }
  if (message) {
    ImGui::PushStyleColor(ImGuiCol_Text, theme.text_muted);
    centred_block(message, avail);
    ImGui::PopStyleColor();
  }
  bool clicked = false;
  if (action) {
    ImGui::Dummy(ImVec2(0, ui_em(0.3f)));
    ui_push_font(1, 1.0f);  // the primary button's font
    // Measured in the font the button will use, because the button is placed before it is drawn.
    // An ID suffix after "##" is left out of the width.
    const float w = ImGui::CalcTextSize(action, nullptr, true).x + ui_em(2.4f);
    ui_pop_font();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - w) / 2));
    clicked = ui_primary_button(action, ImVec2(w, 0));
  }
  ImGui::Dummy(ImVec2(0, ui_em(1.2f)));
  return clicked;
}

void ui_badge(const char* label, const ImVec4& color, bool filled) {
  if (!label) label = "";
  const ThemeColors& theme = ui_theme();
  // Taken before the smaller font is pushed: the pill is centred on the line of the surrounding
  // text, not on its own.
  const float line = ImGui::GetTextLineHeight();
  ui_push_font(1, 0.82f);
  const float px = ui_em(0.55f);
  const float py = ui_em(0.12f);
  const ImVec2 size = ImGui::CalcTextSize(label);
  const float pill_w = size.x + 2 * px;
  ui_flow_wrap(pill_w);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // For a line of 20 px, text of 14 px and py = 2 the pill starts at 3 - 2 + 1 = 2 and is 18 px
  // high. The extra pixel moves it slightly down.
  const float top = pos.y + (line - size.y) / 2 - py + 1;
  const float pill_h = size.y + 2 * py;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 fill = ui_with_alpha(color, filled ? 1.0f : theme.light ? 0.12f : 0.18f);
  dl->AddRectFilled(ImVec2(pos.x, top), ImVec2(pos.x + pill_w, top + pill_h), ui_color_u32(fill), pill_h / 2);
  dl->AddText(ImVec2(pos.x + px, top + py), ui_color_u32(filled ? theme.on_accent : color), label);
  ui_pop_font();
  // Reserves the text line's height and not the pill's, so a badge does not change the spacing of
  // the line it stands in.
  ImGui::Dummy(ImVec2(pill_w, line));
}

bool ui_choice_tile(const char* label, const ImVec4* tint, const ImVec2& size) {
  if (!label) label = "";
  const ThemeColors& theme = ui_theme();
  const bool light = theme.light != 0;
  ImVec4 button, hovered, held, border;
  if (tint) {
    button = ui_mix(theme.surface, *tint, light ? 0.16f : 0.24f);
    hovered = ui_mix(theme.surface, *tint, light ? 0.24f : 0.32f);
    held = ui_mix(theme.surface, *tint, 0.4f);
    border = ui_with_alpha(*tint, 0.6f);
  } else {
    button = theme.surface_alt;
    hovered = ui_mix(theme.surface_alt, theme.text, 0.06f);
    held = ui_mix(theme.surface_alt, theme.text, 0.12f);
    border = theme.border;
  }
  ImGui::PushStyleColor(ImGuiCol_Button, button);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, held);
  ImGui::PushStyleColor(ImGuiCol_Border, border);
  const ImVec2 base_pad = ImGui::GetStyle().FramePadding;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, ui_em(0.6f));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(base_pad.x * 1.6f, base_pad.y * 1.6f));
  // Read again after the push, so pad is already the enlarged padding.
  const ImVec2 pad = ImGui::GetStyle().FramePadding;

  const char* end = ImGui::FindRenderedTextEnd(label);
  // The margin is 1.6 pad on each side, 3.2 in all, and has to agree with the offset of the text
  // below. For a 200 px tile and pad.x = 10 the text starts 16 px from the edge and wraps at 168
  // px.
  const float wrap = size.x - 3.2f * pad.x;
  const ImVec2 text = ImGui::CalcTextSize(label, end, false, wrap);
  // The given height is a minimum; a label that wraps over more lines makes the tile higher.
  const float height = std::max(size.y, text.y + 3.2f * pad.y);

  ui_flow_wrap(size.x);
  // The whole label, including a part hidden after "##", goes into the ID, so tiles with the same
  // visible text can be told apart.
  ImGui::PushID(label);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // ImGui's button does not wrap its label, so the button gets an invisible one and the text is
  // drawn over it afterwards. The position is saved first because the button moves the cursor.
  const bool clicked = ImGui::Button("##choice", ImVec2(size.x, height));
  ImGui::PopID();
  ImGui::GetWindowDrawList()->AddText(nullptr, 0.0f,
                                      ImVec2(pos.x + 1.6f * pad.x, pos.y + (height - text.y) / 2),
                                      ImGui::GetColorU32(ImGuiCol_Text), label, end, wrap);

  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(4);
  return clicked;
}

// Works in three steps: break the segments into rows, place an invisible button for each, then
// draw the labels and the chosen segment. Returns true in the frame in which a click changes
// *index.
bool ui_segmented(const char* id, const char* const* labels, int count, int* index, float segment_width) {
  ImGui::PushID(id);
  const ThemeColors& theme = ui_theme();
  const ImGuiStyle& style = ImGui::GetStyle();
  const float f = ImGui::GetFrameHeight();
  count = std::max(count, 0);

  std::vector<float> widths(count);
  // The track has a border area of 3 px on both sides; the same 6 px return in the row widths and
  // in the row height.
  float total = 6;
  for (int i = 0; i < count; ++i) {
    const char* label = labels[i] ? labels[i] : "";
    widths[i] = segment_width > 0 ? segment_width : ImGui::CalcTextSize(label).x + ui_em(1.6f);
    total += widths[i];
  }
  ui_flow_wrap(total);

  // Greedy rows: first segment of each row, plus an end marker.
  const float room = std::max(ImGui::GetContentRegionAvail().x, ui_em(4));
  // No segment wider than a row; its label is cut instead.
  for (float& w : widths) w = std::min(w, room - 6);
  std::vector<int> row_start = {0};
  float row_w = 6;
  for (int i = 0; i < count; ++i) {
    // The first condition keeps a row from staying empty. With room for 206 px and three segments
    // of 80, the row grows to 86 and 166; the third would make 246, so row_start becomes 0, 2 and,
    // with the end marker, 3.
    if (i > row_start.back() && row_w + widths[i] > room) {
      row_start.push_back(i);
      row_w = 6;
    }
    row_w += widths[i];
  }
  row_start.push_back(count);
  const int rows = static_cast<int>(row_start.size()) - 1;
  const float row_pitch = 6 + f + style.ItemSpacing.y;

  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float radius = ui_em(0.45f);

  // Place the buttons first so that a click this frame is drawn as chosen.
  bool changed = false;
  std::vector<ImVec2> seg_pos(count);
  std::vector<char> seg_hovered(count, 0);
  float widest = 0;
  for (int r = 0; r < rows; ++r) {
    const ImVec2 track(origin.x, origin.y + r * row_pitch);
    float w = 6;
    for (int i = row_start[r]; i < row_start[r + 1]; ++i) w += widths[i];
    widest = std::max(widest, w);
    dl->AddRectFilled(track, ImVec2(track.x + w, track.y + 6 + f), ui_color_u32(theme.surface_alt), ui_em(0.55f));
    dl->AddRect(track, ImVec2(track.x + w, track.y + 6 + f), ui_color_u32(theme.border), ui_em(0.55f), 0, 1);
    float x = track.x + 3;
    for (int i = row_start[r]; i < row_start[r + 1]; ++i) {
      seg_pos[i] = ImVec2(x, track.y + 3);
      ImGui::SetCursorScreenPos(seg_pos[i]);
      ImGui::PushID(i);
      // A click on the segment that is already chosen is not reported as a change. The index may
      // also lie outside the range, in which case no segment is drawn as chosen until one is
      // clicked.
      if (ImGui::InvisibleButton("seg", ImVec2(widths[i], f)) && *index != i) {
        *index = i;
        changed = true;
      }
      seg_hovered[i] = ImGui::IsItemHovered();
      ImGui::PopID();
      x += widths[i];
    }
  }

  for (int i = 0; i < count; ++i) {
    const char* label = labels[i] ? labels[i] : "";
    const ImVec2 a = seg_pos[i];
    const ImVec2 b(a.x + widths[i], a.y + f);
    if (i == *index) {
      dl->AddRectFilled(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x + 1, b.y + 2), ui_color_u32(theme.shadow), radius);
      dl->AddRectFilled(a, b, ui_color_u32(theme.light ? theme.surface : theme.surface_raised), radius);
      dl->AddRect(a, b, ui_color_u32(theme.border), radius, 0, 1);
      ui_push_font(1, 1.0f);
      draw_centred_fit(dl, a, b, ui_color_u32(theme.text), label);
      ui_pop_font();
    } else {
      if (seg_hovered[i]) dl->AddRectFilled(a, b, ui_color_u32(ui_with_alpha(theme.text, 0.05f)), radius);
      draw_centred_fit(dl, a, b, ui_color_u32(theme.text_muted), label);
    }
  }

  // The buttons left the cursor in the last row. Going back and submitting one Dummy over all rows
  // makes the control a single item for SameLine and for queries of the last item.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(widest, rows * (6 + f) + (rows - 1) * style.ItemSpacing.y));
  ImGui::PopID();
  return changed;
}

// Just stores the name, so it can be called from any window or ID scope. The popup is opened in
// ui_confirm_popup because ImGui ties a popup to the ID stack at the place of opening. A null name
// withdraws a waiting request.
void ui_confirm_request(const char* name) { g_pending_confirmation = name ? name : ""; }

bool ui_confirm_popup(const char* name, const char* message, const char* confirm_label) {
  if (!name) name = "";
  // The check for an empty string matters when name is empty too: the two would match and reopen
  // the popup in every frame.
  if (!g_pending_confirmation.empty() && g_pending_confirmation == name) {
    ImGui::OpenPopup(name);
    g_pending_confirmation.clear();
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // At most 24 em wide, less on a small screen, where half an em stays free at each side if the
  // popup is centred. The height of 0 leaves it to the content.
  ImGui::SetNextWindowSize(ImVec2(std::min(ui_em(24), vp->WorkSize.x - ui_em(1)), 0));
  if (!ui_begin_modal(name, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize))
    return false;

  ui_push_font(0, 1.4f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui_theme().danger);
  ImGui::TextUnformatted(icon(Icon::warning));
  ImGui::PopStyleColor();
  ui_pop_font();
  ui_textf_wrapped("%s", message ? message : "");
  ImGui::Spacing();

  bool confirmed = false;
  // True in the one frame of the click, since the popup closes at the same time. Cancel and Escape
  // close it with false, which the caller cannot tell from an ordinary frame.
  if (ui_danger_button(confirm_label ? confirm_label : "", ImVec2(ui_em(7), 0))) {
    ImGui::CloseCurrentPopup();
    confirmed = true;
  }
  ImGui::SameLine();
  // The button stands first in the condition so that it is submitted in each frame; the shortcut
  // evaluation can skip just the key test.
  if (ui_button("Cancel", ImVec2(ui_em(7), 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, true))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return confirmed;
}

// Draws a flame in a square of the given size. When lit it uses the theme's two flame colours, and
// color and dim have no effect; they apply to the unlit outline.
void ui_flame(float size, bool lit, const ImVec4& color, bool dim) {
  const ThemeColors& theme = ui_theme();
  const float s = size / 24;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  flame_outline(dl, o, s);
  if (lit) {
    // Filling also empties the path, so the core below starts a new shape.
    dl->PathFillConvex(ui_color_u32(theme.flame));
    flame_core(dl, o, s);
    dl->PathFillConvex(ui_color_u32(theme.flame_core));
  } else {
    // The closed flag joins the last point at y = 4.2 to the tip at 2.5. The line is 1.6 grid
    // units wide but at least 1 px: a size of 24 gives 1.6 px, and a size of 12 would give 0.8 and
    // is raised to 1.
    dl->PathStroke(ui_color_u32(ui_with_alpha(color, dim ? 0.45f : 1.0f)), ImDrawFlags_Closed,
                   std::max(1.0f, 1.6f * s));
  }
  dl->PathClear();
  ImGui::Dummy(ImVec2(size, size));
}
