// Arrays: numpy's element kinds, shapes, and the array itself.
//
// The storage forms an array's elements may be in. Each is read raw only by
// the readers named for it; any other access first materialises the
// ordinary form, once. An object column's values built through a const
// access leave its packed forms beside them, for the readers still reading
// them; a non-const access makes it an ordinary column.
// ColumnReader tells them apart once per call (ColumnReader::Storage).
//
// form (member)                | read raw by                              | materialised by
// ---------------------------- | ---------------------------------------- | ----------------------------------------
// numbers owned                | anyone                                   | (the ordinary form)
//   (bools, ints, floats)      |                                          |
// numbers lent: a caller's     | const access only: data(), [], begin,    | any non-const access (a write, own(), a
//   numpy block, is_lent()     |   ColumnReader floats(), ints(), bools() |   non-const reader): a copy of the block
// narrower numbers lent (uint8 | NarrowBlock::read, its own element type, | the value's as_array() or array_ref(),
//   .. int32, float32), beside | through Value::array_as_is() or a       |   before any reader: a widened copy
//   an empty number column     |   ColumnReader's Narrow storage          |   (widen_narrow)
// one-byte texts (texts,       | latin1(), origins(), ref(i), value(i),   | any code-point read ([], begin, views(),
//   latin1() non-null)         |   TextReader, ColumnReader latin1(),     |   set, keep, resize): unpack
//                              |   visit                                  |
// code points (texts)          | anyone                                   | (the ordinary form)
// mixed: Latin-1 with a few    | mixed(), ref(i), value(i), ColumnReader  | any code-point read: unpack, the wide
//   wide texts (texts)         |   mixed() and visit (latin1() is null)   |   texts copied into their places
// object, floats with NaN for  | nan_floats(), get(i), size(),            | values(), [], begin, resize: build,
//   None (objects)             |   ColumnReader NanFloats                 |   a Value per element
// object, host floats, ints or | host_floats(), host_ints(), host_texts() | the same: build
//   texts with a None mask     |   with none_mask(), is_none(i), get(i),  |
//   (objects)                  |   ColumnReader HostFloats/Ints/Texts     |
// object, host texts with NaN  | texts_among_floats(), floats_among_texts | the same: build (host_texts() is
//   floats among them (objects)|   with none_mask(), get(i), ColumnReader |   null: other readers read values)
//                              |   HostTexts read with Among::Floats      |
// object, date ordinals with   | date_ordinals(), date_value(), get(i),   | the same: build
//   0 for None (objects)       |   ColumnReader Dates                     |
// object, generic values       | anyone                                   | (the ordinary form)
//   (objects)                  |                                          |
//
// Who makes them: the binding lends numeric blocks and reads the one-byte,
// mixed and host forms from the caller; built-ins write one-byte texts
// (TextColumnBuilder<char>), floats with NaN for None (numeric results that
// may be None) and date ordinals (date results).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "core/element_columns.hpp"
#include "core/errors.hpp"
#include "core/object_columns.hpp"
#include "core/text/text_columns.hpp"
#include "core/value.hpp"

namespace expr {

// numpy element kinds of an array. Texts have no fixed width.
enum class DType : uint8_t { Bool, Int64, Float64, Str, Object };

// numpy's name of an element kind ("bool", "int64", "float64", "<U", "object").
const char* dtype_name(DType t) noexcept;

// The dimensions of an array, held inline: arrays are made for every operation
// on a column, and a heap block per shape would cost more than small columns'
// arithmetic. Reads like a vector of int64.
class Shape {
 public:
  // numpy's own limit.
  static constexpr size_t kMaxDims = 32;

  // Its dimensions not cleared (a defaulted constructor would zero all of
  // them for every `Shape{}`): only the first n_ are ever read.
  Shape() noexcept {}  // NOLINT(modernize-use-equals-default)
  // Copies move only the dimensions in use: shapes are copied for every
  // operand, so the one or two of most shapes are copied by hand, without the
  // library call a copy of n_ would be.
  Shape(const Shape& o) noexcept : n_(o.n_) { copy_dims(o.d_); }
  Shape& operator=(const Shape& o) noexcept {
    n_ = o.n_;
    copy_dims(o.d_);
    return *this;
  }
  Shape(std::initializer_list<int64_t> dims) { assign(dims.begin(), dims.end()); }
  Shape(const std::vector<int64_t>& dims) { assign(dims.begin(), dims.end()); }  // NOLINT: implicit by design
  template <class It>
  Shape(It first, It last) {
    assign(first, last);
  }

