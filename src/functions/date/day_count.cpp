// The superseded day count: days or business days between two dates, as a float.
#include <algorithm>
#include <cmath>

#include "core/column_reader.hpp"
#include "core/numbers.hpp"
#include "core/text/text.hpp"
#include "core/ufunc.hpp"
#include "functions/date/calendars.hpp"
#include "functions/date/families.hpp"
#include "functions/framework/loggers.hpp"

namespace expr::fn::date {

namespace {

const Text kPointZero = U".0";

Text without_point_zero(Text text) {
  for (size_t at = text.find(kPointZero); at != Text::npos; at = text.find(kPointZero, at)) text.erase(at, 2);
  return text;
}

// Whether some element of the array, whatever its shape, is the text ".0".
bool holds_point_zero(const Array& a) {
  struct Finder {
    bool found = false;
    bool done() const { return found; }
    // done() is asked between blocks only: a later element must not clear a find.
    void narrow(size_t, Latin1View t) { found = found || t == ".0"; }
    void wide(size_t, TextView t) { found = found || t == kPointZero; }
    void value(size_t, const Value& v) { found = found || (v.is_text() && v.as_text() == kPointZero); }
    void none(size_t) {}
    void word(size_t, int64_t) {}
    void real(size_t, double) {}
    void date(size_t, int32_t) {}
  } finder;
  ColumnReader(a, ColumnReader::Items::Flat).visit(finder);
  return finder.found;
}

// numpy's any() and the truth of the smallest of np.unique(): whether the
// array's first element may stand for the date.
bool usable_array(const Array& a) {
  switch (a.dtype()) {
    case DType::Bool: return std::all_of(a.bools.begin(), a.bools.end(), [](uint8_t b) { return b != 0; });
    case DType::Int64: return std::none_of(a.ints.begin(), a.ints.end(), [](int64_t i) { return i == 0; });
    case DType::Float64:
      // np.unique sorts NaN last, so a zero anywhere is the smallest truth that fails.
      return std::none_of(a.floats.begin(), a.floats.end(), [](double f) { return f == 0.0; });
    case DType::Str: ufunc::no_loop_classes("logical_or", DType::Str, DType::Str);
    case DType::Object: break;
  }
  if (std::none_of(a.objects.begin(), a.objects.end(), [](const Value& v) { return truth(v); })) return false;
  const bool all_numbers =
      std::all_of(a.objects.begin(), a.objects.end(), [](const Value& v) { return v.is_number(); });
  const bool texts = std::all_of(a.objects.begin(), a.objects.end(), [](const Value& v) { return v.is_text(); });
  if (!all_numbers && !texts) {
    auto odd = std::find_if(a.objects.begin() + 1, a.objects.end(), [&](const Value& v) {
      return v.is_number() != a.objects[0].is_number() || v.is_text() != a.objects[0].is_text();
    });
    if (odd == a.objects.end()) {
      // Neither numbers nor texts: dates of one kind order among themselves
      // (and every date is true); anything else fails at the first element
      // of another type, or at the second of a type without order.
      const auto all_of_kind = [&](Kind k) {
        return std::all_of(a.objects.begin(), a.objects.end(), [k](const Value& v) { return v.is(k); });
      };
      if (all_of_kind(Kind::Date) || all_of_kind(Kind::DateTime)) return true;
      const std::string first = py_type_name(a.objects[0]);
      odd = std::find_if(a.objects.begin() + 1, a.objects.end(),
                         [&](const Value& v) { return py_type_name(v) != first; });
      if (odd == a.objects.end()) odd = a.objects.begin() + (a.objects.size() > 1 ? 1 : 0);
    }
    type_error("'<' not supported between instances of '" + py_type_name(*odd) + "' and '" +
               py_type_name(a.objects[0]) + "'");
  }
  const auto smallest = std::min_element(a.objects.begin(), a.objects.end(), [&](const Value& x, const Value& y) {
    return all_numbers ? numbers::as_double(x) < numbers::as_double(y) : x.as_text() < y.as_text();
  });
  return truth(*smallest);
}

// The compact date text a value stands for, or nullopt when it cannot be used.
std::optional<Text> sanitize_value(const Value& value) {
  if (value.is_text() && dt::is_string_date(value.as_text())) return value.as_text();
  if (value.is_floating()) return sanitize_value(Value::str(without_point_zero(py_str_text(value))));
  if (value.is_text() && value.as_text().find(kPointZero) != Text::npos)
    return sanitize_value(Value::str(without_point_zero(value.as_text())));
  if (value.is_array()) {
    const Array& a = value.as_array();
    if (holds_point_zero(a)) return sanitize_value(Value::str(without_point_zero(py_str_text(value))));
    if (a.size() > 0 && usable_array(a)) return sanitize_value(Value::str(py_str_text(a.at(0))));
    return std::nullopt;
  }
  // A date or date-time stands for its day and an integer for its digits, as the
  // integer array [20230704] does; none and booleans are no date.
  if (value.is_date_like()) return utf8_to_text(dt::compact(cast_date(value, Value(), true).as_date()));
  if (value.is(Kind::Int) || value.is(Kind::NpInt) || value.is(Kind::BigInt))
    return sanitize_value(Value::str(py_str_text(value)));
  return std::nullopt;
}

// Days in [start, end): the business-day index counts (start, end].
int64_t bizdays_from(dt::Date start, dt::Date end, const dt::CalendarIndex& cal) {
  return cal.count(start, end) - (cal.is_business_day(end) ? 1 : 0) + (cal.is_business_day(start) ? 1 : 0);
}

Value days_range(const Value& string_start_date, const Value& string_end_date, const Value& periodicity,
                 const Value& calendar) {
  const auto start_text = sanitize_value(string_start_date);
  const auto end_text = sanitize_value(string_end_date);
  if (!start_text || !end_text) return Value::integer(0);
  dt::Date start = *dt::parse_compact_date(*start_text), end = *dt::parse_compact_date(*end_text);
  double sign = 1.0;
  if (start > end) {
    std::swap(start, end);
    sign = -1.0;
  }
  if (periodicity.is(Kind::Str) && periodicity.as_text() == U"D")
    return Value::real(sign * static_cast<double>(end.ordinal - start.ordinal));
  if (periodicity.is(Kind::Str) && periodicity.as_text() == U"B")
    return Value::real(sign * static_cast<double>(bizdays_from(start, end, *calendar_of(calendar))));
  value_error("Invalid periodicity. Please choose one of the following: D, B.");
}

Member func_days_range() {
  return superseded(builtin("func_days_range",
                            {positional("string_start_date"), positional("string_end_date", Value()),
                             positional("periodicity", Value::str(U"D")), positional("calendar", Value())},
                            "", days_range),
                    date_log, "Expression Engine 'days_range' is deprecated use 'dates_diff' instead.");
}

}  // namespace

ModuleTable range_members() { return {func_days_range()}; }

}  // namespace expr::fn::date
