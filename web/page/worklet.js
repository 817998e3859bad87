// The audio worklet: every render quantum of the input runs through one unit of the effect, in
// place, as a host renders one block. The page hands over the compiled module, the channel count,
// the parameter values and the retune mode to start with and, for offline renders, changes due at
// given frames ([frame, id, value], applied before the quantum that holds the frame); live
// changes arrive as messages and apply from the next quantum.
import { CorvaneLibrary } from './unit.js';

const kInvalidProperty = -10879;

class CorvaneProcessor extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const { module, channels, values, ringThrough = false, changes = [] } =
            options.processorOptions;
        this.unit = CorvaneLibrary.instantiateNow(module).open(sampleRate, channels);
        for (const [id, value] of values) this.unit.setParameter(id, value);
        this.setRingThrough(ringThrough);
        this.changes = [...changes].sort((a, b) => a[0] - b[0]);
        this.frame = 0;
        this.failed = false;
        this.port.onmessage = ({ data }) => {
            if (data.type === 'parameter') this.unit.setParameter(data.id, data.value);
            if (data.type === 'ring-through') this.setRingThrough(data.on);
        };
    }

    // A unit that refuses the mode says so on the page and renders on in its own. A unit without
    // the property (kAudioUnitErr_InvalidProperty) always clears, so for "off" it is no refusal.
    setRingThrough(on) {
        const status = this.unit.setRingThrough(on);
        if (status !== 0 && (on || status !== kInvalidProperty))
            this.port.postMessage({
                type: 'error',
                message: `the effect refused the retune mode (status ${status})`,
            });
    }

    process(inputs, outputs) {
        const input = inputs[0];
        const output = outputs[0];
        const frames = output[0].length;
        if (this.failed) return false;
        while (this.changes.length && this.changes[0][0] < this.frame + frames) {
            const [, id, value] = this.changes.shift();
            this.unit.setParameter(id, value);
        }
        this.frame += frames;
        try {
            for (let c = 0; c < this.unit.channels; c++) {
                const samples = this.unit.samples(c);
                // An input that has stopped (or not started) arrives with no channels: silence.
                if (input.length) samples.set(input[Math.min(c, input.length - 1)]);
                else samples.fill(0, 0, frames);
            }
            this.unit.render(frames);
            for (let c = 0; c < output.length; c++)
                output[c].set(this.unit.samples(Math.min(c, this.unit.channels - 1)).subarray(0, frames));
        } catch (error) {
            this.failed = true;
            this.port.postMessage({ type: 'error', message: String(error) });
        }
        return true;
    }
}

registerProcessor('corvane', CorvaneProcessor);
