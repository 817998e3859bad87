// WAV files: the sample rate a file was recorded at (so the page can decode it without
// resampling), and 32-bit float WAV text of rendered audio, the effect's own samples unchanged.

// The sample rate in a WAV (RIFF/WAVE "fmt ") or FLAC (STREAMINFO) header; null for other files.
export function sniffSampleRate(bytes) {
    const view = new DataView(bytes instanceof ArrayBuffer ? bytes : bytes.buffer);
    const tag = (offset) =>
        String.fromCharCode(...new Uint8Array(view.buffer, view.byteOffset + offset, 4));
    if (view.byteLength >= 12 && tag(0) === 'RIFF' && tag(8) === 'WAVE') {
        for (let offset = 12; offset + 8 <= view.byteLength; ) {
            const size = view.getUint32(offset + 4, true);
            if (tag(offset) === 'fmt ' && offset + 16 <= view.byteLength)
                return view.getUint32(offset + 12, true);
            offset += 8 + size + (size & 1);
        }
    }
    if (view.byteLength >= 26 && tag(0) === 'fLaC')
        return (view.getUint32(18) >>> 12) & 0xfffff; // 20 bits after the block sizes
    return null;
}

// A 32-bit float WAV file of an AudioBuffer's channels.
export function encodeWav(audioBuffer) {
    const channels = audioBuffer.numberOfChannels, frames = audioBuffer.length;
    const dataBytes = frames * channels * 4;
    const view = new DataView(new ArrayBuffer(44 + dataBytes));
    const tag = (offset, text) => [...text].forEach((c, i) => view.setUint8(offset + i, c.charCodeAt(0)));
    tag(0, 'RIFF');
    view.setUint32(4, 36 + dataBytes, true);
    tag(8, 'WAVE');
    tag(12, 'fmt ');
    view.setUint32(16, 16, true);
    view.setUint16(20, 3, true); // IEEE float
    view.setUint16(22, channels, true);
    view.setUint32(24, audioBuffer.sampleRate, true);
    view.setUint32(28, audioBuffer.sampleRate * channels * 4, true);
    view.setUint16(32, channels * 4, true);
    view.setUint16(34, 32, true);
    tag(36, 'data');
    view.setUint32(40, dataBytes, true);
    const data = [];
    for (let c = 0; c < channels; c++) data.push(audioBuffer.getChannelData(c));
    for (let i = 0, offset = 44; i < frames; i++)
        for (let c = 0; c < channels; c++, offset += 4) view.setFloat32(offset, data[c][i], true);
    return view.buffer;
}
