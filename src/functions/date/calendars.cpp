/*
 * Turns formula arguments into the date layer's calendars and units, and its answers back into
 * values. phrase_date resolves its calendar through calendar_of first, so an unknown name raises
 * even when the phrase names no date. Arguments that are not text reach the date layer's errors
 * through py_str.
 */
#include "functions/date/calendars.hpp"

#include "core/text/text.hpp"
#include "platform/datetime/date_phrase.hpp"

namespace expr::fn::date {

dt::Calendar calendar_of(const Value& calendar) {
  if (calendar.is_none()) return dt::no_calendar();
  if (calendar.is_text()) return dt::calendar_by_name(std::u32string_view(calendar.as_text()));
  dt::unknown_calendar(py_str(calendar));
}

Value phrase_date(const Text& text, int64_t year, int64_t month, std::optional<int64_t> day, const Value& calendar) {
  const auto d = dt::date_from_phrase(std::u32string_view(text), year, month, day, *calendar_of(calendar));
  return d ? Value::date(*d) : Value();
}

dt::Periodicity periodicity_of(const Value& periodicity) {
  if (periodicity.is_text()) return dt::parse_periodicity(std::u32string_view(periodicity.as_text()));
  // None is parsed here as the text "None", so it raises the same ValueError as any unknown unit.
  return dt::parse_periodicity(py_str(periodicity));
}

Text relative_day_text(bool after, int day) {
  return utf8_to_text((after ? " bizday after " : " bizday before ") + std::to_string(day) + "th day");
}

}  // namespace expr::fn::date
