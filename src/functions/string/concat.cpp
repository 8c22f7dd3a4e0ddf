// Composition of texts: values and arrays concatenated row by row, and an array joined into one text.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "core/bytes.hpp"
#include "core/column_reader.hpp"
#include "core/float_format.hpp"
#include "core/text/host_text.hpp"
#include "core/text/pystr.hpp"
#include "core/text/text.hpp"
#include "core/text/text_answers.hpp"
#include "functions/framework/declare.hpp"
#include "functions/framework/module_names.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// A literal delimiter found in a text in linear time whatever the two hold
// (Knuth-Morris-Pratt), so that merging runs of it never turns quadratic.
class Finder {
 public:
  explicit Finder(const Text& needle) : needle_(needle), fail_(needle.size(), 0) {
    for (size_t i = 1, k = 0; i < needle_.size(); ++i) {
      while (k > 0 && needle_[i] != needle_[k]) k = fail_[k - 1];
      if (needle_[i] == needle_[k]) ++k;
      fail_[i] = k;
    }
  }

  // The first position at or after `from` where the needle starts, or npos.
  size_t find(const Text& hay, size_t from) const {
    for (size_t i = from, k = 0; i < hay.size(); ++i) {
      while (k > 0 && hay[i] != needle_[k]) k = fail_[k - 1];
      if (hay[i] == needle_[k]) ++k;
      if (k == needle_.size()) return i + 1 - k;
    }
    return Text::npos;
  }

  bool starts_at(const Text& hay, size_t at) const { return hay.compare(at, needle_.size(), needle_) == 0; }

  // Every run of whole copies of the needle, leftmost first, becomes one copy.
  Text merge_runs(const Text& s) const {
    const size_t n = needle_.size();
    Text out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t at = find(s, 0); at != Text::npos; at = find(s, i)) {
      out.append(s, i, at - i);
      out += needle_;
      i = at + n;
      while (i + n <= s.size() && starts_at(s, i)) i += n;
    }
    out.append(s, i, Text::npos);
    return out;
  }

 private:
  const Text& needle_;
  std::vector<size_t> fail_;
};

