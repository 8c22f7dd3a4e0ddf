#include "platform/log.hpp"

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/interrupt.hpp"

namespace expr::logging {

namespace {

class NullSink final : public Sink {
 public:
  void write(Level, const std::string&, const std::string&) override {}
  bool keeps(Level, const std::string&) override { return false; }
};

std::atomic<std::shared_ptr<Sink>>& slot() {
  static std::atomic<std::shared_ptr<Sink>> s{std::make_shared<NullSink>()};
  return s;
}

// Counts the sinks installed: an answer remembered from another sink is void.
std::atomic<uint64_t> sink_generation{0};

// What a batch knows of one logger's messages at one level.
enum class Known : uint8_t {
  Written,  // one was written without asking the sink; the next one asks
  Kept,
  Dropped,
};

struct Answer {
  uint64_t id;  // the Logger's, or another's of the same name
  std::string logger;
  Level level;
  Known known;
  uint64_t polls = 0;  // interrupt::polls() when it was found Dropped
};

// The batch open on this thread: its depth and what it remembers. A batch
// sees a few loggers at most, so a list searched in order is all it needs.
struct BatchState {
  int depth = 0;
  uint64_t generation = 0;
  std::vector<Answer> answers;

  Answer* find(uint64_t id, const std::string& logger, Level level) {
    if (generation != sink_generation.load(std::memory_order_acquire)) {
      answers.clear();
      generation = sink_generation.load(std::memory_order_acquire);
    }
    for (Answer& a : answers)
      if (a.level == level && (a.id == id || a.logger == logger)) return &a;
    return nullptr;
  }
};

thread_local BatchState batch;

}  // namespace

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  if (!sink) sink = std::make_shared<NullSink>();
  std::shared_ptr<Sink> previous = slot().exchange(std::move(sink), std::memory_order_acq_rel);
  sink_generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

std::shared_ptr<Sink> current_sink() { return slot().load(std::memory_order_acquire); }

Batch::Batch() noexcept { ++batch.depth; }

Batch::~Batch() {
  if (--batch.depth == 0) batch.answers.clear();
}

Logger::Logger(std::string name) : name_(std::move(name)) {
  static std::atomic<uint64_t> next_id{0};
  id_ = next_id.fetch_add(1, std::memory_order_relaxed);
}

bool Logger::keeps(Level level) const {
  BatchState& state = batch;  // one lookup of the thread's batch
  // Outside a batch every message is written: the sink judges it itself.
  if (state.depth == 0) return true;
  Answer* known = state.find(id_, name_, level);
  if (!known) {
    state.answers.push_back({id_, name_, level, Known::Written});
    return true;
  }
  // Dropped is known until the next poll: a handler added meanwhile (by a
  // signal handler the poll ran, or by another thread) takes what follows it.
  if (known->known == Known::Written || (known->known == Known::Dropped && known->polls != interrupt::polls())) {
    const bool kept = current_sink()->keeps(level, name_);
    // The sink may have run code that opened or closed batches of its own.
    known = state.find(id_, name_, level);
    if (!known) return kept;
    known->known = kept ? Known::Kept : Known::Dropped;
    known->polls = interrupt::polls();
  }
  return known->known == Known::Kept;
}

void Logger::deprecated(const std::string& text, size_t times) const {
  for (size_t i = 0; i < times; ++i) {
    interrupt::at(i);
    if (!keeps(Level::Deprecated)) {
      // Dropped until the next poll, which comes at the next block's start:
      // the messages up to it are dropped alike without asking.
      i |= interrupt::kBlock - 1;
      continue;
    }
    write(Level::Deprecated, text);
  }
}

void Logger::write(Level level, const std::string& text) const {
  current_sink()->write(level, name_, text);
  // The write may have changed what the sink drops: ask again before the next drop.
  for (Answer& a : batch.answers)
    if (a.known == Known::Dropped) a.known = Known::Written;
}

}  // namespace expr::logging
