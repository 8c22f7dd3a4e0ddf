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

// A hash table's block goes back to the system: the reserve neither grows
// by it nor loses a block it held, large or small, taken from the reserve or not.
TEST(ElementMemory, BlocksFreedNowSkipTheReserve) {
  for (const size_t bytes : {size_t{100}, size_t{1} << 20, size_t{24} << 20}) {
    void* kept = allocate_elements(bytes);
    free_elements(kept, bytes);
    const size_t before = spare_element_bytes();
    void* fresh = allocate_elements(bytes);  // the block just kept, where it was large enough
    void* other = allocate_elements(bytes);
    const size_t taken = spare_element_bytes();
    free_elements_now(fresh, bytes);
    free_elements_now(other, bytes);
    EXPECT_EQ(spare_element_bytes(), taken) << bytes;
    EXPECT_LE(taken, before) << bytes;
  }
  release_spare_elements();
}

}  // namespace
}  // namespace expr
