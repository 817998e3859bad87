// What the page draws, from the unit itself: the bank's magnitude response (an impulse rendered
// through a unit with the present values) and the centre frequency of each filter slot (the
// tuning the unit publishes, which `corvane tuning` prints too).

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

// The centre frequency (Hz) of every slot below the number of filters, 0 for a slot that does
// not run, as the unit publishes its tuning for values (id -> value) at sampleRate.
export function slotFrequencies(library, values, sampleRate) {
    const probe = library.open(sampleRate, 1);
    try {
        apply(probe, values);
        return probe.slotTuning();
    } finally {
        probe.close();
    }
}
