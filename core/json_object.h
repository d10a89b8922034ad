// The object type of our json: members in one vector sorted by key bytes, keys interned; any thread, one object per thread at a time.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// A member key: an interned std::string shared by every object (never freed),
// or, with the low bit set, a std::string owned by the member.
struct JsonKey {
  // A std::string's address is even, which leaves the low bit free as the ownership mark. Zero
  // means no key: releasing or copying it does nothing, but str() must not be called on it.
  uintptr_t bits = 0;

  const std::string& str() const { return *reinterpret_cast<const std::string*>(bits & ~uintptr_t(1)); }
  bool owned() const { return (bits & 1) != 0; }
};

// Keys of at most kJsonKeyPoolMaxBytes go to the pool while it holds fewer
// than kJsonKeyPoolMaxKeys; others are owned by their member.
constexpr size_t kJsonKeyPoolMaxKeys = 65536;
constexpr size_t kJsonKeyPoolMaxBytes = 64;

// The caller takes over the result: an owned key has to end up in one JsonMember or in one
// json_key_release call, while a pooled key needs neither.
JsonKey json_key_acquire(std::string_view text);
size_t json_key_pool_size();

// An owned string is duplicated so that each copy can be released by itself; a pooled key is
// shared by its address.
inline JsonKey json_key_copy(JsonKey k) {
  return k.owned() ? JsonKey{reinterpret_cast<uintptr_t>(new std::string(k.str())) | 1} : k;
}

// Does nothing for a pooled key or for zero, so members whose key was moved away can be destroyed
// as usual.
inline void json_key_release(JsonKey k) {
  if (k.owned()) delete &k.str();
}

// Equal bits settle it without reading the text. Different bits don't prove different text: a
// 65-byte key is owned, so two objects holding it have two addresses.
inline bool json_key_equal(JsonKey a, JsonKey b) { return a.bits == b.bits || a.str() == b.str(); }
// Must order keys as lower_index does, byte by byte, since objects sorted with this are searched
// with that.
inline bool json_key_less(JsonKey a, JsonKey b) { return a.bits != b.bits && a.str() < b.str(); }

// One member; owns its key when the key is owned.
template <class V>
struct JsonMember {
  JsonKey key;
  V value;

  // Takes over k as it is, without a copy; the caller must not release it afterwards.
  JsonMember(JsonKey k, V&& v) noexcept : key(k), value(std::move(v)) {}
  JsonMember(const JsonMember& o) : key(json_key_copy(o.key)), value(o.value) {}
  // The source is left with no key, so its destructor can't delete a string that now belongs here.
  // Being noexcept lets the vector move members instead of copying them when it grows.
  JsonMember(JsonMember&& o) noexcept : key(o.key), value(std::move(o.value)) { o.key = {}; }
  JsonMember& operator=(JsonMember&& o) noexcept {
    // Without this test a self-move would delete the very key it is about to keep.
    if (this != &o) {
      json_key_release(key);
      key = o.key;
      o.key = {};
      value = std::move(o.value);
    }
    return *this;
  }
  JsonMember& operator=(const JsonMember& o) {
    // The copy is finished before anything here changes, so a copy that throws leaves this member
    // as it was.
    if (this != &o) *this = JsonMember(o);
    return *this;
  }
  ~JsonMember() { json_key_release(key); }
};

// Dereferences to {const std::string& first, V& second}, as a std::map
// iterator would to a pair.
template <class M, class V>
struct JsonMemberIter {
  using value_type = std::pair<const std::string, std::remove_const_t<V>>;
  using difference_type = std::ptrdiff_t;
  using iterator_category = std::random_access_iterator_tag;
  // The vector holds no pairs, so this one is made on the spot and returned by value. A loop can
  // bind it with auto, auto&& or const auto&, but not with auto&. The key is const because
  // changing it in place could break the sort order.
  struct reference {
    const std::string& first;
    V& second;
    operator value_type() const { return value_type(first, second); }
  };
  // Holds the temporary reference, so that it->second has an object to point into until the end of
  // the expression.
  struct pointer {
    reference ref;
    const reference* operator->() const { return &ref; }
  };

  M* p = nullptr;

  JsonMemberIter() = default;
  explicit JsonMemberIter(M* at) : p(at) {}
  // Lets an iterator become a const_iterator but not the reverse: a pointer to Member converts to
  // a pointer to const Member, never back.
  template <class M2, class V2, class = std::enable_if_t<std::is_convertible_v<M2*, M*>>>
  JsonMemberIter(const JsonMemberIter<M2, V2>& o) : p(o.p) {}

