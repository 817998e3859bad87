// The page's offline worklet path in headless Chromium against `corvane render --block 128` (the
// worklet's render quantum) on the same input and parameters: scripts/web-render.sh itself once,
// then a table of parameter sets through the same page functions in one browser.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { openPlayground, renderThroughPage } from '../../web/tools/browser.mjs';
import {
    compareRenders,
    corvane,
    floatWav,
    kRelativeBound,
    readFloatWav,
    scratchFolder,
    site,
    testSignal,
    webRender,
    writeFile,
} from './support.mjs';

function assertWithinBound(title, expected, actual) {
    const { relative, differing, largestDiffering, peak } = compareRenders(expected, actual);
    assert.ok(peak > 0, 'the command line rendered silence: the case tests nothing');
    console.log(`${title}: ${differing} of ${expected.samples.length} samples differ ` +
        `(the largest of them ${largestDiffering.toExponential(2)}), largest difference ` +
        `${relative.toExponential(2)} of the peak`);
    assert.ok(relative <= kRelativeBound,
        `largest difference ${relative} of the peak (${differing} samples differ)`);
}

let scratch;
before(async () => {
    scratch = await scratchFolder();
});
after(async () => {
    await scratch?.remove();
});

describe('scripts/web-render.sh', () => {
    it('renders as corvane render --block 128 does with the same options', async () => {
        const options = ['--filter-type', 'butterworth', '--fundamental', '440', '--scale', 'major triad', '--filters', '12', '--mix', '50', '--gain', '6'];
        const input = scratch.path('script-in.wav');
        await writeFile(input, floatWav(testSignal(44100, 2, 0.5), 44100));
        await corvane('render', input, scratch.path('script-cli.wav'), '--block', '128', '--quiet', ...options);
        await webRender(input, scratch.path('script-web.wav'), options);
        const actual = await readFloatWav(scratch.path('script-web.wav'));
        assert.equal(actual.sampleRate, 44100);
        assertWithinBound('web-render.sh', await readFloatWav(scratch.path('script-cli.wav')), actual);
    });
});

// Each filter design, with the other parameters spread over their ranges, and inputs of one to
// three channels at several rates.
const cases = [
    { title: 'defaults, stereo 44.1 kHz', rate: 44100, channels: 2, options: [] },
    {
        title: 'comb, 55 Hz octatonic, 60 filters, mono 48 kHz',
        rate: 48000,
        channels: 1,
        options: ['--filter-type', 'comb', '--fundamental', '55', '--scale', 'octatonic scale', '--filters', '60', '--bandwidth', '35'],
    },
    {
        title: 'Butterworth, major triad at 440 Hz, half wet, +6 dB',
        rate: 44100,
        channels: 2,
        options: ['--filter-type', 'butterworth', '--fundamental', '440', '--scale', 'major triad', '--filters', '12', '--mix', '50', '--gain', '6'],
    },
    {
        title: 'biquad, whole tones at 1 kHz, 0.5 cents, 96 kHz',
        rate: 96000,
        channels: 2,
        options: ['--filter-type', 'biquad', '--fundamental', '1000', '--scale', 'whole-tone scale', '--filters', '20', '--bandwidth', '0.5'],
    },
    {
        title: 'constant gain, fifths at 30 Hz, 120 filters, -12 dB, three channels',
        rate: 44100,
        channels: 3,
        options: ['--filter-type', 'constant gain', '--fundamental', '30', '--scale', 'fifths', '--filters', '120', '--gain', '-12'],
    },
    {
        title: 'Goertzel, acoustic scale at 250 Hz, 100 cents, 20 % wet, 22.05 kHz',
        rate: 22050,
        channels: 1,
        options: ['--filter-type', 'goertzel', '--fundamental', '250', '--scale', 'acoustic scale', '--filters', '30', '--bandwidth', '100', '--mix', '20'],
    },
];

describe('the page against corvane render --block 128', () => {
    let playground;
    before(async () => {
        playground = await openPlayground(site);
    });
    after(async () => {
        await playground?.close();
    });

    for (const [index, { title, rate, channels, options }] of cases.entries()) {
        it(title, async () => {
            const input = scratch.path(`in-${index}.wav`), preset = scratch.path(`${index}.preset`);
            await writeFile(input, floatWav(testSignal(rate, channels, 0.75), rate));
            const expectedPath = scratch.path(`cli-${index}.wav`), actualPath = scratch.path(`web-${index}.wav`);
            // The command line reads the options; its saved state carries them to the page, as
            // web-render.sh does.
            await corvane('render', input, expectedPath, '--block', '128', '--quiet', ...options, '--save-preset', preset);
            await writeFile(actualPath,
                await renderThroughPage(playground.page, await readFile(input), await readFile(preset, 'utf8')));
            const actual = await readFloatWav(actualPath);
            assert.equal(actual.sampleRate, rate);
            assertWithinBound(title, await readFloatWav(expectedPath), actual);
            assert.deepEqual(playground.messages, []);
        });
    }
});

// Ring through keeps the filters ringing across changes and glides on a grid of frames; the
// page's box must reach the worklet's unit. Changes at multiples of the 128-frame quantum fall
// where `--at` puts them.
describe('the page with "Ring through retunes" against corvane render --retune ring', () => {
    let playground;
    before(async () => {
        playground = await openPlayground(site);
    });
    after(async () => {
        await playground?.close();
    });

    it('renders a gliding change of fundamental and scale as the command line does', async () => {
        const rate = 44100;
        const options = ['--filter-type', 'butterworth', '--filters', '12', '--interpolation-time', '0.05'];
        const changes = [[22016, 0, 300], [33024, 2, 1], [44032, 0, 150]];
        const at = changes.flatMap(([frame, id, value]) =>
            ['--at', `${frame}:${['fundamental', '', 'scale'][id]}=${value}`]);
        const input = scratch.path('ring-in.wav'), preset = scratch.path('ring.preset');
        const expectedPath = scratch.path('ring-cli.wav'), actualPath = scratch.path('ring-web.wav');
        await writeFile(input, floatWav(testSignal(rate, 2, 1.5), rate));
        await corvane('render', input, expectedPath, '--quiet', '--retune', 'ring', ...options, ...at,
            '--save-preset', preset);
        const base64 = await playground.page.evaluate(
            async ({ bytes, state, changes }) => {
                window.corvanePage.loadPresetText(state);
                window.corvanePage.setRingThrough(true);
                const input = Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0));
                const wav = new Uint8Array(await window.corvanePage.renderWav(input.buffer, changes));
                window.corvanePage.setRingThrough(false);
                let text = '';
                for (let i = 0; i < wav.length; i += 0x8000)
                    text += String.fromCharCode(...wav.subarray(i, i + 0x8000));
                return btoa(text);
            },
            { bytes: (await readFile(input)).toString('base64'), state: await readFile(preset, 'utf8'), changes }
        );
        await writeFile(actualPath, Buffer.from(base64, 'base64'));
        assertWithinBound('ring through', await readFloatWav(expectedPath), await readFloatWav(actualPath));
        assert.deepEqual(playground.messages, []);
    });
});
