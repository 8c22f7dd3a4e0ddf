// Calendar-field getters.
#include "functions/date/families.hpp"
#include "functions/declare.hpp"

namespace expr::fn::date {

namespace {

// The calendar date a cast date or date-time stands for (a date-time keeps its own date).
dt::Civil civil_of(const Value& date) {
  return date.is(Kind::Date) ? date.as_date().civil() : date.as_datetime().date().civil();
}

Member func_get_year() {
  return vectorized("func_get_year", {positional("string_date")},
                    "Returns the year extracted from a date string in the format: 'YYYYMMDD'.",
                    [](const Value& string_date) -> Value {
                      const Value date = cast_date(string_date);
                      if (date.is_none()) return Value();
                      return Value::integer(civil_of(date).year);
                    });
}

}  // namespace

ModuleTable fields_members() { return {func_get_year()}; }

}  // namespace expr::fn::date
