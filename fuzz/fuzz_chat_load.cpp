// chat.json as the assistant reads it at start: whatever loads is saved and
// read back the same (its last 200 messages), and an unreadable file is kept
// aside untouched.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ai/assistant/engine.h"
#include "fuzz/fuzz_util.h"
#include "core/files.h"

namespace {

bool same_message(const AiMessage& a, const AiMessage& b) { return a.role == b.role && a.content == b.content; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz_write_temp("chat.json", bytes);
  AssistantState st;
  // Read-only: nothing is written beside the file.
  assistant_load_chat(st, path, false);
  for (const AiMessage& m : st.messages)
    if (m.role != "user" && m.role != "assistant" && m.role != "lookup" && m.role != "error") std::abort();

  const std::string copy = fuzz_temp_path("chat_copy.json");
  st.chat_path = copy;
  if (!assistant_save_chat(st)) std::abort();
  assistant_wait_for_save(st);
  AssistantState back;
  assistant_load_chat(back, copy);
  const size_t kept = std::min(st.messages.size(), kChatKeptMessages);
  if (back.messages.size() != kept || back.agent != st.agent || back.note != st.note || back.actions != st.actions)
    std::abort();
  for (size_t i = 0; i < kept; ++i)
    if (!same_message(back.messages[i], st.messages[st.messages.size() - kept + i])) std::abort();
  return 0;
}
