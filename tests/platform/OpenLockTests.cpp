// The process-wide open lock: one recursive mutex around every construction, with the
// new-instance marker saved and restored.
#include "Corvane.h"
#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "host/AudioUnitHost.h"
#include "sdk/ComponentBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using corvane::host::AudioUnitInstance;

// Checks that opening an instance takes one process-wide lock and leaves the new-instance marker
// as it was. The tests compare the lock's address across threads, open instances while their own
// thread holds it, make a second thread wait for it, and let two threads open instances at the
// same time. Both ways of opening, the plug-in record and CorvaneEntry, are tried under the held
// lock.
TEST(OpenLock, IsOneRecursiveMutexForTheWholeProcess) {
    EXPECT_EQ(&ComponentInitLocker::OpenLock(), &ComponentInitLocker::OpenLock());
    std::recursive_mutex* seenElsewhere = nullptr;
    std::thread([&] { seenElsewhere = &ComponentInitLocker::OpenLock(); }).join();
    EXPECT_EQ(seenElsewhere, &ComponentInitLocker::OpenLock());
}

TEST(OpenLock, AThreadHoldingItMayOpenAnotherInstanceAndGetsItsMarkerBack) {
    // The opens below lock the same mutex again on this thread. That works only because it is
    // recursive; with a plain mutex the thread would wait for itself.
    const ComponentInitLocker held;
    // Through the plug-in record: the marker reads "plug-in instance" while it opens.
    ComponentBase::sNewInstanceType = ComponentBase::kComponentMgrInstance;
    {
        AudioUnitInstance unit(&CorvaneFactory, kCorvaneComponentDescription);
        AudioComponentDescription description{};
        ASSERT_EQ(unit.GetPropertyValue(kAudioUnitProperty_ComponentDescription,
                                        kAudioUnitScope_Global, 0, description),
                  noErr);
        // Only an instance opened as a plug-in instance reads the host's description.
        EXPECT_EQ(description.componentSubType, kCorvaneComponentDescription.componentSubType);
    }
    EXPECT_EQ(ComponentBase::sNewInstanceType, ComponentBase::kComponentMgrInstance);

    // Through the older entry: the marker reads "component-manager instance" while it opens.
    ComponentBase::sNewInstanceType = ComponentBase::kAudioComponentInstance;
    ComponentInstanceRecord instance{nullptr};
    // One argument slot, the instance. It is the same record as the open request in the
    // older-entry tests, written out field by field.
    ComponentParameters open{0,
                             sizeof(std::uintptr_t),
                             kComponentOpenSelect,
                             {reinterpret_cast<std::uintptr_t>(&instance)}};
    ASSERT_EQ(CorvaneEntry(&open, nullptr), noErr);
    EXPECT_EQ(ComponentBase::sNewInstanceType, ComponentBase::kAudioComponentInstance);
    auto* object = static_cast<Corvane*>(GetComponentInstanceStorage(&instance));
    ASSERT_NE(object, nullptr);
    // The object keeps the kind it was opened as, which shows what the marker was during
    // construction although it has been put back since.
    EXPECT_EQ(object->InstanceType(), ComponentBase::kComponentMgrInstance);
    ComponentParameters close{0,
                              sizeof(std::uintptr_t),
                              kComponentCloseSelect,
                              {reinterpret_cast<std::uintptr_t>(&instance)}};
    EXPECT_EQ(CorvaneEntry(&close, object), noErr);
    // The marker is static and outlives the test, so it is set to a definite value for whatever
    // runs next in the process.
    ComponentBase::sNewInstanceType = ComponentBase::kComponentMgrInstance;
}

TEST(OpenLock, AnotherThreadWaitsForItToOpen) {
    std::atomic<bool> opened{false};
    // Declared outside the locked scope so that the join comes after the lock is released. Joining
    // while holding the lock would never end, as the opener is waiting for it.
    std::thread opener;
    {
        const ComponentInitLocker held;
        opener = std::thread([&opened] {
            AudioUnitInstance unit(&CorvaneFactory, kCorvaneComponentDescription);
            opened = true;
        });
        // Long enough for an unserialised open to finish many times over.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(opened.load());
    }
    opener.join();
    EXPECT_TRUE(opened.load());
}

TEST(OpenLock, TwoThreadsOpeningAtOnceBothGetWholeInstances) {
    // Atomic, because both threads count in it.
    std::atomic<int> whole{0};
    const auto openMany = [&whole] {
        for (int i = 0; i < 25; ++i) {
            AudioUnitInstance unit(&CorvaneFactory, kCorvaneComponentDescription);
            AudioUnitParameterValue value = 0;
            // A fresh instance has 200 as the value of parameter 0, so reading it back shows that
            // construction was completed. Two threads with 25 instances each make the expected 50.
            if (unit.GetParameter(0, kAudioUnitScope_Global, 0, &value) == noErr &&
                value == 200.0f) {
                ++whole;
            }
        }
    };
    std::thread first(openMany), second(openMany);
    first.join();
    second.join();
    EXPECT_EQ(whole.load(), 50);
}

} // namespace
