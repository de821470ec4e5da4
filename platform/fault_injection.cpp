/*
 * Numbers the calls of each kind while armed, in atomics shared by all threads, and fails the one
 * whose number equals its kind's target.
 */
#include "platform/fault_injection.h"

#include <atomic>

namespace platform {
namespace {

constexpr int kKinds = static_cast<int>(FaultKind::Count_);
std::atomic<uint64_t> g_calls[kKinds];
std::atomic<uint64_t> g_failAt[kKinds];
std::atomic<bool> g_armed{false};

}  // namespace

void ArmFault(FaultKind kind, uint64_t n) {
  for (int i = 0; i < kKinds; ++i) {
    g_calls[i] = 0;
    g_failAt[i] = 0;
  }
  // The loop has cleared all targets, so arming one kind drops another's.
  g_failAt[static_cast<int>(kind)] = n;
  g_armed = true;
}

void DisarmFaults() {
  g_armed = false;
  for (int i = 0; i < kKinds; ++i) {
    g_calls[i] = 0;
    g_failAt[i] = 0;
  }
}

uint64_t FaultCallCount(FaultKind kind) { return g_calls[static_cast<int>(kind)]; }

bool ShouldFail(FaultKind kind) {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  const int i = static_cast<int>(kind);
  // The increment gives concurrent callers distinct numbers: with n = 3 the third fails and the
  // fourth passes.
  const uint64_t call = ++g_calls[i];
  return call == g_failAt[i].load();
}

}  // namespace platform
