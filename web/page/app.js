// The playground: the effect's controls (made from the unit's own parameter info), live audio
// through the worklet, the tuning on a keyboard and the response curve, offline render to WAV,
// and presets in the command line's format. window.corvanePage offers the same operations to
// scripts (scripts/web-render.sh and the tests).
import { CorvaneLibrary, presetRoot } from './unit.js';
import {
    impulseResponse,
    magnitudeResponse,
    slotFrequencies,
    nearestNote,
} from './analysis.js';
import { encodeWav, sniffSampleRate } from './wav.js';

const kAnalysisRate = 44100; // Hz: the rate the tuning and the response are measured at
const kResponseFrames = 1 << 16; // frames of impulse response drawn
const kUnitHertz = 8, kUnitIndexed = 1; // parameter units, as the unit publishes them
const kUnitSymbols = { 3: '%', 4: 's', 8: 'Hz', 9: 'cents', 13: 'dB' };

const $ = (id) => document.getElementById(id);
const status = (text) => ($('status').textContent = text);

const { module, library } = await CorvaneLibrary.load('corvane.wasm');
// The model: a unit that holds the values and the preset name, and saves and restores state.
const model = library.open(kAnalysisRate, 1);
const parameters = model.parameters();
const controls = new Map(); // id -> { set(value) }

// ---- audio sources and the live graph ----

let context = null, liveNode = null, liveSource = null, micStream = null;
let sourceAudio = null; // { buffer (AudioBuffer at the file's rate), name }

// The retune mode is the page's own setting, like the LV2 port: no preset holds it.
function ringThrough() {
    return $('ring-through').checked;
}

function currentValues() {
    return parameters.map((p) => [p.id, model.getParameter(p.id)]);
}

function workletNode(audioContext, channels) {
    const node = new AudioWorkletNode(audioContext, 'corvane', {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [channels],
        channelCount: channels,
        channelCountMode: 'explicit',
        channelInterpretation: channels > 2 ? 'discrete' : 'speakers',
        processorOptions: { module, channels, values: currentValues(), ringThrough: ringThrough() },
    });
    node.port.onmessage = ({ data }) => {
        if (data.type === 'error') status(`The effect stopped: ${data.message}`);
    };
    return node;
}

async function liveContext() {
    if (!context) {
        context = new AudioContext();
        await context.audioWorklet.addModule('worklet.js');
        liveNode = workletNode(context, 2);
        liveNode.connect(context.destination);
    }
    await context.resume();
    return context;
}

function stopSource() {
    if (liveSource) {
        try {
            liveSource.stop?.();
        } catch {
            // a source that never started
        }
        liveSource.disconnect();
        liveSource = null;
    }
    micStream?.getTracks().forEach((track) => track.stop());
    micStream = null;
}

async function playBuffer(buffer) {
    const audioContext = await liveContext();
    stopSource();
    const source = new AudioBufferSourceNode(audioContext, { buffer, loop: $('loop').checked });
    source.connect(liveNode);
    source.start();
    liveSource = source;
}

async function playMicrophone() {
    const audioContext = await liveContext();
    stopSource();
    micStream = await navigator.mediaDevices.getUserMedia({ audio: true });
    liveSource = audioContext.createMediaStreamSource(micStream);
    liveSource.connect(liveNode);
    status('Microphone through the effect.');
}

function demoBuffer() {
    const demo = library.demoExcitation();
    const buffer = new AudioBuffer({
        numberOfChannels: demo.channels.length,
        length: demo.channels[0].length,
        sampleRate: demo.sampleRate,
    });
    demo.channels.forEach((channel, c) => buffer.copyToChannel(channel, c));
    return buffer;
}

// Decodes a file at its own sample rate (when its header says it), so that an offline render
// sees the file's samples unchanged.
async function decodeFile(bytes) {
    const rate = sniffSampleRate(bytes) ?? 48000;
    const decoder = new OfflineAudioContext(1, 1, rate);
    return decoder.decodeAudioData(bytes.slice(0));
}

