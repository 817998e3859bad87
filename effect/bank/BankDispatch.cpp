// Chooses among the bank's builds by what the processor runs. __builtin_cpu_supports also
// checks that the operating system saves the wider registers.
#include "FilterBank.h"

namespace corvane::bank {

namespace sse2 {
bool Render(const BankJob& inJob);
void HoldRingEnergy(const RingHoldJob& inJob);
} // namespace sse2
namespace avx2 {
bool Render(const BankJob& inJob);
void HoldRingEnergy(const RingHoldJob& inJob);
} // namespace avx2
namespace avx512 {
bool Render(const BankJob& inJob);
void HoldRingEnergy(const RingHoldJob& inJob);
} // namespace avx512

bool Supports(InstructionSet inSet) noexcept {
    __builtin_cpu_init(); // idempotent; needed when called before constructors have run
    switch (inSet) {
    case InstructionSet::Sse2:
        return true;
    case InstructionSet::Avx2:
        return __builtin_cpu_supports("avx2");
    case InstructionSet::Avx512:
        return __builtin_cpu_supports("avx512f");
    }
    return false;
}

std::optional<InstructionSet> WidestSupported() noexcept {
    if (Supports(InstructionSet::Avx512)) return InstructionSet::Avx512;
    if (Supports(InstructionSet::Avx2)) return InstructionSet::Avx2;
    return InstructionSet::Sse2;
}

namespace {

// A build's entry points.
struct Build {
    RenderFunction render;
    RingHoldFunction ringHold;
};

Build BuildFor(InstructionSet inSet) noexcept {
    switch (inSet) {
    case InstructionSet::Avx512:
        return {&avx512::Render, &avx512::HoldRingEnergy};
    case InstructionSet::Avx2:
        return {&avx2::Render, &avx2::HoldRingEnergy};
    case InstructionSet::Sse2:
        break;
    }
    return {&sse2::Render, &sse2::HoldRingEnergy};
}

} // namespace

RenderFunction RenderFunctionFor(InstructionSet inSet) noexcept {
    return BuildFor(inSet).render;
}

RingHoldFunction RingHoldFunctionFor(InstructionSet inSet) noexcept {
    return BuildFor(inSet).ringHold;
}

} // namespace corvane::bank
