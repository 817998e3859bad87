// A small LV2 host for the tests: a lilv world that finds the bundle through LV2_PATH, a URID
// map, instances with their ports wired to buffers the test owns, and a test signal.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane_lv2_test {

inline constexpr char kStereoURI[] = "urn:corvane:lv2:stereo";
inline constexpr char kMonoURI[] = "urn:corvane:lv2:mono";

// A URID map as hosts keep one: each URI gets the next number, for the life of the map.
class UridMap {
public:
    UridMap() : mFeature{LV2_URID__map, &mMap} {}
    UridMap(const UridMap&) = delete;
    UridMap& operator=(const UridMap&) = delete;

    LV2_URID Map(const std::string& inURI) {
        const auto [entry, added] = mIds.try_emplace(inURI, LV2_URID(mIds.size() + 1));
        if (added) mURIs.push_back(inURI);
        return entry->second;
    }
    const char* Unmap(LV2_URID inURID) const {
        return inURID >= 1 && inURID <= mURIs.size() ? mURIs[inURID - 1].c_str() : nullptr;
    }
    LV2_URID_Map* MapFeatureData() noexcept { return &mMap; }
    LV2_URID_Unmap* UnmapFeatureData() noexcept { return &mUnmap; }
    // The features to instantiate with: the map alone.
    const LV2_Feature* const* Features() noexcept { return mFeatures.data(); }

private:
    static LV2_URID MapThunk(LV2_URID_Map_Handle inHandle, const char* inURI) {
        return static_cast<UridMap*>(inHandle)->Map(inURI);
    }
    static const char* UnmapThunk(LV2_URID_Unmap_Handle inHandle, LV2_URID inURID) {
        return static_cast<UridMap*>(inHandle)->Unmap(inURID);
    }

    std::map<std::string, LV2_URID> mIds;
    std::vector<std::string> mURIs;
    LV2_URID_Map mMap{this, MapThunk};
    LV2_URID_Unmap mUnmap{this, UnmapThunk};
    LV2_Feature mFeature;
    std::array<const LV2_Feature*, 2> mFeatures{&mFeature, nullptr};
};

// The lilv world, loaded once for the whole test program.
class World {
public:
    static World& Get() {
        static World world;
        return world;
    }
    LilvWorld* get() const noexcept { return mWorld; }
    // The plug-in with this URI; fails the test when lilv does not find it.
    const LilvPlugin* Plugin(const char* inURI) const {
        LilvNode* uri = lilv_new_uri(mWorld, inURI);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(mWorld), uri);
        lilv_node_free(uri);
        EXPECT_NE(plugin, nullptr)
            << inURI << " not found; is LV2_PATH set to the bundle's folder?";
        return plugin;
    }
    // A node for a URI, owned by the world object (freed when the program ends).
    const LilvNode* Uri(const std::string& inURI) {
        auto& node = mNodes[inURI];
        if (!node) node = lilv_new_uri(mWorld, inURI.c_str());
        return node;
    }

private:
    World() : mWorld(lilv_world_new()) { lilv_world_load_all(mWorld); }
    ~World() {
        for (auto& [uri, node] : mNodes)
            lilv_node_free(node);
        lilv_world_free(mWorld);
    }
    LilvWorld* mWorld;
    std::map<std::string, LilvNode*> mNodes;
};

// The test signal: clicks every 700 frames over quiet noise from a fixed generator, different
// on every channel, so that every filter rings and channels can be told apart.
inline std::vector<float> TestSignal(std::size_t inFrames, std::uint32_t inChannel) {
    std::vector<float> signal(inFrames);
    std::uint32_t state = 0x2545F491u + 977u * inChannel;
    for (std::size_t i = 0; i < inFrames; ++i) {
        state = state * 1664525u + 1013904223u;
        const float noise = float(std::int32_t(state >> 8) - (1 << 23)) / float(1 << 23);
        signal[i] = 0.05f * noise + ((i + 300 * inChannel) % 700 == 0 ? 0.8f : 0.0f);
    }
    return signal;
}

