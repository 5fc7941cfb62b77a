// The key session (driver tables, the key in use, its open handles, the
// login state and the PIN cache) serves one thread at a time. Every key
// function holds this lock while it runs; a caller that needs several of
// them to act on the same key (open it, read its certificate, sign) holds
// one SessionLock across all of them. The lock is recursive, so key
// functions that call one another take it again freely.
#ifndef OESQX_KEYS_SESSION_LOCK_H
#define OESQX_KEYS_SESSION_LOCK_H

#include <mutex>

namespace oesqx::keys {

std::recursive_mutex& SessionMutex();

class SessionLock {
 public:
  SessionLock() : lock_(SessionMutex()) {}
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

 private:
  std::lock_guard<std::recursive_mutex> lock_;
};

}  // namespace oesqx::keys

#endif
