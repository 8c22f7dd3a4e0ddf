// Time-of-day getters: the clock fields of a date-time; a plain date has none.
#include <string>
#include <string_view>

#include "functions/date/families.hpp"
#include "functions/date/field_getters.hpp"
#include "platform/datetime/format.hpp"

namespace expr::fn::date {

namespace {

// A plain date is a date the cast read well, so it answers None without a warning.
// `field` names the clock field, `range` its values.
template <int (*Field)(dt::DateTime) noexcept>
Member clock_getter(const std::string& name, std::string_view summary, const std::string& field,
                    const std::string& range, std::string_view answer) {
  std::string doc = doc_text(
      summary, {"string_date (Any): The DateTime from which to extract the " + field + "."},
      "int | None: The " + field + ", from " + range + ". If the value is not a DateTime instance, returns None.",
      {{name + "('20240521 14:54:23')", answer}});
  return date_field(name, "string_date", std::move(doc), [](const Value& date) -> Value {
    if (!date.is(Kind::DateTime)) return Value();
    return Value::integer(Field(date.as_datetime()));
  });
}

Member func_get_hour() {
  return clock_getter<dt::hour>("func_get_hour", "Returns the hour extracted from a DateTime object.", "hour",
                                "0 to 23", "14");
}

Member func_get_minute() {
  return clock_getter<dt::minute>("func_get_minute", "Returns the minute extracted from a DateTime object.", "minute",
                                  "0 to 59", "54");
}

Member func_get_second() {
  return clock_getter<dt::second>("func_get_second", "Return the seconds extracted from a DateTime object.", "seconds",
                                  "0 to 59", "23");
}

}  // namespace

ModuleTable time_fields_members() { return {func_get_hour(), func_get_minute(), func_get_second()}; }

}  // namespace expr::fn::date
