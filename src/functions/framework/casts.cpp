#include "functions/framework/casts.hpp"

#include <atomic>
#include <cstdint>
#include <optional>

#include "core/array_build.hpp"
#include "core/errors.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/loggers.hpp"
#include "functions/framework/module_names.hpp"
#include "platform/datetime/strptime.hpp"
#include "platform/helpers/transform.hpp"

namespace expr::fn {

namespace {

// Lengths of the compact date ("YYYYMMDD") and date-time ("YYYYMMDD HH:MM:SS") texts.
constexpr int64_t kDefaultDateFormatLen = 8;
constexpr int64_t kDefaultDateTimeFormatLen = 17;

}  // namespace

Value cast_np_array(const Value& value) {
  if (value.is_none()) return Value::array(Array::from_floats({}));
  if (value.is_array()) return value;
  if (value.is_sequence()) return Value::array(array_from_values(value.as_items()));
  return Value::array(array_from_values({value}));
}

Value cast_np_array(const std::vector<Value>& values) { return Value::array(array_from_values(values)); }

Value cast_string(const Value& value, const Value& default_value) {
  if (value.is_none()) return default_value;
  if (value.is(Kind::Str)) return value;
  if (value.is(Kind::NpStr)) return Value::str(value.text_ref());  // str() of a numpy text: the same characters
  return Value::str(py_str_text(value));
}

Value cast_int(const Value& value, const Value& default_value) { return helpers::to_int(value, default_value); }

namespace {

// A text of a length the framework's module binds in place of a compact
// form's, read by that form's format as strptime reads it; none where it fails.
template <class Chars>
[[gnu::noinline]] std::optional<dt::DateTime> read_by_format(Chars text, std::u32string_view format) {
  try {
    return dt::strptime(Text(text.begin(), text.end()), format);
  } catch (const PyError&) {
    return std::nullopt;
  }
}

template <class Chars>
Value read_compact_of(Chars text, bool only_date) {
  // The lengths are read at every cast, as the module binds them now.
  const int64_t size = static_cast<int64_t>(text.size());
  followed::base_names.check();
  const int64_t date_len = followed::date_format_len.load(std::memory_order_relaxed);
  if (size == date_len) {
    if (date_len == kDefaultDateFormatLen) [[likely]] {
      if (auto d = dt::parse_compact_date(text)) return Value::date(*d);
    } else if (auto t = read_by_format(text, U"%Y%m%d")) {
      return Value::date(t->date());
    }
  } else if (const int64_t time_len = followed::date_time_format_len.load(std::memory_order_relaxed);
             size == time_len) {
    std::optional<dt::DateTime> t = time_len == kDefaultDateTimeFormatLen ? dt::parse_compact_datetime(text)
                                                                          : read_by_format(text, U"%Y%m%d %H:%M:%S");
    if (t) return only_date ? Value::date(t->date()) : Value::datetime(*t);
  }
  return Value();
}

}  // namespace

Value read_compact(TextView text, bool only_date) { return read_compact_of(text, only_date); }
Value read_compact(std::string_view bytes, bool only_date) { return read_compact_of(bytes, only_date); }

namespace {

Value forced_to_default(const Value& value, const Value& default_value) {
  base_log().warning([&] {
    return "Datetime to_date forced to default: " + py_str(value) + ", " + py_type_str(value) + " -> " +
           py_str(default_value) + ", " + py_type_str(default_value);
  });
  return default_value;
}

}  // namespace

Value cast_date(const Value& value, const Value& default_value, bool only_date) {
  if (value.is_text()) {
    Value read = read_compact(value.as_text(), only_date);
    if (!read.is_none()) return read;
  } else if (value.is(Kind::Date)) {
    return value;
  } else if (value.is(Kind::DateTime)) {
    return only_date ? Value::date(value.as_datetime().date()) : value;
  }
  return forced_to_default(value, default_value);
}

Value cast_date(const Value& value, const Value& default_value, const Value& only_date) {
  // The flag's truth is asked only where it decides something (a date-time, or
  // a value already a date), and a flag without a truth value (an array of
  // several elements) fails that one cast like an unreadable text would.
  const bool decides = value.is_date_like() || (value.is_text() && read_compact(value.as_text()).is(Kind::DateTime));
  if (!decides) return cast_date(value, default_value, false);
  bool flag;
  try {
    flag = truth(only_date);
  } catch (const PyError&) {
    return forced_to_default(value, default_value);
  }
  return cast_date(value, default_value, flag);
}

}  // namespace expr::fn
