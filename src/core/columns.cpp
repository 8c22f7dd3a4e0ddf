#include "core/columns.hpp"

#include <algorithm>
#include <unordered_set>

namespace expr {

void ObjectColumn::build() const {
  const size_t n = size();
  Values v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) v.push_back(get(i));
  values_ = std::move(v);
  drop_packed();
}

const BoolVector& ObjectColumn::none_mask() const noexcept {
  static const BoolVector none;
  return forms_ ? forms_->none : none;
}

TextColumn TextColumn::from_latin1(Latin1Views views, std::shared_ptr<const void> block, bool ascii) {
  TextColumn out;
  out.narrow_ = std::move(views);
  out.packed_ = true;
  out.ascii_ = ascii;
  if (block) out.blocks_.push_back(std::move(block));
  return out;
}

TextColumn TextColumn::with_latin1_views(Latin1Views views) const {
  TextColumn out;
  out.narrow_ = std::move(views);
  out.packed_ = true;
  out.blocks_ = blocks_;
  out.origins_ = origins_;
  out.ascii_ = ascii_;
  return out;
}

void TextColumn::unpack() const {
  size_t chars = 0;
  for (const Latin1View t : narrow_) chars += t.size();
  TextColumnBuilder b(narrow_.size(), chars);
  for (const Latin1View t : narrow_) {
    widen_latin1(t, b.extend(t.size()));
    b.end_text();
  }
  // The bytes stay, and with them the views `latin1()` gave out: a reader
  // may still be going through them.
  TextColumn wide = b.finish();
  views_ = std::move(wide.views_);
  blocks_.insert(blocks_.end(), wide.blocks_.begin(), wide.blocks_.end());
  packed_ = false;
}

TextRef TextColumn::ref(size_t i) const {
  if (packed_) {
    Text out;
    interrupt::resize(out, narrow_[i].size());
    widen_latin1(narrow_[i], out.data());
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
    TextColumnBuilder b(views_.size());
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

TextColumn Latin1ColumnBuilder::finish() {
  TextColumn::Latin1Views views(ends_.size());
  const char* base = chars_->data();
  size_t start = 0;
  for (size_t i = 0; i < ends_.size(); ++i) {
    views[i] = Latin1View(base + start, ends_[i] - start);
    start = ends_[i];
  }
  TextColumn out = TextColumn::from_latin1(std::move(views), std::shared_ptr<const void>(std::move(chars_)));
  chars_ = std::make_shared<Chars>();
  ends_.clear();
  return out;
}

TextColumn TextColumnBuilder::finish() {
  TextColumn out(ends_.size());
  const char32_t* base = chars_->data();
  size_t start = 0;
  for (size_t i = 0; i < ends_.size(); ++i) {
    out.set_view(i, TextView(base + start, ends_[i] - start));
    start = ends_[i];
  }
  out.keep(std::shared_ptr<const void>(std::move(chars_)));
  chars_ = std::make_shared<Chars>();
  ends_.clear();
  return out;
}

}  // namespace expr
