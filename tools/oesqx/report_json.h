// The verification report as a JSON value, for reports that hold several
// stamps (a whole document) as well as for one.
#ifndef OESQX_TOOLS_OESQX_REPORT_JSON_H
#define OESQX_TOOLS_OESQX_REPORT_JSON_H

#include <nlohmann/json.hpp>

#include <string>

#include "oes/verify_report.h"

namespace oesqx::cli::report {

// The fields of Json(r) as one object.
nlohmann::ordered_json JsonValue(const OESQX_VERIFY_REPORT& r);
// A value as the report files write it: indented, non-UTF-8 text replaced,
// a final line end.
std::string JsonText(const nlohmann::ordered_json& value);

}  // namespace oesqx::cli::report

#endif