  size_t size() const noexcept { return n_; }
  bool empty() const noexcept { return n_ == 0; }
  // Elements in the dimensions from `first` on: the whole array's by default,
  // a first-axis item's with 1. Dimensions are taken as not negative.
  size_t count(size_t first = 0) const noexcept {
    size_t n = 1;
    for (size_t d = first; d < n_; ++d) n *= static_cast<size_t>(d_[d]);
    return n;
  }
  int64_t operator[](size_t i) const noexcept { return d_[i]; }
  int64_t& operator[](size_t i) noexcept { return d_[i]; }
  const int64_t* begin() const noexcept { return d_; }
  const int64_t* end() const noexcept { return d_ + n_; }
  int64_t* begin() noexcept { return d_; }
  int64_t* end() noexcept { return d_ + n_; }
  int64_t front() const noexcept { return d_[0]; }
  int64_t back() const noexcept { return d_[n_ - 1]; }
  void push_back(int64_t d) {
    if (n_ == kMaxDims) value_error("too many dimensions");
    d_[n_++] = d;
  }
  void pop_back() noexcept { --n_; }
  void clear() noexcept { n_ = 0; }
  operator std::vector<int64_t>() const { return std::vector<int64_t>(begin(), end()); }  // NOLINT

  friend bool operator==(const Shape& a, const Shape& b) noexcept {
    return a.n_ == b.n_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const Shape& a, const std::vector<int64_t>& b) noexcept {
    return a.n_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  void copy_dims(const int64_t* from) noexcept {
    if (n_ > 2) {
      std::copy(from, from + n_, d_);
      return;
    }
    if (n_ > 0) d_[0] = from[0];
    if (n_ > 1) d_[1] = from[1];
  }
  template <class It>
  void assign(It first, It last) {
    for (; first != last; ++first) push_back(static_cast<int64_t>(*first));
  }
  int64_t d_[kMaxDims];  // only the first n_ are ever read
  size_t n_ = 0;
};

// A numpy-like array of any number of dimensions up to numpy's, stored
// contiguously in row-major order in the one vector that matches its element kind.
class Array {
 public:
  Array(DType dtype, const Shape& shape);

  static ArrayRef make(DType dtype, const Shape& shape) { return std::make_shared<Array>(dtype, shape); }
  static ArrayRef from_bools(BoolVector v);
  static ArrayRef from_ints(IntVector v);
  static ArrayRef from_floats(FloatVector v);
  static ArrayRef from_bools(const std::vector<uint8_t>& v) { return from_bools(BoolVector(v.begin(), v.end())); }
  static ArrayRef from_ints(const std::vector<int64_t>& v) { return from_ints(IntVector(v.begin(), v.end())); }
  static ArrayRef from_floats(const std::vector<double>& v) { return from_floats(FloatVector(v.begin(), v.end())); }
  static ArrayRef from_bools(std::initializer_list<uint8_t> v) { return from_bools(BoolVector(v)); }
  static ArrayRef from_ints(std::initializer_list<int64_t> v) { return from_ints(IntVector(v)); }
  static ArrayRef from_floats(std::initializer_list<double> v) { return from_floats(FloatVector(v)); }
  // A bool (each byte 0 or 1), int64 or float64 array of the shape `shape`
  // reading the elements at `p` in place while `keep` lives (see ElementColumn).
  static ArrayRef from_lent_bools(const uint8_t* p, const Shape& shape, std::shared_ptr<const void> keep);
  static ArrayRef from_lent_ints(const int64_t* p, const Shape& shape, std::shared_ptr<const void> keep);
  static ArrayRef from_lent_floats(const double* p, const Shape& shape, std::shared_ptr<const void> keep);
  // An int64 array (a float64 one for Narrow::Float32) of the shape `shape`
  // reading the narrower numbers at `p` (aligned for their own type) in
  // place while `keep` lives (a NarrowBlock), as the value that alone holds
  // it: the value's as_array() and array_ref() widen them on the first
  // access; array_as_is() reads them as they are.
  static Value from_narrow(const void* p, Narrow kind, const Shape& shape, std::shared_ptr<const void> keep);
  static ArrayRef from_texts(TextColumn v);
  // An array of the shape `shape`, holding as many texts.
  static ArrayRef from_texts(TextColumn v, const Shape& shape);
  static ArrayRef from_texts(const std::vector<TextRef>& v);
  static ArrayRef from_objects(std::vector<Value> v);
  // An object array of the floats `f`, each NaN of which is None (see ObjectColumn).
  static ArrayRef from_nan_floats(FloatVector f, const Shape& shape);
  // A one-dimensional object array of the dates of `ordinals`, each 0 of which is None.
  static ArrayRef from_date_ordinals(ObjectColumn::Ordinals ordinals);
  // One-dimensional object arrays of host floats, ints or texts, each place
  // set in `none` (empty: no place) being None (see ObjectColumn).
  static ArrayRef from_host_floats(FloatVector f, BoolVector none);
  static ArrayRef from_host_ints(IntVector i, BoolVector none);
  static ArrayRef from_host_texts(TextColumn t, BoolVector none);
  // The same with floats among the texts (ObjectColumn::floats_among_texts).
  static ArrayRef from_host_texts(TextColumn t, BoolVector none, FloatsAmongTexts floats);

