/*
 * Keeps the table of live page objects, keyed by a random hex id and tied to the origin that made
 * each one. Every lookup and release checks that origin and runs under one mutex. Callers get
 * shared pointers, so an object removed from the table lives on until its last user lets go.
 * Objects are destroyed after the table lock is dropped.
 */
#include "bridge/page_objects.h"

#include <openssl/rand.h>

#include <new>
#include <vector>

#include "common/debuglog.h"
#include "common/hex.h"

namespace oesqx::bridge {
namespace {

constexpr size_t kIdBytes = 16;

std::string NewId() {
  uint8_t bytes[kIdBytes];
  // A failed random source yields "", which Create reports as a failure rather than using a
  // guessable id.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
  return HexText(bytes, sizeof bytes);
}

}  // namespace

PageObjects::PageObjects(size_t capacity, Clock::duration idle_timeout)
    : capacity_(capacity), idle_timeout_(idle_timeout) {}

std::string PageObjects::Create(const std::string& origin) {
  auto object = std::make_shared<PageObject>(origin);
  // A state without its seal info counts as an object that could not be made. The object is built
  // before the lock, so construction does not block other callers.
  if (object->state.m_pSealInfo == nullptr) return std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= capacity_) {
    dbg::Str("bridge: too many page objects");
    return std::string();
  }
  std::string id = NewId();
  // A repeated id is refused rather than replacing the live object that holds it.
  if (id.empty() || entries_.count(id) != 0) return std::string();
  entries_.emplace(id, Entry{std::move(object), Clock::now()});
  return id;
}

std::shared_ptr<PageObject> PageObjects::Find(const std::string& id, const std::string& origin) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end() || it->second.object->origin != origin) return nullptr;
  it->second.last_used = Clock::now();
  return it->second.object;
}

bool PageObjects::Release(const std::string& id, const std::string& origin) {
  // `gone` is declared before the lock guard, so it is destroyed after the lock is released; the
  // object's destructor runs outside the lock.
  std::shared_ptr<PageObject> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end() || it->second.object->origin != origin) return false;
  gone = std::move(it->second.object);
  entries_.erase(it);
  return true;
}

size_t PageObjects::ReleaseIdle() {
  // Destroyed outside the lock: an object deletes its temporary picture.
  std::vector<std::shared_ptr<PageObject>> gone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto it = entries_.begin(); it != entries_.end();) {
      // The test uses >=, so an idle time of zero releases every object on each pass.
      if (now - it->second.last_used >= idle_timeout_) {
        gone.push_back(std::move(it->second.object));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return gone.size();
}

void PageObjects::ReleaseAll() {
  // Swapping into a local map empties the table under the lock; the objects are destroyed after
  // the guard ends.
  std::map<std::string, Entry> gone;
  std::lock_guard<std::mutex> lock(mutex_);
  gone.swap(entries_);
}

size_t PageObjects::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace oesqx::bridge
