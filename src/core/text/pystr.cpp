#include "core/text/pystr.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>

#include "core/bigint.hpp"
#include "core/bytes.hpp"
#include "core/interrupt.hpp"
#include "core/size_limit.hpp"
#include "core/vector_clones.hpp"

namespace expr::pystr {

namespace {
enum class Mapping { Upper, Lower, Title };
bool is_case_ignorable(char32_t c);
inline char32_t* put_full(char32_t c, Mapping m, char32_t* out);
int numeric_type(char32_t c);
bool alpha_char(char32_t c);
}  // namespace

bool in_host_unicode(char32_t c) {
  UVersionInfo age;
  u_charAge(static_cast<UChar32>(c), age);
  if (age[0] == 0 && age[1] == 0) return false;  // unassigned in ICU too
  return age[0] < 14 || (age[0] == 14 && age[1] == 0);
}

namespace {

// One bit a code point, set where ICU names no case mapping that changes it
// and no casedness (Changes_When_Casemapped and Cased both absent): read from
// ICU's property sets once at load, so that CJK, Hangul, kana and symbols are
// answered without a call per character. A character that became cased after
// the host's Unicode is cased in ICU, so it keeps the full path and its age check.
constexpr char32_t kCodeSpace = 0x110000;

std::vector<uint64_t> caseless_bits() {
  std::vector<uint64_t> bits(kCodeSpace / 64, ~uint64_t{0});
  for (const UProperty property : {UCHAR_CHANGES_WHEN_CASEMAPPED, UCHAR_CASED}) {
    UErrorCode status = U_ZERO_ERROR;
    const USet* set = u_getBinaryPropertySet(property, &status);
    if (U_FAILURE(status)) return std::vector<uint64_t>(kCodeSpace / 64, 0);  // every code point asks ICU
    for (int32_t r = 0, ranges = uset_getRangeCount(set); r < ranges; ++r) {
      UChar32 first = 0, last = 0;
      status = U_ZERO_ERROR;
      uset_getItem(set, r, &first, &last, nullptr, 0, &status);
      for (auto c = static_cast<uint32_t>(first); c <= static_cast<uint32_t>(last); ++c)
        bits[c / 64] &= ~(uint64_t{1} << (c % 64));
    }
  }
  return bits;
}

const std::vector<uint64_t> kCaselessBits = caseless_bits();

}  // namespace

bool has_no_case(char32_t c) { return c < kCodeSpace && ((kCaselessBits.data()[c / 64] >> (c % 64)) & 1) != 0; }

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

void check_total_length(uint64_t count, uint64_t length) {
  if (length > 0 && count > kMaxTotalLength / length)
    beyond_limit(saturated_product(count, length), kMaxTotalLength, "texts of", "characters in all");
}

namespace {

// Modifier letters that Unicode 15.0 made Lowercase (and so cased); the host's 14.0 has them uncased.
bool lowercase_since_15(char32_t c) { return c == 0x10FC || (c >= 0xA7F2 && c <= 0xA7F4) || c == 0xAB69; }

bool cased_icu(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return in_host_unicode(c) && !lowercase_since_15(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED);
}
bool upper_icu(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return in_host_unicode(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}
bool lower_icu(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return in_host_unicode(c) && !lowercase_since_15(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}
bool title_icu(char32_t c) {
  return c >= 0x80 && in_host_unicode(c) && u_charType(static_cast<UChar32>(c)) == U_TITLECASE_LETTER;
}

bool case_ignorable_icu(char32_t c) {
  if (c < 0x80) return c == '\'' || c == '.' || c == ':' || c == '^' || c == '`';
  return in_host_unicode(c) && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE);
}

bool has_case_mapping(char32_t c) { return !(c >= 0xD800 && c <= 0xDFFF) && in_host_unicode(c); }

void append_utf16(const UChar* s, int32_t len, Text& out) {
  for (int32_t i = 0; i < len;) {
    UChar32 cp;
    U16_NEXT(s, i, len, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

// ICU's full mapping of one code point (special casing included, no context).
void append_full_icu(char32_t c, Mapping m, Text& out) {
  if (!has_case_mapping(c)) {
    out.push_back(c);
    return;
  }
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = 0;
  switch (m) {
    case Mapping::Upper: len = u_strToUpper(dst, 16, src, n, "", &status); break;
    case Mapping::Lower: len = u_strToLower(dst, 16, src, n, "", &status); break;
    case Mapping::Title: {
      // The title mapping of this one code point: no word breaking, no lowering.
      UCaseMap* map = ucasemap_open(
          "", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT | U_TITLECASE_NO_LOWERCASE, &status);
      if (U_SUCCESS(status)) len = ucasemap_toTitle(map, dst, 16, src, n, &status);
      ucasemap_close(map);
      break;
    }
  }
  if (U_FAILURE(status)) {
    out.push_back(c);
    return;
  }
  append_utf16(dst, len, out);
}

// The final sigma rule of str.lower(): a capital sigma after a cased letter
// (case-ignorable ones skipped) and not before one becomes the final form.
char32_t lower_sigma(TextView s, size_t i) {
  size_t j = i;
  char32_t c = 0;
  while (j > 0) {
    c = s[j - 1];
    if (!is_case_ignorable(c)) break;
    --j;
  }
  bool final_sigma = j > 0 && is_cased(c);
  if (final_sigma) {
    size_t k = i + 1;
    while (k < s.size() && is_case_ignorable(s[k])) ++k;
    final_sigma = k == s.size() || !is_cased(s[k]);
  }
  return final_sigma ? 0x3C2 : 0x3C3;
}

inline char32_t code_of(char c) { return static_cast<unsigned char>(c); }
inline char32_t code_of(char32_t c) { return c; }

// Code points written one after another into room made for them
// (kMaxCaseGrowth a code point read), or into Latin-1 bytes that note a code
// point beyond them (and leave it out).
struct CodePointsOut {
  char32_t* p;
  void push_back(char32_t c) { *p++ = c; }
};
struct Latin1Out {
  char* p;
  bool wide = false;
  void push_back(char32_t c) {
    if (c > 0xFF)
      wide = true;
    else
      *p++ = static_cast<char>(c);
  }
  void append(const char32_t* first, const char32_t* last) {
    for (; first != last; ++first) push_back(*first);
  }
};
void put_mapped(char32_t c, Mapping m, CodePointsOut& out) { out.p = put_full(c, m, out.p); }
void put_mapped(char32_t c, Mapping m, Latin1Out& out) {
  char32_t mapped[kMaxCaseGrowth];
  out.append(mapped, put_full(c, m, mapped));
}

template <class View, class Out>
void append_lower(View s, size_t i, Out& out) {
  const char32_t c = code_of(s[i]);
  if (c < 0x80) {
    out.push_back(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return;
  }
  // No capital sigma among Latin-1 characters.
  if constexpr (std::is_same_v<View, TextView>) {
    if (c == 0x3A3) {
      out.push_back(lower_sigma(s, i));
      return;
    }
  }
  put_mapped(c, Mapping::Lower, out);
}

template <class Out>
void append_upper(char32_t c, Out& out) {
  if (c < 0x80)
    out.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
  else
    put_mapped(c, Mapping::Upper, out);
}

template <class Out>
void append_title(char32_t c, Out& out) {
  if (c < 0x80)
    out.push_back(c >= 'a' && c <= 'z' ? c - 32 : c);
  else
    put_mapped(c, Mapping::Title, out);
}

template <class View>
bool all_of(View s, bool (*pred)(char32_t)) {
  if (s.empty()) return false;
  for (const auto c : s)
    if (!pred(code_of(c))) return false;
  return true;
}

int numeric_type_icu(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9' ? U_NT_DECIMAL : U_NT_NONE;
  if (!in_host_unicode(c)) return U_NT_NONE;
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
}

bool alpha_icu(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (!in_host_unicode(c)) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER: return true;
    default: return false;
  }
}
bool decimal_char(char32_t c) { return numeric_type(c) == U_NT_DECIMAL; }
bool digit_char(char32_t c) {
  const int t = numeric_type(c);
  return t == U_NT_DECIMAL || t == U_NT_DIGIT;
}
bool numeric_char(char32_t c) { return numeric_type(c) != U_NT_NONE; }
bool alnum_char(char32_t c) { return alpha_char(c) || numeric_char(c); }
bool space_char(char32_t c) { return isspace(c); }

void check_sizes(uint64_t a, uint64_t b) { check_length(b > UINT64_MAX - a ? UINT64_MAX : a + b); }

// Slice bounds of find/rfind, clipped as the host clips them.
bool find_range(size_t n_size, size_t m, Bound start, Bound end, int64_t& lo, int64_t& hi) {
  const auto n = static_cast<int64_t>(n_size);
  int64_t e = end.value_or(n);
  if (e > n)
    e = n;
  else if (e < 0) {
    e += n;
    if (e < 0) e = 0;
  }
  int64_t b = start.value_or(0);
  if (b < 0) {
    b += n;
    if (b < 0) b = 0;
  }
  if (b > e || e - b < static_cast<int64_t>(m)) return false;
  lo = b;
  hi = e;
  return true;
}

}  // namespace

// The places read and written are locals of each block's loop: kept in
// registers, not reloaded after every character stored.
size_t upper(TextView s, char32_t* out) {
  char32_t* p = out;
  interrupt::in_blocks(s.size(), [&](size_t lo, size_t hi) {
    const char32_t* const in = s.data();
    char32_t* q = p;
    for (size_t i = lo; i < hi; ++i) {
      const char32_t c = in[i];
      if (c < 0x80)
        *q++ = c >= 'a' && c <= 'z' ? c - 32 : c;
      else
        q = put_full(c, Mapping::Upper, q);
    }
    p = q;
  });
  return static_cast<size_t>(p - out);
}

size_t lower(TextView s, char32_t* out) {
  char32_t* p = out;
  interrupt::in_blocks(s.size(), [&](size_t lo, size_t hi) {
    const char32_t* const in = s.data();
    char32_t* q = p;
    for (size_t i = lo; i < hi; ++i) {
      const char32_t c = in[i];
      if (c < 0x80)
        *q++ = c >= 'A' && c <= 'Z' ? c + 32 : c;
      else if (c == 0x3A3)
        *q++ = lower_sigma(s, i);
      else
        q = put_full(c, Mapping::Lower, q);
    }
    p = q;
  });
  return static_cast<size_t>(p - out);
}

void upper(TextView s, Text& out) {
  out.resize(kMaxCaseGrowth * s.size());
  out.resize(upper(s, out.data()));
}

void lower(TextView s, Text& out) {
  out.resize(kMaxCaseGrowth * s.size());
  out.resize(lower(s, out.data()));
}

Text upper(TextView s) {
  Text out;
  upper(s, out);
  return out;
}

Text lower(TextView s) {
  Text out;
  lower(s, out);
  return out;
}

namespace {

// str.title(), str.capitalize() and str.swapcase() of texts of either width.
template <class View, class Out>
void title_into(View s, Out& out) {
  bool previous_is_cased = false;
  for (size_t i = 0; i < s.size(); ++i) {
    interrupt::at(i);
    const char32_t c = code_of(s[i]);
    if (previous_is_cased)
      append_lower(s, i, out);
    else
      append_title(c, out);
    previous_is_cased = is_cased(c);
  }
}

template <class View, class Out>
void capitalize_into(View s, Out& out) {
  if (s.empty()) return;
  append_title(code_of(s[0]), out);
  for (size_t i = 1; i < s.size(); ++i) {
    interrupt::at(i);
    append_lower(s, i, out);
  }
}

template <class View, class Out>
void swapcase_into(View s, Out& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    interrupt::at(i);
    const char32_t c = code_of(s[i]);
    if (is_upper(c))
      append_lower(s, i, out);
    else if (is_lower(c))
      append_upper(c, out);
    else
      out.push_back(c);
  }
}

// A text of code points mapped into `out` (room for kMaxCaseGrowth times its length).
template <void (*Into)(TextView, CodePointsOut&)>
size_t mapped_code_points(TextView s, char32_t* out) {
  CodePointsOut o{out};
  Into(s, o);
  return static_cast<size_t>(o.p - out);
}

template <size_t (*Into)(TextView, char32_t*)>
Text mapped_text(TextView s) {
  Text out(kMaxCaseGrowth * s.size(), U'\0');
  out.resize(Into(s, out.data()));
  return out;
}

// A Latin-1 text mapped into `out`, answered as upper() of one answers.
template <void (*Into)(Latin1View, Latin1Out&)>
size_t mapped_latin1(Latin1View s, char* out) {
  Latin1Out o{out};
  Into(s, o);
  if (o.wide) return kNotLatin1;
  const auto n = static_cast<size_t>(o.p - out);
  return n == s.size() && std::equal(s.begin(), s.end(), out) ? kSameLatin1 : n;
}

template <class View>
bool islower_of(View s) {
  bool cased = false;
  for (const auto ch : s) {
    const char32_t c = code_of(ch);
    if (is_upper(c) || is_title(c)) return false;
    cased = cased || is_lower(c);
  }
  return cased;
}

template <class View>
bool isupper_of(View s) {
  bool cased = false;
  for (const auto ch : s) {
    const char32_t c = code_of(ch);
    if (is_lower(c) || is_title(c)) return false;
    cased = cased || is_upper(c);
  }
  return cased;
}

template <class View>
bool istitle_of(View s) {
  bool cased = false, previous_is_cased = false;
  for (const auto ch : s) {
    const char32_t c = code_of(ch);
    if (is_upper(c) || is_title(c)) {
      if (previous_is_cased) return false;
      previous_is_cased = cased = true;
    } else if (is_lower(c)) {
      if (!previous_is_cased) return false;
      previous_is_cased = cased = true;
    } else {
      previous_is_cased = false;
    }
  }
  return cased;
}

}  // namespace

size_t title(TextView s, char32_t* out) { return mapped_code_points<title_into<TextView, CodePointsOut>>(s, out); }
size_t capitalize(TextView s, char32_t* out) {
  return mapped_code_points<capitalize_into<TextView, CodePointsOut>>(s, out);
}
size_t swapcase(TextView s, char32_t* out) {
  return mapped_code_points<swapcase_into<TextView, CodePointsOut>>(s, out);
}
Text title(TextView s) { return mapped_text<static_cast<size_t (*)(TextView, char32_t*)>(title)>(s); }
Text capitalize(TextView s) { return mapped_text<static_cast<size_t (*)(TextView, char32_t*)>(capitalize)>(s); }
Text swapcase(TextView s) { return mapped_text<static_cast<size_t (*)(TextView, char32_t*)>(swapcase)>(s); }
size_t title(Latin1View s, char* out) { return mapped_latin1<title_into<Latin1View, Latin1Out>>(s, out); }
size_t capitalize(Latin1View s, char* out) { return mapped_latin1<capitalize_into<Latin1View, Latin1Out>>(s, out); }
size_t swapcase(Latin1View s, char* out) { return mapped_latin1<swapcase_into<Latin1View, Latin1Out>>(s, out); }

namespace {

// ASCII letters, by the bit that tells their cases apart. Lambdas, not
// functions: a step handed on as a function pointer is called per byte.
constexpr auto ascii_letter = [](unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; };

// `step(c)` of each byte of an ASCII text written at `out`, the bytes that
// changed noted as they are written. One long text polls between blocks.
template <class Step>
size_t ascii_mapped(Latin1View s, char* out, Step step) {
  unsigned char changed = 0;
  interrupt::in_blocks<interrupt::kBytes>(s.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      const unsigned char m = step(c);
      out[i] = static_cast<char>(m);
      changed |= c ^ m;
    }
  });
  return changed ? s.size() : kSameLatin1;
}

}  // namespace

size_t swapcase_ascii(Latin1View s, char* out) {
  return ascii_mapped(s, out,
                      [](unsigned char c) { return static_cast<unsigned char>(ascii_letter(c) ? c ^ 0x20 : c); });
}
size_t capitalize_ascii(Latin1View s, char* out) {
  if (s.empty()) return kSameLatin1;
  // The first letter upper, every other lower.
  const auto first = static_cast<unsigned char>(s[0]);
  const auto upper_first =
      static_cast<unsigned char>(static_cast<unsigned char>(first - 'a') < 26 ? first ^ 0x20 : first);
  out[0] = static_cast<char>(upper_first);
  const size_t rest = lower(s.substr(1), out + 1);
  if (rest != kSameLatin1) return s.size();
  if (upper_first == first) return kSameLatin1;
  // Only the first letter changed: the rest, which lower() leaves unwritten
  // when it maps to itself, copied.
  std::memcpy(out + 1, s.data() + 1, s.size() - 1);
  return s.size();
}
size_t title_ascii(Latin1View s, char* out) {
  // A letter after a letter lower, any other upper.
  bool after_letter = false;
  return ascii_mapped(s, out, [&](unsigned char c) {
    const bool letter = ascii_letter(c);
    const unsigned char m = letter ? (after_letter ? c | 0x20 : c & ~0x20) : c;
    after_letter = letter;
    return static_cast<unsigned char>(m);
  });
}

bool isalpha(TextView s) { return all_of(s, alpha_char); }
bool isalnum(TextView s) { return all_of(s, alnum_char); }
bool isdecimal(TextView s) { return all_of(s, decimal_char); }
bool isdigit(TextView s) { return all_of(s, digit_char); }
bool isnumeric(TextView s) { return all_of(s, numeric_char); }
bool isspace(TextView s) { return all_of(s, space_char); }
bool islower(TextView s) { return islower_of(s); }
bool isupper(TextView s) { return isupper_of(s); }
bool istitle(TextView s) { return istitle_of(s); }
bool isalpha(Latin1View s) { return all_of(s, alpha_char); }
bool isalnum(Latin1View s) { return all_of(s, alnum_char); }
bool isdecimal(Latin1View s) { return all_of(s, decimal_char); }
bool isdigit(Latin1View s) { return all_of(s, digit_char); }
bool isnumeric(Latin1View s) { return all_of(s, numeric_char); }
bool isspace(Latin1View s) { return all_of(s, space_char); }
bool islower(Latin1View s) { return islower_of(s); }
bool isupper(Latin1View s) { return isupper_of(s); }
bool istitle(Latin1View s) { return istitle_of(s); }

namespace {
// The host's whitespace below U+0100, by byte.
constexpr std::array<bool, 256> kLatin1Space = [] {
  std::array<bool, 256> t{};
  for (const int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x85, 0xA0}) t[c] = true;
  return t;
}();

template <class View, class Space>
View strip_by(View s, bool left, bool right, Space space) {
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && space(s[b])) ++b;
  if (right)
    while (e > b && space(s[e - 1])) --e;
  return View(s.data() + b, e - b);
}
}  // namespace

