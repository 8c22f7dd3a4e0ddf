// How the answers of an element-wise built-in become its answer column: the
// kind numpy's np.array(results) would give them, kept in typed storage while
// they keep one kind (ints and texts with their None places, dates as
// ordinals, one-byte texts as Latin-1 bytes), so that a column of plain
// answers costs no value each. An element-wise built-in's answers given as
// values pass here (its body's for each item, a column path's through
// `items.map`), so here an interrupt is answered between elements; a text body
// writing into its TextAnswers and a column path answering its array whole
// make their columns, and poll, in loops of their own.
#pragma once

#include <algorithm>
#include <cstddef>

#include "core/array_build.hpp"
#include "core/interrupt.hpp"
#include "core/text/text_answers.hpp"
#include "core/text/text_columns.hpp"

namespace expr::fn {

// The results of `produce(i)` for i in [0, n), gathered as np.array(results)
// gathers them: while the results keep the kind of the first they go straight
// into typed storage.
template <class Produce>
ArrayRef gather(size_t n, const Produce& unpolled) {
  if (n == 0) return Array::from_floats({});
  const auto produce = [&](size_t i) {
    interrupt::at_call(i);
    return unpolled(i);
  };
  ArrayCollector results(n);
  size_t i = 0;
  const Value first = produce(0);
  // A typed loop for the common result kinds; any other kind ends it. Host
  // ints stop at a None (true, i at it) for `ints_with_none` to go on.
  auto typed = [&](auto& out, Kind kind, auto read) -> bool {
    out.resize(n);
    out[0] = read(first);
    for (i = 1; i < n; ++i) {
      const Value r = produce(i);
      if (r.kind() != kind) {
        if (kind == Kind::Int && r.is_none()) return true;
        out.resize(i);
        results.assign(kind, std::move(out));
        results.add(r);
        ++i;
        return false;
      }
      out[i] = read(r);
    }
    results.assign(kind, std::move(out));
    return false;
  };
  // Host ints with None among them (a field of dates some of which are
  // missing) stay the ints and the mask of the None places, which is what an
  // object array of ints and None holds: no value per element. Goes on from
  // element i, places before it filled; false when a result of another kind
  // ends it (the results so far then gathered as values).
  auto ints_with_none = [&](IntVector& out, BoolVector& none) -> bool {
    for (; i < n; ++i) {
      const Value r = produce(i);
      if (r.is(Kind::Int)) {
        out[i] = r.as_int();
      } else if (r.is_none()) {
        none[i] = 1;
      } else {
        for (size_t k = 0; k < i; ++k) results.add(none[k] ? Value() : Value::integer(out[k]));
        results.add(r);
        ++i;
        return false;
      }
    }
    return true;
  };
  // Dates, and None among them, make an object array of the dates as they
  // are, kept as their ordinals (0 for None): no value per element. Goes on
  // from element i, as `ints_with_none` does.
  auto dates_from = [&](ObjectColumn::Ordinals& dates) -> bool {
    for (; i < n; ++i) {
      const Value r = produce(i);
      if (r.is(Kind::Date) || r.is_none()) {
        dates[i] = r.is_none() ? 0 : r.as_date().ordinal;
        continue;
      }
      for (size_t k = 0; k < i; ++k) results.add(ObjectColumn::date_value(dates[k]));
      results.add(r);
      ++i;
      return false;
    }
    return true;
  };
  // Texts, and None among them (the names or formatted texts of dates some of
  // which are missing), go to the one writer of text answers: one-byte texts
  // as Latin-1 bytes, None places as a mask, no value per element. Goes on
  // from element i, as `ints_with_none` does.
  auto texts_from = [&](TextAnswers& texts) -> bool {
    for (; i < n; ++i) {
      texts.value(produce(i));
      if (texts.values_mode()) {
        for (const Value& v : texts.values()) results.add(v);
        ++i;
        return false;
      }
    }
    return true;
  };
  switch (first.kind()) {
    case Kind::Str: {
      TextAnswers texts(n);
      texts.value(first);
      i = 1;
      if (texts_from(texts)) return texts.finish();
      break;
    }
    case Kind::Int:
    case Kind::NpInt: {
      IntVector out;
      if (typed(out, first.kind(), [](const Value& v) { return v.as_int(); })) {
        BoolVector none(n, 0);
        none[i++] = 1;
        if (ints_with_none(out, none)) return Array::from_host_ints(std::move(out), std::move(none));
      }
      break;
    }
    case Kind::Float:
    case Kind::NpFloat: {
      FloatVector out;
      typed(out, first.kind(), [](const Value& v) { return v.as_float(); });
      break;
    }
    case Kind::Bool:
    case Kind::NpBool: {
      BoolVector out;
      typed(out, first.kind(), [](const Value& v) -> uint8_t { return v.as_bool(); });
      break;
    }
    case Kind::Date: {
      ObjectColumn::Ordinals dates(n);
      dates[0] = first.as_date().ordinal;
      i = 1;
      if (dates_from(dates)) return Array::from_date_ordinals(std::move(dates));
      break;
    }
    case Kind::None: {
      // Leading None results: the kind of the first other one decides.
      Value r;
      for (i = 1; i < n; ++i) {
        r = produce(i);
        if (!r.is_none()) break;
      }
      if (i < n && r.is(Kind::Int)) {
        IntVector out(n);
        BoolVector none(n, 0);
        std::fill(none.begin(), none.begin() + static_cast<std::ptrdiff_t>(i), uint8_t{1});
        out[i++] = r.as_int();
        if (ints_with_none(out, none)) return Array::from_host_ints(std::move(out), std::move(none));
        break;
      }
      if (i < n && r.is(Kind::Str)) {
        TextAnswers texts(n);
        for (size_t k = 0; k < i; ++k) texts.none();
        texts.value(r);
        ++i;
        if (texts_from(texts)) return texts.finish();
        break;
      }
      if (i < n && r.is(Kind::Date)) {
        ObjectColumn::Ordinals dates(n);
        std::fill(dates.begin(), dates.begin() + static_cast<std::ptrdiff_t>(i), 0);
        dates[i++] = r.as_date().ordinal;
        if (dates_from(dates)) return Array::from_date_ordinals(std::move(dates));
        break;
      }
      for (size_t k = 0; k < std::min(i, n); ++k) results.add(Value());
      if (i < n) {
        results.add(r);
        ++i;
      }
      break;
    }
    default:
      results.add(first);
      i = 1;
      break;
  }
  for (; i < n; ++i) results.add(produce(i));
  return results.finish();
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
  interrupt::each_call(n, [&](size_t i) { write(i, texts); });
  if (!texts.values_mode()) return texts.finish();
  ArrayCollector results(n);
  for (const Value& v : texts.values()) results.add(v);
  return results.finish();
}

}  // namespace expr::fn
