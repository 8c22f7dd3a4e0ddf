#include "platform/helpers/numbering.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/keyed_set.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"
#include "operators/host.hpp"
#include "platform/helpers/missing.hpp"
#include "platform/helpers/take.hpp"

namespace expr::helpers {

namespace {

struct ValueHash {
  size_t operator()(const Value* v) const { return py_hash(*v); }
};
struct ValueEqual {
  bool operator()(const Value* a, const Value* b) const {
    if (is_missing(*a) && is_missing(*b)) return a->is_none() == b->is_none();
    return py_equal(*a, *b);
  }
};

}  // namespace

namespace {
// The texts of a column of one-byte texts with wide ones among them, in
// order: the one-byte texts between two wide ones in a loop of their own, as
// a Latin-1 column's are. A call of its own, its loop inlined by force within
// it: left a call, the loop read the column, the numbering and the caller's
// state through its captures again at every text (unique of 100 000 texts with
// one wide one, a tenth more); inlined into the caller, it cost the other
// columns' loops there registers.
template <class F, class Skip>
[[gnu::noinline]] void number_mixed(const TextColumn::Mixed& mixed, keyed::TextNumbering& seen, size_t n, const F& f,
                                    const Skip& skip) {
  const Latin1View* bytes = mixed.narrow->data();
  const size_t* places = mixed.wide->places.data();
  const size_t n_wide = mixed.wide->places.size();
  const TextView* wide = mixed.wide->texts.data();
  size_t w = 0;
  interrupt::in_blocks(
      n, [&](size_t begin, size_t end) __attribute__((always_inline)) {
        for (size_t i = begin; i < end; ++i, ++w) {
          for (const size_t stop = std::min(end, w < n_wide ? places[w] : n); i < stop; ++i)
            if (!skip(i)) f(i, seen.code(bytes[i]));
          if (i == end) break;
          if (!skip(i)) f(i, seen.code(wide[w]));
        }
      });
}

// Numbers the texts of a column in order of first appearance, on the form
// the column holds each in (one byte a character for Latin-1 ones), by the
// keyed hash that defends against flooding: `f(i, code)` for each in order.
// The number of distinct texts.
// The places where `skip(i)` holds are passed over (not numbered, no call).
template <class F, class Skip>
size_t number_texts(const TextColumn& texts, const F& f, const Skip& skip) {
  const size_t n = texts.size();
  const TextColumn::Mixed mixed = texts.mixed();
  keyed::TextNumbering seen(static_cast<bool>(mixed));
  seen.expect(n, mixed ? mixed.wide->places.size() : 0);
  if (const TextColumn::Latin1Views* narrow = texts.latin1()) {
    // The views' block read once: through the vector, each code stored made
    // the compiler read its start again for the next text.
    const Latin1View* bytes = narrow->data();
    interrupt::each(n, [&](size_t i) {
      if (!skip(i)) f(i, seen.code(bytes[i]));
    });
  } else if (mixed) {
    number_mixed(mixed, seen, n, f, skip);
  } else {
    const TextView* views = texts.begin();
    interrupt::each(n, [&](size_t i) {
      if (!skip(i)) f(i, seen.code(views[i]));
    });
  }
  return seen.count();
}
template <class F>
size_t number_texts(const TextColumn& texts, const F& f) {
  return number_texts(texts, f, [](size_t) { return false; });
}
}  // namespace

size_t first_appearance_codes(const TextColumn& texts, std::vector<uint32_t>& codes) {
  interrupt::resize(codes, texts.size());
  return number_texts(texts, [&](size_t i, uint32_t code) { codes[i] = code; });
}

namespace {
// The least and greatest of n > 0 integers, by value, which vectorizes where
// the machine compares 64-bit integers in vector registers (x86-64-v3 up;
// minmax_element's positions keep it one element at a time): on a long column
// it costs as much as the numbering itself otherwise.
EXPR_VECTOR_CLONES std::pair<int64_t, int64_t> int_bounds(const int64_t* v, size_t n) {
  int64_t low = v[0], high = v[0];
  for (size_t i = 1; i < n; ++i) {
    low = std::min(low, v[i]);
    high = std::max(high, v[i]);
  }
  return {low, high};
}
}  // namespace

size_t first_appearance_codes(const Array& a, std::vector<uint32_t>& codes) {
  using Storage = ColumnReader::Storage;
  const ColumnReader column(a);
  if (column.storage() == Storage::Texts) return first_appearance_codes(*column.text_column(), codes);
  const size_t n = column.size();
  interrupt::resize(codes, n);
  keyed::KeyNumbering<int64_t, keyed::WordTraits> seen;
  auto number = [&](auto key_of) {
    interrupt::each(n, [&](size_t i) { codes[i] = seen.code(key_of(i)); });
    return seen.count();
  };
  switch (column.storage()) {
    case Storage::Bools: return number([b = column.bools()](size_t i) { return int64_t{b[i]}; });
    case Storage::Ints: {
      if (n == 0) return 0;
      const int64_t* ints = column.ints();
      // Integers of a narrow range (group numbers, codes) number through a
      // table indexed by value instead of hashing.
      int64_t low = ints[0], high = ints[0];
      interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
        const auto [block_low, block_high] = int_bounds(ints + lo, hi - lo);
        low = std::min(low, block_low);
        high = std::max(high, block_high);
      });
      const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
      if (span < 2 * n + 1024 && span < (uint64_t{1} << 26)) {
        std::vector<uint32_t> table(span + 1, ~uint32_t{0});
        uint32_t count = 0;
        interrupt::each(n, [&](size_t i) {
          uint32_t& code = table[static_cast<uint64_t>(ints[i]) - static_cast<uint64_t>(low)];
          if (code == ~uint32_t{0}) code = count++;
          codes[i] = code;
        });
        return count;
      }
      return number([ints](size_t i) { return ints[i]; });
    }
    // Group labels are the floats' texts: 0.0 and -0.0 apart, every NaN one.
    case Storage::Floats: return number([f = column.floats()](size_t i) { return keyed::float_word(f[i], true); });
    default: type_error("first_appearance_codes takes a one-dimensional typed array");
  }
}

