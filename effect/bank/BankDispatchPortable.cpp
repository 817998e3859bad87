// The bank's dispatch for builds on processors other than x86-64 (the WebAssembly build): no
// vectorised bank is compiled, so none is offered and the kernel runs its per-sample loop, which
// gives the same samples bit for bit.
#include "FilterBank.h"

namespace corvane::bank {

bool Supports(InstructionSet) noexcept {
    return false;
}

std::optional<InstructionSet> WidestSupported() noexcept {
    return std::nullopt;
}

RenderFunction RenderFunctionFor(InstructionSet) noexcept {
    return nullptr;
}

RingHoldFunction RingHoldFunctionFor(InstructionSet) noexcept {
    return nullptr;
}

} // namespace corvane::bank