  reference operator*() const { return {p->key.str(), p->value}; }
  pointer operator->() const { return {**this}; }
  reference operator[](difference_type n) const { return *(*this + n); }
  JsonMemberIter& operator++() { ++p; return *this; }
  JsonMemberIter operator++(int) { return JsonMemberIter(p++); }
  JsonMemberIter& operator--() { --p; return *this; }
  JsonMemberIter operator--(int) { return JsonMemberIter(p--); }
  JsonMemberIter& operator+=(difference_type n) { p += n; return *this; }
  JsonMemberIter& operator-=(difference_type n) { p -= n; return *this; }
  friend JsonMemberIter operator+(JsonMemberIter it, difference_type n) { return JsonMemberIter(it.p + n); }
  friend JsonMemberIter operator+(difference_type n, JsonMemberIter it) { return JsonMemberIter(it.p + n); }
  friend JsonMemberIter operator-(JsonMemberIter it, difference_type n) { return JsonMemberIter(it.p - n); }
  friend difference_type operator-(JsonMemberIter a, JsonMemberIter b) { return a.p - b.p; }
  friend bool operator==(JsonMemberIter a, JsonMemberIter b) { return a.p == b.p; }
  friend auto operator<=>(JsonMemberIter a, JsonMemberIter b) { return a.p <=> b.p; }
};

// The ObjectType of nlohmann::basic_json. A reference to a member is
// invalidated by inserting or erasing another key of the same object.
template <class Key, class T, class IgnoredLess = std::less<>,
          class IgnoredAlloc = std::allocator<std::pair<const Key, T>>>
struct JsonObjectMap {
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using key_compare = std::less<>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using Member = JsonMember<T>;
  using iterator = JsonMemberIter<Member, T>;
  using const_iterator = JsonMemberIter<const Member, const T>;
  // Limits the key overloads to text-like types. An iterator isn't one, so erase(it) picks the
  // positional overload, not the one by key.
  template <class K>
  static constexpr bool is_key = std::is_convertible_v<const K&, std::string_view>;

  // Searching and comparing both rely on this order. Code that fills the vector directly, as the
  // parser's builder does, must leave it sorted and free of duplicates.
  std::vector<Member> members;  // sorted by key bytes, no two keys equal

  JsonObjectMap() = default;
  explicit JsonObjectMap(const IgnoredAlloc&) {}
  template <class It>
  JsonObjectMap(It first, It last, const IgnoredAlloc& = IgnoredAlloc()) {
    insert(first, last);
  }
  JsonObjectMap(std::initializer_list<value_type> init, const IgnoredAlloc& = IgnoredAlloc()) {
    insert(init.begin(), init.end());
  }

