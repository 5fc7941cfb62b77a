#include "draw/arc_layout.h"

#include <algorithm>
#include <cmath>

namespace oesqx::draw {
namespace {

constexpr int kSamples = 2048;

// The point at angle t from the top (clockwise) and its outward normal.
void PointAt(const ArcRequest& r, double t, double* x, double* y, double* nx, double* ny) {
  *x = r.cx + r.rx * std::sin(t);
  *y = r.cy - r.ry * std::cos(t);
  *nx = std::sin(t) / r.rx;
  *ny = -std::cos(t) / r.ry;
}

}  // namespace

std::vector<ArcSlot> PlaceAlongArc(const ArcRequest& r, double* squeeze) {
  *squeeze = 1;
  std::vector<ArcSlot> slots;
  if (r.count <= 0) return slots;
  const double middle = r.lower ? M_PI : 0;
  // Length along the curve from the middle to each sampled angle offset
  // (the same on both sides: the ellipse is symmetric about its axes).
  std::vector<double> length(kSamples + 1, 0);
  const double dt = r.max_half_angle / kSamples;
  for (int i = 1; i <= kSamples; ++i) {
    const double t = middle + dt * (i - 0.5);
    length[i] = length[i - 1] + std::hypot(r.rx * std::cos(t), r.ry * std::sin(t)) * dt;
  }
  auto angle_of = [&](double arc) {  // the offset whose length is `arc`
    const auto it = std::lower_bound(length.begin(), length.end(), arc);
    if (it == length.end()) return r.max_half_angle;
    const int i = static_cast<int>(it - length.begin());
    if (i == 0) return 0.0;
    const double f = (arc - length[i - 1]) / (length[i] - length[i - 1]);
    return dt * (i - 1 + f);
  };
  const double min_half = std::min(r.min_half_angle, r.max_half_angle);
  const size_t min_i = static_cast<size_t>(min_half / dt);
  double half = (r.count - 1) * r.step / 2;
  half = std::max(half, r.count > 1 ? length[min_i] : 0.0);
  if (half > length.back()) {
    *squeeze = length.back() / half;
    half = length.back();
  }
  for (int i = 0; i < r.count; ++i) {
    // Signed length from the middle, negative on the left.
    const double arc = r.count == 1 ? 0 : -half + 2 * half * i / (r.count - 1);
    const double offset = std::copysign(angle_of(std::fabs(arc)), arc);
    // Left of the middle: before it on the upper arc, after it on the lower.
    const double t = r.lower ? middle - offset : middle + offset;
    ArcSlot s;
    double nx, ny;
    PointAt(r, t, &s.x, &s.y, &nx, &ny);
    s.turn = r.lower ? std::atan2(-nx, ny) : std::atan2(nx, -ny);
    slots.push_back(s);
  }
  return slots;
}

}  // namespace oesqx::draw
