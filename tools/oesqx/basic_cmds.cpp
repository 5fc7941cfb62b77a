// The foundation commands: provider information, digests, Base64 and the
// compressed text form of files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/compress.h"
#include "common/hex.h"
#include "common/malloc_ptr.h"
#include "crypto/digest.h"
#include "crypto/md5.h"
#include "crypto/sha1.h"
#include "oes/oes_api.h"
#include "tools/oesqx/commands.h"

namespace oesqx::cli {
namespace {

}  // namespace

int RunInfo(int, char**) {
  unsigned char name[16], company[16], version[16], extend[16];
  int name_len = 0, company_len = 0, version_len = 0, extend_len = 0;
  OES_GetProviderInfo(name, &name_len, company, &company_len, version, &version_len, extend,
                      &extend_len);
  unsigned char sign_method[32], digest_method[32], when[32];
  int sign_len = sizeof(sign_method), digest_len = sizeof(digest_method), when_len = sizeof(when);
  OES_GetSignMethod(sign_method, &sign_len);
  OES_GetDigestMethod(digest_method, &digest_len);
  OES_GetSignDateTime(when, &when_len);
  std::printf("provider: %s\ncompany: %s\nversion: %s\nsign method: %s\ndigest method: %s\n"
              "sign time: %s\n",
              name, company, version, sign_method, digest_method, when);
  return 0;
}

// Files of any size are digested piece by piece with the streaming digests
// (the one-shot calls take an int or unsigned length).
int RunDigest(int argc, char** argv) {
  if (argc != 2) return Usage();
  unsigned char out[32];
  size_t size;
  bool read = false;
  const std::string algo = argv[0];
  if (algo == "sm3") {
    sm3_context* ctx = StartSM3();
    read = ReadFileChunks(argv[1], [ctx](const unsigned char* p, size_t n) {
      ContinueSM3(ctx, p, static_cast<int>(n));
    });
    EndSM3(ctx, out);
    size = 32;
  } else if (algo == "sha1") {
    CSHA1 sha;
    read = ReadFileChunks(argv[1], [&sha](const unsigned char* p, size_t n) {
      sha.Update(p, static_cast<unsigned>(n));
    });
    sha.Final();
    sha.GetHash(out);
    size = 20;
  } else if (algo == "md5") {
    MD5_CTX md5;
    md5.MD5Init();
    read = ReadFileChunks(argv[1], [&md5](const unsigned char* p, size_t n) {
      md5.MD5Update(p, static_cast<unsigned>(n));
    });
    md5.MD5Final(out);
    size = 16;
  } else {
    return Usage();
  }
  if (!read) return 1;
  std::printf("%s  %s\n", HexText(out, size).c_str(), argv[1]);
  return 0;
}

int RunBase64(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::vector<unsigned char> in;
  if (!ReadWholeFile(argv[1], &in)) return 1;
  CBase64Coder coder;
  const std::string mode = argv[0];
  // Inputs are at most 512 MiB, which the coder takes in one call; a short
  // result is still never written.
  if (mode == "encode") {
    coder.Encode(in.data(), static_cast<unsigned>(in.size()));
    if (coder.EncodedMessageSize() != (in.size() + 2) / 3 * 4) {
      std::fprintf(stderr, "oesqx: cannot encode %s\n", argv[1]);
      return 1;
    }
    return WriteWholeFile(argv[2], coder.EncodedMessage(), coder.EncodedMessageSize()) ? 0 : 1;
  }
  if (mode == "decode") {
    coder.Decode(in.data(), static_cast<unsigned>(in.size()));
    if (!in.empty() && coder.DecodedMessageSize() == 0) {
      std::fprintf(stderr, "oesqx: %s holds no Base64\n", argv[1]);
      return 1;
    }
    return WriteWholeFile(argv[2], coder.DecodedMessage(), coder.DecodedMessageSize()) ? 0 : 1;
  }
  return Usage();
}

int RunCtext(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::vector<unsigned char> in;
  if (!ReadWholeFile(argv[1], &in)) return 1;
  const std::string mode = argv[0];
  if (mode == "encode") {
    char* text = nullptr;
    const int n = EncodeDataToStr(in.data(), static_cast<int>(in.size()), &text);
    const MallocOwned<char> owner(text);
    if (n <= 0) {
      std::fprintf(stderr, "oesqx: cannot encode %s\n", argv[1]);
      return 1;
    }
    return WriteWholeFile(argv[2], reinterpret_cast<unsigned char*>(owner.get()), static_cast<size_t>(n)) ? 0 : 1;
  }
  if (mode == "decode") {
    in.push_back(0);
    MallocOut out;
    const int n = DecodeStrToDataChar(reinterpret_cast<const char*>(in.data()), &out.p);
    if (n <= 0) {
      std::fprintf(stderr, "oesqx: %s is not compressed text, or it holds more than 64 MiB\n",
                   argv[1]);
      return 1;
    }
    return WriteWholeFile(argv[2], out.p, static_cast<size_t>(n)) ? 0 : 1;
  }
  return Usage();
}

}  // namespace oesqx::cli
