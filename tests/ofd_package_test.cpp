// The OFD package readers: member names and references that must stay
// inside the package, the bounds a hostile package meets (a ZIP bomb, too
// many members, XML with a document type or nested too deep), the check
// methods, and a document read back after a signature was added.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ofd/documents.h"
#include "ofd/limits.h"
#include "ofd/package_path.h"
#include "ofd/references.h"
#include "ofd/signature_list.h"
#include "ofd/signatures.h"
#include "ofd/stamp.h"
#include "ofd/xml.h"
#include "ofd_fixture.h"
#include "test_support.h"

namespace oesqx::test {
namespace {

// `from` is the member the reference appears in. A leading "/" resolves from the package root,
// anything else from the folder of `from`, and surrounding whitespace is trimmed. A reference is
// refused if it climbs above the root, uses a backslash, is empty, or names only the root.
TEST(OfdPaths, ReferencesResolveInsideThePackageOnly) {
  struct Case {
    const char* from;
    const char* ref;
    const char* name;  // null: refused
  };
  const Case cases[] = {
      {"Doc_0/Signs/Signatures.xml", "/Doc_0/Signs/Sign_0/Signature.xml", "Doc_0/Signs/Sign_0/Signature.xml"},
      {"Doc_0/Signs/Signatures.xml", "Sign_0/Signature.xml", "Doc_0/Signs/Sign_0/Signature.xml"},
      {"Doc_0/Signs/Sign_0/Signature.xml", "../../Pages/Page_0/Content.xml", "Doc_0/Pages/Page_0/Content.xml"},
      {"Doc_0/Signs/Sign_0/Signature.xml", "./SignedValue.dat", "Doc_0/Signs/Sign_0/SignedValue.dat"},
      {"", " \n Doc_0/Document.xml\n", "Doc_0/Document.xml"},
      {"Doc_0/Document.xml", "../../x", nullptr},
      {"", "../x", nullptr},
      {"", "/../x", nullptr},
      {"Doc_0/Document.xml", "Pages\\Page_0\\Content.xml", nullptr},
      {"Doc_0/Document.xml", "", nullptr},
      {"Doc_0/Document.xml", "/", nullptr},
  };
  for (const Case& c : cases) {
    std::string name;
    const bool ok = ofd::ResolveReference(c.from, c.ref, &name);
    EXPECT_EQ(ok, c.name != nullptr) << c.from << " + " << c.ref;
    // The resolved name is compared only when the reference was accepted.
    if (ok && c.name != nullptr) {
      EXPECT_EQ(name, c.name) << c.ref;
    }
  }
  // Member names are checked as they stand, with no resolution. A leading "/", "." or ".."
  // segments, empty segments, backslashes and the empty name are all refused.
  for (const char* bad : {"../x", "a/../../x", "/etc/passwd", "a/./b", "a//b", "a\\b", ""}) {
    EXPECT_FALSE(ofd::IsSafeMemberName(bad)) << bad;
  }
  // ".." is refused only as a whole segment, so "a..b" passes. A trailing slash, as a folder entry
  // has, is also allowed.
  for (const char* good : {"OFD.xml", "Doc_0/Res/", "Doc_0/Pages/Page_0/Content.xml", "a..b"}) {
    EXPECT_TRUE(ofd::IsSafeMemberName(good)) << good;
  }
}

TEST(OfdPackage, HostilePackagesAreRefusedNamingWhy) {
  // One byte over the per-member bound. Zeros deflate to almost nothing, so the refusal has to
  // come from the inflated size.
  const std::string zeros(ofd::kMaxMemberSize + 1, '\0');
  std::vector<std::pair<std::string, std::string>> crowd;
  // The <= gives kMaxMembers + 1 members, one more than allowed.
  for (size_t i = 0; i <= ofd::kMaxMembers; ++i) crowd.push_back({"f" + std::to_string(i), ""});
  // The whole's bound, met with members each within theirs (scaled down so
  // that the test does not deflate hundreds of megabytes).
  const ofd::PackageBounds small{100, 3u << 20, 4u << 20};
  // Each 3 MiB member fits the per-member bound of `small`, but together they exceed its 4 MiB
  // total. The error names b, the member that crosses the total.
  const std::string third(3u << 20, 'a');
  struct Case {
    const char* name;
    ofd::Bytes zip;
    const char* error;  // a part of the message
    // Left as {} in the cases that do not give their own bounds.
    ofd::PackageBounds bounds = {};
  };
  const Case cases[] = {
      {"not a ZIP", ToBytes("OFD.xml is not here"), "not a package"},
      {"empty", {}, "not a package: the file is empty"},
      {"truncated", [] { ofd::Bytes b = PackageBytes(SampleOfd()); b.resize(b.size() - 30); return b; }(), "not a package"},
      {"climbs out", RawZip({{"OFD.xml", "<a/>"}, {"../x", "evil"}}), "\"../x\": a name that leaves the package"},
      {"absolute", RawZip({{"/etc/cron.d/x", "evil"}}), "a name that leaves the package"},
      {"climbs inside a path", RawZip({{"Doc_0/../../x", "evil"}}), "leaves the package"},
      {"one member inflates too far", RawZip({{"bomb", zeros}}), "bomb: inflates beyond the bounds"},
      {"all members inflate too far", RawZip({{"a", third}, {"b", third}}), "b: inflates beyond the bounds", small},
      {"too many members", RawZip(crowd), "more than 10000 members"},
  };
  for (const Case& c : cases) {
    ofd::Package p;
    std::string error;
    EXPECT_FALSE(p.Read(c.zip.data(), c.zip.size(), &error, c.bounds)) << c.name;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    // A refused read must leave the Package empty, never partly filled.
    EXPECT_TRUE(p.members().empty()) << c.name;
  }
}

// Write followed by Read must keep every member's name, bytes and order.
TEST(OfdPackage, WrittenPackageReadsBackMemberForMember) {
  const ofd::Package sample = SampleOfd(3);
  const ofd::Bytes zip = PackageBytes(sample);
  ofd::Package back;
  std::string error;
  ASSERT_TRUE(back.Read(zip.data(), zip.size(), &error)) << error;
  ASSERT_EQ(back.members().size(), sample.members().size());
  for (size_t i = 0; i < sample.members().size(); ++i) {
    EXPECT_EQ(back.members()[i].name, sample.members()[i].name);
    EXPECT_EQ(back.members()[i].data, sample.members()[i].data);
  }
  std::vector<ofd::Document> docs;
  ASSERT_TRUE(ofd::ReadDocuments(back, &docs, &error)) << error;
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].root, "Doc_0/Document.xml");
  // Empty because SampleOfd's entry names no signature list.
  EXPECT_EQ(docs[0].signatures, "");
  ASSERT_EQ(docs[0].pages.size(), 3u);
  EXPECT_EQ(docs[0].pages[2].id, "12");
  EXPECT_EQ(docs[0].pages[2].content, "Doc_0/Pages/Page_2/Content.xml");
  // PageNumber maps a page ID to its 1-based position, so ID 11 is page 2, and returns 0 for an ID
  // the document lacks.
  EXPECT_EQ(ofd::PageNumber(docs[0], "11"), 2u);
  EXPECT_EQ(ofd::PageNumber(docs[0], "99"), 0u);
}

