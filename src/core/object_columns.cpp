#include "core/object_columns.hpp"

namespace expr {

void ObjectColumn::build() const {
  const size_t n = size();
  Values v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) v.push_back(get(i));
  values_ = std::move(v);
}

void ObjectColumn::unpack() {
  if (!built()) build();
  // The storage stays: a reader given a form earlier may still read it.
  packed_ = Packed::No;
}

const BoolVector& ObjectColumn::none_mask() const noexcept {
  static const BoolVector none;
  return packed_ != Packed::No ? forms_->none : none;
}

}  // namespace expr
