// One way to read a column: every storage form the binding produces (numeric
// and text arrays, a caller's narrower numbers, object columns kept as host
// floats, ints, texts (with a frame's NaN floats among them) or date ordinals
// with their None places, and generic values), told apart once per call and
// read in place, so that a built-in's fast path is the same for a
// list, an object array, a list with None and a column of wide texts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/array.hpp"
#include "core/interrupt.hpp"
#include "core/object_columns.hpp"
#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr {

// Follows the wide texts of a mixed text column (`TextColumn::mixed()`) along
// it: `at(i)`, asked for ascending places, is the wide text at place i, else
// null (the text is the Latin-1 one there).
class WidePlaces {
 public:
  explicit WidePlaces(const TextColumn::WideTexts& wide)
      : places_(wide.places.data()), texts_(wide.texts.data()), count_(wide.places.size()) {}
  const TextView* at(size_t i) noexcept {
    while (next_ < count_ && places_[next_] < i) ++next_;
    return next_ < count_ && places_[next_] == i ? texts_ + next_ : nullptr;
  }

 private:
  const size_t* places_;
  const TextView* texts_;
  size_t count_, next_ = 0;
};

class ColumnReader {
 public:
  // How the column holds its elements.
  enum class Storage : uint8_t {
    Bools,       // a bool array
    Ints,        // an int64 array
    Floats,      // a float64 array (NaN a float like any other)
    Texts,       // a text array
    NanFloats,   // an object column of floats, each NaN read as None
    HostFloats,  // an object column of host floats, None where the mask says
    HostInts,    // an object column of host ints, None where the mask says
    HostTexts,   // an object column of host texts, None where the mask says
    Dates,       // an object column of date ordinals, each 0 read as None
    Narrow,      // a caller's narrower numbers not widened yet (`narrow()`)
    Values,      // anything else: first-axis items read as values
  };

  // Which elements a reader reads: the first-axis items (an array of more
  // dimensions is then read as its rows, values), or every element in
  // row-major order, whatever the shape.
  enum class Items : uint8_t { FirstAxis, Flat };

  // Whether a column of host texts with floats among them (a frame's NaN,
  // ObjectColumn::floats_among_texts) is read as HostTexts, its floats
  // handed to `visit` as reals: only for readers that serve them (`visit`, or
  // `floats_among()` asked), the others read such a column as values.
  enum class Among : uint8_t { TextsOnly, Floats };

  // The first-axis items of `a` (none for a 0-d array, whose callers say
  // what they make of it), or all its elements; `a` must outlive the reader.
  // An array reached through a value's as_array() holds no narrower numbers.
  explicit ColumnReader(const Array& a, Items items = Items::FirstAxis, Among among = Among::TextsOnly)
      : a_(a), flat_(items == Items::Flat) {
    if (flat_) {
      size_ = a.size();
    } else {
      if (a.ndim() == 0) return;
      size_ = a.length();
      if (a.ndim() != 1) return;
    }
    switch (a.dtype()) {
      case DType::Bool: storage_ = Storage::Bools; return;
      case DType::Int64: storage_ = Storage::Ints; return;
      case DType::Float64: storage_ = Storage::Floats; return;
      case DType::Str: set_texts(a.texts, Storage::Texts); return;
      case DType::Object: break;
    }
    // The forms are taken here, once: the column's storage outlives the
    // reader, though another reader may make it an ordinary column meanwhile.
    const ObjectColumn& o = a.objects;
    none_ = &o.none_mask();
    if (!none_->empty()) mask_ = none_->data();
    if (const FloatVector* f = o.nan_floats()) {
      storage_ = Storage::NanFloats;
      object_floats_ = f->data();
    } else if (const FloatVector* h = o.host_floats()) {
      storage_ = Storage::HostFloats;
      object_floats_ = h->data();
    } else if (const IntVector* i = o.host_ints()) {
      storage_ = Storage::HostInts;
      object_ints_ = i->data();
    } else if (const ObjectColumn::Ordinals* d = o.date_ordinals()) {
      storage_ = Storage::Dates;
      dates_ = d->data();
    } else if (const TextColumn* t = o.host_texts()) {
      set_texts(*t, Storage::HostTexts);
    } else if (among == Among::Floats && o.texts_among_floats()) {
      set_texts(*o.texts_among_floats(), Storage::HostTexts);
      floats_ = o.floats_among_texts();
    }
  }

  // An array value's array as it is: a caller's narrower numbers not widened yet
  // are read as they are (Storage::Narrow, visited as words or reals, each
  // widened in a register), any other array as the constructor above reads it.
  // Its other arrays are widened first (an array of rows is read as values).
  explicit ColumnReader(const Value& v, Items items = Items::FirstAxis, Among among = Among::TextsOnly)
      : ColumnReader(as_is_or_widened(v, items), items, among) {
    narrow_ = a_.narrow_block();
    if (narrow_) storage_ = Storage::Narrow;
  }

