/*
 * Builds arrays around columns that are already filled, reads elements and rows out of them, and
 * keeps arrays that share elements in step. Narrower lent numbers sit beside an empty number
 * column until widening fills it, so widening has to come before any element is read. Sharing
 * works by copies: a view copies its rows and records its place in the first base. After an
 * in-place write the writer calls share_writes, which carries the elements to the base and from
 * there to the other views.
 */
#include "core/array.hpp"

#include <algorithm>
#include <span>

#include "core/array_cast.hpp"

namespace expr {

const char* dtype_name(DType t) noexcept {
  switch (t) {
    case DType::Bool: return "bool";
    case DType::Int64: return "int64";
    case DType::Float64: return "float64";
    case DType::Str: return "<U";
    case DType::Object: return "object";
  }
  return "object";
}

// Tests the signs before multiplying, because Shape::count casts each dimension to size_t and
// would turn a negative one into a huge count. A shape without dimensions counts as one element,
// and a 0 among the dimensions gives 0.
static size_t checked_count(const Shape& shape) {
  for (int64_t d : shape)
    if (d < 0) value_error("negative dimensions are not allowed");
  return shape.count();
}

// Sizes the one column that matches the kind and leaves the others empty: {2, 3} gives six
// elements. size_ is computed from the member shape_, which works because shape_ is declared
// before size_.
Array::Array(DType dtype, const Shape& shape) : dtype_(dtype), shape_(shape), size_(checked_count(shape_)) {
  switch (dtype_) {
    case DType::Bool: bools.resize(size_); break;
    case DType::Int64: ints.resize(size_); break;
    case DType::Float64: floats.resize(size_); break;
    case DType::Str: texts.resize(size_); break;
    case DType::Object: objects.resize(size_); break;
  }
}

// A declared width of 9 over a longest text of 4 gives 9, and a longest text of 12 gives 12. The 1
// covers an array that is empty or holds only empty texts.
size_t Array::numpy_text_width() const { return std::max({size_t{1}, size_t{text_width_}, texts.longest()}); }

// Made unfilled and then given the elements: a column made of its size first
// would be allocated and zeroed only to be freed, a fresh block faulted in on
// a process's first calls.
ArrayRef Array::from_bools(BoolVector v) {
  // The size is read here because the next statement moves the column away.
  auto a = unfilled(DType::Bool, {static_cast<int64_t>(v.size())});
  a->bools = std::move(v);
  return a;
}
ArrayRef Array::from_ints(IntVector v) {
  auto a = unfilled(DType::Int64, {static_cast<int64_t>(v.size())});
  a->ints = std::move(v);
  return a;
}
ArrayRef Array::from_floats(FloatVector v) {
  auto a = unfilled(DType::Float64, {static_cast<int64_t>(v.size())});
  a->floats = std::move(v);
  return a;
}
ArrayRef Array::from_texts(const std::vector<TextRef>& v) {
  // Adds up the characters first, so that the builder is told both the number of texts and their
  // total length before the first one is added.
  size_t chars = 0;
  for (const TextRef& t : v) chars += t->size();
  TextColumnBuilder<char32_t> b(v.size(), chars);
  for (const TextRef& t : v) b.add(*t);
  return from_texts(b.finish());
}
ArrayRef Array::from_texts(TextColumn v) {
  auto a = make(DType::Str, {0});
  a->texts = std::move(v);
  // Shape and size are taken from the column in its new place, as `v` has been moved from.
  a->shape_ = {static_cast<int64_t>(a->texts.size())};
  a->size_ = a->texts.size();
  return a;
}
ArrayRef Array::from_texts(TextColumn v, const Shape& shape) {
  auto a = from_texts(std::move(v));
  // Only the product has to agree: six texts fit {6}, {2, 3} or {3, 2}. The shape is replaced
  // after the test, so size_ stays right.
  if (checked_count(shape) != a->size_) value_error("a text column does not fill its shape");
  a->shape_ = shape;
  return a;
}
ArrayRef Array::from_objects(std::vector<Value> v) {
  // Made empty and then given the values, as texts are: a column of a million
  // values would otherwise be built twice.
  auto a = make(DType::Object, {0});
  a->objects = std::move(v);
  a->shape_ = {static_cast<int64_t>(a->objects.size())};
  a->size_ = a->objects.size();
  return a;
}

// Made with zero elements, then given the full shape and size, so until the caller fills the
// column size() promises elements that are not there. The caller must supply exactly size_ of
// them; nothing here compares the two.
ArrayRef Array::unfilled(DType dtype, const Shape& shape) {
  auto a = make(dtype, {0});
  a->shape_ = shape;
  a->size_ = checked_count(shape);
  return a;
}

// The length comes from the shape alone, so `p` must reach at least that many elements. `keep`
// moves into the column, which ties the lent memory to the column's life.
ArrayRef Array::from_lent_bools(const uint8_t* p, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(DType::Bool, shape);
  a->bools = BoolColumn::lent(p, a->size_, std::move(keep));
  return a;
}

ArrayRef Array::from_lent_ints(const int64_t* p, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(DType::Int64, shape);
  a->ints = IntColumn::lent(p, a->size_, std::move(keep));
  return a;
}

ArrayRef Array::from_lent_floats(const double* p, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(DType::Float64, shape);
  a->floats = FloatColumn::lent(p, a->size_, std::move(keep));
  return a;
}

// Only the block is filled: dtype() already names the wide kind and size() the full count, while
// the number column stays empty. Returning a Value instead of an ArrayRef puts the widening
// accessors between readers and that empty column.
Value Array::from_narrow(const void* p, Narrow kind, const Shape& shape, std::shared_ptr<const void> keep) {
  ArrayRef a = unfilled(kind == Narrow::Float32 ? DType::Float64 : DType::Int64, shape);
  a->narrow_ = std::make_shared<const NarrowBlock>(p, kind, a->size_, std::move(keep));
  return Value::narrow_array(std::move(a));
}

// Needs narrow_ to be set, which widen_narrow tests first. The block is reset last, since both the
// numbers and the keeper handed to the new column are read from it.
void Array::widen() {
  if (narrow_->floats())
    floats = FloatColumn::owned_keeping(narrow_->widened<double>(), narrow_->keep());
  else
    ints = IntColumn::owned_keeping(narrow_->widened<int64_t>(), narrow_->keep());
  narrow_.reset();
}

// The handle is const, yet the array is changed in place: widening alters how the numbers are
// stored and not what they are. The cast is unchecked, so the value must hold an array.
Array& Value::widened() const {
  Array& a = *const_cast<Array*>(static_cast<const Array*>(h_.get()));
  a.widen_narrow();
  return a;
}

// Widens before handing out the reference, because a holder of a plain ArrayRef reads the number
// column directly and would find it empty.
ArrayRef Value::widened_ref() const {
  widened();
  return std::const_pointer_cast<Array>(std::static_pointer_cast<const Array>(h_));
}

// The shape is taken as given, so its count must equal the number of floats.
ArrayRef Array::from_nan_floats(FloatVector f, const Shape& shape) {
  ArrayRef a = unfilled(DType::Object, shape);
  a->objects.assign_nan_floats(std::move(f));
  return a;
}

ArrayRef Array::from_date_ordinals(ObjectColumn::Ordinals ordinals) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(ordinals.size())});
  a->objects.assign_dates(std::move(ordinals));
  return a;
}

