// Text columns of arrays, kept as code points or as Latin-1 bytes, with the
// caller's objects they came from, their builder and their reader.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/element_columns.hpp"
#include "core/interrupt.hpp"
#include "core/value.hpp"

namespace expr {

// Characters below U+0100 kept one byte each (Latin-1), as the host keeps most
// of its texts: a view of such bytes.
using Latin1View = std::string_view;
// Writes the code points of `t` to `out` (room for t.size()), at four bytes a
// character or at two (a host text kept so); the end written. Most texts of a
// column are short (dates, codes, tickers), and the general copy spends more
// on its set-up than on such a text: 8 to 16 bytes are widened as two groups
// of 8, the second overlapping the first, each a few vector instructions. One
// long text polls between blocks.
template <class Char>
inline Char* widen_latin1(Latin1View t, Char* out) {
  static_assert(std::is_same_v<Char, char32_t> || std::is_same_v<Char, char16_t>);
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
#if defined(__SSE2__)
  if (n >= 8 && n <= 16) {
    const auto eight = [](const unsigned char* from, Char* to) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i halves = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), zero);
      if constexpr (sizeof(Char) == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), halves);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(halves, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(halves, zero));
      }
    };
    eight(p, out);
    eight(p + n - 8, out + n - 8);
    return out + n;
  }
#endif
  return interrupt::copy_n(p, n, out);
}

