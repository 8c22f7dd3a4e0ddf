// Conversions to dates: from ISO text, timestamps, formatted text and ordinal
// day numbers. Whatever a reading step refuses gives None, without a warning.
#include <cmath>
#include <optional>

#include "core/column_reader.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "functions/date/families.hpp"
#include "functions/framework/declare.hpp"
#include "platform/datetime/format.hpp"
#include "platform/datetime/strptime.hpp"

namespace expr::fn::date {

namespace {

// The date of a date-time read, or the date-time itself when the caller keeps
// the time; the flag's truth is asked only after a successful read and is not
// guarded (an array of several elements raises numpy's ambiguity error).
Value date_or_datetime(const std::optional<dt::DateTime>& read, const Value& with_time) {
  if (!read) return Value();
  if (truth(with_time)) return Value::datetime(*read);
  return Value::date(read->date());
}

// Runs one reading step; an ordinary error of the step means no date.
template <class Step>
std::optional<dt::DateTime> guarded(Step step) {
  try {
    return step();
  } catch (const PyError&) {
    return std::nullopt;
  }
}

// The dates of a one-dimensional column of texts (None places included), or
// none where the call per element must answer: a column of another form, one
// holding no date, or a flag that keeps the time. `plain(bytes)` reads a
// one-byte text's date without the general reader (its ordinal, or -1 where
// `general(text)`, the reader as the built-in calls it, must decide). The
// readings have no warnings, so the call per element may start over.
template <class Plain, class General>
std::optional<ObjectColumn::Ordinals> column_dates(const Array& array, const Value& with_time, const Plain& plain,
                                                   const General& general) {
  const ColumnReader column(array);
  if (array.ndim() != 1 || !column.texts()) return std::nullopt;
  const size_t n = column.size();
  const TextReader texts(*column.text_column());
  const TextColumn::Latin1Views* narrow = column.latin1();
  ObjectColumn::Ordinals dates(n);
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    int32_t day = 0;
    if (!column.is_none(i)) {
      day = narrow ? plain((*narrow)[i]) : -1;
      if (day < 0) {
        const auto read = guarded([&] { return general(texts[i]); });
        day = read ? read->date().ordinal : 0;
      }
    }
    if (day != 0 && !any) {
      // As a call per element asks it: at the first date read.
      if (truth(with_time)) return std::nullopt;
      any = true;
    }
    dates[i] = day;
  }
  if (!any) return std::nullopt;
  return dates;
}

// The answer of a column of dates, or null for the call per element.
ArrayRef dates_answer(std::optional<ObjectColumn::Ordinals> dates) {
  return dates ? Array::from_date_ordinals(std::move(*dates)) : nullptr;
}

Member func_from_iso_format() {
  return vectorized(
      "func_from_iso_format", {positional("input_date"), positional("with_time", Value::boolean(false))},
      doc_text("Returns a Date or DateTime object converted from an ISO format string.",
               {"input_date (Any): The date to be converted.",
                "with_time (bool, optional): Indicate whether the return value should contain the time "
                "or not. Defaults to False."},
               "Date | DateTime | None: The date converted to a Date or DateTime object. If the date is "
               "invalid, returns None.",
               {{"func_from_iso_format('2023-06-30T00:00:00')", "Date(2023, 6, 30)"},
                {"func_from_iso_format('2023-06-30T12:30:45', with_time=True)", "DateTime(2023, 6, 30, 12, 30, 45)"}}),
      [](const Value& input_date, const Value& with_time) -> Value {
        if (!input_date.is_text()) return Value();
        return date_or_datetime(guarded([&] { return dt::datetime_fromisoformat(input_date.as_text()); }), with_time);
      },
      column_path([](const Array& array, const auto& items) -> ArrayRef {
        return dates_answer(column_dates(array, items.bound()[1], dt::plain_iso_date,
                                         [](TextView text) { return dt::datetime_fromisoformat(text); }));
      }));
}

// Seconds of a number as the host's fromtimestamp takes them; none for other kinds.
std::optional<double> seconds_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1.0 : 0.0;
    case Kind::Int:
    case Kind::NpInt: return static_cast<double>(v.as_int());
    case Kind::Float:
    case Kind::NpFloat: return v.as_float();
    default: return std::nullopt;  // beyond int64 too: far out of the dates' range
  }
}

Member func_from_timestamp() {
  return vectorized("func_from_timestamp", {positional("input_date"), positional("with_time", Value::boolean(false))},
                    doc_text("Converts a timestamp to a Date or DateTime.",
                             {"input_date (Any): The timestamp to be converted.",
                              "with_time (bool, optional): If True, returns the date with the time as well. Defaults "
                              "to False."},
                             "Date | DateTime | None: The date converted to a Date or DateTime. If the date is "
                             "invalid, returns None.",
                             {{"func_from_timestamp(1677776000)", "Date(2023, 3, 2)"},
                              {"func_from_timestamp(1677776015, with_time=True)", "DateTime(2023, 3, 2, 16, 53, 35)"}}),
                    [](const Value& input_date, const Value& with_time) -> Value {
                      const auto seconds = seconds_of(input_date);
                      if (!seconds) return Value();
                      return date_or_datetime(guarded([&] { return dt::from_timestamp(*seconds); }), with_time);
                    });
}

