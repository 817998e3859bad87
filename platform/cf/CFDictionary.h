// Dictionaries: values found by key, each key at most once.
//
// Key and value handling is set by the callbacks, copied when the dictionary is created. With
// &kCFTypeDictionaryKeyCallBacks and &kCFTypeDictionaryValueCallBacks keys and values are
// retained while held and keys are compared with CFEqual and CFHash, so a constant string and a
// created string of the same text are the same key. With null callbacks pointers keys and values
// are plain pointers, neither retained nor released, and keys are compared by address.
//
// The dictionary keeps its keys in the order they were first added, and
// CFDictionaryGetKeysAndValues and CFDictionaryApplyFunction visit them in that order; readers must
// not rely on any order, since dictionaries from elsewhere need not keep one. A null key is never
// stored.
//
// Threads: any thread may call any function here; a mutable dictionary must not be changed
// while another thread uses it.
#pragma once

#include "cf/CFBase.h"

// Key handling. version must be 0; a null function means "do nothing" for retain and release,
// "compare addresses" for equal and "hash the address" for hash. equal and hash must agree:
// keys that are equal hash alike.
struct CFDictionaryKeyCallBacks {
    CFIndex version;
    const void* (*retain)(CFAllocatorRef allocator, const void* value);
    void (*release)(CFAllocatorRef allocator, const void* value);
    Boolean (*equal)(const void* first, const void* second);
    CFHashCode (*hash)(const void* value);
};

// Value handling, as for keys; equal is used by CFEqual on two dictionaries.
struct CFDictionaryValueCallBacks {
    CFIndex version;
    const void* (*retain)(CFAllocatorRef allocator, const void* value);
    void (*release)(CFAllocatorRef allocator, const void* value);
    Boolean (*equal)(const void* first, const void* second);
};

struct CFDictionaryObject;
using CFDictionaryRef = const CFDictionaryObject*;
using CFMutableDictionaryRef = CFDictionaryObject*;

// Called once per entry by CFDictionaryApplyFunction.
using CFDictionaryApplierFunction = void (*)(const void* key, const void* value, void* context);

extern "C" {

// Retain with CFRetain, release with CFRelease, compare with CFEqual, hash with CFHash.
CORVANE_CF_API extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
CORVANE_CF_API extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

// The type identifier of dictionaries.
CORVANE_CF_API CFTypeID CFDictionaryGetTypeID() noexcept;

// A new immutable dictionary of count key/value pairs; a key given twice keeps the later value.
// The caller owns the one reference. Null when count is negative, keys or values is null with
// count above 0, a key is null, a callbacks' version is not 0, or memory runs out.
CORVANE_CF_API CFDictionaryRef
CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values, CFIndex count,
                   const CFDictionaryKeyCallBacks* keyCallBacks,
                   const CFDictionaryValueCallBacks* valueCallBacks) noexcept;

// A new empty dictionary that grows as entries are added; capacity is only a hint. Null when
// capacity is negative, a callbacks' version is not 0, or memory runs out.
CORVANE_CF_API CFMutableDictionaryRef CFDictionaryCreateMutable(
    CFAllocatorRef allocator, CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
    const CFDictionaryValueCallBacks* valueCallBacks) noexcept;

// Sets the value of a key: an existing entry keeps its key and gets the new value (the old one
// released), otherwise the pair is added. Does nothing to an immutable dictionary, to anything
// that is not a dictionary, for a null key, or when memory runs out (nothing is then retained).
CORVANE_CF_API void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key,
                                         const void* value) noexcept;

// Adds the pair only when the key is absent; otherwise as CFDictionarySetValue.
CORVANE_CF_API void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key,
                                         const void* value) noexcept;

// Removes the key and its value, releasing both; nothing when the key is absent.
CORVANE_CF_API void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary,
                                            const void* key) noexcept;

// The value of a key, not retained for the caller; null when the key is absent or the argument
// is not a dictionary.
CORVANE_CF_API const void* CFDictionaryGetValue(CFDictionaryRef dictionary,
                                                const void* key) noexcept;

// Whether the key is present; when it is and value is not null, stores its value there.
CORVANE_CF_API Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key,
                                                     const void** value) noexcept;

CORVANE_CF_API Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary,
                                               const void* key) noexcept;

// The number of entries; 0 for anything that is not a dictionary.
CORVANE_CF_API CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) noexcept;

// Copies every key into keys and every value into values, each an array of at least
// CFDictionaryGetCount entries or null to skip it. Nothing is retained for the caller.
CORVANE_CF_API void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys,
                                                 const void** values) noexcept;

// Calls applier once per entry with the caller's context. The applier should not change the
// dictionary; if it does, the walk still stays inside the entries there are, but may skip or
// repeat some.
CORVANE_CF_API void CFDictionaryApplyFunction(CFDictionaryRef dictionary,
                                              CFDictionaryApplierFunction applier,
                                              void* context) noexcept;

} // extern "C"
