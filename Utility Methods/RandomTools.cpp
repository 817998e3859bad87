/*
 * Interpolates a band's top and width by position, then clamps one rand() draw from it.
 */
#include "RandomTools.h"

#include <cstdlib>

float RandomFloat(float from, float to, float position, float spreadFrom, float spreadTo,
                  float maximum, float minimum) {
    // Position is not clamped, so 1.5 extrapolates beyond `to`.
    const float top = from + position * (to - from);
    const float spread = spreadFrom + position * (spreadTo - spreadFrom);
    // 2^31: rand() values up to 2^31 - 1 map to [0, 1]; 1 only through the float rounding.
    const float unit = static_cast<float>(std::rand()) / 2147483648.0f;
    // Top 10, spread 4 and unit 0.5 give 6 + 2 = 8.
    float value = (top - spread) + spread * unit;
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
    return value;
}
