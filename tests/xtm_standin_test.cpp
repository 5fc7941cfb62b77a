// The XTM middleware stand-in through dlopen: session, certificate, data
// items, 96-byte signatures and their verification, failures on demand.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "keys/xtm_api.h"
#include "pki/pki_support.h"
#include "softkey_fixture.h"
#include "tools/xtm_standin/xtm_standin.h"

namespace oesqx::test {
namespace {

// This is the application name passed on every call. The second store in the signature test is
// made for the same name, so lookups there differ only by key.
constexpr char kApp[] = "RIDO_SEAL_ZIDAVIREZ";

struct Xtm {
  Xtm() {
    handle = ::dlopen(OESQX_XTM_STANDIN_LIB, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(::dlerror());
// Each function in XTM_API_FUNCTIONS is looked up by its own name and cast to its PFN_ type.
#define OESQX_RESOLVE(name, args) name = reinterpret_cast<PFN_##name>(::dlsym(handle, #name));
    XTM_API_FUNCTIONS(OESQX_RESOLVE)
#undef OESQX_RESOLVE
    IsInitialised = reinterpret_cast<PFN_XTMStandin_IsInitialised>(::dlsym(handle, "XTMStandin_IsInitialised"));
  }
  // Fini runs before dlclose, so the session ends while the library is still mapped. It runs even
  // after a test has already called Fini itself.
  ~Xtm() {
    XTMW_Fini();
    ::dlclose(handle);
  }
  void* handle;
// The same list declares the members, so they stay in step with the lookups in the constructor.
#define OESQX_MEMBER(name, args) PFN_##name name = nullptr;
  XTM_API_FUNCTIONS(OESQX_MEMBER)
#undef OESQX_MEMBER
  PFN_XTMStandin_IsInitialised IsInitialised = nullptr;
};

Bytes Sign(Xtm& x, const Bytes& data) {
  // The caller passes 128 as the room available, and the call sets it to the signature length.
  // Only that many bytes are returned.
  unsigned char sig[128] = {0};
  unsigned char extra[128];
  int sig_len = 128, extra_len = 128;
  EXPECT_EQ(x.XTMW_SignEx(kApp, XTM_HASH_ALG, XTM_SIGN_ALG, data.data(), static_cast<int>(data.size()), sig, &sig_len, extra,
                          &extra_len),
            XTM_OK);
  return Bytes(sig, sig + sig_len);
}

// The raw code is returned so that callers can compare it with XTM_OK or XTM_ERR_VERIFY.
int Verify(Xtm& x, const Bytes& cert, const Bytes& data, const Bytes& sig) {
  return x.XTMW_VerifyEx(kApp, XTM_HASH_ALG, XTM_SIGN_ALG, cert.data(), static_cast<int>(cert.size()), data.data(),
                         static_cast<int>(data.size()), sig.data(), static_cast<int>(sig.size()));
}

TEST(XtmStandin, SessionAndCertificate) {
  Xtm x;
  unsigned char buf[16384];
  int len = sizeof(buf);
  {
    // This applies only inside the block: Init against a directory that does not exist fails with
    // XTM_ERR_NO_STORE.
    ScopedEnv none("OESQX_XTM_DIR", "/nonexistent/xtm");
    EXPECT_EQ(x.XTMW_Init(), XTM_ERR_NO_STORE);
  }
  XtmStore store;
  // The store exists now, but reading before a successful Init gives XTM_ERR_NOT_INIT.
  EXPECT_EQ(x.XTMW_ReadCert_N(kApp, XTM_CERT_SIGN, buf, &len), XTM_ERR_NOT_INIT);
  ASSERT_EQ(x.XTMW_Init(), XTM_OK);
  EXPECT_EQ(x.IsInitialised(), 1);
  ASSERT_EQ(x.XTMW_ReadCert_N(kApp, XTM_CERT_SIGN, buf, &len), XTM_OK);
  EXPECT_EQ(Bytes(buf, buf + len), store.Cert());

  const int size = len;
  // The 0xEE fill shows whether a refused call wrote anything.
  std::memset(buf, 0xEE, sizeof(buf));
  // The buffer is one byte short, so the call reports the length it needs and leaves the buffer
  // alone.
  len = size - 1;
  EXPECT_EQ(x.XTMW_ReadCert_N(kApp, XTM_CERT_SIGN, buf, &len), XTM_ERR_BUFFER);
  EXPECT_EQ(len, size) << "the length needed";
  EXPECT_EQ(buf[0], 0xEE) << "nothing written to a short buffer";
  len = sizeof(buf);
  // A certificate type of 12 and a path-like application name are refused as bad parameters. An
  // unknown plain name is reported as not found.
  EXPECT_EQ(x.XTMW_ReadCert_N(kApp, 12, buf, &len), XTM_ERR_PARAM);
  EXPECT_EQ(x.XTMW_ReadCert_N("OtherApp", XTM_CERT_SIGN, buf, &len), XTM_ERR_NOT_FOUND);
  EXPECT_EQ(x.XTMW_ReadCert_N("../x", XTM_CERT_SIGN, buf, &len), XTM_ERR_PARAM);

  EXPECT_EQ(x.XTMW_Fini(), XTM_OK);
  EXPECT_EQ(x.IsInitialised(), 0);
}

TEST(XtmStandin, DataItemsRoundTripAndAFailedWriteKeepsTheOldItem) {
  XtmStore store;
  Xtm x;
  ASSERT_EQ(x.XTMW_Init(), XTM_OK);
  // The buffer is static, which keeps 64 KiB off the stack; it is large enough for the 40000-byte
  // item.
  static unsigned char buf[65536];
  int len = sizeof(buf);
  EXPECT_EQ(x.XTMW_ReadData_N(kApp, "QXSeal", buf, &len), XTM_ERR_NOT_FOUND);

  const Bytes seal(40000, 0x5A);
  ASSERT_EQ(x.XTMW_WriteData_N(kApp, "QXSeal", seal.data(), static_cast<int>(seal.size())), XTM_OK);
  len = sizeof(buf);
  ASSERT_EQ(x.XTMW_ReadData_N(kApp, "QXSeal", buf, &len), XTM_OK);
  EXPECT_EQ(Bytes(buf, buf + len), seal);
  // A 100-byte room is too short, and the call reports the item's full 40000 bytes.
  len = 100;
  EXPECT_EQ(x.XTMW_ReadData_N(kApp, "QXSeal", buf, &len), XTM_ERR_BUFFER);
  EXPECT_EQ(len, 40000);

  const Bytes other(10, 1);
  {
    // The first store write fails on demand. The item's file must still hold the earlier 40000
    // bytes afterwards.
    FailOnDemand fail("store_write=1", "OESQX_XTM_FAIL");
    EXPECT_EQ(x.XTMW_WriteData_N(kApp, "QXSeal", other.data(), 10), XTM_ERR_IO);
  }
  EXPECT_EQ(ReadFile(store.ItemPath("QXSeal")), seal);
  // A negative length and a name starting with a dot are both refused.
  EXPECT_EQ(x.XTMW_WriteData_N(kApp, "QXSeal", other.data(), -1), XTM_ERR_PARAM);
  EXPECT_EQ(x.XTMW_WriteData_N(kApp, ".hidden", other.data(), 10), XTM_ERR_PARAM);
}

TEST(XtmStandin, SignaturesAre96BytesAndVerifyOnlyForTheirDataAndKey) {
  XtmStore store;
  Xtm x;
  ASSERT_EQ(x.XTMW_Init(), XTM_OK);
  const Bytes data = ToBytes("data to stamp through the middleware");
  const Bytes sig = Sign(x, data);
  ASSERT_EQ(sig.size(), 96u);
  const Bytes cert = store.Cert();
  EXPECT_EQ(Verify(x, cert, data, sig), XTM_OK);

  // r and s are an SM2 signature OpenSSL accepts.
  EXPECT_TRUE(pki::Sm2VerifiesWithOpenSsl(cert, data, sig.data(), sig.data() + 32));

  Bytes flipped = sig;
  // This flips one bit at byte 10, which lies inside r.
  flipped[10] ^= 1;
  Bytes other_data = data;
  other_data.back() ^= 1;
  // A store made for the same application with another subject provides a certificate of another
  // key.
  XtmStore other_key("RIDO_SEAL_ZIDAVIREZ", "Somebody Else");
  const struct {
    const char* what;
    Bytes cert, data, sig;
  } bad[] = {
      {"changed data", cert, other_data, sig},
      {"changed signature", cert, data, flipped},
      {"64 bytes only", cert, data, Bytes(sig.begin(), sig.begin() + 64)},
      {"another key's certificate", other_key.Cert(), data, sig},
  };
  for (const auto& c : bad) EXPECT_EQ(Verify(x, c.cert, c.data, c.sig), XTM_ERR_VERIFY) << c.what;

  unsigned char out[128];
  // The room is 95 bytes, one short of a 96-byte signature; null extra pointers are accepted here.
  int out_len = 95;
  EXPECT_EQ(x.XTMW_SignEx(kApp, XTM_HASH_ALG, XTM_SIGN_ALG, data.data(), 3, out, &out_len, nullptr, nullptr), XTM_ERR_BUFFER);
  out_len = 128;
  // The hash and signing algorithm arguments are swapped, which gives XTM_ERR_ALG.
  EXPECT_EQ(x.XTMW_SignEx(kApp, XTM_SIGN_ALG, XTM_HASH_ALG, data.data(), 3, out, &out_len, nullptr, nullptr), XTM_ERR_ALG);
}

TEST(XtmStandin, FailsOnDemand) {
  XtmStore store;
  Xtm x;
  // As the expectations below show, the first Init fails with the default injected code, and
  // SignEx calls from the second on return 0x1234.
  FailOnDemand fail("XTMW_Init=1,XTMW_SignEx=2+:0x1234", "OESQX_XTM_FAIL");
  EXPECT_EQ(x.XTMW_Init(), XTM_ERR_INJECTED);
  EXPECT_EQ(x.XTMW_Init(), XTM_OK);
  const Bytes data = ToBytes("x");
  unsigned char out[128];
  int len = 128;
  EXPECT_EQ(x.XTMW_SignEx(kApp, XTM_HASH_ALG, XTM_SIGN_ALG, data.data(), 1, out, &len, nullptr, nullptr), XTM_OK);
  for (int i = 0; i < 2; ++i) {
    len = 128;
    EXPECT_EQ(x.XTMW_SignEx(kApp, XTM_HASH_ALG, XTM_SIGN_ALG, data.data(), 1, out, &len, nullptr, nullptr), 0x1234);
  }
}

}  // namespace
}  // namespace oesqx::test
