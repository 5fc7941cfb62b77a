/* OES electronic-seal provider interface of liboesqx.
 *
 * All calls return 0 on success or one of the OES_ERR_* codes. Text results
 * are NUL-terminated UTF-8 and their reported length counts the NUL.
 * Length query: pass a null output buffer and a valid length pointer; the
 * call stores the needed length and returns 0. A call that checks capacity
 * returns OES_ERR_SPACE when *length is too small. */
#ifndef OESQX_OES_OES_API_H
#define OESQX_OES_OES_API_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define OES_API __attribute__((visibility("default")))
#else
#define OES_API
#endif

enum {
  OES_OK = 0,
  OES_ERR_CANCEL = 16,
  OES_ERR_MB_MISMATCH = 2320,
  OES_ERR_GENERAL = 8192,
  OES_ERR_PARAM = 8193,
  OES_ERR_SPACE = 8194,
  OES_ERR_SIGN_FORMAT = 8195,
  OES_ERR_SEAL_REVOKED_ONLINE = 8196,
  OES_ERR_SEAL_NOT_FOUND = 8197,
  OES_ERR_ALGORITHM = 8198,
  OES_ERR_NO_KEY = 8199,
  OES_ERR_CONNECT = 8200,
  OES_ERR_SEAL_FORMAT = 8201,
  OES_ERR_VERIFY = 8208,
  OES_ERR_NO_CERT = 8209,
  OES_ERR_DATA = 8210,
  OES_ERR_PERMISSION = 8211,
  OES_ERR_PIN = 8212,
  OES_ERR_KEY_CALL = 8213,
  OES_ERR_CERT_INVALID = 8214,
  OES_ERR_KEY_LOCKED = 8215,
  OES_ERR_CHAIN = 8216
};

/* Provider name, company, version and extension. Each non-null buffer gets
 * its value (no capacity check: supply at least the reported length); each
 * non-null length pointer gets the length. Always 0. */
OES_API int OES_GetProviderInfo(unsigned char* puchName, int* piNameLen, unsigned char* puchCompany,
                                int* piCompanyLen, unsigned char* puchVersion, int* piVersionLen,
                                unsigned char* puchExtend, int* piExtendLen);

/* Current UTC time as "YYYYMMDDhhmmssZ" (length 16). */
OES_API int OES_GetSignDateTime(unsigned char* puchSignDateTime, int* piSignDateTimeLen);

/* "1.2.156.10197.1.501" and "1.2.156.10197.1.401" (length 20). */
OES_API int OES_GetSignMethod(unsigned char* puchSignMethod, int* piSignMethodLen);
OES_API int OES_GetDigestMethod(unsigned char* puchDigestMethod, int* piDigestMethodLen);

/* Digest of the data with "SM3" (or its identifier, or a null algorithm),
 * "SHA1" (or "1.3.14.3.2.26") or "MD5"; other names give OES_ERR_ALGORITHM. */
OES_API int OES_Digest(unsigned char* puchData, int iDataLen, unsigned char* puchAlgo, int iAlgoLen,
                       unsigned char* puchDigestValue, int* piDigestValueLen);

/* The message text of an OES code ("Err=<code>" for unknown codes). A null
 * buffer reports 64. */
OES_API int OES_GetErrMessage(unsigned long errCode, unsigned char* puchErrMessage,
                              int* piErrMessageLen);

/* The seals the user holds, from the key's seal container or from the seal
 * server: identifier and name of each as NUL-terminated UTF-8 texts, then
 * one more NUL; the length counts up to the NUL after the last name. A null
 * buffer reports 8192; a buffer below the length + 1 gives 8194 with that
 * length. 8193 without a key, 8197 with no seal, 16 after a message box. */
OES_API int OES_GetSealList(unsigned char* puchSealListData, int* piSealListDataLen);
/* One seal as seal data of its own: the seal with that identifier (the
 * first when it is empty; read up to iSealIdLen bytes when that is above
 * 0). A null buffer reports 65535; a short buffer gives 8194 with the
 * length + 4096. 8192 no such seal, 8193 no key, 8197 no seal container,
 * 8201 it does not load, 16 after a message box. */
OES_API int OES_GetSeal(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchSealData,
                        int* piSealDataLen);

/* Properties of the first seal in the seal data (null or iSealDataLen < 1:
 * the seal of the stamp last shown or verified). Each non-null buffer gets
 * its value with a NUL (the certificate without one); no capacity is
 * checked, so supply at least what a call with null buffers reports (18
 * for each date). 8193 without any seal, 8201 when the data holds none. */
OES_API int OES_GetSealInfo(unsigned char* puchSealData, int iSealDataLen,
                            unsigned char* puchSealId, int* piSealIdLen,
                            unsigned char* puchVersion, int* piVersionLen,
                            unsigned char* puchVenderId, int* piVenderIdLen,
                            unsigned char* puchSealType, int* piSealTypeLen,
                            unsigned char* puchSealName, int* piSealNameLen,
                            unsigned char* puchCertInfo, int* piCertInfoLen,
                            unsigned char* puchValidStart, int* piValidStartLen,
                            unsigned char* puchValidEnd, int* piValidEndLen,
                            unsigned char* puchSignedDate, int* piSignedDateLen,
                            unsigned char* puchSignerName, int* piSignerNameLen,
                            unsigned char* puchSignMethod, int* piSignMethodLen);
