// The software SKF driver's devices, applications and handles, through
// dlopen as the library reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "softskf_driver.h"

namespace oesqx::test {
namespace {

// Keeps the first size bytes, embedded NULs included, so a double-NUL-terminated name list
// compares as a whole.
std::string List(const char* buf, ULONG size) { return std::string(buf, size); }

TEST(SoftSkfDevice, EnumeratesDevicesInNameOrderWithoutUnpluggedOnes) {
  SoftKeyStore store;
  SkfDriver d;
  ULONG size = 0;
  // A null buffer only reports the size needed: an empty list is just its closing NUL, one byte.
  ASSERT_EQ(d.SKF_EnumDev(TRUE, nullptr, &size), SAR_OK);
  EXPECT_EQ(size, 1u) << "an empty store lists no device";

  auto b = SoftKeyStore::Sm2();
  b.device = "KeyB";
  store.Add(b);
  auto a = SoftKeyStore::Rsa();
  a.device = "KeyA";
  store.Add(a);

  ASSERT_EQ(d.SKF_EnumDev(TRUE, nullptr, &size), SAR_OK);
  // Names come in name order even though KeyB was added first. "KeyA\0KeyB\0\0" is 4+1+4+1+1 = 11
  // bytes.
  ASSERT_EQ(size, 11u);
  char small[10];
  ULONG small_size = sizeof(small);
  // A 10-byte buffer is refused, and the size is set to the 11 bytes needed.
  EXPECT_EQ(d.SKF_EnumDev(TRUE, small, &small_size), SAR_BUFFER_TOO_SMALL);
  EXPECT_EQ(small_size, 11u);
  char buf[64];
  size = sizeof(buf);
  ASSERT_EQ(d.SKF_EnumDev(TRUE, buf, &size), SAR_OK);
  EXPECT_EQ(List(buf, size), std::string("KeyA\0KeyB\0\0", 11));

  // With KeyA unplugged, the present-only list (TRUE) shrinks to "KeyB\0\0", 6 bytes, while FALSE
  // still lists both known devices.
  store.SetPlugged("KeyA", false);
  ASSERT_TRUE(softkey::MakeStoreDir(store.dir() + "/Stray"));  // no device record: never listed
  size = sizeof(buf);
  ASSERT_EQ(d.SKF_EnumDev(TRUE, buf, &size), SAR_OK);
  EXPECT_EQ(List(buf, size), std::string("KeyB\0\0", 6));
  size = sizeof(buf);
  ASSERT_EQ(d.SKF_EnumDev(FALSE, buf, &size), SAR_OK);
  EXPECT_EQ(List(buf, size), std::string("KeyA\0KeyB\0\0", 11)) << "all known devices";

  DEVHANDLE dev = nullptr;
  EXPECT_EQ(d.SKF_ConnectDev("KeyA", &dev), SAR_DEVICE_REMOVED);
  // Seeded with 9 so the test shows GetDevState wrote the state. It works by name even for an
  // unplugged device that cannot be connected.
  ULONG state = 9;
  ASSERT_EQ(d.SKF_GetDevState("KeyA", &state), SAR_OK);
  EXPECT_EQ(state, DEV_ABSENT_STATE);
  ASSERT_EQ(d.SKF_GetDevState("KeyB", &state), SAR_OK);
  EXPECT_EQ(state, DEV_PRESENT_STATE);

  // A device unplugged while connected reports so.
  ASSERT_EQ(d.SKF_ConnectDev("KeyB", &dev), SAR_OK);
  // Unplugging after connecting keeps the handle: info is refused with SAR_DEVICE_REMOVED, yet
  // disconnecting still succeeds.
  store.SetPlugged("KeyB", false);
  DEVINFO info;
  EXPECT_EQ(d.SKF_GetDevInfo(dev, &info), SAR_DEVICE_REMOVED);
  EXPECT_EQ(d.SKF_DisConnectDev(dev), SAR_OK);
}

TEST(SoftSkfDevice, DevInfoCarriesTheStoredFieldsAndFreeSpace) {
  SoftKeyStore store;
  auto spec = SoftKeyStore::Sm2();
  spec.serial = "SN0123456789";
  store.Add(spec);
  SkfDriver d;
  SkfSession s(d);
  DEVINFO info;
  // Filling with 0xAA means the string checks below pass only if the driver writes each
  // terminating NUL itself.
  std::memset(&info, 0xAA, sizeof(info));
  ASSERT_EQ(d.SKF_GetDevInfo(s.dev, &info), SAR_OK);
  EXPECT_STREQ(info.SerialNumber, "SN0123456789");
  EXPECT_STREQ(info.Label, "SoftKey0");
  EXPECT_STREQ(info.Manufacturer, "oesqx");
  EXPECT_EQ(BYTE{info.Version.major}, 1);
  // DEVINFO is packed: fields are copied out before the comparisons bind them.
  EXPECT_EQ(ULONG{info.TotalSpace}, 1u << 20);
  // Total space is 1 << 20 = 1048576 bytes, and the single container QXSign costs kContainerCharge
  // of it.
  EXPECT_EQ(ULONG{info.FreeSpace}, (1u << 20) - softkey::kContainerCharge);
  EXPECT_NE(info.AlgAsymCap & SGD_SM2_1, 0u);

  ASSERT_EQ(s.Login(), SAR_OK);
  ASSERT_EQ(d.SKF_CreateFile(s.app(), "QXSeal", 30000, SECURE_ANYONE_ACCOUNT, SECURE_USER_ACCOUNT), SAR_OK);
  ASSERT_EQ(d.SKF_GetDevInfo(s.dev, &info), SAR_OK);
  // The 30000-byte file, created after a login, takes exactly its declared size from the free
  // space.
  EXPECT_EQ(ULONG{info.FreeSpace}, (1u << 20) - softkey::kContainerCharge - 30000);
}

TEST(SoftSkfDevice, ListsApplicationsAndContainersAndTheirTypes) {
  SoftKeyStore store;
  store.Add(SoftKeyStore::Sm2());
  auto rsa = SoftKeyStore::Rsa();
  // The RSA key becomes a second container in the same default application, while the second SM2
  // key gets its own application, Second.
  rsa.container = "RsaSign";
  store.Add(rsa);
  auto other = SoftKeyStore::Sm2("Other");
  other.application = "Second";
  store.Add(other);

  SkfDriver d;
  SkfSession s(d);
  char buf[128];
  ULONG size = sizeof(buf);
  ASSERT_EQ(d.SKF_EnumApplication(s.dev, buf, &size), SAR_OK);
  // "QXSeal\0Second\0\0" is 6+1+6+1+1 = 15 bytes, and "QXSign\0RsaSign\0\0" below is 6+1+7+1+1 =
  // 16.
  EXPECT_EQ(List(buf, size), std::string("QXSeal\0Second\0\0", 15));
  size = sizeof(buf);
  ASSERT_EQ(d.SKF_EnumContainer(s.app(), buf, &size), SAR_OK);
  EXPECT_EQ(List(buf, size), std::string("QXSign\0RsaSign\0\0", 16));

  const struct {
    const char* container;
    ULONG type;
  } cases[] = {{"QXSign", CONTAINER_TYPE_ECC}, {"RsaSign", CONTAINER_TYPE_RSA}};
  for (const auto& c : cases) {
    HCONTAINER con = nullptr;
    ASSERT_EQ(d.SKF_OpenContainer(s.app(), c.container, &con), SAR_OK);
    ULONG type = 0;
    EXPECT_EQ(d.SKF_GetContainerType(con, &type), SAR_OK);
    EXPECT_EQ(type, c.type) << c.container;
    ULONG cert_len = 0;
    // A two-step export: a null buffer reports the length, one byte less is refused, and the exact
    // length succeeds.
    ASSERT_EQ(d.SKF_ExportCertificate(con, TRUE, nullptr, &cert_len), SAR_OK);
    std::vector<BYTE> cert(cert_len);
    ULONG short_len = cert_len - 1;
    EXPECT_EQ(d.SKF_ExportCertificate(con, TRUE, cert.data(), &short_len), SAR_BUFFER_TOO_SMALL);
    ASSERT_EQ(d.SKF_ExportCertificate(con, TRUE, cert.data(), &cert_len), SAR_OK);
    // Picks the spec whose stored certificate this container must export.
    auto spec = c.type == CONTAINER_TYPE_ECC ? SoftKeyStore::Sm2() : rsa;
    EXPECT_EQ(Bytes(cert.begin(), cert.end()), store.Cert(spec));
    // TRUE asks for the signing certificate and FALSE for the exchange one, which these keys lack.
    EXPECT_EQ(d.SKF_ExportCertificate(con, FALSE, cert.data(), &cert_len), SAR_CERTNOTFOUNTERR)
        << "no exchange certificate";
    EXPECT_EQ(d.SKF_CloseContainer(con), SAR_OK);
  }
}

TEST(SoftSkfDevice, RefusesBadNamesAndForeignHandles) {
  SoftKeyStore store;
  store.Add(SoftKeyStore::Sm2());
  SkfDriver d;
  // Path tricks, a name starting with a dot, a name not in the store and a 34-character name must
  // all fail to connect.
  for (const char* name : {"", "../SoftKey0", ".SoftKey0", "a/b", "NoSuchKey", "0123456789012345678901234567890123"}) {
    DEVHANDLE dev = nullptr;
    EXPECT_NE(d.SKF_ConnectDev(name, &dev), SAR_OK) << name;
  }
  SkfSession s(d);
  HAPPLICATION app = nullptr;
  EXPECT_EQ(d.SKF_OpenApplication(s.dev, "../QXSeal", &app), SAR_APPLICATION_NAME_INVALID);
  EXPECT_EQ(d.SKF_OpenApplication(s.dev, "Missing", &app), SAR_APPLICATION_NOT_EXISTS);
  HCONTAINER con = nullptr;
  EXPECT_NE(d.SKF_OpenContainer(s.app(), "Missing", &con), SAR_OK);

  // The address of a local int is a pointer the driver never handed out.
  int not_a_handle = 0;
  DEVINFO info;
  ULONG n = 0;
  // A handle of the wrong kind, or no handle at all, is refused.
  EXPECT_EQ(d.SKF_GetDevInfo(s.app(), &info), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_GetDevInfo(&not_a_handle, &info), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_EnumContainer(s.dev, nullptr, &n), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_VerifyPIN(nullptr, USER_TYPE, "123456", &n), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_CloseContainer(s.app()), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_CloseApplication(s.dev), SAR_INVALIDHANDLEERR);
  EXPECT_EQ(d.SKF_DisConnectDev(&not_a_handle), SAR_INVALIDHANDLEERR);
}

TEST(SoftSkfDevice, CountsOpenHandlesByKind) {
  SoftKeyStore store;
  store.Add(SoftKeyStore::Sm2());
  SkfDriver d;
  // OpenHandles is resolved apart from the interface functions, and dlsym leaves it null if the
  // library lacks it.
  ASSERT_NE(d.OpenHandles, nullptr);
  // Kind 0 is the total. Taking it first keeps the test independent of handles left open elsewhere
  // in the process.
  const ULONG before = d.OpenHandles(0);
  {
    SkfSession s(d);
    s.Open();
    // One device, one application and one container are open, and kinds 1, 2 and 3 each count one.
    EXPECT_EQ(d.OpenHandles(1), 1u);
    EXPECT_EQ(d.OpenHandles(2), 1u);
    EXPECT_EQ(d.OpenHandles(3), 1u);
    EXPECT_EQ(d.OpenHandles(0), before + 3);
    EXPECT_EQ(SoftKeyStore::OpenHandles(0), before + 3) << "the fixture sees the same driver";
    // Closing a device does not close what was opened on it.
    ASSERT_EQ(d.SKF_DisConnectDev(s.dev), SAR_OK);
    EXPECT_EQ(d.OpenHandles(0), before + 2);
    EXPECT_EQ(d.SKF_DisConnectDev(s.dev), SAR_INVALIDHANDLEERR) << "closed twice";
    DEVHANDLE dev = nullptr;
    // The new handle is handed to the session, whose destructor closes it along with the
    // application and container still open. That brings the total back to before.
    ASSERT_EQ(d.SKF_ConnectDev("SoftKey0", &dev), SAR_OK);
    s.dev = dev;
  }
  EXPECT_EQ(d.OpenHandles(0), before);
}

}  // namespace
}  // namespace oesqx::test
