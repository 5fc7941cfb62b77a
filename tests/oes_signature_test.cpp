// The signature structure: built with OpenSSL keys of the test PKI, taken
// apart by `openssl asn1parse`, its signature checked by `openssl pkeyutl`,
// and read back by the one reader.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "keys/keys.h"
#include "oes/oes_api.h"
#include "oes/signature.h"
#include "oes/signature_api.h"
#include "key_test_support.h"
#include "oes_fixtures.h"
#include "softkey_fixture.h"


namespace oesqx::test {
namespace {

using oes::ReadStop;
using oes::SignatureParts;

// SealV6 builds the V6 seal once and keeps it in a function-local static. Every test therefore
// shares the same bytes at the same address, and tests compare against &SealV6() to tell which
// seal a case used.
const Bytes& SealV6() {
  static const Bytes b = V6Seal();
  return b;
}
// SealStd builds one standard seal per version on first request, with the SM2 leaf as maker and
// the RSA leaf as holder, and caches it in a map. Inserting into a std::map never moves existing
// entries, so the returned references stay valid and case tables can hold pointers to them.
const Bytes& SealStd(int version) {
  static std::map<int, Bytes> cache;
  auto it = cache.find(version);
  if (it == cache.end()) {
    StandardSealSpec s;
    s.version = version;
    s.maker = pki::PkiFile("sm2_leaf.der");
    s.holder = pki::PkiFile("rsa_leaf.der");
    it = cache.emplace(version, StandardSeal(s)).first;
  }
  return it->second;
}

// The digest is 32 bytes of 0xD1, so the digest read back can be compared byte for byte, and it
// stays under the 64-byte limit tested further down.
const Bytes kDigest = Bytes(32, 0xD1);
// A 15-character GeneralizedTime ending in Z, the one form SigningTimeText returns exactly as
// given.
const std::string kTime = "20240315083005Z";

// Input stores pointers into the caller's buffers and copies nothing, so seal and cert must
// outlive the returned struct. The property and time come from objects that live for the whole
// run.
oes::SignatureInput Input(const Bytes& seal, const Bytes& cert, bool sm2 = true) {
  oes::SignatureInput in;
  in.seal = seal.data();
  in.seal_size = seal.size();
  // The property is static so its pointer is still valid after Input returns.
  static const std::string property = "doc-42";
  in.property = reinterpret_cast<const uint8_t*>(property.data());
  in.property_size = property.size();
  in.digest = kDigest.data();
  in.digest_size = kDigest.size();
  in.sign_time = reinterpret_cast<const uint8_t*>(kTime.data());
  in.sign_time_size = static_cast<int>(kTime.size());
  in.certificate = cert.data();
  in.certificate_size = cert.size();
  in.sm2 = sm2;
  return in;
}

// A nonzero result is only a non-fatal expectation failure, so the caller still gets whatever out
// holds, possibly nothing, and the test carries on.
Bytes Build(const oes::SignatureInput& in, const oes::Signer& signer) {
  Bytes out;
  EXPECT_EQ(0, oes::BuildSignature(in, signer, &out));
  return out;
}

// Like Build, a stop other than kOk is recorded and the partly filled parts are still returned.
SignatureParts Read(const Bytes& b) {
  SignatureParts p;
  EXPECT_EQ(ReadStop::kOk, oes::ReadSignature(b.data(), b.size(), &p));
  return p;
}

// One line of `openssl asn1parse -i`: depth, header length, content length
// and the element's kind ("SEQUENCE", "BIT STRING", "cont [ 0 ]", ...).
struct Asn1Line {
  // header plus length is the element's full encoded size, as the outer-SEQUENCE check in
  // PeersParseAndVerify relies on.
  int depth = 0, header = 0, length = 0;
  std::string kind;
};

// Asn1Parse writes the DER to a temporary file, runs openssl asn1parse on it and keeps only the
// lines the pattern matches. Error text is dropped, so a parse failure shows up as the exit-code
// expectation plus a short vector.
std::vector<Asn1Line> Asn1Parse(const Bytes& der) {
  TempDir dir;
  WriteFile(dir.File("s.der"), der);
  const CommandRun run = RunShell("openssl asn1parse -inform DER -in '" + dir.File("s.der") + "'");
  EXPECT_EQ(0, run.exit_code) << run.out;
  std::vector<Asn1Line> lines;
  // Captures depth, header length, content length and the kind text, stopping before any value
  // after a colon. For example "    0:d=0  hl=4 l= 300 cons: SEQUENCE" gives depth 0, header 4,
  // length 300 and kind "SEQUENCE".
  const std::regex re(R"(^\s*\d+:d=(\d+)\s+hl=(\d+)\s+l=\s*(\d+)\s+(?:prim|cons):\s+(.*?)\s*(?::.*)?$)");
  std::istringstream in(run.out);
  std::string line;
  while (std::getline(in, line)) {
    // The fields come first; long value dumps would only deepen the
    // regex engine's recursion.
    if (line.size() > 160) line.resize(160);
    std::smatch m;
    if (std::regex_match(line, m, re)) {
      std::string kind = m[4];
      kind = kind.substr(0, kind.find("  "));  // drop "[HEX DUMP]" and the like
      lines.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), kind});
    }
  }
  return lines;
}

