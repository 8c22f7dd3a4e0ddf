#include "platform/helpers/sort.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "operators/host.hpp"
#include "platform/helpers/missing.hpp"
#include "platform/helpers/take.hpp"

namespace expr::helpers {

namespace {

// Kinds that order among themselves; values of two different groups never do.
int order_group(const Value& v) {
  if (v.is_number()) return 0;
  if (v.is_text()) return 1;
  return 2 + static_cast<int>(v.kind());
}

// The missing values of `a` set apart: `present` holds the positions of the
// others, `missing` those of the missing ones, both in input order.
void split_missing(const Array& a, std::vector<size_t>& present, std::vector<size_t>& missing) {
  const size_t n = a.size();
  present.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    const bool m = a.dtype() == DType::Float64  ? std::isnan(a.floats[i])
                   : a.dtype() == DType::Object ? is_missing(a.objects[i])
                                                : false;
    (m ? missing : present).push_back(i);
  }
}

void check_orderable(const std::vector<Value>& objects, const std::vector<size_t>& present) {
  if (present.empty()) return;
  const Value& first = objects[present.front()];
  const int group = order_group(first);
  for (size_t k = 0; k < present.size(); ++k) {
    interrupt::at(k);
    const Value& v = objects[present[k]];
    if (order_group(v) != group)
      type_error("'<' not supported between instances of '" + py_tp_name(first) + "' and '" + py_tp_name(v) + "'");
  }
}

template <class T, class Less>
void sort_values(T* first, T* last, bool desc, Less less) {
  size_t compared = 0;
  if (desc)
    std::stable_sort(first, last, interrupt::PollingLess([&](const T& x, const T& y) { return less(y, x); }, compared));
  else
    std::stable_sort(first, last, interrupt::PollingLess(less, compared));
}

// Stable sort of NaN-free doubles by value (0.0 and -0.0 equal, so they keep
// their order): a least-significant-digit radix sort on order-preserving keys,
// 11 bits a pass, passes in which every key shares the digit skipped. A key
// gives its value back, so only the keys move, between `v` itself and one
// room of the column's size: a million floats sort in 8 MB beside their own.
// -0.0 alone shares its key (with 0.0); a column holding one moves its values
// beside the keys.
void sort_floats(double* v, size_t n, bool desc) {
  if (n < 512) {
    sort_values(v, v + n, desc, [](double x, double y) { return x < y; });
    return;
  }
  constexpr int kBits = 11, kPasses = 6;
  constexpr size_t kBuckets = size_t{1} << kBits;
  constexpr uint64_t kSign = uint64_t{1} << 63;
  // The keys are written over the doubles they come from.
  using Word = uint64_t __attribute__((__may_alias__));
  const auto key_of = [desc](uint64_t bits) {
    if (bits == kSign) bits = 0;  // -0.0 orders as 0.0
    const uint64_t key = (bits & kSign) ? ~bits : bits | kSign;
    return desc ? ~key : key;
  };
  const auto bits_of = [desc](uint64_t key) {
    if (desc) key = ~key;
    return (key & kSign) ? key & ~kSign : ~key;
  };
  std::vector<size_t> counts(kPasses * kBuckets, 0);
  bool negative_zero = false;
  Word* keys = reinterpret_cast<Word*>(v);
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      negative_zero = negative_zero || keys[i] == kSign;
      const uint64_t key = key_of(keys[i]);
      for (int p = 0; p < kPasses; ++p) ++counts[p * kBuckets + ((key >> (p * kBits)) & (kBuckets - 1))];
    }
  });
  // Left uninitialised: the passes below write every element (a long column's
  // pages come in there, between polls).
  ElementVector<uint64_t> room(n);
  ElementVector<double> values_in, values_room;
  if (negative_zero) {
    values_in.assign(v, v + n);
    values_room.resize(n);
  }
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) keys[i] = key_of(keys[i]);
  });
  Word* spare = reinterpret_cast<Word*>(room.data());
  double* values = values_in.data();
  double* values_spare = values_room.data();
  for (int p = 0; p < kPasses; ++p) {
    size_t* c = counts.data() + p * kBuckets;
    if (*std::max_element(c, c + kBuckets) == n) continue;
    size_t total = 0;
    for (size_t b = 0; b < kBuckets; ++b) total += std::exchange(c[b], total);
    const auto scatter = [&](auto with_values) {
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
          const size_t to = c[(keys[i] >> (p * kBits)) & (kBuckets - 1)]++;
          spare[to] = keys[i];
          if constexpr (decltype(with_values)::value) values_spare[to] = values[i];
        }
      });
    };
    if (negative_zero)
      scatter(std::true_type{});
    else
      scatter(std::false_type{});
    std::swap(keys, spare);
    std::swap(values, values_spare);
  }
  if (negative_zero) {
    interrupt::copy_n(values, n, v);
    return;
  }
  Word* out = reinterpret_cast<Word*>(v);
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) out[i] = bits_of(keys[i]);
  });
}