// The caller's own objects of a column of Latin-1 texts read from the caller,
// so that a text handed back unchanged (stripped of nothing, filtered, sorted)
// leaves as the caller's object, as the host's str methods hand it back.
struct TextOrigins {
  const char* base = nullptr;  // the bytes of the texts, one after another
  ElementVector<size_t> ends;  // where each text ends, counted from base
  // Or, in place of `ends`, the views of those texts that the column read
  // with them holds, shared: the same boundaries, kept once.
  std::shared_ptr<const ElementVector<Latin1View>> views;
  // Or the texts themselves where they lie apart (long texts read in place):
  // a text is then found only at its own position, `hint`.
  ElementVector<Latin1View> apart;
  // The texts the host keeps wider than a byte a character, as code points,
  // in the order of their places in the column (`wide_places`); the object of
  // each is the one at its place. Their room in the bytes (as many as they
  // have characters, so that `ends` counts characters throughout) is read by
  // no one.
  ElementVector<TextView> wide;
  ElementVector<size_t> wide_places;
  // Each text's object. An element vector, as `ends`: the host's allocator
  // hands a block this large back to the system when it is freed, and every
  // column read afresh would pay its pages' faults again.
  ElementVector<const void*> objects;
  std::shared_ptr<const void> keep;  // keeps the objects alive, or `owner`
  // Where set, the objects are not held one by one (a reference taken and let
  // go for each is a second pass over objects scattered in memory): the
  // host's container `owner` held object k at its place k when the texts were
  // read (at places[k] where `places` is given). Host code run since may have
  // changed the container and dropped an object, so object k leaves only
  // while the container still holds it there with the same text, and two
  // equal pointers need not be one object.
  const void* owner = nullptr;
  ElementVector<size_t> places;
  // Whether every text of `views` equals the first, as seen while they were
  // read (one object repeated): a column holding exactly those views holds
  // one distinct text.
  bool one_text = false;
  size_t place(size_t k) const noexcept { return places.empty() ? k : places[k]; }
  // The members a lookup reads, as plain values: a loop that calls out between
  // lookups (making each text's object) keeps them in registers instead of
  // reloading them for every text.
  struct Lookup {
    const char* base = nullptr;
    const size_t* ends = nullptr;
    size_t count = 0;
    const void* const* objects = nullptr;
    bool together = true;               // no texts apart
    const Latin1View* views = nullptr;  // the shared views, when they stand for `ends`
    const uint32_t* index = nullptr;    // an index() of the origins, where made
    // Where text k ends and starts, in bytes from base.
    const char* end(size_t k) const noexcept { return views ? views[k].data() + views[k].size() : base + ends[k]; }
    const char* start(size_t k) const noexcept { return k == 0 ? base : end(k - 1); }
    // The object whose text is exactly `t` (whose bytes lie at the same place),
    // else null; `hint` is the text it most likely is. A column handed back
    // whole asks this of every element: the likely case is decided here, inline.
    // Where `found` is given, it receives the place of the text found there:
    // a column that keeps its texts' order but not their places (a filter)
    // hints the next text after it, instead of at its own place.
    const void* find(Latin1View t, size_t hint, const TextOrigins& origins, size_t* found = nullptr) const noexcept {
      // The text at `hint` itself, read straight from its view (no bounds
      // computed from its neighbour's): the common case of a text handed
      // back at its place. A wide text's view is empty, and so no match.
      if (views && hint < count && views[hint].data() == t.data() && views[hint].size() == t.size() && !t.empty()) {
        if (found) *found = hint;
        return objects[hint];
      }
      if (together) {
        // The host has one empty text, which any empty result already is; a
        // text outside the bytes (a mapping's new one) is no caller's.
        if (t.empty() || count == 0 || t.data() < base || t.data() >= end(count - 1)) return nullptr;
        // A text lying within the text at `hint` (a part of it) is that text's
        // only when it is the whole of it. A hint past the texts (answers
        // outnumbering the texts read, as the parts of one text split) tries
        // the last of them.
        const size_t near = hint < count ? hint : count - 1;
        const char* from = start(near);
        const char* to = end(near);
        if (t.data() >= from && t.data() < to) {
          if (t.data() != from || static_cast<size_t>(to - from) != t.size()) return nullptr;
          if (found) *found = near;
          return objects[near];
        }
      }
      return origins.find_elsewhere(t, hint, found, index);
    }
  };
  Lookup lookup() const noexcept {
    return {base, ends.data(), count(), objects.data(), apart.empty(), views ? views->data() : nullptr};
  }
  // The number of texts kept together, and where text k of them ends.
  size_t count() const noexcept { return views ? views->size() : ends.size(); }
  size_t end(size_t k) const noexcept {
    return views ? static_cast<size_t>((*views)[k].data() - base) + (*views)[k].size() : ends[k];
  }
  const void* find(Latin1View t, size_t hint, size_t* found = nullptr) const noexcept {
    return lookup().find(t, hint, *this, found);
  }
  // The object whose text is exactly `t`, where the code points of the texts
  // lie one after another from `chars` as their bytes do from `base` (the
  // same ends: a character is one byte in the one and one code point in the
  // other); else null. Only for texts kept together.
  const void* find_wide(TextView t, size_t hint, const char32_t* chars, size_t* found = nullptr) const noexcept {
    const size_t count = this->count();
    if (t.empty() || count == 0 || t.data() < chars || t.data() >= chars + end(count - 1)) return nullptr;
    return find_at(static_cast<size_t>(t.data() - chars), t.size(), hint, found);
  }
  // The object whose text is exactly `t`, one of `wide`, else null. Where
  // `next` is given, wide text *next is tried first and *next becomes the one
  // after the text found: a column handed back in order finds each there.
  const void* find_wide_text(TextView t, size_t* found = nullptr, size_t* next = nullptr) const noexcept;

  // Where a text lying `at` bytes into the texts kept together is found: for
  // each block of kIndexBlock bytes, the first text ending past the block's
  // start. A column whose texts left their places (sorted, shuffled) looks
  // each text up here in a step or two, where a search of the texts' ends
  // waits on memory at each of its steps. Empty for texts kept apart or
  // too many to count in 32 bits; a reader of a lookup makes it when it
  // finds texts away from their places.
  static constexpr size_t kIndexBlock = 16;
  ElementVector<uint32_t> index() const;

 private:
  const void* find_elsewhere(Latin1View t, size_t hint, size_t* found, const uint32_t* index) const noexcept;
  // The object of the text starting `at` characters into the texts, `size`
  // long, else null (`at` lies within them).
  const void* find_at(size_t at, size_t size, size_t hint, size_t* found = nullptr,
                      const uint32_t* index = nullptr) const noexcept;
};

