/*
 * Adds one signature to the first document of a package, working on a copy throughout.
 * AddSignature finds the signature list, or makes and names one. It then builds Signature.xml with
 * SM3 digests of every current member but the list, and has the caller's signer sign the digest of
 * those exact bytes. Finally it stores the three new files in a free Sign_k folder and appends the
 * list entry. Only when every step succeeds does the copy replace *package.
 */
#include "ofd/stamp.h"

#include <cstdio>

#include "common/base64.h"
#include "ofd/documents.h"
#include "ofd/package_path.h"
#include "ofd/references.h"
#include "ofd/signature_list.h"
#include "ofd/signature_xml.h"

namespace oesqx::ofd {
namespace {

// "%.6g" keeps six significant digits and drops trailing zeros: 210 is written "210", 20.5 "20.5",
// and 123.4567 becomes "123.457".
std::string Millimetres(double v) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.6g", v);
  return text;
}

// The first Sign_k folder beside the list that no member uses.
std::string FreeSignFolder(const Package& package, const std::string& list) {
  const std::string base = FolderOf(list);
  // Counts k up from 0: with Sign_0/ and Sign_1/ in use it returns Sign_2/. The trailing slash
  // keeps "Sign_1/" from matching members under "Sign_10/".
  for (size_t k = 0;; ++k) {
    const std::string folder = base + "Sign_" + std::to_string(k) + "/";
    bool used = false;
    for (const Member& m : package.members()) used = used || m.name.compare(0, folder.size(), folder) == 0;
    if (!used) return folder;
  }
}

}  // namespace

bool AddSignature(Package* package, const StampRequest& request, const DigestSigner& sign,
                  std::string* signature_xml, std::string* error) {
  std::vector<Document> documents;
  if (!ReadDocuments(*package, &documents, error)) return false;
  const Document& doc = documents.front();
  // The page is 1-based, so 0, or any number past the last page, is refused before anything is
  // changed.
  if (request.place.page < 1 || request.place.page > doc.pages.size()) {
    *error = "the document has " + std::to_string(doc.pages.size()) + " page(s), not a page " +
             std::to_string(request.place.page);
    return false;
  }
  // Every change goes to this copy, so a failure at any later step leaves *package as it was.
  Package changed = *package;
  std::string list = doc.signatures;
  SignatureList existing;
  if (list.empty()) {
    list = FolderOf(doc.root) + "Signs/Signatures.xml";
    // A member already at that name is refused rather than taken over as the list.
    if (changed.Find(list) != nullptr) {
      *error = list + ": already in the package but not named as the signature list";
      return false;
    }
    if (!NameSignatureList(&changed, list, error)) return false;
  } else if (!ReadSignatureList(changed, list, &existing, error)) {
    return false;
  }

  // Every file there is now, but the list, which each signature changes.
  SignatureXml s;
  s.provider_name = request.provider_name;
  s.provider_version = request.provider_version;
  s.provider_company = request.provider_company;
  s.signature_method = request.signature_method;
  s.signature_date_time = request.sign_time;
  s.check_method = kSm3Oid;
  // The list is left out because AppendSignature rewrites it after signing, and its digest would
  // no longer match. The new Sign_k files are not yet members, so they are not referenced either.
  for (const Member& m : changed.members()) {
    if (m.name == list) continue;
    const Bytes digest = FileDigest(CheckMethod::kSm3, m.data);
    s.references.push_back({"/" + m.name, Base64Text(digest.data(), digest.size())});
  }
  const StampPlace& p = request.place;
  // The stamp's ID is "1" since this Signature.xml holds just one stamp.
  s.stamps.push_back({"1", doc.pages[p.page - 1].id,
                      Millimetres(p.x) + " " + Millimetres(p.y) + " " + Millimetres(p.width) + " " + Millimetres(p.height)});
  const std::string folder = FreeSignFolder(changed, list);
  s.seal = "/" + folder + "Seal.esl";
  s.signed_value = "/" + folder + "SignedValue.dat";
  // These bytes are final: the signer signs their SM3 digest, so they are stored exactly as
  // written here.
  const Bytes xml = WriteSignatureXml(s);

  Bytes value;
  // A signer failure returns before any file is put, leaving *package untouched.
  if (!sign(FileDigest(CheckMethod::kSm3, xml), &value, error)) return false;
  changed.Put(folder + "Signature.xml", xml);
  changed.Put(folder + "Seal.esl", request.seal);
  changed.Put(folder + "SignedValue.dat", value);
  // When the list was just made, existing is empty, and NextSignId gets no earlier entries.
  if (!AppendSignature(&changed, list, {NextSignId(existing), "Seal", folder + "Signature.xml"}, error)) return false;
  *package = std::move(changed);
  *signature_xml = folder + "Signature.xml";
  return true;
}

}  // namespace oesqx::ofd
