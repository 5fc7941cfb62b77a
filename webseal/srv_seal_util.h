/* The server seal utility interface: web seal data opened into one of 16
 * slots, its stamps listed and rendered, old binary stamps converted to the
 * text form, new web seals signed with the key, seal files rendered, and new
 * seals made from a picture. Texts are UTF-8.
 *
 * Output texts go into buffers the caller provides; their size is not
 * passed, so each buffer must hold at least the size stated below (the
 * terminating zero included). No call writes more than that; a text that
 * would not fit makes the call fail instead.
 *
 * Threads: opening and closing take the slot lock, so any number of threads
 * may open and close sets at once. A set (slot) must be used by one thread
 * at a time and must not be closed while another thread still uses it.
 * SrvSealUtil_createWebSeal may run on any number of threads: each call has
 * the key to itself while it reads the certificate and signs. */
#ifndef OESQX_WEBSEAL_SRV_SEAL_UTIL_H
#define OESQX_WEBSEAL_SRV_SEAL_UTIL_H

#include "common/export.h"

/* Number of slots; slot numbers run from 1 to this. */
#define SRVSEAL_SLOTS 16

/* SrvSealUtil_nextWebSeal: a control name. */
#define SRVSEAL_NAME_SIZE 64
/* SrvSealUtil_getWebSealImgBase64: the geometry "x,y,width,height". */
#define SRVSEAL_GEOMETRY_SIZE 64
/* Largest GIF either picture call hands out as Base64; a larger picture
 * fails (getWebSealImgBase64: 0, getSealImgBase64: -10). */
#define SRVSEAL_MAX_GIF 65536
/* SrvSealUtil_getWebSealImgBase64 and SrvSealUtil_getSealImgBase64: the
 * Base64 text of a GIF of at most SRVSEAL_MAX_GIF bytes. */
#define SRVSEAL_IMAGE_TEXT_SIZE 87385
/* SrvSealUtil_convertWebsignData: one text-form block. Every binary stamp
 * fits; a text-form stamp whose block would be longer gives 0. */
#define SRVSEAL_WEBSIGN_TEXT_SIZE 655360
/* SrvSealUtil_createWebSeal: one text-form block (seal file of at most
 * 24576 bytes, key certificate of at most 16384 bytes, signature of at most
 * 65535 bytes, name, position and user identifier of at most 63 bytes). */
#define SRVSEAL_WEBSEAL_TEXT_SIZE 142680
/* SrvSealUtil_createSeal: the Base64 text of the new seal file made from a
 * picture of w x h pixels at the given bits per pixel. */
#define SRVSEAL_SEAL_ROWS(w, h, bits) \
  ((((unsigned long)(w) * ((bits) > 8 ? 24u : 8u) + 31u) / 32u * 4u) * (unsigned long)(h))
#define SRVSEAL_SEAL_TEXT_SIZE(w, h, bits)                                                   \
  (4u * ((SRVSEAL_SEAL_ROWS(w, h, bits) + SRVSEAL_SEAL_ROWS(w, h, bits) / 256u + 8192u + 2u) / \
         3u) + 1u)

OESQX_EXTERN_C_BEGIN

/* Opens web seal data (text form "WebSignDataBegin::..." or Base64 store
 * data) into a free slot; `password` (may be null) opens password-protected
 * seal data of its stamps. The slot number 1 to 16, also when the data
 * yields no stamp; 0 when every slot is in use or the set cannot be made. */
OESQX_API int SrvSealUtil_openWebSeal(const char* data, const char* password);

/* Releases the set in `slot` and frees the slot. 1 (also for a free slot);
 * 0 for a slot number outside 1 to 16. */
OESQX_API int SrvSealUtil_closeWebSeal(int slot);

/* The name of the first stamp (`current` null or empty) or of the stamp
 * after `current`, copied to `name` when not null (SRVSEAL_NAME_SIZE).
 * The name's length plus 1; -1 at the end, for an unknown current name or
 * a free slot; 0 for a slot number outside 1 to 16. */
