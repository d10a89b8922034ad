#include "groups/together.h"

// Scaffolding: the request slot, the replies and the links file are filled
// in with the reading-together model.

bool together_pending(const TogetherState& s) { return s.request_reply.valid(); }

bool together_start(TogetherState&, const std::string&, const std::string&, const TogetherCall&,
                    const std::string&) {
  return false;
}

TogetherCall together_due(TogetherState&, double, bool) { return {}; }

bool together_take(TogetherState&, double, const std::string&, const std::string&, const std::string&,
                   TogetherOutcome&) {
  return false;
}

void together_apply(TogetherState&, double, const std::string&, const json&, const std::string&, const ServerReply&,
                    const std::string&, const std::string&, const std::string&, TogetherOutcome&) {}

TogetherLink together_read_link(const std::string&, const std::string&) { return {}; }
bool together_write_link(const std::string&, const std::string&, const TogetherLink&, std::string*) { return false; }
void together_restore(TogetherState& s, const std::string&, const std::string&) {
  s.link = TogetherLink{};
  s.group_marks = json::array();
  s.group_versions = json::array();
  ++s.group_generation;
}

std::string together_download_path(const std::string&, const std::string&, const std::string&, const std::string&,
                                   int32_t) {
  return {};
}

json together_new_mark_body(const TogetherLink&, int, const std::vector<MarkRect>&, const std::string&,
                            const std::string&, int) {
  return json::object();
}
json together_reply_body(const TogetherLink&, int, const std::string&, const std::string&) { return json::object(); }
json together_edit_body(const TogetherLink&, const std::string&, const std::string&, int) { return json::object(); }
json together_remove_body(const TogetherLink&, const std::string&) { return json::object(); }
void together_add_pending(TogetherState&, const json&) {}

const std::vector<json>& together_combined(TogetherState& s, MarksCache& own, const Store& store,
                                           const std::string& doc_key) {
  s.combined.list = marks_for_doc_cached(own, store, doc_key);
  return s.combined.list;
}
int32_t together_reply_count(const TogetherState&, const std::string&) { return 0; }
std::vector<const json*> together_replies(const TogetherState&, const std::string&) { return {}; }
