// The date cast and the current date, date-time and time of day.
#include <optional>
#include <string>
#include <string_view>

#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "functions/date/families.hpp"
#include "functions/framework/declare.hpp"
#include "platform/datetime/zone.hpp"

namespace expr::fn::date {

namespace {

Member func_cast_date() {
  return vectorized(
      "func_cast_date",
      {positional("value"), positional("default", Value()), positional("only_date", Value::boolean(false))},
      doc_text("Cast the given value to a Date.",
               {"value (Any): The value to be cast: a date string in the format 'YYYYMMDD' or 'YYYYMMDD HH:MM:SS', "
                "a Date or a DateTime.",
                "default (Any, optional): The value returned when the value cannot be cast. Defaults to None.",
                "only_date (bool, optional): Whether a DateTime is reduced to its Date. Defaults to False."},
               "Date | DateTime | None: The value cast to a Date or DateTime, or the default if it is not a date.",
               {{"func_cast_date('20230704')", "Date(2023, 7, 4)"}}),
      [](const Value& value, const Value& default_value, const Value& only_date) -> Value {
        // The flag goes on as a Value, not as a bool: cast_date asks its truth only where that
        // decides the answer. Calling truth() here would raise for a flag without a truth value,
        // where the cast falls back to the default. With a true flag, '20230704 08:30:45' gives
        // Date(2023, 7, 4).
        return cast_date(value, default_value, only_date);
      });
}

constexpr std::string_view kZoneArgument =
    "tzinfo (str | None, optional): The name of the timezone, such as 'America/New_York'. Defaults to None, the "
    "time in UTC.";

// A zone is named by its IANA name; None reads the clock in UTC.
std::optional<std::string> zone_of(const Value& tzinfo) {
  // The callers test only whether a zone is present, so nullopt is what selects the UTC clock.
  if (tzinfo.is_none()) return std::nullopt;
  if (tzinfo.is_text()) return text_to_utf8(tzinfo.as_text());
  // This raises and does not return, so no value follows it. A tzinfo of 5 ends the message with
  // "not type 'int'".
  type_error("tzinfo argument must be None or of a tzinfo subclass, not type '" + py_type_name(tzinfo) + "'");
}

// Declared with builtin, not vectorized: a list of zones is not spread over its items but reaches
// zone_of whole and is refused there.
Member func_now() {
  return builtin("func_now", {positional("tzinfo", Value())},
                 doc_text("Returns the current date and time as a DateTime object for a specific timezone.",
                          {kZoneArgument}, "DateTime: The current date and time in the timezone.",
                          {{"func_now('America/New_York')", "DateTime(2023, 6, 30, 8, 30, 45)"}}),
                 [](const Value& tzinfo) -> Value {
                   const auto zone = zone_of(tzinfo);
                   return Value::datetime(zone ? dt::now(*zone) : dt::now());
                 });
}

// Takes no zone and is documented as the local date, while func_now defaults to UTC, so around
// midnight the two can name different days.
Member func_today() {
  return builtin("func_today", {},
                 doc_text("Returns the current local date.", {}, "Date: The current date.",
                          {{"func_today()", "Date(2023, 6, 30)"}}),
                 []() -> Value { return Value::date(dt::today()); });
}

Member func_time() {
  return builtin("func_time", {positional("tzinfo", Value())},
                 doc_text("Returns the current hours, minutes, and seconds as a datetime.time object for a specific "
                          "timezone.",
                          {kZoneArgument}, "time: The current time of day in the timezone.",
                          {{"func_time('America/New_York')", "datetime.time(8, 30, 45)"}}),
                 [](const Value& tzinfo) -> Value {
                   const auto zone = zone_of(tzinfo);
                   // The view borrows the characters held by `zone`, which must therefore stay a
                   // named local until the call returns. Each branch makes its own call because a
                   // string_view and nullopt have no common type for one conditional argument.
                   return Value::time(zone ? dt::time_of_day(std::string_view(*zone)) : dt::time_of_day(std::nullopt));
                 });
}

}  // namespace

// Each call builds new Function objects, so code that needs the very functions the registry holds
// must take them from the registry's own load.
ModuleTable cast_now_members() { return {func_cast_date(), func_now(), func_today(), func_time()}; }

}  // namespace expr::fn::date
