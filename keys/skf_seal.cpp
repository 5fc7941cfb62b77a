// The seal object on SKF keys: a file of the open application holding a
// 4-byte little-endian length and the data. Dispatch of seal reading by
// the kind of key in use.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "common/debuglog.h"
#include "keys/key_internal.h"

using namespace oesqx;

namespace {

constexpr char kSealName[] = "QXSeal";
constexpr size_t kHeader = 4;

// The stored length, or 0 when the header cannot be read or claims nothing
// or more than a seal object can hold.
int32_t ReadHeader(const SKFFUNC* f, const char* name, ULONG* rv_out) {
  uint8_t header[kHeader] = {};
  ULONG len = kHeader;
  const ULONG rv = f->SKF_ReadFile(g_hSKFApp, name, 0, kHeader, header, &len);
  if (rv_out != nullptr) *rv_out = rv;
  int32_t value = 0;
  if (rv != SAR_OK || len != kHeader || !ByteReader(header, kHeader).ReadI32(&value)) return 0;
  if (value <= 0 || static_cast<uint32_t>(value) > keys::kMaxSealObject) return 0;
  return value;
}

// The whole stored object (header and data) when it can be read.
bool ReadRaw(const SKFFUNC* f, const char* name, std::vector<uint8_t>* raw) {
  const int32_t value = ReadHeader(f, name, nullptr);
  if (value <= 0) return false;
  raw->clear();
  ByteWriter(raw).PutU32(static_cast<uint32_t>(value));
  raw->resize(kHeader + static_cast<size_t>(value), 0);
  ULONG len = static_cast<ULONG>(value);
  return f->SKF_ReadFile(g_hSKFApp, name, kHeader, len, raw->data() + kHeader, &len) == SAR_OK &&
         len == static_cast<ULONG>(value);
}

const SKFFUNC* OpenApp() {
  if (g_hSKFApp == nullptr) InitSKFApp();
  return g_hSKFApp != nullptr ? keys::CurrentSkf() : nullptr;
}

int FinishRead(int n, unsigned char** out, uint32_t* out_len) {
  if (out_len != nullptr) *out_len = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (n <= 0 && out != nullptr) {
    std::free(*out);
    *out = nullptr;
  }
  return n > 0 ? 0 : -211;
}

}  // namespace

extern "C" int SKFCertReadData(const char* name, unsigned char** out) {
  dbg::Str("SKFCertReadData S");
  const SKFFUNC* f = OpenApp();
  if (f == nullptr || f->SKF_ReadFile == nullptr || name == nullptr) {
    dbg::Str("SKFCertReadData E1");
    return 0;
  }
  ULONG rv = 0;
  const int32_t value = ReadHeader(f, name, &rv);
  if (value <= 0) {
    dbg::LabelInt("SKF_ReadFile, Err=", static_cast<long long>(rv));
    return 0;
  }
  if (out == nullptr) return value;
  auto* buf = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(value)));
  if (buf == nullptr) return 0;
  ULONG len = static_cast<ULONG>(value);
  rv = f->SKF_ReadFile(g_hSKFApp, name, kHeader, len, buf, &len);
  // A header claiming more than the object holds would hand out the rest of
  // the file as a shorter seal: the object is refused as a whole.
  if (rv != SAR_OK || len < static_cast<ULONG>(value)) {
    dbg::LabelInt("SKF_ReadFile2, Err=", static_cast<long long>(rv));
    std::free(buf);
    return 0;
  }
  len = static_cast<ULONG>(value);
  dbg::Str("SKFCertReadData OK");
  *out = buf;
  return static_cast<int>(len);
}

extern "C" int SKFCertWriteData(const char* name, uint32_t file_size, const unsigned char* data,
                                int len) {
  if (SKFLogin(nullptr) != 0) return 0;
  const SKFFUNC* f = keys::CurrentSkf();
  if (f == nullptr || f->SKF_CreateFile == nullptr || f->SKF_WriteFile == nullptr ||
      f->SKF_ReadFile == nullptr || name == nullptr || data == nullptr || len < 0 ||
      len > INT_MAX - static_cast<int>(kHeader))
    return 0;

  // What the object holds now, to put back if the new content cannot be
  // written: a failed overwrite must not cost the user the seals they had.
  std::vector<uint8_t> previous;
  const bool had_previous = ReadRaw(f, name, &previous);

  const ULONG created_rv =
      f->SKF_CreateFile(g_hSKFApp, name, file_size, SECURE_ANYONE_ACCOUNT, SECURE_USER_ACCOUNT);
  if (created_rv != SAR_OK && created_rv != SAR_FILE_ALREADY_EXIST) return 0;
  const bool created = created_rv == SAR_OK;

  std::vector<uint8_t> buf;
  buf.reserve(kHeader + static_cast<size_t>(len));
  ByteWriter out(&buf);
  out.PutU32(static_cast<uint32_t>(len));
  out.PutBytes(data, static_cast<size_t>(len));
  if (f->SKF_WriteFile(g_hSKFApp, name, 0, buf.data(), static_cast<ULONG>(buf.size())) == SAR_OK)
    return len;

  if (created) {
    if (f->SKF_DeleteFile != nullptr) f->SKF_DeleteFile(g_hSKFApp, name);
  } else if (had_previous) {
    f->SKF_WriteFile(g_hSKFApp, name, 0, previous.data(), static_cast<ULONG>(previous.size()));
  }
  return 0;
}

extern "C" int SKFCertDelData(const char* name) {
  if (SKFLogin(nullptr) != 0) {
    dbg::Str("SKFCertDelData login Err");
    return 0;
  }
  const SKFFUNC* f = keys::CurrentSkf();
  if (f == nullptr || f->SKF_DeleteFile == nullptr || name == nullptr) return 0;
  return f->SKF_DeleteFile(g_hSKFApp, name) == SAR_OK ? 1 : 0;
}

extern "C" int CertReadSealSKF(void* /*reserved*/, unsigned char** out, uint32_t* out_len) {
  if (out != nullptr) *out = nullptr;
  return FinishRead(SKFCertReadData(kSealName, out), out, out_len);
}

extern "C" int CertReadSealXTM(void* /*reserved*/, unsigned char** out, uint32_t* out_len) {
  if (out != nullptr) *out = nullptr;
  return FinishRead(XTMCertReadData(kSealName, out), out, out_len);
}

extern "C" int CertReadSeal(void* reserved, unsigned char** out, uint32_t* out_len) {
  dbg::Str("CertReadSeal S");
  switch (g_nCardType) {
    case OESQX_CARD_SKF: return CertReadSealSKF(reserved, out, out_len);
    case OESQX_CARD_PKCS: return CertReadSealPKCS(g_pCurrPKCSFunc, false, reserved, out, out_len);
    case OESQX_CARD_XTM: return CertReadSealXTM(reserved, out, out_len);
    default: return -200;
  }
}