  DType dtype() const noexcept { return dtype_; }
  const Shape& shape() const noexcept { return shape_; }
  size_t ndim() const noexcept { return shape_.size(); }
  size_t size() const noexcept { return size_; }
  // Length of the first axis (numpy's len()); a 0-d array has none.
  size_t length() const;

  // Element at a flat (row-major) index, as indexing a typed array gives it:
  // numpy scalars for bool/int64/float64/text arrays, the stored value for object arrays.
  Value item(size_t flat) const;
  // The only element of a one-element array, as item(0) gives it, a Latin-1
  // text kept at one byte a character (a single result: long texts).
  Value single_item() const;
  // First-axis item: the element of a 1-d array, a new array of the remaining
  // dimensions for an item of a deeper one.
  Value at(size_t index) const;
  // Writes one element, converting the value to the array's element kind the way
  // numpy's assignment does (raises for values numpy refuses). Arrays sharing
  // the element receive it too.
  void set_item(size_t flat, const Value& v);

  // Arrays that share elements, as numpy's basic slicing makes them. Each array
  // still holds its own copy of its elements, so readers index it as any other;
  // it is the in-place writers that keep a family in step. A view holds its
  // base and the rows it covers; the base holds its views weakly, so a view
  // nobody reads any more costs nothing and no family keeps itself alive.
  //
  // The rows start, start + step, ... (`count` of them) of `base`'s first axis,
  // as an array sharing them with `base`. A view of a view shares with the
  // first base, as numpy's does.
  static ArrayRef view(const ArrayRef& base, int64_t start, int64_t step, size_t count);
  // Whether some other array may share elements with this one.
  bool shares_elements() const noexcept { return family_.link != nullptr; }
  // After an in-place write of the elements at these flat positions: the
  // same elements into every array that shares them.
  void share_writes(const std::vector<size_t>& flat);
  // int64 elements become float64, in every array of the family alike, so that
  // a float written into one keeps its fraction in all of them.
  void widen_to_float64();

  // The width numpy would declare for this text array where an operation fixed
  // one, else 0 (as wide as its longest text). numpy's text operations keep
  // the width they are given (stripped texts stay in an array as wide as
  // before, padded ones are in one of the padding width), and a caller's numpy
  // array of the result shows it. It never cuts a text: the array goes back as
  // wide as its longest text where that is wider. Copies keep it; only the
  // text built-ins set it.
  size_t text_width() const noexcept { return text_width_; }
  void set_text_width(size_t width) noexcept {
    text_width_ = static_cast<uint32_t>(std::min<size_t>(width, UINT32_MAX));
  }
  // The width of numpy's dtype of this text array ("<U9"): its text_width or
  // its longest text, at least 1.
  size_t numpy_text_width() const;

  // A caller's narrower numbers not widened yet, else null: the number
  // column of dtype() is then empty (no reader reads them as 64-bit numbers).
  const NarrowBlock* narrow_block() const noexcept { return narrow_.get(); }
  // The narrower numbers, if any, widened once into the number column.
  void widen_narrow() {
    if (narrow_) [[unlikely]]
      widen();
  }

  // Storage, one vector per element kind; only the one of dtype() is used.
  BoolColumn bools;
  IntColumn ints;
  FloatColumn floats;
  TextColumn texts;
  ObjectColumn objects;

 private:
  // An array of the shape `shape` holding no elements yet: the caller puts
  // them in, in the storage of `dtype`.
  static ArrayRef unfilled(DType dtype, const Shape& shape);
  struct Link;
  // A copied or moved array is a new array outside the family of the one it
  // was made from; an array given new contents (widened) keeps its place.
  struct Family {
    Family() = default;
    Family(const Family&) noexcept {}
    Family(Family&&) noexcept {}
    Family& operator=(const Family&) noexcept { return *this; }
    Family& operator=(Family&&) noexcept { return *this; }
    std::shared_ptr<Link> link;  // held by this array alone
  };

  [[gnu::noinline]] void widen();

  DType dtype_;
  uint32_t text_width_ = 0;  // in the room dtype_ leaves before shape_
  Shape shape_;
  size_t size_;
  Family family_;
  std::shared_ptr<const NarrowBlock> narrow_;
};

// What a value's array shows before any narrower numbers of a caller's are
// widened (Value::array_as_is): its kind, shape and size, and those numbers
// as they are. It gives no access to the elements otherwise.
class ArrayAsIs {
 public:
  explicit ArrayAsIs(const Array& a) noexcept : a_(a) {}
  DType dtype() const noexcept { return a_.dtype(); }
  const Shape& shape() const noexcept { return a_.shape(); }
  size_t ndim() const noexcept { return a_.ndim(); }
  size_t size() const noexcept { return a_.size(); }
  const NarrowBlock* narrow_block() const noexcept { return a_.narrow_block(); }

 private:
  friend class ColumnReader;  // which reads the numbers through its Narrow storage
  const Array& a_;
};

inline ArrayAsIs Value::array_as_is() const noexcept { return ArrayAsIs(*static_cast<const Array*>(h_.get())); }

}  // namespace expr
