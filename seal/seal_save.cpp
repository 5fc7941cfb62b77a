// Writing the V6 seal file: gzip the container (or reuse the gzip of an
// identical container seen before), encipher it with the password's MD5 or
// a factor of the built-in key, MD5 over the tail of the head and the block,
// optionally pack.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/compress.h"
#include "crypto/builtin_keys.h"
#include "crypto/des.h"
#include "crypto/digest.h"
#include "seal/container.h"
#include "seal/container_cache.h"
#include "seal/seal_operator.h"
#include "seal/seal_pack.h"

namespace {

// The key factor of a file saved without password: 1..127 from rand().
unsigned char DrawKeyFactor() {
  oesqx::seal::SeedRandomOnce();
  return static_cast<unsigned char>(std::rand() % 127 + 1);
}

// The container deflated (as seen before when it was) and enciphered with a
// fresh key factor, or with the password's key.
bool EncipherContainer(const unsigned char* container, size_t container_len,
                       const char* password, oesqx::seal::BlockKey* key,
                       std::vector<uint8_t>* block) {
  std::vector<uint8_t> deflated;
  if (!oesqx::seal::FindDeflatedContainer(container, container_len, &deflated)) {
    unsigned char* gz = nullptr;
    int gz_len = 0;
    CompressEncode(container, static_cast<int>(container_len), &gz, &gz_len);
    oesqx::seal::MallocPtr gz_owner(gz);
    if (gz == nullptr || gz_len <= 0) return false;
    deflated.assign(gz, gz + gz_len);
  }
  if (deflated.size() > static_cast<size_t>(INT_MAX - SEAL_FILE_HEADER_SIZE)) return false;
  if (password[0] != '\0') {
    key->factor = 0;
    GenerateMD5(key->key, reinterpret_cast<const unsigned char*>(password),
                static_cast<unsigned>(std::strlen(password)));
  } else {
    key->factor = DrawKeyFactor();
    oesqx::builtin_keys::FactorKey(oesqx::builtin_keys::kSealContainerKey, key->factor, key->key);
  }
  *block = deflated;
  const int len = static_cast<int>(block->size());
  if (len >= 8) EncDataNoAlloc(block->data(), len, key->key, 16, false);
  if (oesqx::seal::WorthKeeping(block->size(), container_len)) {
    oesqx::seal::KeepContainer({*key, *block, std::move(deflated),
                                std::vector<uint8_t>(container, container + container_len)});
  }
  return true;
}

}  // namespace

int CSealOperator::SaveData(unsigned char** out, unsigned short) {
  if (out == nullptr) return 0;
  *out = nullptr;
  if (m_blV7Mode) return SaveStandardData(out);
  return SaveV6Data(out);
}

int CSealOperator::SaveV6Data(unsigned char** out) {
  if (m_pFileHeader == nullptr || m_pSealData == nullptr) return 0;
  const size_t container_len = oesqx::seal::ContainerSize(m_pSealData);
  if (container_len > INT_MAX) return 0;
  m_pFileHeader->dwReserved3 = 0;

  oesqx::seal::BlockKey key;
  std::vector<uint8_t> block;
  if (!EncipherContainer(reinterpret_cast<const unsigned char*>(m_pSealData), container_len,
                         m_cPassword, &key, &block)) {
    return 0;
  }
  const size_t total = block.size() + SEAL_FILE_HEADER_SIZE;
  m_pFileHeader->dwTotalLength = static_cast<uint32_t>(total);
  m_pFileHeader->dwDataLength = static_cast<uint32_t>(container_len);
  m_pFileHeader->bKeyFactor = key.factor;

  auto* file = static_cast<unsigned char*>(std::malloc(total));
  if (file == nullptr) return 0;
  std::memcpy(file, m_pFileHeader, SEAL_FILE_HEADER_SIZE);
  std::memcpy(file + SEAL_FILE_HEADER_SIZE, block.data(), block.size());
  GenerateMD5(file + 8, file + 24, static_cast<unsigned>(total - 24));
  std::memcpy(m_pFileHeader->bMD5, file + 8, 16);
  return oesqx::seal::FinishSealFile(file, static_cast<int>(total), out);
}