ArrayRef Array::from_host_floats(FloatVector f, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(f.size())});
  a->objects.assign_floats(std::move(f), std::move(none));
  return a;
}

ArrayRef Array::from_host_ints(IntVector i, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(i.size())});
  a->objects.assign_ints(std::move(i), std::move(none));
  return a;
}

ArrayRef Array::from_host_texts(TextColumn t, BoolVector none) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(t.size())});
  a->objects.assign_texts(std::move(t), std::move(none));
  return a;
}

ArrayRef Array::from_host_texts(TextColumn t, BoolVector none, FloatsAmongTexts floats) {
  ArrayRef a = unfilled(DType::Object, Shape{static_cast<int64_t>(t.size())});
  a->objects.assign_texts(std::move(t), std::move(none), std::move(floats));
  return a;
}

size_t Array::length() const {
  if (shape_.empty()) type_error("len() of unsized object");
  return static_cast<size_t>(shape_[0]);
}

// Reads the column of dtype_ directly, so narrower numbers must have been widened before. `flat`
// is not compared with size() here.
Value Array::item(size_t flat) const {
  switch (dtype_) {
    case DType::Bool: return Value::np_bool(bools[flat] != 0);
    case DType::Int64: return Value::np_int(ints[flat]);
    case DType::Float64: return Value::np_float(floats[flat]);
    case DType::Str: return Value::np_str(texts.ref(flat));
    case DType::Object: return objects.get(flat);
  }
  return Value();
}

