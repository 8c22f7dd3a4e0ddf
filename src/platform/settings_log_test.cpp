#include <thread>

#include <gtest/gtest.h>

#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace expr {
namespace {

TEST(Settings, DefaultsHoldBothVariableKindsAndTwelve) {
  settings::reset_defaults();
  EXPECT_EQ(*settings::engines_expression_default_data_types(), (settings::DataTypes{"cpp_var", "str_var"}));
  EXPECT_EQ(settings::simple_unique_id_length(), 12);
}

TEST(Settings, UpdatesOfOneKeyKeepTheOther) {
  settings::reset_defaults();
  auto before = settings::engines_expression_default_data_types();
  std::thread a([] {
    for (int i = 0; i < 200; ++i) settings::set_simple_unique_id_length(20);
  });
  std::thread b([] {
    for (int i = 0; i < 200; ++i) settings::set_engines_expression_default_data_types({"cpp_var"});
  });
  a.join();
  b.join();
  EXPECT_EQ(settings::simple_unique_id_length(), 20);
  EXPECT_EQ(*settings::engines_expression_default_data_types(), settings::DataTypes{"cpp_var"});
  // A snapshot taken earlier is unaffected.
  EXPECT_EQ(before->size(), 2u);
  settings::reset_defaults();
}

struct Capture : logging::Sink {
  std::vector<std::tuple<logging::Level, std::string, std::string>> seen;
  void write(logging::Level l, const std::string& n, const std::string& t) override { seen.emplace_back(l, n, t); }
};

TEST(Logger, MessagesReachTheSinkInstalledAtTheTimeOfWriting) {
  const logging::Logger log("tolvara.sdk.engines.expression.functions.math");
  auto capture = std::make_shared<Capture>();
  log.warning("dropped");  // the default sink writes nowhere
  auto previous = logging::set_sink(capture);
  log.warning("w");
  log.deprecated("Expression Engine 'round_up' is deprecated use 'ceil' instead.");
  logging::set_sink(previous);
  log.warning("after");
  ASSERT_EQ(capture->seen.size(), 2u);
  EXPECT_EQ(std::get<0>(capture->seen[0]), logging::Level::Warning);
  EXPECT_EQ(std::get<1>(capture->seen[0]), "tolvara.sdk.engines.expression.functions.math");
  EXPECT_EQ(std::get<0>(capture->seen[1]), logging::Level::Deprecated);
  EXPECT_EQ(std::get<2>(capture->seen[1]), "Expression Engine 'round_up' is deprecated use 'ceil' instead.");
}

}  // namespace
}  // namespace expr