namespace {
// The first places of the distinct elements of an object column kept as host
// floats, ints or texts with their None places (or floats with NaN for None),
// into `keep`, numbered as the column's own kind numbers them: a value per
// element built and hashed would cost several times as much. False, keeping
// nothing, for a column in another form.
bool packed_unique(const Array& a, std::vector<size_t>& keep) {
  using Storage = ColumnReader::Storage;
  const ColumnReader column(a, ColumnReader::Items::Flat, ColumnReader::Among::Floats);
  const uint8_t* none = column.none_mask();
  bool none_kept = false;
  // A None place: the first one kept, none numbered.
  auto skip = [&](size_t i) {
    if (!none || !none[i]) return false;
    if (!none_kept) keep.push_back(i);
    none_kept = true;
    return true;
  };
  uint32_t codes = 0;
  auto first = [&](size_t i, uint32_t code) {
    if (code == codes) {
      keep.push_back(i);
      ++codes;
    }
  };
  if (column.storage() == Storage::HostTexts) {
    // Every float among the texts is NaN, and every NaN one element (apart
    // from None): the first kept, none numbered.
    const TextColumn* texts = column.text_column();
    const FloatsAmongTexts* floats = column.floats_among();
    if (!floats) {
      number_texts(*texts, first, skip);
      return true;
    }
    const size_t* place = floats->places.data();
    const size_t* last = place + floats->places.size();
    number_texts(*texts, first, [&](size_t i) {
      if (place == last || *place != i) return skip(i);
      if (place == floats->places.data()) keep.push_back(i);
      ++place;
      return true;
    });
    return true;
  }
  auto number = [&](size_t n, auto key_of) {
    keyed::KeyNumbering<int64_t, keyed::WordTraits> seen;
    seen.expect(n);
    interrupt::each(n, [&](size_t i) {
      if (!skip(i)) first(i, seen.code(key_of(i)));
    });
  };
  // Equal floats are one element (0.0 and -0.0 too), and so is every NaN,
  // which an object column's NaN-for-None form reads as None.
  switch (column.storage()) {
    case Storage::HostFloats:
    case Storage::NanFloats:
      number(column.size(), [f = column.floats()](size_t i) { return keyed::float_word(f[i]); });
      return true;
    case Storage::HostInts: number(column.size(), [v = column.ints()](size_t i) { return v[i]; }); return true;
    default: return false;
  }
}

// The first places of the distinct ints of p[0, n) into `keep`, where their
// values all lie within a span of at most 2n and 65 536 (a column of bytes,
// small counts or codes): one byte of a table per value in the span instead
// of a hash numbering, whose table, sized for n elements, missed the cache at
// nearly every element. False, keeping nothing, where the values spread wider,
// found as soon as they do.
[[gnu::noinline]] bool small_span_unique(const int64_t* p, size_t n, std::vector<size_t>& keep) {
  if (n == 0) return false;
  const uint64_t limit = std::min<uint64_t>(uint64_t{1} << 16, 2 * uint64_t{n});
  int64_t lo = p[0], hi = p[0];
  bool narrow = true;
  interrupt::in_blocks(n, [&](size_t begin, size_t end) {
    if (!narrow) return;
    for (size_t i = begin; i < end; ++i) {
      lo = std::min(lo, p[i]);
      hi = std::max(hi, p[i]);
    }
    narrow = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) < limit;
  });
  if (!narrow) return false;
  std::vector<uint8_t> seen(static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1);
  interrupt::in_blocks(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      uint8_t& s = seen[static_cast<uint64_t>(p[i]) - static_cast<uint64_t>(lo)];
      if (!s) {
        s = 1;
        keep.push_back(i);
      }
    }
  });
  return true;
}
}  // namespace

