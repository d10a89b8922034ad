// Storing a fixture record under a chosen id.
#pragma once

#include <string>

#include "core/store.h"

inline void put(Store& s, const std::string& coll, const std::string& id, json fields = json::object()) {
  fields["id"] = id;
  store_put(s, coll, fields);
}
