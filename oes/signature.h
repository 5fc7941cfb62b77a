// The electronic signature structure: one builder (used by CertAddSeal with
// the key, and by tests and tools with any signer) and one reader (used by
// the stamp picture and by verification).
#ifndef OESQX_OES_SIGNATURE_H
#define OESQX_OES_SIGNATURE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace oesqx::oes {

// A byte range inside the caller's input.
struct ByteView {
  const uint8_t* data = nullptr;
  size_t size = 0;
  std::vector<uint8_t> Copy() const { return std::vector<uint8_t>(data, data + size); }
};

// Limits of what the builder writes so that the reader takes it back.
inline constexpr size_t kMaxDigest = 63;     // BIT STRING content stays within 64 bytes
inline constexpr size_t kMaxProperty = 127;  // longer properties are cut
inline constexpr size_t kMaxElement = 0xFFFFFF;  // three length bytes at most

// Signs `len` bytes; on success stores the signature and returns 0, any
// other result is handed back by BuildSignature unchanged.
using Signer = std::function<int(const uint8_t* data, size_t len, std::vector<uint8_t>* signature)>;

struct SignatureInput {
  const uint8_t* seal = nullptr;
  size_t seal_size = 0;
  const uint8_t* property = nullptr;
  size_t property_size = 0;
  const uint8_t* digest = nullptr;
  size_t digest_size = 0;
  const uint8_t* sign_time = nullptr;  // as the caller passed it
  int sign_time_size = 0;
  bool classified = false;  // adds the extension data to version-4 structures
  std::string classification, classified_time, classification_period;
  const uint8_t* certificate = nullptr;
  size_t certificate_size = 0;
  bool sm2 = true;  // signature algorithm identifier: SM2, else RSA
};

// The signing time text the builder writes for a caller's text (see the
// definition for the rule); the current UTC time when the text is not used.
std::string SigningTimeText(const uint8_t* text, int size);
// The current UTC time as "YYYYMMDDhhmmssZ".
std::string UtcTimeNow();

// Builds the structure and signs its to-be-signed part. Returns 0 with the
// DER bytes in *out, 8193 for arguments it cannot write (digest over 63
// bytes, sizes beyond three length bytes), 8201 when the seal data has no
// seal record or its seal element cannot be taken, or the signer's result.
int BuildSignature(const SignatureInput& in, const Signer& signer, std::vector<uint8_t>* out);

// How far reading got: the first element that could not be read, or kOk.
enum class ReadStop {
  kOk,
  kOuterTag,      // not a SEQUENCE
  kOuterLength,   // outer length form not accepted or runs past the input
  kToBeSigned,    // the to-be-signed SEQUENCE does not fit
  kVersion,
  kSeal,
  kTime,
  kDigest,
  kProperty,
  kCertificate,
  kAlgorithm,
  kSignatureValue,
};

// Every element of a structure. Views point into the input.
struct SignatureParts {
  bool outer_long_form = false;  // outer length written as 0x82 or 0x83
  bool has_to_be_signed = false;  // false: elements read directly from the outer content
  ByteView signed_range;  // the to-be-signed element with its header, or the whole structure
  int version = 0;
  ByteView seal;          // the seal data (V6 file content, or the whole standard seal element)
  bool seal_is_v6 = false;
  std::string sign_time;  // 1 to 31 characters
  ByteView digest;        // at most 64 bytes; 33 and 21 lose their first byte
  ByteView digest_bits;   // the digest BIT STRING's whole content, as written
  ByteView property;
  ByteView extensions;    // the whole 0xA0 element of version 4, when present
  ByteView certificate;
  ByteView algorithm;     // object identifier content
  ByteView signature;     // without the BIT STRING's first byte
};

// Reads the structure; fills *parts as far as it gets and says where it
// stopped. Lengths: short form or 0x81 to 0x83.
ReadStop ReadSignature(const uint8_t* data, size_t size, SignatureParts* parts);

}  // namespace oesqx::oes

#endif
