// The effect compiled to WebAssembly (corvane.wasm), driven through its plug-in record by the
// module's C interface (web/src/Exports.cpp). Used by the page and by the audio worklet alike.

// The module's imports: it needs only to be told that its memory grew, and to stop.
function importsFor(module) {
    const imports = {};
    for (const { module: space, name } of WebAssembly.Module.imports(module)) {
        imports[space] ??= {};
        imports[space][name] =
            name === 'proc_exit'
                ? (code) => {
                      throw new Error(`corvane.wasm stopped with status ${code}`);
                  }
                : () => 0;
    }
    return imports;
}

// One instance of the WebAssembly module; it can hold any number of units.
export class CorvaneLibrary {
    constructor(instance) {
        this.exports = instance.exports;
        this.exports._initialize();
    }

    // Page: compiles and instantiates the module at url.
    static async load(url) {
        const module = await WebAssembly.compileStreaming(fetch(url));
        return { module, library: await CorvaneLibrary.instantiate(module) };
    }

    static async instantiate(module) {
        return new CorvaneLibrary(await WebAssembly.instantiate(module, importsFor(module)));
    }

    // Worklet: a module compiled by the page, instantiated at once.
    static instantiateNow(module) {
        return new CorvaneLibrary(new WebAssembly.Instance(module, importsFor(module)));
    }

    bytes() {
        return new Uint8Array(this.exports.memory.buffer);
    }

    text(pointer) {
        if (!pointer) return null;
        const bytes = this.bytes();
        let end = pointer;
        while (bytes[end]) end++;
        return new TextDecoder().decode(bytes.subarray(pointer, end));
    }

    // Calls body with a NUL-terminated copy of text (or raw bytes) in the module's memory.
    withBytes(content, body) {
        const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
        const pointer = this.exports.malloc(bytes.length + 1);
        if (!pointer) throw new Error('corvane.wasm ran out of memory');
        try {
            this.bytes().set(bytes, pointer);
            this.bytes()[pointer + bytes.length] = 0;
            return body(pointer, bytes.length);
        } finally {
            this.exports.free(pointer);
        }
    }

    // The command line's demo excitation: { sampleRate, channels: [Float32Array per channel] }.
    demoExcitation() {
        const x = this.exports;
        const framesAt = x.malloc(4);
        try {
            const pointer = x.corvane_demo_excitation(framesAt);
            if (!pointer) throw new Error('corvane.wasm ran out of memory');
            const frames = new Uint32Array(x.memory.buffer, framesAt, 1)[0];
            const count = x.corvane_demo_channels();
            const interleaved = new Float32Array(x.memory.buffer, pointer, frames * count);
            const channels = [];
            for (let c = 0; c < count; c++) {
                const channel = new Float32Array(frames);
                for (let i = 0; i < frames; i++) channel[i] = interleaved[i * count + c];
                channels.push(channel);
            }
            return { sampleRate: x.corvane_demo_sample_rate(), channels };
        } finally {
            x.free(framesAt);
        }
    }

    // A new unit with channels channels at sampleRate Hz, initialized.
    open(sampleRate, channels) {
        const handle = this.exports.corvane_open(sampleRate, channels);
        if (!handle)
            throw new Error(`the effect refused ${channels} channels at ${sampleRate} Hz`);
        return new CorvaneUnit(this, handle, channels);
    }
}

export class CorvaneUnit {
    constructor(library, handle, channels) {
        this.library = library;
        this.exports = library.exports;
        this.handle = handle;
        this.channels = channels;
        this.maximumFrames = this.exports.corvane_maximum_frames(handle);
        this.views = [];
        this.viewedBuffer = null;
    }

    close() {
        this.exports.corvane_close(this.handle);
        this.handle = 0;
    }

    // The samples of a channel (maximumFrames long): the input before render, the output after.
    // The view is made again only when the module's memory has grown.
    samples(channel) {
        const buffer = this.exports.memory.buffer;
        if (buffer !== this.viewedBuffer) {
            this.viewedBuffer = buffer;
            this.views = [];
            for (let c = 0; c < this.channels; c++)
                this.views.push(
                    new Float32Array(
                        buffer,
                        this.exports.corvane_samples(this.handle, c),
                        this.maximumFrames
                    )
                );
        }
        return this.views[channel];
    }

    // Renders frames frames of samples() in place; throws with the unit's status on failure.
    render(frames) {
        const status = this.exports.corvane_render(this.handle, frames);
        if (status !== 0) throw new Error(`the effect's render failed with status ${status}`);
    }

    setParameter(id, value) {
        return this.exports.corvane_set_parameter(this.handle, id, value);
    }

    getParameter(id) {
        return this.exports.corvane_get_parameter(this.handle, id);
    }

    // ringThrough true: the filters ring on through changes and a glide steps on a fixed grid of
    // frames; false: every change clears them. Returns the unit's status.
    setRingThrough(ringThrough) {
        return this.exports.corvane_set_retune_mode(this.handle, ringThrough ? 1 : 0);
    }

    // The parameters as the unit describes them: id, symbol, name, unit, min, max, default,
    // flags, menu.
    parameters() {
        return JSON.parse(this.library.text(this.exports.corvane_parameters_json(this.handle)));
    }