// The signature value verifies over the to-be-signed element with the
// certificate's key, checked by the OpenSSL command line.
void ExpectPkeyutlVerifies(const Bytes& structure, const std::string& cert_name, bool sm2) {
  // Uses the library's own reader to get the exact signed range and signature bytes. An SM2 value
  // is held raw and converted to DER before pkeyutl reads it.
  const SignatureParts p = Read(structure);
  TempDir dir;
  WriteFile(dir.File("tbs.bin"), p.signed_range.Copy());
  WriteFile(dir.File("sig.bin"), sm2 ? pki::RawToDer(p.signature.Copy()) : p.signature.Copy());
  // The certificate is converted to PEM first. pkeyutl then verifies with -rawin and hashes the
  // to-be-signed bytes itself: SM3 with the given distinguishing ID for SM2, SHA-1 otherwise.
  const std::string cmd = "openssl x509 -inform DER -in '" + pki::PkiDir() + "/" + cert_name +
                          ".der' -out '" + dir.File("c.pem") + "' && openssl pkeyutl -verify -certin -inkey '" +
                          dir.File("c.pem") + "' -rawin -in '" + dir.File("tbs.bin") + "' -sigfile '" +
                          dir.File("sig.bin") + "' " +
                          (sm2 ? "-digest sm3 -pkeyopt distid:1234567812345678" : "-digest sha1");
  const CommandRun run = RunShell(cmd);
  EXPECT_EQ(0, run.exit_code) << run.out;
  // Both the exit code and the success text are required, so a command that exits 0 without
  // verifying still fails the test.
  EXPECT_NE(std::string::npos, run.out.find("Signature Verified Successfully")) << run.out;
}

// Each case names a seal version, a key file stem in the PKI directory and the algorithm flag, and
// the case runs through build, external verification and read-back.
struct PeerCase {
  const char* name;
  int seal_version;  // 0: V6 seal
  const char* key;
  bool sm2;
};

