// Devices: each is a folder of the store holding its device record.
#include <openssl/rand.h>
#include <sys/stat.h>

#include <cstring>

#include "tools/softskf/driver.h"

namespace softskf {

// lstat does not follow links, so the device record must be a regular file itself, not a link to
// one.
bool Known(const std::string& dir) {
  struct stat st;
  return softkey::IsStoreDir(dir) && ::lstat((dir + "/" + softkey::kDeviceFile).c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

bool DevicePresent(const std::string& dir) {
  struct stat st;
  // Any entry named as the marker, of whatever file type, makes the device count as unplugged.
  return Known(dir) && ::lstat((dir + "/" + softkey::kUnpluggedFile).c_str(), &st) != 0;
}

// Zero-fills the field, then copies at most size - 1 bytes; for example, size 4 with "ABCDE" gives
// "ABC\0".
void PutField(char* field, size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

}  // namespace softskf

using namespace softskf;

extern "C" {

// Driver-specific query, not run through Guarded, so fault rules do not apply, though CountHandles
// still locks. Kinds above 3 give 0, and 0 (kAny) counts every open handle.
ULONG SoftSKF_OpenHandles(ULONG kind) {
  return kind > 3 ? 0 : CountHandles(static_cast<Kind>(kind));
}

ULONG SKF_EnumDev(BOOL bPresent, LPSTR szNameList, ULONG* pulSize) {
  return Guarded("SKF_EnumDev", [&]() -> ULONG {
    const std::string root = softkey::SkfRoot();
    std::vector<std::string> names;
    // bPresent false: unplugged devices too.
    for (const std::string& name : softkey::ListStore(root, true)) {
      const std::string dir = root + "/" + name;
      // With bPresent true, only plugged devices are listed.
      if (DevicePresent(dir) || (!bPresent && Known(dir))) names.push_back(name);
    }
    return PutNameList(names, szNameList, pulSize);
  });
}

ULONG SKF_ConnectDev(LPCSTR szName, DEVHANDLE* phDev) {
  return Guarded("SKF_ConnectDev", [&]() -> ULONG {
    if (szName == nullptr || phDev == nullptr) return SAR_INVALIDPARAMERR;
    if (!softkey::ValidName(szName)) return SAR_NAMELENERR;
    const std::string root = softkey::SkfRoot();
    const std::string dir = root + "/" + szName;
    // An empty root from SkfRoot means no device can be reached.
    if (root.empty() || !DevicePresent(dir)) return SAR_DEVICE_REMOVED;
    auto dev = std::make_unique<Device>();
    dev->name = szName;
    dev->dir = dir;
    *phDev = AddHandle(std::move(dev));
    return SAR_OK;
  });
}

ULONG SKF_DisConnectDev(DEVHANDLE hDev) {
  return Guarded("SKF_DisConnectDev", [&]() -> ULONG {
    return RemoveHandle(hDev, Kind::kDevice) ? SAR_OK : SAR_INVALIDHANDLEERR;
  });
}

// Always SAR_OK once both pointers are given; an invalid name or missing root reports the device
// as absent.
ULONG SKF_GetDevState(LPCSTR szDevName, ULONG* pulDevState) {
  return Guarded("SKF_GetDevState", [&]() -> ULONG {
    if (szDevName == nullptr || pulDevState == nullptr) return SAR_INVALIDPARAMERR;
    const std::string root = softkey::SkfRoot();
    *pulDevState = softkey::ValidName(szDevName) && !root.empty() && DevicePresent(root + "/" + szDevName)
                       ? DEV_PRESENT_STATE
                       : DEV_ABSENT_STATE;
    return SAR_OK;
  });
}

ULONG SKF_GetDevInfo(DEVHANDLE hDev, DEVINFO* pDevInfo) {
  return Guarded("SKF_GetDevInfo", [&]() -> ULONG {
    Device* dev = Find<Device>(hDev, Kind::kDevice);
    if (dev == nullptr) return SAR_INVALIDHANDLEERR;
    if (pDevInfo == nullptr) return SAR_INVALIDPARAMERR;
    if (!DevicePresent(dev->dir)) return SAR_DEVICE_REMOVED;
    softkey::DeviceInfo info;
    if (!softkey::LoadDevice(dev->dir, &info)) return SAR_FILEERR;
    DEVINFO out;
    std::memset(&out, 0, sizeof(out));
    out.Version = {info.version[0], info.version[1]};
    PutField(out.Manufacturer, sizeof(out.Manufacturer), info.manufacturer);
    PutField(out.Issuer, sizeof(out.Issuer), info.issuer);
    PutField(out.Label, sizeof(out.Label), info.label);
    PutField(out.SerialNumber, sizeof(out.SerialNumber), info.serial);
    out.HWVersion = {info.hw_version[0], info.hw_version[1]};
    out.FirmwareVersion = {info.firmware_version[0], info.firmware_version[1]};
    out.AlgSymCap = 0;  // no symmetric services
    // Capabilities are fixed here, not read from the device record.
    out.AlgAsymCap = SGD_RSA | SGD_SM2_1;
    out.AlgHashCap = SGD_SM3 | SGD_SHA1 | SGD_SHA256;
    out.DevAuthAlgId = 0;
    out.TotalSpace = info.total_space;
    const uint64_t used = softkey::UsedSpace(dev->dir);
    // Clamped so that using more than the recorded total gives 0 instead of wrapping; for example,
    // total 1000 and used 1200 give 0.
    out.FreeSpace = used >= info.total_space ? 0 : static_cast<ULONG>(info.total_space - used);
    out.MaxECCBufferSize = 1024;
    out.MaxBufferSize = 4096;
    *pDevInfo = out;
    return SAR_OK;
  });
}

ULONG SKF_GenRandom(DEVHANDLE hDev, BYTE* pbRandom, ULONG ulRandomLen) {
  return Guarded("SKF_GenRandom", [&]() -> ULONG {
    if (Find<Device>(hDev, Kind::kDevice) == nullptr) return SAR_INVALIDHANDLEERR;
    // The length is capped at 0x10000 bytes, well within the int range needed by RAND_bytes.
    if (pbRandom == nullptr || ulRandomLen > 0x10000) return SAR_INVALIDPARAMERR;
    return RAND_bytes(pbRandom, static_cast<int>(ulRandomLen)) == 1 ? SAR_OK : SAR_GENRANDERR;
  });
}

}  // extern "C"
