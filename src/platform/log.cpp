#include "platform/log.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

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
  const std::string* logger;  // the interned name (Logger::name_)
  Level level;
  Known known;
  uint64_t polls;  // the thread's polls when it was found Dropped
};

// The batch open on this thread: its depth and what it remembers. A batch
// sees a few loggers at most, so a list searched in order is all it needs.
// Every member is plain, so that the thread's batch needs no constructor: a
// report per element of a column reads it, and a thread's object with one
// costs a check of its guard, besides the loader's lookup, on every read.
struct BatchState {
  static constexpr size_t kAnswers = 16;
  int depth = 0;
  uint64_t generation = 0;
  const uint64_t* polls = nullptr;  // interrupt::polls_counter(), once a batch opened
  size_t count = 0;
  Answer answers[kAnswers] = {};

  Answer* find(const std::string* logger, Level level) {
    if (generation != sink_generation.load(std::memory_order_acquire)) {
      count = 0;
      generation = sink_generation.load(std::memory_order_acquire);
    }
    for (size_t k = 0; k < count; ++k)
      if (answers[k].logger == logger && answers[k].level == level) return &answers[k];
    return nullptr;
  }
};

constinit thread_local BatchState batch;

// Each logger name once for the process, never freed (a logger may report
// while the process exits): two loggers of one name share the batch's answer
// by comparing these pointers.
const std::string* interned(std::string name) {
  static std::mutex mutex;
  static auto* names = new std::unordered_set<std::string>();
  const std::lock_guard<std::mutex> lock(mutex);
  return &*names->insert(std::move(name)).first;
}

}  // namespace

std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink) {
  if (!sink) sink = std::make_shared<NullSink>();
  std::shared_ptr<Sink> previous = slot().exchange(std::move(sink), std::memory_order_acq_rel);
  sink_generation.fetch_add(1, std::memory_order_acq_rel);
  return previous;
}

std::shared_ptr<Sink> current_sink() { return slot().load(std::memory_order_acquire); }

Batch::Batch() noexcept {
  BatchState& state = batch;
  if (state.depth++ == 0) state.polls = interrupt::polls_counter();
}

Batch::~Batch() {
  BatchState& state = batch;
  if (--state.depth == 0) state.count = 0;
}

Logger::Logger(std::string name) : name_(interned(std::move(name))) {}

bool Logger::keeps(Level level) const {
  BatchState& state = batch;  // one lookup of the thread's batch
  // Outside a batch every message is written: the sink judges it itself.
  if (state.depth == 0) return true;
  Answer* known = state.find(name_, level);
  if (!known) {
    // A batch of more loggers than it remembers asks the sink each time.
    if (state.count == BatchState::kAnswers) return current_sink()->keeps(level, *name_);
    state.answers[state.count++] = {name_, level, Known::Written, 0};
    return true;
  }
  // Dropped is known until the next poll: a handler added meanwhile (by a
  // signal handler the poll ran, or by another thread) takes what follows it.
  if (known->known == Known::Written || (known->known == Known::Dropped && known->polls != *state.polls)) {
    const bool kept = current_sink()->keeps(level, *name_);
    // The sink may have run code that opened or closed batches of its own.
    known = state.find(name_, level);
    if (!known) return kept;
    known->known = kept ? Known::Kept : Known::Dropped;
    known->polls = *state.polls;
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
  current_sink()->write(level, *name_, text);
  // The write may have changed what the sink drops: ask again before the next drop.
  BatchState& state = batch;
  for (size_t k = 0; k < state.count; ++k)
    if (state.answers[k].known == Known::Dropped) state.answers[k].known = Known::Written;
}

}  // namespace expr::logging
