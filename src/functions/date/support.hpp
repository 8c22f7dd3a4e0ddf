// What the date module's families share: the date column reader and the
// column paths over it, the calendars and periods of the business-day
// built-ins, and the field getters.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/dates.hpp"
#include "core/python_semantics.hpp"
#include "functions/declare.hpp"
#include "platform/datetime/date_phrase.hpp"
#include "platform/datetime/holidays.hpp"
#include "platform/datetime/periods.hpp"

namespace expr::fn::date {

// The dates of a one-dimensional array: a text array (one-byte or wide
// texts), an object column of texts with its None places, a column of date
// ordinals, or any other array, whose elements are then read one by one.
// `read(i)` is what the date cast answers for a readable element, found
// without a value per element; every other element (None, an unreadable
// text, a value of another kind) is left to the cast itself, which alone
// knows its warning.
class DateColumn {
 public:
  // `only_date` reduces a date-time to its date, as the cast's flag does.
  DateColumn(const Array& array, bool only_date) : column_(array), only_date_(only_date) {}
  size_t size() const noexcept { return column_.size(); }
  // How the column holds its elements, for a built-in that reads them in their storage.
  const ColumnReader& column() const noexcept { return column_; }
  // The date (or date-time) element i reads as, or none where the cast must decide.
  Value read(size_t i) const {
    switch (column_.storage()) {
      case ColumnReader::Storage::Texts:
      case ColumnReader::Storage::HostTexts:
        if (column_.is_none(i)) return Value();
        // One-byte texts are read as their bytes, never widened.
        if (const TextColumn::Latin1Views* bytes = column_.latin1()) return read_compact((*bytes)[i], only_date_);
        return read_compact((*column_.text_column())[i], only_date_);
      case ColumnReader::Storage::Dates: return ObjectColumn::date_value(column_.dates()[i]);
      default: break;
    }
    const Value v = element(i);
    if (v.is_text()) return read_compact(v.as_text(), only_date_);
    if (v.is(Kind::Date)) return v;
    if (v.is(Kind::DateTime)) return only_date_ ? Value::date(v.as_datetime().date()) : v;
    return Value();
  }
  // The date element i reads as, for a column read with `only_date`.
  std::optional<dt::Date> date(size_t i) const {
    const Value d = read(i);
    return d.is_none() ? std::nullopt : std::optional<dt::Date>(d.as_date());
  }
  // Element i as a call per element gets it.
  Value element(size_t i) const { return column_.array().item(i); }

 private:
  ColumnReader column_;
  bool only_date_;
};

// The column path of a built-in whose first parameter is a date, which the
// body casts itself: for a one-dimensional array, the call's state is made
// once with `make_answer(bound)` (a calendar snapshot, a checked format), and
// each readable element answered with that state, every other element left to
// the body, in order, so that the cast's warnings are the same as a call per
// element would log. `answer(date)` must give what the body gives for that date.
template <class MakeAnswer>
auto read_as_dates(bool only_date, MakeAnswer make_answer) {
  return column_path([only_date, make_answer](const Array& array, const auto& items) -> ArrayRef {
    if (array.ndim() != 1) return nullptr;
    const DateColumn dates(array, only_date);
    auto answer = make_answer(items.bound());
    return gather(dates.size(), [&](size_t i) -> Value {
      if (const Value d = dates.read(i); !d.is_none()) return answer(d);
      return items(i);
    });
  });
}

// read_as_dates for a built-in whose answer to a date is a one-byte text:
// `make_write(bound)` gives the call's `write(date, bytes)`, which appends that
// answer to `bytes` and must write what the body answers for the date. The
// answers are written straight into a column of one-byte texts, None places
// kept as a mask; every other element goes to the body, in order.
template <class MakeWrite>
auto written_from_dates(bool only_date, MakeWrite make_write) {
  return column_path([only_date, make_write](const Array& array, const auto& items) -> ArrayRef {
    if (array.ndim() != 1) return nullptr;
    const DateColumn dates(array, only_date);
    auto write = make_write(items.bound());
    return gather_latin1(dates.size(), [&](size_t i, std::string& room) -> std::optional<Value> {
      if (const Value d = dates.read(i); !d.is_none()) {
        write(d, room);
        return std::nullopt;
      }
      return items(i);
    });
  });
}

// What the business-day built-ins share: reading the calendar argument, asking
// the date layer's reader of date phrases, the built-ins of a date and a
// calendar, and the pairing of dates with dates or periods.
// The snapshot of the calendar a built-in was given: none means weekends only;
// a name the date layer does not know (or a value that is no name) raises its
// ValueError "Unknown holiday calendar: X".
dt::Calendar calendar_of(const Value& calendar);

// The calendar of one call, looked up at its first use only: a call whose dates
// are all unreadable never asks for it, as the per-element path never would.
class LazyCalendar {
 public:
  explicit LazyCalendar(const Value& name) : name_(name) {}
  const dt::CalendarIndex& get() {
    if (!snapshot_) snapshot_ = calendar_of(name_);
    return *snapshot_;
  }

