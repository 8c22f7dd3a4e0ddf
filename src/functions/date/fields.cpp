// Calendar-field getters.
#include <array>

#include "core/text.hpp"
#include "functions/date/families.hpp"
#include "functions/date/getters.hpp"
#include "platform/datetime/format.hpp"

namespace expr::fn::date {

namespace {

constexpr const char* kFormatNote = " extracted from a date string in the format: 'YYYYMMDD'.";

// The names are shared texts: a column of names then costs no text per element.
const Value& month_name_of(int month) {
  static const std::array<Value, 12> names = [] {
    std::array<Value, 12> out;
    for (int m = 1; m <= 12; ++m) out[m - 1] = Value::str(ascii_text(dt::month_name(m)));
    return out;
  }();
  return names[month - 1];
}

const Value& day_name_of(int weekday) {
  static const std::array<Value, 7> names = [] {
    std::array<Value, 7> out;
    for (int d = 0; d < 7; ++d) out[d] = Value::str(ascii_text(dt::day_name(d)));
    return out;
  }();
  return names[weekday];
}

Member func_get_year() {
  return date_getter("func_get_year", "string_date", std::string("Returns the year") + kFormatNote,
                     [](const Value& date) { return Value::integer(date_of(date).civil().year); });
}

Member func_get_quarter() {
  return date_getter("func_get_quarter", "string_date",
                     std::string("Returns the current quarter of the year") + kFormatNote,
                     [](const Value& date) { return Value::integer(dt::quarter(date_of(date))); });
}

Member func_get_month() {
  return date_getter("func_get_month", "string_date", std::string("Returns the month number") + kFormatNote,
                     [](const Value& date) { return Value::integer(date_of(date).civil().month); });
}

Member func_get_month_name() {
  return date_getter("func_get_month_name", "string_date", std::string("Returns the name of the month") + kFormatNote,
                     [](const Value& date) { return month_name_of(date_of(date).civil().month); });
}

Member func_get_week_of_year() {
  return date_getter("func_get_week_of_year", "string_date", std::string("Returns the week of the year") + kFormatNote,
                     [](const Value& date) { return Value::integer(dt::week_of_year(date_of(date))); });
}

Member func_get_week_of_month() {
  return date_getter("func_get_week_of_month", "string_date",
                     std::string("Returns the number of the week in the month") + kFormatNote,
                     [](const Value& date) { return Value::integer(dt::week_of_month(date_of(date))); });
}

Member func_get_day() {
  return date_getter("func_get_day", "string_date", std::string("Returns the day") + kFormatNote,
                     [](const Value& date) { return Value::integer(date_of(date).civil().day); });
}

Member func_get_day_name() {
  return date_getter("func_get_day_name", "string_date", std::string("Returns the name of the day") + kFormatNote,
                     [](const Value& date) { return day_name_of(dt::weekday(date_of(date))); });
}

Member func_get_day_of_week() {
  return date_getter("func_get_day_of_week", "string_date",
                     std::string("Return the number of the day in the week") + kFormatNote +
                         "\n0 represents Monday, 1 represents Tuesday, and so on.",
                     [](const Value& date) { return Value::integer(dt::weekday(date_of(date))); });
}

Member func_get_day_of_year() {
  return date_getter("func_get_day_of_year", "string_date",
                     std::string("Returns the current day of the year") + kFormatNote,
                     [](const Value& date) { return Value::integer(dt::day_of_year(date_of(date))); });
}

}  // namespace

ModuleTable fields_members() {
  return {func_get_year(),         func_get_quarter(),       func_get_month(), func_get_month_name(),
          func_get_week_of_year(), func_get_week_of_month(), func_get_day(),   func_get_day_name(),
          func_get_day_of_week(),  func_get_day_of_year()};
}

}  // namespace expr::fn::date
