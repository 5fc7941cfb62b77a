/* The smart-key (SKF) driver interface as the key functions call it: the
 * types, structures, constants and entry points of the GM/T 0016 interface
 * laid out for 64-bit Linux. Drivers are loaded at run time, so the entry
 * points appear as function-pointer types (PFN_SKF_*). A driver that
 * implements them defines SKF_API_PROTOTYPES before including this header to
 * get the prototypes as well, which lets the compiler check its definitions
 * (and SKF_API_EXPORT, e.g. to a visibility attribute, to export them).
 *
 * Input strings and buffers are const-qualified here; on this platform that
 * is the same calling convention as the unqualified forms drivers commonly
 * declare, so any conforming driver can be called through these types. */
#ifndef OESQX_KEYS_SKF_API_H
#define OESQX_KEYS_SKF_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Basic types: ULONG and friends are 32 bits wide on every platform. */
typedef int8_t INT8;
/* Every alias rests on a fixed-width type, so sizes match the driver's C interface whatever the
   compiler's own long is. On 64-bit Linux a plain long is 8 bytes and would misplace every ULONG
   field and argument. */
typedef int16_t INT16;
typedef int32_t INT32;
typedef uint8_t UINT8;
typedef uint16_t UINT16;
typedef uint32_t UINT32;
/* BOOL is a 32-bit integer, not C++ bool. Drivers write four bytes through a BOOL pointer, as
   SKF_GetPINInfo does for the default-PIN flag, so the caller's variable must have this type. */
typedef INT32 BOOL;
typedef UINT8 BYTE;
typedef char CHAR;
typedef INT16 SHORT;
typedef UINT16 USHORT;
typedef INT32 LONG;
/* ULONG is the result type of every entry point and the width of lengths, retry counts and result
   codes. All SAR_ codes fit in it. */
typedef UINT32 ULONG;
typedef UINT32 UINT;
typedef UINT16 WORD;
typedef UINT32 DWORD;
typedef UINT32 FLAGS;
/* LPSTR marks a buffer the driver writes, such as name lists. LPCSTR marks input strings such as
   PINs and names. */
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
/* Handles are opaque pointers the driver hands out. DEVHANDLE, HAPPLICATION and HCONTAINER are the
   same type, so the compiler does not catch one passed where another belongs. */
typedef void* HANDLE;
typedef HANDLE DEVHANDLE;
typedef HANDLE HAPPLICATION;
typedef HANDLE HCONTAINER;

#ifndef TRUE
/* Defined only when absent, so a definition from another header stays in force. */
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Sizes fixed by the interface. */
#define MAX_RSA_MODULUS_LEN 256
/* The public exponent has four bytes. */
#define MAX_RSA_EXPONENT_LEN 4
/* The ECC bounds are in bits. The structures divide by 8, giving 64-byte coordinate and signature
   fields. */
#define ECC_MAX_XCOORDINATE_BITS_LEN 512
#define ECC_MAX_YCOORDINATE_BITS_LEN 512
#define ECC_MAX_MODULUS_BITS_LEN 512
/* IV room in bytes. BLOCKCIPHERPARAM's IVLen says how many are used. */
#define MAX_IV_LEN 32

#pragma pack(push, 1)

/* Two bytes, used in DEVINFO for the interface, hardware and firmware versions. */
typedef struct Struct_Version {
  BYTE major;
  BYTE minor;
} VERSION;

/* With 1-byte packing the fields follow with no padding, exactly as the driver writes them. The
   two versions and four text fields take 198 bytes, so AlgSymCap starts at offset 198, not on a
   4-byte boundary, and the whole structure is 294 bytes. */
typedef struct Struct_DEVINFO {
  VERSION Version;
  /* The text fields are fixed-width arrays inside the structure, not pointers, so readers take
     them together with their sizes. */
  CHAR Manufacturer[64];
  CHAR Issuer[64];
  CHAR Label[32];
  CHAR SerialNumber[32];
  VERSION HWVersion;
  VERSION FirmwareVersion;
  ULONG AlgSymCap;
  ULONG AlgAsymCap;
  ULONG AlgHashCap;
  ULONG DevAuthAlgId;
  /* The two space counts appear as raw numbers in the key information text. */
  ULONG TotalSpace;
  ULONG FreeSpace;
  ULONG MaxECCBufferSize;
  ULONG MaxBufferSize;
  /* The reserved tail belongs to the layout the driver fills, so it must stay for the size to
     match. */
  BYTE Reserved[64];
} DEVINFO, *PDEVINFO;

