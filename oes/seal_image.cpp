// OES_GetSealImage and OES_GetSignImage: the picture of a seal, or of the
// seal inside a signature structure, as a GIF with a transparent
// background, and its display size in millimetres.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/atomic_file.h"
#include "common/debuglog.h"
#include "common/malloc_ptr.h"
#include "common/paths.h"
#include "oes/oes_api.h"
#include "oes/remembered_seal.h"
#include "oes/signature.h"
#include "oes/trace.h"
#include "seal/seal_bitmap.h"
#include "seal/seal_gif.h"
#include "seal/seal_operator.h"

namespace {

namespace dbg = oesqx::dbg;

// Added to the GIF size on a length query, so a caller's buffer has room.
constexpr int kSealImageSlack = 2000;
constexpr int kSignImageSlack = 1000;

struct Rendered {
  oesqx::MallocOut gif;
  int size = 0;
  int width_mm = 0, height_mm = 0;
};

int Millimetres(unsigned pixels) { return static_cast<int>(pixels * 25.4 / 96.0); }

// The first record of the loaded seal drawn for now and encoded; false when
// the picture cannot be had or encoded. The operator is the caller's own and
// goes with the call, so a picture stored as 24-bit rows is diffused on the
// record's own bytes; other depths are widened into a copy first.
bool Render(CSealOperator* op, SEAL_DATA_V6* record, Rendered* out) {
  oesqx::MallocOut widened;
  unsigned char* rows = oesqx::seal::Stored24BitRows(record);
  if (rows == nullptr) {
    widened.p = op->GetSealDIB24BitsFromSealData(record, static_cast<unsigned>(std::time(nullptr)));
    rows = widened.p;
  }
  if (rows == nullptr) return false;
  if (!oesqx::seal::Rows24ToTransparentGifInPlace(rows, record->wWidth, record->wHeight,
                                                  &out->gif.p, &out->size)) {
    return false;
  }
  out->width_mm = Millimetres(record->wDispWidth);
  out->height_mm = Millimetres(record->wDispHeight);
  return true;
}

void PutSizes(const Rendered& r, int* width, int* height) {
  if (width != nullptr) *width = r.width_mm;
  if (height != nullptr) *height = r.height_mm;
}

// What a length query reports: the GIF size and some slack.
int QueryLength(const Rendered& r, int slack) {
  return r.size > INT32_MAX - slack ? INT32_MAX : r.size + slack;
}

// Copies the GIF when the caller's buffer holds it. A too small buffer
// gets nothing and learns the length a query would report.
int Deliver(const Rendered& r, int slack, unsigned char* buffer, int* length) {
  if (*length < r.size) {
    *length = QueryLength(r, slack);
    return OES_ERR_SPACE;
  }
  std::memcpy(buffer, r.gif.p, static_cast<size_t>(r.size));
  *length = r.size;
  return OES_OK;
}

}  // namespace