  Storage storage() const noexcept { return storage_; }
  size_t size() const noexcept { return size_; }
  const Array& array() const noexcept { return a_; }
  // Whether the elements are read in a typed form (no value per element).
  bool typed() const noexcept { return storage_ != Storage::Values; }
  // Whether the column is one of texts (a text array, or host texts with None among them).
  bool texts() const noexcept { return storage_ == Storage::Texts || storage_ == Storage::HostTexts; }
  // The texts of a text column, else null; their Latin-1 bytes while they are kept so, else null.
  const TextColumn* text_column() const noexcept { return text_column_; }
  const TextColumn::Latin1Views* latin1() const noexcept { return latin1_; }
  // Whether the column keeps Latin-1 texts with a few wide ones among them
  // (`TextColumn::mixed()`), which `visit` hands over in their own forms.
  bool mixed() const noexcept { return static_cast<bool>(mixed_); }
  // The floats among a column of host texts read with Among::Floats, else
  // null; the texts at their places are their str() ("nan").
  const FloatsAmongTexts* floats_among() const noexcept { return floats_; }
  // The None places of host floats, ints or texts (1 for None), else null (no None).
  const uint8_t* none_mask() const noexcept { return mask_; }
  // The same as the column keeps them (empty: no None), for a reader that
  // answers a column with the same None places.
  const BoolVector& none_places() const noexcept { return none_ ? *none_ : no_none(); }
  // The elements in their storage, for readers that write a column of the
  // same form (null where the column holds none such): the floats of Floats,
  // NanFloats and HostFloats, the ints of Ints and HostInts, the bools of
  // Bools, the ordinals of Dates.
  const double* floats() const noexcept {
    switch (storage_) {
      case Storage::Floats: return a_.floats.data();
      case Storage::NanFloats:
      case Storage::HostFloats: return object_floats_;
      default: return nullptr;
    }
  }
  const int64_t* ints() const noexcept {
    switch (storage_) {
      case Storage::Ints: return a_.ints.data();
      case Storage::HostInts: return object_ints_;
      default: return nullptr;
    }
  }
  const uint8_t* bools() const noexcept { return storage_ == Storage::Bools ? a_.bools.data() : nullptr; }
  const int32_t* dates() const noexcept { return dates_; }
  // The narrower numbers of Storage::Narrow, else null: read as they are
  // (NarrowBlock::read); a reader that wants them as a 64-bit column takes
  // the value's as_array(), which widens them once.
  const NarrowBlock* narrow() const noexcept { return narrow_; }

  // Whether element i is None (never for an element read as a value: the value says).
  bool is_none(size_t i) const noexcept {
    switch (storage_) {
      case Storage::NanFloats: return std::isnan(floats()[i]);
      case Storage::Dates: return dates()[i] == 0;
      default: return mask_ && mask_[i] != 0;
    }
  }

