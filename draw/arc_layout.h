// Where characters go along an arc of an ellipse (a circle is one with
// equal radii): spaced evenly by length along the curve, each turned so
// that its top faces away from the centre (upper arc) or towards it (lower
// arc, read upright from left to right).
#ifndef OESQX_DRAW_ARC_LAYOUT_H
#define OESQX_DRAW_ARC_LAYOUT_H

#include <vector>

namespace oesqx::draw {

struct ArcSlot {
  double x = 0, y = 0;  // the character's middle
  double turn = 0;      // radians, clockwise
};

struct ArcRequest {
  double cx = 0, cy = 0;  // the centre
  double rx = 0, ry = 0;  // the radii the characters' middles lie on
  bool lower = false;     // the lower arc (else the upper one)
  int count = 0;          // characters
  double step = 0;        // wanted distance between neighbours along the curve
  double min_half_angle = 0;  // spread at least this far from the middle (radians)
  double max_half_angle = 0;  // and at most this far
};

// The slots, left to right; *squeeze (at most 1) is how much narrower
// each character must be drawn when they had to be packed closer than
// `step`.
std::vector<ArcSlot> PlaceAlongArc(const ArcRequest& r, double* squeeze);

}  // namespace oesqx::draw

#endif
