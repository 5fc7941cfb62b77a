// Reading PKCS#11 attribute values without trusting the lengths a driver
// reports.
#include "keys/key_internal.h"

namespace oesqx::keys {

bool ReadAttribute(PKCS11FUNC* f, CK_OBJECT_HANDLE obj, CK_ATTRIBUTE_TYPE type, size_t max,
                   std::vector<uint8_t>* out, CK_RV* rv_out) {
  CK_ATTRIBUTE attr = {type, nullptr, 0};
  CK_RV rv = f->C_GetAttributeValue(f->hSession, obj, &attr, 1);
  if (rv_out != nullptr) *rv_out = rv;
  if (rv != CKR_OK || attr.ulValueLen == CK_UNAVAILABLE_INFORMATION || attr.ulValueLen > max)
    return false;
  const CK_ULONG room = attr.ulValueLen;
  out->assign(room, 0);
  attr.pValue = out->data();
  rv = f->C_GetAttributeValue(f->hSession, obj, &attr, 1);
  if (rv_out != nullptr) *rv_out = rv;
  // A value that grew between the two calls is not taken.
  if (rv != CKR_OK || attr.ulValueLen > room) return false;
  out->resize(attr.ulValueLen);
  return true;
}

}  // namespace oesqx::keys
