// site.mjs: puts the page beside the linked module and its icons: the page's files, and the
// service worker with the list of every file and a cache name made of their contents' hash.
//
//     node platform/web/site.mjs PAGE_FOLDER SITE_FOLDER
//
// The build runs it after each link. A build whose files differ in any byte has another
// cache name and another worker, which the browser installs beside the old one's; it takes
// over once its own cache is whole (page/sw.js).
import { createHash } from 'node:crypto';
import { copyFileSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// The page's own files, copied as they are; sw.js is written from its template.
export const PAGE_FILES = ['index.html', 'page.js', 'page.css', 'manifest.webmanifest'];
const WORKER = 'sw.js';

// Writes SITE/sw.js from the template (page/sw.js's text) for the files now in SITE: every file but the worker
// itself, and the page's folder ("./"), which is index.html, each with the SHA-256 of its bytes, by which
// the worker takes only this build's files into its cache.
export function siteStamp(site, template) {
  const files = readdirSync(site).filter(name => name !== WORKER && statSync(join(site, name)).isFile()).sort();
  const hash = createHash('sha256');
  const digests = {};
  for (const name of files) {
    const bytes = readFileSync(join(site, name));
    hash.update(name).update('\0').update(bytes);
    digests[name] = createHash('sha256').update(bytes).digest('hex');
  }
  const cacheName = `grittle-${hash.digest('hex').slice(0, 16)}`;
  const list = [['./', digests['index.html']], ...files.map(name => [name, digests[name]])];
  writeFileSync(join(site, WORKER), template.replace("'@CACHE_NAME@'", JSON.stringify(cacheName))
    .replace("'@FILES@'", JSON.stringify(list)));
  return cacheName;
}

export function siteBuild(page, site) {
  for (const name of PAGE_FILES) copyFileSync(join(page, name), join(site, name));
  return siteStamp(site, readFileSync(join(page, WORKER), 'utf8'));
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  if (process.argv.length !== 4) {
    console.error('usage: node site.mjs PAGE_FOLDER SITE_FOLDER');
    process.exit(2);
  }
  siteBuild(process.argv[2], process.argv[3]);
}
