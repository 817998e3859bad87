// The host-side library: load a module (or take a linked-in factory), open instances and call
// them only through their plug-in record.
#pragma once

#include "host/AudioUnitInstance.h"
#include "host/BlockProcessor.h"
#include "host/HostBufferList.h"
#include "host/HostError.h"
#include "host/PlugInModule.h"
