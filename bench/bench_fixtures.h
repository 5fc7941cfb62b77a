// Fixtures shared by the benchmark cases: the sample seal file and the
// software SM2 key, open and logged in.
#ifndef OESQX_BENCH_BENCH_FIXTURES_H
#define OESQX_BENCH_BENCH_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

namespace oesqx::bench {

// A V6 seal file holding one official seal with the sample picture drawn
// `side` pixels wide (240: about 6 KB) and the identifier and name `id`.
std::vector<uint8_t> SampleSealFile(const char* id = "BENCH", uint32_t side = 240);

// `count` copies of the V6 seal file `file`, each saved anew with a key
// factor of its own, so that no two hold the same bytes: cycling through
// them defeats the caches that know a seal by its bytes (the cold case).
// Empty when the file does not load.
std::vector<std::vector<uint8_t>> ResavedSealFiles(const std::vector<uint8_t>& file, size_t count = 16);

// A fresh folder under the temporary folder, named after `name` and this
// process.
std::string ScratchDir(const char* name);

// Creates the software key once (an SM2 key with its certificate), loads
// its driver and logs in, as after a user's first stamp. False when that
// cannot be done.
bool OpenSoftKey();

}  // namespace oesqx::bench

#endif