// x orders before y in byte order, compared inline a word at a time: texts in
// order share their leading bytes with their neighbours, and a call of memcmp
// for each pair cost more than the bytes compared.
bool bytes_before(Latin1View x, Latin1View y) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(x.data());
  const auto* q = reinterpret_cast<const unsigned char*>(y.data());
  const size_t n = std::min(x.size(), y.size());
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, q + i, 8);
    if (a != b) {
      if constexpr (std::endian::native == std::endian::little) {
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
      }
      return a < b;
    }
  }
  for (; i < n; ++i)
    if (p[i] != q[i]) return p[i] < q[i];
  return x.size() < y.size();
}

// One-byte texts already in order, or in a few runs of order (sorted columns
// put one after another, or reversed), sorted stably by merging those runs, as
// the host's sort does: finding them takes a comparison a text, where the
// partition below reads every text's leading bytes level after level. A run
// against the order asked for counts only while strictly so, and is turned
// round, which keeps equal texts in input order. Empty where the texts make
// more runs than a few hundredth of them, which most columns show within their
// first texts, and where they are in order already and `in_order` is given
// (set then): such a column is its own answer.
TextColumn::Latin1Views merged_runs(const Latin1View* v, size_t n, bool desc, bool* in_order) {
  const size_t most_runs = std::max<size_t>(16, n / 1024);
  auto before = [desc](Latin1View x, Latin1View y) { return desc ? bytes_before(y, x) : bytes_before(x, y); };
  std::vector<size_t> starts;
  std::vector<bool> reversed;
  for (size_t i = 0, j; i < n; i = j) {
    if (starts.size() == most_runs) return {};
    const bool down = i + 1 < n && before(v[i + 1], v[i]);
    for (j = i + 1; j < n && before(v[j], v[j - 1]) == down; ++j) interrupt::at(j);
    starts.push_back(i);
    reversed.push_back(down);
  }
  starts.push_back(n);
  if (in_order && starts.size() == 2 && !reversed[0]) {
    *in_order = true;
    return {};
  }
  TextColumn::Latin1Views answer;
  interrupt::resize(answer, n);
  for (size_t r = 0; r + 1 < starts.size(); ++r) {
    const size_t lo = starts[r], hi = starts[r + 1];
    if (!reversed[r]) {
      interrupt::copy_n(v + lo, hi - lo, answer.data() + lo);
      continue;
    }
    // Turned round as it is copied: v[lo + i] goes to answer[hi - 1 - i].
    interrupt::in_blocks(
        hi - lo, [&](size_t a, size_t b) { std::reverse_copy(v + lo + a, v + lo + b, answer.data() + hi - b); });
  }
  if (starts.size() == 2) return answer;
  TextColumn::Latin1Views room;
  interrupt::resize(room, n);
  size_t compared = 0;
  const interrupt::PollingLess less(before, compared);
  // Neighbouring runs merged pairwise, the earlier run's texts first among
  // equal ones, until one is left.
  while (starts.size() > 2) {
    std::vector<size_t> merged{0};
    for (size_t r = 0; r + 1 < starts.size(); r += 2) {
      const size_t lo = starts[r], mid = starts[r + 1], hi = r + 2 < starts.size() ? starts[r + 2] : mid;
      std::merge(answer.data() + lo, answer.data() + mid, answer.data() + mid, answer.data() + hi, room.data() + lo,
                 less);
      merged.push_back(hi);
    }
    std::swap(answer, room);
    starts = std::move(merged);
  }
  return answer;
}

