#include "sdk/AUEffectBase.h"

AUEffectBase::AUEffectBase(bool inProcessesInPlace) : mProcessesInPlace(inProcessesInPlace) {}