TEST(OesSignature, PeersParseAndVerify) {
  const PeerCase cases[] = {
      {"V6 seal, SM2", 0, "sm2_leaf", true},
      {"version 4, SM2", 4, "sm2_leaf", true},
      {"version 4, RSA/SHA-1", 4, "rsa_leaf", false},
      {"version 2, RSA/SHA-1", 2, "rsa_leaf", false},
  };
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes cert = pki::PkiFile(std::string(c.key) + ".der");
    const Bytes& seal = c.seal_version == 0 ? SealV6() : SealStd(c.seal_version);
    ossl::PkeyPtr key = PkiKey(c.key);
    const Bytes built = Build(Input(seal, cert, c.sm2), OpenSslSigner(key.get(), c.sm2));
    ExpectPkeyutlVerifies(built, c.key, c.sm2);
    if (c.seal_version == 0) continue;  // a V6 file inside a SEQUENCE is not DER
    const std::vector<Asn1Line> lines = Asn1Parse(built);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ("SEQUENCE", lines[0].kind);
    // The outer header plus content length must equal the buffer size, so nothing trails the
    // structure.
    EXPECT_EQ(static_cast<size_t>(lines[0].header + lines[0].length), built.size());
    // Elements directly under the to-be-signed SEQUENCE (depth 2), then
    // those after it under the outer one (depth 1).
    std::vector<std::string> inner, outer;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].depth == 2) inner.push_back(lines[i].kind);
      if (lines[i].depth == 1) outer.push_back(lines[i].kind);
    }
    // Version 4 moves the certificate and algorithm out of the signed SEQUENCE to sit before the
    // signature, and uses GeneralizedTime. Version 2 keeps them signed and carries the time as a
    // BIT STRING.
    if (c.seal_version == 4) {
      EXPECT_EQ((std::vector<std::string>{"INTEGER", "SEQUENCE", "GENERALIZEDTIME", "BIT STRING",
                                          "IA5STRING"}),
                inner);
      EXPECT_EQ((std::vector<std::string>{"SEQUENCE", "OCTET STRING", "OBJECT", "BIT STRING"}), outer);
    } else {
      EXPECT_EQ((std::vector<std::string>{"INTEGER", "SEQUENCE", "BIT STRING", "BIT STRING",
                                          "IA5STRING", "OCTET STRING", "OBJECT"}),
                inner);
      EXPECT_EQ((std::vector<std::string>{"SEQUENCE", "BIT STRING"}), outer);
    }
    const SignatureParts p = Read(built);
    // The built structure's outer length must use the multi-byte form. WhereReadingStops shows
    // that the one-byte 0x81 form does not set this flag.
    EXPECT_TRUE(p.outer_long_form);
    EXPECT_EQ(Hex(cert), Hex(p.certificate.Copy()));
    EXPECT_EQ(kTime, p.sign_time);
    EXPECT_EQ(Hex(kDigest), Hex(p.digest.Copy()));
    // The algorithm field holds one fixed OID content for SM2 and another for RSA/SHA-1, chosen by
    // the input's sm2 flag.
    EXPECT_EQ(c.sm2 ? "2A811CCF55018375" : "2A864886F70D0101", Hex(p.algorithm.Copy()));
  }
}

