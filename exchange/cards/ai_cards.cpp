/*
 * Sorts each object of the list that ai_reply_json_list finds in a reply into a cloze, basic or
 * reversed draft. An item that fits none of them is dropped and the others still count, so one bad
 * item doesn't cost the reply. The error text is settled after the loop, since it depends on
 * whether a draft was made.
 */
#include "exchange/cards/ai_cards.h"

#include "cards/notes/notes.h"
#include "core/text.h"
#include "exchange/ai_reply.h"

namespace {

// A missing or non-array "tags" gives no tags; an entry that isn't a string or trims to nothing is
// passed over.
std::vector<std::string> item_tags(const json& item) {
  std::vector<std::string> tags;
  const json* list = json_find_member(item, "tags");
  if (!list || !list->is_array()) return tags;
  for (const json& tag : *list) {
    if (!tag.is_string()) continue;
    std::string text = text_trim(tag.get_ref<const std::string&>());
    if (!text.empty()) tags.push_back(std::move(text));
  }
  return tags;
}

// The draft of one item; false when it gives no card.
bool read_item(const json& item, CardDraft& draft) {
  const std::string kind = text_lower(cardimport_json_first_text(item, {"type", "kind"}));
  const std::string cloze = cardimport_json_first_text(item, {"text", "cloze"});
  const std::string front = cardimport_json_first_text(item, {"front", "question", "q", "term"});
  const std::string back = cardimport_json_first_text(item, {"back", "answer", "a", "definition"});
  std::string source;
  if (kind == "cloze") {
    source = cloze.empty() ? front : cloze;
  } else if (front.empty()) {
    // Without the kind "cloze", a cloze text is used only when the item has no front.
    source = cloze;
  }
  // A source without a gap falls through to front and back: {"type": "cloze", "front": "Q",
  // "back": "A"} has no gap and becomes "nt-basic".
  if (!source.empty() && !note_cloze_numbers(source).empty()) {
    draft.note_type = "nt-cloze";
    const std::string extra = cardimport_json_first_text(item, {"extra", "back_extra", "note"});
    draft.fields["Text"] = source;
    if (!extra.empty()) draft.fields["Back Extra"] = extra;
  } else if (!front.empty() && !back.empty()) {
    draft.note_type = kind == "both" || kind == "reversed" ? "nt-basic-reversed" : "nt-basic";
    draft.fields["Front"] = front;
    draft.fields["Back"] = back;
  } else {
    return false;
  }
  draft.tags = item_tags(item);
  return true;
}

}  // namespace

std::string cardimport_json_first_text(const json& value, std::initializer_list<std::string_view> keys) {
  return ai_reply_first_string(value, keys);
}

std::vector<CardDraft> cardimport_from_ai_reply(std::string_view reply, std::string* error) {
  std::string list_error;
  const json list = ai_reply_json_list(reply, &list_error);
  std::vector<CardDraft> drafts;
  for (const json& item : list) {
    if (!item.is_object()) continue;
    CardDraft draft;
    if (read_item(item, draft)) drafts.push_back(std::move(draft));
  }
  if (error) {
    if (!drafts.empty()) error->clear();
    else *error = list_error.empty() ? "The AI reply had no usable cards." : list_error;
  }
  return drafts;
}