// Every run of whitespace becomes one blank; none is left at either end.
Text clean_whitespace(const Text& s) {
  Text out;
  out.reserve(s.size());
  bool pending = false;
  for (char32_t c : s) {
    if (pystr::isspace(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending) out.push_back(U' ');
    pending = false;
    out.push_back(c);
  }
  return out;
}

// The text one value contributes: none contributes nothing, anything else its str().
TextRef piece_of(const Value& v) {
  static const TextRef empty = std::make_shared<const Text>();
  if (v.is_none()) return empty;
  if (v.is_text()) return v.text_ref();
  return std::make_shared<const Text>(py_str_text(v));
}

// Appends the bytes of `t` at `out`: most are few (a delimiter, a code, a
// date, a name), copied a word or two at a time, where a call to the general
// copy costs more than the copy; a long one a block at a time between polls.
inline char* put_bytes(char* out, Latin1View t) {
  if (t.size() > interrupt::kBytes) [[unlikely]]
    return interrupt::copy_n(t.data(), t.size(), out);
  copy_bytes(out, t.data(), t.size());
  return out + t.size();
}

// The pieces of one argument: one for a single value, one per row for an
// array (a text array's own texts, or an object array's host texts with their
// None places as empty pieces, or each element's str).
struct Column {
  TextRef single;
  const Latin1View* narrow = nullptr;  // a text array's one-byte views, where it has them
  std::optional<TextReader> texts;     // a text array's texts, read one at a time: each lasts until the next is read
  const uint8_t* none = nullptr;       // the None places of `texts`, if any
  std::vector<TextRef> pieces;
  bool is_none(size_t row) const { return none && none[row] != 0; }
  TextView at(size_t row) const {
    if (single) return TextView(*single);
    if (texts) return is_none(row) ? TextView() : (*texts)[row];
    return TextView(*pieces[row]);
  }
};

// What the host says when a value that is not a text is used to join texts.
[[noreturn]] void no_join(const Value& delimiter) {
  raise(ErrorKind::AttributeError, "'" + py_tp_name(delimiter) + "' object has no attribute 'join'");
}

const Text& delimiter_text(const Value& delimiter) {
  if (!delimiter.is_text()) no_join(delimiter);
  return delimiter.as_text();
}

// The rows' pieces, with what the answer asks of them found in one walk of
// each argument: the characters of all rows, the longest row, and the rows
// some piece of which is held as code points (all of them where a single
// value is beyond Latin-1), which are joined as code points while the others
// are joined as bytes.
struct Rows {
  std::vector<Column> columns;
  size_t fixed = 0;  // what every row has: the single values and the delimiters
  TextSize total;
  size_t longest = 0;
  std::vector<size_t> wide;  // ascending
  bool all_wide = false;
  // Each single value's bytes, where it has them.
  std::vector<std::optional<std::string>> singles;

  Rows(const Args& args, size_t rows, const Text& delim) : columns(args.size()), singles(args.size()) {
    fixed = args.empty() ? 0 : delim.size() * (args.size() - 1);
    size_t arrays = 0, wide_columns = 0;
    uint64_t longest_bound = 0;  // the longest pieces of each argument together
    for (size_t a = 0; a < args.size(); ++a) {
      const Value& v = args[a];
      Column& c = columns[a];
      if (!v.is_array()) {
        c.single = piece_of(v);
        fixed += c.single->size();
        single_bytes(a);
        continue;
      }
      ++arrays;
      const size_t wide_before = wide.size();
      Lengths lengths;
      if (const ColumnReader column(v.as_array()); column.texts()) {
        const TextColumn& texts = *column.text_column();
        c.texts.emplace(texts);
        c.none = column.none_mask();
        const TextColumn::Mixed mixed = texts.mixed();
        c.narrow = mixed ? mixed.narrow->data() : texts.latin1() ? texts.latin1()->data() : nullptr;
        lengths = c.none ? walk(texts, c.none) : walk(texts, nullptr);
      } else {
        c.pieces.reserve(rows);
        for (size_t i = 0; i < rows; ++i) {
          interrupt::at(i);
          c.pieces.push_back(piece_of(column.array().at(i)));
          const Text& t = *c.pieces.back();
          lengths.add(t.size());
          if (!fits_latin1(t)) wide.push_back(i);
        }
      }
      total.add(lengths.sum);
      longest_bound += lengths.longest;
      wide_columns += wide.size() != wide_before;
    }
    total.add(fixed, rows);
    if (wide_columns > 1) {
      std::sort(wide.begin(), wide.end());
      wide.erase(std::unique(wide.begin(), wide.end()), wide.end());
    }
    // With two arrays or more, the longest row is found only where the
    // longest pieces together could be too long for one text.
    longest = static_cast<size_t>(fixed + longest_bound);
    if (arrays > 1 && fixed + longest_bound > kMaxTextLength) {
      longest = 0;
      for (size_t row = 0; row < rows; ++row) {
        interrupt::at(row);
        longest = std::max(longest, size(row));
      }
    }
  }

  // The length of a row's pieces joined by the delimiter.
  size_t size(size_t row) const {
    size_t n = fixed;
    for (const Column& c : columns)
      if (!c.single) n += c.texts ? (c.is_none(row) ? 0 : c.texts->length(row)) : c.pieces[row]->size();
    return n;
  }

 private:
  // The characters of an argument's pieces and the longest of them.
  struct Lengths {
    uint64_t sum = 0;
    size_t longest = 0;
    void add(size_t n) {
      sum += n;
      longest = std::max(longest, n);
    }
  };

  // A text column's lengths, None (at the places `none` gives, if any) as
  // empty, noting the rows of texts held as code points.
  template <class None>
  Lengths walk(const TextColumn& texts, None none) {
    const auto is_none = [none](size_t i) {
      if constexpr (std::is_same_v<None, std::nullptr_t>)
        return false;
      else
        return none[i] != 0;
    };
    Lengths lengths;
    each_held_text(
        texts, [&](size_t i, Latin1View t) { lengths.add(is_none(i) ? 0 : t.size()); },
        [&](size_t i, TextView t) {
          if (is_none(i)) return;
          lengths.add(t.size());
          wide.push_back(i);
        });
    return lengths;
  }

  // Single value a's bytes where it is below U+0100. It may be long: read and
  // copied a block at a time.
  void single_bytes(size_t a) {
    const Text& t = *columns[a].single;
    if (!fits_latin1(t)) {
      all_wide = true;
      return;
    }
    singles[a].emplace(t.size(), '\0');
    interrupt::copy_n(t.data(), t.size(), singles[a]->data());
  }
};

// Writes a row's pieces joined by the delimiter to `out`, which has room for
// the row's size: nothing before the first piece or after the last.
void write_joined(const std::vector<Column>& columns, size_t row, const Text& delimiter, char32_t* out) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out = std::copy(delimiter.begin(), delimiter.end(), out);
    const TextView piece = columns[i].at(row);
    out = interrupt::copy_n(piece.data(), piece.size(), out);
  }
}