  // Visits the elements in order, in blocks that poll for Ctrl-C, until
  // `v.done()`, calling on `v`:
  //   none(i)             an element that is None,
  //   word(i, w)          a bool (0 or 1) or an int,
  //   real(i, f)          a float (NaN included, where it is not None),
  //   date(i, ordinal)    a date, by its ordinal,
  //   narrow(i, bytes)    a text kept as Latin-1 bytes, lasting as the column,
  //   wide(i, chars)      a text kept as code points, lasting as the column
  //                       (in a mixed column only its few wide texts, which
  //                       may still all fit Latin-1: a mapping may have
  //                       brought them there),
  //   value(i, v)         an element read as a value (a first-axis item),
  // the kind of a column decided once, outside the loops.
  template <class V>
  void visit(V& v) const {
    const size_t n = size_;
    switch (storage_) {
      case Storage::Bools: {
        const uint8_t* b = bools();
        each(n, v, [&](size_t i) { v.word(i, int64_t{b[i]}); });
        return;
      }
      case Storage::Ints:
      case Storage::HostInts: {
        const int64_t* w = ints();
        masked(n, v, [&](size_t i) { v.word(i, w[i]); });
        return;
      }
      case Storage::Floats:
      case Storage::HostFloats: {
        const double* f = floats();
        masked(n, v, [&](size_t i) { v.real(i, f[i]); });
        return;
      }
      case Storage::NanFloats: {
        const double* f = floats();
        apart(
            n, v, [&](size_t i) { return std::isnan(f[i]); }, [&](size_t i) { v.real(i, f[i]); });
        return;
      }
      case Storage::Dates: {
        const int32_t* d = dates();
        apart(
            n, v, [&](size_t i) { return d[i] == 0; }, [&](size_t i) { v.date(i, d[i]); });
        return;
      }
      case Storage::Narrow:
        narrow_->read([&](auto span) {
          const auto* p = span.data();
          if constexpr (std::is_floating_point_v<std::remove_cvref_t<decltype(*p)>>)
            each(n, v, [&](size_t i) { v.real(i, double{p[i]}); });
          else
            each(n, v, [&](size_t i) { v.word(i, int64_t{p[i]}); });
        });
        return;
      // The texts' elements inlined by force: each is met in the loops with
      // and without floats among the texts, and left to itself GCC made it a
      // call in all of them (multiple_text of 100 000 texts, 10% more).
      case Storage::Texts:
      case Storage::HostTexts:
        if (latin1_) {
          const Latin1View* t = latin1_->data();
          among_texts(
              n, v, [&](size_t i) __attribute__((always_inline)) { v.narrow(i, t[i]); });
        } else if (mixed_) {
          const Latin1View* t = mixed_.narrow->data();
          WidePlaces wide(*mixed_.wide);
          among_texts(
              n, v, [&](size_t i) __attribute__((always_inline)) {
                if (const TextView* w = wide.at(i))
                  v.wide(i, *w);
                else
                  v.narrow(i, t[i]);
              });
        } else {
          const TextView* t = text_column_->begin();
          among_texts(
              n, v, [&](size_t i) __attribute__((always_inline)) { v.wide(i, t[i]); });
        }
        return;
      case Storage::Values:
        if (a_.ndim() == 1 || flat_) {
          const ObjectColumn::Values& values = a_.objects.values();
          each(n, v, [&](size_t i) { v.value(i, values[i]); });
        } else {
          each(n, v, [&](size_t i) { v.value(i, a_.at(i)); });
        }
        return;
    }
  }

 private:
  void set_texts(const TextColumn& t, Storage s) {
    storage_ = s;
    text_column_ = &t;
    latin1_ = t.latin1();
    mixed_ = t.mixed();
  }
  static const Array& as_is_or_widened(const Value& v, Items items) {
    const ArrayAsIs a = v.array_as_is();
    return a.narrow_block() && (items == Items::Flat || a.ndim() == 1) ? a.a_ : v.as_array();
  }
  static const BoolVector& no_none() noexcept {
    static const BoolVector none;
    return none;
  }
  template <class V, class Element>
  static void each(size_t n, V& v, const Element& element) {
    for (size_t lo = 0; lo < n && !v.done(); lo += interrupt::kBlock) {
      if (lo != 0) interrupt::poll();
      const size_t hi = std::min(n, lo + interrupt::kBlock);
      for (size_t i = lo; i < hi; ++i) element(i);
    }
  }
  // none(i) where `none(i)`, else `element(i)`.
  template <class V, class None, class Element>
  static void apart(size_t n, V& v, const None& none, const Element& element) {
    each(n, v, [&](size_t i) {
      if (none(i))
        v.none(i);
      else
        element(i);
    });
  }
  // `element(i)` for the places the mask leaves, none(i) for the others.
  template <class V, class Element>
  void masked(size_t n, V& v, const Element& element) const {
    const uint8_t* m = mask_;
    if (m)
      apart(
          n, v, [m](size_t i) { return m[i] != 0; }, element);
    else
      each(n, v, element);
  }

  // masked(), with the floats among texts handed over as reals at their places.
  template <class V, class Element>
  void among_texts(size_t n, V& v, const Element& text) const {
    if (!floats_) {
      masked(n, v, text);
      return;
    }
    const size_t* place = floats_->places.data();
    const size_t* last = place + floats_->places.size();
    const double* value = floats_->values.data();
    masked(n, v, [&](size_t i) {
      for (; place != last && *place < i; ++place) ++value;
      if (place != last && *place == i)
        v.real(i, *value);
      else
        text(i);
    });
  }

  const Array& a_;
  bool flat_;
  size_t size_ = 0;
  Storage storage_ = Storage::Values;
  const TextColumn* text_column_ = nullptr;
  const TextColumn::Latin1Views* latin1_ = nullptr;
  TextColumn::Mixed mixed_;
  const BoolVector* none_ = nullptr;
  const uint8_t* mask_ = nullptr;
  const FloatsAmongTexts* floats_ = nullptr;
  const double* object_floats_ = nullptr;
  const int64_t* object_ints_ = nullptr;
  const int32_t* dates_ = nullptr;
  const NarrowBlock* narrow_ = nullptr;
};

}  // namespace expr
