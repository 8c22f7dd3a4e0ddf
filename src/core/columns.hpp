// Element storage of arrays: numeric element vectors and columns (which may
// read a caller's block without copying it), text columns kept as code points
// or as Latin-1 bytes with their builders and reader, and object columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/interrupt.hpp"
#include "core/memory.hpp"
#include "core/value.hpp"

namespace expr {

template <class T>
struct ElementAllocator {
  using value_type = T;
  ElementAllocator() noexcept = default;
  template <class U>
  ElementAllocator(const ElementAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(allocate_elements(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { free_elements(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const ElementAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using ElementVector = std::vector<T, ElementAllocator<T>>;
// Element vectors compare with plain vectors of the same elements (tests write those).
template <class T>
bool operator==(const ElementVector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

using BoolVector = ElementVector<uint8_t>;
using IntVector = ElementVector<int64_t>;
using FloatVector = ElementVector<double>;

// The bool (bytes 0 or 1), int64 or float64 elements of an array. A column may read a block it
// does not own (a caller's numpy array, kept alive by the column), so that an
// array handed to solve costs no copy. Reading through a const column reads that
// block; any access through a non-const one (a write, or a reader that did
// not ask for const) first gives the column its own copy, so the lender's
// block is never written. Hot readers of caller input read through const.
template <class T>
class ElementColumn {
 public:
  using value_type = T;
  using size_type = size_t;
  using iterator = T*;
  using const_iterator = const T*;

  ElementColumn() = default;
  ElementColumn(ElementVector<T> v) noexcept : own_(std::move(v)) {}  // NOLINT: a vector is a column
  ElementColumn(std::initializer_list<T> v) : own_(v) {}
  ElementColumn(const ElementColumn&) = default;
  ElementColumn(ElementColumn&& o) noexcept
      : own_(std::move(o.own_)),
        lent_(std::exchange(o.lent_, nullptr)),
        count_(std::exchange(o.count_, 0)),
        keep_(std::move(o.keep_)) {}
  ElementColumn& operator=(const ElementColumn&) = default;
  ElementColumn& operator=(ElementColumn&& o) noexcept {
    own_ = std::move(o.own_);
    lent_ = std::exchange(o.lent_, nullptr);
    count_ = std::exchange(o.count_, 0);
    keep_ = std::move(o.keep_);
    return *this;
  }
  ElementColumn& operator=(ElementVector<T> v) noexcept {
    own_ = std::move(v);
    lent_ = nullptr;
    keep_.reset();
    return *this;
  }
  ElementColumn& operator=(std::initializer_list<T> v) { return *this = ElementVector<T>(v); }
  // The `n` elements at `p`, read in place while `keep` lives.
  static ElementColumn lent(const T* p, size_t n, std::shared_ptr<const void> keep) {
    ElementColumn c;
    c.lent_ = p;
    c.count_ = n;
    c.keep_ = std::move(keep);
    return c;
  }
  bool is_lent() const noexcept { return lent_ != nullptr; }

  size_t size() const noexcept { return lent_ ? count_ : own_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const T* data() const noexcept { return lent_ ? lent_ : own_.data(); }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }

  // The column's own elements, copied from the lender's block first.
  ElementVector<T>& own() {
    if (lent_) [[unlikely]]
      take_own();
    return own_;
  }
  T* data() { return own().data(); }
  T& operator[](size_t i) { return own()[i]; }
  T* begin() { return own().data(); }
  T* end() { return own().data() + own_.size(); }
  T& front() { return own().front(); }
  T& back() { return own().back(); }
  void resize(size_t n) { own().resize(n); }
  void reserve(size_t n) { own().reserve(n); }
  void push_back(T x) { own().push_back(x); }
  void clear() noexcept { *this = ElementVector<T>(); }
  template <class It>
  void assign(It first, It last) {
    ElementVector<T> v(first, last);
    *this = std::move(v);
  }

  operator ElementVector<T>() const& { return ElementVector<T>(begin(), end()); }  // NOLINT: a copy of the elements
  operator ElementVector<T>() && { return std::move(own()); }                      // NOLINT

  template <class V>
  requires requires(const V& v) {
    v.size();
    v.begin();
  }
  friend bool operator==(const ElementColumn& a, const V& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  // Out of line, so that writing an element inlines to a test and a store.
  [[gnu::noinline]] void take_own() {
    own_.assign(lent_, lent_ + count_);
    lent_ = nullptr;
    keep_.reset();
  }

  ElementVector<T> own_;
  const T* lent_ = nullptr;
  size_t count_ = 0;
  std::shared_ptr<const void> keep_;
};
using BoolColumn = ElementColumn<uint8_t>;
using IntColumn = ElementColumn<int64_t>;
using FloatColumn = ElementColumn<double>;

// Characters below U+0100 kept one byte each (Latin-1), as the host keeps most
// of its texts: a view of such bytes.
using Latin1View = std::string_view;
// Writes the code points of `t` to `out` (room for t.size()); the end written.
// Most texts of a column are short (dates, codes, tickers), and the general
// copy spends more on its set-up than on such a text: 8 to 16 bytes are
// widened as two groups of 8, the second overlapping the first, each a few
// vector instructions. One long text polls between blocks.
inline char32_t* widen_latin1(Latin1View t, char32_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const size_t n = t.size();
#if defined(__SSE2__)
  if (n >= 8 && n <= 16) {
    const auto eight = [](const unsigned char* from, char32_t* to) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i halves = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), zero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi16(halves, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4), _mm_unpackhi_epi16(halves, zero));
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
  std::shared_ptr<const void> keep;  // keeps the objects alive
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
    // Where text k ends and starts, in bytes from base.
    const char* end(size_t k) const noexcept { return views ? views[k].data() + views[k].size() : base + ends[k]; }
    const char* start(size_t k) const noexcept { return k == 0 ? base : end(k - 1); }
    // The object whose text is exactly `t` (whose bytes lie at the same place),
    // else null; `hint` is the text it most likely is. A column handed back
    // whole asks this of every element: the likely case is decided here, inline.
    const void* find(Latin1View t, size_t hint, const TextOrigins& origins) const noexcept {
      if (together) {
        // The host has one empty text, which any empty result already is; a
        // text outside the bytes (a mapping's new one) is no caller's.
        if (t.empty() || count == 0 || t.data() < base || t.data() >= end(count - 1)) return nullptr;
        // A text lying within the text at `hint` (a part of it) is that text's
        // only when it is the whole of it.
        if (hint < count) {
          const char* from = start(hint);
          const char* to = end(hint);
          if (t.data() >= from && t.data() < to)
            return t.data() == from && static_cast<size_t>(to - from) == t.size() ? objects[hint] : nullptr;
        }
      }
      return origins.find_elsewhere(t, hint);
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
  const void* find(Latin1View t, size_t hint) const noexcept { return lookup().find(t, hint, *this); }
  // The object whose text is exactly `t`, where the code points of the texts
  // lie one after another from `chars` as their bytes do from `base` (the
  // same ends: a character is one byte in the one and one code point in the
  // other); else null. Only for texts kept together.
  const void* find_wide(TextView t, size_t hint, const char32_t* chars) const noexcept {
    const size_t count = this->count();
    if (t.empty() || count == 0 || t.data() < chars || t.data() >= chars + end(count - 1)) return nullptr;
    return find_at(static_cast<size_t>(t.data() - chars), t.size(), hint);
  }
  // The object whose text is exactly `t`, one of `wide`, else null.
  const void* find_wide_text(TextView t) const noexcept;

 private:
  const void* find_elsewhere(Latin1View t, size_t hint) const noexcept;
  // The object of the text starting `at` characters into the texts, `size`
  // long, else null (`at` lies within them).
  const void* find_at(size_t at, size_t size, size_t hint) const noexcept;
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
  // the value is, with the caller's object it is.
  static TextColumn of_text(const Value& v);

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
  // The caller's own object that element i is unchanged, else null.
  const void* origin(size_t i) const noexcept {
    if (!origins_) return nullptr;
    if (packed_) [[likely]]
      return wide_ ? mixed_origin(i) : origins_->find((*narrow_)[i], i);
    return origin_chars_ ? origins_->find_wide(views_[i], i, origin_chars_) : nullptr;
  }
  // Whether some element of a column of code points may be a caller's object
  // (`origin` is then worth asking for each).
  bool wide_origins() const noexcept { return !packed_ && origin_chars_ != nullptr; }
  // The caller's objects of the column's texts while it is kept as Latin-1, else null.
  const TextOrigins* origins() const noexcept { return latin1() ? origins_.get() : nullptr; }
  // Element i as a value of its own: numpy's text scalar, a Latin-1 one kept
  // at one byte a character (with the caller's object when it is one).
  Value item(size_t i) const;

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
  const void* mixed_origin(size_t i) const noexcept;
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

// Writes a new column's texts one after another into one block.
class TextColumnBuilder {
 public:
  explicit TextColumnBuilder(size_t count = 0, size_t chars = 0) {
    ends_.reserve(count);
    chars_->reserve(chars);
  }
  void add(TextView t) {
    interrupt::copy_n(t.data(), t.size(), extend(t.size()));
    end_text();
  }
  // Room for the next `n` characters of the text being written (left
  // uninitialised), which `end_text()` then closes.
  char32_t* extend(size_t n) {
    const size_t at = chars_->size();
    chars_->resize(at + n);
    return chars_->data() + at;
  }
  void end_text() { ends_.push_back(chars_->size()); }
  // Closes the text with only the first `used` of the characters `extend`
  // gave room for.
  void end_text(size_t room, size_t used) {
    chars_->resize(chars_->size() - room + used);
    end_text();
  }
  // Gives back the room `extend` made, writing no text.
  void retract(size_t room) { chars_->resize(chars_->size() - room); }
  size_t size() const noexcept { return ends_.size(); }
  TextColumn finish();

 private:
  // Large blocks come from the element allocator, as numeric columns do.
  using Chars = ElementVector<char32_t>;
  std::shared_ptr<Chars> chars_ = std::make_shared<Chars>();
  ElementVector<size_t> ends_;
};

// Reads a column's texts as code points one at a time. A column kept as
// Latin-1 is not turned into code points whole: each text is widened into the
// reader's own room, and its view lasts until the next read.
class TextReader {
 public:
  explicit TextReader(const TextColumn& column) : column_(column), narrow_(column.latin1()) {}
  size_t size() const noexcept { return column_.size(); }
  TextView operator[](size_t i) const {
    if (!narrow_) return column_[i];
    const Latin1View t = (*narrow_)[i];
    interrupt::resize(room_, t.size());
    widen_latin1(t, room_.data());
    return room_;
  }
  // The number of characters of text i, without reading them.
  size_t length(size_t i) const { return narrow_ ? (*narrow_)[i].size() : column_[i].size(); }
  // The column's Latin-1 texts when it was kept so, else null.
  const TextColumn::Latin1Views* latin1() const noexcept { return narrow_; }
  // The number of characters of all texts.
  size_t chars() const {
    size_t n = 0;
    if (narrow_)
      for (const Latin1View t : *narrow_) n += t.size();
    else
      for (const TextView t : column_) n += t.size();
    return n;
  }

 private:
  const TextColumn& column_;
  const TextColumn::Latin1Views* narrow_;
  mutable Text room_;
};

// Writes a new column's texts as Latin-1 bytes one after another into one
// block; for texts known to lie below U+0100.
class Latin1ColumnBuilder {
 public:
  explicit Latin1ColumnBuilder(size_t count = 0, size_t chars = 0) {
    ends_.reserve(count);
    chars_->reserve(chars);
  }
  // Room for the next `n` bytes of the text being written, which `end_text()` closes.
  char* extend(size_t n) {
    const size_t at = chars_->size();
    chars_->resize(at + n);
    return chars_->data() + at;
  }
  void end_text() { ends_.push_back(chars_->size()); }
  size_t size() const noexcept { return ends_.size(); }
  size_t chars() const noexcept { return chars_->size(); }
  // Text i written so far.
  Latin1View text(size_t i) const noexcept {
    const size_t start = i == 0 ? 0 : ends_[i - 1];
    return Latin1View(chars_->data() + start, ends_[i] - start);
  }
  TextColumn finish();

 private:
  using Chars = ElementVector<char>;
  std::shared_ptr<Chars> chars_ = std::make_shared<Chars>();
  ElementVector<size_t> ends_;
};

// The elements of an object array. Numeric built-ins answer None where their
// float result is NaN; such a column is kept as the floats, a NaN standing for
// each None, until something reads it as values. On its way to the caller it
// then costs what a float column costs, instead of a value per element built,
// checked and destroyed. Likewise a caller's column of host floats, ints or
// texts with None among them (or an object array of one of those kinds) is
// kept as the typed column and a mask of its None places. Every access but
// `size`, `get`, `is_none` and the packed forms' own readers builds the values
// once, and from then on the column is an ordinary one.
class ObjectColumn {
 public:
  using Values = std::vector<Value>;
  using iterator = Values::iterator;
  using const_iterator = Values::const_iterator;
  using Ordinals = ElementVector<int32_t>;

  ObjectColumn() = default;
  ObjectColumn(Values v) noexcept : values_(std::move(v)) {}  // NOLINT: implicit by design
  ObjectColumn(const ObjectColumn&) = default;
  ObjectColumn& operator=(const ObjectColumn&) = default;
  // A column moved from is empty, as its vectors are.
  ObjectColumn(ObjectColumn&& o) noexcept
      : values_(std::move(o.values_)), forms_(std::move(o.forms_)), packed_(std::exchange(o.packed_, Packed::No)) {}
  ObjectColumn& operator=(ObjectColumn&& o) noexcept {
    values_ = std::move(o.values_);
    forms_ = std::move(o.forms_);
    packed_ = std::exchange(o.packed_, Packed::No);
    return *this;
  }
  ObjectColumn& operator=(Values v) noexcept {
    values_ = std::move(v);
    drop_packed();
    return *this;
  }

  // The column becomes `f`, each NaN of which (whatever its sign and payload)
  // reads as None and every other element as the host float.
  void assign_nan_floats(FloatVector f) { repack(Packed::NanFloats).floats = std::move(f); }
  // The column becomes the dates of these ordinals, each 0 of which reads as
  // None: date built-ins answer a date (or None) per element, and a column of
  // them then costs four bytes an element instead of a value.
  void assign_dates(Ordinals d) { repack(Packed::Dates).dates = std::move(d); }
  // The column becomes the host floats `f` (NaN a float like any other), the
  // host ints `i` or the host texts `t`, where each place set in `none` (of
  // their size, or empty when no element is None) reads as None instead. A
  // text column holds "None" at those places, the host's str() of them: it is
  // then the column's text form as is.
  void assign_floats(FloatVector f, BoolVector none) { repack(Packed::Floats, std::move(none)).floats = std::move(f); }
  void assign_ints(IntVector i, BoolVector none) { repack(Packed::Ints, std::move(none)).ints = std::move(i); }
  void assign_texts(TextColumn t, BoolVector none) { repack(Packed::Texts, std::move(none)).texts = std::move(t); }
  // The floats of a column kept as such (NaN for None), else null: for
  // readers that would turn each value straight into something else.
  const FloatVector* nan_floats() const noexcept { return packed_ == Packed::NanFloats ? &forms_->floats : nullptr; }
  // Likewise the ordinals of a column of dates (0 for None), else null.
  const Ordinals* date_ordinals() const noexcept { return packed_ == Packed::Dates ? &forms_->dates : nullptr; }
  // Likewise the host floats, ints or texts of a column kept as such, else
  // null; `none_mask()` tells which places read as None instead.
  const FloatVector* host_floats() const noexcept { return packed_ == Packed::Floats ? &forms_->floats : nullptr; }
  const IntVector* host_ints() const noexcept { return packed_ == Packed::Ints ? &forms_->ints : nullptr; }
  const TextColumn* host_texts() const noexcept { return packed_ == Packed::Texts ? &forms_->texts : nullptr; }
  // The None places of a column of host floats, ints or texts (1 for None):
  // empty when it holds no None, or is kept in no such form.
  const BoolVector& none_mask() const noexcept;
  // Whether element i of a column of host floats, ints or texts is None.
  bool is_none(size_t i) const noexcept { return forms_ && !forms_->none.empty() && forms_->none[i] != 0; }
  // The value of a kept ordinal: the date, or None for 0.
  static Value date_value(int32_t ordinal) noexcept { return ordinal == 0 ? Value() : Value::date(dt::Date{ordinal}); }
  // Whether the column is kept in one of those forms (no Value per element yet).
  bool packed() const noexcept { return packed_ != Packed::No; }

  size_t size() const noexcept {
    switch (packed_) {
      case Packed::NanFloats:
      case Packed::Floats: return forms_->floats.size();
      case Packed::Dates: return forms_->dates.size();
      case Packed::Ints: return forms_->ints.size();
      case Packed::Texts: return forms_->texts.size();
      case Packed::No: break;
    }
    return values_.size();
  }
  bool empty() const noexcept { return size() == 0; }
  // Element i, without building the others.
  Value get(size_t i) const {
    switch (packed_) {
      case Packed::NanFloats: return std::isnan(forms_->floats[i]) ? Value() : Value::real(forms_->floats[i]);
      case Packed::Dates: return date_value(forms_->dates[i]);
      case Packed::Floats: return is_none(i) ? Value() : Value::real(forms_->floats[i]);
      case Packed::Ints: return is_none(i) ? Value() : Value::integer(forms_->ints[i]);
      case Packed::Texts: return is_none(i) ? Value() : forms_->texts.value(i);
      case Packed::No: break;
    }
    return values_[i];
  }

  const Values& values() const {
    if (packed_ != Packed::No) build();
    return values_;
  }
  Values& values() {
    if (packed_ != Packed::No) build();
    return values_;
  }
  operator const Values&() const { return values(); }  // NOLINT: implicit by design
  const Value& operator[](size_t i) const { return values()[i]; }
  Value& operator[](size_t i) { return values()[i]; }
  const_iterator begin() const { return values().begin(); }
  const_iterator end() const { return values().end(); }
  iterator begin() { return values().begin(); }
  iterator end() { return values().end(); }
  template <class It>
  void assign(It first, It last) {
    values_.assign(first, last);
    drop_packed();
  }
  void resize(size_t n) { values().resize(n); }

 private:
  enum class Packed : uint8_t { No, NanFloats, Dates, Floats, Ints, Texts };
  void build() const;
  // The storage of the packed forms, apart from the column: most object
  // columns never use it, and every array carries an object column, so it
  // costs them neither room nor work to make and destroy.
  struct Forms {
    FloatVector floats;
    Ordinals dates;
    IntVector ints;
    TextColumn texts;
    BoolVector none;
  };
  struct FormsBox {
    FormsBox() noexcept = default;
    FormsBox(const FormsBox& o) : p(o.p ? std::make_unique<Forms>(*o.p) : nullptr) {}
    FormsBox(FormsBox&&) noexcept = default;
    FormsBox& operator=(const FormsBox& o) {
      if (this != &o) p = o.p ? std::make_unique<Forms>(*o.p) : nullptr;
      return *this;
    }
    FormsBox& operator=(FormsBox&&) noexcept = default;
    explicit operator bool() const noexcept { return p != nullptr; }
    Forms* operator->() const noexcept { return p.get(); }
    std::unique_ptr<Forms> p;
  };

  // The column emptied, to be kept in `form` (its storage then filled in).
  Forms& repack(Packed form, BoolVector none = BoolVector()) {
    values_.clear();
    forms_.p = std::make_unique<Forms>();
    forms_->none = std::move(none);
    packed_ = form;
    return *forms_.p;
  }
  void drop_packed() const noexcept {
    forms_.p.reset();
    packed_ = Packed::No;
  }

  // Building is no change of the column's elements, so it may happen behind
  // a const reader; arrays never cross threads during an evaluation.
  mutable Values values_;
  mutable FormsBox forms_;
  mutable Packed packed_ = Packed::No;
};

}  // namespace expr
