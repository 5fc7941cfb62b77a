// Files of an application: fixed size at creation, read and write rights
// checked against the handle's login, every write a whole-file replacement.
#include <sys/stat.h>

#include <cstring>

#include "tools/softskf/driver.h"

using namespace softskf;

namespace {

// SECURE_ANYONE_ACCOUNT is compared for equality, so it grants access only when it is the whole
// rights value. Otherwise each account bit grants access only while that account is logged in. For
// example, rights with both the user and admin bits and only the admin logged in gives true.
bool Allowed(const Application& app, ULONG rights) {
  if (rights == SECURE_ANYONE_ACCOUNT) return true;
  return ((rights & SECURE_USER_ACCOUNT) != 0 && app.user_logged_in) ||
         ((rights & SECURE_ADM_ACCOUNT) != 0 && app.admin_logged_in);
}

// The result is <app dir>/files/<name>. Callers check the name with ValidName first, so it can't
// contain '/' or start with '.'.
std::string FilePath(const Application& app, const char* name) {
  return app.dir + "/" + softkey::kFilesDir + "/" + name;
}

// lstat doesn't follow a final link, so a dangling link still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Opens the named file of an application handle into *file; SAR_OK or the
// code to return.
ULONG Open(HAPPLICATION h, LPCSTR name, Application** app, std::string* path, softkey::FileObject* file) {
  *app = Find<Application>(h, Kind::kApplication);
  // The order of checks sets which code wins: a bad handle before a null name, and a null name
  // before an invalid name.
  if (*app == nullptr) return SAR_INVALIDHANDLEERR;
  if (name == nullptr) return SAR_INVALIDPARAMERR;
  if (!softkey::ValidName(name)) return SAR_NAMELENERR;
  *path = FilePath(**app, name);
  // The existence check comes first because LoadFileObject returns false both for a missing file
  // and for a damaged one. Without it, a missing file would report SAR_FILEERR.
  if (!Exists(*path)) return SAR_FILE_NOT_EXIST;
  return softkey::LoadFileObject(*path, file) ? SAR_OK : SAR_FILEERR;
}

}  // namespace

extern "C" {

// Creates a zero-filled file of ulFileSize bytes. Either login is enough, whatever rights the file
// is given. The rights are stored as passed and not checked.
ULONG SKF_CreateFile(HAPPLICATION hApplication, LPCSTR szFileName, ULONG ulFileSize, ULONG ulReadRights,
                     ULONG ulWriteRights) {
  return Guarded("SKF_CreateFile", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    // Sizes above kMaxFileSize are refused here because SaveFileObject and LoadFileObject refuse
    // them too.
    if (szFileName == nullptr || ulFileSize == 0 || ulFileSize > softkey::kMaxFileSize)
      return SAR_INVALIDPARAMERR;
    if (!softkey::ValidName(szFileName)) return SAR_NAMELENERR;
    if (!app->user_logged_in && !app->admin_logged_in) return SAR_USER_NOT_LOGGED_IN;
    const std::string path = FilePath(*app, szFileName);
    if (Exists(path)) return SAR_FILE_ALREADY_EXIST;
    softkey::DeviceInfo info;
    if (!softkey::LoadDevice(app->device_dir, &info)) return SAR_FILEERR;
    // UsedSpace is 64-bit, so the sum can't wrap. For example, with total 1048576 and 1044480
    // used, a file of 8192 gives 1052672, which returns SAR_NO_ROOM.
    if (softkey::UsedSpace(app->device_dir) + ulFileSize > info.total_space) return SAR_NO_ROOM;
    // The files folder is made on the first create, and this succeeds when it already exists as a
    // real folder.
    if (!softkey::MakeStoreDir(app->dir + "/" + softkey::kFilesDir)) return SAR_FILEERR;
    softkey::FileObject file;
    file.size = ulFileSize;
    file.read_rights = ulReadRights;
    file.write_rights = ulWriteRights;
    // Zero-filling keeps content.size() equal to size, which SaveFileObject requires.
    file.content.assign(ulFileSize, 0);
    return softkey::SaveFileObject(path, file) ? SAR_OK : SAR_WRITEFILEERR;
  });
}

ULONG SKF_DeleteFile(HAPPLICATION hApplication, LPCSTR szFileName) {
  return Guarded("SKF_DeleteFile", [&]() -> ULONG {
    Application* app = nullptr;
    std::string path;
    softkey::FileObject file;
    const ULONG rv = Open(hApplication, szFileName, &app, &path, &file);
    if (rv != SAR_OK) return rv;
    // Deleting needs the file's write rights, not its read rights.
    if (!Allowed(*app, file.write_rights)) return SAR_USER_NOT_LOGGED_IN;
    return softkey::RemoveStoreFile(path) ? SAR_OK : SAR_FILEERR;
  });
}