extern "C" {

OES_API int OES_GetSealImage(unsigned char* puchSealData, int iSealDataLen, int iRenderFlag,
                             unsigned char* puchSealImage, int* piSealImageLen, int* piSealWidth,
                             int* piSealHeight) {
  dbg::Str("OES_GetSealImage S");
  oesqx::oes::TraceIn(puchSealData, iSealDataLen);
  dbg::Int(iRenderFlag);
  oesqx::oes::TraceOut(puchSealImage, piSealImageLen);
  const unsigned char* data = puchSealData;
  int len = iSealDataLen;
  std::vector<uint8_t> remembered;
  oesqx::oes::SealOrRemembered(&data, &len, &remembered);
  if (piSealImageLen == nullptr || data == nullptr || len < 1) {
    dbg::Str("OES_GetSealImage E1");
    return OES_ERR_PARAM;
  }
  CSealOperator op;
  SEAL_DATA_V6* record = op.LoadData(data, len) > 0 ? op.GetSealData(0, nullptr) : nullptr;
  if (record == nullptr) {
    dbg::Str("OES_GetSealImage E1");
    return OES_ERR_SEAL_FORMAT;
  }
  dbg::Str("OES_GetSealImage P3");
  Rendered r;
  if (!Render(&op, record, &r)) {
    dbg::Str("OES_GetSealImage E1");
    return OES_ERR_SEAL_FORMAT;
  }
  dbg::Str("OES_GetSealImage P4");
  PutSizes(r, piSealWidth, piSealHeight);
  if (puchSealImage == nullptr) {
    *piSealImageLen = QueryLength(r, kSealImageSlack);
    dbg::Str("GetSealImage null");
    return OES_OK;
  }
  dbg::LabelInt("retSealImage,", r.size);
  return Deliver(r, kSealImageSlack, puchSealImage, piSealImageLen);
}

OES_API int OES_GetSignImage(unsigned char* puchSignedValue, int iSignedValueLen, int iRenderFlag,
                             unsigned char* puchSignImage, int* piSignImageLen, int* piSignWidth,
                             int* piSignHeight) {
  using oesqx::oes::ReadStop;
  dbg::Str("OES_GetSignImage S");
  oesqx::oes::TraceIn(puchSignedValue, iSignedValueLen);
  dbg::Int(iRenderFlag);
  oesqx::oes::TraceOut(puchSignImage, piSignImageLen);
  if (puchSignedValue == nullptr || iSignedValueLen <= 0 || piSignImageLen == nullptr) {
    dbg::Str("OES_GSI E0");
    return OES_ERR_PARAM;
  }
  oesqx::oes::SignatureParts parts;
  const ReadStop stop = oesqx::oes::ReadSignature(puchSignedValue,
                                                  static_cast<size_t>(iSignedValueLen), &parts);
  if (stop == ReadStop::kOuterTag) {
    dbg::Str("OES_GSI E1");
    return OES_ERR_SIGN_FORMAT;
  }
  if (stop == ReadStop::kOuterLength) {
    dbg::Str("OES_GSI E2");
    return OES_ERR_SIGN_FORMAT;
  }
  if (stop == ReadStop::kToBeSigned || !parts.has_to_be_signed) {
    dbg::Str("OES_GSI E3");
    return OES_ERR_SIGN_FORMAT;
  }
  if (stop == ReadStop::kVersion || stop == ReadStop::kSeal) {
    dbg::Str("OES_GSI ERR");
    return OES_ERR_SIGN_FORMAT;
  }
  dbg::Str("OES_GSI P1");
  const oesqx::oes::ByteView seal = parts.seal;
  CSealOperator op;
  SEAL_DATA_V6* record = seal.size <= INT32_MAX &&
                                 op.LoadData(seal.data, static_cast<int>(seal.size)) > 0
                             ? op.GetSealData(0, nullptr)
                             : nullptr;
  if (record == nullptr) {
    dbg::Data(seal.data, static_cast<int>(seal.size <= INT32_MAX ? seal.size : INT32_MAX));
    dbg::Str("OES_GSI ERR");
    return OES_ERR_SIGN_FORMAT;
  }
  dbg::Str("OES_GSI LoadData OK");
  oesqx::oes::RememberSeal(seal.data, seal.size);
  dbg::Str("OES_GSI P2");
  Rendered r;
  if (!Render(&op, record, &r)) {
    dbg::Str("OES_GSI EncodeErr");
    return OES_ERR_SIGN_FORMAT;
  }
  dbg::Str("OES_GSI P3");
  dbg::LabelInt("OES_GSI GIF=", r.size);
  PutSizes(r, piSignWidth, piSignHeight);
  if (puchSignImage == nullptr) {
    *piSignImageLen = QueryLength(r, kSignImageSlack);
    dbg::Str("OES_GSI retsize");
    return OES_OK;
  }
  const int result = Deliver(r, kSignImageSlack, puchSignImage, piSignImageLen);
  if (result != OES_OK) return result;
  // Best effort: the stamp picture also goes to its side file.
  oesqx::ReplaceFileAtomically(oesqx::paths::Resolve(oesqx::paths::kSignImageFile), r.gif.p,
                               static_cast<size_t>(r.size));
  dbg::Str("OES_GSI retimg");
  return OES_OK;
}

}  // extern "C"
