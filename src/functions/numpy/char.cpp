// numpy's char module: Python's str methods over every element of a text array.
#include "functions/numpy/numpy.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/host_text.hpp"
#include "core/pystr.hpp"
#include "core/python_semantics.hpp"
#include "core/ufunc.hpp"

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

// A text mapping with a one-byte form over a column kept as Latin-1: the
// mapped texts written into one new block, those left as they are shared
// with the input (and still its caller's objects). The form is
// `map.latin1(s, out)`, writing at most Map::kLatin1Growth * s.size() bytes
// at `out` and answering as pystr::upper does; or `map.latin1(s, text)`,
// building a changed text in a string and saying whether it differs from
// `s`. Null when some text maps outside Latin-1. `map.keeps_ascii()`, where
// given, says whether ASCII texts map to ASCII ones.
template <class Map>
std::optional<TextColumn> latin1_mapped(const TextColumn& in, const Map& map) {
  const TextColumn::Latin1Views& narrow = *in.latin1();
  constexpr bool kInRoom = requires(const Map& m, Latin1View s, char* p) { m.latin1(s, p); };
  if constexpr (kInRoom) {
    if (narrow.size() == 1 && in.known_ascii() && narrow[0].size() >= kHostRoomBytes) {
      // One long ASCII text maps to as many ASCII characters, written into
      // the host's own text.
      const Latin1Room room = latin1_room(narrow[0].size(), true);
      const size_t used = map.latin1(narrow[0], room.data);
      if (used == pystr::kSameLatin1) return in;
      return room_column(room, used);
    }
  }
  size_t chars = 0;
  for (const Latin1View t : narrow) chars += t.size();
  auto block = std::make_shared<ElementVector<char>>();
  TextColumn::Latin1Views parts(narrow.size());
  if constexpr (kInRoom) {
    // Room for every text at its longest, given at once (left uninitialised):
    // growing the block would copy it whole.
    block->resize(chars * Map::kLatin1Growth);
    char* room = block->data();
    size_t at = 0;
    for (size_t i = 0; i < narrow.size(); ++i) {
      interrupt::at(i);
      const Latin1View t = narrow[i];
      const size_t used = map.latin1(t, room + at);
      if (used == pystr::kNotLatin1) return std::nullopt;
      if (used == pystr::kSameLatin1) {
        parts[i] = t;
      } else {
        parts[i] = Latin1View(room + at, used);
        at += used;
      }
    }
    block->resize(at);  // keeps the block where it is
  } else {
    struct Changed {
      size_t index, at, size;
    };
    std::vector<Changed> changed;
    std::string buffer;
    for (size_t i = 0; i < narrow.size(); ++i) {
      interrupt::at(i);
      const Latin1View t = narrow[i];
      if (map.latin1(t, buffer)) {
        changed.push_back({i, block->size(), buffer.size()});
        block->insert(block->end(), buffer.begin(), buffer.end());
      } else {
        parts[i] = t;
      }
    }
    // A block that grows moves: the views of its texts are taken at the end.
    for (const Changed& c : changed) parts[c.index] = Latin1View(block->data() + c.at, c.size);
  }
  bool ascii = true;
  if constexpr (requires(const Map& m) { m.keeps_ascii(); }) ascii = map.keeps_ascii();
  return in.with_latin1_views(std::move(parts), std::move(block), ascii);
}

// A text mapping over a column. `map(s)` gives a part of its text (stripping:
// the result is a view of the input's characters, nothing is copied); or
// `map(s, out)` writes a new text into a Text `out` and says whether it differs
// from `s`; or `map(s, p)` writes a new text of at most Map::kGrowth * s.size()
// characters straight into the new block at `p` and answers its length, or
// kSameText. Unchanged texts are shared with the input, changed ones written
// into one new block.
// The wide texts of a column mixing them with Latin-1 ones (see
// TextColumn::mixed), mapped as the code point path below maps texts: each
// left as it is, a part of itself, or a new text written into one block,
// which `block` then keeps alive.
template <class Map>
TextColumn::WideTexts mapped_wide(const TextColumn::WideTexts& in, const Map& map, std::shared_ptr<const void>& block) {
  TextColumn::WideTexts out;
  out.places = in.places;
  out.texts.resize(in.texts.size());
  std::vector<size_t> changed_at;
  TextColumnBuilder<char32_t> changed;
  [[maybe_unused]] Text buffer;
  for (size_t w = 0; w < in.texts.size(); ++w) {
    interrupt::at(w);
    const TextView s = in.texts[w];
    out.texts[w] = s;
    if constexpr (std::is_invocable_r_v<TextView, Map, TextView>) {
      out.texts[w] = map(s);
    } else if constexpr (std::is_invocable_r_v<size_t, Map, TextView, char32_t*>) {
      const size_t room = Map::kGrowth * s.size();
      const size_t used = map(s, changed.extend(room));
      if (used == kSameText) {
        changed.retract(room);
      } else {
        changed.end_text(room, used);
        changed_at.push_back(w);
      }
    } else if (map(s, buffer)) {
      changed.add(buffer);
      changed_at.push_back(w);
    }
  }
  auto written = std::make_shared<TextColumn>(changed.finish());
  for (size_t k = 0; k < changed_at.size(); ++k) out.texts[changed_at[k]] = (*written)[k];
  block = std::move(written);
  return out;
}

