// The compact texts a store last wrote, by record key, for comparing stores in tests.
#pragma once

#include <map>
#include <string>

#include "core/store.h"

inline std::map<std::string, std::string> written_texts(const Store& s) {
  std::map<std::string, std::string> out;
  for (const auto& [name, coll] : s.collections) {
    for (const auto& [id, slot] : coll) {
      if (slot.written) out.emplace(store_record_key(name, id), std::string(slot.written.view()));
    }
  }
  return out;
}