Text joined(const Rows& rows, size_t row, const Text& delimiter) {
  Text out(rows.size(row), U'\0');
  write_joined(rows.columns, row, delimiter, out.data());
  return out;
}

// Plain joins (no delimiter) of `n` rows, written by the one writer of text
// answers: a row whose pieces are all one-byte (a Latin-1 column's texts, a
// mixed column's one-byte texts, single texts below U+0100, a value's text
// below it) as bytes, any other as code points beside them.
ArrayRef plain_joins(const Rows& rows, size_t n) {
  const std::vector<Column>& columns = rows.columns;
  TextAnswers out(n);
  out.reserve(static_cast<size_t>(rows.total.total()));
  // The w-th row joined as code points (n past the last).
  const auto wide_row = [&](size_t w) {
    if (rows.all_wide) return w;
    return w < rows.wide.size() ? rows.wide[w] : n;
  };
  size_t w = 0;
  size_t next_wide = wide_row(0);
  for (size_t row = 0; row < n; ++row) {
    interrupt::at(row);
    if (row == next_wide) [[unlikely]] {
      const size_t size = rows.size(row);
      write_joined(columns, row, Text(), out.wide_room(size));
      out.wrote_wide(size);
      next_wide = wide_row(++w);
      continue;
    }
    // Every piece of the row is held as bytes (a column's None as nothing).
    size_t size = rows.fixed;
    for (const Column& c : columns)
      if (!c.single) size += c.texts ? (c.is_none(row) ? 0 : c.narrow[row].size()) : c.pieces[row]->size();
    char* p = out.room(size);
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (c.single) {
        p = put_bytes(p, *rows.singles[i]);
      } else if (c.texts) {
        if (!c.is_none(row)) p = put_bytes(p, c.narrow[row]);
      } else {
        for (const char32_t ch : *c.pieces[row]) *p++ = static_cast<char>(ch);
      }
    }
    out.wrote(size);
  }
  return out.finish();
}

Value concat_values(const Args& args, const Value& delimiter, const Value& sanitize_whitespace) {
  std::set<size_t> arrays_size;
  for (const Value& v : args)
    if (v.is_array()) arrays_size.insert(py_len(v));
  if (arrays_size.size() > 1) value_error("All array arguments must have the same length for concatenation.");
  const bool array_form = arrays_size.size() == 1;
  const size_t n = array_form ? *arrays_size.begin() : 1;
  if (array_form && n == 0) return cast_np_array(std::vector<Value>{});
  const Text& delim = delimiter_text(delimiter);

  const Rows rows(args, n, delim);
  if (!array_form) {
    rows.total.check();
  } else {
    // Each row's text within the limit of one text, and the rows together
    // within an array operation's.
    pystr::check_total_length(1, rows.total.total());
    check_text_length(rows.longest);
  }

  std::optional<Finder> finder;
  if (!delim.empty()) finder.emplace(delim);
  const bool clean = truth(sanitize_whitespace);
  auto shape = [&](size_t row) {
    Text text = joined(rows, row, delim);
    if (finder) {
      text = finder->merge_runs(text);
      if (array_form) {
        if (finder->starts_at(text, 0)) text.erase(0, delim.size());
        if (text.size() >= delim.size() && finder->starts_at(text, text.size() - delim.size()))
          text.erase(text.size() - delim.size());
      }
    }
    if (clean) text = clean_whitespace(text);
    return text;
  };

  if (!array_form) return Value::str(shape(0));
  if (!finder && !clean) return Value::array(plain_joins(rows, n));
  TextAnswers texts(n);
  for (size_t row = 0; row < n; ++row) {
    interrupt::at(row);
    texts.text(shape(row));
  }
  return Value::array(texts.finish());
}

// A joined text's bytes in the same block as the text.
struct JoinedLatin1 : HostText {
  std::string storage;
};

