/*
 * Starts pthreads by passing the procedure and its argument in a heap record, which the new thread
 * copies and frees before it runs the procedure. Both start functions share that path; one
 * detaches the thread, the other keeps its handle for the single join that also frees it.
 */
#include <pthread.h>
#include <time.h>

#include <new>

#include "platform/syscalls.h"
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

// A started pthread running procedure(argument), or false.
bool StartPosixThread(ThreadProcedure procedure, void* argument, pthread_t& thread) {
  Start* start = new (std::nothrow) Start{procedure, argument};
  if (start == nullptr) return false;
  if (sys::pthread_create(&thread, nullptr, Trampoline, start) != 0) {
    // No thread took the record, so it is freed here; after a successful start it belongs to
    // Trampoline.
    delete start;
    return false;
  }
  return true;
}

}  // namespace

struct Thread {
  pthread_t handle;
};

bool ThreadStart(ThreadProcedure procedure, void* argument) {
  pthread_t thread;
  if (!StartPosixThread(procedure, argument, thread)) return false;
  pthread_detach(thread);
  return true;
}

Thread* ThreadStartJoinable(ThreadProcedure procedure, void* argument) {
  Thread* thread = new (std::nothrow) Thread{};
  if (thread == nullptr) return nullptr;
  if (!StartPosixThread(procedure, argument, thread->handle)) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void ThreadJoin(Thread* thread) {
  if (thread == nullptr) return;
  pthread_join(thread->handle, nullptr);
  delete thread;
}

void SleepMilliseconds(int milliseconds) {
  timespec ts{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // A signal can end the sleep early; the time left is then in ts, and the loop sleeps that.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
