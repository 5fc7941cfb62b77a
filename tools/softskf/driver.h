// Shared by the driver's entry-point files: the exported prototypes, the
// driver's own extra export, and helpers for the open objects.
#ifndef OESQX_TOOLS_SOFTSKF_DRIVER_H
#define OESQX_TOOLS_SOFTSKF_DRIVER_H

#define SKF_API_PROTOTYPES
#define SKF_API_EXPORT __attribute__((visibility("default")))
#include "keys/skf_api.h"
#include "tools/softskf/handles.h"
#include "tools/softskf/softskf.h"

namespace softskf {

// A device folder that is listed and can be connected: a real folder with
// its device record and without the "unplugged" marker.
bool DevicePresent(const std::string& dir);
// A device folder with its record, plugged or not.
bool Known(const std::string& dir);

// Copies `text` into a fixed field, cut to leave room for the terminator.
void PutField(char* field, size_t size, const std::string& text);

// The application of an open container, or null when it has been closed.
Application* ContainerApp(const Container& con);

}  // namespace softskf

#endif