 private:
  const Value& name_;
  dt::Calendar snapshot_;
};

// The date a phrase ("first Mon 2th day") names in a month, as a value: a Date,
// or none where the phrase names none.
Value phrase_date(const Text& text, int64_t year, int64_t month, std::optional<int64_t> day, const Value& calendar);

// The unit of a delta or a difference: "D", "B", "W", "M" or "Y"; the date
// layer's ValueError for any other text, and for a value that is no text.
dt::Periodicity periodicity_of(const Value& periodicity);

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

// The tail of a text relative to a day of the month: " bizday after 2th day".
// The phrase reader reads "th" after every day number, so no English suffix is chosen.
Text relative_day_text(bool after, int day);

// A built-in of a date and an optional calendar that answers `on_date(date,
// calendar)` for a readable date and none for anything else (the date cast
// logging its warning): its parameters, its body and its column path, for
// `vectorized(name, on_calendar_params(param), doc, on_calendar_body(on_date),
// on_calendar_column(on_date))`. The calendar snapshot is taken once per call,
// at the first readable date, as the element calls would first ask for it.
inline std::vector<Param> on_calendar_params(std::string date_param) {
  return {positional(std::move(date_param)), positional("calendar", Value())};
}
template <class OnDate>
auto on_calendar_body(OnDate on_date) {
  return [on_date](const Value& date, const Value& calendar) -> Value {
    const Value day = cast_date(date, Value(), true);
    if (day.is_none()) return Value();
    return on_date(day.as_date(), *calendar_of(calendar));
  };
}
template <class OnDate>
auto on_calendar_column(OnDate on_date) {
  return read_as_dates(true, [on_date](const BoundArguments& bound) {
    return [on_date, calendar = LazyCalendar(bound[1])](const Value& day) mutable {
      return on_date(day.as_date(), calendar.get());
    };
  });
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

// The shape most date built-ins share: cast the first argument with the
// framework's date cast, answer a fixed value where the cast gives none, and
// read the answer from the date otherwise.
// The calendar date of a cast value (a date-time keeps its own UTC date).
inline dt::Date date_of(const Value& date) { return date.is(Kind::Date) ? date.as_date() : date.as_datetime().date(); }

// The body of a built-in of one date: None where the cast gives none (after
// its warning), `answer(date)` for a date or date-time; `field_column(answer)`
// is its column path.
template <class Answer>
auto field_body(Answer answer) {
  return [answer](const Value& string_date) -> Value {
    const Value date = cast_date(string_date);
    if (date.is_none()) return Value();
    return answer(date);
  };
}
template <class Answer>
auto field_column(Answer answer) {
  return read_as_dates(false, [answer](const BoundArguments&) { return answer; });
}
// The element-wise built-in of the one parameter `param` so answered.
template <class Answer>
Member date_field(std::string name, std::string param, std::string doc, Answer answer) {
  return vectorized(std::move(name), {positional(std::move(param))}, std::move(doc), field_body(answer),
                    field_column(answer));
}

}  // namespace expr::fn::date
