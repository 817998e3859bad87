// Presets travel between the page and the command line in the command line's format.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { openPlayground, renderThroughPage } from '../../web/tools/browser.mjs';
import {
    compareRenders,
    corvane,
    floatWav,
    readFloatWav,
    scratchFolder,
    site,
    testSignal,
    writeFile,
} from './support.mjs';

let playground, scratch, input;
const sampleRate = 44100;
before(async () => {
    playground = await openPlayground(site);
    scratch = await scratchFolder();
    input = scratch.path('in.wav');
    await writeFile(input, floatWav(testSignal(sampleRate, 2, 0.5), sampleRate));
});
after(async () => {
    await playground?.close();
    await scratch?.remove();
});

describe('presets', () => {
    it('a preset saved on the page restores in the command line with the same sound and name', async () => {
        const page = playground.page;
        const values = { 0: 311.5, 2: 9, 3: 17, 4: 42.25, 5: 3, 6: 70, 7: -4.5 };
        // Through the controls, as a user sets them.
        for (const [id, value] of Object.entries(values)) {
            const control = page.locator(`#parameter-${id}`);
            if ((await control.evaluate((element) => element.tagName)) === 'SELECT')
                await control.selectOption(String(value));
            else {
                await control.fill(String(value));
                await control.dispatchEvent('change');
            }
        }
        await page.fill('#preset-name', 'Whole tones & more');
        const preset = await page.evaluate(() => window.corvanePage.presetText());
        const presetPath = scratch.path('page.preset');
        await writeFile(presetPath, preset);

        const pagePath = scratch.path('page.wav'), cliPath = scratch.path('cli.wav');
        await writeFile(pagePath, await renderThroughPage(page, await readFile(input), null));
        await corvane('render', input, cliPath, '--block', '128', '--quiet', '--preset', presetPath);
        const { differing } = compareRenders(await readFloatWav(cliPath), await readFloatWav(pagePath));
        assert.equal(differing, 0, 'the command line with the page\'s preset sounds otherwise');

        // The command line saves the restored state again under the page's name, with the
        // page's values.
        const again = scratch.path('again.preset');
        await corvane('render', input, scratch.path('again.wav'), '--quiet', '--preset', presetPath, '--save-preset', again);
        const text = await readFile(again, 'utf8');
        assert.match(text, /<string>Whole tones &amp; more<\/string>/);
        const data = (xml) => xml.match(/<data>([^<]*)<\/data>/)[1].replace(/\s+/g, '');
        assert.equal(data(text), data(preset), 'the parameter data differ');
    });

    it('a preset saved by the command line loads on the page into its controls', async () => {
        const page = playground.page;
        const presetPath = scratch.path('cli.preset');
        await corvane('render', input, scratch.path('unused.wav'), '--quiet', '--fundamental', '77',
            '--scale', 'lydian scale', '--filter-type', 'goertzel', '--preset-name', 'Low Lydian',
            '--save-preset', presetPath);
        const text = await readFile(presetPath, 'utf8');
        await page.evaluate((preset) => window.corvanePage.loadPresetText(preset), text);
        assert.equal(await page.inputValue('#preset-name'), 'Low Lydian');
        assert.equal(Number(await page.inputValue('#parameter-0')), 77);
        assert.equal(await page.$eval('#parameter-2', (s) => s.selectedOptions[0].text), 'Lydian scale');
        assert.equal(await page.$eval('#parameter-5', (s) => s.selectedOptions[0].text), 'Goertzel');
    });

    it('the page refuses to save a preset whose name holds a control character', async () => {
        const page = playground.page;
        await page.fill('#preset-name', 'Tab\there');
        const error = await page.evaluate(() => {
            try {
                window.corvanePage.presetText();
                return null;
            } catch (failure) {
                return failure.message;
            }
        });
        assert.match(error ?? 'saved', /refused the preset name/);
        await page.fill('#preset-name', 'Untitled');
    });

    const refusals = [
        { title: 'text that is not a property list', text: 'not a preset', message: /not an XML property list/ },
        {
            title: 'a property list holding an array',
            text: '<?xml version="1.0"?><plist version="1.0"><array/></plist>',
            message: /no dictionary at its top/,
        },
        {
            title: 'a state saved by another effect',
            edit: (preset) => preset.replace(/(<key>subtype<\/key>\s*<integer>)\d+/, '$11234'),
            message: /refused the preset/,
        },
        {
            // A tab is valid XML, but no preset file of the command line may hold it.
            title: 'a preset name holding a control character',
            edit: (preset) => preset.replace(/(<key>name<\/key>\s*<string>)[^<]*/, '$1Tab\there'),
            message: /holds text that is not valid UTF-8 or holds a control character/,
        },
        {
            title: 'a state whose parameter data end inside a record',
            edit: (preset) => preset.replace(/<data>[^<]*<\/data>/, '<data>AAAAAAAAAAAAAAAI</data>'),
            message: /refused the preset/,
        },
    ];
    for (const { title, text, edit, message } of refusals) {
        it(`the page refuses ${title} and keeps its values`, async () => {
            const page = playground.page;
            const before = await page.evaluate(() => window.corvanePage.values());
            const preset = text ?? edit(await page.evaluate(() => window.corvanePage.presetText()));
            const error = await page.evaluate((p) => {
                try {
                    window.corvanePage.loadPresetText(p);
                    return null;
                } catch (failure) {
                    return failure.message;
                }
            }, preset);
            assert.match(error ?? 'accepted', message);
            assert.deepEqual(await page.evaluate(() => window.corvanePage.values()), before);
        });
    }
});
