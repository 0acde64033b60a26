// The browser's record syncing with a Klassenzimmer started here on loopback (the native
// build's klassenzimmer, serving the web edition), on SQLite and on a PostgreSQL of the test's
// own: joining by code, practising offline, two tabs, a restored record, a child removed on
// the server.
// Run by scripts/test after the native build (WOBBEL_NATIVE_BUILD) and scripts/web.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chownSync, existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { launch, site } from './browser.mjs';
import { CLOCK, answeringKeys, nativeBuild, nativeRun } from './native.mjs';

const KLASSENZIMMER = join(nativeBuild, 'klassenzimmer/server/klassenzimmer');

const PG_BIN = '/usr/lib/postgresql/15/bin';

// A PostgreSQL 15 in a folder of its own, on a Unix socket only, as an unprivileged user (the
// tests may run as root, and the folder is the user's); resolves to { url, close }.
async function startPostgres() {
  const dir = mkdtempSync(join(tmpdir(), 'wobbel-kzpg-'));
  const socket = join(dir, 'socket');
  mkdirSync(socket, { recursive: true });
  let user = {};
  if (process.getuid?.() === 0) {
    const [uid, gid] = ['-u', '-g'].map((o) => Number(execFileSync('id', [o, 'postgres'], { encoding: 'utf8' })));
    for (const d of [dir, socket]) chownSync(d, uid, gid);
    user = { uid, gid };
  }
  execFileSync(join(PG_BIN, 'initdb'), ['-D', join(dir, 'data'), '-A', 'trust', '-U', 'wobbel', '-E', 'UTF8',
    '--locale=C', '--no-sync'], { stdio: 'ignore', cwd: dir, ...user });
  const postgres = spawn(join(PG_BIN, 'postgres'), ['-D', join(dir, 'data'), '-k', socket, '-c', 'listen_addresses=',
    '-c', 'fsync=off'], { stdio: ['ignore', 'ignore', 'pipe'], cwd: dir, ...user });
  await new Promise((resolve, reject) => {
    postgres.on('exit', (code) => reject(new Error(`postgres ended (${code})`)));
    createInterface({ input: postgres.stderr }).on('line', (line) => {
      if (/ready to accept connections/.test(line)) resolve();
    });
  });
  postgres.removeAllListeners('exit');
  return {
    url: `postgresql:///postgres?host=${socket}&user=wobbel`,
    close: () => new Promise((done) => { postgres.on('exit', done); postgres.kill('SIGINT'); })
      .then(() => rmSync(dir, { recursive: true, force: true })),
  };
}

