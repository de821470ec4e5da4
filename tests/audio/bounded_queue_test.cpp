// The bounded queue between threads: every item reaches the consumer in
// push order, each with all its worker parts run; it never holds more than
// its bounds, yet lets an item heavier than them through; a failure on any
// side reaches the producer with its code, and a drop ends the threads with
// items still queued.

#include "audio/bounded_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace tonvert {
namespace {

struct Item {
  int number = -1;
  int partsRun[2] = {-1, -1};
};

// A producer, `workers` worker threads and a consumer around one queue.
class QueueThreads {
 public:
  QueueThreads(const QueueLimits& limits, int workers) : queue(limits) {
    for (int w = 0; w < workers; ++w) {
      threads_.emplace_back(
          [this] { queue.RunWorker([this](Item& item, int part) { return workerRun(item, part); }); });
    }
    threads_.emplace_back([this] { queue.RunConsumer([this](Item& item) { return consumerHandle(item); }); });
  }
  ~QueueThreads() { Join(); }
  void Join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  // Pushes item `number` of `weight`; the producer's code.
  ErrorCode Push(int number, uint64_t weight) {
    Item* item = nullptr;
    if (const ErrorCode code = queue.WaitForRoom(item)) return code;
    item->number = number;
    item->partsRun[0] = item->partsRun[1] = -1;
    queue.Push(weight);
    return kNoError;
  }

  BoundedQueue<Item> queue;
  std::function<ErrorCode(Item&, int)> workerRun = [](Item& item, int part) {
    item.partsRun[part] = item.number;
    return kNoError;
  };
  std::function<ErrorCode(Item&)> consumerHandle = [](Item&) { return kNoError; };

 private:
  std::vector<std::thread> threads_;
};

TEST(BoundedQueue, EveryItemComesOutInOrderWithAllItsPartsRunAndWithinTheBounds) {
  struct Case {
    const char* what;
    int workers;
    int parts;
  } cases[] = {{"no workers", 0, 0}, {"one worker, one part", 1, 1}, {"three workers, two parts", 3, 2}};
  constexpr int kItems = 20000;
  constexpr uint64_t kWeight = 100;
  const QueueLimits base{.slots = 8, .weight = kWeight, .consumerRun = 2, .workerRun = 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueueLimits limits = base;
    limits.parts = c.parts;
    QueueThreads threads(limits, c.workers);
    // Counted by the test: an item enters the count before it enters the
    // queue and leaves it before it leaves the queue, so that, read once its
    // push returned, the count never exceeds what the queue held as it took
    // the item in (the consumer may have taken items, this one included, in
    // between: it takes them in order).
    std::atomic<int> queued{0};
    std::atomic<int64_t> queuedWeight{0};
    std::vector<int> seen;
    int partsMissing = 0;
    threads.consumerHandle = [&](Item& item) {
      for (int p = 0; p < c.parts; ++p) partsMissing += item.partsRun[p] != item.number;
      seen.push_back(item.number);
      queuedWeight -= item.number % 37;
      --queued;
      return kNoError;
    };
    int overSlots = 0, overWeight = 0;
    for (int n = 0; n < kItems; ++n) {
      const int64_t weight = n % 37;
      queuedWeight += weight;
      ++queued;
      ASSERT_EQ(threads.Push(n, static_cast<uint64_t>(weight)), kNoError);
      // Beyond the first item, the weight before this item's was below the limit.
      overWeight += queued.load() - 1 > 0 && queuedWeight.load() - weight >= static_cast<int64_t>(kWeight);
      overSlots += queued.load() > limits.slots;
    }
    threads.queue.Close();
    threads.Join();
    EXPECT_EQ(overSlots, 0);
    EXPECT_EQ(overWeight, 0);
    EXPECT_EQ(partsMissing, 0);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kItems));
    for (int n = 0; n < kItems; ++n) ASSERT_EQ(seen[n], n);
  }
}

TEST(BoundedQueue, AnItemHeavierThanTheLimitGoesThroughAlone) {
  QueueThreads threads(QueueLimits{.slots = 4, .weight = 10, .consumerRun = 2}, 0);
  std::vector<int> seen;
  threads.consumerHandle = [&](Item& item) {
    seen.push_back(item.number);
    return kNoError;
  };
  for (int n = 0; n < 50; ++n) ASSERT_EQ(threads.Push(n, n % 5 == 0 ? 1000 : 3), kNoError);
  threads.queue.Close();
  threads.Join();
  EXPECT_EQ(seen.size(), 50u);
}

TEST(BoundedQueue, AFailureOnAnySideReachesTheProducerWithItsCode) {
  struct Case {
    const char* what;
    bool inWorker;
    bool throws;
    ErrorCode expected;
  } cases[] = {
      {"the consumer fails", false, false, kErrWriteFile},
      {"the consumer runs out of memory", false, true, kErrOutOfMemory},
      {"a worker fails", true, false, kErrWriteFile},
      {"a worker runs out of memory", true, true, kErrOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueueThreads threads(QueueLimits{.slots = 4, .weight = 100, .parts = 2, .consumerRun = 2, .workerRun = 1}, 2);
    const auto fail = [&c](const Item& item) -> ErrorCode {
      if (item.number != 30) return kNoError;
      if (c.throws) throw std::bad_alloc();
      return kErrWriteFile;
    };
    if (c.inWorker) {
      threads.workerRun = [&](Item& item, int) { return fail(item); };
    } else {
      threads.consumerHandle = [&](Item& item) { return fail(item); };
    }
    ErrorCode code = kNoError;
    int pushed = 0;
    for (; pushed < 100000 && code == kNoError; ++pushed) code = threads.Push(pushed, 1);
    EXPECT_EQ(code, c.expected);
    EXPECT_EQ(threads.queue.Failure(), c.expected);
    threads.queue.Close();
    threads.Join();  // every thread has ended
  }
}

TEST(BoundedQueue, ADropEndsTheThreadsWithItemsStillQueued) {
  QueueThreads threads(QueueLimits{.slots = 6, .weight = 100, .consumerRun = 1}, 0);
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false, released = false;
  int handled = 0;
  threads.consumerHandle = [&](Item&) {
    std::unique_lock<std::mutex> hold(lock);
    ++handled;
    holding = true;
    changed.notify_all();
    changed.wait(hold, [&] { return released; });
    return kNoError;
  };
  // The first item is held by the consumer; the queue fills to its bound
  // behind it without the producer waiting.
  ASSERT_EQ(threads.Push(0, 1), kNoError);
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return holding; });
  }
  for (int n = 1; n < 6; ++n) ASSERT_EQ(threads.Push(n, 1), kNoError);
  threads.queue.Drop();
  {
    std::lock_guard<std::mutex> hold(lock);
    released = true;
  }
  changed.notify_all();
  threads.Join();
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(threads.queue.Failure(), kNoError);
}

}  // namespace
}  // namespace tonvert
