// The browser's record syncing with a Klassenzimmer started here on loopback (the native
// build's klassenzimmer, serving the web edition): joining by code, practising offline,
// two tabs, a restored record, a child removed on the server.
// Run by scripts/test after the native build (WOBBEL_NATIVE_BUILD) and scripts/web.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { launch, site } from './browser.mjs';
import { CLOCK, answeringKeys, nativeBuild } from './native.mjs';

const KLASSENZIMMER = join(nativeBuild, 'klassenzimmer/server/klassenzimmer');

// klassenzimmer serve on a free loopback port; resolves to { url, admin(args), close }.
function startServer(data) {
  const child = spawn(KLASSENZIMMER, ['serve', '--data', data, '--site', site, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  const admin = (...args) => execFileSync(KLASSENZIMMER, [...args, '--data', data], { encoding: 'utf8' });
  return new Promise((resolve, reject) => {
    child.on('exit', (code) => reject(new Error(`klassenzimmer serve ended (${code})`)));
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = /Port (\d+)/.exec(line);
      if (!m) return;
      resolve({
        url: `http://127.0.0.1:${m[1]}/`,
        admin,
        close: () => new Promise((done) => { child.removeAllListeners('exit'); child.on('exit', done); child.kill('SIGTERM'); }),
      });
    });
  });
}
// The code `child add` prints alone on a line.
const joinCode = (out) => out.split('\n').map((l) => l.trim()).find((l) => /^[0-9A-Z]{4}-?[0-9A-Z]{4}$/.test(l));

// The trainer tasks of a child in the class report, summed over its rows.
function reportedTasks(server, className, childName) {
  const lines = server.admin('report', '--class', className, '--csv').replace(/^\uFEFF/, '').split('\r\n');
  let tasks = 0;
  for (const line of lines.slice(1)) {
    const f = line.split(';');
    if (f[0] === childName && f[2] === 'trainer') tasks += Number(f[5]);
  }
  return tasks;
}

// What the page's IndexedDB holds, past the page's own copy.
const stored = (page, store) => page.evaluate((s) => new Promise((resolve, reject) => {
  const open = indexedDB.open('wobbel-lernstand');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const all = open.result.transaction(s).objectStore(s).getAll();
    all.onsuccess = () => { open.result.close(); resolve(all.result); };
    all.onerror = () => reject(all.error);
  };
}), store);

// Waits until the page has synced once more after `before` syncs, and says how it went.
async function synced(page, before) {
  await page.waitForFunction((n) => window.wobbel.klasse.syncs > n && !window.wobbel.klasse.running, { timeout: 20000 }, before);
  return page.evaluate(() => window.wobbel.klasse.last);
}
const syncs = (page) => page.evaluate(() => window.wobbel.klasse.syncs);

let server, browser, scratch;
before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'wobbel-kz-'));
  server = await startServer(join(scratch, 'server'));
  server.admin('class', 'add', '3a');
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

describe('a tablet of the class', () => {
  let context, page, code;
  before(async () => {
    context = await browser.createBrowserContext();
    page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(String(e)));
    code = joinCode(server.admin('child', 'add', '3a', 'Anna B.'));
    assert.ok(code);
  });
  after(() => context?.close());

  test('?join=CODE from the card opens the dialog filled in and links a new child', async () => {
    await page.goto(server.url + `index.html?join=${code}`);
    await page.waitForFunction(() => document.getElementById('join-dialog').open);
    assert.equal(await page.$eval('#join-url', (e) => e.value), server.url.replace(/\/$/, ''));
    assert.equal(await page.$eval('#join-code', (e) => e.value), code);
    await page.select('#join-child', 'neu');
    await page.click('#join-ok');
    await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
    const exported = JSON.parse(server.admin('export', '--child', '3a', 'Anna B.'));
    const children = await stored(page, 'children');
    const anna = children.find((c) => c.name === 'Anna B.');
    assert.ok(anna, JSON.stringify(children));
    assert.equal(anna.link, exported.child?.id ?? exported.id);
    assert.match(anna.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const [state] = await stored(page, 'sync');
    assert.equal(state.server, server.url.replace(/\/$/, ''));
    assert.match(state.token, /^[0-9a-f]{64}$/);
    assert.match(state.epoch, /^[0-9a-f]{32}$/);
    assert.deepEqual(page.errors, []);
  });

  test('tasks practised offline reach the class report once the network is back, each once', async () => {
    await page.evaluate(() => navigator.serviceWorker.ready);
    // Anna practises: mathe chose her when she was linked as the new child.
    const keys = answeringKeys(scratch, [1, 0, 0]);
    await page.setOfflineMode(true);
    await page.goto(server.url + 'index.html?' + new URLSearchParams({ p: 'trainer', a: '203', PC_CLOCK: CLOCK,
      PC_CHILD: 'Anna B.', PC_KEYS: keys }));
    await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 20000 });
    await page.waitForFunction(() => window.wobbel.lernstand.writing === 0);
    const failed = await synced(page, 0);
    assert.equal(failed.ok, false);
    assert.equal(reportedTasks(server, '3a', 'Anna B.'), 0);
    const before = await syncs(page);
    await page.setOfflineMode(false);  // the page hears "online" and syncs at once
    const back = await synced(page, before);
    assert.equal(back.ok, true, JSON.stringify(back));
    assert.equal(reportedTasks(server, '3a', 'Anna B.'), 3);
    // Syncing again sends nothing twice.
    const again = await syncs(page);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    assert.equal((await synced(page, again)).ok, true);
    assert.equal(reportedTasks(server, '3a', 'Anna B.'), 3);
    assert.match(await page.$eval('#link', (e) => e.textContent), /^Klasse 3a \(Anna B\.\), abgeglichen /);
    assert.deepEqual(page.errors, []);
  });
});
