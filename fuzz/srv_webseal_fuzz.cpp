// The server calls on arbitrary web seal data: the first byte chooses the
// form (even: the rest is the text itself; odd: the rest is store data,
// handed over as Base64), then the set is opened and every stamp walked,
// rendered as Base64 GIF with its geometry and converted to the text form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "image/qx_image.h"
#include "webseal/srv_seal_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  std::string text;
  if (data[0] & 1) {
    CBase64Coder coder;
    coder.Encode(data + 1, static_cast<unsigned>(size - 1));
    text.assign(reinterpret_cast<const char*>(coder.EncodedMessage()), coder.EncodedMessageSize());
  } else {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const int slot = SrvSealUtil_openWebSeal(text.c_str(), "pw");
  if (slot == 0) return 0;
  static std::vector<char> picture(SRVSEAL_IMAGE_TEXT_SIZE), block(SRVSEAL_WEBSIGN_TEXT_SIZE);
  char name[SRVSEAL_NAME_SIZE] = "", geometry[SRVSEAL_GEOMETRY_SIZE];
  for (int i = 0; i < 64 && SrvSealUtil_nextWebSeal(name, slot, name) > 0; ++i) {
    SrvSealUtil_getWebSealImgBase64(slot, name, picture.data(), "Zm9ybQ==", 0, geometry);
    SrvSealUtil_convertWebsignData(slot, name, block.data());
  }
  SrvSealUtil_closeWebSeal(slot);
  return 0;
}
