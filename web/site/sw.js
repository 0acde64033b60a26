// Keeps every file of the page, so that after one visit it works with no network.
const CACHE = 'wobbel-@SITE_HASH@';
// Every file of the site, one a line.
const FILES = [
  './',
  'index.html',
  'page.js',
  'style.css',
  'wobbel.js',
  'wobbel.wasm',
  'manifest.webmanifest',
  'icon.svg',
  'about.html',
  'icon-192.png',
  'icon-512.png',
  'icon-maskable-512.png',
  'apple-touch-icon.png',
];

// Each file fetched anew from the server, never from the browser's HTTP cache, so that a new
// version is whole. The first version takes over at once; a later one waits until the page
// asks for it (its button "Neue Version – neu laden"), so that a running program keeps its files.
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => { if (!self.registration.active) return self.skipWaiting(); }));
});

self.addEventListener('message', (event) => {
  if (event.data === 'skipWaiting') self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  if (new URL(event.request.url).pathname.startsWith('/v1/')) return;  // the Klassenzimmer's sync
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
