// Sets of keys found by a hash keyed per process, for answers built from a
// caller's column (membership, distinct values). A caller who cannot know the
// key cannot choose values that share one bucket; should the keys crowd the
// table all the same, the set sorts and bisects them instead, so that building
// and asking stay O(n log n) whatever values arrive.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/bytes.hpp"
#include "core/element_columns.hpp"
#include "core/interrupt.hpp"
#include "core/text/text_columns.hpp"

namespace expr::keyed {

// The per-process key of the hashes below, and of every other hash of a
// caller's values the engine keys against flooding.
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

// Inlined by force into the loops that hash a column's texts: as a call it
// cost a short text as much as its lookup.
[[gnu::always_inline]] inline uint64_t hash_bytes(const void* data, size_t n, uint64_t key) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = mix(key ^ kM1, n ^ kM2);
  for (; n > 16; n -= 16, p += 16) h = mix(word_at(p) ^ kM1 ^ h, word_at(p + 8) ^ kM2);
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    a = word_at(p);
    b = word_at(p + n - 8);
  } else if (n >= 4) {
    a = half_word_at(p);
    b = half_word_at(p + n - 4);
  } else if (n > 0) {
    a = static_cast<uint64_t>(p[0]) << 16 | static_cast<uint64_t>(p[n >> 1]) << 8 | p[n - 1];
  }
  return mix(mix(a ^ kM1 ^ h, b ^ kM2), kM3 ^ n);
}

// A float as a word key: its bits, with 0.0 and -0.0 one key (they are equal)
// unless `zeros_apart` (keys for the texts floats write, "0.0" and "-0.0"),
// and every NaN one key.
inline int64_t float_word(double f, bool zeros_apart = false) {
  if (!zeros_apart && f == 0.0) f = 0.0;
  if (std::isnan(f)) f = std::numeric_limits<double>::quiet_NaN();
  int64_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

struct WordTraits {
  static uint64_t hash(int64_t w, uint64_t key) { return mix(static_cast<uint64_t>(w) ^ key, kM1); }
};
struct BytesTraits {
  static uint64_t hash(std::string_view t, uint64_t key) { return hash_bytes(t.data(), t.size(), key); }
  // Most keys are short (codes, tickers, dates), settled in words with no call.
  [[gnu::always_inline]] static bool equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && same_bytes(a.data(), b.data(), a.size());
  }
};
struct WideTraits {
  static uint64_t hash(std::u32string_view t, uint64_t key) {
    return hash_bytes(t.data(), t.size() * sizeof(char32_t), key ^ kM3);
  }
  // Compared in words, as bytes: the standard's comparison of code points
  // goes one at a time. A call: inlined beside the one-byte texts' compare,
  // it made the loops that number a column too large to stay whole in their
  // callers, each element then a few instructions dearer (measured).
  [[gnu::noinline]] static bool equal(std::u32string_view a, std::u32string_view b) {
    return a.size() == b.size() && same_bytes(reinterpret_cast<const char*>(a.data()),
                                              reinterpret_cast<const char*>(b.data()), a.size() * sizeof(char32_t));
  }
};

// The traits' own equality where they have one (short texts), else ==.
// Inlined by force: left to itself GCC made it a call per probe, which cost a
// column lookup in a small set an eighth of its time.
template <class Traits, class K>
[[gnu::always_inline]] inline bool keys_equal(const K& a, const K& b) {
  if constexpr (requires { Traits::equal(a, b); })
    return Traits::equal(a, b);
  else
    return a == b;
}