// The buffer of an atom input port as a host fills it before each run: a sequence of events
// with frame time stamps. Empty (and of no type, so nothing in it is read) until filled.
class SequenceBuffer {
public:
    explicit SequenceBuffer(std::size_t inCapacity = 65536) : mStorage(inCapacity / 8 + 1) {
        Clear(0);
    }
    LV2_Atom_Sequence* get() noexcept {
        return reinterpret_cast<LV2_Atom_Sequence*>(mStorage.data());
    }
    // Empties the sequence and marks it with the sequence type inSequenceURID.
    void Clear(LV2_URID inSequenceURID) {
        LV2_Atom_Sequence* sequence = get();
        sequence->atom.type = inSequenceURID;
        sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }
    // Appends an event of inSize bytes; false when it does not fit.
    bool Add(std::int64_t inFrame, LV2_URID inType, const void* inData, std::uint32_t inSize) {
        LV2_Atom_Sequence* sequence = get();
        const std::size_t used = sizeof(LV2_Atom) + sequence->atom.size;
        const std::size_t needed = sizeof(LV2_Atom_Event) + lv2_atom_pad_size(inSize);
        if (used + needed > mStorage.size() * 8) return false;
        auto* event =
            reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(sequence) + used);
        event->time.frames = inFrame;
        event->body.type = inType;
        event->body.size = inSize;
        if (inSize) std::memcpy(event + 1, inData, inSize);
        sequence->atom.size += std::uint32_t(needed);
        return true;
    }

private:
    std::vector<std::uint64_t> mStorage; // 8-byte aligned, as atoms are
};

} // namespace corvane_lv2_test

namespace corvane_lv2_test {

// One instance of a variant, with every port wired to storage of its own: the control values
// start at the ports' defaults, the audio buffers hold inCapacity frames.
class PluginRig {
public:
    PluginRig(const char* inURI, double inSampleRate, const LV2_Feature* const* inFeatures,
              std::size_t inCapacity)
        : mPlugin(World::Get().Plugin(inURI)) {
        if (!mPlugin) return;
        mInstance = lilv_plugin_instantiate(mPlugin, inSampleRate, inFeatures);
        World& world = World::Get();
        const LilvNode* control = world.Uri(LILV_URI_CONTROL_PORT);
        const LilvNode* audio = world.Uri(LILV_URI_AUDIO_PORT);
        const LilvNode* input = world.Uri(LILV_URI_INPUT_PORT);
        const std::uint32_t ports = lilv_plugin_get_num_ports(mPlugin);
        mControls.resize(ports, 0.0f);
        for (std::uint32_t index = 0; index < ports; ++index) {
            const LilvPort* port = lilv_plugin_get_port_by_index(mPlugin, index);
            if (lilv_port_is_a(mPlugin, port, control)) {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(mPlugin, port, &defaultValue, nullptr, nullptr);
                mControls[index] = lilv_node_as_float(defaultValue);
                lilv_node_free(defaultValue);
                LilvNode* name = lilv_port_get_name(mPlugin, port);
                mControlByName[lilv_node_as_string(name)] = index;
                lilv_node_free(name);
                mControlBySymbol[lilv_node_as_string(lilv_port_get_symbol(mPlugin, port))] = index;
            } else if (lilv_port_is_a(mPlugin, port, audio)) {
                (lilv_port_is_a(mPlugin, port, input) ? mInputPorts : mOutputPorts)
                    .push_back(index);
            } else if (lilv_port_is_a(mPlugin, port, world.Uri(LV2_ATOM__AtomPort))) {
                mSequencePort = index;
            }
        }
        mInputs.assign(mInputPorts.size(), std::vector<float>(inCapacity, 0.0f));
        mOutputs.assign(mOutputPorts.size(), std::vector<float>(inCapacity, 0.0f));
    }
    ~PluginRig() {
        if (!mInstance) return;
        if (mActive) lilv_instance_deactivate(mInstance);
        lilv_instance_free(mInstance);
    }
    PluginRig(const PluginRig&) = delete;
    PluginRig& operator=(const PluginRig&) = delete;

