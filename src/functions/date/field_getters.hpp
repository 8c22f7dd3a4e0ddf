// The shape most date built-ins share: cast the first argument with the
// framework's date cast, answer a fixed value where the cast gives none, and
// read the answer from the date otherwise.
#pragma once

#include <string>
#include <utility>

#include "core/dates.hpp"
#include "functions/date/date_column.hpp"
#include "functions/framework/declare.hpp"

namespace expr::fn::date {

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
