#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/text.hpp"
#include "engine/formula.hpp"
#include "engine/parser.hpp"
#include "platform/settings.hpp"

namespace expr::engine {
namespace {

// Texts no other test uses, so the shared process-wide cache holds no
// surprise for them.
Text unique(const std::string& tag, int i) { return utf8_to_text("cache_" + tag + "_" + std::to_string(i) + " + 1"); }

TEST(ParseCacheTest, HitReturnsTheSameTree) {
  Text t = unique("hit", 0);
  NodeRef a = parse_expression(t);
  NodeRef b = parse_expression(t);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(*a == *parse(t));
}

TEST(ParseCacheTest, LeastRecentlyUsedIsDroppedAtTheThirtyThirdText) {
  Text keep = unique("lru_keep", 0);
  Text drop = unique("lru_drop", 0);
  NodeRef kept = parse_expression(keep);
  NodeRef dropped = parse_expression(drop);
  // 31 new texts, touching `keep` before each: `drop` becomes the oldest of
  // the 33 distinct texts and is the one evicted.
  for (int i = 0; i < 31; ++i) {
    EXPECT_EQ(parse_expression(keep), kept);
    parse_expression(unique("lru_fill", i));
  }
  EXPECT_LE(parse_cache_size(), kParseCacheSize);
  EXPECT_EQ(parse_expression(keep), kept);
  NodeRef again = parse_expression(drop);
  EXPECT_NE(again, dropped);
  EXPECT_TRUE(*again == *dropped);
}

TEST(ParseCacheTest, StillHitAfterThirtyOneOthers) {
  Text t = unique("hold", 0);
  NodeRef first = parse_expression(t);
  for (int i = 0; i < 31; ++i) parse_expression(unique("hold_fill", i));
  EXPECT_EQ(parse_expression(t), first);
  for (int i = 0; i < 32; ++i) parse_expression(unique("hold_more", i));
  EXPECT_NE(parse_expression(t), first);
}

// A lookup's count names the cache as that lookup left it, its text first in
// line: the count stays while nothing else changes the cache, and moves with
// any other text found or stored (and with the same text stored anew).
TEST(ParseCacheTest, UsesCountTheLookupsThatOrderTheCache) {
  uint64_t uses = 0;
  const FormulaRef stored = parse_formula(unique("uses", 0), &uses);
  EXPECT_EQ(uses, parse_cache_uses());
  EXPECT_EQ(parse_formula(unique("uses", 0), &uses), stored);
  EXPECT_EQ(uses, parse_cache_uses());
  const uint64_t found = uses;
  EXPECT_THROW(parse_formula(U"cache_uses_bad + ", &uses), ParseError);
  EXPECT_EQ(parse_cache_uses(), found);  // a refusal changes nothing
  parse_formula(unique("uses", 1));
  EXPECT_GT(parse_cache_uses(), found);
  parse_formula(unique("uses", 0), &uses);
  EXPECT_EQ(uses, parse_cache_uses());
  for (int i = 0; i < static_cast<int>(kParseCacheSize); ++i) parse_formula(unique("uses_fill", i));
  EXPECT_NE(parse_formula(unique("uses", 0), &uses), stored);  // dropped, then stored anew
  EXPECT_EQ(uses, parse_cache_uses());
}

TEST(ParseCacheTest, TextsDifferingInSpacesAreSeparateEntries) {
  NodeRef a = parse_expression(U"cache_space+2");
  NodeRef b = parse_expression(U"cache_space + 2");
  EXPECT_NE(a, b);
  EXPECT_TRUE(*a == *b);
}

TEST(ParseCacheTest, RefusalsAreNeverStored) {
  for (int i = 0; i < 40; ++i) parse_expression(unique("refuse_fill", i));  // cache full
  Text bad = U"cache_bad + ";
  NodeRef keep = parse_expression(unique("refuse_fill", 39));
  for (int i = 0; i < 40; ++i) EXPECT_THROW(parse_expression(bad), ParseError);
  // Had the refusals taken slots, the most recent good text would still be
  // there but the older ones would be gone; they are all still cached.
  EXPECT_EQ(parse_expression(unique("refuse_fill", 39)), keep);
  NodeRef older = parse_expression(unique("refuse_fill", 8));
  EXPECT_EQ(parse_expression(unique("refuse_fill", 8)), older);
  EXPECT_THROW(tokenize_expression(bad), ParseError);
}

TEST(ParseCacheTest, ConcurrentCallersGetCorrectTrees) {
  std::vector<Text> texts;
  std::vector<NodeRef> reference;
  for (int i = 0; i < 48; ++i) {
    texts.push_back(utf8_to_text("conc_" + std::to_string(i) + " * (x + " + std::to_string(i) + ") if y else [1, 2]"));
    reference.push_back(parse(texts.back()));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int k = 0; k < 8; ++k) {
    threads.emplace_back([&, k] {
      for (int round = 0; round < 300; ++round) {
        std::size_t i = static_cast<std::size_t>((round * 7 + k * 13) % 48);
        NodeRef t = parse_expression(texts[i]);
        if (!(*t == *reference[i])) ++wrong;
        std::vector<NodeRef> nodes = tokenize_expression(texts[i]);
        if (nodes.empty() || !(*nodes[0] == *reference[i])) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(parse_cache_size(), kParseCacheSize);
}

// Used names follow the setting of variable node kinds: each new value is
// worked out again, an unchanged one is the same entry.
TEST(ParseCacheTest, UsedNamesFollowTheSetting) {
  settings::reset_defaults();
  FormulaRef f = parse_formula(utf8_to_text("cache_used + 'quoted' + cache_used"));
  auto first = f->used_names();
  EXPECT_EQ(first->names, (std::vector<Text>{utf8_to_text("cache_used"), utf8_to_text("quoted")}));
  EXPECT_EQ(f->used_names(), first);
  // Every write moves the settings' version, by which a caller keeping the
  // names knows them still current.
  uint64_t version = settings::version();
  settings::set_engines_expression_default_data_types({"str_var"});
  EXPECT_GT(settings::version(), version);
  EXPECT_EQ(f->used_names()->names, std::vector<Text>{utf8_to_text("quoted")});
  version = settings::version();
  settings::reset_defaults();
  EXPECT_GT(settings::version(), version);
  EXPECT_EQ(f->used_names()->names.size(), 2u);
  version = settings::version();
  settings::set_simple_unique_id_length(settings::simple_unique_id_length());
  EXPECT_GT(settings::version(), version);
}

struct Counted : Companion {
  explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
  ~Counted() override { --*alive_; }
  int* alive_;
};

// A host's companion lives as long as its formula stays cached or in use, and
// is let go once the formula has left the cache and its last user is done.
// The first companion stored stays: a later one is destroyed at once.
TEST(ParseCacheTest, CompanionLeavesWithItsFormula) {
  int alive = 0;
  {
    FormulaRef f = parse_formula(unique("companion", 0));
    Companion* first = f->attach(std::make_unique<Counted>(&alive));
    EXPECT_EQ(f->attach(std::make_unique<Counted>(&alive)), first);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(parse_formula(unique("companion", 0))->companion(), first);
    for (int i = 0; i < static_cast<int>(kParseCacheSize); ++i) parse_formula(unique("companion_fill", i));
    EXPECT_EQ(alive, 1);  // still held by `f`
  }
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(parse_formula(unique("companion", 0))->companion(), nullptr);
}

// The host's form of the used names is kept with their entry: it serves every
// call while the setting stays, a new value of the setting starts a new entry
// without one, and the old one leaves when its last user lets go of the entry.
TEST(ParseCacheTest, UsedNamesCompanionLeavesWithItsEntry) {
  settings::reset_defaults();
  int alive = 0;
  FormulaRef f = parse_formula(utf8_to_text("cache_names_companion + 'quoted'"));
  std::shared_ptr<const UsedNames> held = f->used_names();
  Companion* first = held->attach(std::make_unique<Counted>(&alive));
  EXPECT_EQ(f->used_names()->companion(), first);
  EXPECT_EQ(f->companion(), nullptr);  // the formula's own slot is another one
  settings::set_engines_expression_default_data_types({"str_var"});
  std::shared_ptr<const UsedNames> fresh = f->used_names();
  EXPECT_EQ(fresh->companion(), nullptr);
  EXPECT_EQ(fresh->names, std::vector<Text>{utf8_to_text("quoted")});
  EXPECT_EQ(alive, 1);  // still held by `held`, whose names stay as they were
  EXPECT_EQ(held->names.size(), 2u);
  held.reset();
  EXPECT_EQ(alive, 0);
  settings::reset_defaults();
}

}  // namespace
}  // namespace expr::engine
