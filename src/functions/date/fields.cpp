// Calendar-field getters.
#include <array>
#include <string>
#include <string_view>

#include "core/text/text.hpp"
#include "functions/date/families.hpp"
#include "functions/date/field_getters.hpp"
#include "platform/datetime/format.hpp"

namespace expr::fn::date {

namespace {

// The leading space lets this be appended directly to a summary such as "Returns the year".
constexpr const char* kFormatNote = " extracted from a date string in the format: 'YYYYMMDD'.";

// The names are shared texts: a column of names then costs no text per element.
const Value& month_name_of(int month) {
  // The table is built on the first call and lives until the program ends, so the returned
  // reference stays valid. Months count from 1 while the array counts from 0: July, month 7, is
  // `names[6]`. The index is not checked, so `month` must be from 1 to 12.
  static const std::array<Value, 12> names = [] {
    std::array<Value, 12> out;
    for (int m = 1; m <= 12; ++m) out[m - 1] = Value::str(ascii_text(dt::month_name(m)));
    return out;
  }();
  return names[month - 1];
}

// Weekdays already count from 0, so the index needs no shift: 0 is Monday and 6 is Sunday. The
// caller must stay within that range.
const Value& day_name_of(int weekday) {
  static const std::array<Value, 7> names = [] {
    std::array<Value, 7> out;
    for (int d = 0; d < 7; ++d) out[d] = Value::str(ascii_text(dt::day_name(d)));
    return out;
  }();
  return names[weekday];
}

// A getter's documentation: `what` it extracts, its result (`returns`, kind
// first) and its answer for the example date.
std::string field_doc(const std::string& name, const std::string& summary, const std::string& what,
                      const std::string& returns, const std::string& date, std::string_view answer) {
  // The example call is assembled from `name` and `date`, and `answer` is shown exactly as passed.
  // An answer that is a text must therefore bring its own quotes, as "'July'" does, while a number
  // such as "2024" comes bare.
  return doc_text(summary, {"string_date (Any): The date string from which to extract " + what + "."},
                  returns + ". If the date is invalid, returns None.", {{name + "('" + date + "')", answer}});
}

// As in the other getters here, the lambda serves both the single-value body and the column path.
// Neither strips the time, so it may receive a date or a date-time; going through `date_of`
// handles both.
Member func_get_year() {
  return date_field("func_get_year", "string_date",
                    field_doc("func_get_year", std::string("Returns the year") + kFormatNote, "the year",
                              "int | None: The year of the date", "20240204", "2024"),
                    [](const Value& date) { return Value::integer(date_of(date).civil().year); });
}

Member func_get_quarter() {
  return date_field("func_get_quarter", "string_date",
                    field_doc("func_get_quarter", std::string("Returns the current quarter of the year") + kFormatNote,
                              "the quarter", "int | None: The quarter of the year, from 1 to 4", "20230731", "3"),
                    [](const Value& date) { return Value::integer(dt::quarter(date_of(date))); });
}

Member func_get_month() {
  return date_field("func_get_month", "string_date",
                    field_doc("func_get_month", std::string("Returns the month number") + kFormatNote,
                              "the month number", "int | None: The month number, from 1 to 12", "20230731", "7"),
                    [](const Value& date) { return Value::integer(date_of(date).civil().month); });
}

// The lambda returns a `Value` by copy, not the reference `month_name_of` gives, but the copy
// still shares the table's text.
Member func_get_month_name() {
  return date_field(
      "func_get_month_name", "string_date",
      field_doc("func_get_month_name", std::string("Returns the name of the month") + kFormatNote,
                "the name of the month", "str | None: The name of the month, such as 'January'", "20230731", "'July'"),
      [](const Value& date) { return month_name_of(date_of(date).civil().month); });
}

// In the example, 1 January 2023 is a Sunday and opens week 1; Sunday 30 July, 210 days later,
// opens week 31, which holds Monday the 31st.
Member func_get_week_of_year() {
  return date_field(
      "func_get_week_of_year", "string_date",
      field_doc("func_get_week_of_year", std::string("Returns the week of the year") + kFormatNote,
                "the week of the year", "int | None: The week of the year, weeks starting on Sunday", "20230731", "31"),
      [](const Value& date) { return Value::integer(dt::week_of_year(date_of(date))); });
}

// This does not follow the Sunday weeks of `func_get_week_of_year`. The example's 31 July lies in
// the fifth block of seven days, (31 - 1) / 7 + 1 = 5, whereas July 2023 began on a Saturday, so
// calendar weeks would make it the sixth.
Member func_get_week_of_month() {
  return date_field(
      "func_get_week_of_month", "string_date",
      field_doc("func_get_week_of_month", std::string("Returns the number of the week in the month") + kFormatNote,
                "the week of the month", "int | None: The number of the week in the month, from 1 to 5", "20230731",
                "5"),
      [](const Value& date) { return Value::integer(dt::week_of_month(date_of(date))); });
}

Member func_get_day() {
  return date_field("func_get_day", "string_date",
                    field_doc("func_get_day", std::string("Returns the day") + kFormatNote, "the day",
                              "int | None: The day of the month, from 1 to 31", "20230731", "31"),
                    [](const Value& date) { return Value::integer(date_of(date).civil().day); });
}

// The name is looked up by the same `dt::weekday` number that `func_get_day_of_week` returns, so
// the two agree: 20230731 gives 0 and 'Monday'.
Member func_get_day_name() {
  return date_field(
      "func_get_day_name", "string_date",
      field_doc("func_get_day_name", std::string("Returns the name of the day") + kFormatNote, "the name of the day",
                "str | None: The name of the day, such as 'Sunday'", "20230731", "'Monday'"),
      [](const Value& date) { return day_name_of(dt::weekday(date_of(date))); });
}

// Numbering starts on Monday, although `func_get_week_of_year` starts its weeks on Sunday; a
// Sunday is thus day 6 here but the first day of its week there.
Member func_get_day_of_week() {
  return date_field(
      "func_get_day_of_week", "string_date",
      field_doc("func_get_day_of_week",
                std::string("Return the number of the day in the week") + kFormatNote +
                    "\n0 represents Monday, 1 represents Tuesday, and so on.",
                "the number of the day in the week", "int | None: The number of the day, from 0 to 6", "20240521", "1"),
      [](const Value& date) { return Value::integer(dt::weekday(date_of(date))); });
}

// The example falls in a leap year: 31 + 29 + 31 + 30 + 21 = 142. The same day in 2023 would be
// 141, and only a leap year reaches 366.
Member func_get_day_of_year() {
  return date_field(
      "func_get_day_of_year", "string_date",
      field_doc("func_get_day_of_year", std::string("Returns the current day of the year") + kFormatNote,
                "the day of the year", "int | None: The day of the year, from 1 to 366", "20240521", "142"),
      [](const Value& date) { return Value::integer(dt::day_of_year(date_of(date))); });
}

}  // namespace

// A getter is part of the module only through this list, which `date_members` joins with the other
// families; one defined above but not listed here would not be registered.
ModuleTable fields_members() {
  return {func_get_year(),         func_get_quarter(),       func_get_month(), func_get_month_name(),
          func_get_week_of_year(), func_get_week_of_month(), func_get_day(),   func_get_day_name(),
          func_get_day_of_week(),  func_get_day_of_year()};
}

}  // namespace expr::fn::date