OESQX_API int SrvSealUtil_nextWebSeal(char* name, int slot, const char* current);

/* Writes the picture of stamp `name` (empty: the first) as a GIF file at
 * `path` (replaced whole, never through a link). 1 on success; 0 when the
 * stamp is not found, cannot be decoded or has no picture, or the file
 * cannot be written (nothing is left at `path` then); -1 for handwriting
 * that cannot be drawn. A stamp whose form digest did not match is drawn
 * with a grey band across its middle. */
OESQX_API int SrvSealUtil_getWebSealImg(int slot, const char* name, const char* path);

/* The picture of stamp `name` (empty: the first) as Base64 GIF text in
 * `out` (SRVSEAL_IMAGE_TEXT_SIZE). `formData` (Base64, may be null) is
 * checked against the stamp's form digest on its first decoding.
 * `geometry` (may be null, SRVSEAL_GEOMETRY_SIZE) receives "x,y,w,h": the
 * stamp's position and its size scaled by its scale. The text length; 0
 * when the stamp is not found or cannot be decoded, has no picture or its
 * GIF cannot be made or exceeds SRVSEAL_MAX_GIF; -1 for handwriting that
 * cannot be drawn; -9 for a seal that cannot be read. */
OESQX_API int SrvSealUtil_getWebSealImgBase64(int slot, const char* name, char* out,
                                              const char* formData, int reserved,
                                              char* geometry);

/* Stamp `name` (empty: the first) as one block of the text form in `out`
 * (SRVSEAL_WEBSIGN_TEXT_SIZE). The text length; 0 on failure (no such
 * stamp, no seal data, a name, position or user identifier holding ";" or
 * control characters, or a block that would not fit). */
OESQX_API int SrvSealUtil_convertWebsignData(int slot, const char* name, char* out);

/* A new text-form block in `out` (SRVSEAL_WEBSEAL_TEXT_SIZE): the seal file
 * at `sealFile`, the SHA-1 of the Base64-decoded `formData` (may be null)
 * signed with the key, its position and the current time. The text length;
 * -1 for a missing argument or a name, position or user identifier that is
 * empty, longer than 63 bytes or holds ";" or control characters; -3 seal
 * file unreadable; -4 seal file empty; -5 seal file larger than 24576
 * bytes; -6 a key is in use but refused to sign (nothing is written to
 * `out`). Without any key the block is made with an empty signature. */
OESQX_API int SrvSealUtil_createWebSeal(char* out, const char* sealName, const char* sealPosition,
                                        const char* formData, int x, int y, const char* userId,
                                        const char* sealFile);

/* The picture of seal data (`seal`: "STRDATA:" + Base64, or a file path)
 * as Base64 GIF text in `out` (SRVSEAL_IMAGE_TEXT_SIZE). The text length;
 * 0 missing argument; -2 file unreadable; -3 empty file; -7 no data; -8
 * empty picture; -9 not a seal or not encodable; -10 GIF larger than
 * SRVSEAL_MAX_GIF. */
OESQX_API int SrvSealUtil_getSealImgBase64(const char* seal, char* out, const char* password);

/* A new V6 seal file made from a picture (`picture`: "STRDATA:" + Base64,
 * or a file path), as Base64 text in `out`
 * (SRVSEAL_SEAL_TEXT_SIZE(width, height, bitsPerPixel) of the picture).
 * `text3` may be null; `validUntil` is a day number (0: no limit). The
 * text length; -1 bad bits per pixel (1, 2, 4, 8, 24), scale (10 to 150),
 * or missing identifier or name; -2 picture unreadable; -3 empty picture
 * file; -4 not a picture; -5 the seal cannot be made. */
OESQX_API int SrvSealUtil_createSeal(char* out, const char* picture, void* reserved,
                                     const char* sealId, const char* sealName, const char* text3,
                                     unsigned int validUntil, int bitsPerPixel, int scale);

OESQX_EXTERN_C_END

#endif
