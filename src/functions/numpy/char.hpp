// numpy's char module: Python's str methods over every element of a text array
// or text scalar. A scalar gives a numpy scalar,
// an array an array; other kinds raise TypeError "string operation on non-string array".
//
// Our texts have no fixed width, so the case mappings, stripping, tab expansion
// and replacement keep every character they produce; only the padding functions
// cut, because a result of exactly `width` characters is their contract.
#pragma once

#include "core/value.hpp"

namespace expr::fn::np {

Value char_upper(const Value& x);
Value char_lower(const Value& x);
Value char_capitalize(const Value& x);
Value char_swapcase(const Value& x);
Value char_title(const Value& x);
Value char_str_len(const Value& x);  // int64

Value char_strip(const Value& x);
Value char_lstrip(const Value& x);
Value char_rstrip(const Value& x);

Value char_isalpha(const Value& x);
Value char_isalnum(const Value& x);
Value char_isdecimal(const Value& x);
Value char_isdigit(const Value& x);
Value char_isnumeric(const Value& x);
Value char_isspace(const Value& x);
Value char_islower(const Value& x);
Value char_isupper(const Value& x);
Value char_istitle(const Value& x);

// Texts of exactly `width` characters: filled as str.center/ljust/rjust/zfill
// do, cut to their leading `width` characters when longer. A width of zero or
// less leaves the text whole. The fill must be a one-character text (the
// host's TypeError otherwise); MemoryError for widths no memory holds.
Value char_center(const Value& x, const Value& width, const Value& fillchar);
Value char_ljust(const Value& x, const Value& width, const Value& fillchar);
Value char_rjust(const Value& x, const Value& width, const Value& fillchar);
Value char_zfill(const Value& x, const Value& width);

Value char_expandtabs(const Value& x, const Value& tabsize);
Value char_replace(const Value& x, const Value& old_value, const Value& new_value);

Value char_startswith(const Value& x, const Value& prefix);
Value char_endswith(const Value& x, const Value& suffix);
// Positions of `sub` within the slice bounds (none, or integers), -1 where absent.
Value char_find(const Value& x, const Value& sub, const Value& start, const Value& end);
Value char_rfind(const Value& x, const Value& sub, const Value& start, const Value& end);

}  // namespace expr::fn::np
