// The seal a stamp is made with or carries: loaded, with its first seal
// record and (standard seals) its first standard seal object.
#ifndef OESQX_OES_STAMP_SEAL_H
#define OESQX_OES_STAMP_SEAL_H

#include <string>

#include "seal/seal_operator.h"
#include "seal/v7_seal.h"

namespace oesqx::oes {

struct StampSeal {
  CSealOperator op;
  SEAL_DATA_V6* record = nullptr;
  SES_SEAL_S* standard = nullptr;  // standard seals only

  // False when the data does not load or holds no seal record.
  bool Load(const unsigned char* data, int len);
  // Base64 of the maker's certificate of a standard seal; empty without one.
  std::string MakerCertBase64() const;
  // True when the standard seal lists holder certificates.
  bool HasCertList() const;
  // True when `cert` is one of the listed holder certificates.
  bool ListsCert(const unsigned char* cert, size_t len) const;
};


}  // namespace oesqx::oes

#endif
