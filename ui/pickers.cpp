/*
 * Draws form widgets that read and write plain values: a day, minutes after midnight, a subject or
 * record id, or a colour. Each call draws one frame of a widget, writes a new value through the
 * caller's pointer and returns whether something was picked. What must outlast a frame is kept
 * here: the date popup's month and size, shared by the date buttons and reset when one opens its
 * popup, and the text typed into each time field, by widget id. The combo boxes keep nothing and
 * list the store again on each call. Widgets that may share a row call ui_flow_wrap first, so they
 * drop to the next line when they don't fit.
 */
#include "ui/pickers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <imgui_internal.h>

#include "core/json_util.h"
#include "core/records.h"
#include "core/store.h"
#include "core/subjects.h"
#include "core/text.h"
#include "core/timeid.h"
#include "core/timetable_time.h"
#include "ui/charts.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace {

// Month shown by the open due-date popup, and the popup's size in the frame
// before (0 until it has been drawn once).
int g_picker_month = 0;
ImVec2 g_picker_size(0, 0);

// Places the next popup under the field from `min` to `max`, or above it
// when it fits there and not below; it starts at the field's start and stays
// inside the window, so the field it belongs to stays in view.
void place_popup_by_field(const ImVec2& min, const ImVec2& max) {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float gap = ImGui::GetStyle().ItemSpacing.y * 0.5f;
  const float below = vp->WorkPos.y + vp->WorkSize.y - (max.y + gap);
  const float above = min.y - gap - vp->WorkPos.y;
  // Goes up only when last frame's height exceeds the room below and there is more room above: a
  // popup 300 high with 200 below and 350 above goes up, but with 150 above it stays below.
  const bool up = g_picker_size.y > below && above > below;
  // The inner min moves the popup left until its right edge fits; the outer max wins when the
  // popup is wider than the work area. With a work area from 0 to 400, a popup 250 wide and a
  // field at 200, x is 150.
  const float x = std::max(vp->WorkPos.x, std::min(min.x, vp->WorkPos.x + vp->WorkSize.x - g_picker_size.x));
  // A vertical pivot of 1 anchors the popup's bottom edge to the field, so the popup covers
  // nothing below it. The position is set every frame because the size is known only after the
  // popup has been drawn once.
  ImGui::SetNextWindowPos(ImVec2(x, up ? min.y - gap : max.y + gap), ImGuiCond_Always, ImVec2(0, up ? 1.0f : 0.0f));
}

// Text being typed into each time field, by widget id.
std::unordered_map<ImGuiID, std::string>& time_buffers() {
  static std::unordered_map<ImGuiID, std::string> buffers;
  return buffers;
}

// A negative value means no time and gives empty text, which lets the field show its hint.
std::string minutes_text(int minutes) { return minutes < 0 ? std::string() : time_hhmm_from_minutes(minutes); }

std::string name_or_title(const json& record) {
  std::string name = json_get_string(record, "name");
  return name.empty() ? json_get_string(record, "title") : name;
}

// Skips the first character, the '#', and reads the rest as RRGGBB, so the text must not be empty.
// "#336699" gives 0.2, 0.4, 0.6 and full opacity.
ImVec4 hex_color(const char* text) {
  unsigned long v = std::strtoul(text + 1, nullptr, 16);
  return ImVec4(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, 1.0f);
}

}  // namespace

