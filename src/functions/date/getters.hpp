// The shape most date built-ins share: cast the first argument with the
// framework's date cast, answer a fixed value where the cast gives none, and
// read the answer from the date otherwise.
#pragma once

#include <utility>

#include "functions/date/date_column.hpp"

namespace expr::fn::date {

// The calendar date of a cast value (a date-time keeps its own UTC date).
inline dt::Date date_of(const Value& date) { return date.is(Kind::Date) ? date.as_date() : date.as_datetime().date(); }

// An element-wise built-in of the one parameter `param`: None where the
// cast gives none (after its warning), `answer(date)` for a date or date-time.
template <class Answer>
Member date_getter(std::string name, std::string param, std::string doc, Answer answer) {
  return vectorized_on_dates(
      std::move(name), {positional(std::move(param))}, std::move(doc), false,
      [answer](const Value& string_date) -> Value {
        const Value date = cast_date(string_date);
        if (date.is_none()) return Value();
        return answer(date);
      },
      [answer](const BoundArguments&) { return answer; });
}

}  // namespace expr::fn::date
