// sw.js: the page's service worker: it keeps every file of this build in a cache of its own,
// so that the game starts without the network, and takes each file from the network first
// while there is one, so that a new build is played on the first visit after it is out.
//
// The build writes the cache name, a hash of all the files, and the list of the files.
'use strict';

const CACHE_NAME = '@CACHE_NAME@';
const FILES = '@FILES@';
// A network that answers nothing for this long is taken for none, where the cache has the file.
const NETWORK_WAIT_MILLISECONDS = 4000;

self.addEventListener('install', event => {
  // Fetched past the browser's HTTP cache: the files of this build, not of an older one.
  event.waitUntil(caches.open(CACHE_NAME)
    .then(cache => cache.addAll(FILES.map(file => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('grittle-') && name !== CACHE_NAME)
      .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function cached(request) {
  return caches.open(CACHE_NAME).then(cache => cache.match(request, { ignoreSearch: true }));
}

// The network's answer, kept in the cache; the cache's where the network fails or is slow.
function fromNetworkFirst(request) {
  const network = fetch(request).then(response => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE_NAME).then(cache => cache.put(request, copy));
    }
    return response;
  });
  const slow = new Promise(resolve => setTimeout(resolve, NETWORK_WAIT_MILLISECONDS));
  const fallback = () => cached(request).then(response => response || network);
  return Promise.race([network, slow.then(() => cached(request).then(response => response || network))])
    .catch(fallback);
}

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fromNetworkFirst(request));
});
