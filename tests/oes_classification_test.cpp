// The classification information reader and the server time ticks.
#include <gtest/gtest.h>

#include <string>

#include "oes/classification.h"

namespace oesqx::test {
namespace {

// Each case gives the text, whether the status key is looked for, and the four values expected.
TEST(OesClassification, ReadsValuesInOrderWithinLimits) {
  struct Case {
    const char* name;
    std::string text;
    bool with_status;
    std::string status, classification, time, period;
  };
  // A 64-character value is taken, but 65 characters stop the reader, so every later value stays
  // empty as well.
  const std::string v64(64, 'c'), v65(65, 'c');
  const std::vector<Case> cases = {
      {"all four", R"({"classificationStatus":"7","classification":"A","classifiedTime":"T","classificationPeriod":"P"})",
       true, "7", "A", "T", "P"},
      {"key followed by a space", R"({"classification" : "B","classifiedTime":"T"})", true, "", "B", "T", ""},
      {"status not looked for", R"({"classificationStatus":"1","classification":"A"})", false, "", "A", "", ""},
      // An allowed status with no classification after it leaves it empty.
      {"status only", R"({"classificationStatus":"00111B"})", true, "00111B", "", "", ""},
      {"64 characters taken", "\"classification\":\"" + v64 + "\",\"classifiedTime\":\"T\"", true, "", v64, "T", ""},
      {"65 characters stop the walk", "\"classification\":\"" + v65 + "\",\"classifiedTime\":\"T\"", true, "", "", "", ""},
      {"period over 15", R"("classification":"A","classifiedTime":"T","classificationPeriod":"0123456789ABCDEF")", true,
       "", "A", "T", ""},
      {"unterminated value", R"("classification":"A)", true, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When with_status is false, a classificationStatus key in the text is ignored.
    const oes::ClassificationInfo info = oes::ReadClassification(c.text.data(), c.text.size(), c.with_status);
    EXPECT_EQ(info.status, c.status);
    EXPECT_EQ(info.classification, c.classification);
    EXPECT_EQ(info.classified_time, c.time);
    EXPECT_EQ(info.classification_period, c.period);
  }
  // The stated length bounds the text.
  const std::string text = R"("classification":"A","classifiedTime":"T")";
  // The first 20 bytes end right after "A", so classifiedTime lies outside the stated length and
  // is not read.
  EXPECT_EQ(oes::ReadClassification(text.data(), 20, true).classified_time, "");
}

TEST(OesClassification, StatusAndTicks) {
  // The comparison ignores letter case ("00111b" matches), allows "7" and not "1", and does not
  // trim a trailing space.
  EXPECT_TRUE(oes::StatusAllowsStamping("00111b"));
  EXPECT_TRUE(oes::StatusAllowsStamping("7"));
  EXPECT_FALSE(oes::StatusAllowsStamping("1"));
  EXPECT_FALSE(oes::StatusAllowsStamping("00111B "));
  // 2001-02-03 04:05:06: day (1*12 + 1)*31 + 2 = 405.
  EXPECT_EQ(oes::ServerTimeTicks("20010203040506"), 405u * 8640 + 4 * 360 + 5 * 6 + 0);
  // The 12-digit form has a two-digit year and gives the same day; 16 seconds adds 1 tick.
  EXPECT_EQ(oes::ServerTimeTicks("010203040516"), 405u * 8640 + 4 * 360 + 5 * 6 + 1);
  // This earlier time gives the all-ones value.
  EXPECT_EQ(oes::ServerTimeTicks("19990101000000"), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace oesqx::test