template <class Map>
Value map_texts(const Value& x, Map map);

// A mapping with a one-byte form over a column mixing Latin-1 texts with a
// few wide ones: the Latin-1 ones mapped as a Latin-1 column's (their bytes
// and objects kept where they are left as they are), the wide ones beside.
// Null when some Latin-1 text maps outside Latin-1.
template <class Map>
std::optional<TextColumn> mixed_mapped(const TextColumn& in, const TextColumn::Mixed& mixed, const Map& map) {
  const Value part = map_texts(Value::array(Array::from_texts(in.with_latin1_views(*mixed.narrow))), map);
  const TextColumn& narrow = part.as_array().texts;
  if (!narrow.latin1()) return std::nullopt;
  std::shared_ptr<const void> block;
  TextColumn::WideTexts wide = mapped_wide(*mixed.wide, map, block);
  return narrow.with_wide(std::move(wide), std::move(block));
}

template <class Map>
Value map_texts(const Value& x, Map map) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  const TextColumn& in = a.data->texts;
  if constexpr (
      std::is_invocable_r_v<Latin1View, Map, Latin1View> ||
      requires(const Map& m, Latin1View s, char* p) { m.latin1(s, p); } ||
      requires(const Map& m, Latin1View s, std::string& t) { m.latin1(s, t); }) {
    if (const TextColumn::Mixed mixed = in.mixed())
      if (std::optional<TextColumn> mapped = mixed_mapped(in, mixed, map))
        return ufunc::finish(Array::from_texts(std::move(*mapped), a.shape), a.is_array);
  }
  if constexpr (std::is_invocable_r_v<Latin1View, Map, Latin1View>) {
    // A column kept as Latin-1 bytes gives parts of them, still Latin-1.
    if (const TextColumn::Latin1Views* narrow = in.latin1()) {
      TextColumn::Latin1Views parts(narrow->size());
      bool same = true;
      for (size_t i = 0; i < parts.size(); ++i) {
        interrupt::at(i);
        const Latin1View s = (*narrow)[i];
        parts[i] = map(s);
        same &= parts[i].data() == s.data() && parts[i].size() == s.size();
      }
      // Every text left whole (strip of clean texts): the column itself, whose
      // texts a caller handed in leave as the caller's objects at a glance.
      if (same) return ufunc::finish(Array::from_texts(TextColumn(in), a.shape), a.is_array);
      return ufunc::finish(Array::from_texts(in.with_latin1_views(std::move(parts)), a.shape), a.is_array);
    }
  }
  if constexpr (
      requires(const Map& m, Latin1View s, char* p) { m.latin1(s, p); } ||
      requires(const Map& m, Latin1View s, std::string& t) { m.latin1(s, t); }) {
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
    TextColumnBuilder<char32_t> changed_texts(in.size(), chars + chars / 4);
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
  // One long text polls between blocks.
  for (size_t lo = 0; lo < s.size(); lo += interrupt::kBlock) {
    if (lo != 0) interrupt::poll();
    for (size_t i = lo, hi = std::min(s.size(), lo + interrupt::kBlock); i < hi; ++i)
      if (s[i] >= 0x80 || !Unchanged(s[i])) return false;
  }
  return true;
}