Value Array::single_item() const {
  if (dtype_ == DType::Str && texts.latin1()) return texts.item(0);
  return item(0);
}

// A row of a deeper array is a copy outside any family, so writes to it do not reach this array.
// With shape {4, 3}, index 2 gives base 6 and copies elements 6 to 8 into an array of shape {3}.
Value Array::at(size_t index) const {
  if (shape_.empty()) type_error("iteration over a 0-d array");
  if (shape_.size() == 1) return item(index);
  const size_t cols = shape_.count(1);
  auto row = make(dtype_, Shape(shape_.begin() + 1, shape_.end()));
  const size_t base = index * cols;
  switch (dtype_) {
    case DType::Bool: row->bools.assign(bools.begin() + base, bools.begin() + base + cols); break;
    case DType::Int64: row->ints.assign(ints.begin() + base, ints.begin() + base + cols); break;
    case DType::Float64: row->floats.assign(floats.begin() + base, floats.begin() + base + cols); break;
    case DType::Str: row->texts.assign(texts, base, cols); break;
    case DType::Object: row->objects.assign(objects.begin() + base, objects.begin() + base + cols); break;
  }
  return Value::array(row);
}

// Families of arrays that share elements: a base and the views cut from it.

// A view's place in its base, or a base's views (a base is never a view itself).
struct Array::Link {
  ArrayRef base;                            // set on a view
  int64_t start = 0;                        // the base row of the view's first row
  int64_t step = 1;                         // base rows between two rows of the view
  size_t count = 0;                         // rows of the view
  std::vector<std::weak_ptr<Array>> views;  // set on a base
};

namespace {

// The copy of element j of `from` as element i of `to`, of the same kind. For
// texts, `to` already keeps the blocks of `from`.
void copy_element(Array& to, size_t i, const Array& from, size_t j) {
  // Only the kind of `to` is looked at, so both arrays must have the same one; widen_to_float64
  // preserves this by changing a whole family together.
  switch (to.dtype()) {
    case DType::Bool: to.bools[i] = from.bools[j]; break;
    case DType::Int64: to.ints[i] = from.ints[j]; break;
    case DType::Float64: to.floats[i] = from.floats[j]; break;
    case DType::Str: to.texts.set_view(i, from.texts[j]); break;
    case DType::Object: to.objects[i] = from.objects[j]; break;
  }
}

}  // namespace

ArrayRef Array::view(const ArrayRef& base, int64_t start, int64_t step, size_t count) {
  // One row has no step, and none has no start: neither may then overflow
  // when composed with the base's own.
  if (count <= 1) step = 1;
  if (count == 0) start = 0;
  const size_t cols = base->shape().count(1);
  Shape shape = base->shape();
  shape[0] = static_cast<int64_t>(count);
  auto out = make(base->dtype(), shape);
  // Row by row in typed storage: a cut of a whole column is one copy.
  auto rows = [&](auto& to, const auto& from) {
    // `step` and `start` still count rows of `base` here; they are rewritten in terms of the root
    // only after the copy.
    if (step == 1) {
      std::copy_n(from.begin() + start * static_cast<int64_t>(cols), count * cols, to.begin());
      return;
    }
    // A negative step works as well: start 4, step -1 and count 3 with two columns copy from
    // offsets 8, 6 and 4.
    for (size_t k = 0; k < count; ++k) {
      const size_t row = static_cast<size_t>(start + step * static_cast<int64_t>(k)) * cols;
      std::copy_n(from.begin() + row, cols, to.begin() + k * cols);
    }
  };
  switch (base->dtype()) {
    case DType::Bool: rows(out->bools, base->bools); break;
    case DType::Int64: rows(out->ints, base->ints); break;
    case DType::Float64: rows(out->floats, base->floats); break;
    case DType::Str: {
      // The copied text views point at characters in the blocks of `base`, so `out` takes hold of
      // those blocks first.
      out->texts.keep(base->texts);
      std::span<TextView> views(out->texts.views(), out->size());
      rows(views, base->texts);
      break;
    }
    case DType::Object: rows(out->objects, base->objects); break;
  }
  ArrayRef root = base;
  // Composes the two cuts, so that every link refers straight to the root. For a base with start 2
  // and step 3, a view with start 1 and step 2 gets start 2 + 3 * 1 = 5 and step 3 * 2 = 6.
  if (const Link* b = base->family_.link.get(); b && b->base) {
    root = b->base;
    start = b->start + b->step * start;
    step = count <= 1 ? 1 : b->step * step;
  }
  auto link = std::make_shared<Link>();
  link->base = root;
  link->start = start;
  link->step = step;
  link->count = count;
  out->family_.link = std::move(link);
  // The root gets its link with its first view and keeps it afterwards, so shares_elements() stays
  // true even when its views are gone.
  if (!root->family_.link) root->family_.link = std::make_shared<Link>();
  auto& views = root->family_.link->views;
  // Dropped views are cleared out whenever a new one is added, which keeps the list from growing
  // with each slice ever taken.
  std::erase_if(views, [](const std::weak_ptr<Array>& w) { return w.expired(); });
  views.push_back(out);
  return out;
}