TextView strip(TextView s, bool left, bool right) {
  return strip_by(s, left, right, [](char32_t c) { return isspace(c); });
}

Latin1View strip(Latin1View s, bool left, bool right) {
  return strip_by(s, left, right, [](char c) { return kLatin1Space[static_cast<unsigned char>(c)]; });
}

namespace {

// str.split as views of `s`, for texts of code points and of Latin-1 bytes alike.
template <class V>
std::vector<V> split_parts(V s, const V* sep, int64_t maxsplit) {
  std::vector<V> parts;
  int64_t remaining = maxsplit < 0 ? INT64_MAX : maxsplit;
  const size_t n = s.size();
  size_t i = 0;
  // One long text polls after each block of characters gone through.
  interrupt::Meter meter;
  if (sep == nullptr) {
    // The table decides every Latin-1 character inline: through a call per
    // character the test cost more than the split.
    auto space = [&s](size_t k) {
      const char32_t c = code_of(s[k]);
      return c < kLatin1Space.size() ? kLatin1Space[c] : isspace(c);
    };
    while (remaining-- > 0) {
      const size_t from = i;
      while (i < n && space(i)) ++i;
      if (i == n) break;
      const size_t j = i;
      while (i < n && !space(i)) ++i;
      parts.push_back(s.substr(j, i - j));
      meter.add(i - from + 1);
    }
    while (i < n && space(i)) ++i;
    if (i < n) parts.push_back(s.substr(i));
    return parts;
  }
  if (sep->empty()) value_error("empty separator");
  while (remaining-- > 0) {
    const size_t pos = s.find(*sep, i);
    if (pos == V::npos) break;
    parts.push_back(s.substr(i, pos - i));
    meter.add(pos + sep->size() - i + 1);
    i = pos + sep->size();
  }
  parts.push_back(s.substr(i));
  return parts;
}

}  // namespace

