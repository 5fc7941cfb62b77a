// Certificates from a page: the key's certificate, certificate fields
// against what the OpenSSL command line reads, and root and CRL checks with
// the OpenSSL-made test PKI.
#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <sstream>
#include <string>

#include "crypto/ossl_ptr.h"
#include "pki/pki_support.h"
#include "plugin_page.h"

namespace oesqx::test {
namespace {

using pki::PkiDir;
using pki::PkiFile;

// What `openssl x509` reads from a certificate file, by field name
// ("subject", "issuer", "serial", "notBefore", "notAfter").
std::map<std::string, std::string> OpenSslFields(const std::string& der_file) {
  const CommandRun run = RunShell("openssl x509 -inform DER -in '" + der_file +
                                  "' -noout -subject -issuer -serial -startdate -enddate -dateopt iso_8601 "
                                  "-nameopt sep_comma_plus_space,sname,utf8");
  EXPECT_EQ(0, run.exit_code) << run.out;
  std::map<std::string, std::string> fields;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// The value of `key` ("CN") in a name as OpenSSL prints it.
std::string NamePart(const std::string& name, const std::string& key) {
  const std::string tag = key + "=";
  for (size_t at = 0; at < name.size();) {
    const size_t end = std::min(name.find(", ", at), name.size());
    if (name.compare(at, tag.size(), tag) == 0) return name.substr(at + tag.size(), end - at - tag.size());
    at = end + 2;
  }
  return std::string();
}

// "2035-06-01 10:10:10Z" as "YYYYMMDDhhmm" followed by `seconds`: the
// field is given to the minute.
std::string Stamp(const std::string& iso, const char* seconds) {
  std::string digits;
  for (char c : iso) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits.substr(0, 12) + seconds;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  return s;
}

using PluginCerts = PluginPage;

TEST_F(PluginCerts, KeyCertificateAndItsFields) {
  OpenPage();
  const Bytes key_cert = key_.Cert(key_spec_);
  EXPECT_EQ(key_cert, ToBytes(Unbase64(Text("GetCardCert"))));
  WriteFile(files_.File("key.der"), key_cert);

  for (const std::string& file : {files_.File("key.der"), PkiDir() + "/rsa_leaf.der",
                                  PkiDir() + "/sm2_leaf.der", PkiDir() + "/rsa_noncn.der"}) {
    std::map<std::string, std::string> f = OpenSslFields(file);
    const std::string cert = Base64(ReadFile(file));
    std::string subject_name = NamePart(f["subject"], "CN");
    if (subject_name.empty()) subject_name = NamePart(f["subject"], "O");
    const std::string expected[] = {
        subject_name,
        NamePart(f["issuer"], "CN"),
        f["serial"],
        Replace(f["subject"], "emailAddress=", "Mail="),
        Stamp(f["notAfter"], "59"),
        Stamp(f["notBefore"], "00"),
        "",  // no item 6
    };
    for (int item = 0; item < 7; ++item) {
      std::string got = Text("ParseCert", {cert, item});
      if (item == 2) got = Replace(got, " ", "");  // the serial comes in groups of four
      EXPECT_EQ(expected[item], got) << file << " item " << item;
    }
  }
  // A floating item number is taken like an integer; anything else is no
  // item at all.
  const std::string leaf = Base64(PkiFile("rsa_leaf.der"));
  EXPECT_EQ("Zhang San", Text("ParseCert", {leaf, 0.00004}));
  EXPECT_EQ("QX RSA Root", Text("ParseCert", {leaf, 0.99996}));
  const std::vector<json> bad[] = {{leaf, "0"}, {leaf}, {leaf, -1}, {Base64(ToBytes("junk")), 0}, {"", 0}};
  for (const std::vector<json>& args : bad) EXPECT_EQ("", Text("ParseCert", args)) << json(args).dump();
  ExpectNoLeakedTexts();
}

TEST_F(PluginCerts, RootCheck) {
  OpenPage();
  const std::string rsa_root = PkiDir() + "/rsa_root.der", sm2_root = PkiDir() + "/sm2_root.der";
  const std::string leaf = PkiDir() + "/rsa_leaf.der";
  const Bytes leaf_der = PkiFile("rsa_leaf.der");
  const std::string fifo = files_.File("fifo");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  struct Case {
    std::string cert, root;
    int code;
  } cases[] = {
      {leaf, rsa_root, 1},
      {InlineData(leaf_der), InlineData(PkiFile("rsa_root.der")), 1},
      {PkiDir() + "/sm2_leaf.der", sm2_root, 1},
      {leaf, PkiDir() + "/other_root.der", -1},
      {leaf, sm2_root, -1},
      {InlineData(Bytes(leaf_der.begin(), leaf_der.end() - 1)), rsa_root, -121},
      {leaf, files_.File("no-root.der"), -121},
      {files_.File("no-cert.der"), rsa_root, -9},  // the certificate file cannot be read
      {fifo, rsa_root, -9},
      {files_.path(), rsa_root, -9},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, Number("CertVerifyRoot", {c.cert, c.root})) << c.cert << " / " << c.root;
}

// The revocation date of the CRL's first entry, moved by `offset` seconds.
struct tm RevocationTime(long offset) {
  const Bytes der = PkiFile("rsa.crl");
  const unsigned char* p = der.data();
  ossl::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
  struct tm t = {};
  ASN1_TIME_to_tm(X509_REVOKED_get0_revocationDate(sk_X509_REVOKED_value(X509_CRL_get_REVOKED(crl.get()), 0)), &t);
  const time_t secs = timegm(&t) + offset;
  gmtime_r(&secs, &t);
  return t;
}

std::string TimeText(const struct tm& t, const char* format) {
  char text[32];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

TEST_F(PluginCerts, RevocationListCheckAndItsCheckTime) {
  OpenPage();
  const std::string crl = PkiDir() + "/rsa.crl", root = PkiDir() + "/rsa_root.der";
  const std::string revoked = PkiDir() + "/rsa_revoked.der", leaf = PkiDir() + "/rsa_leaf.der";
  const struct tm at = RevocationTime(0), before = RevocationTime(-1);
  const std::string just_before = TimeText(before, "%Y%m%d%H%M%S");
  struct Case {
    std::string cert, list, root, time;
    int code;
  } cases[] = {
      // Check times: revoked from its revocation date on. A time that is not
      // read leaves the check to the current time, when it is revoked.
      {revoked, crl, root, TimeText(at, "%Y%m%d%H%M%S"), -11},
      {revoked, crl, root, just_before, 0},
      {revoked, crl, root, just_before + "Z", 0},
      {revoked, crl, root, TimeText(before, "%y%m%d%H%M%S"), 0},
      {revoked, crl, root, TimeText(before, "%y%m%d%H%M%SZ"), 0},
      {revoked, crl, root, just_before.substr(0, 13), -11},  // read as YYMMDD...: out of range
      {revoked, crl, root, "20231231235959", 0},  // day 31 is a day
      {revoked, crl, root, "20231232000000", -11},
      {revoked, crl, root, "20231231245959", -11},
      {revoked, crl, root, "2023123123595", -11},
      {revoked, crl, root, "", -11},
      {revoked, crl, root, "1899123123595900", -11},
      // The list and the root.
      {leaf, crl, root, "", 0},
      {revoked, InlineData(PkiFile("rsa.crl")), InlineData(PkiFile("rsa_root.der")), just_before, 0},
      {revoked, crl, "", "", -11},  // no root: the list is not checked
      {revoked, crl, PkiDir() + "/other_root.der", "", -295},
      {revoked, files_.File("none.crl"), root, "", -121},
      {revoked, InlineData(ToBytes("junk")), "", "", -296},
      {files_.File("none.der"), crl, root, "", -9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.code, Number("CertVerifyCRL", {c.cert, c.list, c.root, c.time})) << c.cert << " at '" << c.time << "'";
  }
  EXPECT_EQ(-121, Number("CertVerifyCRL", {revoked, crl, root}));
  EXPECT_EQ(-121, Number("CertVerifyCRL", {revoked, crl, root, 20231231}));
}

}  // namespace
}  // namespace oesqx::test