Member func_from_date_format() {
  return vectorized(
      "func_from_date_format",
      {positional("input_date"), positional("input_format"), positional("with_time", Value::boolean(false))},
      doc_text(
          "Converts a date from a given format.",
          {"input_date (Any): The date input as a string.", "input_format (Any): The format of the input date string.",
           "with_time (bool, optional): Whether to include the time in the output. Defaults to False."},
          "Date or DateTime: The formatted date object, or None if the input date is invalid.",
          {{"func_from_date_format('2023-06-30', '%Y-%m-%d')", "Date(2023, 6, 30)"},
           {"func_from_date_format('2023/06/30 12:30:45', '%Y/%m/%d %H:%M:%S', with_time=True)",
            "DateTime(2023, 6, 30, 12, 30, 45)"}}),
      [](const Value& input_date, const Value& input_format, const Value& with_time) -> Value {
        if (!input_date.is_text() || !input_format.is_text()) return Value();
        return date_or_datetime(guarded([&] { return dt::strptime(input_date.as_text(), input_format.as_text()); }),
                                with_time);
      },
      column_path([](const Array& array, const auto& items) -> ArrayRef {
        // The format is read once for the call: a plain one of day, month and
        // year reads one-byte texts without the general reader.
        if (!items.bound()[1].is_text()) return nullptr;
        const Text& format = items.bound()[1].as_text();
        const std::optional<dt::PlainDateFormat> plain = dt::PlainDateFormat::of(format);
        return dates_answer(column_dates(
            array, items.bound()[2], [&](Latin1View bytes) { return plain ? plain->read(bytes) : -1; },
            [&](TextView text) { return dt::strptime(text, format); }));
      }));
}

// The day a count of days names (0001-01-01 is day 1); a fraction of a day is
// a time within it, as a day delta would hold it. None outside years 1 to 9999
// and for anything that is no number: texts, None, dates.
std::optional<dt::Date> day_of_count(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? std::optional(dt::Date{1}) : std::nullopt;
    case Kind::Int:
    case Kind::NpInt:
      if (!dt::valid_ordinal(v.as_int())) return std::nullopt;
      return dt::Date{static_cast<int32_t>(v.as_int())};
    case Kind::Float:
    case Kind::NpFloat: {
      const double days = v.as_float() - 1.0;
      if (!std::isfinite(days)) return std::nullopt;
      // Whole days, then the fraction in microseconds rounded half to even:
      // a fraction that rounds to a full day moves to the next one.
      double whole = std::floor(days);
      const double micros = std::nearbyint((days - whole) * static_cast<double>(dt::kMicrosPerDay));
      if (micros >= static_cast<double>(dt::kMicrosPerDay)) whole += 1.0;
      const double ordinal = whole + 1.0;
      if (!(ordinal >= 1.0 && ordinal <= static_cast<double>(dt::kMaxOrdinal))) return std::nullopt;
      return dt::Date{static_cast<int32_t>(ordinal)};
    }
    default: return std::nullopt;
  }
}

Member func_from_ordinal_days() {
  return vectorized(
      "func_from_ordinal_days", {positional("input_date")},
      doc_text("Converts an ordinal day number to a formatted date string.",
               {"input_date (Any): The ordinal number to be converted."},
               "str | None: A string representing the date in 'YYYYMMDD' format. If the date is invalid, "
               "returns None.",
               {{"func_from_ordinal_days(365)", "'00011231'"}}),
      [](const Value& input_date) -> Value {
        const auto day = day_of_count(input_date);
        if (!day) return Value();
        return Value::str(ascii_text(dt::compact(*day)));
      },
      column_path([](const Array& array, const auto&) -> ArrayRef {
        // A column of ints, None among them or not: each day's eight
        // bytes written straight into the room of its answer.
        if (array.ndim() != 1) return nullptr;
        const ColumnReader column(array);
        const int64_t* counts = column.ints();
        if (!counts) return nullptr;
        const uint8_t* none = column.none_mask();
        return gather_texts(array.length(), [&](size_t i, TextAnswers& out) {
          if ((none && none[i]) || !dt::valid_ordinal(counts[i])) return out.none();
          dt::compact_into(dt::Date{static_cast<int32_t>(counts[i])}, out.room(8));
          out.wrote(8);
        });
      }));
}

}  // namespace

ModuleTable from_conversions_members() {
  return {func_from_iso_format(), func_from_timestamp(), func_from_date_format(), func_from_ordinal_days()};
}

}  // namespace expr::fn::date
