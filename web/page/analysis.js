// What the page draws, measured through the unit itself: the bank's magnitude response (an
// impulse rendered through a unit with the present values) and the centre frequency of each
// filter slot (isolated by rendering with k and k - 1 filters, as `corvane tuning` does).

// In-place radix-2 FFT of real and imaginary parts (length a power of two).
export function fft(re, im) {
    const n = re.length;
    for (let i = 1, j = 0; i < n; i++) {
        let bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            [re[i], re[j]] = [re[j], re[i]];
            [im[i], im[j]] = [im[j], im[i]];
        }
    }
    for (let size = 2; size <= n; size <<= 1) {
        const step = (-2 * Math.PI) / size;
        for (let start = 0; start < n; start += size) {
            for (let k = 0; k < size / 2; k++) {
                const wr = Math.cos(step * k), wi = Math.sin(step * k);
                const a = start + k, b = a + size / 2;
                const tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

// Sets every parameter of unit from values (id -> value).
function apply(unit, values) {
    for (const [id, value] of values) unit.setParameter(id, value);
}

// Renders an impulse through a fresh mono unit with values; frames long.
export function impulseResponse(library, values, sampleRate, frames) {
    const unit = library.open(sampleRate, 1);
    try {
        apply(unit, values);
        const response = new Float64Array(frames);
        const samples = unit.samples(0);
        for (let done = 0; done < frames; ) {
            const block = Math.min(unit.maximumFrames, frames - done);
            samples.fill(0);
            if (done === 0) samples[0] = 1;
            unit.render(block);
            response.set(samples.subarray(0, block), done);
            done += block;
        }
        return response;
    } finally {
        unit.close();
    }
}

// The magnitude in dB of a response at the bins of an FFT of the next power of two (at least
// 2^15 points): { frequencies (Hz), decibels }, from the first bin to Nyquist.
export function magnitudeResponse(response, sampleRate) {
    let size = 1 << 15;
    while (size < response.length) size *= 2;
    const re = new Float64Array(size), im = new Float64Array(size);
    re.set(response);
    fft(re, im);
    const frequencies = [], decibels = [];
    for (let k = 1; k <= size / 2; k++) {
        frequencies.push((k * sampleRate) / size);
        decibels.push(10 * Math.log10(re[k] * re[k] + im[k] * im[k] + 1e-30));
    }
    return { frequencies, decibels };
}

// The nearest equal-tempered note (A4 = 440 Hz): { name, cents }.
export function nearestNote(frequency) {
    const names = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
    const note = 69 + 12 * Math.log2(frequency / 440);
    const nearest = Math.round(note);
    const pitchClass = ((nearest % 12) + 12) % 12;
    return {
        name: names[pitchClass] + ((nearest - pitchClass) / 12 - 1),
        midi: nearest,
        cents: 100 * (note - nearest),
    };
}

const kDecayedLevel = 1e-7; // of the response's peak: where a render may stop
const kLongestResponse = 30; // seconds rendered at most for one slot
const kShortestResponse = 4096; // frames rendered at least
const kUnitGainTolerance = 1e-3; // how far the centre's gain may lie from 1
const kPhasorResync = 256; // frames between exact evaluations of the phasor

// The response's Fourier sum at w radians per frame: [real, imaginary].
function fourierSum(response, w) {
    let sumRe = 0, sumIm = 0, pRe = 1, pIm = 0;
    const sRe = Math.cos(-w), sIm = Math.sin(-w);
    for (let n = 0; n < response.length; n++) {
        if (n % kPhasorResync === 0) (pRe = Math.cos(-w * n)), (pIm = Math.sin(-w * n));
        sumRe += response[n] * pRe;
        sumIm += response[n] * pIm;
        [pRe, pIm] = [pRe * sRe - pIm * sIm, pRe * sIm + pIm * sRe];
    }
    return [sumRe, sumIm];
}

// The centre of a band-pass impulse response in cycles per sample: where its phase crosses zero
// from positive to negative next to its loudest FFT bin; -1 when there is no such crossing.
export function bandPassCentre(response) {
    let size = 1024;
    while (size < 2 * response.length) size *= 2;
    const re = new Float64Array(size), im = new Float64Array(size);
    re.set(response);
    fft(re, im);
    let loudest = 1, loudestPower = -1;
    for (let k = 1; k < size / 2; k++) {
        const power = re[k] * re[k] + im[k] * im[k];
        if (power > loudestPower) (loudestPower = power), (loudest = k);
    }
    const binWidth = (2 * Math.PI) / size;
    const imaginaryAt = (w) => fourierSum(response, w)[1];
    let low = 0, high = 0, lowValue = 0, highValue = 0, found = false;
    for (let offset = 0; offset <= 4 && !found; offset++) {
        for (const side of [-offset, offset - 1]) {
            const bin = loudest + side;
            if (bin < 1 || bin + 1 >= size / 2) continue;
            const a = imaginaryAt(bin * binWidth), b = imaginaryAt((bin + 1) * binWidth);
            if (a > 0 && b <= 0) {
                (low = bin * binWidth), (high = (bin + 1) * binWidth);
                (lowValue = a), (highValue = b), (found = true);
                break;
            }
        }
    }
    if (!found) return -1;
    // Regula falsi with the Illinois step.
    const secantRoot = () => (low * highValue - high * lowValue) / (highValue - lowValue);
    let lastSide = 0;
    for (let iteration = 0; iteration < 200 && high - low > 1e-15 * high; iteration++) {
        let w = secantRoot();
        if (!(w > low && w < high)) w = 0.5 * (low + high);
        const value = imaginaryAt(w);
        if (value > 0) {
            (low = w), (lowValue = value);
            if (lastSide === -1) highValue *= 0.5;
            lastSide = -1;
        } else {
            (high = w), (highValue = value);
            if (lastSide === 1) lowValue *= 0.5;
            lastSide = 1;
        }
    }
    const centre = Math.min(Math.max(secantRoot(), low), high);
    const [cRe, cIm] = fourierSum(response, centre);
    if (Math.abs(Math.hypot(cRe, cIm) - 1) > kUnitGainTolerance) return -1;
    return centre / (2 * Math.PI);
}

// The centre frequency (Hz) of every slot below the number of filters; 0 for an inactive slot.
// parameters: the unit's descriptions; values: id -> value. A probe unit renders with
// Butterworth band-passes at the widest bandwidth, full wet mix and 0 dB gain. isStale() is asked
// between slots (the page's controls may move meanwhile): when it says true, null is returned.
export async function measureSlotFrequencies(library, parameters, values, sampleRate, isStale) {
    const byName = (name) => parameters.find((p) => p.name === name);
    const filterType = byName('Filter type'), bandwidth = byName('Bandwidth');
    const mix = byName('Wet/dry mix'), gain = byName('Gain'), filters = byName('Number of filters');
    const probe = library.open(sampleRate, 1);
    try {
        apply(probe, values);
        probe.setParameter(filterType.id, filterType.min + filterType.menu.indexOf('Butterworth'));
        probe.setParameter(bandwidth.id, bandwidth.max);
        probe.setParameter(mix.id, mix.max);
        probe.setParameter(gain.id, 0);
        const requested = probe.getParameter(filters.id);
        const count = Number.isFinite(requested)
            ? Math.min(Math.max(Math.trunc(requested), 0), filters.max)
            : 0;
        const block = probe.maximumFrames;
        const samples = probe.samples(0);
        const frequencies = new Array(count).fill(0);
        let previous = new Float32Array(0);
        for (let slots = 1; slots <= count; slots++) {
            await new Promise((resume) => setTimeout(resume, 0));
            if (isStale()) return null;
            probe.setParameter(filters.id, slots);
            // A block of silence: the unit retunes on it and must stay silent.
            samples.fill(0);
            probe.render(block);
            if (samples.some((sample) => sample !== 0))
                throw new Error('cannot measure the tuning: the effect sounds without input');
            const limit = slots === 1 ? Math.floor(kLongestResponse * sampleRate) : previous.length;
            const output = [], slotResponse = [];
            let peak = 0;
            while (output.length < limit) {
                const frames = Math.min(block, limit - output.length);
                samples.fill(0);
                if (output.length === 0) samples[0] = 1;
                probe.render(frames);
                let chunkPeak = 0;
                for (let i = 0; i < frames; i++) {
                    const n = output.length;
                    const difference = samples[i] - (n < previous.length ? previous[n] : 0);
                    output.push(samples[i]);
                    slotResponse.push(difference);
                    chunkPeak = Math.max(chunkPeak, Math.abs(difference));
                }
                peak = Math.max(peak, chunkPeak);
                if (output.length >= kShortestResponse && chunkPeak <= kDecayedLevel * peak) break;
            }
            if (peak === 0) continue; // the slot adds nothing: inactive
            const centre = bandPassCentre(slotResponse);
            if (centre < 0)
                throw new Error(`cannot measure the centre of filter slot ${slots - 1}`);
            frequencies[slots - 1] = centre * sampleRate;
            previous = Float32Array.from(output);
        }
        return frequencies;
    } finally {
        probe.close();
    }
}
