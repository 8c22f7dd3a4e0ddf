// The one writer of a column of text answers: what an element-wise built-in's
// text body, a text mapping, the answer columns of any other body and every
// built-in answering a text per element (padding, slicing, concatenation,
// splitting, the text cast) write their texts into, one answer per element in
// order. Only the readers of the caller's columns and the built-ins that move
// texts without writing any (sorting, taking, filtering, shifting, editing a
// list) build their columns themselves, keeping the views of the texts they
// were given; `make format-check` names them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/array.hpp"
#include "core/element_columns.hpp"
#include "core/interrupt.hpp"
#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr {

// One-byte answers are kept as Latin-1 bytes, the few beyond Latin-1 beside
// them as code points (a mixed column), None places as a mask (an object
// column of texts, "None" at those places), and an answer that is a text of
// the input or a part of it as a view of the input's bytes: no value per
// answer, nothing copied for a text left as it is, and the caller's own object
// still the answer for a text handed back whole.
//
// An answer of another kind (a number, a numpy text) turns the answers into
// values from there on (`values()`), which the caller gathers as np.array
// would gather them.
class TextAnswers {
 public:
  // Room for `n` answers. `in`, where given, is the column read: while it is
  // kept as Latin-1 (or mixed), `view` answers lie in its bytes.
  explicit TextAnswers(size_t n, const TextColumn* in = nullptr) : TextAnswers(n, in, 1) {}
  // The same with room for answers up to `growth` times as long as the
  // Latin-1 texts read (a mapping's bound; 0 for none written), made at once:
  // growing the block copies it.
  TextAnswers(size_t n, const TextColumn* in, size_t growth);
  // Room for `n` answers kept as code points, for `in`, a column of code
  // points (neither Latin-1 nor mixed): `view` answers lie in its texts (and
  // leave as the caller's objects where whole), written ones, of
  // `wide_room`, `text` or `none`, in one new block.
  static TextAnswers code_points(size_t n, const TextColumn& in);
  // Room for an answer to each text of `in`, however it is held (Latin-1,
  // mixed, or code points), `view` answers lying in its texts of either kind.
  static TextAnswers of_column(const TextColumn& in, size_t growth = 1) {
    if (in.latin1() || in.mixed()) return TextAnswers(in.size(), &in, growth);
    return code_points(in.size(), in);
  }

  // The next answer is None.
  void none();
  // ... the Latin-1 text `part`, which lies in the bytes of the column read
  // (one of its one-byte texts or a part of one): shared, not copied.
  void view(Latin1View part) {
    if (values_mode() || !in_) [[unlikely]]
      return latin1_apart(part);
    views_.add() = part;
    viewed_ = true;
  }
  // ... the next `n` answers, each a one-byte text of the column read or a
  // part of one (as `view` takes them), whose views the caller writes at the
  // place this gives: a loop that answers nothing else stores one view a
  // text. Only for a column read kept as Latin-1 (or mixed), no answer a value.
  Latin1View* views(size_t n) {
    Latin1View* at = views_.add(n);
    viewed_ = true;
    return at;
  }
  // ... a one-byte text of at most `n` bytes, written at the room this gives,
  // which `wrote(used)` then closes (the room's contents are the answer's first
  // `used` bytes). Another answer given instead gives the room back: the room
  // lies past the bytes written, which only `wrote` moves on.
  char* room(size_t n) {
    if (values_mode() || used_ + n > capacity_) [[unlikely]]
      return room_apart(n);
    return base_ + used_;
  }
  void wrote(size_t used) {
    if (values_mode()) return value_of(Latin1View(scratch_.data(), used));
    views_.add() = Latin1View(base_ + used_, used);
    used_ += used;
  }
  // `wrote(used)`, or `view(t)` where the bytes written are those of `t`, a
  // text of the column read: a text the body leaves as it is then shares its
  // bytes, and is the caller's own object where it is a whole text.
  void wrote_or_view(size_t used, Latin1View t) {
    const char* at = values_mode() ? scratch_.data() : base_ + used_;
    if (Latin1View(at, used) == t) return view(t);
    wrote(used);
  }
  // ... the one-byte text `t`, copied.
  void latin1(Latin1View t) {
    if (values_mode() || t.size() > interrupt::kBlock) return latin1_apart(t);
    if (used_ + t.size() > capacity_) grow(t.size());
    char* at = base_ + used_;
    if (!t.empty()) std::memcpy(at, t.data(), t.size());
    used_ += t.size();
    views_.add() = Latin1View(at, t.size());
  }
  // ... the text `part`, which lies in the code points of the column read (a
  // wide text of a mixed column or a part of one; any text of a column of
  // code points): shared, not copied.
  void view(TextView part);
  // ... a text of at most `n` code points, written at the room this gives,
  // which `wrote_wide(used)` then closes, as `room` and `wrote` do. Outside
  // code points it is written apart and copied as `text` copies (kept as
  // code points, though, where the column read is mixed).
  char32_t* wide_room(size_t n) {
    if (!code_points_ || values_mode()) [[unlikely]]
      return wide_room_apart(n);
    written_.retract(wide_room_);
    wide_room_ = n;
    return written_.extend(n);
  }
  void wrote_wide(size_t used) {
    if (!code_points_ || !all_written_ || values_mode()) [[unlikely]]
      return wrote_wide_apart(used);
    written_.end_text(wide_room_, used);
    wide_room_ = 0;
  }
  // ... the text `t`, copied: at one byte a character where every character
  // fits, else beside the others as code points.
  void text(TextView t);
  // ... `v` as a body answers it: a host text or None as above, anything else
  // (numpy's text scalar included) a value.
  void value(const Value& v);