// Distinct keys, found by the keyed hash `Traits::hash(k, hash_key())`. Should
// they crowd the table all the same (more probes than a bound chance does not
// reach), they are sorted and bisected instead.
//
// The table is read in groups of eight slots, as a word of eight control
// bytes: a slot's byte holds seven bits of its key's hash (the tag), or
// kEmpty. A lookup of a key not there (most lookups of a column in a small
// set) reads one word, finds no tag like its own and an empty slot beside,
// and answers with no branch that chance decides: a table probed slot by
// slot waits on each slot and mispredicts whether it is empty at every other
// key.
template <class K, class Traits>
class KeySet {
 public:
  void add(K k) { items_.push_back(k); }
  // Every key of a typed column at once, copied a block at a time.
  void add_all(const K* keys, size_t n) { interrupt::append(items_, keys, n); }
  // Room for `n` keys: a set of a known column's keys then takes one block
  // instead of doubling through many (each kept for reuse after).
  void reserve(size_t n) { items_.reserve(n); }
  void seal() {
    const size_t n = items_.size();
    if (n == 0) return;
    if (n < kMaxItems) {
      size_t groups = 2;
      while (groups * kGroup < 2 * n) groups <<= 1;
      control_.assign(groups, kEmptyGroup);
      slots_.resize(groups * kGroup);  // read only where the control byte holds a tag
      group_mask_ = groups - 1;
      if (fill()) return;
      control_.clear();
      control_.shrink_to_fit();
      slots_.clear();
      slots_.shrink_to_fit();
    }
    size_t compared = 0;
    std::sort(items_.begin(), items_.end(), interrupt::PollingLess(std::less<>{}, compared));
    sorted_ = true;
  }
  // Whether the keys crowded the table, and are searched sorted.
  bool sorted() const noexcept { return sorted_; }
  [[gnu::always_inline]] bool has(const K& k) const {
    if (sorted_) [[unlikely]]
      return std::binary_search(items_.begin(), items_.end(), k);
    if (control_.empty()) return false;
    return probe(items_.data(), control_.data(), slots_.data(), group_mask_, key_, k);
  }
  // has(keys[i]) != negate into answers[i], for a typed column: the table's
  // arrays, mask and hash key read once into locals, where each answer stored
  // (a byte, which may alias anything) made the compiler read them again for
  // every key, and no call per key.
  void has_each(const K* keys, size_t n, uint8_t* answers, bool negate) const {
    if (sorted_ || control_.empty()) {
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) answers[i] = has(keys[i]) != negate;
      });
      return;
    }
    const K* items = items_.data();
    const uint64_t* controls = control_.data();
    const uint32_t* slots = slots_.data();
    const size_t mask = group_mask_;
    const uint64_t key = key_;
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) answers[i] = probe(items, controls, slots, mask, key, keys[i]) != negate;
    });
  }

 private:
  // The grouped table's search for `k`, from the table's parts as the caller
  // holds them (has_each keeps them in locals across its stores).
  [[gnu::always_inline]] static bool probe(const K* items, const uint64_t* controls, const uint32_t* slots, size_t mask,
                                           uint64_t key, const K& k) {
    const uint64_t h = Traits::hash(k, key);
    const uint64_t tag = h & kTagBits;
    for (size_t g = (h >> 7) & mask;; g = (g + 1) & mask) {
      const uint64_t control = controls[g];
      for (uint64_t m = tagged(control, tag); m != 0; m &= m - 1)
        if (keys_equal<Traits>(items[slots[g * kGroup + slot_of(m)]], k)) return true;
      if (control & kEmptyGroup) return false;
    }
  }
  static constexpr size_t kMaxItems = size_t{1} << 31;
  static constexpr size_t kGroup = 8;
  static constexpr uint64_t kTagBits = 0x7f;
  static constexpr uint64_t kLows = 0x0101010101010101ull;
  static constexpr uint64_t kEmpty = 0x80;
  static constexpr uint64_t kEmptyGroup = kEmpty * kLows;  // every byte kEmpty

  // The top bit of every byte of `control` that may hold `tag` (exactly those
  // that do, and now and then one holding another tag just above one that
  // does: a key compared for nothing). An empty byte is never among them.
  static uint64_t tagged(uint64_t control, uint64_t tag) noexcept {
    const uint64_t x = control ^ (tag * kLows);
    return (x - kLows) & ~x & kEmptyGroup;
  }
  // The slot of the lowest byte a mask of top bits marks.
  static size_t slot_of(uint64_t m) noexcept { return static_cast<size_t>(__builtin_ctzll(m)) / 8; }

  // The table's arrays and sizes are read into locals: as members, each
  // store to a control word made the compiler read them again for the next
  // key (a third of a key's instructions).
  [[gnu::noinline]] bool fill() {
    const size_t n = items_.size();
    const size_t bound = 4 * n + 1024;
    size_t probes = 0;
    const K* items = items_.data();
    uint64_t* controls = control_.data();
    uint32_t* slots = slots_.data();
    const size_t mask = group_mask_;
    const uint64_t key = key_;
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      const uint64_t h = Traits::hash(items[i], key);
      const uint64_t tag = h & kTagBits;
      for (size_t g = (h >> 7) & mask;; g = (g + 1) & mask) {
        uint64_t& control = controls[g];
        bool known = false;
        for (uint64_t m = tagged(control, tag); m != 0 && !known; m &= m - 1)
          known = keys_equal<Traits>(items[slots[g * kGroup + slot_of(m)]], items[i]);
        if (known) break;
        if (const uint64_t empty = control & kEmptyGroup) {
          const size_t slot = slot_of(empty);
          // kEmpty (0x80) becomes the tag (below 0x80) by one xor.
          control ^= (kEmpty | tag) << (8 * slot);
          slots[g * kGroup + slot] = static_cast<uint32_t>(i);
          break;
        }
        if (++probes > bound) return false;
      }
    }
    return true;
  }

  // From the element blocks, which keep their pages between calls.
  ElementVector<K> items_;
  ElementVector<uint64_t> control_;  // the groups' control bytes, a word a group
  ElementVector<uint32_t> slots_;    // the index in items_ of the key in each slot
  size_t group_mask_ = 0;
  bool sorted_ = false;
  const uint64_t key_ = hash_key();
};

