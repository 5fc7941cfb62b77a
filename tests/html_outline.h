// What a test checks of a report page: its outline as tests/data/
// html_outline.py reads it with Python's own HTML parser, and its step rows
// against the steps of the same report written as JSON.
#ifndef OESQX_TESTS_HTML_OUTLINE_H
#define OESQX_TESTS_HTML_OUTLINE_H

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "test_support.h"

namespace oesqx::test {

// The page's outline: errors, verdict, result, steps, lists, images,
// external references. Null when the page could not be read.
inline nlohmann::json HtmlOutline(const std::string& page) {
  const CommandRun r = RunShell("python3 " OESQX_TEST_DATA "/html_outline.py " + page);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  return r.exit_code == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

// Each step row shows the JSON step's name, outcome and detail, in order.
inline void ExpectRowsAreSteps(const nlohmann::json& rows, const nlohmann::json& steps) {
  ASSERT_EQ(rows.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(rows[i][0], steps[i]["name"]);
    EXPECT_EQ(rows[i][1], steps[i]["outcome"]);
    EXPECT_EQ(rows[i][3], steps[i]["detail"]);
  }
}

}  // namespace oesqx::test

#endif
