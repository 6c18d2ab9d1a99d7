// measure.mjs: what the page costs a first visit: its files' size gzipped, and the time from
// navigation to the first frame drawn, in headless chromium; with --screenshots, a picture
// of the page at each viewport of viewports.mjs.
//
//     node tests/web/measure.mjs --site build-web [--loads 7] [--screenshots DIR] [--chromium PATH]
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';

import { pageServe } from '../../platform/web/serve.mjs';
import { browserLaunch, chromiumFind } from './chromium.mjs';
import { VIEWPORTS } from './viewports.mjs';

const gzipped = bytes => gzipSync(bytes, { level: 9 }).length;

// The first frame is the first present: the page then marks itself running.
function firstFrameWatch() {
  const observer = new MutationObserver(() => {
    if (document.body?.dataset.state === 'running' && window.grittleFirstFrame === undefined) {
      window.grittleFirstFrame = performance.now();
    }
  });
  observer.observe(document, { attributes: true, subtree: true, attributeFilter: ['data-state'] });
}

async function visit(browser, url, viewport) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const loaded = new Map();
  page.on('response', async response => {
    if (response.request().method() !== 'GET' || !response.ok()) return;
    try {
      loaded.set(new URL(response.url()).pathname, await response.buffer());
    } catch {
      // a response without a body
    }
  });
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(firstFrameWatch);
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.grittleFirstFrame !== undefined, { timeout: 10000 });
  const milliseconds = await page.evaluate(() => window.grittleFirstFrame);
  return { context, page, milliseconds, loaded };
}

async function main() {
  const { values: options } = parseArgs({
    options: {
      site: { type: 'string', default: 'build-web' },
      loads: { type: 'string', default: '7' },
      screenshots: { type: 'string' },
      chromium: { type: 'string' },
    },
  });
  const server = await pageServe(options.site, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const profile = mkdtempSync(join(tmpdir(), 'grittle-chromium-'));
  const browser = await browserLaunch(chromiumFind(options.chromium), profile);
  try {
    const times = [];
    let firstLoad = null;
    for (let i = 0; i < Number(options.loads); ++i) {
      const { context, milliseconds, loaded } = await visit(browser, url, VIEWPORTS[0][1]);
      times.push(milliseconds);
      firstLoad ??= loaded;
      await context.close();
    }
    times.sort((a, b) => a - b);
    let pageBytes = 0;
    for (const [path, bytes] of [...firstLoad].sort()) {
      console.log(`  ${path}: ${bytes.length} bytes, ${gzipped(bytes)} gzipped`);
      pageBytes += gzipped(bytes);
    }
    let siteBytes = 0;
    for (const name of readdirSync(options.site)) {
      const path = join(options.site, name);
      if (statSync(path).isFile()) siteBytes += gzipped(readFileSync(path));
    }
    console.log(`loaded to the first frame: ${firstLoad.size} files, ${pageBytes} bytes gzipped`);
    console.log(`the whole site folder: ${siteBytes} bytes gzipped`);
    console.log(`time to first frame: median ${times[times.length >> 1].toFixed(0)} ms of ${times.length} loads` +
      ` (${times.map(t => t.toFixed(0)).join(', ')})`);
    if (options.screenshots) {
      mkdirSync(options.screenshots, { recursive: true });
      for (const [name, viewport] of VIEWPORTS) {
        const { context, page } = await visit(browser, url, viewport);
        await new Promise(resolve => setTimeout(resolve, 1500));
        const path = join(options.screenshots, `${name}.png`);
        await page.screenshot({ path, type: 'png' });
        console.log(`saved ${path}`);
        await context.close();
      }
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

main().catch(error => {
  console.error(error.stack);
  process.exitCode = 1;
});