ULONG SKF_EnumFiles(HAPPLICATION hApplication, LPSTR szFileList, ULONG* pulSize) {
  return Guarded("SKF_EnumFiles", [&]() -> ULONG {
    Application* app = Find<Application>(hApplication, Kind::kApplication);
    if (app == nullptr) return SAR_INVALIDHANDLEERR;
    // No login is needed to list. A missing files folder gives an empty list, and only regular
    // files with valid names are listed, sorted bytewise.
    return PutNameList(softkey::ListStore(app->dir + "/" + softkey::kFilesDir, false), szFileList, pulSize);
  });
}

ULONG SKF_GetFileInfo(HAPPLICATION hApplication, LPCSTR szFileName, FILEATTRIBUTE* pFileInfo) {
  return Guarded("SKF_GetFileInfo", [&]() -> ULONG {
    Application* app = nullptr;
    std::string path;
    softkey::FileObject file;
    const ULONG rv = Open(hApplication, szFileName, &app, &path, &file);
    if (rv != SAR_OK) return rv;
    if (pFileInfo == nullptr) return SAR_INVALIDPARAMERR;
    // Zeroing first leaves the unused bytes of FileName at zero.
    std::memset(pFileInfo, 0, sizeof(*pFileInfo));
    PutField(pFileInfo->FileName, sizeof(pFileInfo->FileName), szFileName);
    pFileInfo->FileSize = file.size;
    pFileInfo->ReadRights = file.read_rights;
    pFileInfo->WriteRights = file.write_rights;
    return SAR_OK;
  });
}

// *pulOutLen: in, the room at pbOutData; out, the bytes read. Reading
// past the end of the file returns what there is.
ULONG SKF_ReadFile(HAPPLICATION hApplication, LPCSTR szFileName, ULONG ulOffset, ULONG ulSize,
                   BYTE* pbOutData, ULONG* pulOutLen) {
  return Guarded("SKF_ReadFile", [&]() -> ULONG {
    Application* app = nullptr;
    std::string path;
    softkey::FileObject file;
    const ULONG rv = Open(hApplication, szFileName, &app, &path, &file);
    if (rv != SAR_OK) return rv;
    if (pulOutLen == nullptr) return SAR_INVALIDPARAMERR;
    if (!Allowed(*app, file.read_rights)) return SAR_USER_NOT_LOGGED_IN;
    // An offset equal to the size is allowed and reads 0 bytes. A larger one would make file.size
    // - ulOffset wrap.
    if (ulOffset > file.size) return SAR_INVALIDPARAMERR;
    // n is min(ulSize, size - offset). For example, size 100, offset 90 and ulSize 50 give n = 10.
    const ULONG n = ulSize < file.size - ulOffset ? ulSize : file.size - ulOffset;
    // A length query still needs the read rights checked above.
    if (pbOutData == nullptr) {
      *pulOutLen = n;
      return SAR_OK;
    }
    if (*pulOutLen < n) {
      *pulOutLen = n;
      return SAR_BUFFER_TOO_SMALL;
    }
    if (n != 0) std::memcpy(pbOutData, file.content.data() + ulOffset, n);
    *pulOutLen = n;
    return SAR_OK;
  });
}

ULONG SKF_WriteFile(HAPPLICATION hApplication, LPCSTR szFileName, ULONG ulOffset, const BYTE* pbData,
                    ULONG ulSize) {
  return Guarded("SKF_WriteFile", [&]() -> ULONG {
    Application* app = nullptr;
    std::string path;
    softkey::FileObject file;
    const ULONG rv = Open(hApplication, szFileName, &app, &path, &file);
    if (rv != SAR_OK) return rv;
    if (pbData == nullptr && ulSize != 0) return SAR_INVALIDPARAMERR;
    if (!Allowed(*app, file.write_rights)) return SAR_USER_NOT_LOGGED_IN;
    // The check uses size - offset rather than offset + ulSize, so a huge ulSize such as
    // 0xFFFFFFFF can't overflow past it. Writes never grow a file: size 100, offset 90, ulSize 11
    // is refused.
    if (ulOffset > file.size || ulSize > file.size - ulOffset) return SAR_INDATALENERR;
    if (ulSize != 0) std::memcpy(file.content.data() + ulOffset, pbData, ulSize);
    // The whole file, untouched bytes included, is rewritten as one replacement.
    return softkey::SaveFileObject(path, file) ? SAR_OK : SAR_WRITEFILEERR;
  });
}

}  // extern "C"
