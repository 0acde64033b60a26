// The teachers' pages of the school server in headless chromium, on SQLite and on a
// PostgreSQL the fixture starts: the login, a class's numbers from events pushed by two
// devices, the page updating itself, and what is refused.
// Run by scripts/test after the native build (WOBBEL_NATIVE_BUILD).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, test } from 'node:test';

import { launch, root } from './browser.mjs';

const nativeBuild = process.env.WOBBEL_NATIVE_BUILD || join(root, 'build/test');
const FIXTURE = join(nativeBuild, 'tests/klassenzimmer/server/kz_pages_fixture');
const BERG = { name: 'Frau Berg', passwort: 'richtig-geheim' };

// The fixture's server: { url, codes, stop }, or { skipped } without PostgreSQL.
function startServer(backend) {
  const child = spawn(FIXTURE, [backend], { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, TZ: 'UTC' } });
  const exited = new Promise((done) => child.on('exit', done));
  return new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => {
      const info = JSON.parse(line);
      ok({ ...info, stop: () => { child.stdin.end(); return exited; } });
    });
    child.on('error', fail);
  });
}

// Now as a device's clock gives it, seconds later or earlier.
function clock(offsetSeconds = 0) {
  return new Date(Date.now() + offsetSeconds * 1000).toISOString().slice(0, 19) + '+00:00';
}

