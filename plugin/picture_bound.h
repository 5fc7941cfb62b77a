// The largest picture the plug-in window decodes or builds.
#ifndef OESQX_PLUGIN_PICTURE_BOUND_H
#define OESQX_PLUGIN_PICTURE_BOUND_H

namespace oesqx::plugin {

// True when a picture of width x height pixels may be allocated: both sides
// from 1 to 8,192 and at most 16,777,216 pixels.
bool WindowPictureSizeAllowed(long long width, long long height);

}  // namespace oesqx::plugin

#endif
