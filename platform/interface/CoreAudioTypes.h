// The audio records that cross the plug-in boundary: stream formats, buffer lists and time
// stamps.
#pragma once

#include "interface/AudioUnitParameters.h"

#include <cstddef>
#include <cstdint>

using UInt64 = std::uint64_t;

// The layout of a stream of audio: 40 bytes.
struct AudioStreamBasicDescription {
    Float64 mSampleRate; // frames per second
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame; // of one buffer: one channel when non-interleaved
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

enum : UInt32 {
    kAudioFormatLinearPCM = 0x6C70636D, // 'lpcm'
};

enum : UInt32 {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    kAudioFormatFlagIsAlignedHigh = 1u << 4,
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    kAudioFormatFlagIsNonMixable = 1u << 6,
    // 32-bit float in this machine's byte order (little-endian x86-64), packed.
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
};

// The format every unit works in: 32-bit native float, packed, one buffer per channel.
constexpr AudioStreamBasicDescription MakeFloat32StreamFormat(Float64 inSampleRate,
                                                              UInt32 inChannels) noexcept {
    return AudioStreamBasicDescription{inSampleRate,
                                       kAudioFormatLinearPCM,
                                       kAudioFormatFlagsNativeFloatPacked |
                                           kAudioFormatFlagIsNonInterleaved,
                                       4,
                                       1,
                                       4,
                                       inChannels,
                                       32,
                                       0};
}

// One buffer of samples: mNumberChannels interleaved channels in mDataByteSize bytes.
struct AudioBuffer {
    UInt32 mNumberChannels;
    UInt32 mDataByteSize;
    void* mData;
};

// A variable-length list of buffers: mNumberBuffers entries follow, one per channel for a
// non-interleaved stream. Allocate it with AudioBufferListSize bytes.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1];
};

constexpr std::size_t AudioBufferListSize(UInt32 inNumberBuffers) noexcept {
    return offsetof(AudioBufferList, mBuffers) +
           sizeof(AudioBuffer) * (inNumberBuffers ? inNumberBuffers : 1);
}

// When a render call's block starts. Only the fields that mFlags marks valid mean anything.
struct AudioTimeStamp {
    Float64 mSampleTime; // frames since the host's stream started
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    UInt32 mFlags;
    UInt32 mReserved;
};

enum : UInt32 {
    kAudioTimeStampSampleTimeValid = 1u << 0,
    kAudioTimeStampHostTimeValid = 1u << 1,
    kAudioTimeStampRateScalarValid = 1u << 2,
    kAudioTimeStampWordClockTimeValid = 1u << 3,
};
