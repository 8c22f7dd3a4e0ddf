// Python's str methods on texts of code points, in one place: every built-in
// that mirrors a str method (case mapping, predicates, stripping, searching)
// and the core's own parsing and printing take them from here.
//
// The host's Unicode database is version 14.0 (Python 3.11); ICU's tables are
// newer, so code points assigned after 14.0 are treated as unassigned, as the
// host treats them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/text/text.hpp"

namespace expr::pystr {

// The longest text a str method here builds (the one limit of a text, see
// core/text/text.hpp), and the most code points one array operation builds in all
// (1 GiB). Above them the operation raises MemoryError before allocating, as
// the host does when it cannot get the memory: a request for 10**12
// characters, or a tab size of 10**8, must fail at once, not after exhausting
// the machine.
inline constexpr uint64_t kMaxLength = kMaxTextLength;
inline constexpr uint64_t kMaxTotalLength = uint64_t{1} << 28;
// MemoryError when a text of `length` code points is beyond kMaxLength.
inline void check_length(uint64_t length) { check_text_length(length); }
// MemoryError when `count` texts of `length` code points are beyond kMaxTotalLength.
void check_total_length(uint64_t count, uint64_t length);

// Whether the host's Unicode database (14.0) knows the code point.
bool in_host_unicode(char32_t c);

// str.isspace() of one code point: the host's whitespace for strip(), split() and number parsing.
bool isspace(char32_t c);
// str.isprintable() of one code point outside ASCII.
bool isprintable(char32_t c);

// The character classes of the host's Unicode database.
bool is_cased(char32_t c);
bool is_upper(char32_t c);  // Uppercase property
bool is_lower(char32_t c);  // Lowercase property
bool is_title(char32_t c);  // general category Lt
// Whether no case mapping changes the code point and no case property names it
// (CJK ideographs, Hangul, kana, most symbols): read from a bit, no ICU call.
bool has_no_case(char32_t c);

// Case mappings, full (one code point may become several): str.upper() ("ß"
// gives "SS"), str.lower() (final sigma), str.title(), str.capitalize(), str.swapcase().
Text upper(TextView s);
Text lower(TextView s);
// The same into `out`, its content replaced: a column mapped text by text
// reuses one buffer.
void upper(TextView s, Text& out);
void lower(TextView s, Text& out);
// At most this many code points come of one under a full case mapping.
inline constexpr size_t kMaxCaseGrowth = 3;
// The mapping written to `out`, which has room for kMaxCaseGrowth * s.size()
// code points; answers its length.
size_t upper(TextView s, char32_t* out);
size_t lower(TextView s, char32_t* out);
// The same of a text kept as Latin-1 bytes, into `out` (room for
// kMaxLatin1CaseGrowth * s.size() bytes): the length written, kSameLatin1 when
// the text maps to itself (nothing written), or kNotLatin1 when some
// character maps outside Latin-1 ("µ" and "ÿ" under upper).
inline constexpr size_t kMaxLatin1CaseGrowth = 2;
inline constexpr size_t kSameLatin1 = SIZE_MAX;
inline constexpr size_t kNotLatin1 = SIZE_MAX - 1;
size_t upper(Latin1View s, char* out);
size_t lower(Latin1View s, char* out);
Text title(TextView s);
Text capitalize(TextView s);
Text swapcase(TextView s);
// The same written to `out`, as upper() of a text of code points writes it.
size_t title(TextView s, char32_t* out);
size_t capitalize(TextView s, char32_t* out);
size_t swapcase(TextView s, char32_t* out);
// The same of a text kept as Latin-1 bytes, answered as upper() of one is.
size_t title(Latin1View s, char* out);
size_t capitalize(Latin1View s, char* out);
size_t swapcase(Latin1View s, char* out);
// The same of an ASCII text, which maps to as many ASCII characters: written
// at `out` (room for s.size() bytes), answering s.size(), or kSameLatin1 when
// the text maps to itself. No character is tested for a mapping beyond ASCII,
// nor the answer compared afterwards. (upper() and lower() of Latin-1 bytes
// answer an ASCII text so already.)
size_t title_ascii(Latin1View s, char* out);
size_t capitalize_ascii(Latin1View s, char* out);
size_t swapcase_ascii(Latin1View s, char* out);

// str.isalpha() ... str.istitle().
bool isalpha(TextView s);
bool isalnum(TextView s);
bool isdecimal(TextView s);
bool isdigit(TextView s);
bool isnumeric(TextView s);
bool isspace(TextView s);
bool islower(TextView s);
bool isupper(TextView s);
bool istitle(TextView s);
// The same of a text kept as Latin-1 bytes.
bool isalpha(Latin1View s);
bool isalnum(Latin1View s);
bool isdecimal(Latin1View s);
bool isdigit(Latin1View s);
bool isnumeric(Latin1View s);
bool isspace(Latin1View s);
bool islower(Latin1View s);
bool isupper(Latin1View s);
bool istitle(Latin1View s);

// str.strip(), str.lstrip(), str.rstrip() without characters: the host's whitespace.
TextView strip(TextView s, bool left, bool right);
// The same of a text kept as Latin-1 bytes.
Latin1View strip(Latin1View s, bool left, bool right);

// str.split(sep, maxsplit): whitespace mode without `sep`; a negative maxsplit
// is no limit. ValueError "empty separator" for an empty `sep`.
std::vector<Text> split(TextView s, const Text* sep, int64_t maxsplit);
// The same of a text kept as Latin-1 bytes, as views of its bytes.
std::vector<Latin1View> split(Latin1View s, const Latin1View* sep, int64_t maxsplit);

// str.expandtabs(tabsize): columns restart after "\n" and "\r"; tabs vanish
// for a size of 0 or less.
Text expandtabs(TextView s, int64_t tabsize);
std::string expandtabs(Latin1View s, int64_t tabsize);
// The same in two steps, for a caller writing into room of its own: the
// expanded length (the length error as above), then the expansion into room
// of that length.
size_t expandtabs_length(TextView s, int64_t tabsize);
size_t expandtabs_length(Latin1View s, int64_t tabsize);
void expandtabs_into(TextView s, int64_t tabsize, char32_t* out);
void expandtabs_into(Latin1View s, int64_t tabsize, char* out);

// str.replace(old, new) with no count.
Text replace(TextView s, TextView old_text, TextView new_text);
std::string replace(Latin1View s, Latin1View old_text, Latin1View new_text);
// The same written to `out`, whose room is reused; false (`out` left as it
// is) where `s` holds no `old_text`, and is its own answer.
bool replace(TextView s, TextView old_text, TextView new_text, Text& out);
bool replace(Latin1View s, Latin1View old_text, Latin1View new_text, std::string& out);

// A slice bound as the host reads it: none, or an integer already clipped to int64.
using Bound = std::optional<int64_t>;

// str.find / str.rfind with slice bounds: the position in the whole text, or -1.
int64_t find(TextView s, TextView sub, Bound start, Bound end);
int64_t rfind(TextView s, TextView sub, Bound start, Bound end);
// The same of texts kept as Latin-1 bytes.
int64_t find(Latin1View s, Latin1View sub, Bound start, Bound end);
int64_t rfind(Latin1View s, Latin1View sub, Bound start, Bound end);

// s[start:end:step]; ValueError "slice step cannot be zero".
Text slice(TextView s, Bound start, Bound end, Bound step);
// The first and the stop position of that slice of a text of `size`
// characters for a step `k` other than 0, its bounds adjusted as the host
// adjusts them (the slice is empty unless the first lies before the stop in
// the step's direction).
std::pair<int64_t, int64_t> slice_span(size_t size, Bound start, Bound end, int64_t k);

}  // namespace expr::pystr

namespace expr::pystr {

// A slice index as the host reads one (`__index__`): none, booleans and
// integers (huge ones clipped to int64, as the host clips them to its own
// size); TypeError "slice indices must be integers or None or have an __index__ method" otherwise.
Bound slice_index(const Value& v);

}  // namespace expr::pystr
