// The page in headless Chromium: it loads cleanly, each of its controls reaches the effect, and
// its keyboard and slot list show the tuning the command line measures.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openPlayground } from '../../web/tools/browser.mjs';
import { corvane, floatWav, site, testSignal } from './support.mjs';

let playground;
before(async () => {
    playground = await openPlayground(site);
});
after(async () => {
    await playground?.close();
});

// Moves the control of a parameter (by display name) to value: a menu by its entry's text, any
// other by typing the number, as a user does.
async function moveControl(page, name, value) {
    const parameter = (await page.evaluate(() => window.corvanePage.parameters())).find(
        (p) => p.name === name
    );
    const control = page.locator(`#parameter-${parameter.id}`);
    if (parameter.menu.length) await control.selectOption({ label: String(value) });
    else {
        await control.fill(String(value));
        await control.dispatchEvent('change');
    }
}

async function renderThroughPage(page, wavBytes, changes = []) {
    return page.evaluate(
        async ({ input, changes }) => {
            const bytes = Uint8Array.from(atob(input), (c) => c.charCodeAt(0));
            const wav = new Uint8Array(await window.corvanePage.renderWav(bytes.buffer, changes));
            let hash = 0x811c9dc5; // FNV-1a of the WAV bytes: enough to tell renders apart
            for (const byte of wav) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
            return hash;
        },
        { input: wavBytes.toString('base64'), changes }
    );
}

describe('page', () => {
    it('loads, measures its tuning and draws without a console error', async () => {
        const slots = await playground.page.evaluate(() => window.corvanePage.slotFrequencies());
        assert.ok(slots.length > 0, 'the page measured no slot');
        assert.ok(await playground.page.locator('#keyboard rect.slot').count(), 'no key is marked');
        assert.deepEqual(playground.messages, []);
    });

    it('makes a control of every parameter the unit describes, with its range and default', async () => {
        const controls = await playground.page.evaluate(() =>
            window.corvanePage.parameters().map((p) => {
                const control = document.getElementById(`parameter-${p.id}`);
                return {
                    p,
                    tag: control.tagName,
                    min: control.min,
                    max: control.max,
                    value: control.value,
                    entries: control.tagName === 'SELECT' ? [...control.options].map((o) => o.text) : [],
                };
            })
        );
        assert.equal(controls.length, 8);
        // The retune mode is the page's own box, off by default, as the LV2 port.
        assert.equal(await playground.page.locator('#ring-through').isChecked(), false);
        assert.match(await playground.page.locator('label:has(#ring-through)').innerText(), /Ring through retunes/);
        for (const { p, tag, min, max, value, entries } of controls) {
            if (p.menu.length) {
                assert.equal(tag, 'SELECT', p.name);
                assert.deepEqual(entries, p.menu, p.name);
            } else {
                assert.deepEqual([Number(min), Number(max)], [p.min, p.max], p.name);
            }
            assert.equal(Math.fround(Number(value)), p.default, `${p.name} starts at its default`);
        }
    });
});

