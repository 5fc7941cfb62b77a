// "ofd stamp": a new signature in an OFD package, made with a seal of the
// key in use through the provider's calls, written to a new package that
// replaces the output file in one step.
#include <cstdio>
#include <string>
#include <vector>

#include "oes/oes_api.h"
#include "ofd/stamp.h"
#include "tools/oesqx/commands.h"
#include "tools/oesqx/key_access.h"
#include "tools/oesqx/messages.h"
#include "tools/oesqx/ofd_read.h"
#include "tools/oesqx/options.h"
#include "tools/oesqx/terminal.h"

namespace oesqx::cli {
namespace {

// "X,Y" into two numbers (millimetres, not negative). False after a message.
bool TakePair(const char* option, const std::string& text, double* a, double* b) {
  int end = 0;
  // Written so that "nan" fails too.
  auto in_range = [](double v) { return v >= 0 && v <= 10000; };
  if (std::sscanf(text.c_str(), "%lf,%lf%n", a, b, &end) != 2 || end != static_cast<int>(text.size()) ||
      !in_range(*a) || !in_range(*b)) {
    std::fprintf(stderr, "oesqx: %s %s: give two numbers of millimetres, as 20,30\n", option, text.c_str());
    return false;
  }
  return true;
}

// The provider's text from one of its calls that fill a buffer.
template <class F>
std::string ProviderText(F call) {
  unsigned char text[64] = {};
  int len = sizeof(text) - 1;
  call(text, &len);
  return reinterpret_cast<const char*>(text);
}

// The seal's display size in millimetres, from its picture.
bool DisplaySize(std::vector<unsigned char>& seal, double* width, double* height) {
  // The length query gives the sizes too.
  int len = 0, w = 0, h = 0;
  if (OES_GetSealImage(seal.data(), static_cast<int>(seal.size()), 0, nullptr, &len, &w, &h) != 0 || w <= 0 ||
      h <= 0) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

}  // namespace

int RunOfdStamp(const OfdStampOptions& o) {
  ofd::StampRequest request;
  ofd::StampPlace& place = request.place;
  if (o.page < 1) {
    std::fprintf(stderr, "oesqx: --page %d: pages are counted from 1\n", o.page);
    return 2;
  }
  place.page = static_cast<size_t>(o.page);
  if (!TakePair("--at", o.at, &place.x, &place.y)) return 2;
  if (!o.size.empty() && !TakePair("--size", o.size, &place.width, &place.height)) return 2;
  ofd::Package package;
  if (!ReadOfdPackage(o.in, &package)) return 1;

  UseSoftKeyDriverWhenNoneIsSet();
  if (const int rc = LogInToKey("ofd stamp", o.pin, false)) return rc;
  if (const int rc = GetSealData(o.seal, &request.seal)) {
    return Fail("ofd stamp", rc, rc == 8192 ? "no seal with that identifier" : nullptr);
  }
  if (o.size.empty() && !DisplaySize(request.seal, &place.width, &place.height)) {
    std::fprintf(stderr, "oesqx: ofd stamp: the seal's picture cannot be made; give --size W,H\n");
    return 1;
  }
  request.provider_name = ProviderText([](unsigned char* t, int* n) {
    return OES_GetProviderInfo(t, n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
  request.provider_company = ProviderText([](unsigned char* t, int* n) {
    return OES_GetProviderInfo(nullptr, nullptr, t, n, nullptr, nullptr, nullptr, nullptr);
  });
  request.provider_version = ProviderText([](unsigned char* t, int* n) {
    return OES_GetProviderInfo(nullptr, nullptr, nullptr, nullptr, t, n, nullptr, nullptr);
  });
  request.signature_method = ProviderText(OES_GetSignMethod);
  request.sign_time = ProviderText(OES_GetSignDateTime);

  const std::string property = o.in == "-" ? "document.ofd" : o.in.substr(o.in.rfind('/') + 1);
  int sign_code = 0;
  auto sign = [&](const ofd::Bytes& digest, ofd::Bytes* value, std::string* error) {
    sign_code = SignDigest(o.seal, property, digest, nullptr, value);
    if (sign_code != 0) *error = "signing failed";
    return sign_code == 0;
  };
  std::string added, error;
  if (!ofd::AddSignature(&package, request, sign, &added, &error)) {
    if (sign_code != 0) return Fail("ofd stamp", sign_code, sign_code == OES_ERR_PARAM ? "no key found" : nullptr);
    std::fprintf(stderr, "oesqx: %s: %s\n", o.in.c_str(), TerminalSafe(error).c_str());
    return 1;
  }
  ofd::Bytes out;
  if (!package.Write(&out, &error)) {
    std::fprintf(stderr, "oesqx: %s: %s\n", o.out.c_str(), TerminalSafe(error).c_str());
    return 1;
  }
  term::FlushMessages();
  if (!WriteWholeFile(o.out, out.data(), out.size())) return 1;
  std::fprintf(term::StatusStream(), "%s: stamped with seal %s on page %zu at %g,%g (%g x %g mm): %s\n", o.out.c_str(),
               o.seal.c_str(), place.page, place.x, place.y, place.width, place.height, added.c_str());
  return 0;
}

}  // namespace oesqx::cli