// A one-byte text as the sort below orders it: its leading sixteen bytes read
// as two big-endian words, its size, and its place in the input.
struct KeyedText {
  uint64_t high, low;
  uint32_t size, at;
};
static_assert(sizeof(KeyedText) == 24 && sizeof(Latin1View) == 16 && alignof(KeyedText) <= alignof(Latin1View));

// The keys of the n texts v written at `keys`.
void key_texts(const Latin1View* v, size_t n, KeyedText* keys) {
  auto word = [](const unsigned char* p) {
    uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w = w << 8 | p[k];
    return w;
  };
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      unsigned char bytes[16] = {};
      std::memcpy(bytes, v[i].data(), std::min<size_t>(16, v[i].size()));
      const auto size = static_cast<uint32_t>(std::min<size_t>(v[i].size(), UINT32_MAX));
      new (keys + i) KeyedText{word(bytes), word(bytes + 8), size, static_cast<uint32_t>(i)};
    }
  });
}

// Keyed texts of the column v put in order, partitioned in place on their
// leading bytes, one byte a level, as long as a range is long and its texts
// do not share that byte: a sort by comparisons would take a mispredicted
// branch for most of them. What is left, short ranges and texts sharing all
// sixteen, is sorted by `before`. `before` is a total order (equal texts by
// their place), so the result is the one stable sort gives, though the
// partition moves items unstably.
class LeadingBytePartition {
 public:
  LeadingBytePartition(const Latin1View* v, bool desc) : v_(v), desc_(desc), flip_(desc ? 0xFF : 0) {}

  void sort(KeyedText* a, size_t count, int d) {
    for (; count >= 64 && d < 16; ++d) {
      size_t sizes[256] = {};
      for (size_t i = 0; i < count; ++i) ++sizes[byte(a[i], d)];
      meter_.add(count);
      if (sizes[byte(a[0], d)] == count) {
        // One byte for all: the first byte they do not all share tells them
        // apart (texts of a few distinct values share all sixteen).
        uint64_t high = 0, low = 0;
        for (size_t i = 1; i < count; ++i) {
          high |= a[i].high ^ a[0].high;
          low |= a[i].low ^ a[0].low;
        }
        meter_.add(count);
        d = (high ? __builtin_clzll(high) / 8 : low ? 8 + __builtin_clzll(low) / 8 : 16) - 1;
        continue;
      }
      size_t next[256], end[256];
      for (size_t b = 0, at = 0; b < 256; ++b) {
        next[b] = at;
        end[b] = at += sizes[b];
      }
      // Each item is carried to its bucket's next free place, the one found
      // there taken on, until the cycle comes back.
      for (size_t b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
          KeyedText carried = a[next[b]];
          for (uint8_t to = byte(carried, d); to != b; to = byte(carried, d)) std::swap(carried, a[next[to]++]);
          a[next[b]++] = carried;
        }
      }
      meter_.add(count);
      for (size_t b = 0, at = 0; b < 256; at += sizes[b++])
        if (sizes[b] > 1) sort(a + at, sizes[b], d + 1);
      return;
    }
    if (count >= 64 && equal_texts(a, count)) return in_input_order(a, count);
    std::sort(
        a, a + count,
        interrupt::PollingLess([this](const KeyedText& x, const KeyedText& y) { return before(x, y); }, compared_));
  }

 private:
  // -1, 0 or 1 as x's text orders before, with or after y's.
  int order(const KeyedText& x, const KeyedText& y) const {
    if (x.high != y.high) return x.high < y.high ? -1 : 1;
    if (x.low != y.low) return x.low < y.low ? -1 : 1;
    if (x.size <= 16 && y.size <= 16) return x.size == y.size ? 0 : x.size < y.size ? -1 : 1;
    const int c = v_[x.at].compare(v_[y.at]);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  bool before(const KeyedText& x, const KeyedText& y) const {
    const int c = order(x, y);
    if (c != 0) return desc_ ? c > 0 : c < 0;
    return x.at < y.at;
  }
  // Byte d of an item's sixteen leading bytes, counted so that the buckets
  // come in the answer's order.
  uint8_t byte(const KeyedText& x, int d) const {
    const uint64_t w = d < 8 ? x.high : x.low;
    return static_cast<uint8_t>((w >> (56 - 8 * (d % 8))) ^ flip_);
  }
  // Whether the items' texts are all one, their sixteen leading bytes known shared.
  bool equal_texts(const KeyedText* a, size_t count) {
    const KeyedText& first = a[0];
    for (size_t i = 1; i < count; ++i)
      if (a[i].size != first.size || (first.size > 16 && v_[a[i].at] != v_[first.at])) return false;
    meter_.add(count);
    return true;
  }
  // Items of one text put back in input order, which is their order: the
  // places they came from marked in a bitmap and read back in order, where
  // the places lie close enough together, else sorted.
  void in_input_order(KeyedText* a, size_t count) {
    uint32_t least = a[0].at, most = a[0].at;
    for (size_t i = 1; i < count; ++i) {
      least = std::min(least, a[i].at);
      most = std::max(most, a[i].at);
    }
    const size_t words = (static_cast<size_t>(most - least) >> 6) + 1;
    if (words > 16 * count) {
      std::sort(a, a + count,
                interrupt::PollingLess([](const KeyedText& x, const KeyedText& y) { return x.at < y.at; }, compared_));
      return;
    }
    std::vector<uint64_t> bits(words);
    for (size_t i = 0; i < count; ++i) bits[(a[i].at - least) >> 6] |= uint64_t{1} << ((a[i].at - least) & 63);
    const KeyedText first = a[0];
    size_t k = 0;
    for (size_t w = 0; w < words; ++w)
      for (uint64_t b = bits[w]; b != 0; b &= b - 1)
        a[k++] = KeyedText{first.high, first.low, first.size,
                           least + static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(b)))};
    meter_.add(count + words);
  }

  const Latin1View* v_;
  bool desc_;
  uint8_t flip_;
  size_t compared_ = 0;
  interrupt::Meter meter_;
};

