/*
 * Gathers the text answers of a column one at a time and builds the array from them at the end.
 * Latin-1 answers become views, either of the input or of one growing byte block, while wider
 * texts go to a second block and leave an empty view at their place. The number of views is
 * therefore the place of the next answer. The first value that is neither text nor None turns
 * everything gathered so far into host values, and later answers join that list. Building the
 * array reads only the views and moves them out, so it comes last.
 */
#include "core/text_answers.hpp"

#include <algorithm>

#include "core/array_build.hpp"

namespace expr {

TextAnswers::TextAnswers(size_t n, const TextColumn* in)
    : n_(n),
      in_(in && (in->latin1() || in->mixed()) ? in : nullptr),
      bytes_(std::make_shared<ElementVector<char>>()),
      wide_chars_(std::make_shared<ElementVector<char32_t>>()) {
  views_.reserve(n);
  // Room for answers as long as the texts read, when there are such.
  if (in_) {
    const TextColumn::Mixed mixed = in->mixed();
    const TextColumn::Latin1Views& narrow = mixed ? *mixed.narrow : *in->latin1();
    size_t chars = 0;
    for (const Latin1View t : narrow) chars += t.size();
    bytes_->resize(chars + 16);
  }
  base_ = bytes_->data();
  capacity_ = bytes_->size();
}

void TextAnswers::none() {
  if (values_mode()) {
    values_.emplace_back();
    return;
  }
  // Sized for the answers asked for, and past them for a body answering more
  // (which the caller then refuses).
  if (none_.size() <= views_.size()) none_.resize(std::max(n_, views_.size() + 1), 0);
  // The place is the count of views before this answer's own is added, so the flag is set before
  // the text is written. With n_ = 3 and a first None at place 1, the flags become 0, 1, 0.
  none_[views_.size()] = 1;
  ++nones_;
  // An object column of texts holds "None" at its None places.
  std::memcpy(room(4), "None", 4);
  wrote(4);
}

// At least doubling keeps repeated growth linear overall; a single long text can ask for more.
// From 16 bytes with 10 used, a request for 30 gives 40.
void TextAnswers::grow(size_t n) {
  const auto before = reinterpret_cast<uintptr_t>(base_);
  // Its elements are left uninitialised until written.
  bytes_->resize(std::max(2 * bytes_->size(), used_ + n));
  base_ = bytes_->data();
  capacity_ = bytes_->size();
  if (reinterpret_cast<uintptr_t>(base_) == before) return;
  // The answers written here lie in the block's old place; views of the
  // input lie elsewhere.
  for (size_t k = 0; k < views_.size(); ++k) {
    const auto at = reinterpret_cast<uintptr_t>(views_[k].data());
    // Keeps the offset: a view 10 bytes into the old block ends up 10 bytes into the new one.
    if (at >= before && at < before + used_) views_[k] = Latin1View(base_ + (at - before), views_[k].size());
  }
}

void TextAnswers::latin1_apart(Latin1View t) {
  char* out = room(t.size());
  interrupt::copy_n(t.data(), t.size(), out);
  wrote(t.size());
}

void TextAnswers::text(TextView t) {
  bool narrow = true;
  for (const char32_t c : t) narrow &= c < 0x100;
  if (narrow) {
    char* out = room(t.size());
    for (size_t k = 0; k < t.size(); ++k) out[k] = static_cast<char>(t[k]);
    wrote(t.size());
    return;
  }
  if (values_mode()) {
    values_.push_back(Value::str(Text(t)));
    return;
  }
  // Places are appended in rising order, which the binary search in answer() needs. Wide texts of
  // 2 and 3 characters at places 1 and 4 give places 1, 4 and ends 2, 5.
  wide_places_.push_back(views_.size());
  const size_t at = wide_chars_->size();
  wide_chars_->resize(at + t.size());
  interrupt::copy_n(t.data(), t.size(), wide_chars_->data() + at);
  wide_ends_.push_back(wide_chars_->size());
  // The view at a wide text's place is read by no one.
  views_.emplace_back();
}

void TextAnswers::value(const Value& v) {
  if (v.is_none()) return none();
  if (v.is(Kind::Str)) {
    if (const std::string_view* bytes = v.latin1_text()) return latin1(*bytes);
    return text(v.as_text());
  }
  if (!values_mode()) {
    // Earlier answers are converted first, so values_ stays in answer order.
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
  // Tested before the view, which holds the word "None" here.
  if (!none_.empty() && none_[k]) return Value();
  const Latin1View t = views_[k];
  if (!wide_places_.empty()) {
    const auto at = std::lower_bound(wide_places_.begin(), wide_places_.end(), k);
    if (at != wide_places_.end() && *at == k) {
      const size_t w = static_cast<size_t>(at - wide_places_.begin());
      const size_t start = w == 0 ? 0 : wide_ends_[w - 1];
      return Value::str(Text(wide_chars_->data() + start, wide_ends_[w] - start));
    }
  }
  Text wide(t.size(), U'\0');
  widen_latin1(t, wide.data());
  return Value::str(std::move(wide));
}

void TextAnswers::to_values() {
  values_.reserve(n_);
  for (size_t k = 0; k < views_.size(); ++k) {
    interrupt::at(k);
    values_.push_back(answer(k));
  }
}

ArrayRef TextAnswers::finish() {
  const size_t n = views_.size();
  // Also drops the unwritten tail, which the scan for high bytes below must not read.
  bytes_->resize(used_);  // shrinking keeps the block where it is
  if (n != 0 && nones_ == n) {
    ArrayCollector all(n);
    for (size_t k = 0; k < n; ++k) all.add(Value());
    return all.finish();
  }
  uint8_t high = 0;
  for (const char c : *bytes_) high |= static_cast<uint8_t>(c);
  const bool ascii = high < 0x80;
  TextColumn column = in_ ? in_->with_latin1_views(std::move(views_), bytes_, ascii)
                          : TextColumn::from_latin1(std::move(views_), bytes_, ascii);
  if (!wide_places_.empty()) {
    TextColumn::WideTexts wide;
    wide.texts.resize(wide_places_.size());
    size_t start = 0;
    for (size_t w = 0; w < wide_places_.size(); ++w) {
      // Views of the wide block are made only now, since each resize while gathering could have
      // moved it.
      wide.texts[w] = TextView(wide_chars_->data() + start, wide_ends_[w] - start);
      start = wide_ends_[w];
    }
    wide.places = std::move(wide_places_);
    column = std::move(column).with_wide(std::move(wide), wide_chars_);
  }
  return none_.empty() ? Array::from_texts(std::move(column))
                       : Array::from_host_texts(std::move(column), std::move(none_));
}

}  // namespace expr
