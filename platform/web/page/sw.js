// sw.js: the page's service worker: it keeps every file of one build in a cache of its own and
// serves each visit from it, with or without the network, so that a visit plays one build whole.
// A new build's worker fills a cache of its own, and takes over at a later visit once that
// cache holds every one of its files; the page that is open keeps its build until it reloads.
//
// The build writes the cache name, a hash of all the files, and the list of the files, each
// with the SHA-256 of its bytes.
'use strict';

const CACHE_NAME = '@CACHE_NAME@';
const FILES = '@FILES@';
// Asked of the worker that waits by the one that serves, at a visit it may take over.
const TAKE_OVER = 'take over';

// The digest of each file of this build, by its address without the query.
const DIGESTS = new Map(FILES.map(([file, digest]) => [new URL(file, self.location).href, digest]));

function fileUrl(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

async function digestOf(bytes) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(digest, byte => byte.toString(16).padStart(2, '0')).join('');
}

// A file of this build from the network. An answer that is not ok is a failure, as no answer is,
// and so is one whose bytes are another build's (a host that serves a newer build already, or
// half of one): nothing but this build's own files goes into its cache.
async function networkFileFetch(url) {
  // Past the browser's HTTP cache, which may hold an older build's file.
  const response = await fetch(url, { cache: 'reload' });
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  const bytes = await response.arrayBuffer();
  if (await digestOf(bytes) !== DIGESTS.get(url)) throw new Error(`${url} is not this build's`);
  // Made afresh, of the bytes and their type: a response that a host reached through a redirect
  // (/index.html to /, say) would not be taken as the answer to a navigation, and the bytes are
  // no longer in the encoding the host sent them in.
  return new Response(bytes, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } });
}

// Installed only once the cache holds every file: a worker that cannot have them all is never
// installed, and the one before it goes on serving its own build.
self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE_NAME).then(cache => Promise.all([...DIGESTS.keys()]
    .map(url => networkFileFetch(url).then(response => cache.put(url, response))))));
});

// The builds before this one are no longer served by any worker.
self.addEventListener('activate', event => {
  event.waitUntil(caches.keys().then(names => Promise.all(names
    .filter(name => name.startsWith('grittle-') && name !== CACHE_NAME).map(name => caches.delete(name)))));
});

self.addEventListener('message', event => {
  if (event.data === TAKE_OVER) self.skipWaiting();
});

// The worker of a new build, its cache whole, takes over a visit when no other page of this
// build is open beside the one that navigates (a reload, or a visit with no page open): every
// open page would be its from then on, and one still running this build would get its files.
async function successorTakesOver(navigatingClientId) {
  const successor = self.registration.waiting;
  if (successor === null || successor.state !== 'installed') return false;
  const pages = await self.clients.matchAll({ type: 'window' });
  if (!pages.every(page => page.id === navigatingClientId)) return false;
  successor.postMessage(TAKE_OVER);
  return true;
}

// What the navigation gets instead of this build's page while the new worker takes over: it
// loads again once that worker is the page's, so that the new build is played from its first file.
// (Its icon is none, rather than a request for one that the site does not have.)
const TAKE_OVER_PAGE = '<!DOCTYPE html><html lang="en"><meta charset="utf-8"><title>Grittle</title>' +
  '<link rel="icon" href="data:,"><script>' +
  "navigator.serviceWorker.addEventListener('controllerchange', () => location.reload());" +
  'navigator.serviceWorker.getRegistration().then(r => { if (!r || !r.waiting) location.reload(); });' +
  '</script></html>';

async function fileAnswer(event, url) {
  if (event.request.mode === 'navigate' && await successorTakesOver(event.clientId)) {
    return new Response(TAKE_OVER_PAGE, { headers: { 'Content-Type': 'text/html; charset=utf-8' } });
  }
  const cache = await caches.open(CACHE_NAME);
  const cached = await cache.match(url);
  if (cached) return cached;
  // Gone from the cache (the browser's storage cleared): the network's copy, where it is still
  // this build's, and kept again.
  const response = await networkFileFetch(url);
  event.waitUntil(cache.put(url, response.clone()));
  return response;
}

// This build's files from its own cache; anything else is the browser's to fetch.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || !DIGESTS.has(fileUrl(request))) return;
  event.respondWith(fileAnswer(event, fileUrl(request)));
});
