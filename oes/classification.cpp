/*
 * Pulls classification values out of a JSON-like text by substring search rather than parsing,
 * checks whether a status permits stamping, and turns a server time into ten-second ticks.
 * ReadClassification calls TakeValue once per key in a fixed order and stops at the first value it
 * cannot take, so the later fields stay empty.
 */
#include "oes/classification.h"

#include <cctype>
#include <cstring>

#include "seal/day_number.h"

namespace oesqx::oes {
namespace {

// The longest value, in bytes, each key may yield; TakeValue refuses anything longer.
constexpr size_t kStatusLimit = 64;
constexpr size_t kClassificationLimit = 64;
constexpr size_t kTimeLimit = 30;
constexpr size_t kPeriodLimit = 15;

// The value of `key` when found and shorter than `limit`; sets *found.
bool TakeValue(const std::string& text, const std::string& key, size_t limit, bool* found,
               std::string* value) {
  // Only the first occurrence of the key counts, and *found is set even when the value is then
  // refused, so callers can tell an absent key from a bad value.
  const size_t at = text.find(key);
  *found = at != std::string::npos;
  if (!*found) return false;
  const size_t colon = text.find(':', at + key.size());
  if (colon == std::string::npos) return false;
  const size_t open = text.find('"', colon + 1);
  if (open == std::string::npos) return false;
  const size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return false;
  if (close - open - 1 > limit) return false;
  value->assign(text, open + 1, close - open - 1);
  return true;
}

// Reads up to n characters from `at` as a decimal number, stopping at the end of the string; "1a"
// gives 10.
int Digits(const std::string& s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n && i < s.size(); ++i) {
    v = v * 10 + (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : 0);
  }
  return v;
}

}  // namespace

ClassificationInfo ReadClassification(const char* data, size_t size, bool withStatus) {
  ClassificationInfo info;
  if (data == nullptr || size == 0) return info;
  // The text may carry a NUL before its stated length: stop there.
  const std::string text(data, strnlen(data, size));
  bool found = false;
  if (withStatus) {
    info.status_taken = TakeValue(text, "classificationStatus", kStatusLimit, &found, &info.status);
    info.status_present = found;
    // A status key whose value cannot be taken ends the read before the classification is looked
    // at.
    if (found && !info.status_taken) return info;
  }
  // "classification" directly followed by a quote, else followed by a space
  // and a quote; the status key never matches either form.
  bool taken = TakeValue(text, "classification\"", kClassificationLimit, &found, &info.classification);
  if (!found) taken = TakeValue(text, "classification \"", kClassificationLimit, &found, &info.classification);
  if (!taken) return info;
  if (!TakeValue(text, "classifiedTime", kTimeLimit, &found, &info.classified_time)) return info;
  // Tried only once a time was taken; a refused period stays empty, which AllTaken reports.
  TakeValue(text, "classificationPeriod", kPeriodLimit, &found, &info.classification_period);
  return info;
}

bool StatusAllowsStamping(const std::string& status) {
  if (status == "7") return true;
  if (status.size() != 6) return false;
  for (size_t i = 0; i < 6; ++i) {
    if (std::toupper(static_cast<unsigned char>(status[i])) != "00111B"[i]) return false;
  }
  return true;
}

void ServerTimeFields(const std::string& t, int* year, int* month, int* day, int* hour, int* minute,
                      int* second) {
  size_t pos;
  // Example: "240102030405" has 12 characters, so the year is 2024 and the fields start at
  // position 2; "20240102030405" gives the same fields from position 4.
  if (t.size() <= 13) {
    *year = 2000 + Digits(t, 0, 2);
    pos = 2;
  } else {
    *year = Digits(t, 0, 4);
    pos = 4;
  }
  *month = Digits(t, pos, 2);
  *day = Digits(t, pos + 2, 2);
  *hour = Digits(t, pos + 4, 2);
  *minute = Digits(t, pos + 6, 2);
  *second = Digits(t, pos + 8, 2);
}

unsigned int ServerTimeTicks(const std::string& t) {
  int year, month, day, h, m, s;
  ServerTimeFields(t, &year, &month, &day, &h, &m, &s);
  // Only a four-digit year can fall outside this range, since the short form always gives 2000 to
  // 2099.
  if (year < 2000 || year > 3333) return 0xFFFFFFFFu;
  const long days = seal::DayNumber(year, month, day);
  // A day has 8640 ten-second ticks, an hour 360 and a minute 6. Example: 03:04:05 adds 1080 + 24
  // + 0 = 1104 to the day's base.
  return static_cast<unsigned int>(days * 8640 + h * 360 + m * 6 + s / 10);
}

}  // namespace oesqx::oes