  iterator begin() noexcept { return iterator(members.data()); }
  iterator end() noexcept { return iterator(members.data() + members.size()); }
  const_iterator begin() const noexcept { return const_iterator(members.data()); }
  const_iterator end() const noexcept { return const_iterator(members.data() + members.size()); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  size_type size() const noexcept { return members.size(); }
  bool empty() const noexcept { return members.empty(); }
  size_type max_size() const noexcept { return members.max_size(); }
  void clear() noexcept { members.clear(); }
  void shrink_to_fit() { members.shrink_to_fit(); }
  void swap(JsonObjectMap& o) noexcept { members.swap(o.members); }

  // First member whose key is not below key.
  size_type lower_index(std::string_view key) const noexcept {
    // Keys below lo are smaller than key, those from hi on are not. With a, c, e and key d: mid 1
    // (c) moves lo to 2, mid 2 (e) moves hi to 2, and 2 is where d would go.
    size_type lo = 0, hi = members.size();
    while (lo < hi) {
      size_type mid = (lo + hi) / 2;
      if (std::string_view(members[mid].key.str()) < key) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
  size_type index_of(std::string_view key) const noexcept {
    size_type i = lower_index(key);
    // A missing key gives members.size(), which find turns into end().
    return i < members.size() && members[i].key.str() == key ? i : members.size();
  }

  template <class K, class = std::enable_if_t<is_key<K>>>
  iterator find(const K& key) { return begin() + index_of(key); }
  template <class K, class = std::enable_if_t<is_key<K>>>
  const_iterator find(const K& key) const { return begin() + index_of(key); }
  template <class K, class = std::enable_if_t<is_key<K>>>
  size_type count(const K& key) const { return index_of(key) < members.size() ? 1 : 0; }
  template <class K, class = std::enable_if_t<is_key<K>>>
  bool contains(const K& key) const { return count(key) != 0; }

  template <class K, class = std::enable_if_t<is_key<K>>>
  T& at(const K& key) {
    size_type i = index_of(key);
    if (i == members.size()) throw std::out_of_range("key not found");
    return members[i].value;
  }
  template <class K, class = std::enable_if_t<is_key<K>>>
  const T& at(const K& key) const {
    size_type i = index_of(key);
    if (i == members.size()) throw std::out_of_range("key not found");
    return members[i].value;
  }

  // As std::map::emplace: an existing key keeps its value. Appending in key
  // order costs no search.
  template <class K, class... Args, class = std::enable_if_t<is_key<K>>>
  std::pair<iterator, bool> emplace(K&& key, Args&&... args) {
    std::string_view k(key);
    size_type i = members.size();
    // With a and c stored, d is above the last key and is appended at 2 without a search; b is
    // searched for, gets 1 and pushes c along; c is found and returned with false, its value
    // untouched.
    if (i != 0 && !(std::string_view(members.back().key.str()) < k)) {
      i = lower_index(k);
      if (i < members.size() && members[i].key.str() == k) return {begin() + i, false};
    }
    // The value may be built from a member of this object: build it first.
    T value(std::forward<Args>(args)...);
    members.emplace(members.begin() + i, json_key_acquire(k), std::move(value));
    // Built from the index because the insertion may have moved the whole vector to new memory.
    return {begin() + i, true};
  }

  // A missing key is inserted with a default-built value, so even a read through this can add a
  // member and invalidate references.
  template <class K, class = std::enable_if_t<is_key<K>>>
  T& operator[](K&& key) { return emplace(std::forward<K>(key)).first->second; }

  std::pair<iterator, bool> insert(const value_type& v) { return emplace(v.first, v.second); }
  std::pair<iterator, bool> insert(value_type&& v) { return emplace(v.first, std::move(v.second)); }
  template <class It>
  void insert(It first, It last) {
    // Goes through emplace, so of equal keys in the range the first one stays, and so does a key
    // already in the object. The parser's builder does the opposite: there the last one wins.
    for (; first != last; ++first) {
      auto&& m = *first;
      emplace(m.first, m.second);
    }
  }

  iterator erase(const_iterator pos) {
    // The index is taken before erasing and then names the member that followed the erased one, or
    // end(). pos must point at a member, not at end().
    size_type i = static_cast<size_type>(pos.p - members.data());
    members.erase(members.begin() + i);
    return begin() + i;
  }
  iterator erase(iterator pos) { return erase(const_iterator(pos)); }
  iterator erase(const_iterator first, const_iterator last) {
    size_type i = static_cast<size_type>(first.p - members.data());
    members.erase(members.begin() + i, members.begin() + (last.p - members.data()));
    return begin() + i;
  }
  iterator erase(iterator first, iterator last) { return erase(const_iterator(first), const_iterator(last)); }
  template <class K, class = std::enable_if_t<is_key<K>>>
  size_type erase(const K& key) {
    size_type i = index_of(key);
    if (i == members.size()) return 0;
    members.erase(members.begin() + i);
    return 1;
  }

  // As std::map's: members compared in order, key first, then value.
  friend bool operator==(const JsonObjectMap& a, const JsonObjectMap& b) noexcept {
    if (a.members.size() != b.members.size()) return false;
    for (size_type i = 0; i < a.members.size(); ++i) {
      // Both sides are sorted, so position i must hold the same key in each; the order in which
      // members were inserted makes no difference.
      if (!json_key_equal(a.members[i].key, b.members[i].key)) return false;
      if (!(a.members[i].value == b.members[i].value)) return false;
    }
    return true;
  }
  friend std::partial_ordering operator<=>(const JsonObjectMap& a, const JsonObjectMap& b) noexcept {
    size_type n = std::min(a.members.size(), b.members.size());
    for (size_type i = 0; i < n; ++i) {
      std::partial_ordering c = a.members[i].key.str() <=> b.members[i].key.str();
      // An unordered result, as from a NaN value, also counts as different from 0 and is returned
      // at once.
      if (c != 0) return c;
      c = a.members[i].value <=> b.members[i].value;
      if (c != 0) return c;
    }
    // When all shared positions are equal the shorter object is less: {"a":1} comes before
    // {"a":1,"b":0}.
    return a.members.size() <=> b.members.size();
  }
};
