// The translation charges what PCRE2 works through without counting a step:
// a callout before each heavy part names its cost, and lighter parts carry
// none, so that common patterns match at full speed.
#include "functions/string/support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/text.hpp"

namespace expr::fn::string {
namespace {

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "a|aa|...": n alternatives of one to three characters.
std::string alternatives(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i != 0) out += '|';
    out.append(static_cast<size_t>(i % 3 + 1), 'a');
  }
  return out;
}

// The steps the callouts of the translated pattern charge, in order.
std::vector<std::string> charges(const std::string& pattern) {
  const std::string text = text_to_utf8(translate_pattern(utf8_to_text(pattern)).text);
  std::vector<std::string> out;
  for (size_t at = text.find("(?C\""); at != std::string::npos; at = text.find("(?C\"", at + 1))
    out.push_back(text.substr(at + 4, text.find('"', at + 4) - at - 4));
  return out;
}

using Charges = std::vector<std::string>;

TEST(ReSyntaxCallouts, GroupsOfManyAlternativesChargeEachAlternative) {
  EXPECT_EQ(charges(std::string("(?:") + alternatives(15) + ")+$"), Charges{});
  // 16 alternatives and 31 characters among them.
  EXPECT_EQ(charges(std::string("(?:") + alternatives(16) + ")+$"), Charges{"17"});
  EXPECT_EQ(charges(std::string("(") + alternatives(1000) + ")\\1"), Charges{"1124"});
  EXPECT_EQ(charges(std::string("(?=") + alternatives(20) + ")"), Charges{"22"});
  EXPECT_EQ(charges(std::string("(?:(?:") + alternatives(16) + ")|b)"), Charges{"17"});
  // The callout opens the first alternative, so that every entry passes it.
  const Text text = translate_pattern(utf8_to_text(std::string("x(?:") + alternatives(16) + ")")).text;
  EXPECT_EQ(text_to_utf8(text.substr(0, 14)), "x(?:(?C\"17\")a|");
}

TEST(ReSyntaxCallouts, CharactersBetweenGroupsAndRepeatsChargeOneStepPerSixteen) {
  EXPECT_EQ(charges(std::string(240, 'b')), Charges{});
  EXPECT_EQ(charges(std::string(241, 'b')), Charges{"16"});
  // An escaped character is one character; a class or a bounded repeat of one
  // character compares as many as it may match.
  EXPECT_EQ(charges(repeated("\\$", 256)), Charges{"16"});
  EXPECT_EQ(charges(repeated("[bc]", 300)), Charges{"19"});
  EXPECT_EQ(charges("b{1000}c{24}"), Charges{"64"});
  // PCRE2 counts a step wherever it enters a group or gives back a repeated
  // character: those parts end a run.
  EXPECT_EQ(charges(repeated("b*", 300)), Charges{});
  EXPECT_EQ(charges(repeated("(?:bc)", 300)), Charges{});
  EXPECT_EQ(charges(std::string(200, 'b') + "(?:x)" + std::string(200, 'b')), Charges{});
  EXPECT_EQ(charges(std::string(200, 'b') + "|" + std::string(200, 'b')), Charges{});
}

TEST(ReSyntaxCallouts, KeepTheCallersPositions) {
  // A callout written in before a part stands at the part's position, and
  // the rest keeps its own.
  const std::string pattern = std::string(300, 'b') + std::string("(?:") + alternatives(20) + ")";
  const PcrePattern p = translate_pattern(utf8_to_text(pattern));
  ASSERT_EQ(p.text.size(), p.origin.size());
  const size_t group = p.text.find(U"(?:");
  EXPECT_EQ(p.origin[group], 300u);
  EXPECT_EQ(p.origin[p.text.find(U'a')], 303u);
  EXPECT_EQ(p.origin[p.text.find(U'b')], 0u);
}

}  // namespace
}  // namespace expr::fn::string
