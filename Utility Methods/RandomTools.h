// Random values drawn from a range that is itself interpolated between two settings.
#pragma once

// A value between top - spread and top, where position (0 to 1) interpolates the top from
// `from` to `to` and the spread from `spreadFrom` to `spreadTo`; the result is then raised to
// `minimum` and lowered to `maximum` (maximum wins when the bounds cross). Note the order:
// maximum before minimum. All arithmetic is single precision. Takes exactly one value from the
// C library's rand(), which it neither seeds nor locks: concurrent calls, and reproducible
// sequences (srand), are the caller's concern.
float RandomFloat(float from, float to, float position, float spreadFrom, float spreadTo,
                  float maximum, float minimum);
