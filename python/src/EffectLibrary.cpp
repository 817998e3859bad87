/*
 * Loads the module first, since the temporary unit that lists its parameters needs it.
 */
#include "EffectLibrary.h"

EffectLibrary::EffectLibrary(const std::string& modulePath)
    : module(std::make_shared<const EffectModule>(modulePath)),
      parameters(NameParameters(EffectUnit(*module).Parameters())) {}
