/*
 * Puts counting functions in front of the platform's system calls and its wave output backend, and
 * makes one chosen call fail. The failing functions ask Fails, which counts the call and compares
 * it with the armed number, and then report an error or pass the call on; close alone does its
 * real work first. ArmFault clears the counts, sets the target and installs the wrappers, and
 * DisarmFaults undoes this. The counts, targets and wrapped backend are atomic globals, so calls
 * may come from several threads.
 */
#include "tests/support/fault_injection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>

#include "platform/syscalls.h"
#include "platform/wave_out.h"

namespace platform {
namespace {

// Count_ has to stay the last enumerator, since it sizes both arrays that are indexed by kind.
constexpr int kKinds = static_cast<int>(FaultKind::Count_);
std::atomic<uint64_t> g_calls[kKinds];
std::atomic<uint64_t> g_failAt[kKinds];
std::atomic<const WaveOutBackend*> g_wrapped{nullptr};  // the backend in use when armed

// Counts a call of kind; true when it is the one to fail.
bool Fails(FaultKind kind) {
  const int i = static_cast<int>(kind);
  // The increment comes before the comparison, so numbers start at 1: with a target of 3 the calls
  // give 1, 2, 3 and only the third matches. A target of 0 therefore fails nothing. Two threads
  // calling at once get different numbers, so one target fails one call.
  return ++g_calls[i] == g_failAt[i].load();
}

// A failed system call: -1 with an I/O error, as a failing disk gives.
template <typename T>
T IoError(T result) {
  errno = EIO;
  return result;
}

ssize_t FailingRead(int fd, void* buffer, size_t count) {
  if (Fails(FaultKind::Read)) return IoError<ssize_t>(-1);
  return sys::Real<sys::ReadFn>(Syscall::Read)(fd, buffer, count);
}

ssize_t FailingWrite(int fd, const void* buffer, size_t count) {
  if (Fails(FaultKind::Write)) return IoError<ssize_t>(-1);
  return sys::Real<sys::WriteFn>(Syscall::Write)(fd, buffer, count);
}

off_t FailingLseek(int fd, off_t offset, int whence) {
  if (Fails(FaultKind::Seek)) return IoError<off_t>(-1);
  return sys::Real<sys::LseekFn>(Syscall::Lseek)(fd, offset, whence);
}

// A delayed write error: the descriptor is closed all the same.
int FailingClose(int fd) {
  // The access mode has to be read before the real close, while the descriptor is still valid.
  // Only write-only descriptors reach Fails; others are closed without being counted.
  const int flags = ::fcntl(fd, F_GETFL);
  const bool written = flags >= 0 && (flags & O_ACCMODE) == O_WRONLY;
  const int result = sys::Real<sys::CloseFn>(Syscall::Close)(fd);
  if (written && Fails(FaultKind::Close)) return IoError(-1);
  return result;
}

int FailingFsync(int fd) {
  struct stat st;
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  // The test for a folder comes first, so syncing a regular file neither adds to the count nor
  // uses up the fault.
  if (folder && Fails(FaultKind::FolderSync)) return IoError(-1);
  return sys::Real<sys::FsyncFn>(Syscall::Fsync)(fd);
}

int FailingRenameat(int fromDir, const char* from, int toDir, const char* to) {
  if (Fails(FaultKind::Rename)) return IoError(-1);
  return sys::Real<sys::RenameatFn>(Syscall::Renameat)(fromDir, from, toDir, to);
}

int FailingRenameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  // Shares its count with FailingRenameat: a renameat2 followed by a renameat is calls 1 and 2 of
  // the same kind.
  if (Fails(FaultKind::Rename)) return IoError(-1);
  return sys::Real<sys::Renameat2Fn>(Syscall::Renameat2)(fromDir, from, toDir, to, flags);
}

int FailingOpenat(int dir, const char* path, int flags, mode_t mode) {
  if (Fails(FaultKind::OpenAt)) return IoError(-1);
  return sys::Real<sys::OpenatFn>(Syscall::Openat)(dir, path, flags, mode);
}

int FailingMkdirat(int dir, const char* path, mode_t mode) {
  if (Fails(FaultKind::MakeFolder)) return IoError(-1);
  return sys::Real<sys::MkdiratFn>(Syscall::Mkdirat)(dir, path, mode);
}

int FailingFstatat(int dir, const char* path, struct stat* status, int flags) {
  if (Fails(FaultKind::Status)) return IoError(-1);
  return sys::Real<sys::FstatatFn>(Syscall::Fstatat)(dir, path, status, flags);
}

void* FailingDlopen(const char* file, int mode) {
  if (Fails(FaultKind::LibraryLoad)) return nullptr;
  return sys::Real<sys::DlopenFn>(Syscall::Dlopen)(file, mode);
}

void* FailingDlsym(void* handle, const char* name) {
  if (Fails(FaultKind::SymbolLookup)) return nullptr;
  return sys::Real<sys::DlsymFn>(Syscall::Dlsym)(handle, name);
}

int FailingPthreadCreate(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  // pthread_create returns its error number and does not use errno, hence no IoError here.
  if (Fails(FaultKind::ThreadStart)) return EAGAIN;
  return sys::Real<sys::PthreadCreateFn>(Syscall::PthreadCreate)(thread, attributes, start, argument);
}

// Valid only once ArmFault has stored the backend; it does so before installing the failing table.
const WaveOutBackend& Wrapped() { return *g_wrapped.load(); }

// A device that fails as a failing disk does: with an I/O error.
template <typename T>
T DeviceError(int* reason, T result) {
  if (reason != nullptr) *reason = EIO;
  return result;
}

uint32_t FailingNumDevices(const char* deviceName, int* reason) {
  // Counting devices, open, write and drain share one count. After one count of the devices and
  // one open, a target of 3 fails the first write.
  if (Fails(FaultKind::Device)) return DeviceError(reason, 0u);
  return Wrapped().numDevices(deviceName, reason);
}

WaveOutDevice* FailingOpen(const char* deviceName, const WaveFormat& format, int* reason) {
  if (Fails(FaultKind::Device)) return DeviceError<WaveOutDevice*>(reason, nullptr);
  return Wrapped().open(deviceName, format, reason);
}

bool FailingDeviceWrite(WaveOutDevice* device, const uint8_t* data, uint32_t length, int* reason) {
  if (Fails(FaultKind::Device)) return DeviceError(reason, false);
  return Wrapped().write(device, data, length, reason);
}

void PassingAwaitHeld(WaveOutDevice* device, uint32_t most) { Wrapped().awaitHeld(device, most); }

// Fails before the device has played out what it holds: the close that
// follows drops it.
bool FailingDrain(WaveOutDevice* device, int* reason) {
  if (Fails(FaultKind::Device)) return DeviceError(reason, false);
  return Wrapped().drain(device, reason);
}

// Neither counted nor failed, so cleaning up after an injected fault still reaches the real
// backend.
bool PassingClose(WaveOutDevice* device, int* reason) { return Wrapped().close(device, reason); }

std::vector<PlaybackDevice> PassingListDevices() { return Wrapped().listDevices(); }

// The initialisers are positional and must follow the field order of WaveOutBackend.
const WaveOutBackend kFailingBackend = {
    "faults",         FailingNumDevices, FailingOpen,  FailingDeviceWrite,
    PassingAwaitHeld, FailingDrain,      PassingClose, PassingListDevices,
};

// Callers name Fn explicitly, so the compiler checks the wrapper's signature against it before the
// cast discards the type.
template <typename Fn>
void Replace(Syscall call, Fn replacement) {
  SetSyscall(call, reinterpret_cast<SyscallPointer>(replacement));
}

void ResetCounts() {
  for (int i = 0; i < kKinds; ++i) {
    g_calls[i] = 0;
    g_failAt[i] = 0;
  }
}

}  // namespace

