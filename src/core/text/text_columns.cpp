#include "core/text/text_columns.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <unordered_set>

namespace expr {

const void* TextOrigins::find_elsewhere(Latin1View t, size_t hint, size_t* found,
                                        const uint32_t* index) const noexcept {
  // Texts one after another came through `find`, which has already answered
  // for an empty text and for one outside the bytes.
  if (!apart.empty())
    return !t.empty() && hint < apart.size() && apart[hint].data() == t.data() && apart[hint].size() == t.size()
               ? (found ? *found = hint : 0, objects[hint])
               : nullptr;
  return find_at(static_cast<size_t>(t.data() - base), t.size(), hint, found, index);
}

ElementVector<uint32_t> TextOrigins::index() const {
  ElementVector<uint32_t> out;
  const size_t count = this->count();
  if (!apart.empty() || count == 0 || count > std::numeric_limits<uint32_t>::max()) return out;
  const size_t bytes = end(count - 1);
  out.resize(bytes / kIndexBlock + 1);
  size_t k = 0;
  for (size_t b = 0; b < out.size(); ++b) {
    while (k + 1 < count && end(k) <= b * kIndexBlock) ++k;
    out[b] = static_cast<uint32_t>(k);
  }
  return out;
}

const void* TextOrigins::find_wide_text(TextView t, size_t* found, size_t* next) const noexcept {
  // The wide texts lie one after another in their block, in order.
  if (t.empty() || wide.empty()) return nullptr;
  size_t at;
  if (next && *next < wide.size() && wide[*next].data() == t.data()) {
    at = *next;
  } else {
    const auto after = std::upper_bound(wide.begin(), wide.end(), t.data(),
                                        [](const char32_t* p, TextView w) { return p < w.data(); });
    if (after == wide.begin()) return nullptr;
    at = static_cast<size_t>(after - 1 - wide.begin());
  }
  const TextView& w = wide[at];
  if (w.data() != t.data() || w.size() != t.size()) return nullptr;
  const size_t k = wide_places[at];
  if (found) *found = k;
  if (next) *next = at + 1;
  return objects[k];
}

const void* TextOrigins::find_at(size_t at, size_t size, size_t hint, size_t* found,
                                 const uint32_t* index) const noexcept {
  auto start = [this](size_t k) { return k == 0 ? size_t{0} : end(k - 1); };
  const size_t count = this->count();
  // A mapping keeps the order of its texts, so a text is mostly where it was;
  // otherwise it lies in the first text that ends after its start.
  size_t k = hint;
  // A filter's text lies a little after the one its hint names.
  for (int step = 0; step < 4 && k + 1 < count && at >= end(k); ++step) ++k;
  const auto within = [&](size_t j) { return j < count && at >= start(j) && at < end(j); };
  // `find` has ruled out a text past the bytes' end: some text ends past `at`.
  if (!within(k)) {
    if (index) {
      k = index[at / kIndexBlock];
      while (end(k) <= at) ++k;
    } else {
      // Texts of like lengths (a sorted or shuffled column): the text's
      // place in the bytes tells nearly where it is in the column.
      const double share = static_cast<double>(at) / static_cast<double>(end(count - 1));
      k = std::min(count - 1, static_cast<size_t>(share * static_cast<double>(count)));
      for (int step = 0; step < 8 && !within(k); ++step) {
        if (at < start(k))
          --k;
        else
          ++k;
      }
      if (!within(k)) {
        size_t lo = 0, hi = count;  // the first text that ends after `at`
        while (lo < hi) {
          const size_t mid = lo + (hi - lo) / 2;
          if (end(mid) <= at)
            lo = mid + 1;
          else
            hi = mid;
        }
        k = lo;
      }
    }
  }
  if (start(k) != at || end(k) - at != size) return nullptr;
  if (found) *found = k;
  return objects[k];
}

TextColumn TextColumn::from_latin1(Latin1Views views, std::shared_ptr<const void> block, bool ascii) {
  return from_shared_latin1(std::make_shared<const Latin1Views>(std::move(views)), std::move(block), ascii);
}

TextColumn TextColumn::from_shared_latin1(std::shared_ptr<const Latin1Views> views, std::shared_ptr<const void> block,
                                          bool ascii) {
  TextColumn out;
  out.narrow_ = std::move(views);
  out.packed_ = true;
  out.ascii_ = ascii;
  if (block) out.blocks_.push_back(std::move(block));
  return out;
}

TextColumn TextColumn::with_latin1_views(Latin1Views views) const {
  TextColumn out;
  out.narrow_ = std::make_shared<const Latin1Views>(std::move(views));
  out.packed_ = true;
  out.blocks_ = blocks_;
  out.origins_ = origins_;
  out.ascii_ = ascii_;
  return out;
}

void TextColumn::unpack() const {
  static const WideTexts none;
  const WideTexts& wide = wide_ ? *wide_ : none;
  const Latin1Views& narrow = *narrow_;
  const size_t n = narrow.size();
  size_t chars = 0;
  for (const Latin1View t : narrow) chars += t.size();
  for (const TextView t : wide.texts) chars += t.size();
  // One block for all code points, written in one pass (its elements are
  // left uninitialised until then), and the views of them.
  auto block = std::make_shared<ElementVector<char32_t>>();
  interrupt::resize(*block, chars);
  ElementVector<TextView> views(n);
  char32_t* out = block->data();
  // Whether the texts are exactly the origins' texts in their order: their
  // code points then lie as the origins' bytes do, and keep their objects.
  bool as_origins =
      origins_ && origins_->apart.empty() && origins_->count() == n && origins_->wide_places == wide.places;
  size_t start = 0, w = 0;
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    size_t size;
    if (w < wide.places.size() && wide.places[w] == i) [[unlikely]] {
      const TextView t = wide.texts[w];
      as_origins = as_origins && t.data() == origins_->wide[w].data() && t.size() == origins_->wide[w].size();
      ++w;
      size = t.size();
      interrupt::copy_n(t.data(), size, out);
    } else {
      const Latin1View t = narrow[i];
      as_origins = as_origins && t.data() == origins_->base + start;
      size = t.size();
      widen_latin1(t, out);
    }
    views[i] = TextView(out, size);
    out += size;
    if (as_origins) {
      const size_t end = origins_->end(i);
      as_origins = end - start == size;
      start = end;
    }
  }
  // The bytes stay, and with them the views `latin1()` gave out: a reader
  // may still be going through them.
  views_ = std::move(views);
  origin_chars_ = as_origins && n != 0 ? block->data() : nullptr;
  blocks_.push_back(std::move(block));
  packed_ = false;
}

