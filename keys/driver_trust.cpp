#include "keys/driver_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/settings.h"
#include "keys/keys.h"

namespace oesqx::keys {
namespace {

// The text each slot was given at run time; empty when it was not.
std::array<std::string, OESQX_SKF_SLOTS>& RunTimeNames() {
  static std::array<std::string, OESQX_SKF_SLOTS> names;
  return names;
}

// Null when `st` is owned by root or this user and writable by nobody else,
// else what is wrong with it.
const char* OwnershipProblem(const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return "owned by another user";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "writable by others";
  return nullptr;
}

}  // namespace

void SetSkfDriverAtRunTime(int slot, const char* path) {
  if (slot < 0 || slot >= OESQX_SKF_SLOTS) return;
  CopySetting(g_oSKFDll[slot], sizeof(g_oSKFDll[slot]), path);
  RunTimeNames()[static_cast<size_t>(slot)] = g_oSKFDll[slot];
  LoadSKFDrv(slot);
}

bool SkfSlotNamedAtRunTime(int slot) {
  if (slot < 0 || slot >= OESQX_SKF_SLOTS) return false;
  const std::string& named = RunTimeNames()[static_cast<size_t>(slot)];
  // A slot emptied at run time loads nothing, so the check is moot there.
  return !named.empty() && named == g_oSKFDll[slot];
}

bool TrustedDriverFile(const std::string& path, std::string* real, std::string* why) {
  real->clear();
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    *why = "not found";
    return false;
  }
  struct stat st = {};
  if (::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return false;
  }
  if (const char* problem = OwnershipProblem(st)) {
    *why = problem;
    return false;
  }
  std::string folder(resolved);
  folder.erase(folder.rfind('/'));
  if (folder.empty()) folder = "/";
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = "folder unreadable";
    return false;
  }
  if (const char* problem = OwnershipProblem(st)) {
    *why = std::string("folder ") + problem;
    return false;
  }
  *real = resolved;
  return true;
}

}  // namespace oesqx::keys