// str_concat of single texts kept at one byte a character (and None, which
// adds nothing), joined without a delimiter or the cleaning of whitespace, as
// the general joining joins them: their bytes into one text, no code point
// made. A call on one value a time comes here. Null where it does not apply.
std::optional<Value> joined_bytes(const Args& args, const Value& delimiter, const Value& sanitize_whitespace) {
  if (!delimiter.is_text() || !delimiter.as_text().empty()) return std::nullopt;
  if (sanitize_whitespace.kind() != Kind::Bool || sanitize_whitespace.as_bool()) return std::nullopt;
  TextSize size;
  bool ascii = true;
  for (const Value& v : args) {
    if (v.is_none()) continue;
    const std::string_view* bytes = v.latin1_text();
    if (!bytes) return std::nullopt;
    size.add(bytes->size());
    ascii = ascii && v.known_ascii();
  }
  size.check();
  auto t = std::make_shared<JoinedLatin1>();
  interrupt::resize(t->storage, static_cast<size_t>(size.total()));
  char* out = t->storage.data();
  for (const Value& v : args)
    if (!v.is_none()) out = interrupt::copy_n(v.latin1_text()->data(), v.latin1_text()->size(), out);
  t->bytes = t->storage;
  t->narrow = true;
  t->ascii = ascii;
  return Value::str(std::move(t));
}

Member func_str_concat() {
  return builtin("func_str_concat",
                 {var_positional("args"), keyword_only("delimiter", Value::str(Text())),
                  keyword_only("sanitize_whitespace", Value::boolean(false))},
                 "Concatenates multiple arguments into a single string, with optional joining string and whitespace "
                 "sanitization.",
                 [](const Args& args, const Value& delimiter, const Value& sanitize_whitespace) {
                   if (std::optional<Value> joined = joined_bytes(args, delimiter, sanitize_whitespace))
                     return std::move(*joined);
                   return concat_values(args, delimiter, sanitize_whitespace);
                 });
}

// ---- join --------------------------------------------------------------------

// The text cast of the whole argument, none as the empty text: one text for a
// single value, an array of texts for an array or a host sequence.
Value text_cast(const Value& value) {
  const Value empty = Value::str(Text());
  auto identity = [](const Args& a, const Kwargs&) { return a[0]; };
  if (!value.is_sequence()) return string_vectorize(identity, empty, {value});
  // A host sequence is read as numpy reads it into an object array: items of one
  // common length make rows, anything else stays one element each.
  const std::vector<Value>& items = value.as_items();
  bool rows = !items.empty();
  for (const Value& item : items)
    rows = rows && (item.is_sequence() || item.is_array()) && py_len(item) == py_len(items.front());
  if (!rows) return string_vectorize(identity, empty, {Value::array(Array::from_objects(items))});
  std::vector<Value> row_arrays;
  row_arrays.reserve(items.size());
  for (const Value& item : items) row_arrays.push_back(cast_np_array(item));
  const Value objects = cast_np_array(row_arrays);
  return string_vectorize(identity, empty, {objects});
}

// A one-dimensional column of texts (their None places joining as empty
// texts, as their text cast gives them) or a typed array of numbers or bools,
// which holds no none and no date: each element's text goes straight into the
// result, with no array of texts in between.
std::optional<Text> join_typed(const Value& arr, const Text& d) {
  if (!arr.is_array()) return std::nullopt;
  using Storage = ColumnReader::Storage;
  const ColumnReader column(arr.as_array());
  const Storage s = column.storage();
  if (!column.texts() && s != Storage::Ints && s != Storage::Floats && s != Storage::Bools) return std::nullopt;
  const size_t n = column.size();
  const TextColumn* texts = column.text_column();
  const auto text = [&](size_t i) { return column.is_none(i) ? TextView() : (*texts)[i]; };
  TextSize size;
  if (texts) {
    for (size_t i = 0; i < n; ++i) size.add(text(i).size());
  } else {
    size.add(n);  // a number's text is never longer than its storage, so only the delimiters can be absurd
  }
  if (n > 1) size.add(d.size(), n - 1);
  size.check();
  Text out;
  out.reserve(size.total());
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    if (i > 0) out += d;
    switch (s) {
      case Storage::Ints: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof(digits), column.ints()[i]).ptr;
        out.append(digits, end);
        break;
      }
      case Storage::Floats: {
        const std::string repr = float_repr(column.floats()[i]);
        out.append(repr.begin(), repr.end());
        break;
      }
      case Storage::Bools: out += column.bools()[i] ? U"True" : U"False"; break;
      default: out += text(i); break;
    }
  }
  return out;
}

