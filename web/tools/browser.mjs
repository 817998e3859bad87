// Runs the playground in the system's Chromium, headless: a static server for the built site on a
// free localhost port, and the page opened in it. Used by scripts/web-render.sh and tests/web.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const kTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm',
};

export const kChromium = process.env.CORVANE_CHROMIUM || '/usr/bin/chromium';

// Serves siteDirectory on 127.0.0.1; resolves to { url, close() }.
export async function serveSite(siteDirectory) {
    const server = createServer(async (request, response) => {
        const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
        const file = join(siteDirectory, path === '/' ? 'index.html' : path);
        if (!file.startsWith(siteDirectory)) return response.writeHead(403).end();
        try {
            const body = await readFile(file);
            response.writeHead(200, { 'content-type': kTypes[extname(file)] ?? 'application/octet-stream' });
            response.end(body);
        } catch {
            response.writeHead(404).end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}

// Starts Chromium and opens the page; resolves to { browser, page, messages, close() } once the
// page has set window.corvanePage. messages collects console errors and page errors. Throws when
// Chromium cannot start.
export async function openPlayground(siteDirectory) {
    const site = await serveSite(siteDirectory);
    let browser;
    try {
        browser = await chromium.launch({ executablePath: kChromium, headless: true });
    } catch (error) {
        await site.close();
        throw new Error(`cannot start Chromium (${kChromium}): ${error.message}`);
    }
    const page = await browser.newPage();
    const messages = [];
    page.on('console', (message) => {
        if (message.type() === 'error') messages.push(`console error: ${message.text()}`);
    });
    page.on('pageerror', (error) => messages.push(`page error: ${error.message}`));
    const close = async () => {
        await browser.close();
        await site.close();
    };
    try {
        await page.goto(site.url);
        await page.waitForFunction(() => window.corvanePage, null, { timeout: 60000 });
    } catch (error) {
        await close();
        throw new Error(`the page did not start: ${error.message}\n${messages.join('\n')}`);
    }
    return { browser, page, messages, url: site.url, close };
}

// Renders the bytes of an audio file through the page with the state in presetText (or the
// page's present values when null); resolves to the WAV bytes.
export async function renderThroughPage(page, inputBytes, presetText) {
    const base64 = await page.evaluate(
        async ({ input, preset }) => {
            const bytes = Uint8Array.from(atob(input), (c) => c.charCodeAt(0));
            if (preset !== null) window.corvanePage.loadPresetText(preset);
            const wav = new Uint8Array(await window.corvanePage.renderWav(bytes.buffer));
            let text = '';
            for (let i = 0; i < wav.length; i += 0x8000)
                text += String.fromCharCode(...wav.subarray(i, i + 0x8000));
            return btoa(text);
        },
        { input: Buffer.from(inputBytes).toString('base64'), preset: presetText }
    );
    return Buffer.from(base64, 'base64');
}
