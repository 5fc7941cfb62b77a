// Containers: a folder per container with its type, signing certificate
// and private key.
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include <cstring>

#include "tools/softskf/driver.h"
#include "tools/softskf/keys.h"

using namespace softskf;

namespace softskf {

// The container holds the application's handle rather than a pointer, so a closed application
// gives null here instead of a dangling object.
Application* ContainerApp(const Container& con) {
  return Find<Application>(con.app, Kind::kApplication);
}

}  // namespace softskf

namespace {

// Needs the 65-byte uncompressed point 0x04||X||Y. Each 32-byte coordinate is copied right-aligned
// into its field, with the leading bytes left zero.
ULONG PutEccBlob(EVP_PKEY* key, BYTE* out, ULONG* size) {
  uint8_t pub[65];
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, pub, sizeof(pub), &len) != 1 ||
      len != 65 || pub[0] != 0x04)
    return SAR_FAIL;
  ECCPUBLICKEYBLOB blob;
  std::memset(&blob, 0, sizeof(blob));
  blob.BitLen = 256;
  std::memcpy(blob.XCoordinate + 32, pub + 1, 32);
  std::memcpy(blob.YCoordinate + 32, pub + 33, 32);
  const auto* p = reinterpret_cast<const uint8_t*>(&blob);
  // The structure's raw bytes, padding included, are what the caller receives.
  return PutBytes(softkey::Bytes(p, p + sizeof(blob)), out, size);
}

ULONG PutRsaBlob(EVP_PKEY* key, BYTE* out, ULONG* size) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) != 1 ||
      EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1) {
    // Frees n if the first call set it; BN_free accepts null.
    BN_free(n);
    return SAR_FAIL;
  }
  // From here both numbers are freed on every return.
  oesqx::ossl::BnPtr n_owner(n), e_owner(e);
  RSAPUBLICKEYBLOB blob;
  std::memset(&blob, 0, sizeof(blob));
  blob.AlgID = SGD_RSA;
  // The bit count of the modulus, e.g. 2048 for a 2048-bit key.
  blob.BitLen = static_cast<ULONG>(BN_num_bits(n));
  // BN_bn2binpad right-aligns each number and returns -1 when it does not fit its field.
  if (BN_bn2binpad(n, blob.Modulus, sizeof(blob.Modulus)) < 0 ||
      BN_bn2binpad(e, blob.PublicExponent, sizeof(blob.PublicExponent)) < 0)
    return SAR_MODULUSLENERR;
  const auto* p = reinterpret_cast<const uint8_t*>(&blob);
  return PutBytes(softkey::Bytes(p, p + sizeof(blob)), out, size);
}

}  // namespace

extern "C" {

ULONG SKF_EnumContainer(HAPPLICATION hApplication, LPSTR szContainerName, ULONG* pulSize) {
  return Guarded("SKF_EnumContainer", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    const std::string dir = app->dir + "/" + softkey::kContainersDir;
    std::vector<std::string> names;
    // Only folders whose container type loads are listed.
    for (const std::string& name : softkey::ListStore(dir, true)) {
      softkey::ContainerType type;
      if (softkey::LoadContainerType(dir + "/" + name, &type)) names.push_back(name);
    }
    return PutNameList(names, szContainerName, pulSize);
  });
}

ULONG SKF_OpenContainer(HAPPLICATION hApplication, LPCSTR szContainerName, HCONTAINER* phContainer) {
  return Guarded("SKF_OpenContainer", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    if (szContainerName == nullptr || phContainer == nullptr) return SAR_INVALIDPARAMERR;
    // An invalid name gives SAR_NAMELENERR, while a missing or unreadable container below gives
    // SAR_INVALIDPARAMERR.
    if (!softkey::ValidName(szContainerName)) return SAR_NAMELENERR;
    auto con = std::make_unique<Container>();
    con->dir = app->dir + "/" + softkey::kContainersDir + "/" + szContainerName;
    if (!softkey::IsStoreDir(con->dir) || !softkey::LoadContainerType(con->dir, &con->type))
      return SAR_INVALIDPARAMERR;
    con->name = szContainerName;
    // Login checks later look up this handle through ContainerApp.
    con->app = hApplication;
    *phContainer = AddHandle(std::move(con));
    return SAR_OK;
  });
}

ULONG SKF_CloseContainer(HCONTAINER hContainer) {
  return Guarded("SKF_CloseContainer", [&]() -> ULONG {
    return RemoveHandle(hContainer, Kind::kContainer) ? SAR_OK : SAR_INVALIDHANDLEERR;
  });
}

ULONG SKF_GetContainerType(HCONTAINER hContainer, ULONG* pulContainerType) {
  return Guarded("SKF_GetContainerType", [&]() -> ULONG {
    Container* con = Find<Container>(hContainer, Kind::kContainer);
    if (con == nullptr) return SAR_INVALIDHANDLEERR;
    if (pulContainerType == nullptr) return SAR_INVALIDPARAMERR;
    *pulContainerType = static_cast<ULONG>(con->type);
    return SAR_OK;
  });
}

// The property this key reports for a container is its type.
ULONG SKF_GetConProperty(HCONTAINER hContainer, ULONG* pulConProperty) {
  // Not guarded itself: the lock and fault counting come from SKF_GetContainerType, under that
  // name.
  return SKF_GetContainerType(hContainer, pulConProperty);
}

ULONG SKF_ExportCertificate(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbCert, ULONG* pulCertLen) {
  return Guarded("SKF_ExportCertificate", [&]() -> ULONG {
    Container* con = Find<Container>(hContainer, Kind::kContainer);
    if (con == nullptr) return SAR_INVALIDHANDLEERR;
    if (pulCertLen == nullptr) return SAR_INVALIDPARAMERR;
    softkey::Bytes der;
    // bSignFlag picks the signing certificate file, otherwise the exchange one; a missing file
    // gives SAR_CERTNOTFOUNTERR.
    if (!softkey::ReadStoreFile(con->dir + "/" + (bSignFlag ? softkey::kSignCertFile : softkey::kExchCertFile),
                                &der))
      return SAR_CERTNOTFOUNTERR;
    return PutBytes(der, pbCert, pulCertLen);
  });
}

ULONG SKF_ExportPublicKey(HCONTAINER hContainer, BOOL bSignFlag, BYTE* pbBlob, ULONG* pulBlobLen) {
  return Guarded("SKF_ExportPublicKey", [&]() -> ULONG {
    Container* con = Find<Container>(hContainer, Kind::kContainer);
    if (con == nullptr) return SAR_INVALIDHANDLEERR;
    if (pulBlobLen == nullptr) return SAR_INVALIDPARAMERR;
    if (!bSignFlag) return SAR_KEYNOTFOUNTERR;  // signing keys only
    // Loaded once and cached in the handle (see SignKey).
    EVP_PKEY* key = SignKey(con);
    if (key == nullptr) return SAR_KEYNOTFOUNTERR;
    // Any container type other than SM2 is exported as RSA.
    return con->type == softkey::ContainerType::kSm2 ? PutEccBlob(key, pbBlob, pulBlobLen)
                                                     : PutRsaBlob(key, pbBlob, pulBlobLen);
  });
}

}  // extern "C"
