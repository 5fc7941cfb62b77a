// Many threads contending for the 16 web seal slots and for the one key at
// once. This file also builds alone, with the software key but without the
// other tests, for the ThreadSanitizer run (tools/tsan_webseal.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "key_test_support.h"
#include "pki/pki_support.h"
#include "softkey_fixture.h"
#include "srv_support.h"
#include "webseal/text_fields.h"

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

// A clock that moves one second per reading, so that the key's 4-second
// trust window runs out every few calls and threads reopen the key while
// others sign with it.
std::time_t RacingClock() {
  static std::atomic<std::time_t> now{1700000000};
  return now.fetch_add(1);
}

std::string FieldOf(const std::string& block, const char* key) {
  std::string_view v;
  return webseal::FindField(block, key, &v) ? std::string(v) : std::string();
}

// Server threads make web seals with the one software key at once: every
// block carries the key's signature over its form digest, which OpenSSL
// accepts.
TEST_F(SrvThreads, WebSealsMadeByEightThreadsAreAllSigned) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  test::SoftKeyStore key;
  const softkey::NewKey spec = test::SoftKeyStore::Sm2("Zhang San");
  key.Add(spec);
  // Driver loaded and PIN cached, as a server sets them up, but the key not
  // opened yet: the threads find it together.
  ASSERT_TRUE(test::OpenSoftKey());
  FreeSKF(1);
  keys::SetClockForTest(RacingClock);
  const test::Bytes cert = key.Cert(spec);
  test::TempDir dir;
  const std::string seal = dir.File("seal");
  test::WriteFile(seal, MakeV6Seal(20, 20, "I", "N"));

  std::atomic<int> made{0}, failed{0}, unsigned_blocks{0}, refused{0}, waiting{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> out(SRVSEAL_WEBSEAL_TEXT_SIZE);
      for (--waiting; waiting.load() > 0;) std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        const std::string form = test::Base64("form " + std::to_string(t) + "/" + std::to_string(i));
        const int rc = SrvSealUtil_createWebSeal(out.data(), "n", "p", form.c_str(), t, i, "u", seal.c_str());
        if (rc <= 0) {
          ++failed;
          continue;
        }
        ++made;
        const std::string block(out.data(), static_cast<size_t>(rc));
        const test::Bytes digest = test::ToBytes(test::Unbase64(FieldOf(block, "oriData_sha1:")));
        const test::Bytes signature = test::ToBytes(test::Unbase64(FieldOf(block, "signRes:")));
        if (signature.size() != 64 || FieldOf(block, "signMode:") != "2") {
          ++unsigned_blocks;
        } else if (!test::pki::Sm2VerifiesWithOpenSsl(cert, digest, signature.data(), signature.data() + 32)) {
          ++refused;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  keys::SetClockForTest(nullptr);
  test::ResetKeys();
  EXPECT_EQ(made.load(), kThreads * kRounds);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(unsigned_blocks.load(), 0) << "blocks handed out as made but without a signature";
  EXPECT_EQ(refused.load(), 0);
}

}  // namespace
}  // namespace oesqx
