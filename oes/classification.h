// Classification information passed with a document (a JSON-like text) and
// the signing-time conversions shared by signing and verification.
#ifndef OESQX_OES_CLASSIFICATION_H
#define OESQX_OES_CLASSIFICATION_H

#include <cstddef>
#include <string>

namespace oesqx::oes {

struct ClassificationInfo {
  bool status_present = false;  // the "classificationStatus" key was found
  bool status_taken = false;    // and its value was taken
  std::string status;
  std::string classification, classified_time, classification_period;
  bool AllTaken() const {
    return !classification.empty() && !classified_time.empty() && !classification_period.empty();
  }
};

// Reads the four values. Each value is the text between the first pair of
// double quotes after the first ":" following its key; values at or over
// their limit are not taken, and each of the last three is read only when
// the one before it was. With `withStatus` false the status is not looked
// for (verification).
ClassificationInfo ReadClassification(const char* text, size_t size, bool withStatus);

// True when the status allows stamping ("00111B" in any case, or "7").
bool StatusAllowsStamping(const std::string& status);

// The fields of a server time of 14 digits (YYYYMMDDhhmmss) or, at 13
// characters or fewer, 12 digits with a two-digit year taken as 20YY.
// A non-digit counts as 0; missing digits end the field early.
void ServerTimeFields(const std::string& text, int* year, int* month, int* day, int* hour, int* minute,
                      int* second);

// Ten-second ticks on the day-number scale for a server time of 14 digits
// (YYYYMMDDhhmmss) or, at 13 characters or fewer, 12 digits with a
// two-digit year; 0xFFFFFFFF for a year outside 2000..3333.
unsigned int ServerTimeTicks(const std::string& text);

}  // namespace oesqx::oes

#endif
