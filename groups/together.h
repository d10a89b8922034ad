// Reading together: the open document's tie to a document shared with a
// study group, the one server request that may run at a time, the replies
// applied to the state, "reader/groups.json" and where shared documents are
// saved. Main thread only; the request's thread gets copies and hands its
// reply back through a future.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_util.h"
#include "core/store.h"
#include "groups/marks.h"
#include "net/server.h"

struct TogetherLink {
  std::string group;       // the server's id of the study group
  std::string group_name;  // for display
  std::string doc;         // the shared document's id; empty: not shared
  std::string name;        // the document's name as shared
  int32_t version = 0;     // the version the local file holds
  int32_t versions = 0;    // how many the group has, as last heard
};

// The combined list of own and group marks, rebuilt only when "docmarks",
// the key or the group marks changed.
struct TogetherMarksCache {
  StoreCursor cursor;
  std::string doc_key;
  std::string linked_doc;
  uint64_t group_generation = 0;
  bool built = false;
  uint64_t generation = 0;  // raised at every rebuild
  std::vector<json> list;
  // Replies per parent server id (without "s:").
  std::map<std::string, int32_t> reply_counts;
};

struct TogetherState {
  TogetherLink link;
  json group_marks = json::array();     // the last marks reply's "marks", plus pending copies
  json group_versions = json::array();  // the last marks reply's "versions"
  json group_list = json::array();      // the last group-list reply's "groups"
  bool groups_loaded = false;
  std::string server_user;    // "you" of the last group-list reply
  std::string open_mark_key;  // "s:" + id of a mark whose editor opens after the next marks reply
  std::string share_group;    // the group picked for sharing
  std::string version_note;   // "What changed (optional)"
  std::string request_kind;   // "groups", "marks", "mark", "share", "open"; empty when none
  std::future<ServerReply> request_reply;
  json request_context;       // handed back with the reply
  std::string request_doc;    // the open document's path when the request was made
  double marks_refreshed_at = -1e9;
  // Automatic group-list requests after a failure wait 30 s, doubling up to
  // 5 minutes; "Refresh" asks at once.
  double groups_retry_at = 0;
  double groups_retry_wait = 0;  // 0: no failure since the last success
  // Raised whenever group_marks changes.
  uint64_t group_generation = 1;
  TogetherMarksCache combined;
};

// One request as the poll and the panels make it.
struct TogetherCall {
  std::string kind;
  std::string path;  // without "/api/"
  json body;
  json context;
};

// What applying a reply asks of the documents screen.
struct TogetherNotice {
  std::string text;
  bool error = false;
};
struct TogetherOutcome {
  std::vector<TogetherNotice> notices;
  // "open" for reading: the saved file to open, and the link it carries.
  std::string open_path;
  TogetherLink open_link;
  // "open" to compare: the fetched version's bytes and file name.
  bool compare = false;
  std::string compare_bytes;
  std::string compare_name;
  int32_t compare_version = 0;
  bool compare_is_older = false;
  // A marks reply found a mark whose editor opens: its combined-list id.
  std::string open_note;
};

// The longest file a share may carry: 40 MiB.
constexpr int64_t kTogetherMaxShareBytes = 41943040;
constexpr double kTogetherMarksEvery = 30.0;
constexpr int kTogetherTimeoutSeconds = 180;

// Starts the call on a detached thread with copies of its arguments; the
// reply comes back through s.request_reply. Fails (false) while one runs.
// doc_path is the open document the request is made for.
bool together_start(TogetherState& s, const std::string& server_url, const std::string& token,
                    const TogetherCall& call, const std::string& doc_path);
bool together_pending(const TogetherState& s);

// The automatic request due this frame, if any (kind empty when none): the
// group list while a linked document shows and no list came yet (held back
// after failures), then the marks every 30 s. Marks: sets marks_refreshed_at.
TogetherCall together_due(TogetherState& s, double now, bool reader_shows_document);
// Whether a group list may be asked for without the user asking: false while
// the wait after failed lists runs.
bool together_groups_may_ask(const TogetherState& s, double now);
// "Refresh": the group list may be asked for at once, and its next failure
// is told again.
void together_groups_refresh(TogetherState& s);

// Takes a finished reply without waiting and applies it for the document
// open now (open_path, open_name): late replies for another document drop
// what would land on the wrong one. False when none was ready.
bool together_take(TogetherState& s, double now, const std::string& data_dir, const std::string& open_path,
                   const std::string& open_name, TogetherOutcome& out);
// Applies one reply; together_take calls it, tests call it directly.
void together_apply(TogetherState& s, double now, const std::string& kind, const json& context,
                    const std::string& request_doc, const ServerReply& reply, const std::string& data_dir,
                    const std::string& open_path, const std::string& open_name, TogetherOutcome& out);

// "reader/groups.json": the link kept for the document at path (link.doc
// empty when none), and the file written with that path's entry set or,
// for an empty link, removed. False with a message when it can't be written.
TogetherLink together_read_link(const std::string& data_dir, const std::string& doc_path);
bool together_write_link(const std::string& data_dir, const std::string& doc_path, const TogetherLink& link,
                         std::string* error = nullptr);
// Sets a freshly opened document's link from the file: group marks and
// versions emptied, the marks asked for at once when linked.
void together_restore(TogetherState& s, const std::string& data_dir, const std::string& doc_path);

// Where a downloaded shared document goes: "groupdocs/<folder>/<stem>[ (vN)].<ext>"
// under the data folder, the folder and name made safe here. A name already
// taken by another shared document of the group gets " 2" (" 3", ...).
std::string together_download_path(const std::string& data_dir, const std::string& group_id,
                                   const std::string& doc_id, const std::string& name, int32_t version);

// The group marks' messages (body of "groups/docs/mark").
json together_new_mark_body(const TogetherLink& link, int page, const std::vector<MarkRect>& rects,
                            const std::string& quote, const std::string& note, int color);
json together_reply_body(const TogetherLink& link, int page, const std::string& parent_id, const std::string& text);
json together_edit_body(const TogetherLink& link, const std::string& id, const std::string& note, int color);
json together_remove_body(const TogetherLink& link, const std::string& id);
// The pending copy of a new mark that shows until the next list.
void together_add_pending(TogetherState& s, const json& mark);

// Own marks of the key, then the linked document's group marks that answer
// nothing ("s:" ids, shared true), ordered by page and top.
const std::vector<json>& together_combined(TogetherState& s, MarksCache& own, const Store& store,
                                           const std::string& doc_key);
// How many group marks answer the mark of that combined-list id, as counted
// by the last together_combined.
int32_t together_reply_count(const TogetherState& s, const std::string& combined_id);
// The group marks answering it, in list order.
std::vector<const json*> together_replies(const TogetherState& s, const std::string& combined_id);
