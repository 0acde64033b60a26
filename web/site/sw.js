// Keeps every file of the page, so that after one visit it works with no network.
const CACHE = 'wobbel-@SITE_HASH@';
const FILES = ['./', 'index.html', 'page.js', 'style.css', 'wobbel.js', 'wobbel.wasm',
  'manifest.webmanifest', 'icon.svg', 'about.html'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
