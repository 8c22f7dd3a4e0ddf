// The elements of object arrays, kept as typed columns until something reads
// them as values.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/element_columns.hpp"
#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr {

// Floats among a column's host texts: the NaN a frame holds for each missing
// text (`frame[c].to_numpy()`), at a few places, ascending, each a NaN (of
// whatever sign and payload). The text column holds each one's str() there
// ("nan"), which is what the float reads as where a text is asked for.
struct FloatsAmongTexts {
  ElementVector<size_t> places;
  FloatVector values;
  bool empty() const noexcept { return places.empty(); }
  // The float at place i, else null.
  const double* at(size_t i) const noexcept {
    const auto it = std::lower_bound(places.begin(), places.end(), i);
    return it != places.end() && *it == i ? &values[static_cast<size_t>(it - places.begin())] : nullptr;
  }
};

// The elements of an object array. Numeric built-ins answer None where their
// float result is NaN; such a column is kept as the floats, a NaN standing for
// each None, until something reads it as values. On its way to the caller it
// then costs what a float column costs, instead of a value per element built,
// checked and destroyed. Likewise a caller's column of host floats, ints or
// texts with None among them (or an object array of one of those kinds) is
// kept as the typed column and a mask of its None places. Every access but
// `size`, `get`, `is_none` and the packed forms' own readers builds the values
// once. A read through a const column keeps the packed forms beside them:
// another reader of the same column (one array passed as two arguments) may be
// going through them. A non-const access makes it an ordinary column, whose
// values may be written; the forms' storage still stays until the column is
// replaced or destroyed, so that no reader is left holding freed memory.
class ObjectColumn {
 public:
  using Values = std::vector<Value>;
  using iterator = Values::iterator;
  using const_iterator = Values::const_iterator;
  using Ordinals = ElementVector<int32_t>;

  ObjectColumn() = default;
  ObjectColumn(Values v) noexcept : values_(std::move(v)) {}  // NOLINT: implicit by design
  // A copy of a packed column copies the forms alone, its values built again
  // where read; an ordinary column's forms left behind are no part of it.
  ObjectColumn(const ObjectColumn& o)
      : values_(o.packed_ == Packed::No ? o.values_ : Values()),
        forms_(o.packed_ == Packed::No ? FormsBox() : o.forms_),
        packed_(o.packed_) {}
  ObjectColumn& operator=(const ObjectColumn& o) {
    if (this != &o) *this = ObjectColumn(o);
    return *this;
  }
  // A column moved from is empty, as its vectors are.
  ObjectColumn(ObjectColumn&& o) noexcept
      : values_(std::move(o.values_)), forms_(std::move(o.forms_)), packed_(std::exchange(o.packed_, Packed::No)) {}
  ObjectColumn& operator=(ObjectColumn&& o) noexcept {
    values_ = std::move(o.values_);
    forms_ = std::move(o.forms_);
    packed_ = std::exchange(o.packed_, Packed::No);
    return *this;
  }
  ObjectColumn& operator=(Values v) noexcept {
    values_ = std::move(v);
    drop_packed();
    return *this;
  }

  // The column becomes `f`, each NaN of which (whatever its sign and payload)
  // reads as None and every other element as the host float.
  void assign_nan_floats(FloatVector f) { repack(Packed::NanFloats).floats = std::move(f); }
  // The column becomes the dates of these ordinals, each 0 of which reads as
  // None: date built-ins answer a date (or None) per element, and a column of
  // them then costs four bytes an element instead of a value.
  void assign_dates(Ordinals d) { repack(Packed::Dates).dates = std::move(d); }
  // The column becomes the host floats `f` (NaN a float like any other), the
  // host ints `i` or the host texts `t`, where each place set in `none` (of
  // their size, or empty when no element is None) reads as None instead. A
  // text column holds "None" at those places, the host's str() of them: it is
  // then the column's text form as is.
  void assign_floats(FloatVector f, BoolVector none) { repack(Packed::Floats, std::move(none)).floats = std::move(f); }
  void assign_ints(IntVector i, BoolVector none) { repack(Packed::Ints, std::move(none)).ints = std::move(i); }
  void assign_texts(TextColumn t, BoolVector none) { repack(Packed::Texts, std::move(none)).texts = std::move(t); }
  // The same with `floats` at their places among the texts (see FloatsAmongTexts).
  void assign_texts(TextColumn t, BoolVector none, FloatsAmongTexts floats) {
    Forms& f = repack(Packed::Texts, std::move(none));
    f.texts = std::move(t);
    if (!floats.empty()) f.floats_among = std::make_shared<const FloatsAmongTexts>(std::move(floats));
  }
  // The floats of a column kept as such (NaN for None), else null: for
  // readers that would turn each value straight into something else.
  const FloatVector* nan_floats() const noexcept { return packed_ == Packed::NanFloats ? &forms_->floats : nullptr; }
  // Likewise the ordinals of a column of dates (0 for None), else null.
  const Ordinals* date_ordinals() const noexcept { return packed_ == Packed::Dates ? &forms_->dates : nullptr; }
  // Likewise the host floats, ints or texts of a column kept as such, else
  // null; `none_mask()` tells which places read as None instead.
  const FloatVector* host_floats() const noexcept { return packed_ == Packed::Floats ? &forms_->floats : nullptr; }
  const IntVector* host_ints() const noexcept { return packed_ == Packed::Ints ? &forms_->ints : nullptr; }
  // A column of texts with floats among them is no column of host texts:
  // a reader that has no use for the floats reads its values.
  const TextColumn* host_texts() const noexcept {
    return packed_ == Packed::Texts && !forms_->floats_among ? &forms_->texts : nullptr;
  }
  // The texts of a column kept as host texts, with floats among them or not;
  // those floats, else null. For readers that serve the floats' places apart.
  const TextColumn* texts_among_floats() const noexcept { return packed_ == Packed::Texts ? &forms_->texts : nullptr; }
  const FloatsAmongTexts* floats_among_texts() const noexcept {
    return packed_ == Packed::Texts ? forms_->floats_among.get() : nullptr;
  }
  // The None places of a column of host floats, ints or texts (1 for None):
  // empty when it holds no None, or is kept in no such form.
  const BoolVector& none_mask() const noexcept;
  // Whether element i of a column of host floats, ints or texts is None.
  bool is_none(size_t i) const noexcept {
    return packed_ != Packed::No && !forms_->none.empty() && forms_->none[i] != 0;
  }
  // The value of a kept ordinal: the date, or None for 0.
  static Value date_value(int32_t ordinal) noexcept { return ordinal == 0 ? Value() : Value::date(dt::Date{ordinal}); }
  // Whether the column is kept in one of those forms (no Value per element yet).
  bool packed() const noexcept { return packed_ != Packed::No; }

