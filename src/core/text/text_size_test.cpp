// The size of a built text: sums that saturate, and the refusal beyond the limit of one text.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/errors.hpp"
#include "core/text/text.hpp"

namespace expr {
namespace {

TEST(TextSize, SumsAndSaturates) {
  struct Case {
    uint64_t n, times;
    uint64_t total;
  };
  const Case cases[] = {{0, UINT64_MAX, 0},
                        {7, 3, 21},
                        {UINT64_MAX / 2, 3, UINT64_MAX},
                        {uint64_t{1} << 32, uint64_t{1} << 32, UINT64_MAX},
                        {1, 0, 0}};
  for (const Case& c : cases) {
    TextSize size;
    size.add(c.n, c.times);
    EXPECT_EQ(size.total(), c.total) << c.n << " x " << c.times;
  }
  TextSize size;
  size.add(UINT64_MAX - 1);
  size.add(5);
  EXPECT_EQ(size.total(), UINT64_MAX);
}

TEST(TextSize, RefusesBeyondTheBudget) {
  TextSize size;
  size.add(kMaxTextLength);
  EXPECT_NO_THROW(size.check());
  size.add(1);
  try {
    size.check();
    ADD_FAILURE() << "no error beyond the budget";
  } catch (const PyError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MemoryError);
  }
}

}  // namespace
}  // namespace expr