// A full case mapping written straight into a column's block. `Unchanged(c)`
// says an ASCII character maps to itself: a text of only such characters is
// shared instead.
template <bool (*Unchanged)(char32_t), size_t (*Full)(TextView, char32_t*), size_t (*Narrow)(Latin1View, char*)>
struct CaseMapping {
  static constexpr size_t kGrowth = pystr::kMaxCaseGrowth;
  static constexpr size_t kLatin1Growth = pystr::kMaxLatin1CaseGrowth;
  // A text beyond ASCII that maps to itself is left as it is too, as a
  // Latin-1 one is (and stays its caller's object).
  size_t operator()(TextView s, char32_t* out) const {
    if (maps_to_itself<Unchanged>(s)) return kSameText;
    const size_t used = Full(s, out);
    return used == s.size() && TextView(out, used) == s ? kSameText : used;
  }
  size_t latin1(Latin1View s, char* out) const { return Narrow(s, out); }
};

bool not_lower(char32_t c) { return !(c >= 'a' && c <= 'z'); }
bool not_upper(char32_t c) { return !(c >= 'A' && c <= 'Z'); }
bool uncased(char32_t c) { return !((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
bool any_ascii(char32_t) { return false; }

// A case mapping by words or by position (title, capitalize, swapcase): the
// whole text built and compared with it, or written as Latin-1 bytes.
// `Unchanged(c)` says an ASCII character maps to itself wherever it stands.
template <Text (*Full)(TextView), size_t (*Narrow)(Latin1View, char*), bool (*Unchanged)(char32_t) = any_ascii>
struct TextCaseMapping {
  static constexpr size_t kLatin1Growth = pystr::kMaxLatin1CaseGrowth;
  bool operator()(TextView s, Text& out) const {
    if (maps_to_itself<Unchanged>(s)) return false;
    out = Full(s);
    return out != s;
  }
  size_t latin1(Latin1View s, char* out) const { return Narrow(s, out); }
};

template <bool Left, bool Right>
struct StripText {
  TextView operator()(TextView s) const { return pystr::strip(s, Left, Right); }
  Latin1View operator()(Latin1View s) const { return pystr::strip(s, Left, Right); }
};

// A per-text answer (bool or int64_t) over a column kept as Latin-1, read in
// its bytes; null for a column of code points. A column mixing Latin-1 texts
// with a few wide ones answers `wide(s)` for those.
template <class F, class W>
ArrayRef latin1_each(const Operand& a, F f, W wide) {
  const TextColumn::Mixed mixed = a.data->texts.mixed();
  const TextColumn::Latin1Views* narrow = mixed ? mixed.narrow : a.data->texts.latin1();
  if (!narrow) return nullptr;
  constexpr bool kBool = std::is_same_v<decltype(f(Latin1View())), bool>;
  ArrayRef out = Array::make(kBool ? DType::Bool : DType::Int64, a.shape);
  auto put = [&](size_t i, auto answer) {
    if constexpr (kBool)
      out->bools[i] = answer;
    else
      out->ints.data()[i] = answer;
  };
  for (size_t i = 0; i < narrow->size(); ++i) {
    interrupt::at(i);
    put(i, f((*narrow)[i]));
  }
  if (mixed)
    for (size_t w = 0; w < mixed.wide->places.size(); ++w) put(mixed.wide->places[w], wide(mixed.wide->texts[w]));
  return out;
}

template <bool (*Pred)(TextView), bool (*Narrow)(Latin1View)>
Value predicate(const Value& x) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (ArrayRef out = latin1_each(a, Narrow, Pred)) return ufunc::finish(std::move(out), a.is_array);
  return each_text(x, [](TextView s) { return Pred(s); });
}

// The host's ssize_t of an integer argument.
int64_t ssize_of(const Value& v) {
  if (v.is(Kind::BigInt)) overflow_error("Python int too large to convert to C ssize_t");
  if (v.is(Kind::Bool) || v.is(Kind::NpBool)) return v.as_bool() ? 1 : 0;
  if (!v.is_integral()) {
    std::string message = "'";  // appended: GCC 12 misreads "'" + std::string as an overlapping copy
    message += py_type_name(v);
    type_error(message + "' object cannot be interpreted as an integer");
  }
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

Value pad(const Value& x, int64_t width, char32_t fill, Pad how) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  // Every result has `width` characters at most: the whole result is known before any is made.
  if (width > 0) {
    pystr::check_length(static_cast<uint64_t>(width));
    pystr::check_total_length(a.data->size(), static_cast<uint64_t>(width));
  }
  if (const TextColumn::Latin1Views* narrow = a.data->texts.latin1(); narrow && fill < 0x100) {
    // Latin-1 texts padded with a Latin-1 fill stay Latin-1.
    TextColumnBuilder<char> out(narrow->size());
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
  const Text& sub = sub_value.as_text();
  if (a.data->texts.latin1() || a.data->texts.mixed())
    if (const std::optional<std::string> bytes = latin1_bytes(sub_value))
      return ufunc::finish(latin1_each(
                               a, [&](Latin1View t) { return Narrow(t, *bytes, b, e); },
                               [&](TextView t) { return Search(t, sub, b, e); }),
                           a.is_array);
  return each_text(x, [&](TextView s) { return Search(s, sub, b, e); });
}

// `out` as numpy makes it where its texts are written into an array of
// `width` characters: that wide, or as wide as its longest text where wider.
Value with_width(Value out, size_t width) {
  if (out.is_array() && out.as_array().dtype() == DType::Str) out.as_array().set_text_width(width);
  return out;
}

// A mapping that numpy writes into an array as wide as the one it is given,
// however much shorter the texts become (stripped ones).
template <class Map>
Value width_kept(const Value& x, Map map) {
  Value out = map_texts(x, std::move(map));
  return x.is_array() ? with_width(std::move(out), x.as_array().numpy_text_width()) : out;
}

// Padded texts go into an array of the width, also where there is none to pad.
Value padded(const Value& x, const Value& width_value, char32_t fill, Pad how) {
  const int64_t width = ssize_of(width_value);
  return with_width(pad(x, width, fill, how), width > 0 ? static_cast<size_t>(width) : 0);
}

// numpy builds the results of tab expansion and replacement from a list of
// texts, as wide as the longest; a list of none is read as float64, whose
// 8 bytes become the width of the empty text array.
Value listed_width(Value out) {
  return out.is_array() && out.as_array().size() == 0 ? with_width(std::move(out), 8) : out;
}

}  // namespace

Value char_lower(const Value& x) { return width_kept(x, CaseMapping<not_upper, pystr::lower, pystr::lower>{}); }
Value char_capitalize(const Value& x) { return width_kept(x, TextCaseMapping<pystr::capitalize, pystr::capitalize>{}); }
Value char_swapcase(const Value& x) {
  return width_kept(x, TextCaseMapping<pystr::swapcase, pystr::swapcase, uncased>{});
}
Value char_title(const Value& x) { return width_kept(x, TextCaseMapping<pystr::title, pystr::title>{}); }
Value char_str_len(const Value& x) {
  // Texts kept as Latin-1 have as many characters as bytes.
  const Operand a = ufunc::operand(x);
  if (a.dtype == DType::Str)
    if (ArrayRef out = latin1_each(
            a, [](Latin1View t) { return static_cast<int64_t>(t.size()); },
            [](TextView t) { return static_cast<int64_t>(t.size()); }))
      return ufunc::finish(std::move(out), a.is_array);
  return each_text(x, [](TextView s) { return static_cast<int64_t>(s.size()); });
}

Value char_strip(const Value& x) { return width_kept(x, StripText<true, true>{}); }
Value char_lstrip(const Value& x) { return width_kept(x, StripText<true, false>{}); }
Value char_rstrip(const Value& x) { return width_kept(x, StripText<false, true>{}); }

Value char_isalpha(const Value& x) { return predicate<pystr::isalpha, pystr::isalpha>(x); }
Value char_isalnum(const Value& x) { return predicate<pystr::isalnum, pystr::isalnum>(x); }
Value char_isdecimal(const Value& x) { return predicate<pystr::isdecimal, pystr::isdecimal>(x); }
Value char_isdigit(const Value& x) { return predicate<pystr::isdigit, pystr::isdigit>(x); }
Value char_isnumeric(const Value& x) { return predicate<pystr::isnumeric, pystr::isnumeric>(x); }
Value char_isspace(const Value& x) { return predicate<pystr::isspace, pystr::isspace>(x); }
Value char_islower(const Value& x) { return predicate<pystr::islower, pystr::islower>(x); }
Value char_isupper(const Value& x) { return predicate<pystr::isupper, pystr::isupper>(x); }
Value char_istitle(const Value& x) { return predicate<pystr::istitle, pystr::istitle>(x); }

Value char_center(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Center);
}
Value char_ljust(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Left);
}
Value char_rjust(const Value& x, const Value& width, const Value& fillchar) {
  return padded(x, width, fill_char(fillchar), Pad::Right);
}
Value char_zfill(const Value& x, const Value& width) { return padded(x, width, U'0', Pad::Zeros); }

