// The shape most date built-ins share: cast the first argument with the
// framework's date cast, answer a fixed value where the cast gives none, and
// read the answer from the date otherwise.
#pragma once

#include <utility>

#include "functions/declare.hpp"

namespace expr::fn::date {

// The calendar date of a cast value (a date-time keeps its own UTC date).
inline dt::Date date_of(const Value& date) { return date.is(Kind::Date) ? date.as_date() : date.as_datetime().date(); }

// An element-wise built-in of the one parameter `param`: None where the
// cast gives none (after its warning), `answer(date)` for a date or date-time.
// The elements of a text array are read in place; only those that are no date
// become values, so that their warning names them as the cast always does.
template <class Answer>
Member date_getter(std::string name, std::string param, std::string doc, Answer answer) {
  return vectorized(
      std::move(name), {positional(std::move(param))}, std::move(doc),
      [answer](const Value& string_date) -> Value {
        const Value date = cast_date(string_date);
        if (date.is_none()) return Value();
        return answer(date);
      },
      [answer](TextView string_date) -> Value {
        const Value date = read_compact(string_date);
        if (date.is_none()) return cast_date(Value::np_str(Text(string_date)));
        return answer(date);
      });
}

}  // namespace expr::fn::date