  // Room for `bytes` more bytes of answers made now, by a writer that knows
  // about how long its answers are, so that rooms given later need not grow
  // the block answer by answer.
  void reserve(size_t bytes) {
    if (!values_mode() && used_ + bytes > capacity_) grow(bytes);
  }

  // Whether the answers of ASCII texts read are ASCII (a mapping's that keeps
  // them so): the column then knows its ASCII texts from the texts read,
  // without reading the bytes written.
  void keeps_ascii() noexcept { keeps_ascii_ = true; }

  // Says that no answer given as a view is the whole of a text read (but at
  // None places), only a part of one: a slice or a strip that cut every text.
  // None of the answers is then a caller's object, and the column keeps none
  // of the caller's objects to look each text up among as it is handed back.
  // (Only a writer of Latin-1 or mixed columns read says so: the answers of a
  // column of code points keep them.)
  void cut_every_text() noexcept { cut_every_text_ = true; }

  // A run of one-byte answers given by one loop (a mapping's): each written
  // into `room(n)` and closed by `wrote(used)`, or a `view` of the column read,
  // as the writer's own. The writer's place is held in the run's members,
  // which stay in the loop's registers: the writer's would be read again
  // after each text written, whose bytes may alias anything. Only for a
  // column read kept as Latin-1 (or mixed), and while no answer is a value;
  // `close()` gives the place back before the writer is given any other
  // answer, and `reopen()` takes it up again.
  class Run {
   public:
    explicit Run(TextAnswers& out) noexcept : out_(out) { reopen(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    char* room(size_t n) {
      if (n > capacity_ - used_) [[unlikely]] {
        const auto [base, capacity] = grown(out_, used_, next_, n);
        base_ = base;
        capacity_ = capacity;
      }
      return base_ + used_;
    }
    void wrote(size_t used) {
      add() = Latin1View(base_ + used_, used);
      used_ += used;
    }
    void view(Latin1View part) {
      add() = part;
      viewed_ = true;
    }
    void close() noexcept {
      out_.used_ = used_;
      out_.views_.next_ = next_;
      out_.viewed_ |= viewed_;
    }
    void reopen() noexcept {
      base_ = out_.base_;
      used_ = out_.used_;
      capacity_ = out_.capacity_;
      next_ = out_.views_.next_;
      end_ = out_.views_.end_;
    }

   private:
    Latin1View& add() {
      if (next_ == end_) [[unlikely]] {
        const auto [next, end] = more_views(out_, next_);
        next_ = next;
        end_ = end;
      }
      return *next_++;
    }
    // The writer's block grown and its views made more, each at the run's
    // place, handed over by value: the run's members stay its own.
    [[gnu::noinline]] static std::pair<char*, size_t> grown(TextAnswers& out, size_t used, Latin1View* next, size_t n) {
      out.used_ = used;
      out.views_.next_ = next;
      out.grow(n);
      return {out.base_, out.capacity_};
    }
    [[gnu::noinline]] static std::pair<Latin1View*, Latin1View*> more_views(TextAnswers& out, Latin1View* next) {
      out.views_.next_ = next;
      out.views_.more();
      return {out.views_.next_, out.views_.end_};
    }
    TextAnswers& out_;
    char* base_;
    size_t used_;
    size_t capacity_;
    Latin1View* next_;
    Latin1View* end_;
    bool viewed_ = false;
  };

  // The number of answers so far.
  size_t size() const noexcept {
    if (values_mode()) return values_.size();
    if (code_points_) return all_written_ ? written_.size() : wide_views_.size();
    return views_.size();
  }
  // Whether an answer of another kind turned the answers into values.
  bool values_mode() const noexcept { return values_mode_; }
  std::vector<Value>& values() noexcept { return values_; }

  // The column of the answers (all of them given): a text array, or an object
  // column of texts where some are None; an object array of None where all
  // are. Not in values mode.
  ArrayRef finish();
  // The same where no answer is None: the column alone.
  TextColumn texts();

 private:
  // Room for `n` more bytes: the block doubled, the answers in it moved with it.
  void grow(size_t n);
  // The views of the answers, made for the `n` answers asked for at once, so
  // that an answer only writes its own (at `next`): only a body answering
  // more (which its caller refuses) makes more.
  template <class View>
  struct Views {
    Views() = default;
    Views(Views&&) noexcept = default;  // the block, and so `next`, stays where it is
    Views& operator=(Views&&) noexcept = default;
    void make(size_t n) {
      made_.resize(n);
      next_ = made_.data();
      end_ = next_ + n;
    }
    View& add() {
      if (next_ == end_) [[unlikely]]
        more();
      return *next_++;
    }
    View* add(size_t n) {
      while (static_cast<size_t>(end_ - next_) < n) more();
      View* at = next_;
      next_ += n;
      return at;
    }
    size_t size() const noexcept { return static_cast<size_t>(next_ - made_.data()); }
    View& operator[](size_t k) noexcept { return made_[k]; }
    const View& operator[](size_t k) const noexcept { return made_[k]; }
    // The views of the answers given, taken.
    ElementVector<View> take() {
      made_.resize(size());
      next_ = end_ = nullptr;
      return std::move(made_);
    }
    [[gnu::noinline]] void more() {
      const size_t k = size();
      made_.resize(std::max<size_t>(16, 2 * k));
      next_ = made_.data() + k;
      end_ = made_.data() + made_.size();
    }
    ElementVector<View> made_;
    View* next_ = nullptr;
    View* end_ = nullptr;
  };
  void value_of(Latin1View t);
  // latin1(t) out of the line of the answers (in values mode, of a long text
  // copied a block at a time, a view with no column read).
  [[gnu::noinline]] void latin1_apart(Latin1View t);
  // room(n) in values mode, or where the block grows.
  [[gnu::noinline]] char* room_apart(size_t n);
  // The answers so far as values, the first of the values mode.
  void to_values();
  // wide_room(n) and wrote_wide(used) out of the line of a column of code
  // points every answer of which is written so far.
  [[gnu::noinline]] char32_t* wide_room_apart(size_t n);
  [[gnu::noinline]] void wrote_wide_apart(size_t used);
  // text(t) of a wide text, beside the one-byte ones.
  void wide_beside(TextView t);
  // Room for `n` code points there, after those written.
  char32_t* wide_beside_room(size_t n);
  // Closes the `used` code points written at that room as the next answer.
  void wrote_wide_beside(size_t used);
  // Answers kept as code points: the places of those written so far, and an
  // empty view at each, kept from the first answer that is not written on.
  void keep_places();
  // The room `wide_room` gave for answers kept as code points, given back.
  void give_back_wide_room();
  Value answer(size_t k) const;

  size_t n_;
  const TextColumn* in_ = nullptr;  // the column whose bytes views lie in, while kept so
  // The answers given, while not values: a view of each one-byte one.
  Views<Latin1View> views_;
  std::shared_ptr<ElementVector<char>> bytes_;
  char* base_ = nullptr;  // bytes_'s data
  size_t used_ = 0;       // the bytes of bytes_ written
  size_t capacity_ = 0;   // bytes_'s size, read by every answer written
  // Whether some one-byte answer is a view of the column read: where none is,
  // none is a caller's object, and the answers are a column of their own.
  bool viewed_ = false;
  std::string scratch_;
  BoolVector none_;
  size_t nones_ = 0;
  // The answers beyond Latin-1, at their places, written one after another.
  ElementVector<size_t> wide_places_;
  ElementVector<size_t> wide_ends_;
  std::shared_ptr<ElementVector<char32_t>> wide_chars_;
  size_t wide_used_ = 0;  // the code points of wide_chars_ written
  bool mixed_ = false;    // the column read is mixed (see TextColumn::mixed)
  std::vector<Value> values_;
  bool values_mode_ = false;  // read by every answer
  // The wide answers among the others that are views of the column read, by
  // their place among the wide answers (none of their characters written).
  std::vector<std::pair<size_t, TextView>> wide_shared_;
  Text wide_scratch_;  // wide_room outside code points
  bool keeps_ascii_ = false;
  bool cut_every_text_ = false;
  // Answers kept as code points: each one's view (a written one's set at the
  // end, its block being written still), the written ones and their places;
  // while every answer is written (a case mapping of texts that all change),
  // only the block written, which is then the column whole.
  bool code_points_ = false;
  bool all_written_ = true;
  const TextColumn* wide_in_ = nullptr;
  Views<TextView> wide_views_;
  TextColumnBuilder<char32_t> written_;
  ElementVector<size_t> written_places_;
  size_t wide_room_ = 0;  // the room given and not yet closed
};

}  // namespace expr