Value char_expandtabs(const Value& x, const Value& tabsize_value) {
  // The host takes the tab size as a C int.
  const int64_t tabsize = ssize_of(tabsize_value);
  if (tabsize > INT32_MAX) overflow_error("signed integer is greater than maximum");
  if (tabsize < INT32_MIN) overflow_error("signed integer is less than minimum");
  struct ExpandTabs {
    int64_t tabsize;
    bool operator()(TextView s, Text& out) const {
      if (s.find(U'\t') == Text::npos) return false;
      out = pystr::expandtabs(s, tabsize);
      return true;
    }
    bool latin1(Latin1View s, std::string& out) const {
      if (s.find('\t') == Latin1View::npos) return false;
      out = pystr::expandtabs(s, tabsize);
      return true;
    }
  };
  return listed_width(map_texts(x, ExpandTabs{tabsize}));
}

Value char_replace(const Value& x, const Value& old_value, const Value& new_value) {
  const Operand a = ufunc::operand(x);
  text_loop(a);
  if (a.data->size() == 0) return listed_width(ufunc::finish(Array::make(DType::Str, a.shape), a.is_array));
  const Text& old_text = str_argument(old_value, "replace", 1);
  const Text& new_text = str_argument(new_value, "replace", 2);
  struct Replace {
    const Text& old_text;
    const Text& new_text;
    mutable uint64_t total = 0;
    bool operator()(TextView s, Text& out) const {
      if (!pystr::replace(s, old_text, new_text, out)) return false;
      counted(out.size());
      return true;
    }
    void counted(size_t n) const {
      total += n;
      // Refused before the rest is counted: the whole is known only to be more.
      if (total > pystr::kMaxTotalLength) pystr::check_total_length(1, UINT64_MAX);
    }
  };
  // Latin-1 texts with a Latin-1 old and new text are replaced in their bytes.
  struct ReplaceLatin1 : Replace {
    std::string old_bytes, new_bytes;
    bool latin1(Latin1View s, std::string& out) const {
      if (!pystr::replace(s, old_bytes, new_bytes, out)) return false;
      counted(out.size());
      return true;
    }
    bool keeps_ascii() const {
      return std::all_of(new_bytes.begin(), new_bytes.end(), [](char c) { return (c & 0x80) == 0; });
    }
  };
  if (a.data->texts.latin1() || a.data->texts.mixed())
    if (std::optional<std::string> old_bytes = latin1_bytes(old_value))
      if (std::optional<std::string> new_bytes = latin1_bytes(new_value))
        return map_texts(x, ReplaceLatin1{{old_text, new_text}, std::move(*old_bytes), std::move(*new_bytes)});
  return map_texts(x, Replace{old_text, new_text});
}