TextColumn TextColumn::with_wide(WideTexts wide, std::shared_ptr<const void> block) const& {
  return TextColumn(*this).with_wide(std::move(wide), std::move(block));
}

TextColumn TextColumn::with_wide(WideTexts wide, std::shared_ptr<const void> block) && {
  if (block) blocks_.push_back(std::move(block));
  if (!wide.places.empty()) wide_ = std::make_shared<const WideTexts>(std::move(wide));
  return std::move(*this);
}

// One max an element over runs of views, which the compiler unrolls: a
// stripped column of texts is as wide as the one it came from, asked of every
// such answer (4 instructions a text fewer than one loop testing each place
// for a wide text).
template <class Views>
static size_t widest(const Views& views, size_t lo, size_t hi) noexcept {
  size_t n = 0;
  for (size_t i = lo; i < hi; ++i) n = std::max(n, views[i].size());
  return n;
}

size_t TextColumn::longest() const noexcept {
  if (!packed_) return widest(views_, 0, views_.size());
  // The views at the wide texts' places are not their texts.
  size_t n = 0;
  const size_t count = narrow_->size();
  for (OneByteRuns runs(wide_.get(), count); runs.next();) {
    n = std::max(n, widest(*narrow_, runs.lo(), runs.hi()));
    if (runs.hi() < count) n = std::max(n, wide_->texts[runs.wide()].size());
  }
  return n;
}

size_t TextColumn::wide_index(size_t i) const noexcept {
  const auto& places = wide_->places;
  const auto at = std::lower_bound(places.begin(), places.end(), i);
  return at != places.end() && *at == i ? static_cast<size_t>(at - places.begin()) : places.size();
}

