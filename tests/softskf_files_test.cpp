// Files on the software SKF key: the seal object's size, rights, reads
// and writes, space, and atomic replacement in the store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "softskf_driver.h"

namespace oesqx::test {
namespace {

// Each test gets a fresh store holding one SM2 key and its own loaded driver. store_ is declared
// first, so it is built before the driver and destroyed after it.
class SoftSkfFiles : public ::testing::Test {
 protected:
  void SetUp() override { store_.Add(SoftKeyStore::Sm2()); }

  // Creates "QXSeal" as the library does (30000 bytes, anyone reads, the
  // user writes) on a logged-in session.
  void CreateSeal(SkfSession& s) {
    // ASSERT inside a helper returns only from the helper, so after a failed login or create the
    // calling test carries on.
    ASSERT_EQ(s.Login(), SAR_OK);
    ASSERT_EQ(d_.SKF_CreateFile(s.app(), "QXSeal", 30000, SECURE_ANYONE_ACCOUNT, SECURE_USER_ACCOUNT), SAR_OK);
  }
  Bytes Read(HAPPLICATION app, ULONG offset, ULONG size) {
    // Returns what the driver says it read, trimmed to len. EXPECT is used because gtest's ASSERT
    // cannot appear in a function that returns a value.
    Bytes out(size);
    ULONG len = size;
    EXPECT_EQ(d_.SKF_ReadFile(app, "QXSeal", offset, size, out.data(), &len), SAR_OK);
    out.resize(len);
    return out;
  }
  std::string FilesDir() const { return store_.dir() + "/SoftKey0/QXSeal/files"; }

  SoftKeyStore store_;
  SkfDriver d_;
};

TEST_F(SoftSkfFiles, SealObjectFillsItsFileExactlyAndReadsBackWithoutLogin) {
  SkfSession s(d_);
  CreateSeal(s);
  Bytes data(30000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // Writes must stay inside the 30000-byte file: 30001 bytes at offset 0 and 30000 bytes at offset
  // 1 each end one byte past it.
  EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, data.data(), 30001), SAR_INDATALENERR);
  EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 1, data.data(), 30000), SAR_INDATALENERR);
  ASSERT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, data.data(), 30000), SAR_OK);

  SkfSession reader(d_);  // not logged in: read right is "anyone"
  EXPECT_EQ(Read(reader.app(), 0, 30000), data);
  EXPECT_EQ(Read(reader.app(), 4, 4), Bytes(data.begin() + 4, data.begin() + 8));
  // 29990 + 100 runs past 30000, so only the last 10 bytes come back.
  EXPECT_EQ(Read(reader.app(), 29990, 100).size(), 10u) << "a read past the end returns what there is";

  Bytes small(3);
  ULONG len = 3;
  // A 3-byte buffer for a 4-byte read is refused, and len reports the 4 bytes needed.
  EXPECT_EQ(d_.SKF_ReadFile(reader.app(), "QXSeal", 0, 4, small.data(), &len), SAR_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 4u);
  len = 4;
  // Offset 30001 starts beyond the file's end, which is a parameter error rather than a short
  // read.
  EXPECT_EQ(d_.SKF_ReadFile(reader.app(), "QXSeal", 30001, 4, small.data(), &len), SAR_INVALIDPARAMERR);
  EXPECT_EQ(d_.SKF_ReadFile(reader.app(), "Missing", 0, 4, small.data(), &len), SAR_FILE_NOT_EXIST);

  FILEATTRIBUTE attr;
  ASSERT_EQ(d_.SKF_GetFileInfo(reader.app(), "QXSeal", &attr), SAR_OK);
  EXPECT_STREQ(attr.FileName, "QXSeal");
  EXPECT_EQ(attr.FileSize, 30000u);
  EXPECT_EQ(attr.ReadRights, static_cast<ULONG>(SECURE_ANYONE_ACCOUNT));
  EXPECT_EQ(attr.WriteRights, static_cast<ULONG>(SECURE_USER_ACCOUNT));
  char names[64];
  ULONG size = sizeof(names);
  ASSERT_EQ(d_.SKF_EnumFiles(reader.app(), names, &size), SAR_OK);
  // The one file, listed as "QXSeal\0\0", is 8 bytes.
  EXPECT_EQ(std::string(names, size), std::string("QXSeal\0\0", 8));

  // An existing name is refused whatever rights are asked for.
  EXPECT_EQ(d_.SKF_CreateFile(s.app(), "QXSeal", 30000, 0xFF, 0x10), SAR_FILE_ALREADY_EXIST);
}

