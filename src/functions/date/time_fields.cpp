// Time-of-day getters: the clock fields of a date-time; a plain date has none.
#include "functions/date/families.hpp"
#include "functions/date/getters.hpp"
#include "platform/datetime/format.hpp"

namespace expr::fn::date {

namespace {

// A plain date is a date the cast read well, so it answers None without a warning.
template <int (*Field)(dt::DateTime) noexcept>
Member clock_getter(std::string name, std::string doc) {
  return date_getter(std::move(name), "string_date", std::move(doc), [](const Value& date) -> Value {
    if (!date.is(Kind::DateTime)) return Value();
    return Value::integer(Field(date.as_datetime()));
  });
}

Member func_get_hour() {
  return clock_getter<dt::hour>("func_get_hour", "Returns the hour extracted from a DateTime object.");
}

Member func_get_minute() {
  return clock_getter<dt::minute>("func_get_minute", "Returns the minute extracted from a DateTime object.");
}

Member func_get_second() {
  return clock_getter<dt::second>("func_get_second", "Return the seconds extracted from a DateTime object.");
}

}  // namespace

ModuleTable time_fields_members() { return {func_get_hour(), func_get_minute(), func_get_second()}; }

}  // namespace expr::fn::date
