#include "core/memory.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace expr {
namespace {

TEST(ElementMemory, SpareBlocksBeyondTheReserveGoBackWhenACallEnds) {
  constexpr size_t kBlock = size_t{24} << 20;
  std::vector<void*> blocks;
  for (int i = 0; i < 8; ++i) blocks.push_back(allocate_elements(kBlock));
  for (void* p : blocks) free_elements(p, kBlock);
  EXPECT_GT(spare_element_bytes(), size_t{64} << 20);  // kept for the next column of that size
  release_spare_elements();
  EXPECT_LE(spare_element_bytes(), size_t{64} << 20);
  EXPECT_GT(spare_element_bytes(), 0u);  // the reserve stays
  // A block of a kept size is served from the reserve.
  const size_t before = spare_element_bytes();
  void* again = allocate_elements(kBlock);
  EXPECT_LT(spare_element_bytes(), before);
  free_elements(again, kBlock);
  release_spare_elements();
}

}  // namespace
}  // namespace expr