TEST_F(SoftSkfFiles, RightsFollowTheSessionsLogin) {
  SkfSession s(d_);
  const BYTE byte = 1;
  // Without a login even creating a file is refused.
  EXPECT_EQ(d_.SKF_CreateFile(s.app(), "QXSeal", 100, 0xFF, 0x10), SAR_USER_NOT_LOGGED_IN);
  ASSERT_EQ(s.Login(), SAR_OK);
  ASSERT_EQ(d_.SKF_CreateFile(s.app(), "QXSeal", 100, SECURE_ANYONE_ACCOUNT, SECURE_USER_ACCOUNT), SAR_OK);
  // Private can be read only by a logged-in user and written by nobody.
  ASSERT_EQ(d_.SKF_CreateFile(s.app(), "Private", 100, SECURE_USER_ACCOUNT, SECURE_NEVER_ACCOUNT), SAR_OK);

  // A second session on the same key sees the same files but not the first session's login.
  SkfSession other(d_);
  BYTE out[4];
  ULONG len = sizeof(out);
  EXPECT_EQ(d_.SKF_WriteFile(other.app(), "QXSeal", 0, &byte, 1), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(d_.SKF_DeleteFile(other.app(), "QXSeal"), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(d_.SKF_ReadFile(other.app(), "Private", 0, 4, out, &len), SAR_USER_NOT_LOGGED_IN);
  EXPECT_EQ(d_.SKF_ReadFile(s.app(), "Private", 0, 4, out, &len), SAR_OK);
  EXPECT_EQ(d_.SKF_WriteFile(s.app(), "Private", 0, &byte, 1), SAR_USER_NOT_LOGGED_IN) << "never writable";
  // ClearSecureState logs s out, so its write to QXSeal is refused until the next Login.
  ASSERT_EQ(d_.SKF_ClearSecureState(s.app()), SAR_OK);
  EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, &byte, 1), SAR_USER_NOT_LOGGED_IN);

  ASSERT_EQ(s.Login(), SAR_OK);
  EXPECT_EQ(d_.SKF_DeleteFile(s.app(), "QXSeal"), SAR_OK);
  // The second delete finds nothing to remove.
  EXPECT_EQ(d_.SKF_DeleteFile(s.app(), "QXSeal"), SAR_FILE_NOT_EXIST);
}

TEST_F(SoftSkfFiles, FileLargerThanTheFreeSpaceIsRefused) {
  softkey::DeviceInfo info;
  const std::string dev = store_.dir() + "/SoftKey0";
  ASSERT_TRUE(softkey::LoadDevice(dev, &info));
  // Free space becomes total minus the one container's charge, exactly 30000 bytes, so a
  // 30001-byte file does not fit and a 30000-byte one does.
  info.total_space = softkey::kContainerCharge + 30000;
  ASSERT_TRUE(softkey::SaveDevice(dev, info));
  SkfSession s(d_);
  ASSERT_EQ(s.Login(), SAR_OK);
  EXPECT_EQ(d_.SKF_CreateFile(s.app(), "Big", 30001, 0xFF, 0x10), SAR_NO_ROOM);
  EXPECT_EQ(d_.SKF_CreateFile(s.app(), "QXSeal", 30000, 0xFF, 0x10), SAR_OK);
}

TEST_F(SoftSkfFiles, FailedWriteLeavesTheOldContentAndNoStrayFile) {
  SkfSession s(d_);
  CreateSeal(s);
  const Bytes old = ToBytes("old seal data");
  ASSERT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, old.data(), static_cast<ULONG>(old.size())), SAR_OK);
  // The raw record in the store, kept to show the failed write changes none of its bytes.
  const Bytes stored = ReadFile(FilesDir() + "/QXSeal");
  const Bytes fresh = ToBytes("new seal data, longer");
  {
    // The new file is written but never replaces the old one.
    FailOnDemand fail("store_write=1");
    EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, fresh.data(), static_cast<ULONG>(fresh.size())),
              SAR_WRITEFILEERR);
  }
  EXPECT_EQ(ReadFile(FilesDir() + "/QXSeal"), stored);
  // No leftover file from the failed write sits beside QXSeal.
  EXPECT_EQ(ListDir(FilesDir()), std::vector<std::string>{"QXSeal"});
  EXPECT_EQ(Read(s.app(), 0, static_cast<ULONG>(old.size())), old);
  {
    // A refused call changes nothing either.
    FailOnDemand fail("SKF_WriteFile=1:0x0A000008");
    // Within this block the test expects the first SKF_WriteFile call to fail and the retry to
    // succeed. The retried content is what the read below returns.
    EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, fresh.data(), static_cast<ULONG>(fresh.size())),
              static_cast<ULONG>(SAR_WRITEFILEERR));
    EXPECT_EQ(d_.SKF_WriteFile(s.app(), "QXSeal", 0, fresh.data(), static_cast<ULONG>(fresh.size())), SAR_OK)
        << "only the first call fails";
  }
  EXPECT_EQ(Read(s.app(), 0, static_cast<ULONG>(fresh.size())), fresh);
}

TEST_F(SoftSkfFiles, DamagedFileRecordReadsAsAnErrorNotAsData) {
  SkfSession s(d_);
  CreateSeal(s);
  const std::string path = FilesDir() + "/QXSeal";
  Bytes raw = ReadFile(path);
  raw.resize(raw.size() - 1);  // shorter than its declared size
  WriteFile(path, raw);
  BYTE out[4];
  ULONG len = sizeof(out);
  // A truncated record is reported as SAR_FILEERR instead of returning the bytes that remain.
  EXPECT_EQ(d_.SKF_ReadFile(s.app(), "QXSeal", 0, 4, out, &len), SAR_FILEERR);
}

}  // namespace
}  // namespace oesqx::test
