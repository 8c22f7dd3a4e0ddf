// What the business-day built-ins share: reading the calendar argument, asking
// the date layer's expression resolver, and the element-wise wrapper's bulk path
// over text arrays.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/python_semantics.hpp"
#include "core/text.hpp"
#include "functions/declare.hpp"
#include "platform/datetime/periods.hpp"
#include "platform/datetime/expression.hpp"
#include "platform/datetime/holidays.hpp"
#include "core/dates.hpp"

namespace expr::fn::date {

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

// The date of a compact date (8 characters) or date-time (17 characters) text,
// as the date cast reads it; nullopt where the cast would fall back to none.
std::optional<dt::Date> compact_text_date(TextView text) noexcept;

// The resolver's answer as a value: a Date, or none where it has no answer.
Value expression_date(const Text& text, int64_t year, int64_t month, std::optional<int64_t> day, const Value& calendar);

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
// The resolver reads "th" after every day number, so no English suffix is chosen.
Text relative_day_text(bool after, int day);

// An element-wise built-in of a date and an optional calendar that answers
// `on_date(date, calendar)` for a readable date and none for anything else (the
// date cast logging its warning). For a text array the wrapper reads each text
// itself and takes the calendar snapshot once per call, handing the cast only
// the elements it would refuse, in order; anything else goes through the plain
// element-wise wrapper.
template <class OnDate>
Member vectorized_dates(std::string name, std::string date_param, std::string doc, OnDate on_date) {
  auto body = [on_date](const Value& date, const Value& calendar) -> Value {
    const Value day = cast_date(date, Value(), true);
    if (day.is_none()) return Value();
    return on_date(day.as_date(), *calendar_of(calendar));
  };
  std::vector<Param> params{positional(std::move(date_param)), positional("calendar", Value())};
  const Member plain = vectorized(name, params, doc, body);
  FunctionRef func = declare(std::move(name), std::move(params), std::move(doc), body);
  Callable impl = [func, plain = plain.function, body, on_date](const Args& args, const Kwargs& kwargs) -> Value {
    detail::WrapperCall c = detail::begin_vectorized_call(*func, args, kwargs);
    const Value& value = c.args[0];
    if (!value.is_array() || value.as_array().dtype() != DType::Str || value.as_array().ndim() != 1)
      return call(*plain, args, kwargs);
    const Array& array = value.as_array();
    const size_t n = array.length();
    if (n == 0) return Value::array(Array::from_floats({}));
    const BoundArguments bound = bind_arguments(*func, c.args, c.kwargs);
    LazyCalendar calendar(bound[1]);
    const TextReader texts(array.texts);
    return Value::array(detail::gather(n, [&](size_t i) {
      if (const auto d = compact_text_date(texts[i])) return on_date(*d, calendar.get());
      return body(array.at(i), bound[1]);
    }));
  };
  return Member{func->name, detail::make_wrapper(func, std::move(impl))};
}

}  // namespace expr::fn::date