// Numbers distinct keys in the order they are first met, by the keyed hash
// (`Traits` as for KeySet). Should the keys crowd the table all the same,
// the numbering goes on in an ordered map.
template <class K, class Traits>
class KeyNumbering {
  // A key of more than a word (a text's view) is kept apart, in the order
  // numbered, and its slot holds its number and 32 bits of its hash: a slot
  // of 8 bytes instead of 24, so that the table of a column of distinct texts
  // is a third as large (fewer misses of the cache, fewer pages), a slot
  // holding another key is passed over on its hash bits without reading that
  // key, and a growing table places each slot again from those bits alone. A
  // word stays in its slot: it is as short as what would stand for it.
  static constexpr bool kApart = sizeof(K) > sizeof(uint64_t);
  struct WordSlot {
    K key;
    uint32_t number;  // 1 + the key's number; 0 for an empty slot
  };
  struct ApartSlot {
    uint32_t number;  // 1 + the key's number (its place among the keys); 0 for an empty slot
    uint32_t hash;    // the low 32 bits of the key's hash
  };
  using Slot = std::conditional_t<kApart, ApartSlot, WordSlot>;
  // Slots cleared block by block (see empty_table). A table's block goes
  // back to the reserve of freed blocks, where the next call's table of the
  // same size finds it, its pages already faulted in. Keys kept apart lie in
  // the same block, after the slots: one block a table, so that the reserve,
  // which holds a few blocks, keeps a call's tables together with the columns
  // it reads. Their room is one key short of half as many keys as slots (the
  // table grows before it holds more): the block of a table of 32 768 slots,
  // one a column of distinct texts outgrows, then stays under the size that
  // comes from the reserve (512 KiB), and takes none of its blocks.
  using Slots = ElementVector<Slot>;
  static Slots table_of(size_t size) {
    static_assert(!kApart || sizeof(K) % sizeof(Slot) == 0, "a key kept apart fills whole slots");
    if constexpr (kApart)
      return Slots(size + (size / 2 - 1) * (sizeof(K) / sizeof(Slot)));
    else
      return Slots(size);
  }

