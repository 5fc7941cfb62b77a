// SKF: finding a key and its signing certificate over every loaded driver,
// device, application and container, and reopening the one in use.
#include <cstring>
#include <string>
#include <vector>

#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

// Where a container with an accepted certificate was found. The names are copied into strings so
// they outlive the list buffers they were split from.
struct Place {
  std::string dev, app, con;
};

// A name that does not fit the fixed name globals could not be opened
// again later, so it is not used at all.
bool Fits(const std::string& name) { return name.size() < sizeof(g_cSKFApp); }

// The device serial as text, bounded by the field's size. Comparing it with g_cSKFCertID is how a
// device is recognised as the one in use.
std::string Serial(const DEVINFO& info) {
  return keys::TextField(info.SerialNumber, sizeof(info.SerialNumber));
}

// False when the driver cannot report device info on the handle, so a device that no longer
// answers counts as a different one.
bool SameDevice(const SKFFUNC* f, DEVHANDLE dev) {
  DEVINFO info;
  std::memset(&info, 0, sizeof(info));
  return f->SKF_GetDevInfo != nullptr && f->SKF_GetDevInfo(dev, &info) == SAR_OK &&
         Serial(info) == g_cSKFCertID;
}

// Device, application and container handles opened by one step; whatever
// is still held when the step ends is closed.
struct Handles {
  // The destructor calls through f, so the function table must outlive the Handles.
  const SKFFUNC* f;
  DEVHANDLE dev = nullptr;
  HAPPLICATION app = nullptr;
  HCONTAINER con = nullptr;
  explicit Handles(const SKFFUNC* fn) : f(fn) {}
  // Handles are closed in reverse of the order they were opened. Members left null, by a failed
  // step or by Keep, are skipped.
  ~Handles() {
    if (con != nullptr && f->SKF_CloseContainer != nullptr) f->SKF_CloseContainer(con);
    if (app != nullptr && f->SKF_CloseApplication != nullptr) f->SKF_CloseApplication(app);
    if (dev != nullptr && f->SKF_DisConnectDev != nullptr) f->SKF_DisConnectDev(dev);
  }
  // Opens all three; false (with the failing step's log) when one fails.
  bool Open(const char* dev_name, const char* app_name, const char* con_name, DEVINFO* info) {
    // Resetting dev on failure means the destructor only disconnects a handle the driver reported
    // as connected.
    if (f->SKF_ConnectDev == nullptr || f->SKF_ConnectDev(dev_name, &dev) != SAR_OK) {
      dev = nullptr;
      dbg::Str("Reconnect Drv2 Err");
      return false;
    }
    // Zeroed first so that fields the driver leaves unfilled read as empty rather than stale.
    std::memset(info, 0, sizeof(*info));
    if (f->SKF_GetDevInfo == nullptr || f->SKF_GetDevInfo(dev, info) != SAR_OK) {
      dbg::Str("Re SKF_GetDevInfo Err");
      return false;
    }
    if (f->SKF_OpenApplication(dev, app_name, &app) != SAR_OK) {
      app = nullptr;
      return false;
    }
    // On any failure the handles already opened stay in the members, and the destructor closes
    // them.
    if (f->SKF_OpenContainer == nullptr || f->SKF_OpenContainer(app, con_name, &con) != SAR_OK) {
      con = nullptr;
      return false;
    }
    return true;
  }
  // Hands the handles over to the session globals.
  void Keep() {
    g_hSKFCard = dev;
    g_hSKFApp = app;
    g_hSKFCon = con;
    // Nulling the members stops the destructor from closing what the globals now hold.
    dev = app = con = nullptr;
  }
};

// True when the session already points at the card whose serial is g_cSKFCertID. That is either
// the live handle answering with that serial, or the saved driver, application and container names
// reopening to it. A live handle on another device gives false without reopening, and the caller
// then frees the session.
bool ReuseSelected(const SKFFUNC* f) {
  if (g_hSKFCard != nullptr) {
    dbg::Str("InitSKFApp Has Pre");
    if (SameDevice(f, g_hSKFCard)) {
      dbg::Str("InitSKFApp Exist");
      return true;
    }
    dbg::Str("InitSKFApp Change");
    return false;
  }
  Handles h(f);
  DEVINFO info;
  // A serial mismatch returns here, and h's destructor closes all three handles.
  if (!h.Open(g_cSKFDrv, g_cSKFApp, g_cSKFContainer, &info) || Serial(info) != g_cSKFCertID)
    return false;
  h.Keep();
  dbg::Str("InitSKFApp Relink");
  return true;
}

