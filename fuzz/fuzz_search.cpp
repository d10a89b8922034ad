// The card search language over a small store: the query from the input, and
// the wildcard match with pattern and text cut at a NUL byte.
#include <cstdint>
#include <string>

#include "cards/search.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Store store = [] {
    Store s;
    fuzz_fixture_store(s);
    return s;
  }();
  const SchedClock clock{19862, int64_t{19862} * 86400000 + 15 * 3600000, int64_t{19862} * 86400000};
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  (void)cardsearch_run(store, query, clock);
  (void)cardsearch_tokenize(query);
  (void)cardsearch_run(store, search_deck_term(query), clock);
  const auto parts = fuzz_split(data, size, '\0', 2);
  if (parts.size() == 2) (void)cardsearch_glob(parts[0], parts[1]);
  return 0;
}
