// How the answers of an element-wise built-in become its answer column: the
// kind numpy's np.array(results) would give them, kept in typed storage while
// they keep one kind (ints and texts with their None places, dates as
// ordinals, one-byte texts as Latin-1 bytes), so that a column of plain
// answers costs no value each. Every element-wise built-in's answers pass
// here, so here an interrupt is answered between elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "core/array_build.hpp"
#include "core/interrupt.hpp"
#include "core/text_answers.hpp"
#include "core/text_columns.hpp"

namespace expr::fn {

namespace detail {

// One gathering of the results of `produce(i)` for i in [0, n), a lane per
// kind of results kept in typed storage. The first result picks the lane; a
// lane goes on from the element it is given and ends in its column or, where
// a result of another kind ends it, hands the results so far to the
// collector and the rest to the one loop of values.
template <class Produce>
class Gathering {
 public:
  Gathering(size_t n, const Produce& produce) : n_(n), produce_(produce), results_(n) {}

  ArrayRef operator()() {
    if (ArrayRef column = lane_of_first()) return column;
    for (size_t i = values_at_; i < n_; ++i) results_.add(at(i));
    return results_.finish();
  }

 private:
  Value at(size_t i) const {
    interrupt::at_call(i);
    return produce_(i);
  }

  // Ends a lane: the results from element i on go after the collector's as
  // values. One loop serves every lane, so that `produce` is not written out
  // again in each.
  ArrayRef values_from(size_t i) {
    values_at_ = i;
    return nullptr;
  }

  ArrayRef lane_of_first() {
    const Value first = at(0);
    switch (first.kind()) {
      case Kind::Str: {
        TextAnswers texts(n_);
        texts.value(first);
        return texts_from(texts, 1);
      }
      case Kind::Int:
      case Kind::NpInt: return same_kind<IntVector>(first, [](const Value& v) { return v.as_int(); });
      case Kind::Float:
      case Kind::NpFloat: return same_kind<FloatVector>(first, [](const Value& v) { return v.as_float(); });
      case Kind::Bool:
      case Kind::NpBool: return same_kind<BoolVector>(first, [](const Value& v) -> uint8_t { return v.as_bool(); });
      case Kind::Date: {
        ObjectColumn::Ordinals dates(n_);
        dates[0] = first.as_date().ordinal;
        return dates_from(std::move(dates), 1);
      }
      case Kind::None: return after_leading_none();
      default: results_.add(first); return values_from(1);
    }
  }

  // The results while they keep the first's kind, read into typed storage.
  // Host ints go on as `ints_with_none` at a None.
  template <class Vector, class Read>
  ArrayRef same_kind(const Value& first, Read read) {
    const Kind kind = first.kind();
    Vector out(n_);
    out[0] = read(first);
    for (size_t i = 1; i < n_; ++i) {
      const Value r = at(i);
      if (r.kind() == kind) {
        out[i] = read(r);
        continue;
      }
      if constexpr (std::is_same_v<Vector, IntVector>) {
        if (kind == Kind::Int && r.is_none()) {
          BoolVector none(n_, 0);
          none[i] = 1;
          return ints_with_none(std::move(out), std::move(none), i + 1);
        }
      }
      out.resize(i);
      results_.assign(kind, std::move(out));
      results_.add(r);
      return values_from(i + 1);
    }
    results_.assign(kind, std::move(out));
    return values_from(n_);
  }

  // Host ints with None among them (a field of dates some of which are
  // missing) stay the ints and the mask of the None places, which is what an
  // object array of ints and None holds: no value per element. Goes on from
  // element i, places before it filled.
  ArrayRef ints_with_none(IntVector out, BoolVector none, size_t i) {
    for (; i < n_; ++i) {
      const Value r = at(i);
      if (r.is(Kind::Int)) {
        out[i] = r.as_int();
      } else if (r.is_none()) {
        none[i] = 1;
      } else {
        for (size_t k = 0; k < i; ++k) results_.add(none[k] ? Value() : Value::integer(out[k]));
        results_.add(r);
        return values_from(i + 1);
      }
    }
    return Array::from_host_ints(std::move(out), std::move(none));
  }

