// Reading dates and times by a format, with Python's strptime rules.
//
// The format's directives (%a %A %b %B %c %d %f %G %H %I %j %m %M %p %S %u %U
// %V %w %W %x %X %y %Y %z %Z %%) match as Python's do in the C locale: 1- or
// 2-digit fields, English names in any case, a run of whitespace in the format
// matching any run of whitespace, literal text matched case-insensitively,
// alternatives tried in Python's order with backtracking. Missing fields default
// to 1900-01-01 00:00:00. Text left over raises ValueError "unconverted data
// remains: ..."; no match raises "time data '...' does not match format '...'".
// Digits are ASCII digits only; %Z knows "UTC" and "GMT". A directive given
// twice is refused with ValueError (Python's pattern compiler refuses it too).
//
// A parsed offset (%z) is applied: the result is the UTC instant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/dates.hpp"

namespace expr::dt {

DateTime strptime(std::u32string_view text, std::u32string_view format);

// A format of only %d, %m and %Y with ASCII punctuation between them, which
// reads one-byte texts of two-digit days and months straight into a date: what
// strptime answers for such a text, found without the general reader.
class PlainDateFormat {
 public:
  // None for a format with anything else in it (or a directive given twice).
  static std::optional<PlainDateFormat> of(std::u32string_view format);
  // The ordinal of the date `bytes` reads as, or -1 where the general reader
  // must decide (a text of another form, a day that does not exist).
  int32_t read(std::string_view bytes) const noexcept;

 private:
  // Each step: a punctuation byte, or 'd', 'm', 'Y' for a field (after a 0).
  std::vector<std::pair<char, char>> steps_;
  size_t length_ = 0;
};

}  // namespace expr::dt
