// Control characters in text that came from a file or a user: C0 (U+0000 to U+001F), DEL and C1
// (U+0080 to U+009F). On a terminal they act (an escape sequence can move the cursor, recolour
// or retitle the window) and an XML preset cannot hold them, so text is shown with them escaped
// and a preset is never written with them.
#pragma once

#include <string>
#include <string_view>

// Whether the UTF-8 text holds a control character.
bool HoldsControlCharacter(std::string_view text);

// The UTF-8 text with each control character written as an escape: \x1B for C0 and DEL, \u009B
// for C1; everything else as it is.
std::string ShownText(std::string_view text);
