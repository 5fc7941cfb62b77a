// Many threads contending for the 16 web seal slots at once. This file
// also builds alone, without the other tests' support code, for the
// ThreadSanitizer run (tools/tsan_webseal.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "srv_support.h"

namespace oesqx {
namespace {

using namespace test::srv;

class SrvThreads : public SrvTest {};

// Eight threads open, walk, render and close sets at once, more of them
// than there are slots; every slot is free again at the end.
TEST_F(SrvThreads, EightThreadsShareTheSlots) {
  constexpr int kThreads = 8;
  constexpr int kOperations = 10000;
  // Each set holds two stamps: a V6 seal and a password-protected one
  // (loading that one writes the process-wide last password).
  const std::string data = SealBlock("A", MakeV6Seal(24, 24, "I", "N")) +
                           SealBlock("B", MakeProtectedSeal(16, 16, "pw"));
  std::atomic<int> operations{0}, full{0}, wrong{0};
  std::atomic<int> owners[SRVSEAL_SLOTS + 1] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<int> mine;
      std::vector<char> text(SRVSEAL_IMAGE_TEXT_SIZE);
      while (operations.load() < kOperations) {
        // Hold up to three sets so that the 16 slots run out now and then.
        const int slot = SrvSealUtil_openWebSeal(data.c_str(), "pw");
        ++operations;
        if (slot == 0) {
          ++full;
        } else {
          wrong += owners[slot].exchange(1) != 0 ? 1 : 0;  // handed out twice
          mine.push_back(slot);
        }
        if (mine.size() == 3 || (slot == 0 && !mine.empty())) {
          const int s = mine.front();
          char name[SRVSEAL_NAME_SIZE] = "";
          while (SrvSealUtil_nextWebSeal(name, s, name) > 0) {
            char geometry[SRVSEAL_GEOMETRY_SIZE];
            wrong += SrvSealUtil_getWebSealImgBase64(s, name, text.data(), nullptr, 0, geometry) > 0 ? 0 : 1;
            operations += 2;
          }
          owners[s] = 0;
          wrong += SrvSealUtil_closeWebSeal(s) == 1 ? 0 : 1;
          ++operations;
          mine.erase(mine.begin());
        }
      }
      for (int s : mine) {
        owners[s] = 0;
        SrvSealUtil_closeWebSeal(s);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  RecordProperty("openings_refused_while_full", full.load());
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(operations.load(), kOperations);
  EXPECT_EQ(FreeSlots(), 16);
}

}  // namespace
}  // namespace oesqx
