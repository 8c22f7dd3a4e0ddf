/*
 * Classifies and upper-cases code points with ICU's tables, held back to Unicode 14.0 by
 * in_host_unicode, which isprintable and upper consult before asking ICU for a category or a
 * mapping. isspace uses a fixed list instead. upper walks a text and hands append_upper only the
 * characters that the ASCII and surrogate tests have not already settled.
 */
#include "core/pystr.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>

namespace expr::pystr {

bool in_host_unicode(char32_t c) {
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  if (age[0] == 0 && age[1] == 0) return false;  // unassigned in ICU too
  return age[0] < 14 || (age[0] == 14 && age[1] == 0);
}

bool isspace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x1F:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool isprintable(char32_t c) {
  if (!in_host_unicode(c)) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR: return false;
    default: return true;
  }
}

namespace {

// ICU's full upper-case mapping of one code point (special casing included), as UTF-32.
void append_upper(char32_t c, Text& out) {
  // Two units hold any code point, since one above U+FFFF becomes a surrogate pair. The unsafe
  // macro checks nothing, so c must be a valid code point.
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[16];
  UErrorCode status = U_ZERO_ERROR;
  // A failure status, which includes a result longer than 16 units, keeps the character as it was
  // instead of appending a cut mapping.
  const int32_t len = u_strToUpper(dst, 16, src, n, "", &status);
  if (U_FAILURE(status)) {
    out.push_back(c);
    return;
  }
  for (int32_t i = 0; i < len;) {
    UChar32 cp;
    U16_NEXT(dst, i, len, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

}  // namespace

Text upper(const Text& s) {
  Text out;
  out.reserve(s.size());
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      out.push_back(c);  // a lone surrogate has no case
    } else if (in_host_unicode(c)) {
      append_upper(c, out);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace expr::pystr
