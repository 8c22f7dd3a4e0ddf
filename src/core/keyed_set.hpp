// Sets of keys found by a hash keyed per process, for answers built from a
// caller's column (membership, distinct values). A caller who cannot know the
// key cannot choose values that share one bucket; should the keys crowd the
// table all the same, the set sorts and bisects them instead, so that building
// and asking stay O(n log n) whatever values arrive.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/columns.hpp"
#include "core/interrupt.hpp"

namespace expr::keyed {

// The per-process key of the hashes below.
inline uint64_t hash_key() {
  static const uint64_t key = [] {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32 ^ device()) | 1;
  }();
  return key;
}

__extension__ typedef unsigned __int128 u128;

inline uint64_t mix(uint64_t a, uint64_t b) {
  const u128 r = static_cast<u128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}
constexpr uint64_t kM1 = 0xa0761d6478bd642full, kM2 = 0xe7037ed1a0b428dbull, kM3 = 0x8ebc6af09c88c6e3ull;

inline uint64_t load(const unsigned char* p, size_t n) {
  uint64_t w = 0;
  std::memcpy(&w, p, n);
  return w;
}

inline uint64_t hash_bytes(const void* data, size_t n, uint64_t key) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = mix(key ^ kM1, n ^ kM2);
  for (; n > 16; n -= 16, p += 16) h = mix(load(p, 8) ^ kM1 ^ h, load(p + 8, 8) ^ kM2);
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = load(p, 8);
    b = load(p + n - 8, 8);
  } else if (n >= 4) {
    a = load(p, 4);
    b = load(p + n - 4, 4);
  } else if (n > 0) {
    a = static_cast<uint64_t>(p[0]) << 16 | static_cast<uint64_t>(p[n >> 1]) << 8 | p[n - 1];
  }
  return mix(mix(a ^ kM1 ^ h, b ^ kM2), kM3 ^ n);
}

struct WordTraits {
  static uint64_t hash(int64_t w, uint64_t key) { return mix(mix(static_cast<uint64_t>(w) ^ key, kM1), kM2); }
};
struct BytesTraits {
  static uint64_t hash(std::string_view t, uint64_t key) { return hash_bytes(t.data(), t.size(), key); }
};
struct WideTraits {
  static uint64_t hash(std::u32string_view t, uint64_t key) {
    return hash_bytes(t.data(), t.size() * sizeof(char32_t), key ^ kM3);
  }
};

// Distinct keys, found by the keyed hash `Traits::hash(k, hash_key())`. Should
// they crowd the table all the same (more probes than a bound chance does not
// reach), they are sorted and bisected instead.
template <class K, class Traits>
class KeySet {
 public:
  void add(K k) { items_.push_back(k); }
  void seal() {
    const size_t n = items_.size();
    if (n == 0) return;
    if (n < kMaxItems) {
      size_t capacity = 16;
      while (capacity < 2 * n) capacity <<= 1;
      slots_.assign(capacity, 0);
      mask_ = capacity - 1;
      if (fill()) return;
      slots_.clear();
      slots_.shrink_to_fit();
    }
    size_t compared = 0;
    std::sort(items_.begin(), items_.end(), interrupt::PollingLess(std::less<>{}, compared));
    sorted_ = true;
  }
  // Whether the keys crowded the table, and are searched sorted.
  bool sorted() const noexcept { return sorted_; }
  bool has(const K& k) const {
    if (sorted_) return std::binary_search(items_.begin(), items_.end(), k);
    if (slots_.empty()) return false;
    for (size_t s = Traits::hash(k, hash_key()) & mask_;; s = (s + 1) & mask_) {
      const uint32_t e = slots_[s];
      if (e == 0) return false;
      if (items_[e - 1] == k) return true;
    }
  }

 private:
  static constexpr size_t kMaxItems = size_t{1} << 31;

  bool fill() {
    const size_t n = items_.size();
    const size_t bound = 4 * n + 1024;
    size_t probes = 0;
    const uint64_t key = hash_key();
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      for (size_t s = Traits::hash(items_[i], key) & mask_;; s = (s + 1) & mask_) {
        const uint32_t e = slots_[s];
        if (e == 0) {
          slots_[s] = static_cast<uint32_t>(i + 1);
          break;
        }
        if (items_[e - 1] == items_[i]) break;
        if (++probes > bound) return false;
      }
    }
    return true;
  }

  // From the element blocks, which keep their pages between calls.
  ElementVector<K> items_;
  ElementVector<uint32_t> slots_;  // 1 + the index in items_ of the key in each slot; 0 for none
  size_t mask_ = 0;
  bool sorted_ = false;
};

}  // namespace expr::keyed
