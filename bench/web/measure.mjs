// The browser edition's budgets, measured in Debian's chromium (headless, on this machine):
// the size of the module and its scripts after gzip, the first frame after the page starts
// loading from a local server with a cold cache, and the share of time the page's main
// thread is busy while a program waits for a key or a clock runs.
// node bench/web/measure.mjs   (after scripts/web; results for docs/performance.md)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

import { launch, open, serve, site } from '../../tests/web/browser.mjs';

const gz = (name) => gzipSync(readFileSync(join(site, name)), { level: 9 }).length;
const sizes = Object.fromEntries(['wobbel.wasm', 'wobbel.js', 'page.js'].map((n) => [n, gz(n)]));
const total = Object.values(sizes).reduce((a, b) => a + b, 0);
console.log(`size after gzip -9: ${Object.entries(sizes).map(([n, s]) => `${n} ${(s / 1024).toFixed(1)} KiB`).join(', ')}; ` +
  `together ${(total / 1024).toFixed(1)} KiB (${total} bytes; budget 300 KB)`);

const server = await serve();

// First frame: a new browser each time, so nothing is cached.
const firstFrames = [];
for (let i = 0; i < 7; ++i) {
  const browser = await launch();
  const page = await open(browser, server, { p: 'mathe' });
  firstFrames.push(await page.evaluate(() => window.wobbel.firstFrameMs));
  await browser.close();
}
firstFrames.sort((a, b) => a - b);
console.log(`first frame of mathe, ms after navigation start (7 cold runs): median ${firstFrames[3].toFixed(0)}, ` +
  `min ${firstFrames[0].toFixed(0)}, max ${firstFrames[6].toFixed(0)} (budget 300)`);

// Main-thread busy share: the page's task time over 10 s of wall time, after it settled.
async function busyShare(query, settleMs) {
  const browser = await launch();
  const page = await open(browser, server, query);
  await page.click('#start-button');
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await new Promise((r) => setTimeout(r, settleMs));
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (n) => metrics.find((m) => m.name === n).value;
    return { task: get('TaskDuration'), at: get('Timestamp') };
  };
  const a = await metric();
  await new Promise((r) => setTimeout(r, 10000));
  const b = await metric();
  await browser.close();
  return (b.task - a.task) / (b.at - a.at);
}
// Each case three times over 10 s; the machine is shared, so the median is given.
for (const [what, query] of [
  ['trainer waits for an answer', { p: 'trainer', a: '203' }],
  ['mathe waits for a key', { p: 'mathe' }],
  ['playerguess100 waits for a guess (blinking cursor)', { p: 'playerguess100' }],
  ['clockread runs', { p: 'clockread' }],
  ['clockhands runs', { p: 'clockhands', PC_KEYS: '{Space}' }],
]) {
  const shares = [];
  for (let i = 0; i < 3; ++i) shares.push(await busyShare(query, 7000));
  shares.sort((a, b) => a - b);
  console.log(`main thread busy while ${what}: median ${(shares[1] * 100).toFixed(2)} % ` +
    `(${shares.map((s) => (s * 100).toFixed(2)).join(', ')})`);
}
await server.close();