TEST(OesSignature, LayoutFollowsTheSealVersion) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  // FixedSigner records the bytes it is handed, so the test can check that exactly the
  // to-be-signed element, header included, was signed.
  FixedSigner signer;
  struct Case {
    const char* name;
    const Bytes* seal;
    int version;
    uint8_t seal_tag;
    // The expected tags are 0x30 SEQUENCE, 0x04 OCTET STRING, 0x03 BIT STRING and 0x18
    // GeneralizedTime.
    uint8_t time_tag;
  } cases[] = {
      {"V6 seal: version 1, seal in a SEQUENCE", &SealV6(), 1, 0x30, 0x03},
      {"version 2: the seal element as it is", &SealStd(2), 2, 0x30, 0x03},
      {"version 3: seal, time and digest as OCTET STRINGs", &SealStd(3), 3, 0x04, 0x04},
      {"version 4: GeneralizedTime", &SealStd(4), 4, 0x30, 0x18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = Build(Input(*c.seal, cert), signer.Fn());
    der::Reader r(b), outer, tbs, tbs_whole, field;
    ASSERT_TRUE(r.Read(0x30, &outer));
    // tbs_whole receives the element with its tag and length, which must equal the signer's input
    // byte for byte.
    ASSERT_TRUE(outer.Read(0x30, &tbs, &tbs_whole));
    EXPECT_EQ(Hex(signer.signed_data), Hex(tbs_whole.data(), tbs_whole.size()));
    uint8_t tag;
    ASSERT_TRUE(tbs.Read(0x02, &field));
    // The version is a one-byte INTEGER: 1 for the V6 seal, and the seal's own version for
    // standard seals.
    EXPECT_EQ(Hex(field.data(), field.size()), Hex(Bytes{static_cast<uint8_t>(c.version)}));
    der::Reader seal_whole;
    // seal_whole keeps the header too. Versions 2 and 4 compare the standard seal with its tag and
    // length, version 3 compares only the OCTET STRING content, and version 1 checks the V6
    // content inside the SEQUENCE.
    ASSERT_TRUE(tbs.ReadAny(&tag, &field, &seal_whole));
    EXPECT_EQ(c.seal_tag, tag);
    if (c.version == 1) {
      EXPECT_EQ("4C414553", Hex(field.data(), 4));  // "LAES"
      EXPECT_EQ(SealV6().size(), field.size());
    } else if (c.version == 3) {
      EXPECT_EQ(Hex(*c.seal), Hex(field.data(), field.size()));
    } else {
      EXPECT_EQ(Hex(*c.seal), Hex(seal_whole.data(), seal_whole.size()));
    }
    ASSERT_TRUE(tbs.ReadAny(&tag, &field));
    EXPECT_EQ(c.time_tag, tag);
    // A BIT STRING content starts with the unused-bits byte 00, so "00" precedes the 15 time
    // characters. The other tags hold the text alone.
    const std::string time_bytes = c.time_tag == 0x03 ? "00" + Hex(ToBytes(kTime)) : Hex(ToBytes(kTime));
    EXPECT_EQ(time_bytes, Hex(field.data(), field.size()));
    ASSERT_TRUE(tbs.ReadAny(&tag, &field));
    // The digest is an OCTET STRING of 32 bytes in version 3. Otherwise it is a BIT STRING of 33
    // bytes: 00 followed by the 32 digest bytes.
    EXPECT_EQ(c.version == 3 ? 0x04 : 0x03, tag);
    EXPECT_EQ(c.version == 3 ? 32u : 33u, field.size());
    // 0x16 is the IA5String property, the last field both layouts share.
    ASSERT_TRUE(tbs.Read(0x16, &field));
    // Versions 1 to 3 sign certificate and algorithm; version 4 does not.
    EXPECT_EQ(c.version != 4, tbs.PeekTag(0x04));
    // In version 4 the certificate OCTET STRING follows instead in the outer SEQUENCE, after the
    // signed part.
    EXPECT_EQ(c.version == 4, outer.PeekTag(0x04));
  }
}

// The classification extensions: three SEQUENCEs of identifier, the bytes
// 01 01 01 and the value, in version-4 structures only.
TEST(OesSignature, ClassificationExtensions) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  FixedSigner signer;
  // Classification needs a version-4 seal, the only layout with an extensions field.
  oes::SignatureInput in = Input(SealStd(4), cert);
  in.classified = true;
  in.classification = "A";
  in.classified_time = "20240101";
  in.classification_period = "10";
  const Bytes built = Build(in, signer.Fn());
  const SignatureParts p = Read(built);
  ASSERT_GT(p.extensions.size, 0u);
  // The extensions come wrapped in context tag [0] (0xA0), then in a SEQUENCE holding one SEQUENCE
  // per item.
  der::Reader ext(p.extensions.data, p.extensions.size), list, seq, one, field;
  ASSERT_TRUE(ext.Read(0xA0, &seq));
  ASSERT_TRUE(seq.Read(0x30, &list));
  const char* oids[] = {"51811C0101", "51811C0102", "51811C0103"};
  const char* values[] = {"A", "20240101", "10"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(list.Read(0x30, &one)) << i;
    ASSERT_TRUE(one.Read(0x06, &field));
    EXPECT_EQ(oids[i], Hex(field.data(), field.size()));
    const uint8_t* raw = nullptr;
    // The middle element is taken as three raw bytes rather than a tagged read, so its exact
    // encoding is pinned.
    ASSERT_TRUE(one.ReadBytes(3, &raw));
    EXPECT_EQ("010101", Hex(raw, 3));
    ASSERT_TRUE(one.Read(0x04, &field));
    EXPECT_EQ(values[i], std::string(reinterpret_cast<const char*>(field.data()), field.size()));
    EXPECT_TRUE(one.empty());
  }
  EXPECT_TRUE(list.empty());

  // Versions 1 to 3 have no place for them; version 4 without them ends
  // the signed part after the property.
  for (const Bytes* seal : {&SealV6(), &SealStd(4)}) {
    oes::SignatureInput other = Input(*seal, cert);
    // The V6 case asks for classification but still gets none, while the version-4 case does not
    // ask. Both must read back with empty extensions.
    other.classified = seal == &SealV6();
    EXPECT_EQ(0u, Read(Build(other, signer.Fn())).extensions.size);
  }
}

