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
#include "tools/oesqx/options.h"

namespace oesqx::cli {

// Files of any size are digested piece by piece with the streaming digests
// (the one-shot calls take an int or unsigned length).
int RunDigest(const DigestOptions& o) {
  // This is sized for the largest digest, SM3's 32 bytes.
  unsigned char out[32];
  size_t size;
  bool read = false;
  const std::string& algo = o.algorithm;
  if (algo == "sm3") {
    sm3_context* ctx = StartSM3();
    read = ReadFileChunks(o.file, [ctx](const unsigned char* p, size_t n) {
      ContinueSM3(ctx, p, static_cast<int>(n));
    });
    // The digest is finished even when reading failed; the result is then dropped at the read
    // check.
    EndSM3(ctx, out);
    size = 32;
  } else if (algo == "sha1") {
    CSHA1 sha;
    read = ReadFileChunks(o.file, [&sha](const unsigned char* p, size_t n) {
      sha.Update(p, static_cast<unsigned>(n));
    });
    sha.Final();
    sha.GetHash(out);
    size = 20;
  } else if (algo == "md5") {
    MD5_CTX md5;
    md5.MD5Init();
    read = ReadFileChunks(o.file, [&md5](const unsigned char* p, size_t n) {
      md5.MD5Update(p, static_cast<unsigned>(n));
    });
    md5.MD5Final(out);
    size = 16;
  } else {
    // An unknown algorithm is a usage error, exit 2, and no file is read.
    return 2;  // the parser admits only the three
  }
  if (!read) return 1;
  // The output is hex, two spaces, then the path, as coreutils' *sum tools print it.
  std::printf("%s  %s\n", HexText(out, size).c_str(), o.file.c_str());
  return 0;
}

int RunBase64(const CodecOptions& o) {
  std::vector<unsigned char> in;
  if (!ReadWholeFile(o.in, &in)) return 1;
  CBase64Coder coder;
  const std::string& mode = o.mode;
  // Inputs are at most 512 MiB, which the coder takes in one call; a short
  // result is still never written.
  if (mode == "encode") {
    coder.Encode(in.data(), static_cast<unsigned>(in.size()));
    // Any result other than 4 characters per started 3 bytes means encoding failed; for example, 4
    // bytes give (4+2)/3*4 = 8. Nothing is written in that case.
    if (coder.EncodedMessageSize() != (in.size() + 2) / 3 * 4) {
      std::fprintf(stderr, "oesqx: cannot encode %s\n", o.in.c_str());
      return 1;
    }
    return WriteWholeFile(o.out, coder.EncodedMessage(), coder.EncodedMessageSize()) ? 0 : 1;
  }
  if (mode == "decode") {
    coder.Decode(in.data(), static_cast<unsigned>(in.size()));
    // Non-empty input that decodes to nothing is an error, while empty input writes an empty file.
    if (!in.empty() && coder.DecodedMessageSize() == 0) {
      std::fprintf(stderr, "oesqx: %s holds no Base64\n", o.in.c_str());
      return 1;
    }
    return WriteWholeFile(o.out, coder.DecodedMessage(), coder.DecodedMessageSize()) ? 0 : 1;
  }
  // An unknown mode exits with 2.
  return 2;
}

int RunCtext(const CodecOptions& o) {
  std::vector<unsigned char> in;
  if (!ReadWholeFile(o.in, &in)) return 1;
  const std::string& mode = o.mode;
  if (mode == "encode") {
    char* text = nullptr;
    const int n = EncodeDataToStr(in.data(), static_cast<int>(in.size()), &text);
    // The owner frees the text on each return, including the failure path.
    const MallocOwned<char> owner(text);
    if (n <= 0) {
      std::fprintf(stderr, "oesqx: cannot encode %s\n", o.in.c_str());
      return 1;
    }
    return WriteWholeFile(o.out, reinterpret_cast<unsigned char*>(owner.get()), static_cast<size_t>(n)) ? 0 : 1;
  }
  if (mode == "decode") {
    // The added zero ends the input so the decoder can read it as a C string.
    in.push_back(0);
    MallocOut out;
    const int n = DecodeStrToDataChar(reinterpret_cast<const char*>(in.data()), &out.p);
    if (n <= 0) {
      std::fprintf(stderr, "oesqx: %s is not compressed text, or it holds more than 64 MiB\n",
                   o.in.c_str());
      return 1;
    }
    return WriteWholeFile(o.out, out.p, static_cast<size_t>(n)) ? 0 : 1;
  }
  // An unknown mode exits with 2, after the input file has been read.
  return 2;
}

}  // namespace oesqx::cli
