/*
 * Checks a picture's size before it is allocated; the product is taken in long long, so 8192 x
 * 8192 cannot overflow.
 */
#include "plugin/picture_bound.h"

namespace oesqx::plugin {

bool WindowPictureSizeAllowed(long long width, long long height) {
  constexpr long long kMaxSide = 8192;
  constexpr long long kMaxPixels = 16777216;
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         width * height <= kMaxPixels;
}

}  // namespace oesqx::plugin
