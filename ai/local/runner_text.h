// The on-device runner's text rules that need no model: thread count, reply
// budget, the JSON grammar, the instructions added to the system text, the
// "<|turn>" prompt, shortening a message, and the writer that keeps the
// model's thinking and turn markers out of the reply. Any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AiMessage;

// GBNF, root rule "root": a non-empty JSON object or array. Its number rule
// reads an exponent as one digit then digits 1-9 only ("1e10" is refused,
// "1e01" is not); kept as it is.
extern const char kLocalAiJsonGrammar[];

// Threads for the model from the number of active processors (0: 4).
int localai_thread_count(int processors);
// Tokens the reply may take: at least 16, at most half the context.
int localai_reply_budget(int max_tokens, int n_ctx);
// The system text with the sentences the runner adds to a non-JSON request.
std::string localai_instructions(const std::string& system, const std::vector<AiMessage>& messages, bool wants_json);

struct LocalTurn {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};
// The prompt of a model whose template uses "<|turn>" markers, with the
// model's turn opened at the end.
std::string localai_turn_prompt(const std::vector<LocalTurn>& turns);
// The first `keep` share of the bytes, back to a UTF-8 boundary, then "\n...".
std::string localai_shorten(const std::string& content, double keep);

// Builds the reply from the model's tokens, one at a time.
class LocalReplyWriter {
 public:
  enum class Kind { text, channel_open, channel_close };
  // Returns true when the text was added to the reply (not hidden).
  bool add(Kind kind, std::string_view text);
  bool thinking() const { return hidden_; }
  int words() const { return words_; }
  // The reply as written, with any spelled-out thinking part and turn marker
  // taken out.
  std::string text() const;

 private:
  std::string reply_;
  bool hidden_ = false;
  int words_ = 0;
};

// Takes "<|channel>...<channel|>" spans (an unclosed one to the end) and the
// "<|turn>" and "<turn|>" markers out of a text.
std::string localai_strip_markers(std::string_view text);