std::vector<Text> split(TextView s, const Text* sep, int64_t maxsplit) {
  const TextView sep_view = sep ? TextView(*sep) : TextView();
  const std::vector<TextView> views = split_parts<TextView>(s, sep ? &sep_view : nullptr, maxsplit);
  return std::vector<Text>(views.begin(), views.end());
}

std::vector<Latin1View> split(Latin1View s, const Latin1View* sep, int64_t maxsplit) {
  return split_parts<Latin1View>(s, sep, maxsplit);
}

namespace {

// Each `from` among p[0, n) made `to`. A function of its own with restrict
// parameters, so that the loop keeps its pointer in a register and is written
// in vector code (a select and a store of every element).
template <class C>
[[gnu::noinline]] void swap_each(C* __restrict p, size_t n, C from, C to) {
  for (size_t i = 0; i < n; ++i) p[i] = p[i] == from ? to : p[i];
}

// The spaces a tab at `column` stands for (tabsize > 0): up to the next
// multiple of tabsize.
inline uint64_t tab_width(uint64_t column, int64_t tabsize) {
  return static_cast<uint64_t>(tabsize) - column % static_cast<uint64_t>(tabsize);
}

// str.expandtabs of texts of either width: the length first, so that a huge
// expansion fails before any allocation; counted whole (saturating), so that
// the refusal names the size asked for.
template <class View>
size_t expandtabs_length_of(View s, int64_t tabsize) {
  using C = typename View::value_type;
  uint64_t length = 0, column = 0;
  const auto grow = [&length](uint64_t n) { length = n > UINT64_MAX - length ? UINT64_MAX : length + n; };
  for (const C c : s) {
    if (c == '\t') {
      if (tabsize > 0) {
        const uint64_t width = tab_width(column, tabsize);
        column += width;
        grow(width);
      }
    } else {
      grow(1);
      column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
  }
  check_length(length);
  return static_cast<size_t>(length);
}

// Writes through `out`: room of the length above, or a text's end.
template <class View, class Out>
void expandtabs_into_of(View s, int64_t tabsize, Out out) {
  using C = typename View::value_type;
  uint64_t column = 0;
  for (const C c : s) {
    if (c == '\t') {
      if (tabsize > 0) {
        const uint64_t width = tab_width(column, tabsize);
        out = std::fill_n(out, width, C(' '));
        column += width;
      }
    } else {
      *out++ = c;
      column = (c == '\n' || c == '\r') ? 0 : column + 1;
    }
  }
}

// Appended into room reserved once: no character written twice.
template <class View>
std::basic_string<typename View::value_type> expandtabs_of(View s, int64_t tabsize) {
  std::basic_string<typename View::value_type> out;
  interrupt::reserve(out, expandtabs_length_of(s, tabsize));
  expandtabs_into_of(s, tabsize, std::back_inserter(out));
  return out;
}

// Where `sub` (not empty) first occurs in `s` at or after `from` (at most
// s.size()), else npos. A short text is searched here: the standard's find
// calls memchr for each try and memcmp for each first character found, and a
// text of a few characters costs less than those calls. Bytes are tried
// eight places at a time, each place holding sub's first byte then compared
// whole.
template <class View>
[[gnu::always_inline]] inline size_t find_from(View s, View sub, size_t from) {
  constexpr size_t kShort = 64;
  const size_t n = s.size(), m = sub.size();
  if (n - from > kShort) return s.find(sub, from);
  if (m > n - from) return View::npos;
  const auto* p = s.data();
  const auto* q = sub.data();
  const size_t last = n - m;
  const auto rest_at = [&](size_t i) {
    size_t j = 1;
    while (j < m && p[i + j] == q[j]) ++j;
    return j == m;
  };
  if constexpr (sizeof(*p) == 1 && std::endian::native == std::endian::little) {
    if (n >= 8) {
      const auto first = static_cast<unsigned char>(q[0]);
      for (size_t i = from; i <= last; i += 8) {
        // Past n - 8, the last eight bytes shifted down to start at i (the
        // places past the end read as zeros, and lie past `last`).
        const uint64_t w = n - i >= 8 ? word_at(p + i) : word_at(p + n - 8) >> 8 * (8 - (n - i));
        for (uint64_t hits = bytes_equal(w, first); hits != 0; hits &= hits - 1) {
          const size_t at = i + static_cast<size_t>(std::countr_zero(hits)) / 8;
          if (at > last) return View::npos;
          if (rest_at(at)) return at;
        }
      }
      return View::npos;
    }
  }
  for (size_t i = from; i <= last; ++i)
    if (p[i] == q[0] && rest_at(i)) return i;
  return View::npos;
}

// str.replace where the new text is as long as the old, written to `out`
// (its room reused), `first` the place of the first hit: the text keeps its
// length, so it is copied a block at a time and each hit written over in its
// copy, with no count of the hits first. One character for another is one
// pass: each block compared and written while it is in the cache.
template <class View, class Out>
void replace_same_length(View s, View old_text, View new_text, size_t first, Out& out) {
  using C = typename View::value_type;
  out.clear();
  constexpr size_t kRun = interrupt::kBytes / sizeof(C);
  if (old_text.size() == 1) {
    out.reserve(s.size());
    const C from = old_text[0], to = new_text[0];
    interrupt::in_blocks<kRun>(s.size(), [&](size_t lo, size_t hi) {
      out.append(s.data() + lo, hi - lo);
      swap_each(out.data() + lo, hi - lo, from, to);
    });
    return;
  }
  interrupt::append(out, s.data(), s.size());
  interrupt::Meter meter;
  for (size_t pos = first, from = 0; pos != View::npos; pos = find_from(s, old_text, from)) {
    meter.add(pos + old_text.size() - from + 1);
    std::copy(new_text.begin(), new_text.end(), out.begin() + static_cast<ptrdiff_t>(pos));
    from = pos + old_text.size();
  }
}

// str.replace of `s` written to `out` (its room reused); false, `out` left as
// it is, where `s` holds no `old_text` and so is its own answer. The places
// of the first few hits are kept from the count for the writing pass, which
// then searches no further for most texts.
template <class View, class Out>
bool replace_into(View s, View old_text, View new_text, Out& out) {
  const size_t first = old_text.empty() ? 0 : find_from(s, old_text, 0);
  if (first == View::npos) return false;
  if (!old_text.empty() && old_text.size() == new_text.size()) {
    replace_same_length(s, old_text, new_text, first, out);
    return true;
  }
  // One long text polls after each block of characters gone through.
  interrupt::Meter meter;
  constexpr size_t kKept = 16;
  size_t hits[kKept];
  uint64_t count = 0;
  if (old_text.empty()) {
    count = s.size() + 1;
  } else {
    for (size_t pos = first, from = 0; pos != View::npos; pos = find_from(s, old_text, from)) {
      meter.add(pos + old_text.size() - from + 1);
      from = pos + old_text.size();
      if (count < kKept) hits[count] = pos;
      ++count;
    }
  }
  const uint64_t kept = s.size() - (old_text.empty() ? 0 : count * old_text.size());
  check_sizes(kept, saturated_product(count, new_text.size()));
  if (old_text.empty()) {
    out.clear();
    out.reserve(kept + count * new_text.size());
    out.append(new_text);
    for (size_t k = 0; k < s.size(); ++k) {
      meter.add(new_text.size() + 1);
      out.push_back(s[k]);
      out.append(new_text);
    }
    return true;
  }
  // Written through a pointer into the text made its final length: appends
  // check their room at each piece, which costs a short text more than its
  // characters.
  out.clear();
  interrupt::resize(out, kept + count * new_text.size());
  auto* to = out.data();
  size_t i = 0;
  for (uint64_t k = 0; k < count; ++k) {
    const size_t pos = k < kKept ? hits[k] : find_from(s, old_text, i);
    meter.add(pos + new_text.size() - i + 1);
    to = std::copy(s.data() + i, s.data() + pos, to);
    to = std::copy(new_text.begin(), new_text.end(), to);
    i = pos + old_text.size();
  }
  std::copy(s.data() + i, s.data() + s.size(), to);
  return true;
}

template <class View>
std::basic_string<typename View::value_type> replace_of(View s, View old_text, View new_text) {
  std::basic_string<typename View::value_type> out;
  if (!replace_into(s, old_text, new_text, out)) out = s;
  return out;
}

}  // namespace

Text expandtabs(TextView s, int64_t tabsize) { return expandtabs_of(s, tabsize); }
std::string expandtabs(Latin1View s, int64_t tabsize) { return expandtabs_of(s, tabsize); }
size_t expandtabs_length(TextView s, int64_t tabsize) { return expandtabs_length_of(s, tabsize); }
size_t expandtabs_length(Latin1View s, int64_t tabsize) { return expandtabs_length_of(s, tabsize); }
void expandtabs_into(TextView s, int64_t tabsize, char32_t* out) { expandtabs_into_of(s, tabsize, out); }
void expandtabs_into(Latin1View s, int64_t tabsize, char* out) { expandtabs_into_of(s, tabsize, out); }
Text replace(TextView s, TextView old_text, TextView new_text) { return replace_of(s, old_text, new_text); }
std::string replace(Latin1View s, Latin1View old_text, Latin1View new_text) {
  return replace_of(s, old_text, new_text);
}
bool replace(TextView s, TextView old_text, TextView new_text, Text& out) {
  return replace_into(s, old_text, new_text, out);
}
bool replace(Latin1View s, Latin1View old_text, Latin1View new_text, std::string& out) {
  return replace_into(s, old_text, new_text, out);
}

namespace {

// Python's find and rfind over the slice [start:end], for texts of either width.
template <class View, bool Reverse>
int64_t find_in(View s, View sub, Bound start, Bound end) {
  int64_t lo, hi;
  if (!find_range(s.size(), sub.size(), start, end, lo, hi)) return -1;
  const View range = s.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
  const size_t pos = Reverse ? range.rfind(sub) : range.find(sub);
  return pos == View::npos ? -1 : lo + static_cast<int64_t>(pos);
}

}  // namespace

int64_t find(TextView s, TextView sub, Bound start, Bound end) { return find_in<TextView, false>(s, sub, start, end); }
int64_t rfind(TextView s, TextView sub, Bound start, Bound end) { return find_in<TextView, true>(s, sub, start, end); }
int64_t find(Latin1View s, Latin1View sub, Bound start, Bound end) {
  return find_in<Latin1View, false>(s, sub, start, end);
}
int64_t rfind(Latin1View s, Latin1View sub, Bound start, Bound end) {
  return find_in<Latin1View, true>(s, sub, start, end);
}

namespace {

// The case mapping of eight ASCII bytes at once: a byte's top bit is set by
// adding what lifts the first cased letter to 0x80, and again by adding what
// lifts the one after the last; the letters are where only the first is set.
// No byte carries into the next while all are below 0x80. `seen` notes the
// letters mapped.
template <bool Upper>
uint64_t ascii_case_word(uint64_t w, uint64_t& seen) {
  constexpr uint64_t from = Upper ? 'a' : 'A';
  const uint64_t cased = (w + kByteOnes * (0x80 - from)) & ~(w + kByteOnes * (0x80 - from - 26)) & kByteTops;
  seen |= cased;
  return Upper ? w - (cased >> 2) : w + (cased >> 2);
}

// A short ASCII text (at most 16 bytes, the most of column texts) mapped as
// two words, overlapping where it is shorter; false where some byte is above
// ASCII. A loop over so few bytes costs more in its turns than in its work.
template <bool Upper>
bool short_ascii_case(const unsigned char* p, size_t n, unsigned char* o, size_t& answer) {
  uint64_t w0 = 0, w1 = 0;
  if (n >= 8) {
    w0 = word_at(p);
    w1 = word_at(p + n - 8);
  } else {
    for (size_t k = 0; k < n; ++k) w0 |= uint64_t{p[k]} << (8 * k);
  }
  if (((w0 | w1) & kByteTops) != 0) return false;
  uint64_t seen = 0;
  const uint64_t r0 = ascii_case_word<Upper>(w0, seen);
  const uint64_t r1 = ascii_case_word<Upper>(w1, seen);
  if (seen == 0) {
    answer = kSameLatin1;
  } else if (n >= 8) {
    std::memcpy(o + n - 8, &r1, 8);  // the overlap has the same bytes in both
    std::memcpy(o, &r0, 8);
    answer = n;
  } else {
    for (size_t k = 0; k < n; ++k) o[k] = static_cast<unsigned char>(r0 >> (8 * k));
    answer = n;
  }
  return true;
}

// The ASCII case mapping of n bytes, in one loop the compiler writes in vector
// code: `changed` and `high` gather the bits of the letters mapped and of every
// byte read. The pointers are restrict: a store through a byte pointer may
// otherwise write anything, the bits gathered included, which would be read
// again at every byte and keep the loop out of vector code.
template <bool Upper>
[[gnu::always_inline]] inline void ascii_case_run(const unsigned char* __restrict in, unsigned char* __restrict to,
                                                  size_t n, unsigned char& changed, unsigned char& high) {
  constexpr unsigned char from = Upper ? 'a' : 'A';
  unsigned char run_changed = 0, run_high = 0;
  for (size_t k = 0; k < n; ++k) {
    const unsigned char c = in[k];
    const unsigned char cased = static_cast<unsigned char>(c - from) < 26 ? 0x20 : 0;
    to[k] = static_cast<unsigned char>(Upper ? c - cased : c + cased);
    run_changed |= cased;
    run_high |= c;
  }
  changed |= run_changed;
  high |= run_high;
}

// The same loop for a long run, at the machine's widest vectors: a text of
// 10**5-10**6 bytes, which the cache holds, took 2.4x the time at 16 bytes a
// turn. Beyond the cache the loop waits on memory at any width.
template <bool Upper>
EXPR_VECTOR_CLONES void wide_ascii_case_run(const unsigned char* __restrict in, unsigned char* __restrict to, size_t n,
                                            unsigned char& changed, unsigned char& high) {
  ascii_case_run<Upper>(in, to, n, changed, high);
}

// A case mapping of Latin-1 bytes. ASCII texts, nearly all, take one pass in
// vector code (short ones, a pass over words): every byte mapped, and whether
// any changed or lay above ASCII noted on the way. The others take the Latin-1
// rules.
template <bool Upper>
size_t latin1_case(Latin1View s, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* o = reinterpret_cast<unsigned char*>(out);
  const size_t n = s.size();
  size_t answer;
  if (n <= 16 && short_ascii_case<Upper>(p, n, o, answer)) return answer;
  // A column's texts, mostly short, stay in the inline loop: a clone is an
  // indirect call.
  constexpr size_t kLongRun = 256;
  unsigned char changed = 0, high = 0;
  // One long text polls between blocks of its bytes.
  interrupt::in_blocks<interrupt::kBytes>(n, [&](size_t lo, size_t hi) {
    if (hi - lo < kLongRun)
      ascii_case_run<Upper>(p + lo, o + lo, hi - lo, changed, high);
    else
      wide_ascii_case_run<Upper>(p + lo, o + lo, hi - lo, changed, high);
  });
  if (high < 0x80) return changed ? n : kSameLatin1;
  // Beyond ASCII: à..þ (but ÷) and À..Þ (but ×) are the cased pairs; "ß"
  // upper is "SS"; "µ" and "ÿ" upper lie outside Latin-1.
  size_t w = 0;
  bool any = false;
  for (size_t lo = 0; lo < n; lo += interrupt::kBytes) {
    if (lo != 0) interrupt::poll();
    for (size_t k = lo, hi = std::min(n, lo + interrupt::kBytes); k < hi; ++k) {
      const unsigned char c = p[k];
      unsigned char m = c;
      if (Upper) {
        if (c == 0xB5 || c == 0xFF) return kNotLatin1;
        if (c == 0xDF) {
          o[w++] = 'S';
          o[w++] = 'S';
          any = true;
          continue;
        }
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) m = static_cast<unsigned char>(c - 0x20);
      } else {
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) m = static_cast<unsigned char>(c + 0x20);
      }
      any = any || m != c;
      o[w++] = m;
    }
  }
  return any ? w : kSameLatin1;
}

}  // namespace