    LilvInstance* Instance() const noexcept { return mInstance; }
    const LilvPlugin* Plugin() const noexcept { return mPlugin; }
    std::size_t Channels() const noexcept { return mInputPorts.size(); }

    // The control port with this name (the unit's parameter name).
    float& Control(const std::string& inName) {
        const auto found = mControlByName.find(inName);
        EXPECT_NE(found, mControlByName.end()) << "no control port named " << inName;
        return found == mControlByName.end() ? mControls.front() : mControls[found->second];
    }
    // The control port with this symbol, or null.
    float* ControlBySymbol(const std::string& inSymbol) {
        const auto found = mControlBySymbol.find(inSymbol);
        return found == mControlBySymbol.end() ? nullptr : &mControls[found->second];
    }
    // The MIDI input's buffer, which every connection of all ports connects.
    SequenceBuffer& Midi() noexcept { return mSequence; }
    std::vector<float>& Input(std::size_t inChannel) { return mInputs[inChannel]; }
    std::vector<float>& Output(std::size_t inChannel) { return mOutputs[inChannel]; }
    std::uint32_t InputPort(std::size_t inChannel) const { return mInputPorts[inChannel]; }
    std::uint32_t OutputPort(std::size_t inChannel) const { return mOutputPorts[inChannel]; }

    // Connects every control port to its value and every audio port to the start of its buffer
    // (moved on by inOffset frames), in port order or in reverse order.
    void ConnectAll(std::size_t inOffset = 0, bool inReverse = false) {
        std::vector<std::uint32_t> order(mControls.size());
        for (std::uint32_t index = 0; index < order.size(); ++index)
            order[index] = index;
        if (inReverse) std::reverse(order.begin(), order.end());
        for (std::uint32_t index : order)
            Connect(index, inOffset);
    }
    void Connect(std::uint32_t inPort, std::size_t inOffset) {
        if (inPort == mSequencePort) {
            lilv_instance_connect_port(mInstance, inPort, mSequence.get());
            return;
        }
        for (std::size_t channel = 0; channel < mInputPorts.size(); ++channel) {
            if (inPort == mInputPorts[channel]) {
                lilv_instance_connect_port(mInstance, inPort, mInputs[channel].data() + inOffset);
                return;
            }
            if (inPort == mOutputPorts[channel]) {
                lilv_instance_connect_port(mInstance, inPort, mOutputs[channel].data() + inOffset);
                return;
            }
        }
        lilv_instance_connect_port(mInstance, inPort, &mControls[inPort]);
    }
    void Activate() {
        lilv_instance_activate(mInstance);
        mActive = true;
    }
    void Deactivate() {
        lilv_instance_deactivate(mInstance);
        mActive = false;
    }
    // Runs the whole input in runs of the given lengths, each with the ports moved to its start.
    void RunInRuns(const std::vector<std::uint32_t>& inRuns) {
        std::size_t offset = 0;
        for (std::uint32_t run : inRuns) {
            ConnectAll(offset);
            lilv_instance_run(mInstance, run);
            offset += run;
        }
    }

private:
    const LilvPlugin* mPlugin;
    LilvInstance* mInstance = nullptr;
    bool mActive = false;
    std::vector<float> mControls;
    std::map<std::string, std::uint32_t> mControlByName;
    std::map<std::string, std::uint32_t> mControlBySymbol;
    std::vector<std::uint32_t> mInputPorts;
    std::vector<std::uint32_t> mOutputPorts;
    std::vector<std::vector<float>> mInputs;
    std::vector<std::vector<float>> mOutputs;
    std::uint32_t mSequencePort = UINT32_MAX;
    SequenceBuffer mSequence;
};

} // namespace corvane_lv2_test