TEST(OfdXml, PartsWithEntitiesOrDeepNestingAreRefused) {
  std::string deep;
  // The loop runs kMaxXmlDepth + 1 times, so the result nests one level deeper than allowed.
  for (int i = 0; i <= ofd::kMaxXmlDepth; ++i) deep = "<a>" + deep + "</a>";
  struct Case {
    const char* name;
    std::string xml;
    const char* error;  // null: accepted
  };
  // Any DOCTYPE is refused, whether its entities are external or internal, so neither file reads
  // nor entity expansion can happen.
  const Case cases[] = {
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", "document type"},
      {"internal entities", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]><r>&b;</r>", "document type"},
      {"too deep", deep, "nests elements deeper"},
      {"not well-formed", "<r><a></r>", "not well-formed"},
      {"no root", "<?xml version=\"1.0\"?>", "not well-formed"},
      {"prefix of the producer's choice", "<x:Signatures xmlns:x=\"" + std::string(ofd::kOfdNamespace) + "\"/>", nullptr},
  };
  for (const Case& c : cases) {
    pugi::xml_document doc;
    std::string error;
    // ParseXml takes raw bytes, so the text's characters are passed as uint8_t.
    const bool ok = ofd::ParseXml("part.xml", reinterpret_cast<const uint8_t*>(c.xml.data()), c.xml.size(), &doc, &error);
    EXPECT_EQ(ok, c.error == nullptr) << c.name << ": " << error;
    if (c.error != nullptr) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

// CheckMethodOf accepts an OID or a name in either case. An empty attribute means MD5; any other
// text is kUnknown.
TEST(OfdReferences, CheckMethodsByIdentifierOrName) {
  struct Case {
    const char* text;
    ofd::CheckMethod method;
  };
  const Case cases[] = {
      {"1.2.156.10197.1.401", ofd::CheckMethod::kSm3}, {"SM3", ofd::CheckMethod::kSm3},
      {"sm3", ofd::CheckMethod::kSm3},                  {"1.3.14.3.2.26", ofd::CheckMethod::kSha1},
      {"SHA1", ofd::CheckMethod::kSha1},                {"MD5", ofd::CheckMethod::kMd5},
      {"", ofd::CheckMethod::kMd5},                     {"SHA512", ofd::CheckMethod::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(ofd::CheckMethodOf(c.text), c.method) << c.text;
  // The digest of "abc" is pinned to a known value, written as uppercase hex.
  EXPECT_EQ(Hex(ofd::FileDigest(ofd::CheckMethod::kSm3, ToBytes("abc"))),
            "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0");
  // kUnknown yields no digest at all, so it can never match a CheckValue.
  EXPECT_TRUE(ofd::FileDigest(ofd::CheckMethod::kUnknown, ToBytes("abc")).empty());
}

// The next ID is one above the highest number found in MaxSignId and the entry IDs, with or
// without the "s" prefix, written as "s" and three digits. Text with no number counts as nothing.
TEST(OfdSignatureList, NextIdIsAboveEveryIdGiven) {
  struct Case {
    const char* max;
    std::vector<std::string> ids;
    const char* next;
  };
  const Case cases[] = {
      {"", {}, "s001"},
      {"s002", {"s001", "s002"}, "s003"},
      {"s001", {"s001", "s007"}, "s008"},  // a list whose MaxSignId fell behind
      {"12", {"12"}, "s013"},
      {"junk", {"x"}, "s001"},
  };
  for (const Case& c : cases) {
    // Entries are added one by one so that each case can list any number of IDs.
    ofd::SignatureList list{c.max, {}};
    for (const std::string& id : c.ids) list.entries.push_back({id, "Seal", ""});
    EXPECT_EQ(ofd::NextSignId(list), c.next) << c.max;
  }
}

// A signature added by the writer covers every file there was (but the list,
// which each signature changes), names its page by ID, and leaves the files
// of an earlier signature as they were.
TEST(OfdStamp, SecondSignatureCoversTheFirstAndChangesNoneOfItsFiles) {
  ofd::Package p = SampleOfd(2);
  ofd::StampRequest req;
  req.place = {2, 20, 30, 40, 40};
  req.seal = ToBytes("seal bytes");
  req.provider_name = "oesqx";
  req.signature_method = "1.2.156.10197.1.501";
  req.sign_time = "20261213170000Z";
  ofd::Bytes signed_digest;
  // The signer records the digest it was asked to sign and returns text that names it, so the test
  // can tell what was signed and what was stored as SignedValue.dat.
  const ofd::DigestSigner sign = [&](const ofd::Bytes& digest, ofd::Bytes* value, std::string*) {
    signed_digest = digest;
    *value = ToBytes("structure over " + Hex(digest));
    return true;
  };
  std::string first, second, error;
  ASSERT_TRUE(ofd::AddSignature(&p, req, sign, &first, &error)) << error;
  EXPECT_EQ(first, "Doc_0/Signs/Sign_0/Signature.xml");
  // What gets signed is the SM3 digest of the Signature.xml just written.
  EXPECT_EQ(signed_digest, ofd::FileDigest(ofd::CheckMethod::kSm3, *p.Find(first)));
  // A snapshot taken before the second signature, to prove that the second changes none of these
  // files except the list.
  const ofd::Package after_first = p;
  req.place.page = 1;
  ASSERT_TRUE(ofd::AddSignature(&p, req, sign, &second, &error)) << error;
  EXPECT_EQ(second, "Doc_0/Signs/Sign_1/Signature.xml");
  for (const ofd::Member& m : after_first.members()) {
    if (m.name != "Doc_0/Signs/Signatures.xml") {
      EXPECT_EQ(*p.Find(m.name), m.data) << m.name;
    }
  }

  std::vector<ofd::DocumentSignatures> docs;
  ASSERT_TRUE(ofd::ReadSignatures(p, &docs, &error)) << error;
  ASSERT_EQ(docs[0].signatures.size(), 2u);
  const ofd::SignatureFacts& a = docs[0].signatures[0];
  const ofd::SignatureFacts& b = docs[0].signatures[1];
  EXPECT_EQ(a.entry.id, "s001");
  EXPECT_EQ(b.entry.id, "s002");
  EXPECT_EQ(a.page, 2u);
  EXPECT_EQ(b.page, 1u);
  EXPECT_EQ(a.xml.stamps[0].boundary, "20 30 40 40");
  EXPECT_EQ(a.method, ofd::CheckMethod::kSm3);
  EXPECT_EQ(a.seal, ToBytes("seal bytes"));
  // signed_digest now holds the digest of the second call, so this ties s002's stored value to its
  // own Signature.xml.
  EXPECT_EQ(b.signed_value_bytes, ToBytes("structure over " + Hex(signed_digest)));
  // The first covers the four files there were (OFD.xml naming the new
  // list among them); the second also the three files of the first.
  EXPECT_EQ(a.references.size(), 4u);
  EXPECT_EQ(b.references.size(), 7u);
  // Both signatures' references must match, and neither may include the list, which each new
  // signature rewrites.
  for (const auto& f : {a, b}) {
    for (const ofd::ReferenceCheck& r : f.references) {
      EXPECT_EQ(r.state, ofd::ReferenceCheck::kMatches) << r.file;
      EXPECT_NE(r.file, "Doc_0/Signs/Signatures.xml");
    }
  }
  std::vector<ofd::Document> plain;
  ASSERT_TRUE(ofd::ReadDocuments(p, &plain, &error));
  // After signing, the entry names the list that the signatures were added to.
  EXPECT_EQ(plain[0].signatures, "Doc_0/Signs/Signatures.xml");
}

TEST(OfdStamp, RefusesAPageTheDocumentLacksAndKeepsThePackage) {
  ofd::Package p = SampleOfd(1);
  const ofd::Package before = p;
  ofd::StampRequest req;
  // Page 2 of a one-page document.
  req.place.page = 2;
  bool signed_anything = false;
  // The assignment also supplies the return value true, so the flag shows whether the signer was
  // called at all.
  const ofd::DigestSigner sign = [&](const ofd::Bytes&, ofd::Bytes*, std::string*) { return signed_anything = true; };
  std::string added, error;
  EXPECT_FALSE(ofd::AddSignature(&p, req, sign, &added, &error));
  EXPECT_NE(error.find("1 page(s), not a page 2"), std::string::npos) << error;
  // A signer that fails: its message must reach the caller unchanged.
  const ofd::DigestSigner refuse = [](const ofd::Bytes&, ofd::Bytes*, std::string* e) { *e = "no key"; return false; };
  req.place.page = 1;
  EXPECT_FALSE(ofd::AddSignature(&p, req, refuse, &added, &error));
  EXPECT_EQ(error, "no key");
  // The page check refused the first request before any signing took place.
  EXPECT_FALSE(signed_anything);
  // Neither failure left a new or changed member in the package.
  ASSERT_EQ(p.members().size(), before.members().size());
  for (const ofd::Member& m : before.members()) EXPECT_EQ(*p.Find(m.name), m.data) << m.name;
}

}  // namespace
}  // namespace oesqx::test
