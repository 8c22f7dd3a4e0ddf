// numpy's char module: Python's str methods over every element of a text array.
#include "functions/numpy/char.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/host_text.hpp"
#include "core/pystr.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"
#include "core/bigint.hpp"

namespace expr::fn::np {

namespace {

using ufunc::Operand;

DType text_loop(const Operand& a) {
  if (a.dtype != DType::Str) type_error("string operation on non-string array");
  return DType::Str;
}

// A kernel applying `f` to each text; `f` gives TextRef, bool or int64_t.
template <class F>
struct TextKernel {
  F f;
  const char* name = "char";
  DType loop(const Operand& a) const { return text_loop(a); }
  auto operator()(TextView s) const { return f(s); }
};
template <class F>
Value each_text(const Value& x, F f) {
  return ufunc::unary(x, TextKernel<F>{std::move(f)});
}

// A mapper's answer for a text it leaves as it is.
constexpr size_t kSameText = SIZE_MAX;

// A text mapping with a one-byte form (`map.latin1(s, out)`, see
// pystr::upper) over a column kept as Latin-1: the mapped texts written into
// one new block, those left as they are shared with the input (and still its
// caller's objects). Null when some text maps outside Latin-1.
template <class Map>
std::optional<TextColumn> latin1_mapped(const TextColumn& in, const Map& map) {
  const TextColumn::Latin1Views& narrow = *in.latin1();
  if (narrow.size() == 1 && in.known_ascii() && narrow[0].size() >= kHostRoomBytes) {
    // One long ASCII text maps to as many ASCII characters, written into the
    // host's own text.
    const Latin1Room room = latin1_room(narrow[0].size(), true);
    const size_t used = map.latin1(narrow[0], room.data);
    if (used == pystr::kSameLatin1) return in;
    return room_column(room, used);
  }
  size_t chars = 0;
  for (const Latin1View t : narrow) chars += t.size();
  auto block = std::make_shared<ElementVector<char>>();
  block->resize(chars * Map::kLatin1Growth);
  TextColumn::Latin1Views parts(narrow.size());
  char* p = block->data();
  for (size_t i = 0; i < narrow.size(); ++i) {
    interrupt::at(i);
    const Latin1View t = narrow[i];
    const size_t used = map.latin1(t, p);
    if (used == pystr::kNotLatin1) return std::nullopt;
    if (used == pystr::kSameLatin1) {
      parts[i] = t;
    } else {
      parts[i] = Latin1View(p, used);
      p += used;
    }
  }
  return in.with_latin1_views(std::move(parts), std::move(block));
}

// A text mapping over a column. `map(s)` gives a part of its text (stripping:
// the result is a view of the input's characters, nothing is copied); or
// `map(s, out)` writes a new text into a Text `out` and says whether it differs
// from `s`; or `map(s, p)` writes a new text of at most Map::kGrowth * s.size()
// characters straight into the new block at `p` and answers its length, or
// kSameText. Unchanged texts are shared with the input, changed ones written
// into one new block.
template <class Map>
Value map_texts(const Value& x, Map map) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  const TextColumn& in = a.data->texts;
  if constexpr (std::is_invocable_r_v<Latin1View, Map, Latin1View>) {
    // A column kept as Latin-1 bytes gives parts of them, still Latin-1.
    if (const TextColumn::Latin1Views* narrow = in.latin1()) {
      TextColumn::Latin1Views parts(narrow->size());
      for (size_t i = 0; i < parts.size(); ++i) {
        interrupt::at(i);
        parts[i] = map((*narrow)[i]);
      }
      return ufunc::finish(Array::from_texts(in.with_latin1_views(std::move(parts)), a.shape), a.is_array);
    }
  }
  if constexpr (requires(const Map& m, Latin1View s, char* p) { m.latin1(s, p); }) {
    if (in.latin1())
      if (std::optional<TextColumn> mapped = latin1_mapped(in, map))
        return ufunc::finish(Array::from_texts(std::move(*mapped), a.shape), a.is_array);
  }
  ArrayRef out = Array::make(DType::Str, a.shape);
  if constexpr (std::is_invocable_r_v<TextView, Map, TextView>) {
    out->texts.keep(in);
    for (size_t i = 0; i < in.size(); ++i) {
      interrupt::at(i);
      out->texts.set_view(i, map(in[i]));
    }
    return ufunc::finish(std::move(out), a.is_array);
  } else {
    // Texts kept as Latin-1 are read one at a time as code points, and those
    // the mapping leaves as they are written out too: there are no code
    // points of theirs to share.
    const TextReader texts(in);
    const bool share = in.latin1() == nullptr;
    if (share) out->texts.keep(in);
    // Room for the input's characters and a quarter more (full case mappings
    // lengthen some texts): growing a column's block would copy it whole.
    const size_t chars = texts.chars();
    TextColumnBuilder changed_texts(in.size(), chars + chars / 4);
    std::vector<size_t> changed_at;
    [[maybe_unused]] Text buffer;  // reused by mappers that write a Text
    interrupt::Meter meter;        // texts of any length
    for (size_t i = 0; i < in.size(); ++i) {
      const TextView s = texts[i];
      meter.add(s.size() + 1);
      bool changed;
      if constexpr (std::is_invocable_r_v<size_t, Map, TextView, char32_t*>) {
        const size_t room = Map::kGrowth * s.size();
        const size_t used = map(s, changed_texts.extend(room));
        changed = used != kSameText;
        if (changed)
          changed_texts.end_text(room, used);
        else
          changed_texts.retract(room);
      } else {
        changed = map(s, buffer);
        if (changed) changed_texts.add(buffer);
      }
      if (changed || !share) {
        if (!changed) changed_texts.add(s);
        changed_at.push_back(i);
      } else {
        out->texts.set_view(i, s);
      }
    }
    const TextColumn changed = changed_texts.finish();
    out->texts.keep(changed);
    for (size_t k = 0; k < changed_at.size(); ++k) {
      interrupt::at(k);
      out->texts.set_view(changed_at[k], changed[k]);
    }
    return ufunc::finish(std::move(out), a.is_array);
  }
}

// Whether an ASCII text maps to itself: every character is ASCII and `Unchanged`.
template <bool (*Unchanged)(char32_t)>
bool maps_to_itself(TextView s) {
  for (const char32_t c : s)
    if (c >= 0x80 || !Unchanged(c)) return false;
  return true;
}

// A full case mapping written straight into a column's block. `Unchanged(c)`
// says an ASCII character maps to itself: a text of only such characters is
// shared instead.
template <bool (*Unchanged)(char32_t), size_t (*Full)(TextView, char32_t*), size_t (*Narrow)(Latin1View, char*)>
struct CaseMapping {
  static constexpr size_t kGrowth = pystr::kMaxCaseGrowth;
  static constexpr size_t kLatin1Growth = pystr::kMaxLatin1CaseGrowth;
  size_t operator()(TextView s, char32_t* out) const { return maps_to_itself<Unchanged>(s) ? kSameText : Full(s, out); }
  size_t latin1(Latin1View s, char* out) const { return Narrow(s, out); }
};

// A case mapping with its ASCII test: `Unchanged(c)` says an ASCII character maps to itself.
template <bool (*Unchanged)(char32_t)>
bool map_case(TextView s, Text& out, void (*full)(TextView, Text&)) {
  if (maps_to_itself<Unchanged>(s)) return false;
  full(s, out);
  return true;
}
// A mapping of the whole text, compared with it.
bool changed_to(Text mapped, TextView s, Text& out) {
  out = std::move(mapped);
  return out != s;
}
bool not_lower(char32_t c) { return !(c >= 'a' && c <= 'z'); }
bool not_upper(char32_t c) { return !(c >= 'A' && c <= 'Z'); }
bool uncased(char32_t c) { return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

template <bool Left, bool Right>
struct StripText {
  TextView operator()(TextView s) const { return pystr::strip(s, Left, Right); }
  Latin1View operator()(Latin1View s) const { return pystr::strip(s, Left, Right); }
};

template <bool (*Pred)(TextView)>
Value predicate(const Value& x) {
  return each_text(x, [](TextView s) { return Pred(s); });
}

// The host's ssize_t of an integer argument.
int64_t ssize_of(const Value& v) {
  if (v.is(Kind::BigInt)) overflow_error("Python int too large to convert to C ssize_t");
  if (v.is(Kind::Bool) || v.is(Kind::NpBool)) return v.as_bool() ? 1 : 0;
  if (!v.is_integral()) type_error("'" + py_type_name(v) + "' object cannot be interpreted as an integer");
  return v.as_int();
}

char32_t fill_char(const Value& fillchar) {
  if (!fillchar.is_text()) type_error("The fill character must be a unicode character, not " + py_type_name(fillchar));
  const Text& f = fillchar.as_text();
  if (f.size() != 1) type_error("The fill character must be exactly one character long");
  return f[0];
}

enum class Pad { Center, Left, Right, Zeros };

// Texts of code points, or of Latin-1 bytes with a Latin-1 fill.
template <class C>
std::basic_string<C> pad_text(std::basic_string_view<C> s, int64_t width, C fill, Pad how) {
  using Out = std::basic_string<C>;
  const auto n = static_cast<int64_t>(s.size());
  if (width <= 0) return Out(s);
  if (n >= width) return Out(s.substr(0, static_cast<size_t>(width)));
  const int64_t m = width - n;
  int64_t left = 0;
  switch (how) {
    case Pad::Center: left = m / 2 + (m & width & 1); break;
    case Pad::Left: left = 0; break;
    case Pad::Right:
    case Pad::Zeros: left = m; break;
  }
  Out out;
  out.reserve(static_cast<size_t>(width));
  out.append(static_cast<size_t>(left), fill);
  out.append(s);
  out.append(static_cast<size_t>(m - left), fill);
  if (how == Pad::Zeros && n > 0 && (s[0] == '+' || s[0] == '-')) {
    out[0] = s[0];
    out[static_cast<size_t>(m)] = '0';
  }
  return out;
}

Value pad(const Value& x, const Value& width_value, char32_t fill, Pad how) {
  const int64_t width = ssize_of(width_value);
  const Operand a = ufunc::operand(x);
  text_loop(a);
  // Every result has `width` characters at most: the whole result is known before any is made.
  if (width > 0) {
    pystr::check_length(static_cast<uint64_t>(width));
    pystr::check_total_length(a.data->size(), static_cast<uint64_t>(width));
  }
  if (const TextColumn::Latin1Views* narrow = a.data->texts.latin1(); narrow && fill < 0x100) {
    // Latin-1 texts padded with a Latin-1 fill stay Latin-1.
    Latin1ColumnBuilder out(narrow->size());
    for (size_t i = 0; i < narrow->size(); ++i) {
      interrupt::at(i);
      const Latin1View t = (*narrow)[i];
      const std::string padded = pad_text<char>(t, width, static_cast<char>(fill), how);
      std::copy(padded.begin(), padded.end(), out.extend(padded.size()));
      out.end_text();
    }
    return ufunc::finish(Array::from_texts(out.finish(), a.shape), a.is_array);
  }
  return each_text(x, [&](TextView s) { return pad_text<char32_t>(s, width, fill, how); });
}

const Text& str_argument(const Value& v, const char* method, int position) {
  if (!v.is_text())
    type_error(std::string(method) + "() argument " + std::to_string(position) + " must be str, not " +
               (v.is_none() ? std::string("None") : py_type_name(v)));
  return v.as_text();
}

const Text& affix(const Value& v, const char* method) {
  if (!v.is_text())
    type_error(std::string(method) + " first arg must be str or a tuple of str, not " + py_type_name(v));
  return v.as_text();
}

// The Latin-1 bytes of a text value, when all its characters lie below U+0100.
std::optional<std::string> latin1_bytes(const Value& v) {
  if (const std::string_view* bytes = v.latin1_text()) return std::string(*bytes);
  const Text& t = v.as_text();
  std::string out(t.size(), '\0');
  for (size_t k = 0; k < t.size(); ++k) {
    if (t[k] >= 0x100) return std::nullopt;
    out[k] = static_cast<char>(t[k]);
  }
  return out;
}

template <int64_t (*Search)(TextView, TextView, pystr::Bound, pystr::Bound),
          int64_t (*Narrow)(Latin1View, Latin1View, pystr::Bound, pystr::Bound)>
Value search(const Value& x, const Value& sub_value, const Value& start, const Value& end) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (a.data->size() == 0) return ufunc::finish(Array::make(DType::Int64, a.shape), a.is_array);
  if (!sub_value.is_text()) type_error("must be str, not " + py_type_name(sub_value));
  const pystr::Bound b = pystr::slice_index(start), e = pystr::slice_index(end);
  // Texts kept as Latin-1 are searched in their bytes, where the target is
  // Latin-1 too.
  if (const TextColumn::Latin1Views* narrow = a.data->texts.latin1()) {
    if (const std::optional<std::string> sub = latin1_bytes(sub_value)) {
      ArrayRef out = Array::make(DType::Int64, a.shape);
      int64_t* positions = out->ints.data();
      for (size_t i = 0; i < narrow->size(); ++i) {
        interrupt::at(i);
        positions[i] = Narrow((*narrow)[i], *sub, b, e);
      }
      return ufunc::finish(std::move(out), a.is_array);
    }
  }
  const Text& sub = sub_value.as_text();
  return each_text(x, [&](TextView s) { return Search(s, sub, b, e); });
}

}  // namespace