// A device: a record joined to children, pushing solved tasks over plain HTTP.
class Device {
  constructor(url, offset = 0) { Object.assign(this, { url, offset, token: '', seq: 0, epoch: randomBytes(16).toString('hex') }); }
  async join(code) {
    const r = await fetch(this.url + '/v1/join', { method: 'POST',
      headers: { 'Content-Type': 'application/json', ...(this.token && { Authorization: `Bearer ${this.token}` }) },
      body: JSON.stringify({ code }) });
    assert.equal(r.status, 200);
    const j = await r.json();
    this.token = j.token;
    return j.child.id;
  }
  // tasks: [{ child, first, q, x (the wrong answers, optional) }]
  async push(tasks) {
    const events = tasks.map((t) => ({ seq: ++this.seq, child: t.child, run: 1, k: 'task', at: clock(this.offset),
      t: t.topic || 101, q: t.q, a: '10', w: t.first ? 0 : 1, f: t.first, s: 30, ...(t.x && { x: t.x }) }));
    const r = await fetch(this.url + '/v1/push', { method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${this.token}` },
      body: JSON.stringify({ epoch: this.epoch, clock: clock(this.offset), events }) });
    assert.equal(r.status, 200, await r.text());
  }
}

// Logs in through the form; resolves to the page after it.
async function logIn(page, url, who) {
  await page.goto(url + '/lehrer/');
  await page.type('input[name=name]', who.name);
  await page.type('input[name=passwort]', who.passwort);
  const [response] = await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
  return response;
}

const cells = (page) => page.$$eval('#klasse tbody tr', (rows) => rows.map((r) => ({
  child: r.dataset.child, heute: r.querySelector('.heute').textContent, aufgaben: r.querySelector('.aufgaben').textContent,
  erster: r.querySelector('.erster').textContent, minuten: r.querySelector('.minuten').textContent,
  nochmal: r.querySelector('.nochmal').textContent, geraete: r.querySelector('.geraete').textContent })));

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

for (const backend of ['sqlite', 'postgres']) {
  describe(`teachers' pages on ${backend}`, () => {
    let server, mia, ben, ola, tablet;
    before(async () => {
      server = await startServer(backend);
      if (server.skipped) return;
      // Mia on two devices, Ben on the second one; its clock is ten minutes fast.
      const laptop = new Device(server.url);
      tablet = new Device(server.url, 600);
      mia = await laptop.join(server.codes['Mia K.']);
      await tablet.join(server.codes['Mia K.']);
      ben = await tablet.join(server.codes['Ben <b>S.</b>']);
      const other = new Device(server.url);
      ola = await other.join(server.codes['Ola P.']);
      await laptop.push([{ child: mia, first: true, q: '4 + 6' }, { child: mia, first: false, q: '3 + 7' },
        { child: mia, first: true, q: '2 + 8' }]);
      await tablet.push([{ child: mia, first: true, q: '5 + 5' }, { child: ben, first: false, q: '1 + 9' },
        { child: ben, first: false, q: '1 + 9', x: ['19'] }, { child: ben, first: true, q: '9 + 1' }]);
      await other.push([{ child: ola, first: true, q: '6 + 4' }]);
    });
    after(async () => { await server?.stop?.(); });

    test('a teacher logs in and sees only their class, with the numbers the devices pushed', async (t) => {
      if (server.skipped) return t.skip(server.skipped);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await logIn(page, server.url, BERG);
      assert.deepEqual(await page.$$eval('#klassen a', (as) => as.map((a) => a.textContent)), ['3a']);
      const cookie = (await page.cookies()).find((c) => c.name === 'kz_sitzung');
      assert.ok(cookie.httpOnly);
      assert.equal(cookie.sameSite, 'Strict');
      await page.click('#klassen a');
      await page.waitForSelector('#klasse');
      const rows = await cells(page);
      assert.deepEqual(rows.map((r) => [r.child, r.heute, r.aufgaben, r.erster, r.minuten]), [
        ['Ben <b>S.</b>', '3', '3', '33 %', '2'],
        ['Mia K.', '4', '4', '75 %', '2'],
      ]);
      // The fast clock is shown at the devices it is on; the laptop's is right.
      assert.match(rows[0].geraete, /Uhr geht 10 Min\. vor/);
      assert.equal((rows[1].geraete.match(/Uhr geht/g) || []).length, 1);
      await page.screenshot({ path: join(nativeBuild, `teacher-class-${backend}.png`), fullPage: true });
      // The child's page and its report.
      await page.click('tr[data-child="Ben <b>S.</b>"] a');
      await page.waitForSelector('#falsch');
      assert.deepEqual(await page.$$eval('#falsch tr td:nth-child(3)', (tds) => tds.map((td) => td.textContent)), ['1 + 9 19 statt 10', '1 + 9 10']);
      const pdf = await page.evaluate(async () => {
        const r = await fetch(document.querySelector('a[href*="als=pdf"]').href);
        return { type: r.headers.get('Content-Type'), head: new TextDecoder().decode((await r.arrayBuffer()).slice(0, 5)) };
      });
      assert.deepEqual(pdf, { type: 'application/pdf', head: '%PDF-' });
      await page.screenshot({ path: join(nativeBuild, `teacher-child-${backend}.png`), fullPage: true });
      // The topics: each child's share in its cell, the tasks most often wrong.
      await page.goto(server.url + '/lehrer/themen/3a');
      assert.deepEqual(await page.$$eval('#themen tr[data-topic="101"] td', (tds) => tds.map((td) => td.textContent)), ['33 %', '75 %']);
      assert.match(await page.$eval('ul.schwierig[data-topic="101"] li', (li) => li.textContent), /^1 \+ 9 = 10 \(2× falsch\)/);
      // The class as CSV: a row per subject and day of each child.
      const csv = await page.evaluate(async () => (await fetch('/lehrer/export/3a')).text());
      assert.match(csv, /Ben <b>S\.<\/b>/);
      assert.match(csv, /Mia K\./);
      await context.close();
    });

    test('a task solved on a device appears on the open class page within 5 s', async (t) => {
      if (server.skipped) return t.skip(server.skipped);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await logIn(page, server.url, BERG);
      await page.goto(server.url + '/lehrer/klasse/3a');
      const before = (await cells(page)).find((r) => r.child === 'Mia K.').aufgaben;
      await tablet.push([{ child: mia, first: true, q: '7 + 3' }]);
      await page.waitForFunction((n) => document.querySelector('tr[data-child="Mia K."] .aufgaben')?.textContent === n,
        { timeout: 5000 }, String(Number(before) + 1));
      await context.close();
    });

    test('a wrong password, a missing CSRF token and another teacher\'s class are refused', async (t) => {
      if (server.skipped) return t.skip(server.skipped);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const wrong = await logIn(page, server.url, { name: BERG.name, passwort: 'falsch-geraten' });
      assert.equal(wrong.status(), 401);
      assert.equal((await page.cookies()).find((c) => c.name === 'kz_sitzung'), undefined);
      assert.match(await page.$eval('#meldung', (p) => p.textContent), /stimmt nicht/);
      await logIn(page, server.url, BERG);
      const answers = await page.evaluate(async () => {
        const post = (path, body) => fetch(path, { method: 'POST', body: new URLSearchParams(body), redirect: 'manual' });
        return {
          logout: (await post('/lehrer/abmelden', {})).status,
          wrongToken: (await post('/lehrer/abmelden', { csrf: 'ab'.repeat(32) })).status,
          login: (await post('/lehrer/', { name: 'Herr Lind', passwort: 'anderes-geheim' })).status,
          other: (await fetch('/lehrer/klasse/3b')).status,
          otherChild: (await fetch('/lehrer/kind?klasse=3b&name=Ola%20P.&als=csv')).status,
          otherExport: (await fetch('/lehrer/export/3b')).status,
          mine: (await fetch('/lehrer/klasse/3a')).status,
        };
      });
      // Still logged in as before: the refused logout and login changed nothing.
      assert.deepEqual(answers, { logout: 403, wrongToken: 403, login: 403, other: 404, otherChild: 404, otherExport: 404, mine: 200 });
      assert.doesNotMatch(await (await page.goto(server.url + '/lehrer/klasse/3b')).text(), /Ola/);
      // The real logout ends the session in the database.
      await page.goto(server.url + '/lehrer/');
      await Promise.all([page.waitForNavigation(), page.click('header form button')]);
      assert.equal(await page.$('#klassen'), null);
      assert.equal((await page.goto(server.url + '/lehrer/klasse/3a')).url(), server.url + '/lehrer/');
      await context.close();
    });

    test('wrong logins are limited per name, also for the right password then', async (t) => {
      if (server.skipped) return t.skip(server.skipped);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const lind = { name: 'Herr Lind', passwort: 'anderes-geheim' };
      for (let i = 0; i < 5; ++i) assert.equal((await logIn(page, server.url, { ...lind, passwort: `falsch-${i}` })).status(), 401);
      const refused = await logIn(page, server.url, lind);
      assert.equal(refused.status(), 429);
      assert.equal((await page.cookies()).find((c) => c.name === 'kz_sitzung'), undefined);
      // Another teacher from the same peer still gets in.
      assert.equal((await logIn(page, server.url, BERG)).status(), 200);
      await context.close();
    });
  });
}
