// The date cast and the current date, date-time and time of day.
#include <optional>
#include <string>

#include "core/python_semantics.hpp"
#include "core/text.hpp"
#include "functions/date/families.hpp"
#include "functions/declare.hpp"
#include "platform/datetime/zone.hpp"

namespace expr::fn::date {

namespace {

Member func_cast_date() {
  return vectorized(
      "func_cast_date",
      {positional("value"), positional("default", Value()), positional("only_date", Value::boolean(false))},
      "Cast the given value to a Date.",
      [](const Value& value, const Value& default_value, const Value& only_date) -> Value {
        return cast_date(value, default_value, only_date);
      });
}

// A zone is named by its IANA name; None reads the clock in UTC.
std::optional<std::string> zone_of(const Value& tzinfo) {
  if (tzinfo.is_none()) return std::nullopt;
  if (tzinfo.is_text()) return text_to_utf8(tzinfo.as_text());
  type_error("tzinfo argument must be None or of a tzinfo subclass, not type '" + py_type_name(tzinfo) + "'");
}

Member func_now() {
  return builtin("func_now", {positional("tzinfo", Value())},
                 "Returns the current date and time as a DateTime object for a specific timezone.",
                 [](const Value& tzinfo) -> Value {
                   const auto zone = zone_of(tzinfo);
                   return Value::datetime(zone ? dt::now(*zone) : dt::now());
                 });
}

Member func_today() {
  return builtin("func_today", {}, "Returns the current local date.",
                 []() -> Value { return Value::date(dt::today()); });
}

Member func_time() {
  return builtin("func_time", {positional("tzinfo", Value())},
                 "Returns the current hours, minutes, and seconds as a datetime.time object for a specific timezone.",
                 [](const Value& tzinfo) -> Value {
                   const auto zone = zone_of(tzinfo);
                   return Value::time(zone ? dt::time_of_day(std::string_view(*zone)) : dt::time_of_day(std::nullopt));
                 });
}

}  // namespace

ModuleTable cast_now_members() { return {func_cast_date(), func_now(), func_today(), func_time()}; }

}  // namespace expr::fn::date
