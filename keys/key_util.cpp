// Bounded reading of driver name lists, certificate fields and the
// certificate selection filters.
#include <strings.h>

#include <cstring>

#include "common/debuglog.h"
#include "crypto/cert_info.h"
#include "keys/key_internal.h"

namespace oesqx::keys {

// With len 7, "ab\0c\0\0" gives {"ab", "c"}; with len 5, "ab\0cd" gives only {"ab"}, because "cd"
// has no terminator.
std::vector<std::string> SplitNameList(const char* list, size_t len) {
  std::vector<std::string> names;
  if (list == nullptr) return names;
  size_t pos = 0;
  while (pos < len) {
    const void* end = std::memchr(list + pos, '\0', len - pos);
    if (end == nullptr) break;  // unterminated: not a name
    const size_t n = static_cast<const char*>(end) - (list + pos);
    if (n == 0) break;  // the empty name ends the list
    names.emplace_back(list + pos, n);
    pos += n + 1;
  }
  return names;
}

std::vector<std::string> SplitList(const char* text) {
  std::vector<std::string> out;
  std::string all(text);
  size_t start = 0;
  // Using <= lets the last item after the final ';' be read, and empty items are skipped, so
  // "a;;b;" gives {"a", "b"}.
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Stops at `size` bytes when no terminator falls within the field.
std::string TextField(const char* s, size_t size) { return std::string(s, strnlen(s, size)); }

bool ReadCertFields(const uint8_t* der, size_t len, CertFields* out) {
  // The limit matches the unsigned short length that CertReadInfoFromData takes.
  if (der == nullptr || len == 0 || len > 0xFFFF) return false;
  char subject[CERT_TEXT_SIZE] = {}, issuer[CERT_TEXT_SIZE] = {}, serial[CERT_TEXT_SIZE] = {};
  // The DN text holds several attributes of up to 255 bytes each.
  std::vector<char> dn(CERT_TEXT_SIZE * 16, '\0');
  int sm2 = 0, usage = 0;
  if (CertReadInfoFromData(der, static_cast<unsigned short>(len), nullptr, subject, issuer, serial,
                           dn.data(), nullptr, &sm2, nullptr, &usage) != 0)
    return false;
  out->subject = subject;
  out->issuer = issuer;
  out->serial = serial;
  out->dn = dn.data();
  out->sm2_flag = sm2;
  out->key_usage = usage;
  return true;
}

namespace {

bool IssuerAccepted(const std::string& issuer) {
  const std::string filter = g_cCertIssueFilter;
  // The first test accepts the issuer when it appears anywhere in the whole filter text,
  // separators included.
  if (filter.find(issuer) != std::string::npos) {
    dbg::Str("InitSKFApp Issue OK");
    return true;
  }
  for (const std::string& item : SplitList(g_cCertIssueFilter)) {
    // The second test lets an item ending in '%' accept any issuer beginning with the text before
    // it, so "CN=Test%" accepts "CN=Test CA".
    if (item.size() > 1 && item.back() == '%' &&
        issuer.compare(0, item.size() - 1, item, 0, item.size() - 1) == 0 &&
        issuer.size() >= item.size() - 1) {
      dbg::Str("InitSKFApp IssueFilt OK2");
      return true;
    }
  }
  return false;
}

}  // namespace

bool FilterAccepts(const CertFields& cert, bool* explicit_match) {
  *explicit_match = false;
  // The removal filter is checked first and rejects a matching DN whatever the other filters say.
  if (g_cCertRmvDNFilter[0] != '\0') {
    dbg::Str("InitSKFApp RmvDNFilt");
    if (cert.dn.find(g_cCertRmvDNFilter) != std::string::npos) {
      dbg::Str("InitSKFApp RmvDN OK");
      return false;
    }
  }
  // Only the first set filter among serial, DN and issuer decides; any later ones are then
  // ignored.
  if (g_cCertSerialFilter[0] != '\0') {
    dbg::Str("InitSKFApp Serial Filter");
    std::string serial;
    // Spaces are dropped and case is ignored, so serial "0a 1B" matches filter "0A1b".
    for (char c : cert.serial)
      if (c != ' ') serial += c;
    *explicit_match = strcasecmp(serial.c_str(), g_cCertSerialFilter) == 0;
    return *explicit_match;
  }
  if (g_cCertDNFilter[0] != '\0') {
    dbg::Str("InitSKFApp DNFilt");
    *explicit_match = cert.dn.find(g_cCertDNFilter) != std::string::npos;
    if (*explicit_match) dbg::Str("InitSKFApp DN OK");
    return *explicit_match;
  }
  if (g_cCertIssueFilter[0] != '\0') {
    dbg::Str("InitSKFApp IssueFilt");
    *explicit_match = IssuerAccepted(cert.issuer);
    return *explicit_match;
  }
  // With no choosing filter set, every certificate not removed is accepted, with *explicit_match
  // left false.
  return true;
}

}  // namespace oesqx::keys
