// What status code each kind of exception becomes at an entry point and inside a render.
#include "CaseNames.h"
#include "sdk/CAException.h"
#include "sdk/ExceptionMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

// Throws one exception of each listed kind and checks the status it turns into, once by the
// entry-point mapping and once by the render mapping. Both mapping functions take no argument and
// work on the exception being handled, so the two wrappers call them from inside a catch-all
// handler.
struct Thrown {
    std::string what;
    std::function<void()> raise;
    OSStatus atEntry;
    OSStatus inRender;
};

// Returns noErr when nothing was thrown. No case expects noErr, so a raise that fails to throw
// makes its case fail.
OSStatus MapAtEntry(const std::function<void()>& inRaise) {
    try {
        inRaise();
    } catch (...) {
        return StatusFromCurrentException();
    }
    return noErr;
}

OSStatus MapInRender(const std::function<void()>& inRaise) {
    try {
        inRaise();
    } catch (...) {
        return RenderStatusFromCurrentException();
    }
    return noErr;
}

// Names the case in test listings.
void PrintTo(const Thrown& inThrown, std::ostream* ioStream) {
    *ioStream << inThrown.what;
}

class ExceptionMapping : public testing::TestWithParam<Thrown> {};

TEST_P(ExceptionMapping, GivesTheStatusOfItsKind) {
    EXPECT_EQ(MapAtEntry(GetParam().raise), GetParam().atEntry);
    EXPECT_EQ(MapInRender(GetParam().raise), GetParam().inRender);
}

// At an entry point the status carried by a CAException or CAXException, or thrown as a 16-bit or
// 32-bit integer, comes back unchanged, and std::bad_alloc becomes -108. In a render only the
// 32-bit integer keeps its value and the rest become -1. A handler matches the thrown type without
// integer conversion, so -10868 thrown as a 64-bit integer gives -1 in both places.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExceptionMapping,
    testing::Values(Thrown{"CAException", [] { throw CAException(-10868); }, -10868, -1},
                    Thrown{"CAXException", [] { throw CAXException("Op", -10879); }, -10879, -1},
                    Thrown{"out of memory", [] { throw std::bad_alloc(); }, -108, -1},
                    Thrown{"32-bit integer", [] { throw std::int32_t{-10875}; }, -10875, -10875},
                    Thrown{"large 32-bit integer", [] { throw std::int32_t{0x7FFFFFFF}; },
                           0x7FFFFFFF, 0x7FFFFFFF},
                    Thrown{"negative 16-bit integer", [] { throw std::int16_t{-32768}; }, -32768,
                           -1},
                    Thrown{"16-bit integer", [] { throw std::int16_t{-50}; }, -50, -1},
                    Thrown{"standard exception", [] { throw std::runtime_error("x"); }, -1, -1},
                    Thrown{"unsigned integer", [] { throw 5u; }, -1, -1},
                    Thrown{"64-bit integer", [] { throw std::int64_t{-10868}; }, -1, -1},
                    Thrown{"C string", [] { throw "failure"; }, -1, -1}),
    [](const testing::TestParamInfo<Thrown>& inInfo) {
        // The case texts hold spaces and hyphens, which gtest does not accept in a parameter name.
        return case_names::FromText(inInfo.param.what);
    });

} // namespace