// Reads a name list from a driver call with a buffer of `size` bytes.
template <typename Call>
bool ReadList(Call call, size_t size, std::vector<std::string>* names, ULONG* rv) {
  // Zero-filled so the list stays terminated even when the driver writes fewer bytes than it
  // reports.
  std::vector<char> buf(size, '\0');
  // On input this is the buffer capacity; on output it is the byte count the driver reports.
  ULONG len = static_cast<ULONG>(size);
  *rv = call(buf.data(), &len);
  // A length of 0 or 1 holds at most a terminator, so it counts as an empty list and a failure.
  if (*rv != SAR_OK || len <= 1) return false;
  *names = keys::SplitNameList(buf.data(), len < size ? len : size);
  return !names->empty();
}

// Certificate of one container accepted by the filters. *stop is set on an
// explicit match.
bool ContainerAccepted(const SKFFUNC* f, HAPPLICATION app, const std::string& con, bool* stop) {
  HCONTAINER hcon = nullptr;
  ULONG rv = f->SKF_OpenContainer != nullptr ? f->SKF_OpenContainer(app, con.c_str(), &hcon)
                                             : SAR_NOTSUPPORTYETERR;
  if (rv != SAR_OK) {
    dbg::LabelInt("SKF_OpenContainer E=", static_cast<long long>(rv));
    return false;
  }
  std::vector<uint8_t> cert(keys::kSkfCertSize);
  ULONG len = static_cast<ULONG>(cert.size());
  // TRUE asks for the signing certificate. The container is closed right after the export,
  // whatever its result.
  rv = f->SKF_ExportCertificate != nullptr ? f->SKF_ExportCertificate(hcon, TRUE, cert.data(), &len)
                                           : SAR_NOTSUPPORTYETERR;
  if (f->SKF_CloseContainer != nullptr) f->SKF_CloseContainer(hcon);
  keys::CertFields fields;
  if (rv != SAR_OK || len > cert.size() || !keys::ReadCertFields(cert.data(), len, &fields))
    return false;
  if (!keys::FilterAccepts(fields, stop)) return false;
  dbg::Str("InitSKFApp ReadOK");
  return true;
}

// Walks one driver's devices; returns the places whose certificates were
// accepted, in order. *stop is set on an explicit match.
std::vector<Place> SearchSlot(const SKFFUNC* f, bool* stop) {
  // The places are gathered in enumeration order: device, then application, then container.
  std::vector<Place> found;
  std::vector<std::string> devs;
  ULONG rv = 0;
  if (!ReadList([&](char* b, ULONG* l) { return f->SKF_EnumDev(TRUE, b, l); }, keys::kDevListSize,
                &devs, &rv)) {
    dbg::LabelInt("SKF_EnumDev Err=", static_cast<long long>(rv));
    return found;
  }
  for (const std::string& dev : devs) {
    if (!Fits(dev)) continue;
    // One Handles per device, so leaving the iteration, including by continue, disconnects it.
    Handles h(f);
    if (f->SKF_ConnectDev == nullptr || f->SKF_ConnectDev(dev.c_str(), &h.dev) != SAR_OK) {
      h.dev = nullptr;
      dbg::Str("Connect Drv Err");
      continue;
    }
    std::vector<std::string> apps;
    if (f->SKF_EnumApplication == nullptr ||
        !ReadList([&](char* b, ULONG* l) { return f->SKF_EnumApplication(h.dev, b, l); },
                  keys::kNameListSize, &apps, &rv)) {
      dbg::Str("InitSKFApp EnumApplication err");
      continue;
    }
    for (const std::string& app : apps) {
      if (!Fits(app)) continue;
      // h.app is reused for each application. It is closed and nulled below, so the next open does
      // not leak it and the destructor does not close it twice.
      if (f->SKF_OpenApplication(h.dev, app.c_str(), &h.app) != SAR_OK) {
        h.app = nullptr;
        dbg::Str("InitSKFApp OpenApplication err");
        continue;
      }
      std::vector<std::string> cons;
      // Preset so the log shows the unsupported code when SKF_EnumContainer is absent.
      rv = SAR_NOTSUPPORTYETERR;
      if (f->SKF_EnumContainer != nullptr &&
          ReadList([&](char* b, ULONG* l) { return f->SKF_EnumContainer(h.app, b, l); },
                   keys::kNameListSize, &cons, &rv)) {
        for (const std::string& con : cons) {
          if (!Fits(con) || !ContainerAccepted(f, h.app, con, stop)) continue;
          found.push_back({dev, app, con});
          // An explicit match ends the container loop. The checks below then leave the application
          // and device loops too, keeping the places found earlier.
          if (*stop) break;
        }
      } else {
        dbg::LabelInt("SKF_EnumContainer E=", static_cast<long long>(rv));
      }
      if (f->SKF_CloseApplication != nullptr) f->SKF_CloseApplication(h.app);
      h.app = nullptr;
      if (*stop) break;
    }
    if (*stop) break;
  }
  return found;
}