/* One RSA public key. The modulus field always has 256 bytes, and BitLen gives the key's actual
   size. */
typedef struct Struct_RSAPUBLICKEYBLOB {
  ULONG AlgID;
  ULONG BitLen;
  BYTE Modulus[MAX_RSA_MODULUS_LEN];
  BYTE PublicExponent[MAX_RSA_EXPONENT_LEN];
} RSAPUBLICKEYBLOB, *PRSAPUBLICKEYBLOB;

/* One ECC public key. Each coordinate has a 64-byte field, and BitLen gives the curve size. */
typedef struct Struct_ECCPUBLICKEYBLOB {
  ULONG BitLen;
  BYTE XCoordinate[ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE YCoordinate[ECC_MAX_YCOORDINATE_BITS_LEN / 8];
} ECCPUBLICKEYBLOB, *PECCPUBLICKEYBLOB;

/* r and s right-aligned in 64-byte fields: a 256-bit value fills the last
 * 32 bytes of each. */
typedef struct Struct_ECCSIGNATUREBLOB {
  /* Each blob is 128 bytes: r then s. */
  BYTE r[ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE s[ECC_MAX_XCOORDINATE_BITS_LEN / 8];
} ECCSIGNATUREBLOB, *PECCSIGNATUREBLOB;

/* Cipher[1] marks the start of a ciphertext of CipherLen bytes. Such a blob needs room for
   CipherLen bytes from Cipher onward, beyond the one declared. */
typedef struct Struct_ECCCIPHERBLOB {
  BYTE XCoordinate[ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  BYTE YCoordinate[ECC_MAX_XCOORDINATE_BITS_LEN / 8];
  /* A fixed 32-byte field between the point and the ciphertext length. */
  BYTE HASH[32];
  ULONG CipherLen;
  BYTE Cipher[1];
} ECCCIPHERBLOB, *PECCCIPHERBLOB;

/* Passed by value to SKF_EncryptInit and SKF_DecryptInit, so caller and driver must agree on this
   packed layout byte for byte. */
typedef struct Struct_BLOCKCIPHERPARAM {
  BYTE IV[MAX_IV_LEN];
  ULONG IVLen;
  ULONG PaddingType;
  ULONG FeedBitLen;
} BLOCKCIPHERPARAM, *PBLOCKCIPHERPARAM;

/* Describes one file in an application. The rights fields take the SECURE_ account values below. */
typedef struct Struct_FILEATTRIBUTE {
  CHAR FileName[32];
  ULONG FileSize;
  ULONG ReadRights;
  ULONG WriteRights;
} FILEATTRIBUTE, *PFILEATTRIBUTE;

#pragma pack(pop)

/* Algorithm identifiers. */
#define SGD_SM1_ECB 0x00000101
/* For SM1, SSF33 and SM4 alike, the ECB identifier ends in 1 and the CBC identifier in 2. */
#define SGD_SM1_CBC 0x00000102
#define SGD_SSF33_ECB 0x00000201
#define SGD_SSF33_CBC 0x00000202
#define SGD_SM4_ECB 0x00000401
#define SGD_SM4_CBC 0x00000402
/* The RSA and the three SM2 identifiers sit in the upper bits, clear of the symmetric and hash
   identifiers. */
#define SGD_RSA 0x00010000
#define SGD_SM2_1 0x00020100 /* signature */
#define SGD_SM2_2 0x00020200 /* key exchange */
#define SGD_SM2_3 0x00020400 /* encryption */
/* The three hash identifiers are single distinct bits. */
#define SGD_SM3 0x00000001
#define SGD_SHA1 0x00000002
#define SGD_SHA256 0x00000004

/* PIN kinds. */
#define ADMIN_TYPE 0
/* The user PIN kind, which the key functions pass to verify, change and PIN information.
   Unblocking takes the admin PIN as its own argument. */
#define USER_TYPE 1

/* Access rights of files and applications. */
#define SECURE_NEVER_ACCOUNT 0x00000000
/* The user right is 0x10, and the anyone value 0xFF covers both it and the admin bit 0x01. */
#define SECURE_ADM_ACCOUNT 0x00000001
#define SECURE_USER_ACCOUNT 0x00000010
#define SECURE_ANYONE_ACCOUNT 0x000000FF

/* Device states (SKF_GetDevState). */
#define DEV_ABSENT_STATE 0x00000000
/* The values SKF_GetDevState writes for a device name. */
#define DEV_PRESENT_STATE 0x00000001
#define DEV_UNKNOW_STATE 0x00000002

/* Container types (SKF_GetContainerType, SKF_GetConProperty). */
#define CONTAINER_TYPE_EMPTY 0
/* The values SKF_GetContainerType writes. */
#define CONTAINER_TYPE_RSA 1
#define CONTAINER_TYPE_ECC 2

/* Result codes. */
#define SAR_OK 0x00000000
/* Each failure code is 0x0A000000 plus an index counting up by one from SAR_FAIL. The key
   functions compare results only with SAR_OK and log any other value as a number. */
#define SAR_FAIL 0x0A000001
#define SAR_UNKNOWNERR 0x0A000002
/* The key information code also uses this value for a driver that lacks SKF_GetDevInfo, so both
   cases take one path. */
#define SAR_NOTSUPPORTYETERR 0x0A000003
#define SAR_FILEERR 0x0A000004
#define SAR_INVALIDHANDLEERR 0x0A000005
#define SAR_INVALIDPARAMERR 0x0A000006
#define SAR_READFILEERR 0x0A000007
#define SAR_WRITEFILEERR 0x0A000008
#define SAR_NAMELENERR 0x0A000009
#define SAR_KEYUSAGEERR 0x0A00000A
#define SAR_MODULUSLENERR 0x0A00000B
#define SAR_NOTINITIALIZEERR 0x0A00000C
#define SAR_OBJERR 0x0A00000D
#define SAR_MEMORYERR 0x0A00000E
#define SAR_TIMEOUTERR 0x0A00000F
#define SAR_INDATALENERR 0x0A000010
#define SAR_INDATAERR 0x0A000011
#define SAR_GENRANDERR 0x0A000012
#define SAR_HASHOBJERR 0x0A000013
#define SAR_HASHERR 0x0A000014
#define SAR_GENRSAKEYERR 0x0A000015
#define SAR_RSAMODULUSLENERR 0x0A000016
#define SAR_CSPIMPRTPUBKEYERR 0x0A000017
#define SAR_RSAENCERR 0x0A000018
#define SAR_RSADECERR 0x0A000019
#define SAR_HASHNOTEQUALERR 0x0A00001A
#define SAR_KEYNOTFOUNTERR 0x0A00001B
#define SAR_CERTNOTFOUNTERR 0x0A00001C
#define SAR_NOTEXPORTERR 0x0A00001D
#define SAR_DECRYPTPADERR 0x0A00001E
#define SAR_MACLENERR 0x0A00001F
#define SAR_BUFFER_TOO_SMALL 0x0A000020
#define SAR_KEYINFOTYPEERR 0x0A000021
#define SAR_NOT_EVENTERR 0x0A000022
#define SAR_DEVICE_REMOVED 0x0A000023
#define SAR_PIN_INCORRECT 0x0A000024
#define SAR_PIN_LOCKED 0x0A000025
#define SAR_PIN_INVALID 0x0A000026
#define SAR_PIN_LEN_RANGE 0x0A000027
#define SAR_USER_ALREADY_LOGGED_IN 0x0A000028
#define SAR_USER_PIN_NOT_INITIALIZED 0x0A000029
#define SAR_USER_TYPE_INVALID 0x0A00002A
#define SAR_APPLICATION_NAME_INVALID 0x0A00002B
#define SAR_APPLICATION_EXISTS 0x0A00002C
#define SAR_USER_NOT_LOGGED_IN 0x0A00002D
#define SAR_APPLICATION_NOT_EXISTS 0x0A00002E
#define SAR_FILE_ALREADY_EXIST 0x0A00002F
#define SAR_NO_ROOM 0x0A000030
#define SAR_FILE_NOT_EXIST 0x0A000031
#define SAR_REACH_MAX_CONTAINER_COUNT 0x0A000032

/* Entry points: one X(name, return, arguments) line each, expanded into
 * PFN_ typedefs below and into prototypes for drivers. */
#define SKF_API_FUNCTIONS(X)                                                    \
  /* devices */                                                                 \
  X(SKF_EnumDev, (BOOL bPresent, LPSTR szNameList, ULONG* pulSize))             \
  X(SKF_ConnectDev, (LPCSTR szName, DEVHANDLE* phDev))                          \
  X(SKF_DisConnectDev, (DEVHANDLE hDev))                                        \
  X(SKF_GetDevState, (LPCSTR szDevName, ULONG* pulDevState))                    \
  X(SKF_GetDevInfo, (DEVHANDLE hDev, DEVINFO* pDevInfo))                        \
  /* PINs */                                                                    \
  X(SKF_ChangePIN, (HAPPLICATION hApplication, ULONG ulPINType,                 \
                    LPCSTR szOldPin, LPCSTR szNewPin, ULONG* pulRetryCount))    \
  X(SKF_GetPINInfo, (HAPPLICATION hApplication, ULONG ulPINType,                \
                     ULONG* pulMaxRetryCount, ULONG* pulRemainRetryCount,       \
                     BOOL* pbDefaultPin))                                       \
  X(SKF_VerifyPIN, (HAPPLICATION hApplication, ULONG ulPINType,                 \
                    LPCSTR szPIN, ULONG* pulRetryCount))                        \
  X(SKF_UnblockPIN, (HAPPLICATION hApplication, LPCSTR szAdminPIN,              \
                     LPCSTR szNewUserPIN, ULONG* pulRetryCount))                \
  X(SKF_ClearSecureState, (HAPPLICATION hApplication))                          \
  /* applications */                                                            \
  X(SKF_EnumApplication, (DEVHANDLE hDev, LPSTR szAppName, ULONG* pulSize))     \
  X(SKF_OpenApplication, (DEVHANDLE hDev, LPCSTR szAppName,                     \
                          HAPPLICATION* phApplication))                         \
  X(SKF_CloseApplication, (HAPPLICATION hApplication))                          \
  /* files */                                                                   \
  X(SKF_CreateFile, (HAPPLICATION hApplication, LPCSTR szFileName,              \
                     ULONG ulFileSize, ULONG ulReadRights, ULONG ulWriteRights)) \
  X(SKF_DeleteFile, (HAPPLICATION hApplication, LPCSTR szFileName))             \
  X(SKF_EnumFiles, (HAPPLICATION hApplication, LPSTR szFileList,                \
                    ULONG* pulSize))                                            \
  X(SKF_GetFileInfo, (HAPPLICATION hApplication, LPCSTR szFileName,             \
                      FILEATTRIBUTE* pFileInfo))                                \
  X(SKF_ReadFile, (HAPPLICATION hApplication, LPCSTR szFileName,                \
                   ULONG ulOffset, ULONG ulSize, BYTE* pbOutData,               \
                   ULONG* pulOutLen))                                           \
  X(SKF_WriteFile, (HAPPLICATION hApplication, LPCSTR szFileName,               \
                    ULONG ulOffset, const BYTE* pbData, ULONG ulSize))          \
  /* containers */                                                              \
  X(SKF_EnumContainer, (HAPPLICATION hApplication, LPSTR szContainerName,       \
                        ULONG* pulSize))                                        \
  X(SKF_OpenContainer, (HAPPLICATION hApplication, LPCSTR szContainerName,      \
                        HCONTAINER* phContainer))                               \
  X(SKF_CloseContainer, (HCONTAINER hContainer))                                \
  X(SKF_GetContainerType, (HCONTAINER hContainer, ULONG* pulContainerType))     \
  X(SKF_GetConProperty, (HCONTAINER hContainer, ULONG* pulConProperty))         \
  X(SKF_ExportCertificate, (HCONTAINER hContainer, BOOL bSignFlag,              \
                            BYTE* pbCert, ULONG* pulCertLen))                   \
  X(SKF_ExportPublicKey, (HCONTAINER hContainer, BOOL bSignFlag,                \
                          BYTE* pbBlob, ULONG* pulBlobLen))                     \
  /* cryptographic services */                                                  \
  X(SKF_GenRandom, (DEVHANDLE hDev, BYTE* pbRandom, ULONG ulRandomLen))         \
  X(SKF_RSASignData, (HCONTAINER hContainer, const BYTE* pbData,                \
                      ULONG ulDataLen, BYTE* pbSignature, ULONG* pulSignLen))   \
  X(SKF_ECCSignData, (HCONTAINER hContainer, const BYTE* pbData,                \
                      ULONG ulDataLen, PECCSIGNATUREBLOB pSignature))           \
  X(SKF_ExtECCVerify, (DEVHANDLE hDev, const ECCPUBLICKEYBLOB* pECCPubKeyBlob,  \
                       const BYTE* pbData, ULONG ulDataLen,                     \
                       const ECCSIGNATUREBLOB* pSignature))                     \
  X(SKF_ECCExportSessionKey, (HCONTAINER hContainer, ULONG ulAlgId,             \
                              const ECCPUBLICKEYBLOB* pPubKey,                  \
                              PECCCIPHERBLOB pData, HANDLE* phSessionKey))      \
  X(SKF_ImportSessionKey, (HCONTAINER hContainer, ULONG ulAlgId,                \
                           const BYTE* pbWrapedData, ULONG ulWrapedLen,         \
                           HANDLE* phKey))                                      \
  X(SKF_SetSymmKey, (DEVHANDLE hDev, const BYTE* pbKey, ULONG ulAlgID,          \
                     HANDLE* phKey))                                            \
  X(SKF_EncryptInit, (HANDLE hKey, BLOCKCIPHERPARAM EncryptParam))              \
  X(SKF_Encrypt, (HANDLE hKey, const BYTE* pbData, ULONG ulDataLen,             \
                  BYTE* pbEncryptedData, ULONG* pulEncryptedLen))               \
  X(SKF_EncryptUpdate, (HANDLE hKey, const BYTE* pbData, ULONG ulDataLen,       \
                        BYTE* pbEncryptedData, ULONG* pulEncryptedLen))         \
  X(SKF_EncryptFinal, (HANDLE hKey, BYTE* pbEncryptedData,                      \
                       ULONG* pulEncryptedDataLen))                             \
  X(SKF_DecryptInit, (HANDLE hKey, BLOCKCIPHERPARAM DecryptParam))              \
  X(SKF_Decrypt, (HANDLE hKey, const BYTE* pbEncryptedData,                     \
                  ULONG ulEncryptedLen, BYTE* pbData, ULONG* pulDataLen))       \
  X(SKF_DecryptUpdate, (HANDLE hKey, const BYTE* pbEncryptedData,               \
                        ULONG ulEncryptedLen, BYTE* pbData, ULONG* pulDataLen)) \
  X(SKF_DecryptFinal, (HANDLE hKey, BYTE* pbDecryptedData,                      \
                       ULONG* pulDecryptedDataLen))                             \
  X(SKF_DigestInit, (DEVHANDLE hDev, ULONG ulAlgID,                             \
                     const ECCPUBLICKEYBLOB* pPubKey, const BYTE* pucID,        \
                     ULONG ulIDLen, HANDLE* phHash))                            \
  X(SKF_Digest, (HANDLE hHash, const BYTE* pbData, ULONG ulDataLen,             \
                 BYTE* pbHashData, ULONG* pulHashLen))                          \
  X(SKF_DigestUpdate, (HANDLE hHash, const BYTE* pbData, ULONG ulDataLen))      \
  X(SKF_DigestFinal, (HANDLE hHash, BYTE* pHashData, ULONG* pulHashLen))        \
  X(SKF_CloseHandle, (HANDLE hHandle))

/* Each X line becomes one typedef. For example, X(SKF_CloseHandle, (HANDLE hHandle)) expands to
   typedef ULONG (*PFN_SKF_CloseHandle)(HANDLE hHandle), so every entry point returns its result
   code as ULONG. */
#define SKF_API_DECLARE_PFN(name, args) typedef ULONG (*PFN_##name) args;
/* Expanded inside the extern "C" block. The pointer types and the driver prototypes come from the
   same list, so their argument lists cannot drift apart. */
SKF_API_FUNCTIONS(SKF_API_DECLARE_PFN)
#undef SKF_API_DECLARE_PFN

#ifdef SKF_API_PROTOTYPES
#ifndef SKF_API_EXPORT
#define SKF_API_EXPORT
#endif
#define SKF_API_DECLARE_PROTO(name, args) SKF_API_EXPORT ULONG name args;
SKF_API_FUNCTIONS(SKF_API_DECLARE_PROTO)
#undef SKF_API_DECLARE_PROTO
#endif

#ifdef __cplusplus
}
#endif

#endif
