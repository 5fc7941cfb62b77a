// Callers link against the exported names with the argument lists of the
// interface tables: each declaration below is written from those tables,
// not taken from our headers, and must be the very type we export. A flag
// the tables call bool is a C bool (one byte), not an int.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "keys/keys.h"
#include "webseal/srv_seal_util.h"

namespace oesqx::test {
namespace {

// Key layer: the PKCS#11 functions take the driver slot, then release (bool).
using FreeSkfFn = void (*)(bool full_reset);
using PkcsInitCertFn = int (*)(PKCS11FUNC*, bool flag);
using CertIdPkcsFn = int (*)(PKCS11FUNC*, bool release, uint32_t* high, uint32_t* low);
using CertReadSealPkcsFn = int (*)(PKCS11FUNC*, bool release, void* reserved, unsigned char** out, uint32_t* len);
using CertReadTokenDataPkcsFn = int (*)(PKCS11FUNC*, bool release, const char* label, char* app,
                                        unsigned char** out, uint32_t* len);
using PkcsCertSignDataFn = int (*)(PKCS11FUNC*, bool release, const unsigned char* data, int len,
                                   unsigned char** sig, unsigned short* sig_len, int* type);
using PkcsCertDecDataFn = int (*)(PKCS11FUNC*, bool release, const unsigned char* cipher, int cipher_len,
                                  unsigned char* out, uint32_t* out_len);
// Server interface: text out, seal name, seal position, form data (Base64,
// may be null), x, y, user identifier, seal file path.
using CreateWebSealFn = int (*)(char* out, const char* seal_name, const char* seal_position, const char* form_data,
                                int x, int y, const char* user_id, const char* seal_file);

static_assert(std::is_same_v<decltype(&FreeSKF), FreeSkfFn>);
static_assert(std::is_same_v<decltype(&PKCSInitCert), PkcsInitCertFn>);
static_assert(std::is_same_v<decltype(&CertIDPKCS), CertIdPkcsFn>);
static_assert(std::is_same_v<decltype(&CertReadSealPKCS), CertReadSealPkcsFn>);
static_assert(std::is_same_v<decltype(&CertReadTokenDataPKCS), CertReadTokenDataPkcsFn>);
static_assert(std::is_same_v<decltype(&PKCSCertSignData), PkcsCertSignDataFn>);
static_assert(std::is_same_v<decltype(&PKCSCertDecData), PkcsCertDecDataFn>);
static_assert(std::is_same_v<decltype(&SrvSealUtil_createWebSeal), CreateWebSealFn>);

// Called through the table's declaration, the argument checks answer with
// the codes the tables give, before any key or file is touched.
TEST(InterfaceTable, CreateWebSealRefusesMissingArguments) {
  const CreateWebSealFn create = &SrvSealUtil_createWebSeal;
  std::string out(SRVSEAL_WEBSEAL_TEXT_SIZE, '\0');
  EXPECT_EQ(-1, create(nullptr, "n", "p", nullptr, 1, 2, "u", "/nonexistent.seal"));
  EXPECT_EQ(-1, create(out.data(), "", "p", nullptr, 1, 2, "u", "/nonexistent.seal"));
  EXPECT_EQ(-3, create(out.data(), "n", "p", nullptr, 1, 2, "u", "/nonexistent/seal"));
}

}  // namespace
}  // namespace oesqx::test