 public:
  // The number of `k`: how many distinct keys were met before it. Inlined
  // into the caller's loop over a column: a call per element would cost as
  // much as the lookup.
  [[gnu::always_inline]] uint32_t code(const K& k) {
    if (crowded_) [[unlikely]]
      return ordered_code(k);
    ++asked_;
    const uint64_t h = Traits::hash(k, key_);
    for (size_t s = h & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.number == 0) {
        if constexpr (kApart) {
          std::memcpy(keys() + size_t{count_} * sizeof(K), &k, sizeof(K));
          slot = Slot{++count_, static_cast<uint32_t>(h)};
        } else {
          slot = Slot{k, ++count_};
        }
        if (size_t{count_} + kApart >= (mask_ + 1) / 2) [[unlikely]]
          grow();
        return count_ - 1;
      }
      if constexpr (kApart) {
        if (slot.hash == static_cast<uint32_t>(h) && keys_equal<Traits>(key_of(slot), k)) return slot.number - 1;
      } else if (keys_equal<Traits>(slot.key, k)) {
        return slot.number - 1;
      }
      if (++probes_ > 4 * asked_ + 1024) [[unlikely]] {
        crowd();
        return ordered_code(k);
      }
    }
  }
  size_t count() const noexcept { return crowded_ ? ordered_.size() : count_; }
  // How many keys will be asked for in all (a column's length). Once a large
  // sample of them is numbered, mostly distinct, the table outgrown grows at
  // once to the size that share of distinct keys calls for, instead of
  // doubling: a column of a million distinct texts would otherwise leave the
  // five tables it outgrew, 46 MiB, behind.
  void expect(size_t total) noexcept { expected_ = total; }

 private:
  uint32_t ordered_code(const K& k) {
    return ordered_.try_emplace(k, static_cast<uint32_t>(ordered_.size())).first->second;
  }
  // Where the keys kept apart lie: after the table's slots (read and written
  // as bytes, the block being the slots' own).
  unsigned char* keys() noexcept { return reinterpret_cast<unsigned char*>(slots_.data() + mask_ + 1); }
  K key_of(const Slot& slot) noexcept {
    if constexpr (kApart) {
      K k;
      std::memcpy(&k, keys() + (slot.number - 1) * sizeof(K), sizeof(K));
      return k;
    } else {
      return slot.key;
    }
  }
  // A table of `size` empty slots. Cleared a block at a time, polling: the
  // table of millions of distinct keys is tens of MiB, whose clearing (and
  // the faults of its fresh pages) would otherwise be one long stretch.
  static Slots empty_table(size_t size) {
    Slots table = table_of(size);  // left uninitialised: a slot is trivial
    interrupt::in_blocks(size, [&](size_t lo, size_t hi) { std::fill(table.data() + lo, table.data() + hi, Slot{}); });
    return table;
  }
  // A table of many keys takes as long to refill as a long loop: it polls.
  [[gnu::noinline]] void grow() {
    size_t size = (mask_ + 1) * 2;
    // Only a column mostly distinct so far: one whose distinct keys have
    // mostly been met keeps the small table its repeats stay in cache with.
    // (A sample one short of kSample: a table of keys kept apart outgrows
    // 2 * kSample slots a key before a table of words does.)
    if (asked_ + 1 >= kSample && expected_ > asked_ && size_t{count_} * 2 > asked_) {
      const double projected =
          static_cast<double>(count_) * static_cast<double>(expected_) / static_cast<double>(asked_);
      while (static_cast<double>(size) < 2 * projected) size *= 2;
    }
    Slots old = empty_table(size);
    old.swap(slots_);
    const size_t old_size = mask_ + 1;
    mask_ = size - 1;
    if constexpr (kApart) {
      const auto* from = reinterpret_cast<const unsigned char*>(old.data() + old_size);
      interrupt::copy_n(from, size_t{count_} * sizeof(K), keys());
    }
    interrupt::each(old_size, [&](size_t i) {
      if (old[i].number == 0) return;
      size_t s;
      if constexpr (kApart)
        s = (mask_ >> 32 == 0 ? old[i].hash : Traits::hash(key_of(old[i]), key_)) & mask_;
      else
        s = Traits::hash(old[i].key, key_) & mask_;
      while (slots_[s].number != 0) s = (s + 1) & mask_;
      slots_[s] = old[i];
    });
  }
  [[gnu::noinline]] void crowd() {
    interrupt::each(mask_ + 1, [&](size_t i) {
      if (slots_[i].number != 0) ordered_.emplace(key_of(slots_[i]), slots_[i].number - 1);
    });
    crowded_ = true;
    slots_ = {};
  }

  // The table grows with the distinct keys, not the input: a column of few
  // distinct values keeps it in cache.
  Slots slots_ = empty_table(16);
  size_t mask_ = 15;
  uint32_t count_ = 0;
  const uint64_t key_ = hash_key();
  std::map<K, uint32_t> ordered_;
  size_t asked_ = 0, probes_ = 0;
  bool crowded_ = false;
  static constexpr size_t kSample = size_t{1} << 14;
  size_t expected_ = 0;
};

// Numbers the texts of one column in the order they are first met, on the
// form the column holds each in: Latin-1 bytes or code points, by the keyed
// hash. A column of code points throughout holds every text in that one
// form, so its texts need no narrowing to be told apart. A column mixing
// the forms (`TextColumn::mixed()`) may hold a few texts as code points that
// all fit Latin-1 (a mapping brought them there): such a text is narrowed
// first, to be the key its one-byte form is, and the two numberings share
// one count. Until its first wide text, a mixed column's one-byte texts are
// numbered as a column of one-byte texts is, their codes the joint ones: most
// such columns hold a few wide texts among very many, and a look-up of the
// joint code per text cost unique of such a column an eighth more.
class TextNumbering {
 public:
  explicit TextNumbering(bool mixed) : mixed_(mixed) {}

