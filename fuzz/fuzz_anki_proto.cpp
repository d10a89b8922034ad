// The protocol-buffer reader of Anki's "config" columns on any bytes: it
// never fails, and what it keeps is no more than the input held.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exchange/cards/anki_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProtoFields p = proto_fields_parse(bytes);
  size_t held = 0;
  for (const auto& [field, text] : p.bytes) held += text.size();
  if (held > size || p.varints.size() + p.bytes.size() > size) std::abort();
  return 0;
}