  size_t size() const noexcept {
    switch (packed_) {
      case Packed::NanFloats:
      case Packed::Floats: return forms_->floats.size();
      case Packed::Dates: return forms_->dates.size();
      case Packed::Ints: return forms_->ints.size();
      case Packed::Texts: return forms_->texts.size();
      case Packed::No: break;
    }
    return values_.size();
  }
  bool empty() const noexcept { return size() == 0; }
  // Element i, without building the others.
  Value get(size_t i) const {
    switch (packed_) {
      case Packed::NanFloats: return std::isnan(forms_->floats[i]) ? Value() : Value::real(forms_->floats[i]);
      case Packed::Dates: return date_value(forms_->dates[i]);
      case Packed::Floats: return is_none(i) ? Value() : Value::real(forms_->floats[i]);
      case Packed::Ints: return is_none(i) ? Value() : Value::integer(forms_->ints[i]);
      case Packed::Texts:
        if (is_none(i)) return Value();
        if (forms_->floats_among)
          if (const double* f = forms_->floats_among->at(i)) return Value::real(*f);
        return forms_->texts.value(i);
      case Packed::No: break;
    }
    return values_[i];
  }

  const Values& values() const {
    if (packed_ != Packed::No && !built()) build();
    return values_;
  }
  Values& values() {
    if (packed_ != Packed::No) [[unlikely]]
      unpack();
    return values_;
  }
  operator const Values&() const { return values(); }  // NOLINT: implicit by design
  const Value& operator[](size_t i) const { return values()[i]; }
  Value& operator[](size_t i) { return values()[i]; }
  const_iterator begin() const { return values().begin(); }
  const_iterator end() const { return values().end(); }
  iterator begin() { return values().begin(); }
  iterator end() { return values().end(); }
  template <class It>
  void assign(It first, It last) {
    values_.assign(first, last);
    drop_packed();
  }
  void resize(size_t n) { values().resize(n); }

 private:
  enum class Packed : uint8_t { No, NanFloats, Dates, Floats, Ints, Texts };
  // Whether the values of a packed column were built (a packed column holds
  // no values until then, an empty one none to build).
  bool built() const noexcept { return values_.size() == size(); }
  // Builds the values, keeping the packed forms beside them.
  void build() const;
  // The column made an ordinary one, its values built.
  void unpack();
  // The storage of the packed forms, apart from the column: most object
  // columns never use it, and every array carries an object column, so it
  // costs them neither room nor work to make and destroy.
  struct Forms {
    FloatVector floats;
    Ordinals dates;
    IntVector ints;
    TextColumn texts;
    BoolVector none;
    std::shared_ptr<const FloatsAmongTexts> floats_among;  // with texts, where some
  };
  struct FormsBox {
    FormsBox() noexcept = default;
    FormsBox(const FormsBox& o) : p(o.p ? std::make_unique<Forms>(*o.p) : nullptr) {}
    FormsBox(FormsBox&&) noexcept = default;
    FormsBox& operator=(const FormsBox& o) {
      if (this != &o) p = o.p ? std::make_unique<Forms>(*o.p) : nullptr;
      return *this;
    }
    FormsBox& operator=(FormsBox&&) noexcept = default;
    explicit operator bool() const noexcept { return p != nullptr; }
    Forms* operator->() const noexcept { return p.get(); }
    std::unique_ptr<Forms> p;
  };

  // The column emptied, to be kept in `form` (its storage then filled in).
  Forms& repack(Packed form, BoolVector none = BoolVector()) {
    values_.clear();
    forms_.p = std::make_unique<Forms>();
    forms_->none = std::move(none);
    packed_ = form;
    return *forms_.p;
  }
  void drop_packed() noexcept {
    forms_.p.reset();
    packed_ = Packed::No;
  }

  // Building is no change of the column's elements, so it may happen behind
  // a const reader (which frees nothing); arrays never cross threads during
  // an evaluation.
  mutable Values values_;
  mutable FormsBox forms_;
  mutable Packed packed_ = Packed::No;
};

}  // namespace expr