// The pushed id keeps the popup name "pick" separate for each picker in a window.
bool ui_due_date_picker(const char* id, int* day, int today, float width, bool allow_none) {
  ImGui::PushID(id);
  std::string text;
  if (*day < 0)
    text = "No date";
  else if (*day == today)
    text = "Today, " + ui_day_short_text(*day);
  else if (*day == today + 1)
    text = "Tomorrow, " + ui_day_short_text(*day);
  else
    text = ui_day_short_text(*day);
  text += "##btn";
  if (ui_button(text.c_str(), ImVec2(width, 0))) {
    ImGui::OpenPopup("pick");
    // Despite its name this is given a day number: the chosen day, or today when there is none.
    g_picker_month = *day >= 0 ? *day : today;
    // Forgets the size left by another picker's popup, which would otherwise decide this one's
    // place.
    g_picker_size = ImVec2(0, 0);
  }
  // Must directly follow the button, since the rectangle read here is that of the last item drawn.
  if (ImGui::IsPopupOpen("pick")) place_popup_by_field(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

  bool changed = false;
  if (ImGui::BeginPopup("pick")) {
    g_picker_size = ImGui::GetWindowSize();
    int selected = *day;
    if (ui_month_grid("m", &g_picker_month, &selected, today)) {
      *day = selected;
      changed = true;
      ImGui::CloseCurrentPopup();
    }
    // A quick choice reports a change even when it equals the day already set.
    auto choice = [&](const char* label, int value) {
      if (ui_small_button(label)) {
        *day = value;
        changed = true;
        ImGui::CloseCurrentPopup();
      }
    };
    choice("Today", today);
    ImGui::SameLine();
    choice("Tomorrow", today + 1);
    ImGui::SameLine();
    // Steps back to the day whose weekday is 0, then a week on: with a weekday of 2 this is today
    // + 5.
    choice("Next week", today - day_weekday(today) + 7);
    if (allow_none) {
      ImGui::SameLine();
      choice("No date", -1);
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return changed;
}

bool ui_time_picker(const char* label, int* minutes, float width) {
  const ImGuiID id = ImGui::GetID(label);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  std::string& buffer = time_buffers()[id];
  // The flag holds whether the field was active in the frame before. While it wasn't, the text
  // follows *minutes, so changes made elsewhere show up; while it was, the typed text is kept.
  // That still holds in the frame where the field is left, so the text is there to be read below.
  if (!storage->GetBool(id, false)) buffer = minutes_text(*minutes);

  ui_flow_wrap(ui_label_extra_width(label) + (width > 0 ? width : ui_em(4)));
  if (width > 0) ImGui::SetNextItemWidth(width);  // 0 keeps the default width
  char text[64];
  std::snprintf(text, sizeof text, "%s", buffer.c_str());
  if (ImGui::InputTextWithHint(label, "hh:mm", text, sizeof text)) buffer = text;
  const bool active = ImGui::IsItemActive();
  storage->SetBool(id, active);

  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, true);
  // Half-typed text is not judged: it is parsed only once the field is left or Enter is pressed.
  if (!ImGui::IsItemDeactivated() && !(active && enter)) return false;

  bool changed = false;
  std::string typed = text_trim(buffer);
  // Clearing the field means no time; it counts as a change only if a time was set.
  if (typed.empty()) {
    changed = *minutes != -1;
    *minutes = -1;
  } else {
    int value = 0;
    // 1439 is 23:59, that is 23 * 60 + 59. Anything outside the range leaves *minutes as it was.
    if (timetable_parse_time(typed, value) && value >= 0 && value <= 1439) {
      changed = value != *minutes;
      *minutes = value;
    }
  }
  // Shows the stored value in its standard form, which also puts the old time back after a
  // rejected entry.
  buffer = minutes_text(*minutes);
  return changed;
}

ImVec4 ui_palette_color(int index) {
  const std::vector<PaletteEntry>& palette = subject_palette();
  if (index < 0 || index >= static_cast<int>(palette.size())) return ui_theme().text_muted;
  const PaletteEntry& e = palette[index];
  // The strong shade goes on the light theme and the light shade on the dark one, to stand out
  // from the background.
  return hex_color(ui_theme().light ? e.strong : e.light);
}

ImVec4 ui_subject_color(Store& store, std::string_view subject_id) {
  if (subject_id.empty()) return ui_theme().text_muted;
  // An index outside the palette needs no check here; ui_palette_color turns it into the muted
  // colour.
  return ui_palette_color(subject_pick_color(store, subject_id));
}

void ui_color_tag(const char* label, const ImVec4& color, bool filled) {
  if (!label) label = "";
  const ThemeColors& theme = ui_theme();
  const char* end = ImGui::FindRenderedTextEnd(label);
  const ImVec2 text = ImGui::CalcTextSize(label, end);
  // 0.9 em is the 0.45 em left of the text, used when it is drawn below, and the same on the
  // right. The 4 added to the height is 2 above and 2 below.
  const float w = text.x + ui_em(0.9f);
  const float h = ImGui::GetTextLineHeight() + 4;
  ui_flow_wrap(w);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Lines the label up with text beside framed widgets. With a base offset of 6 the pill starts 4
  // down and its text, 2 further in, lands at 6; offsets under 2 leave the pill at the line's top.
  const float top = pos.y + std::max(0.0f, window->DC.CurrLineTextBaseOffset - 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 a(pos.x, top);
  const ImVec2 b(pos.x + w, top + h);
  ImU32 label_color;
  if (filled) {
    dl->AddRectFilled(a, b, ui_color_u32(ui_with_alpha(color, 0.85f)), h / 2);
    label_color = theme.light ? IM_COL32_WHITE : IM_COL32_BLACK;
  } else {
    dl->AddRect(a, b, ui_color_u32(color), h / 2, 0, 1.3f);
    label_color = ui_color_u32(color);
  }
  dl->AddText(ImVec2(pos.x + ui_em(0.45f), top + 2), label_color, label, end);
  // Draw list calls don't move the cursor, so this reserves the pill's space in the layout.
  ImGui::Dummy(ImVec2(w, h));
}

bool ui_color_swatch(const char* id, const ImVec4& color, float side, bool selected) {
  ui_flow_wrap(side);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(side, side));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, ImVec2(pos.x + side, pos.y + side), ui_color_u32(color), 4);
  if (selected || ImGui::IsItemHovered()) {
    // The ring lies 2 pixels outside the square and isn't part of the item's size, so hovering or
    // selecting never shifts the row.
    dl->AddRect(ImVec2(pos.x - 2, pos.y - 2), ImVec2(pos.x + side + 2, pos.y + side + 2),
                ui_color_u32(ImGui::GetStyle().Colors[ImGuiCol_Text]), 5, 0, 2);
  }
  return clicked;
}

std::string ui_subject_short_label(Store& store, std::string_view subject_id) {
  const json* subject = store_get(store, "subjects", subject_id);
  if (!subject) return {};
  std::string code = json_get_string(*subject, "code");
  // Cut at a character boundary so a code never ends in half a character.
  if (!code.empty()) return utf8_truncate(code, 6);

  std::string name = json_get_string(*subject, "name");
  std::string out;
  int taken = 0;
  // The loop header has no step: each branch advances i itself, by one blank or one whole
  // character.
  for (size_t i = 0; i < name.size() && taken < 2;) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // The lead byte gives the UTF-8 length: 0xD8 >> 5 is 6, so 2 bytes. A stray continuation byte
    // counts as 1, and the min below stops a cut-off sequence from running past the name.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    len = std::min(len, name.size() - i);
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Only ASCII letters are upper-cased; other characters are copied whole. "art history" gives
    // "AR", and "a b" gives "AB" because blanks aren't counted.
    if (len == 1 && c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else
      out.append(name, i, len);
    ++taken;
    i += len;
  }
  return out;
}

bool ui_subject_picker(Store& store, const char* label, std::string* id, float width) {
  std::string preview = records_subject_name(store, *id);
  if (preview.empty()) preview = "No subject";
  ui_flow_wrap(ui_label_extra_width(label) + (width > 0 ? width : ui_em(6)));
  if (width > 0) ImGui::SetNextItemWidth(width);  // 0 keeps the default width
  bool chosen = false;
  if (ui_begin_combo(label, preview.c_str())) {
    if (ImGui::Selectable("No subject", id->empty())) {
      id->clear();
      chosen = true;
    }
    for (json* subject : store_list(store, "subjects")) {
      std::string sid = json_get_string(*subject, "id");
      // Subjects may share a name, so the record id keeps their entries apart.
      ImGui::PushID(sid.c_str());
      std::string name = json_get_string(*subject, "name");
      if (ImGui::Selectable(name.c_str(), sid == *id)) {
        *id = sid;
        chosen = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}

bool ui_record_picker(Store& store, const char* label, const char* collection, std::string* id,
                      const char* placeholder, float width) {
  if (!placeholder) placeholder = "";
  std::vector<json*> records = store_list(store, collection);
  std::string preview = placeholder;
  // An id that matches no record leaves the placeholder as the preview, and *id is not touched.
  for (const json* r : records) {
    if (!id->empty() && json_get_string(*r, "id") == *id) {
      preview = name_or_title(*r);
      break;
    }
  }
  ui_flow_wrap(ui_label_extra_width(label) + (width > 0 ? width : ui_em(6)));
  if (width > 0) ImGui::SetNextItemWidth(width);  // 0 keeps the default width
  bool chosen = false;
  if (ui_begin_combo(label, preview.c_str())) {
    if (ImGui::Selectable(placeholder, id->empty())) {
      id->clear();
      chosen = true;
    }
    for (const json* r : records) {
      std::string rid = json_get_string(*r, "id");
      ImGui::PushID(rid.c_str());
      // Only the list entries are shortened to one line; the preview above uses the full name.
      std::string shown = text_one_line(name_or_title(*r), 50);
      if (ImGui::Selectable(shown.c_str(), rid == *id)) {
        *id = rid;
        chosen = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return chosen;
}
