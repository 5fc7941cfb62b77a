// Stand-ins for the key subsystem's functions until it is linked in: there
// are no drivers to load or free.
#include "plugin/key_calls.h"

extern "C" {

void LoadCertDriver(void) {}

void FreeCertDriver(void) {}

}  // extern "C"