// klassenzimmer serve on a free loopback port; resolves to { url, admin(args), close }.
// store: the database's option, ['--data', DIR] or ['--db', URL].
function startServer(store) {
  const child = spawn(KLASSENZIMMER, ['serve', ...store, '--site', site, '--port', '0'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  // The administration's commands; a confirmation it asks for is typed on standard input.
  const admin = (...args) => {
    const typed = typeof args[args.length - 1] === 'object' ? args.pop().typed : '';
    return execFileSync(KLASSENZIMMER, [...args, ...store], { encoding: 'utf8', input: typed });
  };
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

// A page in a browser context of its own (so a record of its own), with its errors kept.
async function freshPage() {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  return { context, page };
}

// Waits until the page has synced once more after `before` syncs, and says how it went.
async function synced(page, before) {
  await page.waitForFunction((n) => window.wobbel.klasse.syncs > n && !window.wobbel.klasse.running, { timeout: 20000 }, before);
  return page.evaluate(() => window.wobbel.klasse.last);
}
const syncs = (page) => page.evaluate(() => window.wobbel.klasse.syncs);

let browser, scratch, postgres;
before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'wobbel-kz-'));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await postgres?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const noPostgres = !existsSync(join(PG_BIN, 'initdb')) && 'PostgreSQL 15 is not installed';
for (const backend of ['SQLite', 'PostgreSQL']) describe(`a Klassenzimmer on ${backend}`, { skip: backend === 'PostgreSQL' && noPostgres }, () => {
  let server;
  before(async () => {
    let store = ['--data', join(scratch, 'server')];
    if (backend === 'PostgreSQL') {
      postgres = await startPostgres();
      store = ['--db', postgres.url];
    }
    server = await startServer(store);
    server.admin('class', 'add', '3a');
  });
  after(() => server?.close());

  describe("mathe's Lernstand tab in the page", () => {
    let context, page;
    before(async () => { ({ context, page } = await freshPage()); });
    after(() => context?.close());

    test('V opens the page\'s dialog for the child who practises', async () => {
      await page.goto(server.url + `index.html?p=mathe&PC_KEYS=${encodeURIComponent('{Left}v')}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open, { timeout: 20000 });
      const [kind] = await stored(page, 'children');
      assert.equal(await page.$eval('#join-child', (e) => e.value), String(kind.id));
      await page.click('#join-cancel');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open);
      assert.ok((await stored(page, 'sync')).every((state) => !state.token), 'nothing joined');
      assert.deepEqual(page.errors, []);
    });
  });

  describe('a tablet of the class', () => {
    let context, page, code;
    before(async () => {
      ({ context, page } = await freshPage());
      code = joinCode(server.admin('child', 'add', '3a', 'Anna B.'));
      assert.ok(code);
    });
    after(() => context?.close());

    test('?join=CODE from the card opens the dialog filled in and links a new child', async () => {
      await page.goto(server.url + `index.html?join=${code}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      assert.equal(await page.$eval('#join-url', (e) => e.value), server.url.replace(/\/$/, ''));
      assert.equal(await page.$eval('#join-code', (e) => e.value), code);
      // Typed anew, as a child would, in small letters: the keys are the dialog's, not the program's.
      await page.click('#join-code', { clickCount: 3 });
      await page.keyboard.type(code.toLowerCase());
      assert.equal(await page.$eval('#join-code', (e) => e.value), code.toLowerCase());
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
      // The next program practises for her, and a reload does not ask again.
      const settings = await stored(page, 'settings');
      assert.equal(settings.find((v) => v.name === 'last_child')?.value, String(anna.id));
      assert.equal(new URL(page.url()).searchParams.has('join'), false);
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
      // The wrong answer typed for the first task went with it, as the record kept it.
      const typed = (await stored(page, 'tasks')).filter((t) => t.wrongTries > 0);
      assert.equal(typed.length, 1);
      assert.equal(typed[0].wrongAnswers.length, 1);
      const onServer = JSON.parse(server.admin('export', '--child', '3a', 'Anna B.')).events.filter((e) => e.k === 'task');
      assert.deepEqual(onServer.map((e) => e.x), [typed[0].wrongAnswers, undefined, undefined]);
      // Syncing again sends nothing twice.
      const again = await syncs(page);
      await page.evaluate(() => window.dispatchEvent(new Event('online')));
      assert.equal((await synced(page, again)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Anna B.'), 3);
      assert.match(await page.$eval('#link', (e) => e.textContent), /^Klasse 3a \(Anna B\.\), abgeglichen /);
      assert.deepEqual(page.errors, []);
    });

    test('an absent server is tried again later and later, up to 5 minutes, and a task does not hurry it', async () => {
      await page.setOfflineMode(true);
      const waits = [];
      for (let i = 0; i < 10; ++i) {
        const r = await syncNow(page);
        assert.equal(r.ok, false);
        waits.push(await page.evaluate(() => window.wobbel.klasse.due - Date.now()));
      }
      const expected = waits.map((_, i) => Math.min(2000 * 2 ** i, 300000));
      waits.forEach((w, i) => assert.ok(w > expected[i] - 1000 && w <= expected[i], `wait ${i}: ${w} ms, not ${expected[i]}`));
      const due = await page.evaluate(() => window.wobbel.klasse.due);
      await practise(page, 'Anna B.', 1, 'while away');
      assert.equal(await page.evaluate(() => window.wobbel.klasse.due), due);
      const before = await syncs(page);
      await page.setOfflineMode(false);
      assert.equal((await synced(page, before)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Anna B.'), 4);
    });

    test('a solved task syncs a few seconds later by itself, and a long week goes in batches of 500', async () => {
      const before = await syncs(page);
      await practise(page, 'Anna B.', 1, 'soon');
      const wait = await page.evaluate(() => window.wobbel.klasse.due - Date.now());
      assert.ok(wait > 1000 && wait <= 3000, `${wait} ms`);
      assert.equal((await synced(page, before)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Anna B.'), 5);
      // A week away from the server: nothing is sent until it is back.
      await page.setOfflineMode(true);
      assert.equal((await syncNow(page)).ok, false);
      await practise(page, 'Anna B.', 1099, 'week');
      await page.evaluate(() => {
        window.pushed = [];
        const fetched = window.fetch;
        window.fetch = (url, init) => fetched(url, init).then((r) => {
          if (String(url).endsWith('/v1/push')) window.pushed.push(JSON.parse(init.body).events.length);
          return r;
        });
      });
      await page.setOfflineMode(false);
      assert.equal((await syncNow(page)).ok, true);
      // The week: its run's start and 1099 tasks.
      assert.deepEqual(await page.evaluate(() => window.pushed), [500, 500, 100]);
      assert.equal(reportedTasks(server, '3a', 'Anna B.'), 1104);
    });
  });

  // Trainer's tasks recorded as the module records them, for the child of that name; the
  // questions carry the mark, so that a test finds its own.
  const practise = (page, childName, count, mark) => page.evaluate(async (name, n, m) => {
    const ask = (r) => {
      const answer = window.wobbel.lernstand.answer(r.join('\t'));
      if (!answer.startsWith('ok\n')) throw new Error(answer);
      return answer.split('\n')[1];
    };
    const child = window.wobbel.lernstand.sync.children().find((c) => c.name === name);
    const run = ask(['beginRun', child.id, 'trainer', '203', '2024-03-05 09:00:00']);
    for (let i = 0; i < n; ++i) ask(['addTask', run, '2024-03-05 09:00:10', '203', `${m} ${i} + 1 = `, String(i + 1), '0', '1', '2.5']);
    while (window.wobbel.lernstand.writing) await new Promise((r) => setTimeout(r, 5));
  }, childName, count, mark);
  const syncNow = (page) => page.evaluate(() => window.wobbel.klasse.now());
  // Every store of the page's database, to be put back as a backup would.
  const backup = (page) => page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('wobbel-lernstand');
    open.onsuccess = () => {
      const db = open.result, names = [...db.objectStoreNames], out = {};
      const tx = db.transaction(names);
      for (const n of names) tx.objectStore(n).getAll().onsuccess = (e) => { out[n] = e.target.result; };
      tx.oncomplete = () => { db.close(); resolve(out); };
      tx.onabort = () => reject(tx.error);
    };
  }));
  const restore = (page, saved) => page.evaluate((all) => new Promise((resolve, reject) => {
    const open = indexedDB.open('wobbel-lernstand');
    open.onsuccess = () => {
      const db = open.result, tx = db.transaction(Object.keys(all), 'readwrite');
      for (const [n, values] of Object.entries(all)) {
        tx.objectStore(n).clear();
        for (const v of values) tx.objectStore(n).put(v);
      }
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
  }), saved);

  describe('a record that syncs', () => {
    let context, page, code;
    before(async () => {
      ({ context, page } = await freshPage());
      code = joinCode(server.admin('child', 'add', '3a', 'Ben S.'));
      await page.goto(server.url + `index.html?join=${code}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      await page.select('#join-child', 'neu');
      await page.click('#join-ok');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
    });
    after(() => context?.close());

    test('two tabs of one record draw distinct sequence numbers, and every task arrives once', async () => {
      const second = await context.newPage();
      await second.goto(server.url + 'index.html');
      await second.waitForFunction(() => window.wobbel.lernstand.sync.children().some((c) => c.name === 'Ben S.'));
      await Promise.all([practise(page, 'Ben S.', 20, 'first'), practise(second, 'Ben S.', 20, 'second')]);
      const events = (await stored(page, 'events')).filter((e) => /^(first|second) /.test(e.wire.q || ''));
      assert.equal(events.length, 40);
      const numbers = events.filter((e) => !e.acked).map((e) => e.seq);
      assert.equal(new Set(numbers).size, numbers.length, `numbers drawn twice: ${numbers.sort((a, b) => a - b)}`);
      assert.ok(numbers.every((n) => n > 0));
      assert.equal((await syncNow(second)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Ben S.'), 40);
      await second.close();
    });

    test('a record put back from a backup takes a new epoch and loses nothing', async () => {
      assert.equal((await syncNow(page)).ok, true);
      const saved = await backup(page);
      await practise(page, 'Ben S.', 2, 'after the backup');
      assert.equal((await syncNow(page)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Ben S.'), 42);
      await restore(page, saved);
      await page.reload();
      await page.waitForFunction(() => window.wobbel.lernstand.sync.ready());
      // The restored record numbers its next task as one already stored with other content.
      await practise(page, 'Ben S.', 1, 'after the restore');
      assert.equal((await syncNow(page)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Ben S.'), 43);
      const [state] = await stored(page, 'sync');
      assert.notEqual(state.epoch, saved.sync[0].epoch);
      assert.deepEqual(page.errors, []);
    });

    test('a server that does not say it keeps wrong answers gets the tasks without them', async () => {
      // As a server from before: its pull names no optional fields, its push knows no "x".
      const sent = [];
      const older = async (request) => {
        if (request.url().includes('/v1/pull')) {
          const r = await fetch(request.url(), { headers: request.headers() });
          const { optional, ...rest } = await r.json();
          assert.deepEqual(optional, ['x']);
          return request.respond({ status: r.status, contentType: 'application/json', body: JSON.stringify(rest) });
        }
        if (request.url().includes('/v1/push')) sent.push(...JSON.parse(request.postData()).events);
        return request.continue();
      };
      await page.setRequestInterception(true);
      page.on('request', older);
      try {
        await page.evaluate(async () => {
          const ask = (r) => window.wobbel.lernstand.answer(r.join('\t')).split('\n')[1];
          const child = window.wobbel.lernstand.sync.children().find((c) => c.name === 'Ben S.');
          const run = ask(['beginRun', child.id, 'trainer', '107', '2024-03-06 09:00:00']);
          ask(['addTask', run, '2024-03-06 09:00:10', '107', 'alt 6 x 7 = ', '42', '2', '0', '8', '48\n41']);
          while (window.wobbel.lernstand.writing) await new Promise((r) => setTimeout(r, 5));
        });
        assert.equal((await syncNow(page)).ok, true);
      } finally {
        page.off('request', older);
        await page.setRequestInterception(false);
      }
      const task = sent.find((e) => e.q === 'alt 6 x 7 = ');
      assert.ok(task, JSON.stringify(sent));
      assert.equal('x' in task, false);
      // The record keeps them as they were typed.
      const kept = (await stored(page, 'events')).find((e) => e.wire.q === 'alt 6 x 7 = ');
      assert.deepEqual(kept.wire.x, ['48', '41']);
    });

    test('a child removed on the server is erased from the record with all it did', async () => {
      const ben = (await stored(page, 'children')).find((c) => c.name === 'Ben S.');
      server.admin('child', 'remove', '3a', 'Ben S.', { typed: 'Ben S.\n' });
      const removed = await syncNow(page);
      assert.equal(removed.ok, true, JSON.stringify(removed));
      assert.equal((await stored(page, 'children')).find((c) => c.name === 'Ben S.'), undefined);
      for (const s of ['events', 'tasks', 'runs']) assert.deepEqual((await stored(page, s)).filter((v) => v.child === ben.id), [], s);
      assert.equal(await page.evaluate(() => window.wobbel.lernstand.sync.children().some((c) => c.name === 'Ben S.')), false);
    });
  });

  describe('a record from before the Klassenzimmer', () => {
    let context, page;
    before(async () => { ({ context, page } = await freshPage()); });
    after(() => context?.close());

    test('what was practised before syncs once its child is linked', async () => {
      // The record as the page kept it before: version 1, a child with two tasks in a run.
      await page.goto(server.url + 'about.html');
      await page.evaluate(() => new Promise((resolve, reject) => {
        const open = indexedDB.open('wobbel-lernstand', 1);
        open.onupgradeneeded = () => {
          const db = open.result;
          for (const s of ['children', 'settings', 'runs', 'tasks', 'clockSettings', 'games']) {
            db.createObjectStore(s, { keyPath: s === 'settings' ? 'name' : s === 'children' ? 'id' : ['child', 'id'] });
          }
          const tx = open.transaction;
          tx.objectStore('children').put({ id: 7, name: 'Mia' });
          tx.objectStore('settings').put({ name: 'last_child', value: '7' });
          tx.objectStore('runs').put({ child: 7, id: 8, program: 'trainer', topic: 203, started: '2024-03-01 08:00:00', ended: '2024-03-01 08:05:00' });
          for (const id of [9, 10]) {
            tx.objectStore('tasks').put({ child: 7, id, run: 8, at: `2024-03-01 08:0${id - 8}:00`, topic: 203,
              question: `${id} + 1 = `, expected: String(id + 1), wrongTries: 0, firstTry: true, seconds: 3 });
          }
        };
        open.onsuccess = () => { open.result.close(); resolve(); };
        open.onerror = () => reject(open.error);
      }));
      const code = joinCode(server.admin('child', 'add', '3a', 'Mia K.'));
      await page.goto(server.url + `index.html?join=${code}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      // The child chosen last is offered.
      assert.equal(await page.$eval('#join-child', (e) => e.value), '7');
      const events = await stored(page, 'events');
      assert.deepEqual(events.map((e) => [e.wire.k, e.seq]), [['start', 0], ['task', 0], ['task', 0], ['end', 0]]);
      assert.match(events[0].wire.at, /^2024-03-01T08:00:00[+-]\d\d:\d\d$/);
      await page.click('#join-ok');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
      assert.equal((await syncNow(page)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Mia K.'), 2);
      const [mia] = await stored(page, 'children');
      assert.equal(mia.name, 'Mia');  // the record's own name stays; the server's is beside it
      assert.equal(mia.serverName, 'Mia K.');
      assert.deepEqual(page.errors, []);
    });
  });

  describe('a weekly plan', () => {
    let context, page;
    before(async () => { ({ context, page } = await freshPage()); });
    after(() => context?.close());

    // Joins a new child of the record with the code of that name's server child.
    const joinNew = async (name) => {
      await page.goto(server.url + `index.html?join=${joinCode(server.admin('child', 'add', '3a', name))}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      await page.select('#join-child', 'neu');
      await page.click('#join-ok');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
    };
    // What mathe shows for the child when the keys are used up, as text.
    let snaps = 0;
    const matheFor = async (child, keys = '') => {
      const snap = `/plan${++snaps}.txt`;
      await page.goto(server.url + 'index.html?' + new URLSearchParams({ p: 'mathe', PC_CHILD: child, PC_KEYS: `${keys}{snap ${snap}}` }));
      await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 20000 });
      return page.evaluate((f) => window.wobbel.readFile(f), snap);
    };
    const day = (offset) => {
      const d = new Date();
      d.setDate(d.getDate() + offset);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };

    test('a plan for one child shows first in that child\'s mathe and not in another\'s; a removed plan goes', async () => {
      await joinNew('Paul W.');
      await joinNew('Emma R.');
      const number = server.admin('plan', 'add', '3a', '--child', 'Paul W.', day(-2), day(4), '111,203').trim().split(/\s+/).pop();
      assert.equal((await syncNow(page)).ok, true);
      const [state] = await stored(page, 'sync');
      assert.deepEqual(JSON.parse(state.assignments).map((a) => a.topics), [[111, 203]]);

      const paul = await matheFor('Paul W.');
      assert.match(paul, /Wochenplan von Paul W\./);
      assert.match(paul, /111 +Das kleine Einmaleins/);
      assert.match(paul, /203 +\S/);
      await page.screenshot({ path: join(scratch, `plan-${backend}.png`) });
      const emma = await matheFor('Emma R.');
      assert.doesNotMatch(emma, /Wochenplan von/);
      const emmasPlan = await matheFor('Emma R.', '{Left}{Left}');
      assert.match(emmasPlan, /Für Emma R\. gibt es gerade keinen Wochenplan\./);
      assert.doesNotMatch(emmasPlan, /111/);

      // The next pull brings the whole list: the plan removed is gone from the tablet.
      server.admin('plan', 'remove', '3a', number);
      assert.equal((await syncNow(page)).ok, true);
      assert.doesNotMatch(await matheFor('Paul W.'), /Wochenplan von/);
      assert.deepEqual(page.errors, []);
    });
  });

  describe('a page of another address', () => {
    let elsewhere, context;
    before(async () => { elsewhere = await startServer(['--data', join(scratch, `elsewhere-${backend}`)]); });
    after(async () => { await context?.close(); await elsewhere?.close(); });

    test('the web edition served from another origin joins, pushes and pulls', async () => {
      const code = joinCode(server.admin('child', 'add', '3a', 'Ida W.'));
      // The page from localhost on one port, the server at 127.0.0.1 on another.
      const origin = elsewhere.url.replace('127.0.0.1', 'localhost');
      const target = server.url.replace(/\/$/, '');
      let page;
      ({ context, page } = await freshPage());
      const crossing = [];
      page.on('request', (r) => { if (r.url().startsWith(target)) crossing.push(r.method()); });
      await page.goto(origin + `index.html?join=${code}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      assert.equal(await page.$eval('#join-url', (e) => e.value), origin.replace(/\/$/, ''));
      await page.click('#join-url', { clickCount: 3 });
      await page.keyboard.type(target);
      await page.select('#join-child', 'neu');
      await page.click('#join-ok');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
      const [state] = await stored(page, 'sync');
      assert.equal(state.server, target);
      await practise(page, 'Ida W.', 4, 'fern');
      const r = await syncNow(page);
      assert.equal(r.ok, true, JSON.stringify(r));
      assert.equal(reportedTasks(server, '3a', 'Ida W.'), 4);
      // The pull brought the server's version; the page's own server was not asked.
      assert.ok((await stored(page, 'sync'))[0].version > 0);
      assert.ok(crossing.includes('POST') && crossing.includes('GET'), crossing.join());
      assert.deepEqual(page.errors, []);
    });
  });

  describe('two devices of one child', () => {
    let context;
    after(() => context?.close());

    test('a desktop record and a browser record practise offline, then sync: the report holds both once', async () => {
      const code = joinCode(server.admin('child', 'add', '3a', 'Lea M.'));
      const keys = answeringKeys(scratch, [1, 0, 0]);
      // The desktop: trainer for Lea with a record of its own, then mathe --join.
      const desk = { XDG_DATA_HOME: join(scratch, `desk-${backend}`), PC_CLOCK: CLOCK, PC_CHILD: 'Lea' };
      nativeRun(scratch, 'trainer', '203', { ...desk, PC_KEYS: keys });
      assert.equal(reportedTasks(server, '3a', 'Lea M.'), 0);
      // The tablet: the same tasks, before it is linked.
      let page;
      ({ context, page } = await freshPage());
      await page.goto(server.url + 'index.html?' + new URLSearchParams({ p: 'trainer', a: '203', PC_CLOCK: CLOCK,
        PC_CHILD: 'Lea', PC_KEYS: keys }));
      await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 20000 });
      await page.waitForFunction(() => window.wobbel.lernstand.writing === 0);
      const joined = execFileSync(join(nativeBuild, 'chooser/mathe'), ['--join', server.url, code, '--child', 'Lea'],
        { env: { ...process.env, ...desk }, encoding: 'utf8' });
      assert.match(joined, /Lea ist mit der Klasse 3a verbunden/);
      assert.equal(reportedTasks(server, '3a', 'Lea M.'), 3);
      await page.goto(server.url + `index.html?join=${code}`);
      await page.waitForFunction(() => document.getElementById('join-dialog').open);
      const lea = await page.evaluate(() => window.wobbel.lernstand.sync.children().find((c) => c.name === 'Lea').id);
      await page.select('#join-child', String(lea));
      await page.click('#join-ok');
      await page.waitForFunction(() => !document.getElementById('join-dialog').open, { timeout: 20000 });
      assert.equal((await syncNow(page)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Lea M.'), 6);
      // Syncing again adds nothing.
      assert.equal((await syncNow(page)).ok, true);
      assert.equal(reportedTasks(server, '3a', 'Lea M.'), 6);
      assert.deepEqual(page.errors, []);
    });
  });
});
