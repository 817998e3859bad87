// Values cross between a host and its modules only because both use one copy of the library.
#include "CountingAllocator.h"
#include "cf/PropertyList.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// One loaded probe module (see support/cf-probe/ProbeModule.cpp), unloaded at the end of the scope.
class ProbeModule {
public:
    explicit ProbeModule(const char* path) : mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~ProbeModule() {
        if (mHandle != nullptr) dlclose(mHandle);
    }
    ProbeModule(const ProbeModule&) = delete;
    ProbeModule& operator=(const ProbeModule&) = delete;

    bool Loaded() const { return mHandle != nullptr; }
    template <typename Function> Function Find(const char* name) const {
        return reinterpret_cast<Function>(dlsym(mHandle, name));
    }

private:
    void* mHandle;
};

using RetainFunction = const void* (*)();
using ConstantName = CFStringRef (*)();
using MakeState = CFDictionaryRef (*)(CFAllocatorRef);
using Release = void (*)(CFTypeRef);

TEST(SharedLibrary, TwoModulesAndTheirLoaderUseOneLibrary) {
    ProbeModule first(CORVANE_CF_PROBE_A);
    ProbeModule second(CORVANE_CF_PROBE_B);
    ASSERT_TRUE(first.Loaded()) << dlerror();
    ASSERT_TRUE(second.Loaded()) << dlerror();

    const auto* ownRetain = reinterpret_cast<const void*>(&CFRetain);
    EXPECT_EQ(first.Find<RetainFunction>("ProbeRetainFunction")(), ownRetain);
    EXPECT_EQ(second.Find<RetainFunction>("ProbeRetainFunction")(), ownRetain);
}

TEST(SharedLibrary, ValueMadeInOneModuleIsReadHereAndFreedByAnother) {
    ProbeModule first(CORVANE_CF_PROBE_A);
    ProbeModule second(CORVANE_CF_PROBE_B);
    ASSERT_TRUE(first.Loaded() && second.Loaded()) << dlerror();

    CountingAllocator allocator;
    CFDictionaryRef state = first.Find<MakeState>("ProbeMakeState")(allocator.Get());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
    // Symbols are hidden per module, so the module's constant "name" is its own object: finding
    // it with this binary's constant shows that keys are matched by content.
    CFStringRef theirName = first.Find<ConstantName>("ProbeConstantName")();
    EXPECT_NE(theirName, CFSTR("name"));
    EXPECT_TRUE(CFEqual(theirName, CFSTR("name")));
    const auto* name = static_cast<CFStringRef>(CFDictionaryGetValue(state, CFSTR("name")));
    EXPECT_STREQ(CFStringGetCStringPtr(name, kCFStringEncodingUTF8), "Untitled");
    std::int32_t version = -1;
    EXPECT_TRUE(
        CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(state, CFSTR("version"))),
                         kCFNumberSInt32Type, &version));
    EXPECT_EQ(version, 0);

    // The dictionary holds the first module's constant keys: free it while that is loaded.
    second.Find<Release>("ProbeRelease")(state);
    EXPECT_EQ(allocator.LiveBlocks(), 0);
}

} // namespace