async function useFile(file) {
    try {
        const buffer = await decodeFile(await file.arrayBuffer());
        sourceAudio = { buffer, name: file.name };
        $('source-name').textContent = `${file.name}: ${buffer.numberOfChannels} channels, ` +
            `${buffer.sampleRate} Hz, ${buffer.duration.toFixed(2)} s`;
        $('render').disabled = false;
        await playBuffer(buffer);
        status(`Playing ${file.name} through the effect.`);
    } catch (error) {
        status(`Cannot play ${file.name}: ${error.message ?? error}`);
    }
}

// ---- offline render ----

// The whole buffer through the effect in an OfflineAudioContext, at the buffer's rate and channel
// count, with the present values and any changes ([frame, id, value]) at the quantum holding
// their frame: the worklet renders every 128-frame quantum as a host does.
async function renderOffline(buffer, changes = []) {
    const channels = buffer.numberOfChannels;
    const offline = new OfflineAudioContext(channels, buffer.length, buffer.sampleRate);
    await offline.audioWorklet.addModule('worklet.js');
    const node = new AudioWorkletNode(offline, 'corvane', {
        numberOfInputs: 1,
        numberOfOutputs: 1,
        outputChannelCount: [channels],
        channelCount: channels,
        channelCountMode: 'explicit',
        channelInterpretation: 'discrete',
        processorOptions: {
            module,
            channels,
            values: currentValues(),
            ringThrough: ringThrough(),
            changes,
        },
    });
    let failure = null;
    node.port.onmessage = ({ data }) => {
        if (data.type === 'error') failure = data.message;
    };
    const source = new AudioBufferSourceNode(offline, { buffer });
    source.connect(node).connect(offline.destination);
    source.start(0);
    const rendered = await offline.startRendering();
    if (failure) throw new Error(`the effect failed during the render: ${failure}`);
    return rendered;
}