TEST(OesSignature, SigningTimeText) {
  // Cases with kept set to null expect the input to be replaced by the current time.
  const struct {
    const char* name;
    std::string text;
    int size;  // passed length
    const char* kept;  // null: replaced by the current time
  } cases[] = {
      {"15 characters ending in Z", "20240315083005Z", 15, "20240315083005Z"},
      {"16 with the NUL counted", std::string("20240315083005Z\0", 16), 16, "20240315083005Z"},
      {"15 not ending in Z", "202403150830059", 15, nullptr},
      {"16 characters", "20240315083005Zx", 16, nullptr},
      {"2 to 14: as given", "2024031508", 10, "2024031508"},
      {"2 to 14: final NUL dropped", std::string("20240315\0", 9), 9, "20240315"},
      {"one byte", "2", 1, nullptr},
      {"leading NUL", std::string("\0" "2024", 5), 5, nullptr},
      {"no text", "", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = oes::SigningTimeText(
        c.size == 0 ? nullptr : reinterpret_cast<const uint8_t*>(c.text.data()), c.size);
    if (c.kept != nullptr) {
      EXPECT_EQ(c.kept, got);
    } else {
      // Only the shape is fixed: "20", twelve digits and Z, 15 characters in all, since the actual
      // time varies.
      EXPECT_TRUE(std::regex_match(got, std::regex(R"(20\d{12}Z)"))) << got;
    }
  }
}

TEST(OesSignature, PropertyCutDigestLimitAndBadSeals) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  FixedSigner signer;
  oes::SignatureInput in = Input(SealStd(4), cert);
  // 200 bytes exceeds the property limit that the read-back below shows.
  const std::string property(200, 'p');
  in.property = reinterpret_cast<const uint8_t*>(property.data());
  in.property_size = property.size();
  const Bytes digest63(63, 0xAB);
  in.digest = digest63.data();
  in.digest_size = digest63.size();
  const Bytes built = Build(in, signer.Fn());
  const SignatureParts p = Read(built);
  // The property is cut to its first 127 bytes, not rejected.
  EXPECT_EQ(127u, p.property.size);
  // 63 digest bytes plus the leading 00 make 64 content bytes, the largest accepted.
  EXPECT_EQ("00" + Hex(digest63), Hex(p.digest.Copy()));  // 64 content bytes, kept whole

  // out is pre-filled with three bytes, so the size check after the refusal shows the buffer was
  // left untouched.
  Bytes out{1, 2, 3};
  const Bytes digest64(64, 0xAB);
  in.digest = digest64.data();
  in.digest_size = digest64.size();
  // 64 digest bytes would make 65 content bytes and are refused as a parameter error.
  EXPECT_EQ(OES_ERR_PARAM, oes::BuildSignature(in, signer.Fn(), &out));
  EXPECT_EQ(3u, out.size());

  const Bytes junk = ToBytes("not a seal at all");
  EXPECT_EQ(OES_ERR_SEAL_FORMAT, oes::BuildSignature(Input(junk, cert), signer.Fn(), &out));
}

// Signature value: 03, the length of signature + 1 in its shortest form
// (83 01 00 00 for 65536), a zero byte.
TEST(OesSignature, SignatureValueLengthForms) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  const struct {
    size_t size;
    const char* head;
  } cases[] = {{64, "034100"}, {126, "037F00"}, {127, "03818000"}, {254, "0381FF00"},
               {255, "0382010000"}, {65535, "038301000000"}};
  for (const auto& c : cases) {
    FixedSigner signer;
    signer.size = c.size;
    const Bytes b = Build(Input(SealStd(4), cert), signer.Fn());
    // The signature value is the structure's last element, so its header sits right before the
    // final size bytes. Its byte count is half the hex length.
    const size_t head = std::string(c.head).size() / 2;
    ASSERT_GT(b.size(), c.size + head);
    EXPECT_EQ(c.head, Hex(b.data() + b.size() - c.size - head, head)) << c.size;
    // The size read back excludes the leading zero byte.
    EXPECT_EQ(c.size, Read(b).signature.size);
  }
}

