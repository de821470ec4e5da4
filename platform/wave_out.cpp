/*
 * Keeps the installed backend as a borrowed atomic pointer; the release store and acquire load let
 * a reader see its table filled in.
 */
#include "platform/wave_out.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<const WaveOutBackend*> g_backend{nullptr};

}  // namespace

const WaveOutBackend& WaveOut() {
  const WaveOutBackend* backend = g_backend.load(std::memory_order_acquire);
  return backend != nullptr ? *backend : AlsaWaveOut();
}

void SetWaveOutBackend(const WaveOutBackend* backend) { g_backend.store(backend, std::memory_order_release); }

}  // namespace platform