size_t upper(Latin1View s, char* out) { return latin1_case<true>(s, out); }
size_t lower(Latin1View s, char* out) { return latin1_case<false>(s, out); }

std::pair<int64_t, int64_t> slice_span(size_t size, Bound start, Bound end, int64_t k) {
  const auto n = static_cast<int64_t>(size);
  // The host's PySlice_AdjustIndices.
  auto adjust = [&](Bound bound, int64_t absent) {
    if (!bound) return absent;
    int64_t v = *bound;
    if (v < 0) {
      v += n;
      if (v < 0) v = k < 0 ? -1 : 0;
    } else if (v >= n) {
      v = k < 0 ? n - 1 : n;
    }
    return v;
  };
  return {adjust(start, k < 0 ? n - 1 : 0), adjust(end, k < 0 ? -1 : n)};
}

Text slice(TextView s, Bound start, Bound end, Bound step) {
  // The host clips a huge negative step to -maxsize, so that it can be negated.
  const int64_t k = std::max(step.value_or(1), -INT64_MAX);
  if (k == 0) value_error("slice step cannot be zero");
  const auto [a, b] = slice_span(s.size(), start, end, k);
  Text out;
  if (k > 0) {
    // Steps compared before adding, so a huge step cannot overflow.
    for (int64_t i = a; i < b; i += k) {
      out.push_back(s[static_cast<size_t>(i)]);
      if (b - i <= k) break;
    }
  } else {
    for (int64_t i = a; i > b; i += k) {
      out.push_back(s[static_cast<size_t>(i)]);
      if (i - b <= -k) break;
    }
  }
  return out;
}