/* The same; the two reserved pointers are ignored. */
OES_API int OES_GetSealInfoEx(unsigned char* puchSealData, int iSealDataLen,
                              unsigned char* puchSealId, int* piSealIdLen,
                              unsigned char* puchVersion, int* piVersionLen,
                              unsigned char* puchVenderId, int* piVenderIdLen,
                              unsigned char* puchSealType, int* piSealTypeLen,
                              unsigned char* puchSealName, int* piSealNameLen,
                              unsigned char* puchCertInfo, int* piCertInfoLen,
                              unsigned char* puchValidStart, int* piValidStartLen,
                              unsigned char* puchValidEnd, int* piValidEndLen,
                              unsigned char* puchSignedDate, int* piSignedDateLen,
                              unsigned char* puchSignerName, int* piSignerNameLen,
                              unsigned char* puchSignMethod, int* piSignMethodLen,
                              void* reserved1, void* reserved2);

/* The seal's picture as a GIF with a transparent background, and its
 * display size in millimetres. A null image buffer reports the GIF size
 * plus 2000; a buffer whose *piSealImageLen is below the GIF size gets
 * nothing, 8194 and that same length. iRenderFlag is ignored. */
OES_API int OES_GetSealImage(unsigned char* puchSealData, int iSealDataLen, int iRenderFlag,
                             unsigned char* puchSealImage, int* piSealImageLen, int* piSealWidth,
                             int* piSealHeight);

/* The picture of the seal inside a signature structure, as above (a query
 * reports the GIF size plus 1000). The seal is remembered for the calls
 * above; a delivered picture is also written to the stamp picture file.
 * 8195 when the structure or its seal cannot be read. */
OES_API int OES_GetSignImage(unsigned char* puchSignedValue, int iSignedValueLen, int iRenderFlag,
                             unsigned char* puchSignImage, int* piSignImageLen, int* piSignWidth,
                             int* piSignHeight);

/* Stamps a document: the seal with that identifier (as OES_GetSeal takes
 * it), the document property and digest (at most 63 bytes) and the signing
 * time, signed with the key. A null puchSignValue reports seal length +
 * certificate length + 600. puchSignMethod is not consulted. 8193 bad
 * arguments, 8201 seal without a record, 8209 no key or certificate,
 * 8211 no right or a classification status that does not allow stamping,
 * 8214 certificate invalid, 8210 malformed server reply, 8196 seal not
 * valid at the server, 8212 wrong PIN, 8213 key call failed, 8215 key
 * locked, 8194 buffer too small (with the length), 16 after a message box
 * or a failed exchange; OES_GetSeal's codes pass unchanged. */
OES_API int OES_Sign(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchDocProperty,
                     int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                     unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                     int iSignDateTimeLen, unsigned char* puchSignValue, int* piSignValueLen);
/* The same with the document's classification information (a JSON-like
 * text), sent to the publishing server and embedded in version-4 stamps.
 * The two reserved pointer/length pairs are accepted and ignored. */
OES_API int OES_Sign_BM(unsigned char* puchSealId, int iSealIdLen, unsigned char* puchDocProperty,
                        int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                        unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                        int iSignDateTimeLen, unsigned char* puchBMInfo, int iBMInfoLen,
                        unsigned char* puchReserved1, int iReserved1Len, unsigned char* puchReserved2,
                        int iReserved2Len, unsigned char* puchSignValue, int* piSignValueLen);

/* Verifies a stamp (puchSignValue). When puchDigestData is non-null with a
 * length above 0 it must equal the stamped digest (else 8208). iOnline
 * asks the publishing server; otherwise the verification is recorded for
 * later upload. 0 valid; 8195 not a structure, -121/-120 unreadable, -210
 * signature invalid, -111 signature not checkable, 8216 no trusted root,
 * 8214/8196 checking-mode or server refusals, 8210 malformed reply, 16
 * after a message box, 2320 classification differs. The other arguments
 * are only logged. */
OES_API int OES_Verify(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                       int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                       unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                       int iSignDateTimeLen, unsigned char* puchSignValue, int iSignValueLen, int iOnline);
/* The same with the document's classification information, compared with
 * the classification a version-4 stamp carries (2320 when they differ). The
 * two reserved pointer/length pairs are accepted and ignored. */
OES_API int OES_Verify_BM(unsigned char* puchSealData, int iSealDataLen, unsigned char* puchDocProperty,
                          int iDocPropertyLen, unsigned char* puchDigestData, int iDigestDataLen,
                          unsigned char* puchSignMethod, int iSignMethodLen, unsigned char* puchSignDateTime,
                          int iSignDateTimeLen, unsigned char* puchBMInfo, int iBMInfoLen,
                          unsigned char* puchReserved1, int iReserved1Len, unsigned char* puchReserved2,
                          int iReserved2Len, unsigned char* puchSignValue, int iSignValueLen, int iOnline);

/* Changes the run-time setting named by pName to pValue.
 * 0 on success, 8192 for an unknown name, -121 for a bad driver slot, 8193
 * for a serial filter longer than 255 characters; "VERIFY_KEY_PIN" returns
 * the key's code. */
OES_API int OES_SetValue(const char* pName, const char* pValue);

/* Bit 0 set: seals are taken from the key even with a seal server address;
 * bit 1 set: no publishing server checks. */
OES_API extern int g_nOESSetFlag;

#ifdef __cplusplus
}
#endif

#endif