// A one-dimensional column kept as Latin-1 (a text array, or an object array
// of host texts whose None places join as empty texts, as their text cast
// does) joined by a Latin-1 delimiter: written at one byte a character, as the
// host joins such texts.
std::optional<Value> join_latin1(const Value& arr, const Value& delim) {
  if (!arr.is_array()) return std::nullopt;
  const Array& a = arr.as_array();
  const ColumnReader column(a);
  const TextColumn::Latin1Views* texts = column.latin1();
  if (!texts) return std::nullopt;
  const uint8_t* none = column.none_mask();
  const auto text = [&](size_t i) { return none && none[i] ? Latin1View() : (*texts)[i]; };
  std::string d_bytes;
  if (const std::string_view* narrow = delim.latin1_text()) {
    d_bytes = *narrow;
  } else {
    for (const char32_t c : delim.as_text()) {
      if (c >= 0x100) return std::nullopt;
      d_bytes.push_back(static_cast<char>(c));
    }
  }
  const Latin1View d = d_bytes;
  const size_t n = texts->size();
  TextSize size;
  for (size_t i = 0; i < n; ++i) size.add(text(i).size());
  if (n > 1) size.add(d.size(), n - 1);
  size.check();
  // A long result is written into the host's own text, which must know
  // beforehand whether it is ASCII: a column read from the host's texts knows.
  const auto total = static_cast<size_t>(size.total());
  bool ascii = false;
  if (total >= kHostRoomBytes) {
    unsigned char high = 0;
    auto scan = [&high](Latin1View t) {
      for (const char c : t) high |= static_cast<unsigned char>(c);
    };
    if (n > 1) scan(d);
    if (!column.text_column()->known_ascii())
      for (size_t i = 0; i < n; ++i) scan(text(i));
    ascii = high < 0x80;
  }
  const Latin1Room room = latin1_room(total, ascii);
  char* p = room.data;
  const auto delimit = [&d](char* q) {
    if (d.size() == 1) {  // the usual delimiter, where even a short copy costs more
      *q = d[0];
      return q + 1;
    }
    return put_bytes(q, d);
  };
  interrupt::each(n, [&](size_t i) {
    if (i > 0) p = delimit(p);
    p = put_bytes(p, text(i));
  });
  return room_value(room, total);
}

// A column of one-byte texts with some wide ones beside them (see
// TextColumn::mixed) joined by any delimiter: each text's bytes widened
// straight into the answer, instead of the whole column first. A long answer
// whose characters all lie below U+10000 is written at two bytes a character
// into the host's own text, as the host joins such texts.
template <class IsNone>
Value join_mixed(const TextColumn& texts, const Text& d, IsNone is_none) {
  const size_t n = texts.size();
  // Text i's bytes, or at a wide place its code points; None joins as an
  // empty text.
  const auto each = [&](auto on_bytes, auto on_wide) {
    each_held_text(
        texts, [&](size_t i, Latin1View t) { on_bytes(i, is_none(i) ? Latin1View() : t); },
        [&](size_t i, TextView t) {
          if (is_none(i))
            on_bytes(i, Latin1View());
          else
            on_wide(i, t);
        });
  };
  // The characters' bits or-ed, not their greatest: it lies below 0x100 or
  // 0x10000 exactly when they all do, which is all the room's kind asks, and
  // costs a few instructions a short text where a vector maximum costs dozens.
  // The texts' characters are counted as they are (they lie in memory); the
  // delimiters', repeated, are counted saturating.
  uint64_t chars = 0;
  char32_t high = 0;
  if (n > 1)
    for (const char32_t c : d) high |= c;
  each([&](size_t, Latin1View t) { chars += t.size(); },
       [&](size_t, TextView t) {
         chars += t.size();
         char32_t bits = 0;
         for (const char32_t c : t) bits |= c;
         high |= bits;
       });
  TextSize size;
  size.add(chars);
  if (n > 1) size.add(d.size(), n - 1);
  size.check();
  const auto total = static_cast<size_t>(size.total());
  // Writes the answer from `p`, each character cast to its type (the
  // delimiter once, before the texts).
  const auto write = [&]<class Char>(Char* p) {
    const std::basic_string<Char> delim(d.begin(), d.end());
    const Char* const d_data = delim.data();
    const size_t d_size = delim.size();
    const auto delimit = [d_data, d_size](Char* q) {
      if (d_size == 1) {  // the usual delimiter, where a call to the library's copy costs more
        *q = *d_data;
        return q + 1;
      }
      return std::copy_n(d_data, d_size, q);
    };
    each(
        [&](size_t i, Latin1View t) {
          if (i > 0) p = delimit(p);
          p = widen_latin1(t, p);
        },
        [&](size_t i, TextView t) {
          if (i > 0) p = delimit(p);
          for (const char32_t c : t) *p++ = static_cast<Char>(c);
        });
  };
  if (high >= 0x100 && high < 0x10000)
    if (const TwoByteRoom room = two_byte_room(total, high); room.data) {
      write(room.data);
      return room_value(room, total);
    }
  Text out(total, U'\0');
  write(out.data());
  return Value::str(std::move(out));
}

