// chromium.mjs: finds Debian's chromium and starts it headless for the page's tests and measurements.
import { accessSync, constants } from 'node:fs';
import { delimiter, join } from 'node:path';

import puppeteer from 'puppeteer-core';

export class Failure extends Error {}

export function chromiumFind(option) {
  const named = option || process.env.GRITTLE_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(join(folder, name), constants.X_OK);
        return join(folder, name);
      } catch {
        // not here
      }
    }
  }
  throw new Failure('no chromium on PATH (install Debian\'s chromium, or name it with --chromium or GRITTLE_CHROMIUM)');
}

export async function browserLaunch(executablePath, profile) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
  // Chromium's sandbox refuses to start as root; as any other user it stays on.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args, userDataDir: profile, protocolTimeout: 60000 });
}
