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

#include <string_view>

#include "core/dates.hpp"

namespace expr::dt {

DateTime strptime(std::u32string_view text, std::u32string_view format);

}  // namespace expr::dt