void Array::share_writes(const std::vector<size_t>& flat) {
  const Link* own = family_.link.get();
  if (!own || flat.empty()) return;
  Array& root = own->base ? *own->base : *this;
  // A family whose rows have no elements would give 0 here and a division by it below, but then
  // there is no position to write and the empty `flat` has already returned.
  const size_t cols = root.shape().count(1);
  // The written elements' positions in the base.
  std::vector<size_t> at;
  at.reserve(flat.size());
  // In a view with start 5, step 6 and two columns, flat 3 is row 1, column 1, and so base
  // position (5 + 6 * 1) * 2 + 1 = 23. The base's own positions need no change.
  for (size_t f : flat)
    at.push_back(
        own->base ? static_cast<size_t>(own->start + own->step * static_cast<int64_t>(f / cols)) * cols + f % cols : f);
  // The base is brought up to date first, because the other views are then filled from it and not
  // from the writing array.
  if (own->base) {
    if (dtype_ == DType::Str) root.texts.keep(texts);
    for (size_t k = 0; k < flat.size(); ++k) copy_element(root, at[k], *this, flat[k]);
  }
  for (const std::weak_ptr<Array>& w : root.family_.link->views) {
    const ArrayRef v = w.lock();
    // Skips views that no longer exist and the writer itself, which already has the elements.
    if (!v || v.get() == this) continue;
    const Link& place = *v->family_.link;
    if (dtype_ == DType::Str) v->texts.keep(root.texts);
    for (size_t b : at) {
      // Base row r is view row (r - start) / step when that divides exactly and lies in the view.
      const int64_t offset = static_cast<int64_t>(b / cols) - place.start;
      // For a view with start 5 and step 6, base row 11 has offset 6 and is view row 1, while base
      // row 12 has offset 7 and falls between two rows.
      if (offset % place.step != 0) continue;
      const int64_t row = offset / place.step;
      // The sign matters for negative steps: with start 4 and step -1, base row 3 is view row 1,
      // but base row 5 would be row -1 and lies outside.
      if (row < 0 || static_cast<size_t>(row) >= place.count) continue;
      copy_element(*v, static_cast<size_t>(row) * cols + b % cols, root, b);
    }
  }
}

void Array::widen_to_float64() {
  auto widen = [](Array& a) {
    // Assigning a whole array leaves its family link in place, as Family's assignment does
    // nothing. Without that the array would drop out of its family, and `own` below would be lost.
    if (a.dtype_ == DType::Int64) a = std::move(*astype(a, DType::Float64));
  };
  widen(*this);
  const Link* own = family_.link.get();
  if (!own) return;
  Array& root = own->base ? *own->base : *this;
  // The base and its views may include this array again; it is float64 by then, so the second
  // visit changes nothing.
  widen(root);
  for (const std::weak_ptr<Array>& w : root.family_.link->views)
    if (const ArrayRef v = w.lock()) widen(*v);
}

}  // namespace expr
