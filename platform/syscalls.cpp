/*
 * Keeps the process-wide table that the sys:: wrappers consult on each call. A wrapper reaches its
 * entry through SyscallOf and calls `current`, or the real function while that is null. SetSyscall
 * and ResetSyscalls write only `current`, so `real` stays available to a replacement that wants to
 * pass a call on.
 */
#include "platform/syscalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

// Naming Fn picks the right overload and checks the signature before the type is lost; the pointer
// must be cast back to that same Fn before it is called.
template <typename Fn>
SyscallPointer Erased(Fn function) {
  return reinterpret_cast<SyscallPointer>(function);
}

// In the order of Syscall.
SyscallEntry g_syscalls[] = {
    {"read", Erased<sys::ReadFn>(::read), {}},
    {"write", Erased<sys::WriteFn>(::write), {}},
    {"lseek", Erased<sys::LseekFn>(::lseek), {}},
    {"close", Erased<sys::CloseFn>(::close), {}},
    {"fsync", Erased<sys::FsyncFn>(::fsync), {}},
    {"sync_file_range", Erased<sys::WriteBackFn>(sys::StartWriteBack), {}},
    {"renameat", Erased<sys::RenameatFn>(::renameat), {}},
    {"renameat2", Erased<sys::Renameat2Fn>(::renameat2), {}},
    {"dlopen", Erased<sys::DlopenFn>(::dlopen), {}},
    {"dlsym", Erased<sys::DlsymFn>(::dlsym), {}},
    {"pthread_create", Erased<sys::PthreadCreateFn>(::pthread_create), {}},
    {"openat", Erased<sys::OpenatFn>(sys::OpenAt), {}},
    {"mkdirat", Erased<sys::MkdiratFn>(::mkdirat), {}},
    {"fstatat", Erased<sys::FstatatFn>(::fstatat), {}},
    {"linkat", Erased<sys::LinkatFn>(::linkat), {}},
    {"unlinkat", Erased<sys::UnlinkatFn>(::unlinkat), {}},
    {"dup", Erased<sys::DupFn>(::dup), {}},
};
// Catches a missing or extra entry but not two swapped ones, which SyscallOf, indexing by
// position, would confuse.
static_assert(sizeof g_syscalls / sizeof g_syscalls[0] == static_cast<size_t>(Syscall::Count_));

}  // namespace

namespace sys {

int StartWriteBack(int fd, off_t offset, off_t length) {
#ifdef __linux__
  return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
  return 0;
#endif
}

int OpenAt(int dir, const char* path, int flags, mode_t mode) { return ::openat(dir, path, flags, mode); }

}  // namespace sys

SyscallEntry& SyscallOf(Syscall call) { return g_syscalls[static_cast<int>(call)]; }

SyscallEntry* FindSyscall(const char* name) {
  // The match is exact, and WriteBack goes by "sync_file_range" here.
  for (SyscallEntry& entry : g_syscalls) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

void SetSyscall(Syscall call, SyscallPointer replacement) {
  SyscallOf(call).current.store(replacement, std::memory_order_relaxed);
}

void ResetSyscalls() {
  for (SyscallEntry& entry : g_syscalls) entry.current.store(nullptr, std::memory_order_relaxed);
}

}  // namespace platform
