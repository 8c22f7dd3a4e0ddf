// Families of arrays that share elements: a base and the views cut from it.
#include <algorithm>
#include <span>

#include "core/array_cast.hpp"
#include "core/array.hpp"

namespace expr {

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
    if (step == 1) {
      std::copy_n(from.begin() + start * static_cast<int64_t>(cols), count * cols, to.begin());
      return;
    }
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
      out->texts.keep(base->texts);
      std::span<TextView> views(out->texts.views(), out->size());
      rows(views, base->texts);
      break;
    }
    case DType::Object: rows(out->objects, base->objects); break;
  }
  ArrayRef root = base;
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
  if (!root->family_.link) root->family_.link = std::make_shared<Link>();
  auto& views = root->family_.link->views;
  std::erase_if(views, [](const std::weak_ptr<Array>& w) { return w.expired(); });
  views.push_back(out);
  return out;
}

void Array::share_writes(const std::vector<size_t>& flat) {
  const Link* own = family_.link.get();
  if (!own || flat.empty()) return;
  Array& root = own->base ? *own->base : *this;
  const size_t cols = root.shape().count(1);
  // The written elements' positions in the base.
  std::vector<size_t> at;
  at.reserve(flat.size());
  for (size_t f : flat)
    at.push_back(
        own->base ? static_cast<size_t>(own->start + own->step * static_cast<int64_t>(f / cols)) * cols + f % cols : f);
  if (own->base) {
    if (dtype_ == DType::Str) root.texts.keep(texts);
    for (size_t k = 0; k < flat.size(); ++k) copy_element(root, at[k], *this, flat[k]);
  }
  for (const std::weak_ptr<Array>& w : root.family_.link->views) {
    const ArrayRef v = w.lock();
    if (!v || v.get() == this) continue;
    const Link& place = *v->family_.link;
    if (dtype_ == DType::Str) v->texts.keep(root.texts);
    for (size_t b : at) {
      // Base row r is view row (r - start) / step when that divides exactly and lies in the view.
      const int64_t offset = static_cast<int64_t>(b / cols) - place.start;
      if (offset % place.step != 0) continue;
      const int64_t row = offset / place.step;
      if (row < 0 || static_cast<size_t>(row) >= place.count) continue;
      copy_element(*v, static_cast<size_t>(row) * cols + b % cols, root, b);
    }
  }
}

void Array::widen_to_float64() {
  auto widen = [](Array& a) {
    if (a.dtype_ == DType::Int64) a = std::move(*astype(a, DType::Float64));
  };
  widen(*this);
  const Link* own = family_.link.get();
  if (!own) return;
  Array& root = own->base ? *own->base : *this;
  widen(root);
  for (const std::weak_ptr<Array>& w : root.family_.link->views)
    if (const ArrayRef v = w.lock()) widen(*v);
}

}  // namespace expr
