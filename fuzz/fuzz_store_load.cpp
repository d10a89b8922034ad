// data.json as it is read at start: the outlined, threaded reader (one thread
// here, for repeatable runs) must agree with the plain parse it falls back to,
// and what it loaded must come back the same after a save.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/store.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz_write_temp("data.json", text);

  Store loaded;
  StoreLoadDrops drops;
  const bool ok = store_load_file(loaded, path, {}, 1, &drops);

  // The plain parse of the same text.
  const json doc = json_parse_safe(text, 200);
  if (ok != doc.is_object()) std::abort();
  if (!ok) return 0;
  Store plain;
  const StoreLoadDrops plain_drops = store_load_json(plain, doc);
  if (!(plain_drops == drops)) std::abort();
  const json loaded_doc = store_to_json(loaded);
  if (loaded_doc != store_to_json(plain)) std::abort();

  const std::string saved = fuzz_temp_path("saved.json");
  if (!store_save_file(loaded, saved)) std::abort();
  Store again;
  if (!store_load_file(again, saved, {}, 1)) std::abort();
  if (store_to_json(again) != loaded_doc) std::abort();
  return 0;
}
