// Making a seal from an arbitrary picture with arbitrary parameters, into a
// buffer of exactly the size the header states for that picture; and the
// same bytes read back as seal data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/base64.h"
#include "image/qx_image.h"
#include "webseal/srv_seal_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 65536) return 0;
  const int kBits[] = {1, 2, 4, 8, 24, 16, 0, 32};
  const int bits = kBits[data[0] & 7];
  const int scale = data[1];
  const std::string id(1 + (data[2] & 3), 'I');
  CBase64Coder coder;
  coder.Encode(data + 3, static_cast<unsigned>(size - 3));
  const std::string arg =
      "STRDATA:" + std::string(reinterpret_cast<const char*>(coder.EncodedMessage()), coder.EncodedMessageSize());

  oesqx::QxImage probe;
  probe.Decode(data + 3, static_cast<uint32_t>(size - 3), oesqx::QXIMAGE_FORMAT_UNKNOWN);
  std::vector<char> out(SRVSEAL_SEAL_TEXT_SIZE(probe.GetWidth(), probe.GetHeight(), bits));
  SrvSealUtil_createSeal(out.data(), arg.c_str(), nullptr, id.c_str(), "Name", "third", 1000, bits, scale);

  static std::vector<char> picture(SRVSEAL_IMAGE_TEXT_SIZE);
  SrvSealUtil_getSealImgBase64(arg.c_str(), picture.data(), (data[2] & 4) ? "pw" : nullptr);
  return 0;
}