TEST(OesSignature, SignerFailureIsPassedThrough) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  Bytes out;
  // A signer's negative result is returned as is by BuildSignature, and the output stays empty.
  const oes::Signer failing = [](const uint8_t*, size_t, std::vector<uint8_t>*) { return -209; };
  EXPECT_EQ(-209, oes::BuildSignature(Input(SealStd(4), cert), failing, &out));
  EXPECT_TRUE(out.empty());
}

// A packed seal file is embedded by its content, which the readers take.
TEST(OesSignature, PackedSealIsEmbeddedUnpacked) {
  const Bytes cert = pki::PkiFile("sm2_leaf.der");
  FixedSigner signer;
  // The packed file wraps the V6 seal with its size. The built structure must hold the unpacked
  // seal, flagged as V6.
  const Bytes packed = Pack(SealV6(), static_cast<uint32_t>(SealV6().size()));
  const Bytes built = Build(Input(packed, cert), signer.Fn());
  const SignatureParts p = Read(built);
  EXPECT_TRUE(p.seal_is_v6);
  EXPECT_EQ(Hex(SealV6()), Hex(p.seal.Copy()));
}

// Every prefix length from 0 to size-1 must stop short, so no truncated structure is read as
// complete.
TEST(OesSignatureReader, EveryPrefixStopsShort) {
  FixedSigner signer;
  const Bytes b = Build(Input(SealStd(4), pki::PkiFile("sm2_leaf.der")), signer.Fn());
  for (size_t n = 0; n < b.size(); ++n) {
    SignatureParts p;
    ASSERT_NE(ReadStop::kOk, oes::ReadSignature(b.data(), n, &p)) << n;
  }
}

// Each input ends just where one field fails. For example, "3005 020101" claims 5 content bytes
// but only 3 follow, so the outer length stops it.
TEST(OesSignatureReader, WhereReadingStops) {
  const struct {
    const char* name;
    const char* hex;
    ReadStop stop;
  } cases[] = {
      {"not a SEQUENCE", "3100", ReadStop::kOuterTag},
      {"0x84 length form", "308400000002 0201 01", ReadStop::kOuterLength},
      {"outer runs past the input", "3005 020101", ReadStop::kOuterLength},
      {"signed part runs past its parent", "3004 3010 0201", ReadStop::kToBeSigned},
      {"no version", "3004 3002 3000", ReadStop::kVersion},
      {"seal as OCTET STRING", "3009 3007 020103 0402 3000", ReadStop::kSeal},
      {"time of another tag", "300B 3009 020101 3000 0C02 3132", ReadStop::kTime},
      {"digest over 64 bytes", "304E 304C 020101 3000 0302 0031 0341" "00" "0000000000000000000000000000000000000000000000000000000000000000" "0000000000000000000000000000000000000000000000000000000000000000", ReadStop::kDigest},
      {"no property", "3010 300E 020101 3000 0302 0031 0303 00ABCD", ReadStop::kProperty},
      {"no certificate", "3012 3010 020101 3000 0302 0031 0301 00 1600 0600", ReadStop::kCertificate},
  };
  for (const auto& c : cases) {
    const Bytes b = Unhex(c.hex);
    SignatureParts p;
    EXPECT_EQ(c.stop, oes::ReadSignature(b.data(), b.size(), &p)) << c.name;
  }
  // Without a signed part of its own the elements follow directly and the
  // whole structure counts as signed.
  const Bytes flat = Unhex("3018 020101 3000 0302 0031 0301 00 1600 0401AA 0601 2A 0302 00BB");
  SignatureParts p;
  EXPECT_EQ(ReadStop::kOk, oes::ReadSignature(flat.data(), flat.size(), &p));
  EXPECT_FALSE(p.has_to_be_signed);
  EXPECT_FALSE(p.outer_long_form);
  Bytes one_byte_form = flat;  // the same in the 0x81 form: still not long
  // Inserting 0x81 turns the length 18 into 81 18, the same value in the one-byte long form.
  one_byte_form.insert(one_byte_form.begin() + 1, 0x81);
  SignatureParts q;
  EXPECT_EQ(ReadStop::kOk, oes::ReadSignature(one_byte_form.data(), one_byte_form.size(), &q));
  EXPECT_FALSE(q.outer_long_form);
  EXPECT_EQ(flat.size(), p.signed_range.size);
  EXPECT_EQ("BB", Hex(p.signature.Copy()));
  // The time BIT STRING 00 31 loses its unused-bits byte, leaving the text "1".
  EXPECT_EQ("1", p.sign_time);
}

