// Failures on demand, for tests of the callers of the software drivers.
//
// An environment variable (OESQX_SOFTKEY_FAIL for the SKF driver,
// OESQX_XTM_FAIL for the XTM stand-in) holds a comma-separated list of
// rules "NAME=N", "NAME=N+" or either followed by ":CODE" (hex or decimal).
// NAME is an entry point (e.g. SKF_WriteFile) or "store_write" (a store file
// replacement, failing after the new file is written and before it replaces
// the old one). The Nth call of NAME (counted from when the variable last
// changed) fails, or with "+" the Nth and all later ones; the entry point
// then returns CODE (default: the driver's general failure code).
#ifndef OESQX_TOOLS_SOFTSKF_FAULTS_H
#define OESQX_TOOLS_SOFTSKF_FAULTS_H

#include <cstdint>

namespace softkey {

// Counts one call of `name` against the rules in the environment variable
// `env`; returns true (and the code to report in *code, unchanged when the
// rule has none) when this call is to fail.
bool ShouldFail(const char* env, const char* name, uint32_t* code);

// The variable whose "store_write" rule WriteStoreFile obeys in this
// library (null, the default: none). Set once by each driver.
void SetStoreFaultVariable(const char* env);
const char* StoreFaultVariable();

}  // namespace softkey

#endif
