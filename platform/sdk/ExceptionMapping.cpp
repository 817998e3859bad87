/*
 * Rethrows the exception being handled so that typed catch clauses can pick its status code.
 */
#include "sdk/ExceptionMapping.h"

#include "sdk/CAException.h"

#include <cstdint>
#include <new>

namespace {
constexpr OSStatus kUnknownFailure = -1;
}

OSStatus StatusFromCurrentException() noexcept {
    try {
        throw;
    } catch (const CAException& exception) {
        return exception.GetError();
    } catch (const std::bad_alloc&) {
        return kAudio_MemFullError;
    } catch (std::int32_t status) {
        return status;
    } catch (std::int16_t status) {
        return OSStatus{status};
    } catch (...) {
        return kUnknownFailure;
    }
}

// A CAException is not told apart here: one carrying -50 comes out as -1, while a thrown 32-bit
// -50 stays -50.
OSStatus RenderStatusFromCurrentException() noexcept {
    try {
        throw;
    } catch (std::int32_t status) {
        return status;
    } catch (...) {
        return kUnknownFailure;
    }
}