function download(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// ---- presets ----

function presetText() {
    const name = $('preset-name').value.trim() || 'Untitled';
    if (model.setPresetName(name) !== 0) throw new Error('the effect refused the preset name');
    return model.saveState();
}

function loadPresetText(text) {
    model.restoreState(presetRoot(text));
    $('preset-name').value = model.presetName();
    for (const p of parameters) {
        const value = model.getParameter(p.id);
        controls.get(p.id).set(value);
        liveNode?.port.postMessage({ type: 'parameter', id: p.id, value });
    }
    scheduleAnalysis();
}

// ---- controls ----

function setValue(id, value) {
    model.setParameter(id, value);
    liveNode?.port.postMessage({ type: 'parameter', id, value });
    scheduleAnalysis();
}

function formatValue(p, value) {
    const unit = kUnitSymbols[p.unit] ?? '';
    const digits = p.unit === kUnitIndexed ? 0 : Math.abs(value) < 1 ? 3 : Math.abs(value) < 100 ? 2 : 1;
    return `${value.toFixed(digits)} ${unit}`.trim();
}

function makeControl(p) {
    const row = document.createElement('label');
    row.className = 'control';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = p.name;
    row.append(name);
    if (p.menu.length) {
        const select = document.createElement('select');
        select.id = `parameter-${p.id}`;
        select.dataset.parameterId = p.id;
        p.menu.forEach((entry, i) => select.add(new Option(entry, String(p.min + i))));
        select.addEventListener('change', () => setValue(p.id, Number(select.value)));
        row.append(select);
        controls.set(p.id, { set: (value) => (select.value = String(value)) });
        select.value = String(p.default);
        return row;
    }
    // Frequencies move on a logarithmic slider; whole-number parameters step by one.
    const logarithmic = p.unit === kUnitHertz && p.min > 0;
    const whole = p.unit === kUnitIndexed;
    const steps = whole ? p.max - p.min : 1000;
    const toSlider = (value) =>
        whole ? value : logarithmic
            ? (Math.log(value / p.min) / Math.log(p.max / p.min)) * steps
            : ((value - p.min) / (p.max - p.min)) * steps;
    const fromSlider = (position) =>
        whole ? position : logarithmic
            ? p.min * Math.pow(p.max / p.min, position / steps)
            : p.min + ((p.max - p.min) * position) / steps;
    const slider = document.createElement('input');
    slider.type = 'range';
    slider.min = whole ? p.min : 0;
    slider.max = whole ? p.max : steps;
    slider.step = 1;
    slider.dataset.parameterId = p.id;
    const number = document.createElement('input');
    number.type = 'number';
    number.id = `parameter-${p.id}`;
    number.dataset.parameterId = p.id;
    number.min = p.min;
    number.max = p.max;
    number.step = whole ? 1 : 'any';
    const shown = document.createElement('span');
    shown.className = 'value';
    const show = (value) => {
        slider.value = toSlider(value);
        number.value = whole ? String(value) : String(Number(value.toPrecision(7)));
        shown.textContent = formatValue(p, value);
    };
    slider.addEventListener('input', () => {
        const value = Math.fround(Math.min(p.max, Math.max(p.min, fromSlider(Number(slider.value)))));
        number.value = whole ? String(value) : String(Number(value.toPrecision(7)));
        shown.textContent = formatValue(p, value);
        setValue(p.id, value);
    });
    number.addEventListener('change', () => {
        let value = Number(number.value);
        if (!Number.isFinite(value)) value = model.getParameter(p.id);
        value = Math.min(p.max, Math.max(p.min, whole ? Math.round(value) : value));
        show(Math.fround(value));
        setValue(p.id, Math.fround(value));
    });
    row.append(slider, number, shown);
    controls.set(p.id, { set: show });
    show(p.default);
    return row;
}

// ---- the response curve and the keyboard ----

let analysisGeneration = 0, analysisTimer = null;
let analysisDone = Promise.resolve();
let lastSlots = [];

function scheduleAnalysis() {
    const generation = ++analysisGeneration;
    clearTimeout(analysisTimer);
    analysisDone = new Promise((resolve) => {
        analysisTimer = setTimeout(() => analyse(generation).then(resolve, resolve), 60);
    });
}

async function analyse(generation) {
    const values = currentValues();
    const stale = () => generation !== analysisGeneration;
    try {
        const response = magnitudeResponse(
            impulseResponse(library, values, kAnalysisRate, kResponseFrames), kAnalysisRate);
        drawResponse(response, lastSlots);
        const slots = slotFrequencies(library, values, kAnalysisRate);
        if (stale()) return;
        lastSlots = slots;
        drawResponse(response, slots);
        drawKeyboard(slots);
        listSlots(slots);
    } catch (error) {
        if (!stale()) status(`Cannot draw the tuning: ${error.message ?? error}`);
    }
}

const kLowestHz = 10, kHighestHz = kAnalysisRate / 2;
const xOf = (hz, width) => (Math.log(hz / kLowestHz) / Math.log(kHighestHz / kLowestHz)) * width;

function drawResponse({ frequencies, decibels }, slots) {
    const canvas = $('response');
    const scale = window.devicePixelRatio || 1;
    const width = canvas.clientWidth, height = canvas.clientHeight;
    canvas.width = width * scale;
    canvas.height = height * scale;
    const g = canvas.getContext('2d');
    g.scale(scale, scale);
    g.fillStyle = '#10151c';
    g.fillRect(0, 0, width, height);
    const top = Math.ceil(Math.max(...decibels) / 10) * 10 + 5, range = 80;
    const yOf = (db) => ((top - db) / range) * height;
    g.font = '11px system-ui, sans-serif';
    g.strokeStyle = '#253040';
    g.fillStyle = '#7d8da3';
    for (let decade = kLowestHz; decade <= kHighestHz; decade *= 10) {
        for (let k = 1; k < 10 && decade * k <= kHighestHz; k++) {
            const x = xOf(decade * k, width);
            g.beginPath();
            g.moveTo(x, 0);
            g.lineTo(x, height);
            g.stroke();
            if (k === 1) g.fillText(decade >= 1000 ? `${decade / 1000} kHz` : `${decade} Hz`, x + 3, height - 4);
        }
    }
    for (let db = top - 5; db > top - range; db -= 20) {
        g.beginPath();
        g.moveTo(0, yOf(db));
        g.lineTo(width, yOf(db));
        g.stroke();
        g.fillText(`${db} dB`, 4, yOf(db) - 3);
    }
    g.strokeStyle = '#e0a040';
    for (const hz of slots) {
        if (!hz) continue;
        g.beginPath();
        g.moveTo(xOf(hz, width), 0);
        g.lineTo(xOf(hz, width), 8);
        g.stroke();
    }
    g.strokeStyle = '#5fd0ff';
    g.lineWidth = 1.5;
    g.beginPath();
    let started = false;
    for (let i = 0; i < frequencies.length; i++) {
        if (frequencies[i] < kLowestHz) continue;
        const x = xOf(frequencies[i], width), y = Math.min(height, yOf(decibels[i]));
        if (started) g.lineTo(x, y);
        else g.moveTo(x, y), (started = true);
    }
    g.stroke();
}

function drawKeyboard(slots) {
    const active = slots.filter((hz) => hz > 0).map(nearestNote);
    const svg = $('keyboard');
    svg.replaceChildren();
    if (!active.length) return;
    const first = Math.floor(Math.min(...active.map((n) => n.midi)) / 12) * 12;
    const last = Math.ceil((Math.max(...active.map((n) => n.midi)) + 1) / 12) * 12 - 1;
    const black = (midi) => [1, 3, 6, 8, 10].includes(((midi % 12) + 12) % 12);
    const whites = [];
    for (let midi = first; midi <= last; midi++) if (!black(midi)) whites.push(midi);
    const keyWidth = 1000 / whites.length, keyHeight = 120;
    svg.setAttribute('viewBox', `0 0 1000 ${keyHeight + 18}`);
    const sounding = new Map();
    for (const note of active) sounding.set(note.midi, (sounding.get(note.midi) ?? 0) + 1);
    const ns = 'http://www.w3.org/2000/svg';
    const key = (midi, x, width, height, isBlack) => {
        const rect = document.createElementNS(ns, 'rect');
        rect.setAttribute('x', x);
        rect.setAttribute('y', 0);
        rect.setAttribute('width', width);
        rect.setAttribute('height', height);
        rect.setAttribute('class', `key ${isBlack ? 'black' : 'white'}${sounding.has(midi) ? ' slot' : ''}`);
        if (sounding.has(midi)) rect.dataset.note = nearestNote(440 * 2 ** ((midi - 69) / 12)).name;
        svg.append(rect);
    };
    whites.forEach((midi, i) => key(midi, i * keyWidth, keyWidth, keyHeight, false));
    whites.forEach((midi, i) => {
        if (midi + 1 <= last && black(midi + 1))
            key(midi + 1, (i + 0.68) * keyWidth, keyWidth * 0.64, keyHeight * 0.62, true);
    });
    whites.forEach((midi, i) => {
        if (midi % 12 !== 0) return;
        const label = document.createElementNS(ns, 'text');
        label.setAttribute('x', i * keyWidth + 2);
        label.setAttribute('y', keyHeight + 14);
        label.textContent = `C${midi / 12 - 1}`;
        svg.append(label);
    });
}

function listSlots(slots) {
    const list = $('slots');
    list.replaceChildren();
    slots.forEach((hz, slot) => {
        if (!hz) return;
        const note = nearestNote(hz);
        const item = document.createElement('li');
        item.dataset.slot = slot;
        item.dataset.frequency = hz;
        item.dataset.note = note.name;
        const tenths = Math.round(note.cents * 10); // shown to a tenth of a cent, as corvane does
        const cents = `${tenths < 0 ? '−' : '+'}${(Math.abs(tenths) / 10).toFixed(1)}`;
        item.textContent = `${note.name} ${cents}¢ (${hz.toFixed(3)} Hz)`;
        list.append(item);
    });
    const active = slots.filter((hz) => hz > 0).length;
    $('slot-count').textContent = `${active} of ${slots.length} slots active`;
}

// ---- wiring ----

for (const p of parameters) $('controls').append(makeControl(p));
for (const p of parameters) controls.get(p.id).set(model.getParameter(p.id));

$('ring-through').addEventListener('change', () =>
    liveNode?.port.postMessage({ type: 'ring-through', on: ringThrough() }));
$('file').addEventListener('change', () => $('file').files[0] && useFile($('file').files[0]));
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
    event.preventDefault();
    drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    const file = event.dataTransfer.files[0];
    if (file) useFile(file);
});
$('demo').addEventListener('click', async () => {
    sourceAudio = { buffer: demoBuffer(), name: 'demo' };
    $('source-name').textContent = 'The built-in demo excitation: clicks and noise bursts, 5 s';
    $('render').disabled = false;
    await playBuffer(sourceAudio.buffer);
    status('Playing the demo excitation through the effect.');
});
$('microphone').addEventListener('click', () =>
    playMicrophone().catch((error) => status(`No microphone: ${error.message ?? error}`)));