// The texts of a text array. An element is a view of characters that one of
// the column's blocks keeps alive. A column read from the caller or made by a
// whole-column operation holds all its characters in one block, so a million
// texts cost a few allocations instead of a million; an element copied from
// another column shares that column's block instead of copying characters.
// A block lives as long as some column (or text value made from it) needs it;
// values never outlive the evaluation that made them.
//
// A column whose characters all lie below U+0100 may be kept as Latin-1 bytes
// instead: the caller's texts then arrive and leave at one byte a character,
// a quarter of the memory traffic, and operations that have a Latin-1 form
// (`latin1()`) run on the bytes. Every other access builds the code points
// once, and from then on the column is an ordinary one. A few texts beyond
// Latin-1 among them are held as code points beside the bytes (`mixed()`).
class TextColumn {
 public:
  using Latin1Views = ElementVector<Latin1View>;

  TextColumn() = default;
  explicit TextColumn(size_t n) : views_(n) {}  // n empty texts
  // A column of the Latin-1 texts `views`, whose bytes `block` keeps alive
  // (all ASCII where `ascii` says so).
  static TextColumn from_latin1(Latin1Views views, std::shared_ptr<const void> block, bool ascii = false);
  // The same with views shared (with the caller's objects of the texts, see
  // TextOrigins::views).
  static TextColumn from_shared_latin1(std::shared_ptr<const Latin1Views> views, std::shared_ptr<const void> block,
                                       bool ascii = false);
  // A column of the one text value `v` (Str or NpStr), kept as Latin-1 when
  // the value is, with the caller's object it is where `with_object`.
  static TextColumn of_text(const Value& v, bool with_object = true);

  size_t size() const noexcept { return packed_ ? narrow_->size() : views_.size(); }
  bool empty() const noexcept { return size() == 0; }
  TextView operator[](size_t i) const {
    if (packed_) unpack();
    return views_[i];
  }
  const TextView* begin() const {
    if (packed_) unpack();
    return views_.data();
  }
  const TextView* end() const { return begin() + views_.size(); }

  // The texts as Latin-1 bytes while the column is kept so, else null. The
  // views stay valid until the column is written (reading it as code points
  // keeps them).
  const Latin1Views* latin1() const noexcept { return packed_ && !wide_ ? narrow_.get() : nullptr; }

  // A few texts of a column otherwise kept as Latin-1 may be held as code
  // points instead (the caller's column had some text beyond Latin-1): the
  // others keep their one-byte form, their bytes and their objects. Their
  // places, ascending, and their code points.
  struct WideTexts {
    ElementVector<size_t> places;
    ElementVector<TextView> texts;
  };
  // This Latin-1 column with the texts at `wide.places` replaced by
  // `wide.texts`, whose characters `block` keeps alive (this column's views
  // at those places are read by no one). Only for a column kept as Latin-1.
  TextColumn with_wide(WideTexts wide, std::shared_ptr<const void> block) const&;
  TextColumn with_wide(WideTexts wide, std::shared_ptr<const void> block) &&;
  // Such a column seen as its parts, else all null. A reader that has no use
  // for them reads the column as any other: its first read as code points
  // builds them for all texts once (`latin1()` is null).
  struct Mixed {
    const Latin1Views* narrow = nullptr;  // every text's view; those at wide places are not its text
    const WideTexts* wide = nullptr;
    const TextOrigins* origins = nullptr;
    bool ascii = false;  // the Latin-1 texts are known to be ASCII
    explicit operator bool() const noexcept { return wide != nullptr; }
  };
  Mixed mixed() const noexcept {
    return packed_ && wide_ ? Mixed{narrow_.get(), wide_.get(), origins_.get(), ascii_} : Mixed{};
  }
  // A Latin-1 column of `views`, each of which lies in this column's bytes
  // (parts of its texts), sharing them. Only for a column kept as Latin-1.
  TextColumn with_latin1_views(Latin1Views views) const;
  // Whether the column's Latin-1 texts are known to be ASCII.
  bool known_ascii() const noexcept { return packed_ && ascii_ && !wide_; }
  // The same with views that may also lie in the Latin-1 bytes of `block`,
  // which are ASCII where the column's are when `ascii` (a case mapping's).
  TextColumn with_latin1_views(Latin1Views views, std::shared_ptr<const void> block, bool ascii = true) const;
  // The caller's objects of the texts of a Latin-1 column read from the caller.
  void set_origins(std::shared_ptr<const TextOrigins> o) noexcept { origins_ = std::move(o); }
  // The same for a column of code points read from the caller (some text of
  // it lies beyond Latin-1), whose texts lie one after another from `chars`
  // in one of its blocks, as `o`'s ends say.
  void set_origins(std::shared_ptr<const TextOrigins> o, const char32_t* chars) noexcept {
    origins_ = std::move(o);
    origin_chars_ = chars;
  }
  // The caller's own object that element i is unchanged, else null; where
  // `found` is given, it receives the object's place in the origins.
  const void* origin(size_t i, size_t* found = nullptr) const noexcept {
    if (!origins_) return nullptr;
    if (packed_) [[likely]]
      return wide_ ? mixed_origin(i, found) : origins_->find((*narrow_)[i], i, found);
    return origin_chars_ ? origins_->find_wide(views_[i], i, origin_chars_, found) : nullptr;
  }
  // The origins origin(i) looks in (null where the column has none).
  const TextOrigins* all_origins() const noexcept { return origins_.get(); }
  // Whether some element of a column of code points may be a caller's object
  // (`origin` is then worth asking for each).
  bool wide_origins() const noexcept { return !packed_ && origin_chars_ != nullptr; }
  // The caller's objects of the column's texts while it is kept as Latin-1, else null.
  const TextOrigins* origins() const noexcept { return latin1() ? origins_.get() : nullptr; }
  // Element i as a value of its own: numpy's text scalar, a Latin-1 one kept
  // at one byte a character (with the caller's object when it is one).
  Value item(size_t i) const;

