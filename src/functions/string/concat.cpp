// Composition of texts: values and arrays concatenated row by row, and an array joined into one text.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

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

// The pieces of one argument: one for a single value, one per row for an
// array (a text array's own texts, or an object array's host texts with their
// None places as empty pieces, read one at a time through TextReader: a piece
// lasts until the column's next piece is read).
struct Column {
  TextRef single;
  std::optional<TextReader> texts;
  const uint8_t* none = nullptr;  // the None places of `texts`, if any
  std::vector<TextRef> pieces;
  bool is_none(size_t row) const { return none && none[row] != 0; }
  TextView at(size_t row) const {
    if (single) return TextView(*single);
    if (texts) return is_none(row) ? TextView() : (*texts)[row];
    return TextView(*pieces[row]);
  }
  size_t length(size_t row) const {
    if (single) return single->size();
    if (texts) return is_none(row) ? 0 : texts->length(row);
    return pieces[row]->size();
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

// The length of a row's pieces joined by the delimiter.
size_t joined_size(const std::vector<Column>& columns, size_t row, const Text& delimiter) {
  size_t size = columns.empty() ? 0 : delimiter.size() * (columns.size() - 1);
  for (const Column& c : columns) size += c.length(row);
  return size;
}

// Writes them to `out`, which has room for joined_size(): nothing before the
// first piece or after the last.
void write_joined(const std::vector<Column>& columns, size_t row, const Text& delimiter, char32_t* out) {
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out = std::copy(delimiter.begin(), delimiter.end(), out);
    const TextView piece = columns[i].at(row);
    out = interrupt::copy_n(piece.data(), piece.size(), out);
  }
}

Text joined(const std::vector<Column>& columns, size_t row, const Text& delimiter) {
  Text out(joined_size(columns, row, delimiter), U'\0');
  write_joined(columns, row, delimiter, out.data());
  return out;
}

// Plain joins (no delimiter), `total` characters at most, written by the one
// writer of text answers: a row whose pieces are all one-byte (a Latin-1
// column's texts, a mixed column's one-byte texts, single texts below U+0100,
// a value's text below it) as bytes, any other as code points beside them.
ArrayRef plain_joins(const std::vector<Column>& columns, size_t rows, size_t total) {
  // Each single text's bytes, where it has them. A single text may be long: read
  // and copied a block at a time.
  std::vector<std::optional<std::string>> singles(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (!columns[i].single) continue;
    const Text& t = *columns[i].single;
    bool latin1 = true;
    interrupt::in_blocks(t.size(), [&](size_t lo, size_t hi) {
      for (size_t k = lo; k < hi; ++k) latin1 = latin1 && t[k] <= 0xff;
    });
    if (!latin1) continue;
    singles[i].emplace(t.size(), '\0');
    interrupt::copy_n(t.data(), t.size(), singles[i]->data());
  }
  // The pieces of a row as bytes, where each has them (a value's text narrowed into its own room).
  std::vector<Latin1View> narrow(columns.size());
  std::vector<std::string> rooms(columns.size());
  const auto narrow_row = [&](size_t row) {
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      if (c.single) {
        if (!singles[i]) return false;
        narrow[i] = *singles[i];
      } else if (c.is_none(row)) {
        narrow[i] = Latin1View();
      } else if (c.texts) {
        const Latin1View* t = c.texts->latin1_at(row);
        if (!t) return false;
        narrow[i] = *t;
      } else {
        const Text& t = *c.pieces[row];
        if (!std::all_of(t.begin(), t.end(), [](char32_t ch) { return ch <= 0xff; })) return false;
        rooms[i].resize(t.size());
        for (size_t k = 0; k < t.size(); ++k) rooms[i][k] = static_cast<char>(t[k]);
        narrow[i] = rooms[i];
      }
    }
    return true;
  };
  TextAnswers out(rows);
  out.reserve(total);
  for (size_t row = 0; row < rows; ++row) {
    interrupt::at(row);
    if (!narrow_row(row)) {
      const size_t size = joined_size(columns, row, Text());
      write_joined(columns, row, Text(), out.wide_room(size));
      out.wrote_wide(size);
      continue;
    }
    size_t length = 0;
    for (const Latin1View t : narrow) length += t.size();
    char* p = out.room(length);
    for (const Latin1View t : narrow) p = interrupt::copy_n(t.data(), t.size(), p);
    out.wrote(length);
  }
  return out.finish();
}