// CertAddSealTest drives the C entry point through the global key certificate and key type.
// TearDown clears both so a certificate loaded here cannot reach later tests.
class CertAddSealTest : public ::testing::Test {
 protected:
  void TearDown() override {
    g_nKeyCertLen = 0;
    g_AlgKeyType = 0;
  }
  // Call passes a one-byte property "p" and nulls or zeros for the optional inputs, so only seal,
  // digest and output vary.
  static int Call(const Bytes& seal, const Bytes& digest, unsigned char** out, int* out_len) {
    return CertAddSeal(seal.data(), static_cast<int>(seal.size()),
                       reinterpret_cast<const unsigned char*>("p"), 1, digest.data(),
                       static_cast<int>(digest.size()), nullptr, 0, 0, nullptr, nullptr, nullptr,
                       out, out_len);
  }
  // LoadCertificate sets the global certificate and key type 1, so CertAddSeal sees a key in use
  // without any real key being opened.
  void LoadCertificate(const Bytes& cert) {
    std::memcpy(g_bKeyCert, cert.data(), cert.size());
    g_nKeyCertLen = static_cast<int>(cert.size());
    g_AlgKeyType = 1;
  }
};

TEST_F(CertAddSealTest, ArgumentsSealAndKeyFailures) {
  // out starts as a non-null value pointing at itself, so seeing nullptr afterwards shows the call
  // cleared it.
  unsigned char* out = reinterpret_cast<unsigned char*>(&out);
  int len = -1;
  // 64 digest bytes are refused as a parameter, as in the builder.
  EXPECT_EQ(OES_ERR_PARAM, Call(SealV6(), Bytes(64, 1), &out, &len));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(OES_ERR_PARAM, Call(Bytes(), kDigest, &out, &len));
  EXPECT_EQ(OES_ERR_PARAM, Call(SealV6(), kDigest, nullptr, &len));
  // The checks run in order: arguments, then key presence, then seal format, then signing.
  ResetKeys();  // no key in use
  EXPECT_EQ(OES_ERR_NO_KEY, Call(SealV6(), kDigest, &out, &len));
  LoadCertificate(pki::PkiFile("sm2_leaf.der"));
  EXPECT_EQ(OES_ERR_SEAL_FORMAT, Call(ToBytes("no seal here"), kDigest, &out, &len));
  EXPECT_EQ(-200, Call(SealV6(), kDigest, &out, &len));  // the key's signing result
  EXPECT_EQ(nullptr, out);
}

// With a key present, the structure comes back in a malloc'd buffer and
// carries the key's certificate.
TEST_F(CertAddSealTest, SignsWithTheKey) {
  SoftKeyStore key;
  // The software store gets one SM2 key, and opening it fills the global certificate that the
  // result is compared with.
  key.Add(SoftKeyStore::Sm2("Zhang San"));
  ASSERT_TRUE(OpenSoftKey());
  unsigned char* out = nullptr;
  int len = 0;
  ASSERT_EQ(0, Call(SealStd(4), kDigest, &out, &len));
  // The result is copied out before std::free, since the read-back below must not use freed
  // memory.
  const Bytes b(out, out + len);
  std::free(out);
  const SignatureParts p = Read(b);
  EXPECT_EQ(Hex(g_bKeyCert, static_cast<size_t>(g_nKeyCertLen)), Hex(p.certificate.Copy()));
  EXPECT_GT(p.signature.size, 0u);
  // The opened key is reset so it does not carry into later tests.
  ResetKeys();
}

}  // namespace
}  // namespace oesqx::test