namespace {

// startswith (`Start`) or endswith of every text; texts kept as Latin-1 are
// compared in their bytes, where an affix beyond Latin-1 never matches.
template <bool Start>
Value affix_test(const Value& x, const Value& affix_value, const char* method) {
  const Text& p = affix(affix_value, method);
  const Operand a = ufunc::operand(x);
  text_loop(a);
  auto matches = [](auto s, auto q) {
    return s.size() >= q.size() && s.compare(Start ? 0 : s.size() - q.size(), q.size(), q) == 0;
  };
  if (a.data->texts.latin1() || a.data->texts.mixed()) {
    const std::optional<std::string> bytes = latin1_bytes(affix_value);
    return ufunc::finish(latin1_each(
                             a, [&](Latin1View s) { return bytes && matches(s, Latin1View(*bytes)); },
                             [&](TextView s) { return matches(s, TextView(p)); }),
                         a.is_array);
  }
  return each_text(x, [&](TextView s) { return matches(s, TextView(p)); });
}

}  // namespace

Value char_startswith(const Value& x, const Value& prefix) { return affix_test<true>(x, prefix, "startswith"); }
Value char_endswith(const Value& x, const Value& suffix) { return affix_test<false>(x, suffix, "endswith"); }

Value char_find(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::find, pystr::find>(x, sub, start, end);
}
Value char_rfind(const Value& x, const Value& sub, const Value& start, const Value& end) {
  return search<pystr::rfind, pystr::rfind>(x, sub, start, end);
}

Value char_upper(const Value& x) { return width_kept(x, CaseMapping<not_lower, pystr::upper, pystr::upper>{}); }

}  // namespace expr::fn::np