    // The unit's published tuning: the centre (Hz) of every slot the number of filters asks for,
    // 0 for a slot that does not run.
    slotTuning() {
        const x = this.exports;
        const slotsAt = x.malloc(4);
        try {
            const pointer = x.corvane_slot_tuning(this.handle, slotsAt);
            if (!pointer) throw new Error('the effect gave no slot tuning');
            const slots = new Uint32Array(x.memory.buffer, slotsAt, 1)[0];
            return Array.from(new Float64Array(x.memory.buffer, pointer, slots));
        } finally {
            x.free(slotsAt);
        }
    }

    // The state as the text of a preset file (an XML property list).
    saveState() {
        const text = this.library.text(this.exports.corvane_save_state(this.handle));
        if (text === null) throw new Error('the effect could not save its state');
        return text;
    }

    presetName() {
        return this.library.text(this.exports.corvane_preset_name(this.handle)) ?? '';
    }

    setPresetName(name) {
        return this.library.withBytes(name, (pointer) =>
            this.exports.corvane_set_preset_name(this.handle, pointer)
        );
    }

    // Restores the state held in a preset file's root element (see presetRoot); throws with a
    // message when the file or the unit refuses.
    restoreState(rootElement) {
        const state = valueOf(this.library, rootElement, 'the top', 0);
        try {
            const status = this.exports.corvane_restore_state(this.handle, state);
            if (status !== 0)
                throw new Error(
                    `the effect refused the preset (status ${status}): it is damaged, or was ` +
                        'saved by another effect'
                );
        } finally {
            this.exports.corvane_value_release(state);
        }
    }
}

// A state nests three levels deep; deeper lists are refused, as the command line does.
const kMaxNesting = 32;

// The property-list value of an XML element, made in the module's memory; the caller releases it.
function valueOf(library, element, where, depth) {
    const x = library.exports;
    const refuse = (what) => new Error(`the preset ${what} at ${where}; it is not a preset of this effect`);
    if (depth > kMaxNesting) throw refuse('nests arrays or dictionaries too deeply');
    const made = (value, what) => {
        if (!value) throw refuse(what);
        return value;
    };
    switch (element.tagName) {
        case 'string':
            return library.withBytes(element.textContent, (p, n) =>
                made(x.corvane_value_string(p, n), 'holds text that is not valid UTF-8 or holds a control character')
            );
        case 'integer':
            return library.withBytes(element.textContent.trim(), (p) =>
                made(x.corvane_value_integer(p), 'holds a malformed integer')
            );
        case 'real': {
            const real = Number(element.textContent.trim());
            if (Number.isNaN(real) && element.textContent.trim().toLowerCase() !== 'nan')
                throw refuse('holds a malformed real number');
            return made(x.corvane_value_real(real), 'holds a value the effect cannot keep');
        }
        case 'data': {
            let bytes;
            try {
                bytes = Uint8Array.from(atob(element.textContent.replace(/\s+/g, '')), (c) =>
                    c.charCodeAt(0)
                );
            } catch {
                throw refuse('holds malformed base64 data');
            }
            return library.withBytes(bytes, (p, n) =>
                made(x.corvane_value_data(p, n), 'holds data the effect cannot keep')
            );
        }
        case 'array': {
            const array = made(x.corvane_value_array(), 'is too large');
            try {
                [...element.children].forEach((child, i) => {
                    const item = valueOf(library, child, `${where}[${i}]`, depth + 1);
                    x.corvane_value_append(array, item);
                    x.corvane_value_release(item);
                });
            } catch (error) {
                x.corvane_value_release(array);
                throw error;
            }
            return array;
        }
        case 'dict': {
            const dictionary = made(x.corvane_value_dictionary(), 'is too large');
            try {
                const children = [...element.children];
                for (let i = 0; i < children.length; i += 2) {
                    if (children[i].tagName !== 'key' || !children[i + 1])
                        throw refuse('has a dictionary entry without a key and a value');
                    const keyText = children[i].textContent;
                    const key = library.withBytes(keyText, (p, n) =>
                        made(x.corvane_value_string(p, n), 'has a key that is not valid UTF-8 or holds a control character')
                    );
                    try {
                        const item = valueOf(library, children[i + 1], `${where} "${keyText}"`, depth + 1);
                        x.corvane_value_set(dictionary, key, item);
                        x.corvane_value_release(item);
                    } finally {
                        x.corvane_value_release(key);
                    }
                }
            } catch (error) {
                x.corvane_value_release(dictionary);
                throw error;
            }
            return dictionary;
        }
        default:
            throw refuse(`holds a ${element.tagName} value`);
    }
}

// The root dictionary of a preset file's text (page only: it needs DOMParser). Throws with a
// message when the text is not an XML property list holding a dictionary.
export function presetRoot(text) {
    const document = new DOMParser().parseFromString(text, 'application/xml');
    if (document.getElementsByTagName('parsererror').length || document.documentElement.tagName !== 'plist')
        throw new Error('the preset is not an XML property list (it is malformed or truncated)');
    const root = document.documentElement.firstElementChild;
    if (!root || root.tagName !== 'dict')
        throw new Error('the preset holds no dictionary at its top; it is not an effect preset');
    return root;
}
