// The software SKF key's store: the records kept in its folders and where
// they live (see README.md for the layout).
#ifndef OESQX_TOOLS_SOFTSKF_STORE_H
#define OESQX_TOOLS_SOFTSKF_STORE_H

#include <cstdint>
#include <map>
#include <string>

#include "tools/softskf/store_io.h"

namespace softkey {

inline constexpr char kSkfRootVariable[] = "OESQX_SOFTKEY_DIR";
inline constexpr char kSkfFaultVariable[] = "OESQX_SOFTKEY_FAIL";

// A store folder: $<variable>, else $XDG_DATA_HOME/oesqx/<leaf>, else
// ~/.local/share/oesqx/<leaf>. Empty when none can be named.
std::string StoreRoot(const char* variable, const char* leaf);

// The software key's store folder (OESQX_SOFTKEY_DIR, leaf "softkey").
std::string SkfRoot();

// File names inside the store.
inline constexpr char kDeviceFile[] = "device.ini";
inline constexpr char kAppFile[] = "application.ini";
inline constexpr char kContainerFile[] = "container.ini";
inline constexpr char kUnpluggedFile[] = "unplugged";
inline constexpr char kSignCertFile[] = "sign_cert.der";
inline constexpr char kSignKeyFile[] = "sign_key.pem";
inline constexpr char kExchCertFile[] = "exch_cert.der";
inline constexpr char kFilesDir[] = "files";
inline constexpr char kContainersDir[] = "containers";

// "key=value" lines; later keys win, other lines are ignored.
std::map<std::string, std::string> ParseIni(const std::string& text);

struct DeviceInfo {
  std::string label, serial, manufacturer = "oesqx", issuer = "oesqx software key";
  uint8_t version[2] = {1, 0}, hw_version[2] = {1, 0}, firmware_version[2] = {1, 0};
  uint32_t total_space = 1u << 20;
};
bool LoadDevice(const std::string& dir, DeviceInfo* out);
bool SaveDevice(const std::string& dir, const DeviceInfo& info);

struct PinRecord {
  std::string hash;  // "salt:digest", both hex (PBKDF2-HMAC-SHA256)
  uint32_t max_retries = 6;
  uint32_t remaining = 6;
  bool is_default = true;
};
struct AppState {
  PinRecord user, admin;
};
bool LoadApp(const std::string& dir, AppState* out);
bool SaveApp(const std::string& dir, const AppState& state);
// PINs are taken as C strings so that no copy of them is left in memory.
std::string HashPin(const char* pin);
bool PinMatches(const PinRecord& record, const char* pin);
// PINs are 6 to 16 bytes.
bool PinLengthOk(const char* pin);

enum class ContainerType : uint32_t { kEmpty = 0, kRsa = 1, kSm2 = 2 };
bool LoadContainerType(const std::string& dir, ContainerType* out);
bool SaveContainerType(const std::string& dir, ContainerType type);

// A file of an application: its declared size, its rights and exactly
// `size` bytes of content (zeros where never written).
struct FileObject {
  uint32_t size = 0;
  uint32_t read_rights = 0;
  uint32_t write_rights = 0;
  Bytes content;
};
inline constexpr uint32_t kMaxFileSize = 4u << 20;
bool LoadFileObject(const std::string& path, FileObject* out);
bool SaveFileObject(const std::string& path, const FileObject& file);

// Space taken on a device: the declared sizes of all files plus a fixed
// charge per container, as a card would allocate them.
inline constexpr uint32_t kContainerCharge = 4096;
uint64_t UsedSpace(const std::string& device_dir);

}  // namespace softkey

#endif
