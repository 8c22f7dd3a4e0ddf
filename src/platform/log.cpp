#include "platform/log.hpp"

#include <atomic>

namespace expr::logging {

namespace {

class NullSink final : public Sink {
 public:
  void write(Level, const std::string&, const std::string&) override {}
};

std::atomic<std::shared_ptr<Sink>>& slot() {
  static std::atomic<std::shared_ptr<Sink>> s{std::make_shared<NullSink>()};
  return s;
}

}  // namespace

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  if (!sink) sink = std::make_shared<NullSink>();
  return slot().exchange(std::move(sink), std::memory_order_acq_rel);
}

std::shared_ptr<Sink> current_sink() { return slot().load(std::memory_order_acquire); }

void Logger::warning(const std::string& text) const { current_sink()->write(Level::Warning, name_, text); }

void Logger::deprecated(const std::string& text) const { current_sink()->write(Level::Deprecated, name_, text); }

}  // namespace expr::logging