Value char_lower(const Value& x) { return map_texts(x, CaseMapping<not_upper, pystr::lower, pystr::lower>{}); }
Value char_capitalize(const Value& x) {
  return map_texts(x, [](TextView s, Text& out) { return changed_to(pystr::capitalize(s), s, out); });
}
Value char_swapcase(const Value& x) {
  return map_texts(x, [](TextView s, Text& out) {
    return map_case<uncased>(s, out, [](TextView t, Text& o) { o = pystr::swapcase(t); });
  });
}
Value char_title(const Value& x) {
  return map_texts(x, [](TextView s, Text& out) { return changed_to(pystr::title(s), s, out); });
}
Value char_str_len(const Value& x) {
  // Texts kept as Latin-1 have as many characters as bytes.
  const Operand a = ufunc::operand(x);
  if (const TextColumn::Latin1Views* narrow = a.dtype == DType::Str ? a.data->texts.latin1() : nullptr) {
    ArrayRef out = Array::make(DType::Int64, a.shape);
    int64_t* lengths = out->ints.data();
    for (size_t i = 0; i < narrow->size(); ++i) lengths[i] = static_cast<int64_t>((*narrow)[i].size());
    return ufunc::finish(std::move(out), a.is_array);
  }
  return each_text(x, [](TextView s) { return static_cast<int64_t>(s.size()); });
}