const void* TextColumn::mixed_origin(size_t i, size_t* found) const noexcept {
  const size_t w = wide_index(i);
  return w < wide_->places.size() ? origins_->find_wide_text(wide_->texts[w], found)
                                  : origins_->find((*narrow_)[i], i, found);
}

TextRef TextColumn::ref(size_t i) const {
  if (packed_ && wide_)
    if (const size_t w = wide_index(i); w < wide_->places.size()) {
      Text out;
      interrupt::append(out, wide_->texts[w].data(), wide_->texts[w].size());
      return std::make_shared<const Text>(std::move(out));
    }
  if (packed_) {
    Text out;
    interrupt::resize(out, (*narrow_)[i].size());
    widen_latin1((*narrow_)[i], out.data());
    return std::make_shared<const Text>(std::move(out));
  }
  // A long text is copied a block at a time, polling between.
  Text out;
  interrupt::append(out, views_[i].data(), views_[i].size());
  return std::make_shared<const Text>(std::move(out));
}

void TextColumn::set(size_t i, TextRef t) {
  if (packed_) unpack();
  views_[i] = *t;
  blocks_.push_back(std::move(t));
  // A column written one text at a time would otherwise hold a block per
  // write, overwritten ones included: past twice its size it is rewritten into
  // one block, which keeps the cost of a write constant on average.
  if (blocks_.size() > 2 * views_.size() + 16) {
    TextColumnBuilder<char32_t> b(views_.size());
    for (const TextView& v : views_) b.add(v);
    *this = b.finish();
  }
}

void TextColumn::keep(std::shared_ptr<const void> block) {
  // Kept blocks are for views of code points, which this column then holds.
  if (packed_) unpack();
  if (!block || std::find(blocks_.begin(), blocks_.end(), block) != blocks_.end()) return;
  blocks_.push_back(std::move(block));
}

void TextColumn::keep(const TextColumn& other) {
  // Views are taken of code points: a Latin-1 column makes them first, into
  // a block of its own that must be among those shared.
  if (packed_) unpack();
  if (other.packed_) other.unpack();
  if (&other == this || other.blocks_.empty()) return;
  // The other's texts that are its caller's objects stay so here: the block
  // of their code points is among those shared below.
  if (!origin_chars_ && other.origin_chars_) {
    origins_ = other.origins_;
    origin_chars_ = other.origin_chars_;
  }
  if (blocks_.empty()) {
    blocks_ = other.blocks_;
    return;
  }
  if (blocks_.size() * other.blocks_.size() <= 64) {
    for (const auto& b : other.blocks_) keep(b);
    return;
  }
  std::unordered_set<const void*> held;
  for (const auto& b : blocks_) held.insert(b.get());
  for (const auto& b : other.blocks_)
    if (held.insert(b.get()).second) blocks_.push_back(b);
}

void TextColumn::assign(const TextColumn& from, size_t first, size_t count) {
  keep(from);
  views_.assign(from.views_.begin() + static_cast<ptrdiff_t>(first),
                from.views_.begin() + static_cast<ptrdiff_t>(first + count));
}

template <class Char>
TextColumn TextColumnBuilder<Char>::finish() {
  chars_->resize(used_);
  used_ = 0;
  const Char* base = chars_->data();
  size_t start = 0;
  TextColumn out;
  if constexpr (std::is_same_v<Char, char>) {
    TextColumn::Latin1Views views(ends_.size());
    for (size_t i = 0; i < ends_.size(); ++i) {
      views[i] = Latin1View(base + start, ends_[i] - start);
      start = ends_[i];
    }
    out = TextColumn::from_latin1(std::move(views), std::shared_ptr<const void>(std::move(chars_)));
  } else {
    out = TextColumn(ends_.size());
    TextView* views = out.views();
    for (size_t i = 0; i < ends_.size(); ++i) {
      views[i] = TextView(base + start, ends_[i] - start);
      start = ends_[i];
    }
    out.keep(std::shared_ptr<const void>(std::move(chars_)));
  }
  chars_ = std::make_shared<Chars>();
  ends_.clear();
  return out;
}
template TextColumn TextColumnBuilder<char>::finish();
template TextColumn TextColumnBuilder<char32_t>::finish();

}  // namespace expr
