#include "tools/oesqx/commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "common/data_arg.h"
#include "oes/oes_api.h"
#include "seal/day_number.h"

namespace oesqx::cli {
namespace {

// Opens `path` for reading when it is a regular file. Folders, FIFOs and
// devices are refused before anything could wait on them or read without
// end. -1 (reported) otherwise.
int OpenRegularFile(const std::string& path, off_t* size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "oesqx: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return -1;
  }
  struct stat st = {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "oesqx: %s is not a regular file\n", path.c_str());
    ::close(fd);
    return -1;
  }
  *size = st.st_size;
  return fd;
}

// Reads `fd` to its end in pieces of `piece` bytes; `take` returns false to
// stop early. False (reported) on a read error.
bool ReadPieces(int fd, const std::string& path, size_t piece,
                const std::function<bool(const unsigned char*, size_t)>& take) {
  std::vector<unsigned char> buffer(piece);
  ssize_t n;
  while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
    if (!take(buffer.data(), static_cast<size_t>(n))) return true;
  }
  if (n == 0) return true;
  std::fprintf(stderr, "oesqx: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
  return false;
}

}  // namespace

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"info", "info                          provider information", RunInfo},
      {"digest", "digest sm3|sha1|md5 FILE      digest of a file, in hex", RunDigest},
      {"base64", "base64 encode|decode IN OUT   Base64 of a file, or back", RunBase64},
      {"ctext", "ctext encode|decode IN OUT    compressed text of a file, or back", RunCtext},
      {"demo", "demo                          [OUTDIR]  the walk-through: a software key, a seal, a stamped and verified document", RunDemo},
      {"dialog", "dialog demo                   shows each dialog once (GTK, and Qt when installed)", RunDialog},
      {"cert", "cert show|verify CERT ...     certificate fields; validity, root, CRL, stores", RunCert},
      {"key", "key create|info|user|get-seal|put-seal|change-pin|unblock  software keys; the key in use", RunKey},
      {"seal", "seal SUB ...                  seals: list, get (key or server); make, from-picture, show, render, info, sample", RunSeal},
      {"stamp-image", "stamp-image STAMP OUT.gif     the seal picture of a stamp (signature structure)", RunStampImage},
      {"stamp", "stamp --seal ID (--document FILE | --digest HEX) [--property TEXT] [--classification JSON] [--pin P] -o STAMP  stamps a document", RunStamp},
      {"verify", "verify STAMP [--document FILE | --digest HEX] [--online] [--json]  checks a stamp, step by step", RunVerify},
      {"set", "set NAME [VALUE]              applies one provider setting (this process only)", RunSet},
      {"webseal", "webseal show|convert|create  web seal data: list, check, render, convert, make", RunWebSeal},
      {"bridge", "bridge [--port N]             serves web pages the plug-in's methods (http://127.0.0.1:17480/oesqx.js)", RunBridge},
  };
  return commands;
}

int Usage() {
  std::fprintf(stderr, "usage: oesqx COMMAND [ARGS]\n");
  for (const Command& c : Commands()) std::fprintf(stderr, "  oesqx %s\n", c.synopsis);
  return 2;
}

bool ReadFileChunks(const std::string& path,
                    const std::function<void(const unsigned char*, size_t)>& take) {
  off_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  if (fd < 0) return false;
  const bool ok = ReadPieces(fd, path, size_t{1} << 20, [&](const unsigned char* p, size_t n) {
    take(p, n);
    return true;
  });
  ::close(fd);
  return ok;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  off_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  if (fd < 0) return false;
  out->clear();
  bool ok = static_cast<uint64_t>(size) <= kMaxDataArgFile;
  if (ok) {
    out->reserve(static_cast<size_t>(size));
    // The bound holds even when the file grows while it is read.
    const bool read = ReadPieces(fd, path, 65536, [&](const unsigned char* p, size_t n) {
      ok = out->size() + n <= kMaxDataArgFile;
      if (ok) out->insert(out->end(), p, p + n);
      return ok;
    });
    if (!read) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  if (!ok) {
    out->clear();
    std::fprintf(stderr, "oesqx: %s is larger than %zu MiB\n", path.c_str(), kMaxDataArgFile >> 20);
  }
  return ok;
}

bool WriteWholeFile(const std::string& path, const unsigned char* data, size_t size) {
  // A new file renamed into place: a failed write leaves the old one whole,
  // and a link at the path is replaced, not followed.
  errno = 0;
  if (!ReplaceFileAtomically(path, data, size, 0644)) {
    std::fprintf(stderr, "oesqx: cannot write %s%s%s\n", path.c_str(), errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return false;
  }
  return true;
}

std::string ErrText(int code) {
  unsigned char text[256] = {};
  int len = sizeof(text);
  OES_GetErrMessage(static_cast<unsigned long>(static_cast<long>(code)), text, &len);
  return reinterpret_cast<char*>(text);
}

bool ParseArgs(int argc, char** argv, const std::vector<std::string>& flags, Args* out) {
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      out->positional.push_back(a);
      continue;
    }
    const std::string name = a.substr(2);
    bool is_flag = false;
    for (const std::string& f : flags) is_flag = is_flag || f == name;
    if (is_flag) {
      out->options[name] = "1";
    } else if (i + 1 < argc) {
      out->options[name] = argv[++i];
    } else {
      std::fprintf(stderr, "oesqx: %s needs a value\n", a.c_str());
      return false;
    }
  }
  return true;
}

bool ParseDay(const std::string& text, unsigned int* day) {
  if (text.empty() || text == "0" || text == "none") {
    *day = 0;
    return true;
  }
  int y, m, d;
  char tail;
  if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3 || y < 2000 || y > 9999 ||
      m < 1 || m > 12 || d < 1 || d > 31) {
    std::fprintf(stderr, "oesqx: bad date %s (YYYY-MM-DD)\n", text.c_str());
    return false;
  }
  *day = static_cast<unsigned int>(oesqx::seal::DayNumber(y, m, d));
  return true;
}

}  // namespace oesqx::cli