Bound slice_index(const Value& v) {
  switch (v.kind()) {
    case Kind::None: return std::nullopt;
    case Kind::Bool:
    case Kind::NpBool: return v.as_bool() ? 1 : 0;
    case Kind::Int:
    case Kind::NpInt: return v.as_int();
    case Kind::BigInt: return sgn(v.as_big()) < 0 ? INT64_MIN : INT64_MAX;
    default: type_error("slice indices must be integers or None or have an __index__ method");
  }
}

namespace {

// The properties and mappings of the first code points (Latin, Greek, Cyrillic,
// Armenian, Hebrew, Arabic ...), read from ICU once: asking ICU per character
// costs more than the rest of a text operation.
constexpr char32_t kCached = 0x800;

enum : uint16_t {
  kCasedFlag = 1,
  kUpperFlag = 2,
  kLowerFlag = 4,
  kTitleFlag = 8,
  kIgnorableFlag = 16,
  kAlphaFlag = 32,
};

struct CharInfo {
  uint16_t flags = 0;
  int8_t numeric = U_NT_NONE;
  uint8_t length[3] = {0, 0, 0};  // of the upper, lower and title mappings
  char32_t mapped[3][3] = {};
};

std::vector<CharInfo> make_char_table() {
  {
    std::vector<CharInfo> t(kCached);
    for (char32_t c = 0; c < kCached; ++c) {
      CharInfo& info = t[c];
      info.flags =
          static_cast<uint16_t>((cased_icu(c) ? kCasedFlag : 0) | (upper_icu(c) ? kUpperFlag : 0) |
                                (lower_icu(c) ? kLowerFlag : 0) | (title_icu(c) ? kTitleFlag : 0) |
                                (case_ignorable_icu(c) ? kIgnorableFlag : 0) | (alpha_icu(c) ? kAlphaFlag : 0));
      info.numeric = static_cast<int8_t>(numeric_type_icu(c));
      for (int m = 0; m < 3; ++m) {
        Text out;
        append_full_icu(c, static_cast<Mapping>(m), out);
        if (out.size() > 3) out.assign(1, c);  // never for these code points; kept whole by ICU otherwise
        info.length[m] = static_cast<uint8_t>(out.size());
        std::copy(out.begin(), out.end(), info.mapped[m]);
      }
    }
    return t;
  }
}

// Read at load: no guard on the per-character path.
const std::vector<CharInfo> kTable = make_char_table();
const std::vector<CharInfo>& char_table() { return kTable; }

bool flag(char32_t c, uint16_t f) { return (char_table()[c].flags & f) != 0; }

bool is_case_ignorable(char32_t c) { return c < kCached ? flag(c, kIgnorableFlag) : case_ignorable_icu(c); }

[[gnu::noinline]] char32_t* put_full_icu(char32_t c, Mapping m, char32_t* out) {
  Text t;
  append_full_icu(c, m, t);
  return std::copy(t.begin(), t.end(), out);
}

char32_t* put_full(char32_t c, Mapping m, char32_t* out) {
  if (c >= kCached) {
    if (has_no_case(c)) [[likely]] {
      *out = c;
      return out + 1;
    }
    return put_full_icu(c, m, out);
  }
  const CharInfo& info = char_table()[c];
  const int k = static_cast<int>(m);
  return std::copy_n(info.mapped[k], info.length[k], out);
}

int numeric_type(char32_t c) { return c < kCached ? char_table()[c].numeric : numeric_type_icu(c); }
bool alpha_char(char32_t c) { return c < kCached ? flag(c, kAlphaFlag) : alpha_icu(c); }

}  // namespace

bool is_cased(char32_t c) { return c < kCached ? flag(c, kCasedFlag) : !has_no_case(c) && cased_icu(c); }
bool is_upper(char32_t c) { return c < kCached ? flag(c, kUpperFlag) : !has_no_case(c) && upper_icu(c); }
bool is_lower(char32_t c) { return c < kCached ? flag(c, kLowerFlag) : !has_no_case(c) && lower_icu(c); }
bool is_title(char32_t c) { return c < kCached ? flag(c, kTitleFlag) : !has_no_case(c) && title_icu(c); }

}  // namespace expr::pystr