// The n keyed texts at the start of `answer`'s block replaced by the texts of
// v they stand for, in their order; `answer` then holds those n views.
void views_of_keys(const Latin1View* v, size_t n, TextColumn::Latin1Views& answer) {
  // Byte copies both ways: the items and the views share the block.
  char* room = reinterpret_cast<char*>(answer.data());
  interrupt::each(n, [&](size_t i) {
    uint32_t at;
    std::memcpy(&at, room + i * sizeof(KeyedText) + offsetof(KeyedText, at), sizeof at);
    const Latin1View t = v[at];
    std::memcpy(room + i * sizeof(Latin1View), &t, sizeof t);
  });
  answer.resize(n);  // keeps the block
}

// One-byte texts sorted stably in code point order, as a new column's views.
// Each text is first ordered by its leading sixteen bytes read as two
// big-endian words, which settles most comparisons in a few instructions;
// texts of at most sixteen bytes with equal words differ only in trailing
// zero bytes (the shorter first), longer ones fall back to the whole texts,
// and equal texts keep their input order. Where `in_order` is given, texts
// of a long column found in order already set it, with nothing written.
TextColumn::Latin1Views sorted_latin1(const Latin1View* v, size_t n, bool desc, bool* in_order = nullptr) {
  TextColumn::Latin1Views answer;
  if (n < 64 || n >= (size_t{1} << 32)) {
    answer.assign(v, v + n);
    sort_values(answer.data(), answer.data() + n, desc, std::less<>());
    return answer;
  }
  if (answer = merged_runs(v, n, desc, in_order); !answer.empty() || (in_order && *in_order)) return answer;
  // The keys lie in the answer's own block, made large enough for them (24
  // bytes each against a view's 16): view i, written over bytes [16i, 16i +
  // 16), covers only keys already read (up to key i, read just before), so
  // the answer needs no block beside the keys'.
  answer.resize(n + (n + 1) / 2);
  auto* keys = reinterpret_cast<KeyedText*>(answer.data());
  key_texts(v, n, keys);
  LeadingBytePartition(v, desc).sort(keys, n, 0);
  views_of_keys(v, n, answer);
  return answer;
}
// The same in place.
void sort_latin1(Latin1View* v, size_t n, bool desc) {
  const TextColumn::Latin1Views sorted = sorted_latin1(v, n, desc);
  interrupt::copy_n(sorted.data(), n, v);
}

