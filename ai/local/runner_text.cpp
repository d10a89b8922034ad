/*
 * Prepares the text sent to a local model and cleans what comes back. On the way in, the system
 * text gains extra sentences, the turns are joined into one marked prompt and long messages are
 * cut. On the way out, LocalReplyWriter drops hidden pieces as they arrive and takes the markers
 * out of the joined reply when it is read.
 */
#include "ai/local/runner_text.h"

#include <algorithm>
#include <cctype>

#include "ai/client.h"

// Only the root must be non-empty; nested objects and arrays may be empty. The ws rule is bounded
// (one space, or a newline with up to 20 blanks), so a model held to this grammar can't write
// blanks without end.
const char kLocalAiJsonGrammar[] =
    "root   ::= ws (fullobject | fullarray)\n"
    "fullobject ::= \"{\" ws string \":\" ws value (\",\" ws string \":\" ws value)* \"}\" ws\n"
    "fullarray  ::= \"[\" ws value (\",\" ws value)* \"]\" ws\n"
    "value  ::= object | array | string | number | (\"true\" | \"false\" | \"null\") ws\n"
    "object ::= \"{\" ws ( string \":\" ws value (\",\" ws string \":\" ws value)* )? \"}\" ws\n"
    "array  ::= \"[\" ws ( value (\",\" ws value)* )? \"]\" ws\n"
    "string ::= \"\\\"\" ( [^\"\\\\\\x7F\\x00-\\x1F] | \"\\\\\" ([\"\\\\bfnrt] | \"u\" [0-9a-fA-F]{4}) )* \"\\\"\" ws\n"
    "number ::= (\"-\"? ([0-9] | [1-9] [0-9]{0,15})) (\".\" [0-9]+)? ([eE] [-+]? [0-9] [1-9]{0,15})? ws\n"
    "ws ::= | \" \" | \"\\n\" [ \\t]{0,20}\n";

int localai_thread_count(int processors) {
  // 12 processors give 6 threads and 4 give 3; 0 is read as 4 and so gives 3 as well.
  int n = processors <= 0 ? 4 : processors;
  if (n >= 6)
    n /= 2;
  else if (n >= 3)
    n -= 1;
  return std::clamp(n, 1, 8);
}

int localai_reply_budget(int max_tokens, int n_ctx) {
  if (max_tokens < 16) return 16;
  return std::min(max_tokens, n_ctx / 2);
}

std::string localai_instructions(const std::string& system, const std::vector<AiMessage>& messages, bool wants_json) {
  std::string out = system;
  if (wants_json || messages.empty()) return out;
  out += "\n\nDo exactly what the student's last message asks (translate, summarise, quiz, explain...).";
  const std::string& last = messages.back().content;
  bool arabic = false;
  // In UTF-8, 0xD8 to 0xDB are the lead bytes of U+0600 to U+06FF, the Arabic block. Continuation
  // bytes stop at 0xBF, so they can't be mistaken for these.
  for (unsigned char c : last) arabic = arabic || (c >= 0xD8 && c <= 0xDB);
  std::string lower = last;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (arabic || lower.find("into arabic") != std::string::npos || lower.find("in arabic") != std::string::npos)
    out += " Reply in Arabic.";
  return out;
}

namespace {

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::string localai_turn_prompt(const std::vector<LocalTurn>& turns) {
  std::string out;
  for (const LocalTurn& t : turns) {
    out += "<|turn>";
    out += t.role == "assistant" ? "model" : t.role;
    out += '\n';
    out += trim(t.content);
    out += "<turn|>\n";
  }
  // Left without a closing marker, so that the model writes on from here.
  out += "<|turn>model\n";
  return out;
}

std::string localai_shorten(const std::string& content, double keep) {
  // A byte of the form 10xxxxxx continues a character, so the cut steps back to where that
  // character starts: "aé" (3 bytes) at 0.7 is cut at 2, then at 1.
  size_t n = static_cast<size_t>(static_cast<double>(content.size()) * std::clamp(keep, 0.0, 1.0));
  while (n > 0 && n < content.size() && (static_cast<unsigned char>(content[n]) & 0xC0) == 0x80) --n;
  return content.substr(0, n) + "\n...";
}

bool LocalReplyWriter::add(Kind kind, std::string_view text) {
  if (kind == Kind::channel_open) {
    hidden_ = true;
    return false;
  }
  if (kind == Kind::channel_close) {
    hidden_ = false;
    return false;
  }
  if (hidden_) return false;
  reply_ += text;
  // Adds at most one per piece, however many blanks it holds, so the count is approximate.
  if (text.find_first_of(" \n") != std::string_view::npos) ++words_;
  return true;
}

// Works on the joined text, since a marker can be spelled out over several pieces.
std::string LocalReplyWriter::text() const { return localai_strip_markers(reply_); }

namespace {

std::string strip_once(std::string_view text) {
  static constexpr std::string_view open = "<|channel>", close = "<channel|>";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // npos is the largest value, so the comparison below also holds when either marker is missing.
    const size_t o = text.find(open, i);
    const size_t stray = text.find(close, i);
    if (stray < o) {  // a closing marker without its opening one
      out.append(text.substr(i, stray - i));
      i = stray + close.size();
      continue;
    }
    if (o == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, o - i));
    const size_t c = text.find(close, o + open.size());
    if (c == std::string_view::npos) break;
    i = c + close.size();
  }
  for (std::string_view m : {std::string_view("<|turn>"), std::string_view("<turn|>")}) {
    // The search goes on from p, so a marker joined across p is left for the caller's next pass.
    for (size_t p = out.find(m); p != std::string::npos; p = out.find(m, p)) out.erase(p, m.size());
  }
  return out;
}

}  // namespace

// Taking a marker out can join the halves of another; again until none is left.
std::string localai_strip_markers(std::string_view text) {
  std::string out = strip_once(text);
  // A pass that changes the text makes it shorter, so the loop ends.
  for (std::string next = strip_once(out); next != out; next = strip_once(out)) out = std::move(next);
  return out;
}
