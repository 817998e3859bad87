// What the web tests share: the built page and command line they test, float WAV files, a test
// signal, and the comparison the exactness bound is stated in.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

export const site = process.env.CORVANE_WEB_SITE;
export const cli = process.env.CORVANE_CLI;
if (!site || !cli) throw new Error('set CORVANE_WEB_SITE and CORVANE_CLI (CTest sets both)');
export const projectRoot = new URL('../../', import.meta.url).pathname;

const run = promisify(execFile);

// Runs the command line; resolves to its standard output.
export async function corvane(...args) {
    return (await run(cli, args, { maxBuffer: 1 << 26 })).stdout;
}

export async function webRender(input, output, options) {
    await run('bash', [join(projectRoot, 'scripts/web-render.sh'), input, output, ...options], {
        env: { ...process.env },
        maxBuffer: 1 << 26,
    });
}

export async function scratchFolder() {
    const folder = await mkdtemp(join(tmpdir(), 'corvane-web-'));
    return { folder, path: (name) => join(folder, name), remove: () => rm(folder, { recursive: true, force: true }) };
}

// A 32-bit float WAV of channels (Float32Arrays of equal length).
export function floatWav(channels, sampleRate) {
    const frames = channels[0].length, count = channels.length;
    const bytes = Buffer.alloc(44 + frames * count * 4);
    bytes.write('RIFF', 0);
    bytes.writeUInt32LE(36 + frames * count * 4, 4);
    bytes.write('WAVEfmt ', 8);
    bytes.writeUInt32LE(16, 16);
    bytes.writeUInt16LE(3, 20);
    bytes.writeUInt16LE(count, 22);
    bytes.writeUInt32LE(sampleRate, 24);
    bytes.writeUInt32LE(sampleRate * count * 4, 28);
    bytes.writeUInt16LE(count * 4, 32);
    bytes.writeUInt16LE(32, 34);
    bytes.write('data', 36);
    bytes.writeUInt32LE(frames * count * 4, 40);
    for (let i = 0; i < frames; i++)
        for (let c = 0; c < count; c++) bytes.writeFloatLE(channels[c][i], 44 + 4 * (i * count + c));
    return bytes;
}

// The interleaved samples, channel count and rate of a 32-bit float WAV file.
export async function readFloatWav(path) {
    const bytes = await readFile(path);
    let format = null;
    for (let offset = 12; offset + 8 <= bytes.length; ) {
        const id = bytes.toString('ascii', offset, offset + 4), size = bytes.readUInt32LE(offset + 4);
        if (id === 'fmt ')
            format = {
                tag: bytes.readUInt16LE(offset + 8),
                channels: bytes.readUInt16LE(offset + 10),
                sampleRate: bytes.readUInt32LE(offset + 12),
                bits: bytes.readUInt16LE(offset + 22),
            };
        if (id === 'data') {
            if (!format || format.tag !== 3 || format.bits !== 32)
                throw new Error(`${path} is not a 32-bit float WAV file`);
            const samples = new Float32Array(size / 4);
            for (let i = 0; i < samples.length; i++) samples[i] = bytes.readFloatLE(offset + 8 + 4 * i);
            return { samples, channels: format.channels, sampleRate: format.sampleRate };
        }
        offset += 8 + size + (size & 1);
    }
    throw new Error(`${path} has no data`);
}

// Clicks and bursts of noise (the same on every run), seconds long, per channel a little apart.
export function testSignal(sampleRate, channelCount, seconds) {
    const frames = Math.round(sampleRate * seconds);
    let seed = 12345;
    const random = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32) * 2 - 1;
    const channels = [];
    for (let c = 0; c < channelCount; c++) {
        const channel = new Float32Array(frames);
        for (let i = 0; i < frames; i++) {
            const t = i / sampleRate + 0.01 * c;
            const burst = t % 0.25 < 0.05 ? 0.4 * random() * Math.exp(-40 * (t % 0.25)) : 0;
            channel[i] = Math.fround(burst + (i % Math.round(sampleRate / 7) === 0 ? 0.8 : 0));
        }
        channels.push(channel);
    }
    return channels;
}

// The largest difference between two renders relative to the first one's peak, how many samples
// differ at all, and the largest magnitude among the samples that differ (tiny when only flushing
// subnormal results to zero tells the renders apart).
export function compareRenders(expected, actual) {
    if (expected.samples.length !== actual.samples.length || expected.channels !== actual.channels)
        throw new Error(`the renders differ in shape: ${expected.samples.length} samples in ` +
            `${expected.channels} channels against ${actual.samples.length} in ${actual.channels}`);
    let largest = 0, peak = 0, differing = 0, largestDiffering = 0;
    for (let i = 0; i < expected.samples.length; i++) {
        const difference = Math.abs(expected.samples[i] - actual.samples[i]);
        if (!(difference === 0)) {
            differing++;
            largestDiffering = Math.max(largestDiffering, Math.abs(expected.samples[i]), Math.abs(actual.samples[i]));
        }
        largest = Math.max(largest, Number.isNaN(difference) ? Infinity : difference);
        peak = Math.max(peak, Math.abs(expected.samples[i]));
    }
    return { relative: largest / peak, differing, largestDiffering, peak };
}

// Within this part of the signal's peak the page and the command line agree: the bound the
// playground promises. The native render flushes subnormal results to zero, WebAssembly cannot,
// and the WebAssembly C library's maths might round otherwise than the native one's.
export const kRelativeBound = 1e-6;

export { writeFile };