// The present elements of a column (`missing(i)` false) sorted by `sort`, the
// missing ones at the chosen end in input order: `place(to, from)` writes
// input element `from` at output position `to` for those.
template <class T, class Missing, class Sort, class Place>
void sorted_apart(size_t n, const T* values, T* out, bool na_first, const Missing& missing, const Sort& sort,
                  const Place& place) {
  std::vector<size_t> apart;
  size_t k = 0;
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      if (missing(i))
        apart.push_back(i);
      else
        out[k++] = values[i];
    }
  });
  if (na_first) {
    std::move_backward(out, out + k, out + n);
    sort(out + apart.size(), k);
  } else {
    sort(out, k);
  }
  const size_t first = na_first ? 0 : k;
  for (size_t j = 0; j < apart.size(); ++j) place(first + j, apart[j]);
}

// -1, 0 or 1 as the one-byte text x orders before, with or after the text y
// (code point order, as the host's `<` of texts).
int compare_code_points(Latin1View x, TextView y) {
  const size_t k = std::min(x.size(), y.size());
  for (size_t i = 0; i < k; ++i) {
    const char32_t c = static_cast<unsigned char>(x[i]);
    if (c != y[i]) return c < y[i] ? -1 : 1;
  }
  return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
}

// The texts of a column mixing one-byte texts with a few wide ones, sorted in
// the same form: the one-byte ones on their bytes, the wide ones apart, then
// the two merged by code points; the texts stay the caller's objects. The
// elements where `none(i)` (no wide one among them) go to the chosen end in
// input order, marked in `out_none`.
template <class None>
TextColumn sort_mixed(const TextColumn& in, const TextColumn::Mixed& mixed, bool desc, bool na_first, const None& none,
                      BoolVector* out_none) {
  const size_t n = in.size();
  const TextColumn::Latin1Views& narrow = *mixed.narrow;
  const TextColumn::WideTexts& wide = *mixed.wide;
  TextColumn::Latin1Views bytes;
  bytes.reserve(n);
  std::vector<size_t> wide_at, apart;
  size_t w = 0;
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      const bool is_wide = w < wide.places.size() && wide.places[w] == i;
      if (is_wide)
        wide_at.push_back(w++);
      else if (none(i))
        apart.push_back(i);
      else
        bytes.push_back(narrow[i]);
    }
  });
  bytes = sorted_latin1(bytes.data(), bytes.size(), desc);
  sort_values(wide_at.data(), wide_at.data() + wide_at.size(), desc,
              [&](size_t x, size_t y) { return wide.texts[x] < wide.texts[y]; });
  TextColumn::Latin1Views out(n);
  TextColumn::WideTexts out_wide;
  size_t at = na_first ? apart.size() : 0, b = 0;
  for (const size_t k : wide_at) {
    const TextView t = wide.texts[k];
    // The one-byte texts ordering before this one (or equal to it) come
    // first: found by bisection, as they are sorted, and copied as a run.
    const auto before = [&](Latin1View x) {
      return desc ? compare_code_points(x, t) >= 0 : compare_code_points(x, t) <= 0;
    };
    const size_t end = static_cast<size_t>(
        std::partition_point(bytes.begin() + static_cast<ptrdiff_t>(b), bytes.end(), before) - bytes.begin());
    interrupt::copy_n(bytes.data() + b, end - b, out.data() + at);
    at += end - b;
    b = end;
    out_wide.places.push_back(at);
    out_wide.texts.push_back(t);
    out[at++] = Latin1View{};
  }
  interrupt::copy_n(bytes.data() + b, bytes.size() - b, out.data() + at);
  const size_t first = na_first ? 0 : n - apart.size();
  for (size_t j = 0; j < apart.size(); ++j) {
    out[first + j] = narrow[apart[j]];
    if (out_none) (*out_none)[first + j] = 1;
  }
  return in.with_latin1_views(std::move(out)).with_wide(std::move(out_wide), nullptr);
}

