#pragma once
// The system calls of the platform layer that can fail under a caller, in
// one table: each entry has its name, the real function and the function in
// use. The platform code calls them only through sys::, so a test can put
// a failing function in place of one and put the real one back; the release
// code itself has no test hooks.

#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace platform {

enum class Syscall : int {
  Read,
  Write,
  Lseek,
  Close,
  Fsync,
  WriteBack,
  Renameat,
  Renameat2,
  Dlopen,
  Dlsym,
  PthreadCreate,
  Openat,
  Mkdirat,
  Fstatat,
  Linkat,
  Unlinkat,
  Dup,
  Count_,
};

using SyscallPointer = void (*)();

struct SyscallEntry {
  const char* name;
  SyscallPointer real;
  std::atomic<SyscallPointer> current;  // nullptr: the real function
};

SyscallEntry& SyscallOf(Syscall call);
// The entry of that name ("read", "renameat2"...), or nullptr.
SyscallEntry* FindSyscall(const char* name);
// Puts replacement in use for call; nullptr puts the real function back.
void SetSyscall(Syscall call, SyscallPointer replacement);
// Every entry back to its real function.
void ResetSyscalls();

namespace sys {

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using LseekFn = off_t (*)(int, off_t, int);
using CloseFn = int (*)(int);
using FsyncFn = int (*)(int);
using WriteBackFn = int (*)(int, off_t, off_t);
using RenameatFn = int (*)(int, const char*, int, const char*);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using DlopenFn = void* (*)(const char*, int);
using DlsymFn = void* (*)(void*, const char*);
using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using OpenatFn = int (*)(int, const char*, int, mode_t);
using MkdiratFn = int (*)(int, const char*, mode_t);
using FstatatFn = int (*)(int, const char*, struct stat*, int);
using LinkatFn = int (*)(int, const char*, int, const char*, int);
using UnlinkatFn = int (*)(int, const char*, int);
using DupFn = int (*)(int);

// The function in use; `real` while the entry is not replaced, so that a
// call made while statics are built does not depend on their order.
template <typename Fn>
Fn Current(Syscall call, Fn real) {
  const SyscallPointer replaced = SyscallOf(call).current.load(std::memory_order_relaxed);
  return replaced != nullptr ? reinterpret_cast<Fn>(replaced) : real;
}

template <typename Fn>
Fn Real(Syscall call) {
  return reinterpret_cast<Fn>(SyscallOf(call).real);
}

inline ssize_t read(int fd, void* buffer, size_t count) {
  return Current<ReadFn>(Syscall::Read, ::read)(fd, buffer, count);
}
inline ssize_t write(int fd, const void* buffer, size_t count) {
  return Current<WriteFn>(Syscall::Write, ::write)(fd, buffer, count);
}
inline off_t lseek(int fd, off_t offset, int whence) {
  return Current<LseekFn>(Syscall::Lseek, ::lseek)(fd, offset, whence);
}
inline int close(int fd) { return Current<CloseFn>(Syscall::Close, ::close)(fd); }
inline int fsync(int fd) { return Current<FsyncFn>(Syscall::Fsync, ::fsync)(fd); }
// Starts writing a range of a file's pages to the disk without waiting for
// them (sync_file_range where the OS has it; elsewhere nothing, and 0).
int StartWriteBack(int fd, off_t offset, off_t length);
inline int writeBack(int fd, off_t offset, off_t length) {
  return Current<WriteBackFn>(Syscall::WriteBack, StartWriteBack)(fd, offset, length);
}
// openat with its mode always given: the table holds no variadic function.
int OpenAt(int dir, const char* path, int flags, mode_t mode);
inline int openat(int dir, const char* path, int flags, mode_t mode = 0) {
  return Current<OpenatFn>(Syscall::Openat, OpenAt)(dir, path, flags, mode);
}
inline int mkdirat(int dir, const char* path, mode_t mode) {
  return Current<MkdiratFn>(Syscall::Mkdirat, ::mkdirat)(dir, path, mode);
}
inline int fstatat(int dir, const char* path, struct stat* status, int flags) {
  return Current<FstatatFn>(Syscall::Fstatat, ::fstatat)(dir, path, status, flags);
}
inline int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return Current<LinkatFn>(Syscall::Linkat, ::linkat)(fromDir, from, toDir, to, flags);
}
inline int unlinkat(int dir, const char* path, int flags) {
  return Current<UnlinkatFn>(Syscall::Unlinkat, ::unlinkat)(dir, path, flags);
}
inline int dup(int fd) { return Current<DupFn>(Syscall::Dup, ::dup)(fd); }
inline int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return Current<RenameatFn>(Syscall::Renameat, ::renameat)(fromDir, from, toDir, to);
}
inline int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return Current<Renameat2Fn>(Syscall::Renameat2, ::renameat2)(fromDir, from, toDir, to, flags);
}
inline void* dlopen(const char* file, int mode) { return Current<DlopenFn>(Syscall::Dlopen, ::dlopen)(file, mode); }
inline void* dlsym(void* handle, const char* name) { return Current<DlsymFn>(Syscall::Dlsym, ::dlsym)(handle, name); }
inline int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  return Current<PthreadCreateFn>(Syscall::PthreadCreate, ::pthread_create)(thread, attributes, start, argument);
}

}  // namespace sys
}  // namespace platform