void ArmFault(FaultKind kind, uint64_t n) {
  // Needed when a fault is already armed: otherwise WaveOut() below would return the failing
  // table, which would then wrap itself and recurse without end. It also zeroes the targets, so
  // the new one must be set afterwards.
  DisarmFaults();
  g_failAt[static_cast<int>(kind)] = n;
  Replace<sys::ReadFn>(Syscall::Read, FailingRead);
  Replace<sys::WriteFn>(Syscall::Write, FailingWrite);
  Replace<sys::LseekFn>(Syscall::Lseek, FailingLseek);
  Replace<sys::CloseFn>(Syscall::Close, FailingClose);
  Replace<sys::FsyncFn>(Syscall::Fsync, FailingFsync);
  Replace<sys::RenameatFn>(Syscall::Renameat, FailingRenameat);
  Replace<sys::Renameat2Fn>(Syscall::Renameat2, FailingRenameat2);
  Replace<sys::DlopenFn>(Syscall::Dlopen, FailingDlopen);
  Replace<sys::DlsymFn>(Syscall::Dlsym, FailingDlsym);
  Replace<sys::PthreadCreateFn>(Syscall::PthreadCreate, FailingPthreadCreate);
  Replace<sys::OpenatFn>(Syscall::Openat, FailingOpenat);
  Replace<sys::MkdiratFn>(Syscall::Mkdirat, FailingMkdirat);
  Replace<sys::FstatatFn>(Syscall::Fstatat, FailingFstatat);
  g_wrapped = &WaveOut();
  SetWaveOutBackend(&kFailingBackend);
}

void DisarmFaults() {
  ResetSyscalls();
  // The wrapped backend stays known: a device opened while armed goes on
  // through the failing table, which fails nothing once disarmed.
  const WaveOutBackend* wrapped = g_wrapped.load();
  // Acts only if the failing table is in use, so disarming without arming leaves the current
  // backend alone.
  if (&WaveOut() == &kFailingBackend) SetWaveOutBackend(wrapped == &AlsaWaveOut() ? nullptr : wrapped);
  // This clears the counts too, so a test has to read FaultCallCount before it disarms.
  ResetCounts();
}

uint64_t FaultCallCount(FaultKind kind) { return g_calls[static_cast<int>(kind)]; }

}  // namespace platform
