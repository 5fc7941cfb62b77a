// The bridge's page objects: one script object (properties and picture) per
// connect() of a page, known by an unguessable id and usable only by the
// origin that made it, released by close() or after a time unused.
#ifndef OESQX_BRIDGE_PAGE_OBJECTS_H
#define OESQX_BRIDGE_PAGE_OBJECTS_H

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plugin/script_state.h"

namespace oesqx::bridge {

struct PageObject {
  explicit PageObject(std::string owner) : origin(std::move(owner)) {}
  const std::string origin;
  // Held for every property access and method call on the object.
  std::mutex mutex;
  plugin::ScriptState state;
};

class PageObjects {
 public:
  using Clock = std::chrono::steady_clock;

  PageObjects(size_t capacity, Clock::duration idle_timeout);

  // A new object for a page of `origin`: its id (32 hex digits from the
  // system's random source), or "" when `capacity` objects live already or
  // the object could not be made.
  std::string Create(const std::string& origin);

  // The object `id` when it belongs to `origin` (its idle time starts
  // anew), else null. The object stays valid while the caller holds it,
  // even if it is released meanwhile.
  std::shared_ptr<PageObject> Find(const std::string& id, const std::string& origin);

  // Releases the object `id` of `origin`; false when there is none.
  bool Release(const std::string& id, const std::string& origin);

  // Releases every object unused for the idle time-out; how many went.
  size_t ReleaseIdle();
  void ReleaseAll();
  size_t size() const;

 private:
  struct Entry {
    std::shared_ptr<PageObject> object;
    Clock::time_point last_used;
  };

  const size_t capacity_;
  const Clock::duration idle_timeout_;
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace oesqx::bridge

#endif