$('stop').addEventListener('click', () => {
    stopSource();
    status('Stopped.');
});
$('render').addEventListener('click', async () => {
    if (!sourceAudio) return;
    status('Rendering…');
    try {
        const rendered = await renderOffline(sourceAudio.buffer);
        download(encodeWav(rendered), `${sourceAudio.name.replace(/\.[^.]*$/, '')}-corvane.wav`, 'audio/wav');
        status('Rendered.');
    } catch (error) {
        status(`Cannot render: ${error.message ?? error}`);
    }
});
$('save-preset').addEventListener('click', () => {
    try {
        const name = $('preset-name').value.trim() || 'Untitled';
        download(presetText(), `${name}.preset`, 'application/xml');
    } catch (error) {
        status(`Cannot save the preset: ${error.message ?? error}`);
    }
});
$('load-preset').addEventListener('change', async () => {
    const file = $('load-preset').files[0];
    if (!file) return;
    try {
        loadPresetText(await file.text());
        status(`Loaded preset ${file.name}.`);
    } catch (error) {
        status(`Cannot load ${file.name}: ${error.message ?? error}`);
    }
});
window.addEventListener('resize', () => scheduleAnalysis());

$('preset-name').value = model.presetName();
scheduleAnalysis();
status('Ready: choose a sound.');

// For scripts: the page's own operations.
window.corvanePage = {
    parameters: () => parameters,
    values: () => Object.fromEntries(currentValues()),
    // Sets the page's "Ring through retunes" box, as a click does.
    setRingThrough: (on) => {
        $('ring-through').checked = on;
        $('ring-through').dispatchEvent(new Event('change'));
    },
    // The file's bytes rendered offline through the worklet at the present values (and changes
    // [frame, id, value] during the render), as WAV bytes.
    renderWav: async (bytes, changes = []) =>
        encodeWav(await renderOffline(await decodeFile(bytes), changes)),
    presetText,
    loadPresetText,
    // The slot frequencies (Hz, 0 for inactive) once the tuning has been read for the values.
    slotFrequencies: async () => {
        let done;
        do {
            done = analysisDone;
            await done;
        } while (done !== analysisDone);
        return lastSlots;
    },
};