describe('every control reaches the unit', async () => {
    // Half a second of clicks and noise, and a change of the fundamental a quarter into it, so
    // that the glide time shows in the render too.
    const sampleRate = 44100;
    const input = floatWav(testSignal(sampleRate, 2, 0.5), sampleRate);
    const fundamentalChange = [[11025, 0, 400]];

    for (const name of [
        'Fundamental frequency',
        'Interpolation time',
        'Scale',
        'Number of filters',
        'Bandwidth',
        'Filter type',
        'Wet/dry mix',
        'Gain',
    ]) {
        it(`moving "${name}" changes the offline render`, async () => {
            const page = playground.page;
            const parameter = (await page.evaluate(() => window.corvanePage.parameters())).find(
                (p) => p.name === name
            );
            const defaultValue = parameter.menu.length
                ? parameter.menu[parameter.default - parameter.min]
                : parameter.default;
            const before = await renderThroughPage(page, input, fundamentalChange);
            // Another menu entry, or a quarter of the way from the default to the far end.
            let value;
            if (parameter.menu.length)
                value = parameter.menu[(parameter.default - parameter.min + 1) % parameter.menu.length];
            else {
                const end = parameter.default < parameter.max ? parameter.max : parameter.min;
                value = parameter.default + (end - parameter.default) / 4;
                if (parameter.unit === 1) value = Math.round(value);
            }
            await moveControl(page, name, value);
            const expected = parameter.menu.length
                ? parameter.min + parameter.menu.indexOf(value)
                : Math.fround(value);
            const held = await page.evaluate((id) => window.corvanePage.values()[id], parameter.id);
            assert.equal(held, expected, 'the unit holds the control\'s value');
            const afterMove = await renderThroughPage(page, input, fundamentalChange);
            assert.notEqual(afterMove, before, 'the render did not change');
            await moveControl(page, name, defaultValue);
            assert.equal(await renderThroughPage(page, input, fundamentalChange), before,
                'moving the control back did not bring the first render back');
        });
    }
});

describe('the keyboard shows the slots that corvane tuning lists', () => {
    const cases = [
        { title: 'the defaults', controls: {}, options: [] },
        {
            title: '55 Hz, octatonic scale, 48 filters',
            controls: { 'Fundamental frequency': 55, Scale: 'Octatonic scale', 'Number of filters': 48 },
            options: ['--fundamental', '55', '--scale', 'octatonic scale', '--filters', '48'],
        },
        {
            title: '3000 Hz octaves, 5 filters, of which 2 above half the sample rate',
            controls: { 'Fundamental frequency': 3000, Scale: 'Octaves', 'Number of filters': 5 },
            options: ['--fundamental', '3000', '--scale', 'octaves', '--filters', '5'],
        },
        {
            title: '123.4 Hz major triad, 7 filters, comb filter type',
            controls: {
                'Fundamental frequency': 123.4,
                Scale: 'Major triad',
                'Number of filters': 7,
                'Filter type': 'Comb',
            },
            options: ['--fundamental', '123.4', '--scale', 'major triad', '--filters', '7', '--filter-type', 'comb'],
        },
    ];
    for (const { title, controls, options } of cases) {
        it(title, async () => {
            const page = playground.page;
            await page.reload();
            await page.waitForFunction(() => window.corvanePage);
            for (const [name, value] of Object.entries(controls)) await moveControl(page, name, value);
            await page.evaluate(() => window.corvanePage.slotFrequencies());
            const shown = await page.$$eval('#slots li', (items) =>
                items.map((item) => ({
                    slot: Number(item.dataset.slot),
                    note: item.dataset.note,
                    frequency: Number(item.dataset.frequency),
                }))
            );
            const marked = await page.$$eval('#keyboard rect.slot', (keys) => keys.map((key) => key.dataset.note));

            const listed = (await corvane('tuning', ...options))
                .split('\n')
                .map((line) => line.match(/^\s*(\d+)\s+([\d.]+)\s+(\S+)\s+[-+][\d.]+\s*$/))
                .filter(Boolean)
                .map(([, slot, frequency, note]) => ({ slot: Number(slot), note, frequency: Number(frequency) }));
            assert.ok(listed.length > 0, 'corvane tuning listed no slot');

            assert.deepEqual(
                shown.map(({ slot, note }) => ({ slot, note })),
                listed.map(({ slot, note }) => ({ slot, note }))
            );
            // corvane prints three decimals: the page's measurement lies within that rounding.
            shown.forEach(({ frequency }, i) =>
                assert.ok(Math.abs(frequency - listed[i].frequency) <= 0.0005 + 1e-9,
                    `slot ${listed[i].slot}: page ${frequency} Hz, corvane ${listed[i].frequency} Hz`));
            assert.deepEqual([...new Set(marked)].sort(), [...new Set(listed.map((s) => s.note))].sort());
            assert.deepEqual(playground.messages, []);
        });
    }
});
