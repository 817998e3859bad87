// The toolkit's limits as Python's arguments meet them.
#pragma once

// Raises ValueError unless tail is a time in seconds from 0 to the longest tail the toolkit
// renders (kLongestTail).
void CheckTail(double tail);
