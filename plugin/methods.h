// The bodies of the script methods, grouped by the file that holds them.
// The method table (method_table.cpp) has already checked the arguments
// against the entry's pattern and applied the origin gate when a body runs.
// C functions of the same name elsewhere are called with "::".
#ifndef OESQX_PLUGIN_METHODS_H
#define OESQX_PLUGIN_METHODS_H

#include "plugin/method_table.h"

namespace oesqx::plugin::script {

// Seals and their pictures (methods_seals.cpp).
MethodResult GetSealList(const MethodCall& call);
MethodResult GetSeal(const MethodCall& call);
MethodResult GetSealImage(const MethodCall& call);
MethodResult GetSignImage(const MethodCall& call);
MethodResult GetSealInfo(const MethodCall& call);

// Stamping and verification (methods_signing.cpp).
MethodResult AddSeal(const MethodCall& call);
MethodResult VerifySign(const MethodCall& call);

// Certificates (methods_certs.cpp).
MethodResult GetCardCert(const MethodCall& call);
MethodResult ParseCert(const MethodCall& call);
MethodResult CertVerifyRoot(const MethodCall& call);
MethodResult CertVerifyCRL(const MethodCall& call);

// Seals to a file or the key (methods_seal_export.cpp).
MethodResult DecodeSealToFile(const MethodCall& call);
MethodResult DecodeSealToCard(const MethodCall& call);

// Web seals (methods_webseals.cpp).
MethodResult CreateWebSeal(const MethodCall& call);
MethodResult OpenWebSeal(const MethodCall& call);
MethodResult GetNextWebSeal(const MethodCall& call);
MethodResult GetWebSealTagName(const MethodCall& call);
MethodResult GetWebSealTagPos(const MethodCall& call);
MethodResult GetWebSealInfo(const MethodCall& call);
MethodResult GetWebSealCert(const MethodCall& call);
MethodResult GetWebSealImg(const MethodCall& call);
MethodResult VerifyWebSeal(const MethodCall& call);
MethodResult FreeWebSealObj(const MethodCall& call);

// The key and the settings (methods_keys.cpp).
MethodResult GetKeyInfos(const MethodCall& call);
MethodResult UnblockKeyPIN(const MethodCall& call);
MethodResult ChangeKeyPIN(const MethodCall& call);
MethodResult SetValue(const MethodCall& call);

// Digests and data signatures (methods_data.cpp).
MethodResult DigestData(const MethodCall& call);
MethodResult VerifyDigest(const MethodCall& call);
MethodResult SignData(const MethodCall& call);
MethodResult VerifyData(const MethodCall& call);

// Base64 and files (methods_base64.cpp).
MethodResult DecodeBase64(const MethodCall& call);
MethodResult DecodeBase64ToFile(const MethodCall& call);
MethodResult EncodeBase64(const MethodCall& call);
MethodResult EncodeBase64FromFile(const MethodCall& call);

// The picture for a new seal (methods_picture.cpp).
MethodResult SelectImage(const MethodCall& call);
MethodResult GetPreviewImg(const MethodCall& call);

}  // namespace oesqx::plugin::script

#endif
