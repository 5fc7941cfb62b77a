// Reading the electronic signature structure back, element by element, on
// the one DER reader. Each element must fit in its parent and the input.
#include "crypto/der.h"
#include "oes/signature.h"

namespace oesqx::oes {
namespace {

constexpr size_t kMaxTimeText = 31;
constexpr size_t kMaxDigestContent = 64;

ByteView ViewOf(const der::Reader& r) { return ByteView{r.data(), r.size()}; }

// The next element of the signed part, or of the outer content once the
// signed part is used up (version 4 puts certificate, algorithm and
// signature value after it).
der::Reader* Next(der::Reader* inner, der::Reader* outer) {
  return inner->empty() ? outer : inner;
}

}  // namespace

ReadStop ReadSignature(const uint8_t* data, size_t size, SignatureParts* parts) {
  *parts = SignatureParts{};
  der::Reader input(data, size);
  der::Header head;
  if (!input.PeekHeader(&head) || head.tag != der::kSequence) {
    return size > 0 && data[0] == der::kSequence ? ReadStop::kOuterLength : ReadStop::kOuterTag;
  }
  der::Reader outer;
  if (!input.Read(der::kSequence, &outer)) return ReadStop::kOuterLength;
  // Tag, 0x82 or 0x83, then two or three length bytes.
  parts->outer_long_form = head.header_size == 4 || head.header_size == 5;

  der::Reader inner;
  der::Reader signed_whole;
  if (!outer.empty() && outer.data()[0] == der::kSequence) {
    if (!outer.Read(der::kSequence, &inner, &signed_whole)) return ReadStop::kToBeSigned;
    parts->has_to_be_signed = true;
    parts->signed_range = ViewOf(signed_whole);
  } else {
    // No signed part of its own: the elements follow directly and the whole
    // structure is what was signed.
    inner = outer;
    outer = der::Reader();
    parts->signed_range = ByteView{data, head.header_size + head.length};
  }

  der::Reader field;
  if (!inner.Read(der::kInteger, &field) || field.empty()) return ReadStop::kVersion;
  parts->version = field.data()[0];

  der::Reader seal_whole;
  if (!inner.Read(der::kSequence, &field, &seal_whole)) return ReadStop::kSeal;
  parts->seal_is_v6 = field.size() >= 2 && field.data()[0] == 'L' && field.data()[1] == 'A';
  parts->seal = parts->seal_is_v6 ? ViewOf(field) : ViewOf(seal_whole);

  uint8_t tag = 0;
  if (!inner.ReadAny(&tag, &field) || (tag != der::kBitString && tag != der::kGeneralizedTime))
    return ReadStop::kTime;
  if (!field.empty() && field.data()[0] == 0) field.SkipBytes(1);
  if (field.empty() || field.size() > kMaxTimeText) return ReadStop::kTime;
  parts->sign_time.assign(reinterpret_cast<const char*>(field.data()), field.size());

  if (!inner.Read(der::kBitString, &field) || field.size() > kMaxDigestContent)
    return ReadStop::kDigest;
  parts->digest_bits = ViewOf(field);
  if (field.size() == 33 || field.size() == 21) field.SkipBytes(1);
  parts->digest = ViewOf(field);

  if (!inner.Read(der::kIa5String, &field)) return ReadStop::kProperty;
  parts->property = ViewOf(field);

  der::Reader ext_whole;
  if (parts->version == 4 && inner.Read(der::kContext0, nullptr, &ext_whole)) {
    parts->extensions = ViewOf(ext_whole);
  }

  if (!Next(&inner, &outer)->Read(der::kOctetString, &field)) return ReadStop::kCertificate;
  parts->certificate = ViewOf(field);
  if (!Next(&inner, &outer)->Read(der::kOid, &field)) return ReadStop::kAlgorithm;
  parts->algorithm = ViewOf(field);
  if (!Next(&inner, &outer)->Read(der::kBitString, &field) || field.empty())
    return ReadStop::kSignatureValue;
  field.SkipBytes(1);
  parts->signature = ViewOf(field);
  return ReadStop::kOk;
}

}  // namespace oesqx::oes