Value concat_values(const Args& args, const Value& delimiter, const Value& sanitize_whitespace) {
  std::set<size_t> arrays_size;
  for (const Value& v : args)
    if (v.is_array()) arrays_size.insert(py_len(v));
  if (arrays_size.size() > 1) value_error("All array arguments must have the same length for concatenation.");
  const bool array_form = arrays_size.size() == 1;
  const size_t rows = array_form ? *arrays_size.begin() : 1;
  if (array_form && rows == 0) return cast_np_array(std::vector<Value>{});
  const Text& delim = delimiter_text(delimiter);

  std::vector<Column> columns;
  columns.reserve(args.size());
  TextSize size;
  for (const Value& v : args) {
    Column c;
    if (!v.is_array()) {
      c.single = piece_of(v);
      size.add(c.single->size(), rows);
    } else if (const ColumnReader column(v.as_array()); column.texts()) {
      c.texts.emplace(*column.text_column());
      c.none = column.none_mask();
      for (size_t i = 0; i < rows; ++i) size.add(c.length(i));
    } else {
      c.pieces.reserve(rows);
      for (size_t i = 0; i < rows; ++i) {
        interrupt::at(i);
        c.pieces.push_back(piece_of(column.array().at(i)));
        size.add(c.pieces.back()->size());
      }
    }
    columns.push_back(std::move(c));
  }
  if (!columns.empty()) size.add(delim.size(), (columns.size() - 1) * static_cast<uint64_t>(rows));
  if (!array_form) {
    size.check();
  } else {
    // Each row's text within the limit of one text, and the rows together
    // within an array operation's.
    pystr::check_total_length(1, size.total());
    size_t longest = 0;
    for (size_t row = 0; row < rows; ++row) {
      interrupt::at(row);
      longest = std::max(longest, joined_size(columns, row, delim));
    }
    check_text_length(longest);
  }

  std::optional<Finder> finder;
  if (!delim.empty()) finder.emplace(delim);
  const bool clean = truth(sanitize_whitespace);
  auto shape = [&](size_t row) {
    Text text = joined(columns, row, delim);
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
  if (!finder && !clean) return Value::array(plain_joins(columns, rows, static_cast<size_t>(size.total())));
  TextAnswers texts(rows);
  for (size_t row = 0; row < rows; ++row) {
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

// Sixteen bytes moved as one.
struct Bytes16 {
  char bytes[16];
};

// Appends `n` bytes at `out`. Most are few (a delimiter, a code, a date, a
// name), and a call to the general copy costs more than the copy: 4 to 32
// bytes go as two overlapping moves of a fixed size.
inline char* put_bytes(char* out, const char* from, size_t n) {
  const auto two = [&](auto word) {
    constexpr size_t k = sizeof(word);
    decltype(word) head, tail;
    std::memcpy(&head, from, k);
    std::memcpy(&tail, from + n - k, k);
    std::memcpy(out, &head, k);
    std::memcpy(out + n - k, &tail, k);
  };
  if (n > 32) {
    std::memcpy(out, from, n);
  } else if (n > 16) {
    two(Bytes16{});
  } else if (n >= 8) {
    two(uint64_t{});
  } else if (n >= 4) {
    two(uint32_t{});
  } else {
    for (size_t k = 0; k < n; ++k) out[k] = from[k];
  }
  return out + n;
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
  const std::string* d = &d_bytes;
  const size_t n = texts->size();
  TextSize size;
  for (size_t i = 0; i < n; ++i) size.add(text(i).size());
  if (n > 1) size.add(d->size(), n - 1);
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
    if (n > 1) scan(*d);
    if (!column.text_column()->known_ascii())
      for (size_t i = 0; i < n; ++i) scan(text(i));
    ascii = high < 0x80;
  }
  const Latin1Room room = latin1_room(total, ascii);
  char* p = room.data;
  const size_t d_size = d->size();
  const char* d_data = d->data();
  interrupt::each(n, [&](size_t i) {
    if (i > 0) p = put_bytes(p, d_data, d_size);
    const Latin1View t = text(i);
    p = put_bytes(p, t.data(), t.size());
  });
  return room_value(room, total);
}

// A column of one-byte texts with some wide ones beside them (see
// TextColumn::mixed) joined by any delimiter: each text's bytes widened
// straight into the answer, instead of the whole column first. A long answer
// whose characters all lie below U+10000 is written at two bytes a character
// into the host's own text, as the host joins such texts.
std::optional<Value> join_mixed(const Value& arr, const Text& d) {
  if (!arr.is_array() || arr.as_array().ndim() != 1) return std::nullopt;
  const ColumnReader column(arr.as_array());
  const TextColumn* texts = column.text_column();
  const TextColumn::Mixed mixed = texts ? texts->mixed() : TextColumn::Mixed{};
  if (!mixed) return std::nullopt;
  const uint8_t* none = column.none_mask();
  const TextColumn::Latin1Views& views = *mixed.narrow;
  const auto& places = mixed.wide->places;
  const auto& wide = mixed.wide->texts;
  const size_t n = views.size();
  // Text i's bytes, or at a wide place its code points; None joins as an empty
  // text. The one-byte texts between two wide ones go in a loop of their own.
  const auto each = [&](auto on_bytes, auto on_wide) {
    size_t i = 0;
    for (size_t w = 0;; ++w) {
      const size_t stop = w < places.size() ? places[w] : n;
      for (; i < stop; ++i) {
        interrupt::at(i);
        on_bytes(i, none && none[i] ? Latin1View() : views[i]);
      }
      if (i == n) break;
      interrupt::at(i);
      if (none && none[i])
        on_bytes(i, Latin1View());
      else
        on_wide(i, wide[w]);
      ++i;
    }
  };
  // The characters' bits or-ed, not their greatest: it lies below 0x100 or
  // 0x10000 exactly when they all do, which is all the room's kind asks, and
  // costs a few instructions a short text where a vector maximum costs dozens.
  TextSize size;
  char32_t high = 0;
  if (n > 1)
    for (const char32_t c : d) high |= c;
  each([&](size_t, Latin1View t) { size.add(t.size()); },
       [&](size_t, TextView t) {
         size.add(t.size());
         char32_t bits = 0;
         for (const char32_t c : t) bits |= c;
         high |= bits;
       });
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
