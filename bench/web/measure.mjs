// The browser edition's budgets, measured in Debian's chromium (headless, on this machine):
// the size of the module and its scripts after gzip, the first frame after the page starts
// loading from a local server with a cold cache, the share of time the page's main thread
// is busy while a program waits for a key or a clock runs (also in a hidden tab, beside a
// static page), the heap while waiting, and the Lernstand: a task recorded, and a large
// record read and shown.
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

// Main-thread busy share: the page's task time over 20 s of wall time, after it settled;
// hidden: with another tab in front.
async function busyShare(query, settleMs, { hidden = false } = {}) {
  const browser = await launch();
  const page = await open(browser, server, query);
  await page.click('#start-button');
  if (hidden) {
    const front = await browser.newPage();
    await front.bringToFront();
    await page.waitForFunction(() => document.hidden, { polling: 100 });
  }
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await new Promise((r) => setTimeout(r, settleMs));
  const metric = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (n) => metrics.find((m) => m.name === n).value;
    return { task: get('TaskDuration'), at: get('Timestamp'),
      painted: await page.evaluate(() => window.wobbel.painted) };
  };
  const a = await metric();
  await new Promise((r) => setTimeout(r, 20000));
  const b = await metric();
  await browser.close();
  return { share: (b.task - a.task) / (b.at - a.at), painted: b.painted - a.painted };
}
// A static page in the same run: what the browser itself costs, the floor of the others.
async function staticShare() {
  const browser = await launch();
  const page = await browser.newPage();
  await page.goto(server.url + 'icon.svg');
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const get = async (n) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === n).value;
  await new Promise((r) => setTimeout(r, 3000));
  const a = [await get('TaskDuration'), await get('Timestamp')];
  await new Promise((r) => setTimeout(r, 20000));
  const b = [await get('TaskDuration'), await get('Timestamp')];
  await browser.close();
  return (b[0] - a[0]) / (b[1] - a[1]);
}
// Each case three times over 20 s; the machine is shared, so the median is given.
const percent = (x) => (x * 100).toFixed(2);
console.log(`main thread busy on a static page (the floor): ${percent(await staticShare())} %`);
for (const [what, query, options] of [
  ['trainer waits for an answer', { p: 'trainer', a: '203' }],
  ['mathe waits for a key', { p: 'mathe' }],
  ['playerguess100 waits for a guess (blinking cursor)', { p: 'playerguess100' }],
  ['clockread runs', { p: 'clockread' }],
  ['clockhands runs', { p: 'clockhands', PC_KEYS: '{Space}' }],
  ['clockhands runs in a hidden tab', { p: 'clockhands', PC_KEYS: '{Space}' }, { hidden: true }],
]) {
  const runs = [];
  for (let i = 0; i < 3; ++i) runs.push(await busyShare(query, 7000, options));
  runs.sort((a, b) => a.share - b.share);
  console.log(`main thread busy while ${what}: median ${percent(runs[1].share)} % ` +
    `(${runs.map((r) => percent(r.share)).join(', ')}); pictures drawn in 20 s: ${runs.map((r) => r.painted).join(', ')}`);
}

// Heap while a program waits for a key, after a forced collection.
{
  const browser = await launch();
  const heaps = [];
  for (const query of [{ p: 'mathe' }, { p: 'trainer', a: '203' }]) {
    const page = await open(browser, server, query);
    await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
    const cdp = await page.createCDPSession();
    await cdp.send('HeapProfiler.collectGarbage');
    const { usedSize } = await cdp.send('Runtime.getHeapUsage');
    heaps.push(`${query.p} ${(usedSize / 1048576).toFixed(1)} MB`);
    await page.close();
  }
  await browser.close();
  console.log(`JS heap while waiting for a key, after a forced collection: ${heaps.join(', ')} (budget 8 MB)`);
}

// The Lernstand of 100,000 tasks of one child, a year of 40 topics in runs of 25 as in the
// desktop's benchmark: mathe's first frame, which waits for the record read from IndexedDB;
// the tab opened, as the key script's end with {Left} after it without; a task recorded.
{
  const browser = await launch();
  const query = (keys) => ({ p: 'mathe', PC_CLOCK: '2024-03-04T10:15:00', PC_KEYS: keys });
  const page = await open(browser, server, query(''));
  await page.waitForFunction(() => window.wobbel.scriptEnd !== null && window.wobbel.lernstand.writing === 0);
  await page.evaluate(() => new Promise((resolve, reject) => {
    const request = indexedDB.open('wobbel-lernstand');
    request.onsuccess = () => {
      const db = request.result;
      const tx = db.transaction(['runs', 'tasks'], 'readwrite');
      const child = Number(/^ok\n(\d+)/.exec(window.wobbel.lernstand.answer('children'))[1]);
      let id = 1;
      for (let n = 0; n < 4000; ++n) {
        const day = new Date(Date.UTC(2023, 2, 5) + Math.floor(n / 11) * 86400000).toISOString().slice(0, 10);
        const run = id++, topic = 201 + (n % 40);
        tx.objectStore('runs').put({ child, id: run, program: 'trainer', topic, started: `${day} 10:00:00`, ended: `${day} 11:00:00` });
        for (let k = 0; k < 25; ++k) {
          tx.objectStore('tasks').put({ child, id: id++, run, at: `${day} 10:${String(k + 10)}:00`, topic, question: `${k % 7} + 3 =`,
            expected: String(k % 7 + 3), wrongTries: k % 4 ? 0 : 1, firstTry: k % 4 !== 0, seconds: 4.5 });
        }
      }
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
    request.onerror = () => reject(request.error);
  }));
  const firstFrames = [], tabs = [];
  for (let i = 0; i < 5; ++i) {
    const ends = [];
    for (const keys of ['', '{Left}']) {
      await page.goto(server.url + 'index.html?' + new URLSearchParams(query(keys)));
      await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 30000 });
      ends.push(await page.evaluate(() => window.wobbel.scriptEnd.at));
      if (!keys) firstFrames.push(await page.evaluate(() => window.wobbel.firstFrameMs));
    }
    tabs.push(ends[1] - ends[0]);
  }
  const median = (list) => list.sort((a, b) => a - b)[Math.floor(list.length / 2)].toFixed(0);
  console.log(`Lernstand of 100,000 tasks (5 runs): first frame of mathe median ${median(firstFrames)} ms, ` +
    `the tab opened median ${median(tabs)} ms`);
  // A task recorded: the page's answer on the task's path, then what it costs in all until
  // IndexedDB holds it, over 500 tasks.
  const [answer, written] = await page.evaluate(async () => {
    const ask = (request) => window.wobbel.lernstand.answer(request);
    const child = /^ok\n(\d+)/.exec(ask('children'))[1];
    const run = /^ok\n(\d+)/.exec(ask(`beginRun\t${child}\ttrainer\t203\t2024-03-04 10:15:00`))[1];
    const start = performance.now();
    for (let i = 0; i < 500; ++i) ask(`addTask\t${run}\t2024-03-04 10:15:00\t203\t2 + 3 =\t5\t0\t1\t4.5`);
    const answered = performance.now();
    while (window.wobbel.lernstand.writing) await new Promise((r) => setTimeout(r, 1));
    return [(answered - start) / 500, (performance.now() - start) / 500];
  });
  console.log(`a task recorded, mean of 500: the page's answer ${answer.toFixed(3)} ms; until IndexedDB ` +
    `holds it ${written.toFixed(2)} ms`);
  await browser.close();
}
await server.close();