// np_sort of an object column kept as floats, ints, one-byte texts or dates
// with their None places: sorted in that storage, as the host's `<` orders
// those values, and kept so. Null for any other column.
ArrayRef sort_packed(const ColumnReader& column, bool desc, bool na_first) {
  using Storage = ColumnReader::Storage;
  const size_t n = column.size();
  const uint8_t* mask = column.none_mask();
  auto none = [&](size_t i) { return mask && mask[i] != 0; };
  auto sort_floats_of = [&](double* v, size_t k) { sort_floats(v, k, desc); };
  auto sort_by_less = [&](auto* v, size_t k) { sort_values(v, v + k, desc, std::less<>()); };
  switch (column.storage()) {
    case Storage::HostFloats: {
      const double* f = column.floats();
      FloatVector out(n);
      BoolVector out_none(mask ? n : 0, 0);
      sorted_apart(
          n, f, out.data(), na_first, [&](size_t i) { return none(i) || std::isnan(f[i]); }, sort_floats_of,
          [&](size_t to, size_t from) {
            out[to] = f[from];
            if (none(from)) out_none[to] = 1;
          });
      return Array::from_host_floats(std::move(out), std::move(out_none));
    }
    case Storage::NanFloats: {
      const double* f = column.floats();
      FloatVector out(n);
      sorted_apart(
          n, f, out.data(), na_first, [&](size_t i) { return std::isnan(f[i]); }, sort_floats_of,
          [&](size_t to, size_t from) { out[to] = f[from]; });
      return Array::from_nan_floats(std::move(out), column.array().shape());
    }
    case Storage::HostInts: {
      IntVector out(n);
      BoolVector out_none(mask ? n : 0, 0);
      sorted_apart(n, column.ints(), out.data(), na_first, none, sort_by_less, [&](size_t to, size_t) {
        out[to] = 0;
        out_none[to] = 1;
      });
      return Array::from_host_ints(std::move(out), std::move(out_none));
    }
    case Storage::Dates: {
      const int32_t* d = column.dates();
      ObjectColumn::Ordinals out(n);
      sorted_apart(
          n, d, out.data(), na_first, [&](size_t i) { return d[i] == 0; }, sort_by_less,
          [&](size_t to, size_t) { out[to] = 0; });
      return Array::from_date_ordinals(std::move(out));
    }
    case Storage::HostTexts: {
      // Latin-1 bytes order as their code points do; a None place keeps its
      // text ("None"), and so does a NaN among the texts ("nan"), both apart
      // in their order.
      const FloatsAmongTexts* floats = column.floats_among();
      if (const TextColumn::Mixed mixed = column.text_column()->mixed()) {
        if (floats) return nullptr;
        BoolVector out_none(mask ? n : 0, 0);
        TextColumn sorted = sort_mixed(*column.text_column(), mixed, desc, na_first, none, &out_none);
        return Array::from_host_texts(std::move(sorted), std::move(out_none));
      }
      if (!column.latin1()) return nullptr;
      const TextColumn::Latin1Views& views = *column.latin1();
      TextColumn::Latin1Views out(n);
      BoolVector out_none(mask ? n : 0, 0);
      auto sort_texts = [&](Latin1View* v, size_t k) { sort_latin1(v, k, desc); };
      if (floats) {
        FloatsAmongTexts out_floats;
        const size_t* place = floats->places.data();
        const size_t* last = place + floats->places.size();
        const auto among = [&](size_t i) {
          for (; place != last && *place < i;) ++place;
          return place != last && *place == i;
        };
        sorted_apart(
            n, views.data(), out.data(), na_first, [&](size_t i) { return among(i) || none(i); }, sort_texts,
            [&](size_t to, size_t from) {
              out[to] = views[from];
              if (const double* f = floats->at(from)) {
                out_floats.places.push_back(to);
                out_floats.values.push_back(*f);
              } else {
                out_none[to] = 1;
              }
            });
        return Array::from_host_texts(column.text_column()->with_latin1_views(std::move(out)), std::move(out_none),
                                      std::move(out_floats));
      }
      sorted_apart(n, views.data(), out.data(), na_first, none, sort_texts, [&](size_t to, size_t from) {
        out[to] = views[from];
        out_none[to] = 1;
      });
      return Array::from_host_texts(column.text_column()->with_latin1_views(std::move(out)), std::move(out_none));
    }
    default: return nullptr;
  }
}

}  // namespace

