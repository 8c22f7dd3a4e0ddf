#include "core/text/text_answers.hpp"

#include <algorithm>

#include "core/array_build.hpp"
#include "core/text/text.hpp"

namespace expr {

TextAnswers::TextAnswers(size_t n, const TextColumn* in, size_t growth)
    : n_(n),
      in_(in && (in->latin1() || in->mixed()) ? in : nullptr),
      bytes_(std::make_shared<ElementVector<char>>()),
      wide_chars_(std::make_shared<ElementVector<char32_t>>()) {
  views_.make(n);
  // Room for answers `growth` times as long as the texts read, when there are such.
  if (in_) {
    const TextColumn::Mixed mixed = in->mixed();
    mixed_ = bool(mixed);
    const TextColumn::Latin1Views& narrow = mixed ? *mixed.narrow : *in->latin1();
    size_t chars = 0;
    if (growth != 0)  // else nothing written is expected: the texts need not be counted
      for (const Latin1View t : narrow) chars += t.size();
    bytes_->resize(chars * growth + 16);
    if (mixed) {
      size_t wide_chars = 0;
      for (const TextView t : mixed.wide->texts) wide_chars += t.size();
      wide_chars_->resize(wide_chars * std::max<size_t>(growth, 1) + 16);
    }
  }
  base_ = bytes_->data();
  capacity_ = bytes_->size();
}

TextAnswers TextAnswers::code_points(size_t n, const TextColumn& in) {
  TextAnswers out(0);
  out.n_ = n;
  out.code_points_ = true;
  out.wide_in_ = &in;
  // Room for the texts read and a quarter more (full case mappings lengthen
  // some texts): growing the block copies it whole.
  size_t chars = 0;
  for (const TextView t : in) chars += t.size();
  out.written_ = TextColumnBuilder<char32_t>(n, chars + chars / 4);
  return out;
}

void TextAnswers::none() {
  if (values_mode()) {
    values_.emplace_back();
    return;
  }
  // Sized for the answers asked for, and past them for a body answering more
  // (which the caller then refuses).
  const size_t k = size();
  if (none_.size() <= k) none_.resize(std::max(n_, k + 1), 0);
  none_[k] = 1;
  ++nones_;
  // An object column of texts holds "None" at its None places.
  if (code_points_) return text(U"None");
  std::memcpy(room(4), "None", 4);
  wrote(4);
}

void TextAnswers::keep_places() {
  all_written_ = false;
  const size_t written = written_.size();
  wide_views_.make(std::max(n_, written));
  wide_views_.next_ += written;
  written_places_.resize(written);
  for (size_t k = 0; k < written; ++k) written_places_[k] = k;
}

void TextAnswers::give_back_wide_room() {
  written_.retract(wide_room_);
  wide_room_ = 0;
}

void TextAnswers::view(TextView part) {
  if (values_mode()) return text(part);
  if (code_points_) {
    give_back_wide_room();
    if (all_written_) keep_places();
    wide_views_.add() = part;
    return;
  }
  // Only a mixed column read holds code points a view may lie in.
  if (!mixed_) return text(part);
  wide_shared_.emplace_back(wide_places_.size(), part);
  wide_places_.push_back(views_.size());
  wide_ends_.push_back(wide_used_);
  views_.add() = Latin1View();
}

char32_t* TextAnswers::wide_room_apart(size_t n) {
  // Written where it stays, beside the others (see wrote_wide).
  if (mixed_ && !values_mode()) return wide_beside_room(n);
  interrupt::resize(wide_scratch_, n);
  return wide_scratch_.data();
}

char32_t* TextAnswers::wide_beside_room(size_t n) {
  if (wide_used_ + n > wide_chars_->size())
    interrupt::resize(*wide_chars_, std::max(2 * wide_chars_->size(), wide_used_ + n));
  return wide_chars_->data() + wide_used_;
}

void TextAnswers::wrote_wide_apart(size_t used) {
  if (code_points_ && !values_mode()) {
    written_.end_text(wide_room_, used);
    wide_room_ = 0;
    if (!all_written_) {
      written_places_.push_back(wide_views_.size());
      wide_views_.add() = TextView();
    }
    return;
  }
  if (values_mode() || !mixed_) return text(TextView(wide_scratch_.data(), used));
  // Beside the others as code points, whatever its characters: a mixed
  // column's answers to its wide texts keep their form, by which the
  // caller's objects of the others are found.
  wrote_wide_beside(used);
}

void TextAnswers::grow(size_t n) {
  const auto before = reinterpret_cast<uintptr_t>(base_);
  // Its elements are left uninitialised until written.
  bytes_->resize(std::max(2 * bytes_->size(), used_ + n));
  base_ = bytes_->data();
  capacity_ = bytes_->size();
  if (reinterpret_cast<uintptr_t>(base_) == before) return;
  // The answers written here lie in the block's old place; views of the
  // input lie elsewhere.
  for (size_t k = 0, given = views_.size(); k < given; ++k) {
    const auto at = reinterpret_cast<uintptr_t>(views_[k].data());
    if (at >= before && at < before + used_) views_[k] = Latin1View(base_ + (at - before), views_[k].size());
  }
}

void TextAnswers::latin1_apart(Latin1View t) {
  char* out = room(t.size());
  interrupt::copy_n(t.data(), t.size(), out);
  wrote(t.size());
}

char* TextAnswers::room_apart(size_t n) {
  if (values_mode()) {
    scratch_.resize(n);
    return scratch_.data();
  }
  grow(n);
  return base_ + used_;
}

void TextAnswers::text(TextView t) {
  if (code_points_ && !values_mode()) {
    give_back_wide_room();
    written_.add(t);
    if (!all_written_) {
      written_places_.push_back(wide_views_.size());
      wide_views_.add() = TextView();
    }
    return;
  }
  // A long text (a whole column's joined) is read a block at a time.
  if (fits_latin1(t)) {
    char* out = room(t.size());
    interrupt::in_blocks<interrupt::kBytes>(t.size(), [&](size_t lo, size_t hi) {
      for (size_t k = lo; k < hi; ++k) out[k] = static_cast<char>(t[k]);
    });
    wrote(t.size());
    return;
  }
  if (values_mode()) {
    values_.push_back(Value::str(Text(t)));
    return;
  }
  wide_beside(t);
}

void TextAnswers::wide_beside(TextView t) {
  interrupt::copy_n(t.data(), t.size(), wide_beside_room(t.size()));
  wrote_wide_beside(t.size());
}

void TextAnswers::wrote_wide_beside(size_t used) {
  wide_places_.push_back(views_.size());
  wide_used_ += used;
  wide_ends_.push_back(wide_used_);
  // The view at a wide text's place is read by no one.
  views_.add() = Latin1View();
}

void TextAnswers::value(const Value& v) {
  if (v.is_none()) return none();
  if (v.is(Kind::Str)) {
    if (const std::string_view* bytes = v.latin1_text(); bytes && !code_points_) return latin1(*bytes);
    return text(v.as_text());
  }
  if (!values_mode()) {
    to_values();
    values_mode_ = true;
  }
  values_.push_back(v);
}

void TextAnswers::value_of(Latin1View t) {
  Text wide(t.size(), U'\0');
  widen_latin1(t, wide.data());
  values_.push_back(Value::str(std::move(wide)));
}

Value TextAnswers::answer(size_t k) const {
  if (!none_.empty() && none_[k]) return Value();
  if (code_points_) {
    if (all_written_) return Value::str(Text(written_.text(k)));
    const auto at = std::lower_bound(written_places_.begin(), written_places_.end(), k);
    if (at != written_places_.end() && *at == k)
      return Value::str(Text(written_.text(static_cast<size_t>(at - written_places_.begin()))));
    return Value::str(Text(wide_views_[k]));
  }
  const Latin1View t = views_[k];
  if (!wide_places_.empty()) {
    const auto at = std::lower_bound(wide_places_.begin(), wide_places_.end(), k);
    if (at != wide_places_.end() && *at == k) {
      const size_t w = static_cast<size_t>(at - wide_places_.begin());
      const auto shared = std::lower_bound(wide_shared_.begin(), wide_shared_.end(), w,
                                           [](const auto& s, size_t place) { return s.first < place; });
      if (shared != wide_shared_.end() && shared->first == w) return Value::str(Text(shared->second));
      const size_t start = w == 0 ? 0 : wide_ends_[w - 1];
      return Value::str(Text(wide_chars_->data() + start, wide_ends_[w] - start));
    }
  }
  Text wide(t.size(), U'\0');
  widen_latin1(t, wide.data());
  return Value::str(std::move(wide));
}

void TextAnswers::to_values() {
  if (code_points_) give_back_wide_room();
  values_.reserve(n_);
  for (size_t k = 0, n = size(); k < n; ++k) {
    interrupt::at(k);
    values_.push_back(answer(k));
  }
}

ArrayRef TextAnswers::finish() {
  const size_t n = size();
  if (n != 0 && nones_ == n) {
    ArrayCollector all(n);
    for (size_t k = 0; k < n; ++k) all.add(Value());
    return all.finish();
  }
  TextColumn column = texts();
  return none_.empty() ? Array::from_texts(std::move(column))
                       : Array::from_host_texts(std::move(column), std::move(none_));
}

TextColumn TextAnswers::texts() {
  if (code_points_) {
    give_back_wide_room();
    // Every answer written: the block written is the whole column.
    if (all_written_) return written_.finish();
    const TextColumn written = written_.finish();
    for (size_t k = 0; k < written_places_.size(); ++k) {
      interrupt::at(k);
      wide_views_[written_places_[k]] = written[k];
    }
    const ElementVector<TextView> views = wide_views_.take();
    TextColumn column(views.size());
    column.keep(*wide_in_);
    column.keep(written);
    std::copy(views.begin(), views.end(), column.views());
    return column;
  }
  bytes_->resize(used_);  // shrinking keeps the block where it is
  // Answers of a Latin-1 column read that share none of its texts (a case
  // mapping's that changed every one) keep nothing of it: the caller's
  // objects need not be looked for as they are handed back.
  const TextColumn* in = in_ && (viewed_ || mixed_) ? in_ : nullptr;
  bool ascii = keeps_ascii_ && in_;
  if (ascii && !in) ascii = in_->known_ascii();
  if (!ascii) {
    uint8_t high = 0;
    for (const char c : *bytes_) high |= static_cast<uint8_t>(c);
    ascii = high < 0x80;
  }
  TextColumn column =
      in ? in->with_latin1_views(views_.take(), bytes_, ascii) : TextColumn::from_latin1(views_.take(), bytes_, ascii);
  if (in && cut_every_text_) column.set_origins(nullptr);
  if (!wide_places_.empty()) {
    wide_chars_->resize(wide_used_);  // shrinking keeps the block where it is
    TextColumn::WideTexts wide;
    wide.texts.resize(wide_places_.size());
    size_t start = 0;
    for (size_t w = 0; w < wide_places_.size(); ++w) {
      wide.texts[w] = TextView(wide_chars_->data() + start, wide_ends_[w] - start);
      start = wide_ends_[w];
    }
    for (const auto& [w, part] : wide_shared_) wide.texts[w] = part;
    wide.places = std::move(wide_places_);
    column = std::move(column).with_wide(std::move(wide), wide_chars_);
  }
  return column;
}

}  // namespace expr
