/*
 * Reads and writes the software key's records. The device, application (PIN) and container records
 * are "key=value" text parsed by ParseIni, and file objects use a 20-byte binary header followed
 * by their content. Each Load function reads through the store_io helpers, validates every field
 * it needs, and writes *out only when all checks pass. Each Save function formats the same keys or
 * layout back, so a saved record loads again. PINs are kept only as salted PBKDF2-HMAC-SHA256
 * digests, and UsedSpace adds up file sizes and container charges across a device's applications.
 */
#include "tools/softskf/store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>

#include "common/byte_reader.h"

namespace softkey {
namespace {

// The file object layout is the magic, then u32 version, size, read rights and write rights (4 +
// 4×4 = kFileHeader bytes), then exactly size bytes of content.
constexpr char kFileMagic[4] = {'Q', 'X', 'S', 'F'};
constexpr uint32_t kFileVersion = 1;
constexpr size_t kFileHeader = 20;
constexpr int kPinIterations = 2000;

// Lowercase, two digits per byte, high nibble first: 0xA5 becomes "a5".
std::string ToHex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// An odd length is refused. out is cleared first, so it may hold a partial result when this
// returns false. For example, "0a" gives 10.
bool FromHex(const std::string& s, Bytes* out) {
  if (s.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    char pair[3] = {s[i], s[i + 1], 0};
    char* end = nullptr;
    const unsigned long v = std::strtoul(pair, &end, 16);
    if (end != pair + 2) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// The value must be present, non-empty, decimal to its end, and at most 2^32−1. For example,
// "4294967296" and "12x" are both refused.
bool ParseU32(const std::map<std::string, std::string>& ini, const char* key, uint32_t* out) {
  const auto it = ini.find(key);
  if (it == ini.end() || it->second.empty()) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// A missing key keeps the caller's default. A present one must parse as two numbers of at most
// 255: "1.2" gives {1, 2}.
bool ParseVersion(const std::map<std::string, std::string>& ini, const char* key, uint8_t out[2]) {
  const auto it = ini.find(key);
  if (it == ini.end()) return true;  // optional: keep the default
  unsigned a = 0, b = 0;
  if (std::sscanf(it->second.c_str(), "%u.%u", &a, &b) != 2 || a > 255 || b > 255) return false;
  out[0] = static_cast<uint8_t>(a);
  out[1] = static_cast<uint8_t>(b);
  return true;
}

// The inverse of ParseVersion: {1, 0} gives "1.0".
std::string Version(const uint8_t v[2]) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]);
}

// All four keys are required, max_retries must be positive, and remaining must not exceed
// max_retries. For example, max 6 with remaining 7 fails. The comma expression sets is_default
// only after every check passes and still yields true. Any non-zero value means default.
bool LoadPin(const std::map<std::string, std::string>& ini, const std::string& prefix, PinRecord* pin) {
  const auto hash = ini.find(prefix + "_pin");
  if (hash == ini.end()) return false;
  pin->hash = hash->second;
  uint32_t is_default = 0;
  return ParseU32(ini, (prefix + "_max_retries").c_str(), &pin->max_retries) &&
         ParseU32(ini, (prefix + "_remaining").c_str(), &pin->remaining) &&
         ParseU32(ini, (prefix + "_default").c_str(), &is_default) && pin->max_retries > 0 &&
         pin->remaining <= pin->max_retries && (pin->is_default = is_default != 0, true);
}

// Writes the same four keys LoadPin reads, so the record loads back unchanged.
std::string FormatPin(const std::string& prefix, const PinRecord& pin) {
  return prefix + "_pin=" + pin.hash + "\n" + prefix + "_max_retries=" + std::to_string(pin.max_retries) +
         "\n" + prefix + "_remaining=" + std::to_string(pin.remaining) + "\n" + prefix +
         "_default=" + (pin.is_default ? "1" : "0") + "\n";
}

// The PIN length comes from strlen, so the PIN must be NUL-terminated.
bool Pbkdf2(const Bytes& salt, const char* pin, uint8_t out[32]) {
  return PKCS5_PBKDF2_HMAC(pin, static_cast<int>(std::strlen(pin)), salt.data(),
                           static_cast<int>(salt.size()), kPinIterations, EVP_sha256(), 32, out) == 1;
}

}  // namespace

// The override variable is used as given. XDG_DATA_HOME and HOME are used only when they are
// absolute paths.
std::string StoreRoot(const char* variable, const char* leaf) {
  if (const char* dir = std::getenv(variable); dir != nullptr && *dir != '\0') return dir;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
    return std::string(xdg) + "/oesqx/" + leaf;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
    return std::string(home) + "/.local/share/oesqx/" + leaf;
  return "";
}

std::string SkfRoot() { return StoreRoot(kSkfRootVariable, "softkey"); }

// Lines are split on '\n' and one trailing '\r' is dropped. The key ends at the first '=', so
// "a=b=c" gives a → "b=c". Lines with no '=' or a leading '=' are skipped, nothing is trimmed, and
// later duplicates overwrite earlier ones.
std::map<std::string, std::string> ParseIni(const std::string& text) {
  std::map<std::string, std::string> ini;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    ini[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return ini;
}

// Missing text fields keep the DeviceInfo defaults. Any bad version or total_space fails the whole
// load.
bool LoadDevice(const std::string& dir, DeviceInfo* out) {
  std::string text;
  if (!ReadStoreText(dir + "/" + kDeviceFile, &text)) return false;
  const auto ini = ParseIni(text);
  DeviceInfo info;
  const auto get = [&](const char* key, std::string* field) {
    if (const auto it = ini.find(key); it != ini.end()) *field = it->second;
  };
  get("label", &info.label);
  get("serial", &info.serial);
  get("manufacturer", &info.manufacturer);
  get("issuer", &info.issuer);
  if (!ParseVersion(ini, "version", info.version) || !ParseVersion(ini, "hw_version", info.hw_version) ||
      !ParseVersion(ini, "firmware_version", info.firmware_version))
    return false;
  if (ini.count("total_space") != 0 && !ParseU32(ini, "total_space", &info.total_space)) return false;
  *out = info;
  return true;
}

bool SaveDevice(const std::string& dir, const DeviceInfo& info) {
  const std::string text = "label=" + info.label + "\nserial=" + info.serial +
                           "\nmanufacturer=" + info.manufacturer + "\nissuer=" + info.issuer +
                           "\nversion=" + Version(info.version) + "\nhw_version=" + Version(info.hw_version) +
                           "\nfirmware_version=" + Version(info.firmware_version) +
                           "\ntotal_space=" + std::to_string(info.total_space) + "\n";
  return WriteStoreText(dir + "/" + kDeviceFile, text);
}

// Both the user and the admin records must load.
bool LoadApp(const std::string& dir, AppState* out) {
  std::string text;
  if (!ReadStoreText(dir + "/" + kAppFile, &text)) return false;
  const auto ini = ParseIni(text);
  AppState state;
  if (!LoadPin(ini, "user", &state.user) || !LoadPin(ini, "admin", &state.admin)) return false;
  *out = state;
  return true;
}

bool SaveApp(const std::string& dir, const AppState& state) {
  return WriteStoreText(dir + "/" + kAppFile, FormatPin("user", state.user) + FormatPin("admin", state.admin));
}

// A fresh 16-byte random salt is used on every call, so the same PIN never hashes to the same
// string twice. The result is 32 hex digits, ':', then 64 hex digits. It is empty when the random
// source or the KDF fails.
std::string HashPin(const char* pin) {
  uint8_t salt[16];
  uint8_t digest[32];
  if (RAND_bytes(salt, sizeof(salt)) != 1 || !Pbkdf2(Bytes(salt, salt + 16), pin, digest)) return "";
  return ToHex(salt, sizeof(salt)) + ":" + ToHex(digest, sizeof(digest));
}

// The hash is split at the first ':'. The salt may be any length, but the digest must decode to 32
// bytes. A malformed hash returns false, just as a wrong PIN does. The comparison runs in constant
// time, and the derived digest is wiped afterwards.
bool PinMatches(const PinRecord& record, const char* pin) {
  const size_t colon = record.hash.find(':');
  Bytes salt, want;
  if (colon == std::string::npos || !FromHex(record.hash.substr(0, colon), &salt) ||
      !FromHex(record.hash.substr(colon + 1), &want) || want.size() != 32)
    return false;
  uint8_t got[32];
  const bool ok = Pbkdf2(salt, pin, got) && CRYPTO_memcmp(got, want.data(), 32) == 0;
  OPENSSL_cleanse(got, sizeof(got));
  return ok;
}

// strnlen stops at 17 bytes, so any PIN longer than 16 bytes reads as 17 and fails without
// scanning further.
bool PinLengthOk(const char* pin) {
  const size_t n = strnlen(pin, 17);
  return n >= 6 && n <= 16;
}

bool LoadContainerType(const std::string& dir, ContainerType* out) {
  std::string text;
  if (!ReadStoreText(dir + "/" + kContainerFile, &text)) return false;
  const auto ini = ParseIni(text);
  const auto it = ini.find("type");
  if (it == ini.end()) return false;
  // Only these exact lowercase words are accepted.
  if (it->second == "sm2") *out = ContainerType::kSm2;
  else if (it->second == "rsa") *out = ContainerType::kRsa;
  else if (it->second == "empty") *out = ContainerType::kEmpty;
  else return false;
  return true;
}

bool SaveContainerType(const std::string& dir, ContainerType type) {
  // Any type other than kSm2 or kRsa is written as "empty".
  const char* name = type == ContainerType::kSm2 ? "sm2" : type == ContainerType::kRsa ? "rsa" : "empty";
  return WriteStoreText(dir + "/" + kContainerFile, std::string("type=") + name + "\n");
}

bool LoadFileObject(const std::string& path, FileObject* out) {
  Bytes raw;
  if (!ReadStoreFile(path, &raw)) return false;
  oesqx::ByteReader in(raw);
  const uint8_t* magic = nullptr;
  uint32_t version = 0;
  FileObject file;
  // Each header field must read fully, the magic must match and the version must be 1.
  if (!in.ReadBytes(sizeof(kFileMagic), &magic) || std::memcmp(magic, kFileMagic, sizeof(kFileMagic)) != 0 ||
      !in.ReadU32(&version) || version != kFileVersion || !in.ReadU32(&file.size) ||
      !in.ReadU32(&file.read_rights) || !in.ReadU32(&file.write_rights))
    return false;
  // The bytes after the header must be exactly size: a short file and one with trailing bytes are
  // both refused.
  if (file.size > kMaxFileSize || in.remaining() != file.size) return false;
  file.content.assign(in.cursor(), in.cursor() + in.remaining());
  *out = std::move(file);
  return true;
}

bool SaveFileObject(const std::string& path, const FileObject& file) {
  // Keeps the invariant that LoadFileObject checks, so nothing is saved that couldn't be loaded.
  if (file.content.size() != file.size || file.size > kMaxFileSize) return false;
  Bytes raw;
  raw.reserve(kFileHeader + file.content.size());
  oesqx::ByteWriter out(&raw);
  out.PutBytes(kFileMagic, sizeof(kFileMagic));
  out.PutU32(kFileVersion);
  out.PutU32(file.size);
  out.PutU32(file.read_rights);
  out.PutU32(file.write_rights);
  out.PutBytes(file.content.data(), file.content.size());
  return WriteStoreFile(path, raw);
}

// For each application folder, this adds the declared sizes of its files that load, plus
// kContainerCharge per container folder. Files that fail to load count 0. For example, files of
// 100 and 2000 bytes with 2 containers give 2100 + 8192 = 10292.
uint64_t UsedSpace(const std::string& device_dir) {
  uint64_t used = 0;
  for (const std::string& app : ListStore(device_dir, true)) {
    const std::string app_dir = device_dir + "/" + app;
    for (const std::string& name : ListStore(app_dir + "/" + kFilesDir, false)) {
      FileObject file;
      if (LoadFileObject(app_dir + "/" + kFilesDir + "/" + name, &file)) used += file.size;
    }
    used += uint64_t{kContainerCharge} * ListStore(app_dir + "/" + kContainersDir, true).size();
  }
  return used;
}

}  // namespace softkey