  // The length of the longest text (0 for no text), read without building
  // the code points of a column kept as Latin-1.
  size_t longest() const noexcept;

  // Element i as a text value of its own (one allocation).
  TextRef ref(size_t i) const;
  // Element i as the host's text (Str), with the caller's object when it is one.
  Value value(size_t i) const;

  // Element i becomes `t`, kept alive by the column.
  void set(size_t i, TextRef t);
  void set(size_t i, Text t) { set(i, std::make_shared<const Text>(std::move(t))); }
  // Element i becomes element j of `from`, sharing its characters. In a loop
  // over many elements, `keep(from)` once and `set_view` each is cheaper.
  void set(size_t i, const TextColumn& from, size_t j) {
    keep(from);
    set_view(i, from[j]);
  }
  // Shares every block of `other`, so that its views may be stored here.
  void keep(const TextColumn& other);
  void keep(std::shared_ptr<const void> block);
  // Element i becomes `v`, whose characters a kept block holds.
  void set_view(size_t i, TextView v) {
    if (packed_) unpack();
    views_[i] = v;
  }
  // The views themselves, to reorder the column's elements in place.
  TextView* views() {
    if (packed_) unpack();
    return views_.data();
  }

  void resize(size_t n) {
    if (packed_) unpack();
    views_.resize(n);
  }
  // The elements [first, first + count) of `from`, sharing its characters.
  void assign(const TextColumn& from, size_t first, size_t count);

 private:
  // Writes the code points of the Latin-1 texts (and of the wide ones among
  // them) into one block of this column.
  void unpack() const;
  // origin(i) of a column with wide texts among its Latin-1 ones.
  const void* mixed_origin(size_t i, size_t* found) const noexcept;
  void origin_into(const void* object, size_t found, HostText& t) const noexcept;
  // The place of text i among the wide ones, else their count.
  size_t wide_index(size_t i) const noexcept;

  // Reading the code points is no change of the column's elements, so it may
  // happen behind a const reader; arrays never cross threads during an
  // evaluation.
  mutable ElementVector<TextView> views_;
  mutable std::vector<std::shared_ptr<const void>> blocks_;
  // Never written once made: copies of the column share them.
  std::shared_ptr<const Latin1Views> narrow_;
  mutable bool packed_ = false;
  // The texts held as code points among the Latin-1 ones, while packed.
  std::shared_ptr<const WideTexts> wide_;
  std::shared_ptr<const TextOrigins> origins_;
  // Where the code points of the origins' texts lie one after another, in a
  // block this column keeps, once it holds code points (read from the caller
  // so, or unpacked whole from the origins' bytes); else null. A view of the
  // column that is exactly one of those texts is that text's caller's object:
  // a column sharing the block (`keep`) shares them, so that the texts a
  // mapping, a filter or a sort leaves as they are still leave as the
  // caller's objects.
  mutable const char32_t* origin_chars_ = nullptr;
  bool ascii_ = false;  // the Latin-1 bytes are known to be ASCII
};

