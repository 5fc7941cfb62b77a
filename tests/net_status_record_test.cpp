// The status record of the publishing server's confirmations: every length
// and field is checked before use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"
#include "net/status_record.h"

namespace oesqx::test {
namespace {

const unsigned char kSha[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};

std::string DigestText() {
  return Base64(kSha, sizeof(kSha));  // 28 characters
}

bool Parse(const std::string& data, net::StatusRecord* r) {
  return net::ParseStatusRecord(data.data(), data.data() + data.size(), r);
}

TEST(StatusRecord, Fields) {
  net::StatusRecord r;
  ASSERT_TRUE(Parse(DigestText() + ";1;20261213101500;TOKEN-1::QUJD", &r));
  EXPECT_TRUE(r.has_digest);
  EXPECT_EQ(std::memcmp(r.digest, kSha, 20), 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.server_time, "20261213101500");
  EXPECT_EQ(r.token, "TOKEN-1");
  EXPECT_TRUE(net::StatusRecordMatches(r, kSha, "TOKEN-1", true));
  EXPECT_FALSE(net::StatusRecordMatches(r, kSha, "TOKEN-2", true));
  unsigned char other[20] = {};
  EXPECT_FALSE(net::StatusRecordMatches(r, other, "TOKEN-1", true));

  // No digest: accepted only where it is not required; other statuses
  // carry no time or token.
  ASSERT_TRUE(Parse(";2::QUJD", &r));
  EXPECT_FALSE(r.has_digest);
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(net::StatusRecordMatches(r, kSha, "T", true));
  EXPECT_TRUE(net::StatusRecordMatches(r, kSha, "T", false));
}

TEST(StatusRecord, LengthsAndFieldsAreChecked) {
  const std::string d = DigestText();
  struct Case {
    std::string data;
    bool ok;
  };
  const Case cases[] = {
      {d + ";1;2612131015;T::QQ==", true},             // 12-digit time, 10 characters
      {d + ";1;1234567890123456789;T::QQ==", true},    // 19 characters
      {d + ";1;123456789;T::QQ==", false},             // 9
      {d + ";1;12345678901234567890;T::QQ==", false},  // 20
      {d + ";1;20261213101500::QQ==", false},          // no token field
      {d + ";1::QQ==", false},                         // no time
      {d.substr(1) + ";0::QQ==", false},               // first ';' at 27
      {d + "A;0::QQ==", false},                        // at 29
      {std::string(28, 'A') + ";0::QQ==", false},      // 28 characters that are not 20 bytes
      {d + ";x::QQ==", false},                         // status not a number
      {d + ";::QQ==", false},
      {d + ";1;20261213101500;T", false},              // no "::"
      {d + ";0::", false},                             // empty tail
      {"::QQ==", false},                               // empty record
      {d + ";0;" + std::string(1023 - 31, 'x') + "::QQ==", true},
      {d + ";0;" + std::string(1024 - 31, 'x') + "::QQ==", false},
      {";0::" + std::string(1023, 'Q'), true},
      {";0::" + std::string(1024, 'Q'), false},
      {";7::QQ==", true},                               // unknown status: well formed
  };
  for (const Case& c : cases) {
    net::StatusRecord r;
    EXPECT_EQ(Parse(c.data, &r), c.ok) << c.data.substr(0, 80);
  }
  net::StatusRecord r;
  EXPECT_FALSE(net::ParseStatusRecord(nullptr, nullptr, &r));
}

}  // namespace
}  // namespace oesqx::test