Value char_strip(const Value& x) { return map_texts(x, StripText<true, true>{}); }
Value char_lstrip(const Value& x) { return map_texts(x, StripText<true, false>{}); }
Value char_rstrip(const Value& x) { return map_texts(x, StripText<false, true>{}); }

Value char_isalpha(const Value& x) { return predicate<pystr::isalpha>(x); }
Value char_isalnum(const Value& x) { return predicate<pystr::isalnum>(x); }
Value char_isdecimal(const Value& x) { return predicate<pystr::isdecimal>(x); }
Value char_isdigit(const Value& x) { return predicate<pystr::isdigit>(x); }
Value char_isnumeric(const Value& x) { return predicate<pystr::isnumeric>(x); }
Value char_isspace(const Value& x) { return predicate<pystr::isspace>(x); }
Value char_islower(const Value& x) { return predicate<pystr::islower>(x); }
Value char_isupper(const Value& x) { return predicate<pystr::isupper>(x); }
Value char_istitle(const Value& x) { return predicate<pystr::istitle>(x); }

Value char_center(const Value& x, const Value& width, const Value& fillchar) {
  return pad(x, width, fill_char(fillchar), Pad::Center);
}
Value char_ljust(const Value& x, const Value& width, const Value& fillchar) {
  return pad(x, width, fill_char(fillchar), Pad::Left);
}
Value char_rjust(const Value& x, const Value& width, const Value& fillchar) {
  return pad(x, width, fill_char(fillchar), Pad::Right);
}
Value char_zfill(const Value& x, const Value& width) { return pad(x, width, U'0', Pad::Zeros); }