  // Dates, and None among them, make an object array of the dates as they
  // are, kept as their ordinals (0 for None): no value per element. Goes on
  // from element i, as `ints_with_none` does.
  ArrayRef dates_from(ObjectColumn::Ordinals dates, size_t i) {
    for (; i < n_; ++i) {
      const Value r = at(i);
      if (r.is(Kind::Date) || r.is_none()) {
        dates[i] = r.is_none() ? 0 : r.as_date().ordinal;
        continue;
      }
      for (size_t k = 0; k < i; ++k) results_.add(ObjectColumn::date_value(dates[k]));
      results_.add(r);
      return values_from(i + 1);
    }
    return Array::from_date_ordinals(std::move(dates));
  }

  // Texts, and None among them (the names or formatted texts of dates some of
  // which are missing), go to the one writer of text answers: one-byte texts
  // as Latin-1 bytes, None places as a mask, no value per element. Goes on
  // from element i, as `ints_with_none` does.
  ArrayRef texts_from(TextAnswers& texts, size_t i) {
    for (; i < n_; ++i) {
      texts.value(at(i));
      if (texts.values_mode()) {
        for (const Value& v : texts.values()) results_.add(v);
        return values_from(i + 1);
      }
    }
    return texts.finish();
  }

  // Leading None results: the kind of the first other one picks the lane,
  // which holds the None places before it as its own.
  ArrayRef after_leading_none() {
    size_t i = 1;
    Value r;
    for (; i < n_; ++i) {
      r = at(i);
      if (!r.is_none()) break;
    }
    const auto nones = static_cast<std::ptrdiff_t>(i);
    switch (i < n_ ? r.kind() : Kind::None) {
      case Kind::Int: {
        IntVector out(n_);
        BoolVector none(n_, 0);
        std::fill(none.begin(), none.begin() + nones, uint8_t{1});
        out[i] = r.as_int();
        return ints_with_none(std::move(out), std::move(none), i + 1);
      }
      case Kind::Str: {
        TextAnswers texts(n_);
        for (size_t k = 0; k < i; ++k) texts.none();
        texts.value(r);
        return texts_from(texts, i + 1);
      }
      case Kind::Date: {
        ObjectColumn::Ordinals dates(n_);
        std::fill(dates.begin(), dates.begin() + nones, 0);
        dates[i] = r.as_date().ordinal;
        return dates_from(std::move(dates), i + 1);
      }
      default:
        // All None, or a result of a kind with no lane of its own.
        for (size_t k = 0; k < i; ++k) results_.add(Value());
        if (i == n_) return values_from(n_);
        results_.add(r);
        return values_from(i + 1);
    }
  }

  size_t n_;
  const Produce& produce_;
  ArrayCollector results_;
  size_t values_at_ = 0;  // where the loop of values goes on
};

}  // namespace detail

// The results of `produce(i)` for i in [0, n), gathered as np.array(results)
// gathers them: while the results keep the kind of the first they go straight
// into typed storage.
template <class Produce>
ArrayRef gather(size_t n, const Produce& produce) {
  if (n == 0) return Array::from_floats({});
  return detail::Gathering<Produce>(n, produce)();
}

// The text answers `write(i, texts)` writes for i in [0, n), one each, into
// the one writer of text answers: a one-byte answer straight into a room the
// writer gives, anything else as a body answers it (`texts.value`). They are
// gathered as `gather` gathers them: a column of texts with its None places,
// or, from an answer of another kind on, values as np.array gathers them.
template <class Write>
ArrayRef gather_texts(size_t n, const Write& write) {
  if (n == 0) return Array::from_floats({});
  TextAnswers texts(n);
  // Room for answers of about ten bytes (a date written) made at once.
  texts.reserve(n * 10);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    write(i, texts);
  }
  if (!texts.values_mode()) return texts.finish();
  ArrayCollector results(n);
  for (const Value& v : texts.values()) results.add(v);
  return results.finish();
}

}  // namespace expr::fn
