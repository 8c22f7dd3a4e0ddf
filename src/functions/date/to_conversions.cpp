// Conversions from dates: ISO text, formatted text, timestamps and ordinal day numbers.
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "functions/date/date_column.hpp"
#include "functions/date/families.hpp"
#include "functions/date/field_getters.hpp"
#include "platform/datetime/format.hpp"

namespace expr::fn::date {

namespace {

// One parameter entry for the documentation texts of all four members below, so they stay worded
// alike.
constexpr std::string_view kInputDate = "input_date (Any): The date to be converted.";

// The compact date format, the default output of to_date_format.
constexpr char32_t kDefaultDateFormat[] = U"%Y%m%d";

// The ISO text of a date or date-time.
std::string iso_text(const Value& date) {
  // Whatever is not a plain date is read as a date-time, so callers must rule out None first.
  return date.is(Kind::Date) ? dt::isoformat(date.as_date()) : dt::isoformat(date.as_datetime());
}

// ... written as the next answer of a column: a date's ten bytes straight into its room.
void write_iso(const Value& date, TextAnswers& out) {
  // Only the plain date has a fixed length to reserve; a date-time goes through a string of its
  // own.
  if (!date.is(Kind::Date)) return out.latin1(iso_text(date));
  // The room asked for, the text written and the count reported must agree: 2023-06-30 takes 4 + 1
  // + 2 + 1 + 2 = 10 bytes.
  dt::isoformat_into(date.as_date(), out.room(10));
  out.wrote(10);
}

Member func_to_iso_format() {
  return vectorized(
      "func_to_iso_format", {positional("input_date")},
      doc_text("Converts a date string in the format 'YYYYMMDD' to the ISO format 'YYYY-MM-DD'.", {kInputDate},
               "str | None: The converted date to the ISO format. If the date is invalid, returns None.",
               {{"func_to_iso_format('20230630')", "'2023-06-30'"}}),
      [](const Value& input_date) -> Value {
        const Value date = cast_date(input_date);
        // This must come before iso_text, which would take None for a date-time.
        if (date.is_none()) return Value();
        return Value::str(ascii_text(iso_text(date)));
      },
      written_from_dates(false, [](const BoundArguments&) { return write_iso; }));
}

// The format must be a text, which a call per element finds out at its first date.
const Text& date_format_of(const Value& output_format) {
  // Returns a reference, so output_format must outlive its use.
  if (!output_format.is_text()) type_error("strftime() argument 1 must be str, not " + py_type_name(output_format));
  return output_format.as_text();
}

Text formatted(const Value& date, const Text& format) {
  return date.is(Kind::Date) ? dt::strftime(date.as_date(), format) : dt::strftime(date.as_datetime(), format);
}

Member func_to_date_format() {
  return vectorized(
      "func_to_date_format", {positional("input_date"), positional("output_format", Value::str(kDefaultDateFormat))},
      doc_text("Takes a date and formats it according to the specified format.\n"
               "Without output_format the date is written as '%Y%m%d'.",
               {kInputDate,
                "output_format (str, optional): The desired output format of the date. Defaults to "
                "DEFAULT_DATE_FORMAT."},
               "str | None: The date formatted as a string in the specified format, or None if the input "
               "date is invalid.",
               {{"func_to_date_format('20230630', '%Y/%m/%d')", "'2023/06/30'"}}),
      [](const Value& input_date, const Value& output_format) -> Value {
        const Value date = cast_date(input_date);
        // Leaves before the format is looked at, so a date that casts to None gives None even when
        // output_format is no text.
        if (date.is_none()) return Value();
        return Value::str(formatted(date, date_format_of(output_format)));
      },
      written_from_dates(false, [](const BoundArguments& bound) {
        // Holds the bound format by reference, so the writer must not outlive bound. The format is
        // checked inside the writer, when a date is written, so making the writer raises nothing.
        return [&output_format = bound[1]](const Value& date, TextAnswers& out) {
          out.text(formatted(date, date_format_of(output_format)));
        };
      }));
}

Member func_to_timestamp() {
  // A date counts from 00:00:00 UTC of its day, a date-time from its own time.
  return date_field(
      "func_to_timestamp", "input_date",
      doc_text("Converts a date string in the format 'YYYYMMDD' to a timestamp.", {kInputDate},
               "int | None: The converted date to a timestamp. If the date is invalid, returns None.",
               {{"func_to_timestamp('20230630')", "1688083200"}}),
      [](const Value& date) -> Value {
        // There is no None check here: the body relies on date_field to pass it a date or a
        // date-time. For 2023-06-30, 19538 days after 1970-01-01, the result is 19538 * 86400 =
        // 1688083200.
        return Value::real(date.is(Kind::Date) ? dt::timestamp(date.as_date()) : dt::timestamp(date.as_datetime()));
      });
}

// Both the single-value body and the column reader ask for plain dates with their true flag, since
// as_date() is then read without looking at the kind. Change the two flags together. Year 1 has
// 365 days, so 0002-01-01 is day 366.
Member func_to_ordinal_days() {
  return vectorized(
      "func_to_ordinal_days", {positional("input_date")},
      doc_text("Converts a date string in the format 'YYYYMMDD' to an ordinal day number.", {kInputDate},
               "int | None: The converted date to an ordinal day number. If the date is invalid, returns "
               "None.",
               {{"func_to_ordinal_days('00010101')", "1"}}),
      [](const Value& input_date) -> Value {
        // The time of a date-time never counts: 0001-01-01 is day 1.
        const Value date = cast_date(input_date, Value(), true);
        if (date.is_none()) return Value();
        return Value::integer(date.as_date().ordinal);
      },
      read_as_dates(true, [](const BoundArguments&) {
        return [](const Value& date) { return Value::integer(date.as_date().ordinal); };
      }));
}

}  // namespace

// The member functions sit in the unnamed namespace, so a new conversion is reachable only once it
// is added to this list.
ModuleTable to_conversions_members() {
  return {func_to_iso_format(), func_to_date_format(), func_to_timestamp(), func_to_ordinal_days()};
}

}  // namespace expr::fn::date
