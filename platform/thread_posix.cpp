#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/fault_injection.h"
#include "platform/thread.h"

namespace platform {
namespace {

struct Start {
  ThreadProcedure procedure;
  void* argument;
};

void* Trampoline(void* raw) {
  Start start = *static_cast<Start*>(raw);
  delete static_cast<Start*>(raw);
  start.procedure(start.argument);
  return nullptr;
}

}  // namespace

bool ThreadStart(ThreadProcedure procedure, void* argument) {
  if (ShouldFail(FaultKind::ThreadStart)) return false;
  Start* start = new (std::nothrow) Start{procedure, argument};
  if (start == nullptr) return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, Trampoline, start) != 0) {
    delete start;
    return false;
  }
  pthread_detach(thread);
  return true;
}

void SleepMilliseconds(int milliseconds) {
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
