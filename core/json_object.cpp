/*
 * Turns key text into a JsonKey: it looks in the calling thread's cache first, then in a
 * process-wide map under its mutex, and makes a string of the member's own when the text is too
 * long or the map is full. Pooled strings are never deleted, which is why a cached pointer can be
 * used without taking the lock.
 */
#include "core/json_object.h"

#include <mutex>
#include <unordered_map>

namespace {

struct KeyPool {
  std::mutex mu;
  std::unordered_map<std::string_view, const std::string*> keys;  // views into the strings
};

KeyPool& key_pool() {
  static KeyPool* pool = new KeyPool;  // never freed: members may outlive static destruction
  return *pool;
}

// Each thread remembers recent keys so parsing rarely takes the lock.
constexpr size_t kCacheSlots = 4096;
thread_local const std::string* t_cache[kCacheSlots];

JsonKey owned_key(std::string_view text) {
  return JsonKey{reinterpret_cast<uintptr_t>(new std::string(text)) | 1};
}

}  // namespace

JsonKey json_key_acquire(std::string_view text) {
  if (text.size() > kJsonKeyPoolMaxBytes) return owned_key(text);
  size_t hash = std::hash<std::string_view>()(text);
  const std::string*& slot = t_cache[hash % kCacheSlots];
  if (slot && *slot == text) return JsonKey{reinterpret_cast<uintptr_t>(slot)};
  KeyPool& pool = key_pool();
  std::lock_guard<std::mutex> lock(pool.mu);
  auto it = pool.keys.find(text);
  if (it == pool.keys.end()) {
    if (pool.keys.size() >= kJsonKeyPoolMaxKeys) return owned_key(text);
    const std::string* s = new std::string(text);
    it = pool.keys.emplace(std::string_view(*s), s).first;
  }
  // The slot depends on the hash alone, so a colliding key just replaces the earlier one in it.
  slot = it->second;
  return JsonKey{reinterpret_cast<uintptr_t>(it->second)};
}

size_t json_key_pool_size() {
  KeyPool& pool = key_pool();
  std::lock_guard<std::mutex> lock(pool.mu);
  return pool.keys.size();
}
