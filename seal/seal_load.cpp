// Loading seal data: unpacking, then the V6 seal file (the standard-seal
// branch lives in seal_standard.cpp).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/byte_reader.h"
#include "common/compress.h"
#include "common/debuglog.h"
#include "common/gzip.h"
#include "common/malloc_ptr.h"
#include "common/settings.h"
#include "crypto/builtin_keys.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "seal/container.h"
#include "seal/container_cache.h"
#include "seal/seal_operator.h"
#include "seal/seal_pack.h"

namespace dbg = oesqx::dbg;
using oesqx::ByteReader;

namespace {

// g_cPwd is process-wide while seal data may be loaded on several threads
// at once (server calls): its writers take turns.
void RememberPassword(const char* password) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  oesqx::CopySetting(g_cPwd, sizeof(g_cPwd), password);
}

// Inflates a gzip block into a new buffer of exactly `stated` bytes; false
// when the block is not one member of that size. A block too small to
// inflate that far is not given the buffer (deflate expands at most about
// 1032 times), so a forged head cannot claim memory.
bool InflateStatedSize(const std::vector<uint8_t>& block, uint32_t stated, oesqx::MallocPtr* out) {
  if (stated == 0 || stated / 1032 > block.size()) return false;
  oesqx::MallocPtr buf(static_cast<unsigned char*>(std::malloc(stated)));
  if (buf == nullptr || !oesqx::gzip::ReadExactly(block.data(), block.size(), buf.get(), stated)) return false;
  *out = std::move(buf);
  return true;
}

}  // namespace

int CSealOperator::LoadData(const unsigned char* data, int len) {
  dbg::Str("Seal::LoadData");
  dbg::Int(len);
  if (data == nullptr || len <= 0) return 0;
  std::vector<uint8_t> unpacked;
  if (oesqx::seal::UnpackSealFile(data, static_cast<size_t>(len), &unpacked)) {
    data = unpacked.data();
    len = static_cast<int>(unpacked.size());
  }
  if (data[0] == 0x30) return LoadStandardData(data, len);
  dbg::Str("Seal::LoadData 1");
  return LoadV6Data(data, len);
}

int CSealOperator::LoadV6Data(const unsigned char* data, int len) {
  dbg::Str("SealOperator::LoadData Start");
  dbg::Int(len);
  ByteReader r(data, static_cast<size_t>(len));
  uint32_t magic = 0, total = 0;
  uint16_t version = 0;
  r.ReadU32(&magic);
  r.ReadU32(&total);
  if (r.Seek(24)) r.ReadU16(&version);
  dbg::Int(total);
  dbg::Int(magic);
  dbg::Int(version);
  // A head and a non-empty block at least; the stated total must lie inside
  // the data and cover the head.
  if (len <= 65 || total > static_cast<uint32_t>(len) || total <= SEAL_FILE_HEADER_SIZE ||
      magic != SEAL_MAGIC_V6 || version != 6) {
    return 0;
  }
  dbg::Str("SealOperator::LoadData Pos1");
  dbg::Int(total);

  SEAL_FILE_HEADER_V6 head;
  std::memcpy(&head, data, sizeof(head));
  oesqx::seal::BlockKey block_key;
  uint8_t* key = block_key.key;
  block_key.factor = head.bKeyFactor;
  if (head.bKeyFactor != 0) {
    oesqx::builtin_keys::FactorKey(oesqx::builtin_keys::kSealContainerKey, head.bKeyFactor, key);
  } else {
    if (m_cPassword[0] == '\0') return 0;
    GenerateMD5(key, reinterpret_cast<const unsigned char*>(m_cPassword),
                static_cast<unsigned>(std::strlen(m_cPassword)));
  }
  dbg::Str("SealOperator::LoadData Pos2");

  // Deciphered on a copy: the caller's data stays as it was (a wrong
  // password must not spoil it for the next try).
  const uint8_t* enciphered = data + SEAL_FILE_HEADER_SIZE;
  const size_t block_len = total - SEAL_FILE_HEADER_SIZE;
  size_t plain_len = 0;
  oesqx::seal::MallocPtr owner(
      oesqx::seal::FindPlainContainer(block_key, enciphered, block_len, &plain_len));
  const bool cached = owner != nullptr;
  std::vector<uint8_t> deflated;
  if (!cached) {
    deflated.assign(enciphered, enciphered + block_len);
    if (block_len >= 8) DecDataNoAlloc(deflated.data(), static_cast<int>(block_len), key, 16, false);
    // The head states the container's size, so the block is inflated
    // straight into a buffer of that size; what that does not take goes the
    // general way, which decides as before.
    if (InflateStatedSize(deflated, head.dwDataLength, &owner)) {
      plain_len = head.dwDataLength;
    } else {
      unsigned char* plain = nullptr;
      int inflated_len = 0;
      CompressDecode(deflated.data(), static_cast<int>(block_len), &plain, &inflated_len);
      owner.reset(plain);
      plain_len = plain != nullptr && inflated_len > 0 ? static_cast<size_t>(inflated_len) : 0;
    }
  }
  dbg::Str("SealOperator::LoadData Pos3");
  if (owner == nullptr || plain_len == 0 || plain_len != head.dwDataLength) return 0;
  if (head.bKeyFactor == 0) RememberPassword(m_cPassword);
  dbg::Str("SealOperator::LoadData Pos4");

  if (!oesqx::seal::CheckContainer(owner.get(), plain_len)) return 0;
  dbg::Str("SealOperator::LoadData Pos5");
  if (!cached) {
    oesqx::seal::KeepContainer({block_key, std::vector<uint8_t>(enciphered, enciphered + block_len),
                                std::move(deflated),
                                std::vector<uint8_t>(owner.get(), owner.get() + plain_len)});
  }

  auto* new_head = new SEAL_FILE_HEADER_V6(head);
  delete m_pFileHeader;
  m_pFileHeader = new_head;
  ReplaceContainer(reinterpret_cast<SEAL_ENCDATA_HEADER_V6*>(owner.release()));
  dbg::Str("SealOperator::LoadData OK");
  return static_cast<int>(total);
}