  [[gnu::always_inline]] uint32_t code(Latin1View t) {
    const uint32_t c = narrow_.code(t);
    return joint_ ? joint(narrow_codes_, c) : c;
  }
  // Inlined as the bytes' numbering is: a mixed column may hold every other text so.
  [[gnu::always_inline]] uint32_t code(TextView t) {
    if (!mixed_) return wide_.code(t);
    if (std::any_of(t.begin(), t.end(), [](char32_t c) { return c > 0xFF; })) [[likely]]
      return joint_ ? joint(wide_codes_, wide_.code(t)) : first_wide_code(t);
    return narrowed_code(t);
  }
  size_t count() const noexcept { return joint_ ? joint_count_ : narrow_.count() + wide_.count(); }
  // How many texts will be numbered (see KeyNumbering::expect): a column's
  // length, and of a mixed column how many of them it keeps wide (the rest
  // are Latin-1). Each form's table grows at once to what its own share calls
  // for: a mixed column is mostly one form, and a table told nothing doubles
  // step by step, rehashing all it holds at each step.
  void expect(size_t total, size_t wide = 0) noexcept {
    if (!mixed_) {
      narrow_.expect(total);
      wide_.expect(total);
      return;
    }
    narrow_.expect(total - std::min(wide, total));
    wide_.expect(wide);
    narrow_expected_ = total - std::min(wide, total);
    wide_expected_ = wide;
  }

 private:
  // A mixed column's joint codes of one form's codes, in room made for the
  // texts expected, so that a new text stores its code with no call. The
  // room is left unwritten (only the codes met are read) and comes from the
  // element blocks, which keep their pages between calls.
  struct JointCodes {
    ElementVector<uint32_t> codes;
    uint32_t met = 0;  // the form's codes met so far
    void expect(size_t n) { codes.resize(std::max(codes.size(), n)); }
    [[gnu::noinline]] void more() { codes.resize(std::max<size_t>(16, 2 * codes.size())); }
  };
  // The joint code of the form's code `c`, numbered on its first meeting.
  [[gnu::always_inline]] uint32_t joint(JointCodes& j, uint32_t c) {
    if (c == j.met) {
      if (c == j.codes.size()) [[unlikely]]
        j.more();
      j.codes[c] = joint_count_++;
      ++j.met;
    }
    return j.codes[c];
  }
  // The first wide text met: the one-byte texts' codes so far are their joint codes.
  [[gnu::noinline]] uint32_t first_wide_code(TextView t) {
    const uint32_t met = static_cast<uint32_t>(narrow_.count());
    narrow_codes_.expect(std::max<size_t>(narrow_expected_, met));
    std::iota(narrow_codes_.codes.begin(), narrow_codes_.codes.begin() + met, uint32_t{0});
    narrow_codes_.met = met;
    joint_count_ = met;
    wide_codes_.expect(wide_expected_);
    joint_ = true;
    return joint(wide_codes_, wide_.code(t));
  }
  // A text held as code points that all fit Latin-1: numbered as its bytes.
  [[gnu::noinline]] uint32_t narrowed_code(TextView t) {
    // The numbering keeps the view of a text it has not met: the copy lasts as long.
    std::string& bytes = narrowed_.emplace_back(t.size(), '\0');
    std::transform(t.begin(), t.end(), bytes.begin(), [](char32_t c) { return static_cast<char>(c); });
    const size_t before = narrow_.count();
    const uint32_t c = code(Latin1View(bytes));
    if (narrow_.count() == before) narrowed_.pop_back();
    return c;
  }

  bool mixed_;
  bool joint_ = false;  // a mixed column's first wide text met
  size_t narrow_expected_ = 0, wide_expected_ = 0;
  KeyNumbering<std::string_view, BytesTraits> narrow_;
  KeyNumbering<std::u32string_view, WideTraits> wide_;
  JointCodes narrow_codes_, wide_codes_;
  uint32_t joint_count_ = 0;
  std::deque<std::string> narrowed_;
};

}  // namespace expr::keyed