// Writes a new column's texts one after another into one block: as code
// points (char32_t), or as Latin-1 bytes (char) for texts known to lie below
// U+0100, which the column then keeps at one byte a character.
template <class Char>
class TextColumnBuilder {
 public:
  using View = std::basic_string_view<Char>;

  explicit TextColumnBuilder(size_t count = 0, size_t chars = 0) {
    ends_.reserve(count);
    chars_->resize(chars);
  }
  void add(View t) {
    interrupt::copy_n(t.data(), t.size(), extend(t.size()));
    end_text();
  }
  // Room for the next `n` characters of the text being written (left
  // uninitialised), which `end_text()` then closes. The block is sized ahead
  // of the characters written: a text written costs a test, not a resize.
  Char* extend(size_t n) {
    if (n > chars_->size() - used_) [[unlikely]]
      grow(n);
    Char* at = chars_->data() + used_;
    used_ += n;
    return at;
  }
  void end_text() { ends_.push_back(used_); }
  // Closes the text with only the first `used` of the characters `extend`
  // gave room for.
  void end_text(size_t room, size_t used) {
    used_ -= room - used;
    end_text();
  }
  // Gives back the room `extend` made, writing no text.
  void retract(size_t room) { used_ -= room; }
  size_t size() const noexcept { return ends_.size(); }
  size_t chars() const noexcept { return used_; }
  // Text i written so far.
  View text(size_t i) const noexcept {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return View(chars_->data() + start, ends_[i] - start);
  }
  TextColumn finish();

 private:
  // Large blocks come from the element allocator, as numeric columns do.
  using Chars = ElementVector<Char>;
  [[gnu::noinline]] void grow(size_t n) { chars_->resize(std::max(2 * chars_->size(), used_ + n)); }
  std::shared_ptr<Chars> chars_ = std::make_shared<Chars>();
  size_t used_ = 0;  // the characters of chars_ written, the rest room
  ElementVector<size_t> ends_;
};

// Reads a column's texts as code points one at a time. A column kept as
// Latin-1 (or mixed, its few wide texts read where they lie) is not turned
// into code points whole: each one-byte text is widened into the reader's own
// room, and its view lasts until the next read.
class TextReader {
 public:
  explicit TextReader(const TextColumn& column)
      : column_(column), mixed_(column.mixed()), narrow_(mixed_ ? mixed_.narrow : column.latin1()) {}
  size_t size() const noexcept { return column_.size(); }
  TextView operator[](size_t i) const {
    if (!narrow_) return column_[i];
    if (const TextView* wide = wide_at(i)) [[unlikely]]
      return *wide;
    const Latin1View t = (*narrow_)[i];
    interrupt::resize(room_, t.size());
    widen_latin1(t, room_.data());
    return room_;
  }
  // The number of characters of text i, without reading them.
  size_t length(size_t i) const {
    if (!narrow_) return column_[i].size();
    if (const TextView* wide = wide_at(i)) [[unlikely]]
      return wide->size();
    return (*narrow_)[i].size();
  }
  // The column's Latin-1 texts when it was kept so, else null.
  const TextColumn::Latin1Views* latin1() const noexcept { return mixed_ ? nullptr : narrow_; }
  // Text i's bytes where it is held as Latin-1 (a text of a Latin-1 column, a
  // one-byte text of a mixed one), else null.
  const Latin1View* latin1_at(size_t i) const noexcept { return narrow_ && !wide_at(i) ? &(*narrow_)[i] : nullptr; }
  // The number of characters of all texts.
  size_t chars() const {
    size_t n = 0;
    if (!narrow_) {
      for (const TextView t : column_) n += t.size();
      return n;
    }
    for (const Latin1View t : *narrow_) n += t.size();
    if (mixed_) {
      // The views at the wide texts' places are not their texts.
      for (const size_t place : mixed_.wide->places) n -= (*narrow_)[place].size();
      for (const TextView t : mixed_.wide->texts) n += t.size();
    }
    return n;
  }