Value np_unique(const Value& arr) {
  Value value = arr;
  if (arr.is_none()) value = Value::array(Array::from_floats({}));
  if (arr.is_sequence()) value = Value::array(array_from_values(arr.as_items()));
  if (!value.is_array()) value = Value::array(array_from_values({arr}));
  const Array& a = value.as_array();
  const size_t n = a.size();
  // Room for every place at once: growing it would copy it whole in one step
  // no poll could break, and pages never written cost nothing.
  std::vector<size_t> keep;
  keep.reserve(n);
  switch (a.dtype()) {
    case DType::Bool: {
      bool seen[2] = {false, false};
      for (size_t i = 0; i < n && keep.size() < 2; ++i) {
        interrupt::at(i);
        if (!seen[a.bools[i]]) {
          seen[a.bools[i]] = true;
          keep.push_back(i);
        }
      }
      break;
    }
    case DType::Int64: {
      if (small_span_unique(std::as_const(a.ints).data(), n, keep)) break;
      keyed::KeyNumbering<int64_t, keyed::WordTraits> seen;
      seen.expect(n);
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        if (seen.code(a.ints[i]) == keep.size()) keep.push_back(i);
      }
      break;
    }
    case DType::Float64: {
      keyed::KeyNumbering<int64_t, keyed::WordTraits> seen;
      seen.expect(n);
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        if (seen.code(keyed::float_word(a.floats[i])) == keep.size()) keep.push_back(i);
      }
      break;
    }
    case DType::Str: {
      // Numbered as first_appearance_codes numbers them, keeping no code per element.
      number_texts(a.texts, [&](size_t i, uint32_t code) {
        if (code == keep.size()) keep.push_back(i);
      });
      break;
    }
    case DType::Object: {
      if (packed_unique(a, keep)) break;
      std::unordered_set<const Value*, ValueHash, ValueEqual> seen;
      seen.reserve(n);
      for (size_t i = 0; i < n; ++i) {
        interrupt::at(i);
        if (seen.insert(&a.objects[i]).second) keep.push_back(i);
      }
      break;
    }
  }
  // Texts all distinct are the column itself, in order: no copy of its views.
  if (a.dtype() == DType::Str && a.ndim() == 1 && keep.size() == n) return value;
  return Value::array(take(a, keep, {static_cast<int64_t>(keep.size())}));
}

}  // namespace expr::helpers