Value char_expandtabs(const Value& x, const Value& tabsize_value) {
  // The host takes the tab size as a C int.
  const int64_t tabsize = ssize_of(tabsize_value);
  if (tabsize > INT32_MAX) overflow_error("signed integer is greater than maximum");
  if (tabsize < INT32_MIN) overflow_error("signed integer is less than minimum");
  return map_texts(x, [tabsize](TextView s, Text& out) {
    if (s.find(U'\t') == Text::npos) return false;
    out = pystr::expandtabs(s, tabsize);
    return true;
  });
}

Value char_replace(const Value& x, const Value& old_value, const Value& new_value) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (a.data->size() == 0) return ufunc::finish(Array::make(DType::Str, a.shape), a.is_array);
  const Text& old_text = str_argument(old_value, "replace", 1);
  const Text& new_text = str_argument(new_value, "replace", 2);
  uint64_t total = 0;
  return map_texts(x, [&](TextView s, Text& out) {
    if (!old_text.empty() && s.find(old_text) == Text::npos) return false;
    out = pystr::replace(s, old_text, new_text);
    total += out.size();
    pystr::check_total_length(1, total);
    return true;
  });
}

Value char_startswith(const Value& x, const Value& prefix) {
  const Text& p = affix(prefix, "startswith");
  return each_text(x, [&p](TextView s) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; });
}
Value char_endswith(const Value& x, const Value& suffix) {
  const Text& p = affix(suffix, "endswith");
  return each_text(
      x, [&p](TextView s) { return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0; });
}

Value char_find(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::find, pystr::find>(x, sub, start, end);
}
Value char_rfind(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::rfind, pystr::rfind>(x, sub, start, end);
}

Value char_upper(const Value& x) { return map_texts(x, CaseMapping<not_lower, pystr::upper, pystr::upper>{}); }

}  // namespace expr::fn::np
