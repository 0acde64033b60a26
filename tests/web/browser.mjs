// What the browser tests and benchmarks share: the site served from this machine, and
// Debian's chromium started headless through puppeteer-core.
import { execFileSync } from 'node:child_process';
import { createReadStream, existsSync, mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

export const root = resolve(new URL('../..', import.meta.url).pathname);
export const site = process.env.WOBBEL_WEB_SITE || join(root, 'build/web/site');

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json' };

// Serves dir on a free port of 127.0.0.1; resolves to { url, close, requests, madeBy }.
// requests: each one's address (path and query) and the page that made it (its referrer).
// With datesOnly, as a plain static server does: each file's date, and no Cache-Control.
export function serve(dir = site, { datesOnly = false } = {}) {
  const requests = [];
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push({ address: req.url, referrer: req.headers.referer || '' });
    let file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      ...(datesOnly ? { 'Last-Modified': statSync(file).mtime.toUTCString() } : { 'Cache-Control': 'no-cache' }) });
    createReadStream(file).pipe(res);
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok({
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    // The requests of the page loaded with this mark in its address: the page itself and what
    // it fetched, also late ones such as the icon, but not those of an earlier load.
    madeBy: (mark) => requests.filter((r) => r.address.includes(mark) || r.referrer.includes(mark)),
    close: () => new Promise((done) => { server.closeAllConnections?.(); server.close(done); }),
  })));
}

// Debian's chromium: PATH, or CHROMIUM naming another.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('chromium not found: install Debian\'s chromium or set CHROMIUM');
}

// A fresh browser with an empty profile (so a cold cache); close() removes the profile.
// preferences: the profile's settings, as chromium keeps them (e.g. site data blocked).
export async function launch({ preferences } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'wobbel-chromium-'));
  if (preferences) {
    mkdirSync(join(profile, 'Default'));
    writeFileSync(join(profile, 'Default', 'Preferences'), JSON.stringify(preferences));
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromiumPath(), args,
    headless: true, pipe: true, defaultViewport: { width: 1024, height: 768 } });
  const close = browser.close.bind(browser);
  browser.close = async () => { await close(); rmSync(profile, { recursive: true, force: true }); };
  return browser;
}

// Opens the page with the query (an object of parameters) and waits for the first frame.
export async function open(browser, server, query = {}, { waitFrame = true } = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.errors = errors;
  const q = new URLSearchParams(query).toString();
  await page.goto(server.url + 'index.html' + (q ? '?' + q : ''));
  if (waitFrame) await page.waitForFunction(() => window.wobbel && window.wobbel.frames > 0);
  return page;
}
