// CityHash64 as published in CityHash version 1.0.3, without a seed. Pure; any
// thread. The daily shuffle, the interval fuzz and the ambient sounds' seeds
// depend on it staying exactly this.
#pragma once

#include <cstdint>
#include <string_view>

uint64_t city_hash64(std::string_view text);