// Opens the chosen place as the session and caches its certificate.
int OpenChosen(int slot, const Place& place) {
  const SKFFUNC* f = &g_oSKFFunc[slot];
  Handles h(f);
  DEVINFO info;
  // A return of 1 tells InitSKFApp to try the next slot rather than fail.
  if (!h.Open(place.dev.c_str(), place.app.c_str(), place.con.c_str(), &info)) return 1;
  h.Keep();
  CopySetting(g_cSKFDrv, sizeof(g_cSKFDrv), place.dev.c_str());
  CopySetting(g_cSKFDev, sizeof(g_cSKFDev), place.dev.c_str());
  CopySetting(g_cSKFApp, sizeof(g_cSKFApp), place.app.c_str());
  CopySetting(g_cSKFContainer, sizeof(g_cSKFContainer), place.con.c_str());
  // The serial freshly read from this device becomes the identity that ReuseSelected checks on the
  // next call.
  CopySetting(g_cSKFCertID, sizeof(g_cSKFCertID), Serial(info).c_str());
  g_nSKFIndex = slot;

  ULONG len = static_cast<ULONG>(keys::kSkfCertSize);
  // The certificate is cached in g_bKeyCert, which SignSm2 later hashes into Z.
  const ULONG rv = f->SKF_ExportCertificate(g_hSKFCon, TRUE, g_bKeyCert, &len);
  if (rv != SAR_OK || len > keys::kSkfCertSize) {
    dbg::LabelInt("SKF_ExportCertificate E=", static_cast<long long>(rv));
    // The session is released, and -202 ends the search in InitSKFApp because it is not positive.
    FreeSKF(true);
    return -202;
  }
  g_nKeyCertLen = static_cast<int>(len);
  keys::CertFields fields;
  // RSA is assumed unless the parsed certificate has sm2_flag 2. An unparsable certificate stays
  // RSA.
  g_AlgKeyType = 0;
  if (keys::ReadCertFields(g_bKeyCert, len, &fields) && fields.sm2_flag == 2) {
    g_AlgKeyType = 1;
    dbg::Str("InitSKFCert SM2");
  }
  dbg::Str("InitSKFApp ok");
  return 0;
}

}  // namespace

extern "C" int InitSKFApp(void) {
  dbg::Str("InitSKFApp S");
  if (g_nSKFIndex >= 0) {
    const SKFFUNC* f = keys::CurrentSkf();
    if (f != nullptr && ReuseSelected(f)) return 0;
    // Reuse failed, so the old session is released before a fresh search.
    FreeSKF(true);
  }
  for (int slot = 0; slot < OESQX_SKF_SLOTS; ++slot) {
    const SKFFUNC* f = &g_oSKFFunc[slot];
    // Slots without a loaded library or the entries the search needs are skipped.
    if (f->hDll == nullptr || f->SKF_EnumDev == nullptr || f->SKF_OpenApplication == nullptr)
      continue;
    dbg::LabelInt("SKFDLL=", slot);
    bool stop = false;
    const std::vector<Place> found = SearchSlot(f, &stop);
    if (found.empty()) continue;
    // front() is the earliest accepted place in enumeration order.
    const int rc = OpenChosen(slot, found.front());
    // Success (0) or a negative error ends the call. A failed open (1) moves on to the next slot.
    if (rc <= 0) return rc;
  }
  dbg::Str("InitSKFApp no card");
  // Reached when no slot yields an accepted place that can be opened.
  return -200;
}