 private:
  // A mixed column's wide text at place i, else null. Texts are mostly read
  // in order: the first wide place at or after the last one asked is kept, so
  // that a text costs a test or two, and only a step past a wide text or back
  // searches the places.
  const TextView* wide_at(size_t i) const noexcept {
    if (!mixed_) [[likely]]
      return nullptr;
    const auto& places = mixed_.wide->places;
    size_t w = next_wide_;
    if ((w < places.size() && places[w] < i) || (w > 0 && places[w - 1] >= i)) [[unlikely]] {
      w = static_cast<size_t>(std::lower_bound(places.begin(), places.end(), i) - places.begin());
      next_wide_ = w;
    }
    return w < places.size() && places[w] == i ? &mixed_.wide->texts[w] : nullptr;
  }

  const TextColumn& column_;
  const TextColumn::Mixed mixed_;
  const TextColumn::Latin1Views* narrow_;
  mutable Text room_;
  mutable size_t next_wide_ = 0;  // the first wide place at or after the last text asked
};

// Walks the `n` places of a column mixing one-byte texts with a few wide
// ones (`wide`: their places, ascending; null for none, as in a column kept
// as Latin-1) run by run: each run [lo(), hi()) of one-byte texts (empty
// where two wide ones meet) ends at the wide text `wide()` at place hi(),
// where hi() < n; wide places at or past `n` are not reached.
//
//   for (OneByteRuns runs(mixed.wide, n); runs.next();) {
//     for (size_t i = runs.lo(); i < runs.hi(); ++i) ...   // one-byte text i
//     if (runs.hi() < n) ...                                // wide text runs.wide()
//   }
//
// The caller's loop over a run tests no place for a wide text, keeps its own
// state where it is (a walk calling back would hold it in memory), and polls
// as it needs.
class OneByteRuns {
 public:
  OneByteRuns(const TextColumn::WideTexts* wide, size_t n) noexcept
      : places_(wide ? wide->places.data() : nullptr), count_(wide ? wide->places.size() : 0), n_(n) {}
  // The next run taken; false once every place is walked.
  bool next() noexcept {
    if (start_ >= n_) return false;
    lo_ = start_;
    if (w_ < count_ && places_[w_] < n_) {
      hi_ = places_[w_];
      wide_ = w_++;
      start_ = hi_ + 1;
    } else {
      hi_ = start_ = n_;
    }
    return true;
  }
  size_t lo() const noexcept { return lo_; }
  size_t hi() const noexcept { return hi_; }
  // The index among the wide texts of the one at hi(), where hi() < n.
  size_t wide() const noexcept { return wide_; }

 private:
  const size_t* places_;
  size_t count_;
  size_t n_;
  size_t start_ = 0, w_ = 0;
  size_t lo_ = 0, hi_ = 0, wide_ = 0;
};

// Gives each text of `column` in order as it is held, nothing widened:
// `latin1(i, t)` for a text kept as Latin-1 bytes (every text of a Latin-1
// column, the one-byte ones of a mixed column), `wide(i, t)` for one held as
// code points (a mixed column's few wide ones, every text of a column of code
// points). Polls between texts; a long text polls within its callee.
template <class Latin1, class Wide>
void each_held_text(const TextColumn& column, Latin1&& latin1, Wide&& wide) {
  const TextColumn::Mixed mixed = column.mixed();
  const TextColumn::Latin1Views* narrow = mixed ? mixed.narrow : column.latin1();
  const size_t n = column.size();
  if (!narrow) {
    for (size_t i = 0; i < n; ++i) {
      interrupt::at(i);
      wide(i, column[i]);
    }
    return;
  }
  const Latin1View* const texts = narrow->data();
  for (OneByteRuns runs(mixed.wide, n); runs.next();) {
    for (size_t i = runs.lo(), hi = runs.hi(); i < hi; ++i) {
      interrupt::at(i);
      latin1(i, texts[i]);
    }
    if (runs.hi() == n) break;
    interrupt::at(runs.hi());
    wide(runs.hi(), mixed.wide->texts[runs.wide()]);
  }
}

}  // namespace expr
