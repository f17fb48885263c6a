// Keeps the page, the programs' modules and the sample package after the
// first visit, so that the page and every program run without a network.
// Each request goes to the network first (a visitor gets the newest page
// when online) and falls back to the kept copy; site.json, written when
// the page is built, lists what is kept on installing.
const CACHE = 'vortelle';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const names = await (await fetch('site.json', {cache: 'no-cache'})).json();
    await cache.addAll(['./', ...names]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) {
    return;
  }
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok && !url.search) {
        cache.put(request, response.clone()).catch(() => {});
      }
      return response;
    } catch (e) {
      // A run's address differs from the page's only by its query.
      const kept = await cache.match(request, {ignoreSearch: request.mode === 'navigate'});
      if (kept) {
        return kept;
      }
      throw e;
    }
  })());
});
