// The pairing of dates with dates or periods, position by position
// (date_delta, dates_diff).
#pragma once

#include <optional>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "functions/date/calendars.hpp"
#include "functions/date/date_column.hpp"
#include "functions/framework/declare.hpp"

namespace expr::fn::date {

// What pairs element by element: a list or a numpy array (a tuple does not).
inline bool is_sequence_of_dates(const Value& v) { return v.is(Kind::List) || v.is_array(); }
// Element i of a list or of an array's first axis (a text array gives numpy texts).
inline Value element_of(const Value& v, size_t i) { return v.is_array() ? v.as_array().at(i) : v.as_items()[i]; }

// The answers of `bound`, what the date module binds under a built-in's own
// name instead of it, called for each position i < n with `args_at(i)`,
// gathered as an array as the built-in gathers its own answers per element.
template <class ArgsAt>
Value each_by_binding(const Function& bound, size_t n, const ArgsAt& args_at) {
  std::vector<Value> answers;
  answers.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    answers.push_back(call(bound, args_at(i)));
  }
  return cast_np_array(answers);
}

// One side of a call that pairs dates position by position (date_delta,
// dates_diff): a single date standing at every position, or a list or array
// read through DateColumn, its dates reduced to their day.
class DateSide {
 public:
  // `value` stands at every position when `repeated` holds its date.
  DateSide(const Value& value, std::optional<dt::Date> repeated) : value_(value), repeated_(repeated) {
    if (!repeated_ && value.is_array() && value.as_array().ndim() == 1) column_.emplace(value.as_array(), true);
  }
  std::optional<dt::Date> read(size_t i) const {
    if (repeated_) return repeated_;
    if (column_) return column_->date(i);
    return std::nullopt;
  }
  Value element(size_t i) const {
    if (repeated_) return value_;
    if (column_) return column_->element(i);
    return element_of(value_, i);
  }

 private:
  const Value& value_;
  std::optional<dt::Date> repeated_;
  std::optional<DateColumn> column_;
};

// The period side of date_delta: one integer repeated, or a list or array
// whose ints are read directly when it is a one-dimensional column of ints
// (an int64 array, or host ints with their None places, left to the call).
class PeriodSide {
 public:
  PeriodSide(const Value& value, bool repeated) : value_(value), repeated_(repeated) {
    if (repeated || !value.is_array()) return;
    column_.emplace(value.as_array());
    ints_ = column_->ints();
  }
  std::optional<int64_t> read(size_t i) const {
    if (repeated_) return value_.is(Kind::Int) ? std::optional<int64_t>(value_.as_int()) : std::nullopt;
    if (ints_ && !column_->is_none(i)) return ints_[i];
    return std::nullopt;
  }
  Value element(size_t i) const { return repeated_ ? value_ : element_of(value_, i); }

 private:
  const Value& value_;
  bool repeated_;
  std::optional<ColumnReader> column_;
  const int64_t* ints_ = nullptr;
};

// The built-in that pairs dates with dates or periods: one pair at a time.
using PairCall = Value (*)(const Value&, const Value&, const Value& periodicity, const Value& calendar);

// Pairs the dates with the other side (dates or periods) position by
// position, answering what `each`, called per pair, would. A readable date
// paired with a readable other side is answered by `on_pair(date, other,
// unit, calendar)` under one periodicity and one calendar snapshot for the
// whole call, taken at the first such pair as the element calls would take
// them; every other pair (an unreadable date with its warning, a None, a value
// of another kind) goes through `each`. What the date module binds under the
// built-in's name (`bound`) instead answers every pair.
template <class Other, class OnPair>
Value paired(const FunctionRef& bound, PairCall each, const DateSide& dates, const Other& other, size_t n,
             const Value& periodicity, const Value& calendar, const OnPair& on_pair) {
  if (bound)
    return each_by_binding(*bound, n, [&](size_t i) {
      return Args{dates.element(i), other.element(i), periodicity, calendar};
    });
  LazyCalendar cal(calendar);
  std::optional<dt::Periodicity> unit;
  return Value::array(gather(n, [&](size_t i) -> Value {
    const auto d = dates.read(i);
    const auto k = d ? other.read(i) : std::nullopt;
    if (!d || !k) return each(dates.element(i), other.element(i), periodicity, calendar);
    if (!unit) unit = periodicity_of(periodicity);
    return on_pair(*d, *k, *unit, cal.get());
  }));
}

}  // namespace expr::fn::date