std::optional<Value> join_mixed(const Value& arr, const Text& d) {
  if (!arr.is_array() || arr.as_array().ndim() != 1) return std::nullopt;
  const ColumnReader column(arr.as_array());
  const TextColumn* texts = column.text_column();
  if (!texts || !texts->mixed()) return std::nullopt;
  if (const uint8_t* none = column.none_mask()) return join_mixed(*texts, d, [none](size_t i) { return none[i] != 0; });
  return join_mixed(*texts, d, [](size_t) { return false; });
}

// The n texts `text(0)` .. `text(n - 1)` with `d` between neighbours.
template <class TextAt>
Value joined_texts(size_t n, const Text& d, TextAt text) {
  TextSize size;
  for (size_t i = 0; i < n; ++i) size.add(text(i).size());
  if (n > 1) size.add(d.size(), n - 1);
  size.check();
  Text out;
  out.reserve(size.total());
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    if (i > 0) out += d;
    out += text(i);
  }
  return Value::str(std::move(out));
}

// The host's `d.join(texts)`: a text joined as the sequence of its
// characters, an array or a list as its items, each of which must be a text.
Value join_texts(const Value& texts, const Text& d) {
  if (texts.is_text()) {
    const Text& s = texts.as_text();
    return joined_texts(s.size(), d, [&s](size_t i) { return TextView(&s[i], 1); });
  }
  if (!(texts.is_array() && texts.as_array().ndim() > 0) && !texts.is_sequence())
    type_error("can only join an iterable");
  if (texts.is_array() && texts.as_array().dtype() == DType::Str && texts.as_array().ndim() == 1) {
    const Array& a = texts.as_array();
    return joined_texts(a.size(), d, [&a](size_t i) { return a.texts[i]; });
  }
  // Items of any kind (a cast bound in the module's place may answer them), each a text or refused.
  std::vector<Value> items;
  if (texts.is_array()) {
    const Array& a = texts.as_array();
    for (size_t i = 0; i < a.length(); ++i) items.push_back(a.at(i));
  } else {
    items = texts.as_items();
  }
  for (size_t i = 0; i < items.size(); ++i)
    if (!items[i].is_text())
      type_error("sequence item " + std::to_string(i) + ": expected str instance, " + py_tp_name(items[i]) + " found");
  return joined_texts(items.size(), d, [&items](size_t i) -> const Text& { return items[i].as_text(); });
}

Value join_values(const Value& arr, const Value& delimiter) {
  if (followed::string_cast.replaced()) [[unlikely]] {
    // Both through the string module's `func_cast_string`, the array first.
    const Value texts = module_cast_text(arr, Value::str(Text()));
    const Value delim = module_cast_text(delimiter, Value::str(Text()));
    if (!delim.is_text()) no_join(delim);
    return join_texts(texts, delim.as_text());
  }
  const Value delim = text_cast(delimiter);
  if (!delim.is_text()) no_join(delim);
  if (std::optional<Value> out = join_latin1(arr, delim)) return *out;
  const Text& d = delim.as_text();
  if (std::optional<Value> out = join_mixed(arr, d)) return *out;
  if (std::optional<Text> out = join_typed(arr, d)) return Value::str(std::move(*out));
  return join_texts(text_cast(arr), d);
}

Member func_join() {
  return builtin("func_join", {positional("arr"), positional("delimiter", Value::str(U" "))},
                 "Joins the elements of the input array into a single string using the specified delimiter.",
                 [](const Value& arr, const Value& delimiter) { return join_values(arr, delimiter); });
}

}  // namespace

ModuleTable concat_members() { return {func_join(), func_str_concat()}; }

}  // namespace expr::fn::string
