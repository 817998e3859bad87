// node render.mjs SITE_DIRECTORY IN.wav OUT.wav [PRESET]: renders IN through the playground's
// offline worklet path in headless Chromium, with the state of PRESET (a preset file) if given.
import { readFile, writeFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { openPlayground, renderThroughPage } from './browser.mjs';

const [siteDirectory, input, output, preset] = process.argv.slice(2);
if (!output) {
    console.error('usage: node render.mjs SITE_DIRECTORY IN.wav OUT.wav [PRESET]');
    process.exit(2);
}
const playground = await openPlayground(resolve(siteDirectory));
try {
    const wav = await renderThroughPage(
        playground.page,
        await readFile(input),
        preset ? await readFile(preset, 'utf8') : null
    );
    await writeFile(output, wav);
} finally {
    await playground.close();
}
if (playground.messages.length) {
    console.error(playground.messages.join('\n'));
    process.exit(1);
}
