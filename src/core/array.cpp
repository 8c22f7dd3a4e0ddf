#include "core/array.hpp"

#include <algorithm>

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

static size_t checked_count(const Shape& shape) {
  for (int64_t d : shape)
    if (d < 0) value_error("negative dimensions are not allowed");
  return shape.count();
}

Array::Array(DType dtype, const Shape& shape) : dtype_(dtype), shape_(shape), size_(checked_count(shape_)) {
  switch (dtype_) {
    case DType::Bool: bools.resize(size_); break;
    case DType::Int64: ints.resize(size_); break;
    case DType::Float64: floats.resize(size_); break;
    case DType::Str: texts.resize(size_); break;
    case DType::Object: objects.resize(size_); break;
  }
}

ArrayRef Array::from_bools(BoolVector v) {
  auto a = make(DType::Bool, {static_cast<int64_t>(v.size())});
  a->bools = std::move(v);
  return a;
}
ArrayRef Array::from_ints(IntVector v) {
  auto a = make(DType::Int64, {static_cast<int64_t>(v.size())});
  a->ints = std::move(v);
  return a;
}
ArrayRef Array::from_floats(FloatVector v) {
  auto a = make(DType::Float64, {static_cast<int64_t>(v.size())});
  a->floats = std::move(v);
  return a;
}
ArrayRef Array::from_texts(const std::vector<TextRef>& v) {
  size_t chars = 0;
  for (const TextRef& t : v) chars += t->size();
  TextColumnBuilder b(v.size(), chars);
  for (const TextRef& t : v) b.add(*t);
  return from_texts(b.finish());
}
ArrayRef Array::from_texts(TextColumn v) {
  auto a = make(DType::Str, {0});
  a->texts = std::move(v);
  a->shape_ = {static_cast<int64_t>(a->texts.size())};
  a->size_ = a->texts.size();
  return a;
}
ArrayRef Array::from_texts(TextColumn v, const Shape& shape) {
  auto a = from_texts(std::move(v));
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

ArrayRef Array::unfilled(DType dtype, const Shape& shape) {
  auto a = make(dtype, {0});
  a->shape_ = shape;
  a->size_ = checked_count(shape);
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

size_t Array::length() const {
  if (shape_.empty()) type_error("len() of unsized object");
  return static_cast<size_t>(shape_[0]);
}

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

Value Array::at(size_t index) const {
  if (shape_.empty()) type_error("iteration over a 0-d array");
  if (shape_.size() == 1) return item(index);
  const size_t cols = static_cast<size_t>(shape_[1]);
  auto row = make(dtype_, {shape_[1]});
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

}  // namespace expr
