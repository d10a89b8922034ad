#include "groups/marks_panel_model.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/files.h"
#include "core/text.h"

namespace {

constexpr const char* kMarks = "docmarks";
constexpr size_t kQuoteLine = 90;
constexpr size_t kNoteLine = 140;
constexpr float kPinWidth = 0.0001f;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_pin(const std::vector<MarkRect>& rects) {
  return rects.size() == 1 && std::abs(rects[0].x1 - rects[0].x0) < kPinWidth;
}

}  // namespace

std::string marks_panel_page_title(const Document& doc, int32_t page) {
  if (page >= 0 && static_cast<size_t>(page) < doc.pages.size()) {
    const std::string& label = doc.pages[static_cast<size_t>(page)].label;
    if (!label.empty()) return label;
  }
  return "Page " + std::to_string(static_cast<int64_t>(page) + 1);
}

std::string marks_panel_replies_text(int32_t count) {
  if (count <= 0) return {};
  return " - " + std::to_string(count) + (count == 1 ? " reply" : " replies");
}

std::string marks_server_id(std::string_view combined_id) {
  if (combined_id.starts_with("s:")) combined_id.remove_prefix(2);
  return std::string(combined_id);
}

std::vector<MarksPanelRow> marks_panel_rows(const std::vector<json>& combined, const json& group_marks,
                                            const Document& doc) {
  std::map<std::string, int32_t, std::less<>> replies;
  if (group_marks.is_array()) {
    for (const json& m : group_marks) {
      const std::string parent = json_get_string(m, "reply_to");
      if (!parent.empty()) ++replies[parent];
    }
  }
  std::vector<MarksPanelRow> rows;
  rows.reserve(combined.size() * 2);
  bool first = true;
  int32_t last_page = 0;
  for (size_t i = 0; i < combined.size(); ++i) {
    const json& e = combined[i];
    const int32_t page = json_get_int(e, "page", 0);
    if (first || page != last_page) {
      MarksPanelRow heading;
      heading.heading = true;
      heading.page = page;
      heading.first = marks_panel_page_title(doc, page);
      rows.push_back(std::move(heading));
      first = false;
      last_page = page;
    }
    MarksPanelRow row;
    row.page = page;
    row.entry = static_cast<int32_t>(i);
    row.id = json_get_string(e, "id");
    const std::string quote = text_trim(json_get_string(e, "quote"));
    const std::string note = text_trim(json_get_string(e, "note"));
    if (!quote.empty()) {
      row.first = "\"" + text_one_line(quote, kQuoteLine) + "\"";
      if (!note.empty()) row.second = text_one_line(note, kNoteLine);
    } else if (!note.empty()) {
      row.first = note;
    } else {
      row.first = "(an empty note)";
      row.first_is_label = true;
    }
    row.shared = json_get_bool(e, "shared", false);
    if (row.shared) {
      row.author = json_get_string(e, "author");
      auto it = replies.find(marks_server_id(row.id));
      if (it != replies.end()) row.replies = it->second;
    }
    row.rgb = marks_palette_at(json_get_int64(e, "color", 0)).rgb;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool marks_entry_editable(const json& entry, std::string_view server_user) {
  if (!json_get_bool(entry, "shared", false)) return true;
  return !server_user.empty() && json_get_string(entry, "author") == server_user;
}

bool marks_owns_group(const json& group_list, std::string_view group_id, std::string_view server_user) {
  if (server_user.empty() || !group_list.is_array()) return false;
  for (const json& g : group_list) {
    if (json_get_string(g, "id") == group_id) return json_get_string(g, "owner") == server_user;
  }
  return false;
}

AnnotationEntry marks_annotation_entry(const json& mark) {
  AnnotationEntry out;
  out.page = std::max(json_get_int(mark, "page", 0), 0);
  out.note = json_get_string(mark, "note");
  out.author = json_get_string(mark, "author");
  out.rgb = marks_palette_at(json_get_int64(mark, "color", 0)).rgb;
  std::vector<MarkRect> rects = marks_rects_of(mark);
  if (rects.empty()) {
    out.point = {0.95f, 0.02f};
  } else if (is_pin(rects)) {
    out.point = {rects[0].x0, rects[0].y0};
  } else {
    out.rects = std::move(rects);
  }
  return out;
}

PdfAnnotation marks_pdf_annotation(const AnnotationEntry& entry) {
  PdfAnnotation out;
  out.page = entry.page;
  out.rects.reserve(entry.rects.size());
  for (const MarkRect& r : entry.rects) out.rects.push_back(PageRect{r.x0, r.y0, r.x1, r.y1});
  out.pin_x = entry.point.x;
  out.pin_y = entry.point.y;
  out.text = entry.note;
  out.author = entry.author;
  out.color = static_cast<int32_t>(entry.rgb);
  return out;
}

std::vector<PdfAnnotation> marks_pdf_annotations(const std::vector<json>& combined) {
  std::vector<PdfAnnotation> out;
  out.reserve(combined.size());
  for (const json& m : combined) out.push_back(marks_pdf_annotation(marks_annotation_entry(m)));
  return out;
}

bool marks_typed_found(std::string_view page_text, std::string_view words) {
  words = text_trim_view(words);
  if (words.empty()) return false;
  const auto same = [](char a, char b) { return ascii_lower(a) == ascii_lower(b); };
  return std::search(page_text.begin(), page_text.end(), words.begin(), words.end(), same) != page_text.end();
}

json marks_materials_note(const std::vector<json>& combined, const Document& doc) {
  std::vector<std::string> labels;
  labels.reserve(doc.pages.size());
  for (const DocPage& p : doc.pages) labels.push_back(p.label);
  return json{{"title", "Notes: " + file_stem(doc.name)}, {"body", marks_export_markdown(combined, doc.name, labels)}};
}

bool marks_save_own_note(Store& store, std::string_view id, const std::string& note, int color) {
  json* record = store_get(store, kMarks, id);
  if (!record || json_get_bool(*record, "deleted", false)) return false;
  (*record)["note"] = note;
  (*record)["color"] = std::clamp(color, 0, static_cast<int>(marks_palette().size()) - 1);
  store_touch(store, kMarks, id);
  return true;
}

bool marks_drop_if_empty(Store& store, std::string_view id) {
  const json* record = store_get(store, kMarks, id);
  if (!record || json_get_bool(*record, "deleted", false)) return false;
  if (!text_trim_view(json_get_string(*record, "note")).empty()) return false;
  if (!text_trim_view(json_get_string(*record, "quote")).empty()) return false;
  if (!marks_rects_of(*record).empty()) return false;
  store_remove(store, kMarks, id);
  return true;
}
