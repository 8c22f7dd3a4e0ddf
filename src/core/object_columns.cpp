#include "core/object_columns.hpp"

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

}  // namespace expr