Value np_sort(const Value& arr, const Text& order, const Text& na_position) {
  const bool desc = order == U"desc";
  if (!desc && order != U"asc") value_error("`order` must be 'asc' or 'desc', not '" + text_to_utf8(order) + "'");
  const bool na_first = na_position == U"first";
  if (!na_first && na_position != U"last")
    value_error("`na_position` must be 'first' or 'last', not '" + text_to_utf8(na_position) + "'");
  if (!arr.is_array()) type_error("np_sort takes an array, not '" + py_type_name(arr) + "'");
  const Array& a = arr.as_array();
  if (a.ndim() != 1) value_error("np_sort takes a one-dimensional array");
  const size_t n = a.size();
  // Made by the cases that write into it: a column of texts or objects made
  // ahead would hold a million empty elements for nothing.
  const auto fresh = [&] { return Array::make(a.dtype(), {static_cast<int64_t>(n)}); };
  const ColumnReader column(a, ColumnReader::Items::FirstAxis, ColumnReader::Among::Floats);
  using Storage = ColumnReader::Storage;
  switch (column.storage()) {
    case Storage::Bools: {
      // Booleans sort by counting: equal ones are indistinguishable.
      auto out = fresh();
      const size_t trues = static_cast<size_t>(std::count(a.bools.begin(), a.bools.end(), uint8_t{1}));
      const size_t falses = n - trues;
      std::fill(out->bools.begin(), out->bools.end(), static_cast<uint8_t>(desc));
      std::fill(out->bools.begin() + static_cast<ptrdiff_t>(desc ? trues : falses), out->bools.end(),
                static_cast<uint8_t>(!desc));
      return Value::array(out);
    }
    case Storage::Ints: {
      auto out = fresh();
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        std::copy(a.ints.begin() + static_cast<ptrdiff_t>(lo), a.ints.begin() + static_cast<ptrdiff_t>(hi),
                  out->ints.begin() + static_cast<ptrdiff_t>(lo));
      });
      size_t compared = 0;
      if (desc)
        std::sort(out->ints.begin(), out->ints.end(), interrupt::PollingLess(std::greater<>(), compared));
      else
        std::sort(out->ints.begin(), out->ints.end(), interrupt::PollingLess(std::less<>(), compared));
      return Value::array(out);
    }
    case Storage::Floats: {
      // NaNs to the chosen end; 0.0 and -0.0 compare equal and keep their order.
      auto out = fresh();
      double* o = out->floats.data();
      const double* in = a.floats.data();
      size_t nans = 0;
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) nans += std::isnan(in[i]) ? 1 : 0;
      });
      double* values = na_first ? o + nans : o;
      double* missing = na_first ? o : o + (n - nans);
      size_t k = 0, m = 0;
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        for (size_t i = lo; i < hi; ++i) {
          if (std::isnan(in[i]))
            missing[m++] = in[i];
          else
            values[k++] = in[i];
        }
      });
      sort_floats(values, k, desc);
      return Value::array(out);
    }
    case Storage::Texts: {
      if (const TextColumn::Latin1Views* narrow = column.latin1()) {
        // Latin-1 bytes order as their code points do; the texts stay the
        // caller's objects. A column in order already is answered with its
        // very views, which hand its texts back as a column handed back whole.
        bool in_order = false;
        TextColumn::Latin1Views sorted = sorted_latin1(narrow->data(), n, desc, &in_order);
        return Value::array(Array::from_texts(in_order ? a.texts : a.texts.with_latin1_views(std::move(sorted))));
      }
      if (const TextColumn::Mixed mixed = a.texts.mixed())
        return Value::array(Array::from_texts(sort_mixed(
            a.texts, mixed, desc, na_first, [](size_t) { return false; }, nullptr)));
      auto out = fresh();
      out->texts.assign(a.texts, 0, n);
      sort_values(out->texts.views(), out->texts.views() + n, desc, [](TextView x, TextView y) { return x < y; });
      return Value::array(out);
    }
    default: {
      if (ArrayRef sorted = sort_packed(column, desc, na_first)) return Value::array(std::move(sorted));
      std::vector<size_t> present, missing;
      split_missing(a, present, missing);
      check_orderable(a.objects, present);
      const std::vector<Value>& objects = a.objects;
      sort_values(present.data(), present.data() + present.size(), desc,
                  [&](size_t x, size_t y) { return ops::host::compare(ops::host::Cmp::Lt, objects[x], objects[y]); });
      std::vector<size_t> positions;
      positions.reserve(n);
      if (na_first) positions.insert(positions.end(), missing.begin(), missing.end());
      positions.insert(positions.end(), present.begin(), present.end());
      if (!na_first) positions.insert(positions.end(), missing.begin(), missing.end());
      return Value::array(take(a, positions, {static_cast<int64_t>(n)}));
    }
  }
}

}  // namespace expr::helpers
