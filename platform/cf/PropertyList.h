// Every kind of property-list value: strings, arrays, dictionaries, numbers and byte strings.
#pragma once

#include "cf/CFArray.h"
#include "cf/CFBase.h"
#include "cf/CFData.h"
#include "cf/CFDictionary.h"
#include "cf/CFNumber.h"
#include "cf/CFString.h"
