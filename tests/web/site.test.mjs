// The browser edition in Debian's chromium: the same pictures as the desktop programs, touch
// keys, function keys, the print tray, offline use, the speaker and German messages.
// Run by scripts/test after the native build (WOBBEL_NATIVE_BUILD) and scripts/web.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { launch, open, root, serve, site } from './browser.mjs';
import { CLOCK, answeringKeys as answeringKeysAt, nativeRun as runNative } from './native.mjs';

let server, browser, scratch;
before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'wobbel-web-'));
  server = await serve();
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The desktop program run headless, with the tests' own record.
const nativeRun = (program, argument, env) => runNative(scratch, program, argument, env);

// Loads a snapshot into the page as the canvas would show it (a text page between black
// bands), as window.expected.
async function expectPicture(page, pngBase64) {
  await page.evaluate(async (png) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = 640;
    c.height = 480;
    const g = c.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, 640, 480);
    g.drawImage(img, 0, (480 - img.height) / 2);
    window.expected = g.getImageData(0, 0, 640, 480).data;
    window.differing = (pixels) => {
      let n = 0;
      for (let i = 0; i < pixels.length; i += 4)
        if (pixels[i] !== expected[i] || pixels[i + 1] !== expected[i + 1] || pixels[i + 2] !== expected[i + 2]) ++n;
      return n;
    };
  }, pngBase64);
}

const canvasDiffering = () => window.differing(
  document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data);

describe('the canvas shows what the desktop program shows', () => {
  const cases = [
    { program: 'trainer', argument: '203', keys: '7{Enter}' },
    { program: 'clockhands', keys: '{Space}{F5}{F5}{F1}{skip 20000}' },
    { program: 'playerguess100', keys: '{wait 4000}50{Enter}' },
    { program: 'mathe', keys: '{Right}{Right}{Down}{Down}{Down}' },
  ];
  for (const c of cases) {
    test(`${c.program} ${c.keys}`, async () => {
      const native = nativeRun(c.program, c.argument, { PC_KEYS: c.keys, PC_CLOCK: CLOCK });
      const page = await open(browser, server, { p: c.program, ...(c.argument ? { a: c.argument } : {}),
        PC_KEYS: c.keys, PC_CLOCK: CLOCK });
      await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 20000 });
      await expectPicture(page, native.png);
      assert.equal(await page.evaluate(() => window.differing(window.wobbel.scriptEnd.pixels)), 0);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test('mathe starts a program in an instance of its own and shows itself again after its end', async () => {
  const native = nativeRun('mathe', '', { PC_KEYS: '{Left}{Left}', PC_CLOCK: CLOCK });
  const page = await open(browser, server, { p: 'mathe', PC_KEYS: '{Left}{Left}{Enter}', PC_CLOCK: CLOCK });
  await page.waitForFunction(() => window.wobbel.running === 'clockhands');
  await page.click('#start-button');
  await page.keyboard.press('Space');  // past the introduction
  await page.keyboard.press('Escape');
  // mathe's key script runs out when it asks for a key again, back on its own screen.
  await page.waitForFunction(() => window.wobbel.running === 'mathe' && window.wobbel.scriptEnd !== null);
  await expectPicture(page, native.png);
  assert.equal(await page.evaluate(() => window.differing(window.wobbel.scriptEnd.pixels)), 0);
  assert.deepEqual(await page.evaluate(() => window.wobbel.messages), []);
  await page.close();
});

test('a trainer task answered with the touch keys is checked like a typed one', async () => {
  // The task of this clock, from the trace of a run that stops at it.
  const first = nativeRun('trainer', '203', { PC_KEYS: '', PC_CLOCK: CLOCK });
  const [, a, b] = /\t(\d) \+ (\d) = /.exec(first.trace);
  const answer = String(Number(a) + Number(b));
  const typed = nativeRun('trainer', '203', { PC_KEYS: answer + '{Enter}', PC_CLOCK: CLOCK });
  assert.match(typed.trace, /^tone\t800$/m);  // right: the tone of a solved task

  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768, hasTouch: true, isMobile: true });
  await page.goto(server.url + `index.html?p=trainer&a=203&PC_CLOCK=${CLOCK}`);
  await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
  await page.tap('#start-button');
  for (const key of [...answer, 'Enter']) await page.tap(`#keys button[data-key="${key}"]`);
  await expectPicture(page, typed.png);
  await page.waitForFunction(() => window.differing(
    document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data) === 0,
  { polling: 100, timeout: 15000 });
  await page.close();
});

test('F5 in clockhands turns the minute hand and does not reload the page', async () => {
  const page = await open(browser, server, { p: 'clockhands', PC_KEYS: '{Space}', PC_TRACE: '/trace' });
  await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
  await page.evaluate(() => { window.notReloaded = true; });
  await page.click('#start-button');
  // The minute hand's angle: the mean direction of its brown pixels between 65 and 80 % of
  // the dial's radius, beyond the hour hand and inside the marks; null before it is drawn.
  // Pointing straight along an axis the hand is one pixel wide: some 24 pixels there.
  const minuteAngle = () => page.evaluate(() => {
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    const cx = 319, cy = 196, r = 159;
    let sx = 0, sy = 0, n = 0;
    for (let y = 0; y < 480; ++y) {
      for (let x = 0; x < 640; ++x) {
        const dist = Math.hypot(x - cx, y - cy);
        const i = (y * 640 + x) * 4;
        if (dist < 0.65 * r || dist > 0.8 * r || d[i] !== 0xaa || d[i + 1] !== 0x55 || d[i + 2] !== 0) continue;
        ++n;
        sx += (x - cx) / dist;
        sy += (y - cy) / dist;
      }
    }
    return n > 10 ? Math.atan2(sx, -sy) * 180 / Math.PI : null;
  });
  const readF5 = () => page.evaluate(() => (window.wobbel.readFile('/trace').match(/^key\tF5$/gm) || []).length);
  const nextFrame = async () => page.waitForFunction((f) => window.wobbel.frames > f, {},
    await page.evaluate(() => window.wobbel.frames));
  // The hands are erased and drawn anew every second, and the second hand crosses the
  // minute hand: the median of five frames' angles is the hand's.
  const steadyAngle = async () => {
    const angles = [];
    for (let i = 0; i < 5; ++i) {
      await nextFrame();
      const a = await minuteAngle();
      if (a !== null) angles.push(a);
    }
    angles.sort((x, y) => x - y);
    return angles[Math.floor(angles.length / 2)];
  };
  const before = await steadyAngle();
  await page.keyboard.press('F5');
  await page.waitForFunction(() => /^key\tF5$/m.test(window.wobbel.readFile('/trace')));
  const turned = (((await steadyAngle()) - before) + 360) % 360;
  // F5 sets it five minutes back, 30 degrees; the real minute may have turned meanwhile.
  assert.ok(Math.abs(turned - 330) < 3 || Math.abs(turned - 336) < 3, `the minute hand turned ${turned} degrees`);
  assert.equal(await readF5(), 1);
  assert.equal(await page.evaluate(() => window.notReloaded), true);
  await page.close();
});

test('keys of a German keyboard come as the PC\'s characters, and function keys as its keys', async () => {
  const page = await open(browser, server, { p: 'trainer', a: '203', PC_TRACE: '/trace' });
  await page.click('#start-button');
  const cdp = await page.createCDPSession();
  // As a German layout sends them: ü, ö, ä, ß, z and y swapped, @ with AltGr, which comes as
  // Ctrl and Alt on Windows, { so too; Ctrl+R alone is the browser's; then F10.
  const ALT = 1, CTRL = 2;
  for (const [key, code, modifiers = 0] of [['ü', 'BracketLeft'], ['ö', 'Semicolon'], ['ä', 'Quote'],
    ['ß', 'Minus'], ['z', 'KeyY'], ['y', 'KeyZ'], ['@', 'KeyQ'], ['@', 'KeyQ', ALT | CTRL],
    ['{', 'Digit7', ALT | CTRL], ['r', 'KeyR', CTRL]]) {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key, code, text: key, modifiers });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', key, code, modifiers });
  }
  await page.keyboard.press('F10');
  await page.waitForFunction(() => /^key\tF10$/m.test(window.wobbel.readFile('/trace')));
  const keys = (await page.evaluate(() => window.wobbel.readFile('/trace'))).match(/^key\t.*$/gm);
  assert.deepEqual(keys, ['ü', 'ö', 'ä', 'ß', 'z', 'y', '@', '@', '{', 'F10'].map((k) => 'key\t' + k));
  await page.close();
});

test('R in trainer puts the worksheet with its 20 tasks and answers in the print tray', async () => {
  const native = nativeRun('trainer', '203', { PC_KEYS: 'R', PC_CLOCK: CLOCK });
  // A page per form feed; the line end that follows a form feed only sends the head home.
  const sheets = native.printed.split('\f').map((t, i) => (i ? t.replace(/^\n/, '') : t))
    .filter((t) => t !== '');
  const page = await open(browser, server, { p: 'trainer', a: '203', PC_KEYS: 'R', PC_CLOCK: CLOCK });
  await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
  await page.waitForFunction((n) => document.querySelectorAll('#pages .page').length === n, {}, sheets.length);
  const pages = await page.$$eval('#pages .page', (all) => all.map((p) => p.textContent));
  assert.deepEqual(pages, sheets);
  // The sheet: 20 tasks, each with its answer in the column to cut off.
  const rows = pages.join('').match(/^ +[A-T] +\| +\d \+ \d = +\| +[A-T] = \d+$/gm) || [];
  assert.equal(rows.length, 20);
  await page.click('#show-tray');
  assert.equal(await page.$eval('#print', (b) => b.textContent), 'Drucken / als PDF speichern');
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#tray', (t) => t.hidden), true, 'Esc closes the tray');
  await page.close();
});

// Waits until the service worker is active and controls the page, and its cache holds every
// file of the site (the list in the built sw.js), so that nothing is left to fetch.
async function keptForOffline(page) {
  const sw = readFileSync(join(site, 'sw.js'), 'utf8');
  const cacheName = /const CACHE = '([^']+)'/.exec(sw)[1];
  const files = [.../const FILES = \[([^\]]*)\]/.exec(sw)[1].matchAll(/'([^']+)'/g)].map((m) => m[1]);
  assert.ok(files.includes('wobbel.wasm'), files.join(' '));
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(async (name, all) => {
    if (!navigator.serviceWorker.controller || !(await caches.has(name))) return false;
    const cache = await caches.open(name);
    const held = await Promise.all(all.map((f) => cache.match(new URL(f, location.href))));
    return held.every((r) => r !== undefined);
  }, { polling: 50 }, cacheName, files);
}

test('after one visit the page runs with the network switched off', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + 'index.html?p=clockread');
  await keptForOffline(page);
  await page.setOfflineMode(true);
  // The second visit has a mark of its own, so that a late request of the first (the icon)
  // does not count.
  await page.goto(server.url + 'index.html?p=clockread&visit=offline');
  await page.waitForFunction(() => window.wobbel.frames > 0 && window.wobbel.running === 'clockread');
  assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
  assert.deepEqual(server.madeBy('visit=offline'), [], 'nothing was fetched from the server');
  await context.close();
});

test('the licence page opens from the page\'s link, also with the network switched off', async () => {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(server.url + 'index.html?p=clockread');
  await keptForOffline(page);
  await page.setOfflineMode(true);
  // Marked as the offline test's second visit is, so that the worker's own update check of
  // sw.js, which the page's offline mode does not cover, does not count.
  const about = await page.$eval('#about', (a) => a.href);
  await page.goto(about + '?visit=offline');
  assert.equal(await page.title(), 'Über Dr. Wobbel');
  assert.match(await page.$eval('#ueber', (e) => e.innerText), /The Hershey Fonts were originally created by Dr\.\s+A\. V\. Hershey/);
  assert.deepEqual(server.madeBy('visit=offline'), [], 'nothing was fetched from the server');
  await context.close();
});

test('in the single page for a USB stick the licence page is a part of it that its link shows', async () => {
  const page = await browser.newPage();
  const version = readFileSync(join(root, 'CMakeLists.txt'), 'utf8').match(/project\(wobbel VERSION ([0-9.]+)/)[1];
  await page.goto('file://' + join(root, 'build/web/dist', `wobbel-web-${version}.html`));
  const shown = () => page.$eval('#ueber', (e) => getComputedStyle(e).display !== 'none');
  assert.equal(await shown(), false);
  await page.click('#about');
  await page.waitForFunction(() => location.hash === '#ueber');
  assert.equal(await shown(), true);
  assert.match(await page.$eval('#ueber', (e) => e.innerText), /James Hurt/);
  await page.click('#ueber .back a');
  await page.waitForFunction(() => location.hash === '');
  assert.equal(await shown(), false);
  await page.close();
});

test('a right answer sounds the tone of a solved task', async () => {
  const page = await open(browser, server, { p: 'trainer', a: '203', PC_TRACE: '/trace' });
  await page.click('#start-button');  // unlocks the sound
  await page.waitForFunction(() => /\t\d \+ \d = /.test(window.wobbel.readFile('/trace')));
  const [, a, b] = /\t(\d) \+ (\d) = /.exec(await page.evaluate(() => window.wobbel.readFile('/trace')));
  // The loudest frequency while the speaker sounds, sampled as fast as timers go.
  await page.evaluate(() => {
    const analyser = window.wobbel.speaker.analyser;
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0;
    const bins = new Float32Array(analyser.frequencyBinCount);
    const hz = analyser.context.sampleRate / analyser.fftSize;
    window.heard = [];
    setInterval(() => {
      analyser.getFloatFrequencyData(bins);
      let best = 0;
      for (let i = 1; i < bins.length; ++i) if (bins[i] > bins[best]) best = i;
      if (bins[best] > -50) window.heard.push(Math.round(best * hz));
    }, 2);
  });
  await page.keyboard.type(String(Number(a) + Number(b)));
  await page.keyboard.press('Enter');
  const near = (f) => `window.heard.some((h) => Math.abs(h - ${f}) <= 25)`;
  await page.waitForFunction(`${near(800)} && ${near(500)}`, { timeout: 10000 });
  assert.equal(await page.evaluate(near(300)), false, 'no error tone');
  await page.close();
});

describe('a bad address says so in German', () => {
  const cases = [
    [{ p: 'schach' }, /Das Programm »schach« gibt es hier nicht\. Es gibt: mathe, trainer/],
    [{ p: 'toString' }, /^Das Programm »toString« gibt es hier nicht\. Es gibt: mathe, trainer/],
    [{ p: '__proto__' }, /^Das Programm »__proto__« gibt es hier nicht\./],
    [{ p: 'trainer', a: '203', PC_CLOCK: 'morgen' }, /Ungültige Einstellung PC_CLOCK=morgen \(erlaubt: JJJJ-MM-TTThh:mm:ss/],
    [{ p: 'clockread', PC_KEYS: '{Enterr}' }, /Ungültiges Tastenskript in PC_KEYS \(unbekannte Taste \{Enterr\}\)/],
    [{ p: 'mathe', PC_KEY: 'x' }, /Die Einstellung PC_KEY gibt es nicht/],
  ];
  for (const [query, message] of cases) {
    test(new URLSearchParams(query).toString(), async () => {
      const page = await open(browser, server, query, { waitFrame: false });
      await page.waitForFunction(() => window.wobbel.ended !== null);
      const shown = await page.$eval('#messages', (m) => (m.hidden ? '' : m.textContent));
      assert.match(shown, message);
      await page.close();
    });
  }
});

describe('the Lernstand is kept in the browser, as on the desktop', () => {
  // A browser context is a profile of its own: its own IndexedDB, nothing of the other tests.
  let context, page;
  before(async () => {
    context = await browser.createBrowserContext();
    page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(String(e)));
  });
  after(() => context?.close());

  const answeringKeys = (wrongBefore) => answeringKeysAt(scratch, wrongBefore);

  // Loads the page anew (so that the record comes from IndexedDB) with the query, until the
  // key script is used up and every change is written.
  async function inPage(target, query) {
    await target.goto(server.url + 'index.html?' + new URLSearchParams({ PC_CLOCK: CLOCK, ...query }));
    await target.waitForFunction(() => window.wobbel.scriptEnd !== null, { timeout: 20000 });
    await target.waitForFunction(() => window.wobbel.lernstand.writing === 0);
  }
  // The program on the desktop, with the tests' own record, and in the page. For mathe, what
  // it shows when the key script is used up: the text page as text, and the pictures agree.
  let snaps = 0;
  async function both(program, argument, env = {}, { visit } = {}) {
    const snap = `snap${++snaps}.txt`;
    const keys = program === 'mathe' ? (env.PC_KEYS || '') + `{snap ${join(scratch, snap)}}` : env.PC_KEYS;
    const native = nativeRun(program, argument,
      { ...env, PC_CLOCK: CLOCK, XDG_DATA_HOME: join(scratch, 'lernstand'), PC_KEYS: keys });
    await inPage(page, { p: program, ...(argument ? { a: argument } : {}), ...env,
      PC_KEYS: program === 'mathe' ? (env.PC_KEYS || '') + `{snap /${snap}}` : env.PC_KEYS,
      ...(visit ? { visit } : {}) });
    assert.deepEqual(page.errors, []);
    if (program !== 'mathe') return '';
    const shown = await page.evaluate((f) => window.wobbel.readFile(f), '/' + snap);
    assert.equal(shown, readFileSync(join(scratch, snap), 'utf8'));
    await expectPicture(page, native.png);
    assert.equal(await page.evaluate(() => window.differing(window.wobbel.scriptEnd.pixels)), 0);
    return shown;
  }
  // What a store of IndexedDB holds, read past the page's own copy; with a value, put first.
  const stored = (store, { db = 'wobbel-lernstand', put } = {}) => page.evaluate((name, s, value) => new Promise((resolve, reject) => {
    const open = indexedDB.open(name);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction(s, 'readwrite');
      if (value) tx.objectStore(s).put(value);
      const all = tx.objectStore(s).getAll();
      tx.oncomplete = () => { open.result.close(); resolve(all.result); };
      tx.onabort = () => reject(tx.error);
    };
  }), db, store, put);

  let kindsTab;
  test('what trainer, clockhands and a game record is in mathe\'s tab after a reload, as on the desktop', async () => {
    await both('trainer', '203', { PC_KEYS: answeringKeys([1, 0, 0]) });
    const tasks = await stored('tasks');
    assert.deepEqual(tasks.map((t) => [t.topic, t.wrongTries, t.firstTry]), [[203, 1, false], [203, 0, true], [203, 0, true]]);
    await both('clockhands', '', { PC_KEYS: '{Space}{Enter}' });  // a setting judged (wrong)
    await both('computerguess100', '', { PC_KEYS: 'J' });  // guessed at the first try
    // In the page a program goes on when its key script is used up; one that ends, ends its run.
    await page.goto(server.url + `index.html?p=trainer&a=203&PC_CLOCK=${CLOCK}&PC_KEYS=%7BEsc%7D`);
    await page.waitForFunction(() => window.wobbel.ended !== null && window.wobbel.lernstand.writing === 0);
    assert.deepEqual((await stored('runs')).map((r) => [r.program, r.ended]),
      [['trainer', ''], ['clockhands', ''], ['computerguess100', ''], ['trainer', '2024-03-04 10:15:00']]);
    kindsTab = await both('mathe', '', { PC_KEYS: '{Left}' });
    assert.match(kindsTab, /Lernstand von Kind/);
    assert.match(kindsTab, /203 +Plus-Aufgaben bis zur 6 +3 +67 %/);
    assert.match(kindsTab, /Uhr /);
    assert.match(kindsTab, /Spiel /);
  });

  test('two children keep their own records', async () => {
    await both('trainer', '203', { PC_KEYS: answeringKeys([0, 0]), PC_CHILD: 'Ben' });
    const bens = await both('mathe', '', { PC_KEYS: '{Left}', PC_CHILD: 'Ben' });
    assert.match(bens, /203 +Plus-Aufgaben bis zur 6 +2 +100 %/);
    assert.equal(await both('mathe', '', { PC_KEYS: '{Left}', PC_CHILD: 'Kind' }), kindsTab);
    assert.match(await both('mathe', ''), /Wer übt heute\?/);
  });

  test('the record is there after a reload with the network switched off', async () => {
    await keptForOffline(page);
    await page.setOfflineMode(true);
    try {
      assert.equal(await both('mathe', '', { PC_KEYS: '{Left}', PC_CHILD: 'Kind' }, { visit: 'offline' }), kindsTab);
    } finally {
      await page.setOfflineMode(false);
    }
    assert.deepEqual(server.madeBy('visit=offline'), [], 'nothing was fetched from the server');
  });

  test('mathe renames and removes a child, switches recording off and deletes everything', async () => {
    const [kind, ben] = (await stored('children')).sort((a, b) => a.id - b.id);
    const kindsTasks = (await stored('tasks')).filter((t) => t.child === kind.id);
    // Ben removed (with a yes and his name typed), Kind renamed Anna.
    const tab = await both('mathe', '', { PC_KEYS: '{Left}k{Home}{Down}ejBen{Enter}{Home}uAnna{Enter}s', PC_CHILD: 'Kind' });
    assert.match(tab, /Lernstand von Anna/);
    assert.deepEqual(await stored('children'), [{ ...kind, name: 'Anna' }]);
    assert.deepEqual(await stored('tasks'), kindsTasks);
    assert.deepEqual((await stored('runs')).filter((r) => r.child === ben.id), []);
    // Recording off (after a yes): a trainer run keeps nothing.
    await both('mathe', '', { PC_KEYS: '{Left}aj' });
    // (Beside them the end of the last run, which mathe asks who practises by.)
    assert.deepEqual((await stored('settings')).filter((s) => s.name !== 'last_run_end'), [{ name: 'last_child', value: String(kind.id) }, { name: 'recording', value: 'off' }]);
    await both('trainer', '203', { PC_KEYS: answeringKeys([0]) });
    assert.deepEqual(await stored('tasks'), kindsTasks);
    // "Alles löschen", after a yes and the word typed: a first child in place of the others.
    assert.match(await both('mathe', '', { PC_KEYS: '{Left}ljlöschen{Enter}{Enter}' }), /Kind hat noch nichts geübt/);
    assert.deepEqual((await stored('children')).map((c) => c.name), ['Kind']);
    for (const s of ['runs', 'tasks', 'clockSettings', 'games']) assert.deepEqual(await stored(s), [], s);
  });

  test('where the browser gives the page no storage, the programs run and mathe says why nothing is kept', async () => {
    const blocked = await context.newPage();
    await blocked.evaluateOnNewDocument(() => Object.defineProperty(window, 'indexedDB', { value: undefined }));
    const errors = [];
    blocked.on('pageerror', (e) => errors.push(String(e)));
    await inPage(blocked, { p: 'trainer', a: '203', PC_KEYS: answeringKeys([0]) });
    await inPage(blocked, { p: 'mathe', PC_KEYS: '{Left}{snap /tab.txt}' });
    const tab = (await blocked.evaluate(() => window.wobbel.readFile('/tab.txt'))).replace(/[║░\s]+/g, ' ');
    assert.match(tab, /Der Browser gibt dieser Seite keinen Speicher \(ein privates Fenster\?\), darum wird kein Lernstand aufgezeichnet\./);
    assert.deepEqual(errors, []);
    await blocked.close();
  });

  test('a damaged record is left as it is, and mathe begins a new one when asked', async () => {
    await stored('tasks', { put: { child: 1, id: 5, at: 7 } });
    await inPage(page, { p: 'mathe', PC_KEYS: '{snap /warn.txt}j{Enter}' });
    const warned = (await page.evaluate(() => window.wobbel.readFile('/warn.txt'))).replace(/[║░\s]+/g, ' ');
    assert.match(warned, /Der Lernstand ist beschädigt und lässt sich nicht lesen \(IndexedDB wobbel-lernstand\)\. Solange wird nichts aufgezeichnet; das Üben geht trotzdem\. Einen neuen Lernstand beginnen\?/);
    const fresh = await page.evaluate(() => localStorage.getItem('wobbel-lernstand'));
    assert.match(fresh, /^wobbel-lernstand-\d+$/);
    await inPage(page, { p: 'trainer', a: '203', PC_KEYS: answeringKeys([0]) });
    assert.equal((await stored('tasks', { db: fresh })).length, 1);
    assert.deepEqual(await stored('tasks'), [{ child: 1, id: 5, at: 7 }]);
    assert.deepEqual(page.errors, []);
  });
});

describe('on a school\'s tablets', () => {
  const TABLET = { width: 1024, height: 768, hasTouch: true, isMobile: true };
  // A page of a browser context of its own (its own IndexedDB), with the viewport given.
  async function fresh(viewport, query, context) {
    context = context || await browser.createBrowserContext();
    const page = await context.newPage();
    page.errors = [];
    page.on('pageerror', (e) => page.errors.push(String(e)));
    if (viewport) await page.setViewport(viewport);
    await page.goto(server.url + 'index.html?' + new URLSearchParams({ PC_CLOCK: CLOCK, ...query }));
    return { page, context };
  }
  const children = (page) => page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('wobbel-lernstand');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const all = open.result.transaction('children').objectStore('children').getAll();
      all.onsuccess = () => { open.result.close(); resolve(all.result.map((c) => c.name).sort()); };
      all.onerror = () => reject(all.error);
    };
  }));
  // Polled, not by display frames: a tab in the background has none.
  const settled = (page) => page.waitForFunction(() => window.wobbel.scriptEnd !== null && window.wobbel.lernstand.writing === 0, { polling: 50 });

  test('a child\'s name typed on the tablet\'s keyboard appears in "Wer übt heute?"', async () => {
    // Lernstand, Kinder, Neu: the name dialog waits for the name.
    const { page, context } = await fresh(TABLET, { p: 'mathe', PC_KEYS: '{Left}kn' });
    await settled(page);
    await page.tap('#start-button');
    const field = await page.$eval('#type-here', (i) => ({ hidden: i.hidden, maxLength: i.maxLength }));
    assert.deepEqual(field, { hidden: false, maxLength: 20 });
    await page.tap('#type-here');
    // As a touch keyboard types: text put in, no key events; € has no place on the PC. Then
    // a typing error taken back.
    await page.keyboard.sendCharacter('Jö€');
    await page.keyboard.sendCharacter('rgx');
    await page.keyboard.press('Backspace');
    assert.equal(await page.$eval('#type-here', (i) => i.value), 'Jörg', 'the field takes what the program takes');
    await page.tap('#keys button[data-key="Enter"]');
    await page.waitForFunction(() => window.wobbel.lernstand.writing === 0 && document.getElementById('type-here').hidden);
    assert.deepEqual(await children(page), ['Jörg', 'Kind']);
    await page.goto(server.url + 'index.html?' + new URLSearchParams({ p: 'mathe', PC_KEYS: '{snap /who.txt}' }));
    await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
    const who = await page.evaluate(() => window.wobbel.readFile('/who.txt'));
    assert.match(who, /Wer übt heute\?/);
    assert.match(who, /Jörg/);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('two tabs at the first start make one child, and each says who practises', async () => {
    const context = await browser.createBrowserContext();
    const [a, b] = await Promise.all([fresh(null, { p: 'mathe' }, context), fresh(null, { p: 'mathe' }, context)]);
    await Promise.all([settled(a.page), settled(b.page)]);
    assert.deepEqual(await children(a.page), ['Kind']);
    // What each tab wrote about its child names the one child kept.
    const [ids, last] = await a.page.evaluate(() => new Promise((resolve) => {
      indexedDB.open('wobbel-lernstand').onsuccess = (e) => {
        const tx = e.target.result.transaction(['children', 'settings']);
        const kids = tx.objectStore('children').getAll(), chosen = tx.objectStore('settings').get('last_child');
        tx.oncomplete = () => resolve([kids.result.map((c) => String(c.id)), chosen.result && chosen.result.value]);
      };
    }));
    assert.deepEqual([last], ids);
    for (const { page } of [a, b]) assert.equal(await page.$eval('#child', (c) => c.textContent), 'Es übt: Kind');
    await context.close();
  });

  test('records made one right after another all have ids of their own', async () => {
    const { page, context } = await fresh(null, { p: 'trainer', a: '203' });
    await settled(page);
    const stored = await page.evaluate(async () => {
      const ask = (request) => window.wobbel.lernstand.answer(request);
      const child = /^ok\n(\d+)/.exec(ask('children'))[1];
      const run = /^ok\n(\d+)/.exec(ask(`beginRun\t${child}\ttrainer\t203\t2024-03-04 10:15:00`))[1];
      for (let i = 0; i < 300; ++i) ask(`addTask\t${run}\t2024-03-04 10:15:00\t203\t2 + 3 =\t5\t0\t1\t4.5`);
      while (window.wobbel.lernstand.writing) await new Promise((r) => setTimeout(r, 5));
      return new Promise((resolve) => {
        indexedDB.open('wobbel-lernstand').onsuccess = (e) => {
          const all = e.target.result.transaction('tasks').objectStore('tasks').getAll();
          all.onsuccess = () => resolve(all.result.length);
        };
      });
    });
    assert.equal(stored, 300);
    await context.close();
  });

  test('with site data blocked the programs run and the page says what is missing', async () => {
    const blocked = await launch({ preferences: { profile: { default_content_setting_values: { cookies: 2 } } } });
    try {
      const page = await blocked.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(server.url + 'index.html?p=trainer&a=203');
      await page.waitForFunction(() => window.wobbel.frames > 0 && window.wobbel.notices.length >= 2);
      await page.click('#start-button');
      assert.equal(await page.$eval('#start', (s) => s.hidden), true);
      const shown = await page.$eval('#notices', (n) => (n.hidden ? '' : n.textContent));
      assert.match(shown, /Der Browser gibt dieser Seite keinen Speicher: Es wird kein Lernstand aufgezeichnet\./);
      assert.match(shown, /Ohne Netz lässt sie sich nicht öffnen\./);
      assert.deepEqual(errors, []);
    } finally {
      await blocked.close();
    }
  });

  test('a new version on a server that sends only file dates arrives within two loads', async () => {
    const dir = join(scratch, 'update');
    execFileSync('cp', ['-r', site, dir]);
    const old = new Date(Date.now() - 365 * 86400000);
    const dated = () => { for (const f of readdirSync(dir)) utimesSync(join(dir, f), old, old); };
    dated();
    const plain = await serve(dir, { datesOnly: true });
    const context = await browser.createBrowserContext();
    try {
      const page = await context.newPage();
      await page.goto(plain.url + 'index.html?p=clockread');
      await keptForOffline(page);
      const version = () => page.$eval('#version', (v) => v.textContent);
      assert.match(await version(), /^Dr\. Wobbel \d+\.\d+\.\d+$/);
      // The new build: the same dates, a new version in the page's script (minified, so
      // wherever the version stands) and in the worker.
      const shown = (await version()).slice('Dr. Wobbel '.length);
      for (const [f, from, to] of [['page.js', shown, '9.9.9'],
        ['sw.js', /const CACHE = '[^']*'/g, "const CACHE = 'wobbel-neu'"]]) {
        writeFileSync(join(dir, f), readFileSync(join(dir, f), 'utf8').replaceAll(from, to));
      }
      dated();
      await page.reload();  // the first load: the old version, and the new one offered
      await page.waitForSelector('#update:not([hidden])', { timeout: 20000 });
      assert.equal(await page.$eval('#update', (b) => b.textContent), 'Neue Version – neu laden');
      await Promise.all([page.waitForNavigation(), page.click('#update')]);  // the second
      await page.waitForFunction(() => window.wobbel.frames > 0);
      assert.equal(await version(), 'Dr. Wobbel 9.9.9');
    } finally {
      await context.close();
      await plain.close();
    }
  });

  test('the tray printed without background graphics keeps the worksheet\'s rules', async () => {
    const native = nativeRun('trainer', '203', { PC_KEYS: 'R', PC_CLOCK: CLOCK });
    const ruled = native.printed.split('\n').filter((l) => l.includes('─')).length;
    assert.equal(ruled, 20);
    const page = await open(browser, server, { p: 'trainer', a: '203', PC_KEYS: 'R', PC_CLOCK: CLOCK });
    await page.waitForFunction(() => document.querySelectorAll('#pages .page').length > 0);
    await page.click('#show-tray');
    const pdf = join(scratch, 'tray.pdf');
    writeFileSync(pdf, await page.pdf({ printBackground: false, preferCSSPageSize: true }));
    // Each page in grey at 100 dpi; a rule is a row with a dark run of more than 2 cm.
    execFileSync('pdftoppm', ['-r', '100', '-gray', pdf, join(scratch, 'tray')]);
    let rules = 0;
    for (const f of readdirSync(scratch).filter((n) => /^tray-\d+\.pgm$/.test(n))) {
      const pgm = readFileSync(join(scratch, f));
      const head = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.toString('latin1', 0, 40));
      const [w, h, offset] = [Number(head[1]), Number(head[2]), head[0].length];
      let previous = false;
      for (let y = 0; y < h; ++y) {
        let run = 0, longest = 0;
        for (let x = 0; x < w; ++x) {
          run = pgm[offset + y * w + x] < 128 ? run + 1 : 0;
          longest = Math.max(longest, run);
        }
        const rule = longest > 80;
        if (rule && !previous) ++rules;
        previous = rule;
      }
    }
    assert.equal(rules, ruled);
    await page.close();
  });

  test('a sheet of the tray holds 63 lines, as a printed page', async () => {
    const page = await open(browser, server, { p: 'clockread' });
    const lines = await page.evaluate(() => {
      const tray = window.wobbel.tray;
      tray.text('Zeile\n'.repeat(130));
      tray.done();
      return tray.docs[tray.docs.length - 1].map((p) => p.split('\n').filter((l) => l).length);
    });
    assert.deepEqual(lines, [63, 63, 4]);
    await page.close();
  });

  // Where a tap lands: the cell under the finger, on every screen.
  describe('a tap on the text page is a click on the cell under it', () => {
    const screens = [
      ['tablet, landscape', TABLET],
      ['tablet, portrait with the browser\'s bars', { width: 768, height: 954, hasTouch: true, isMobile: true, deviceScaleFactor: 2 }],
      ['phone, portrait', { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 3 }],
      ['laptop at 125 %', { width: 1280, height: 720, hasTouch: true, deviceScaleFactor: 1.25 }],
    ];
    for (const [name, viewport] of screens) {
      test(name, async () => {
        const { page, context } = await fresh(viewport, { p: 'mathe', PC_TRACE: '/trace', PC_KEYS: '' });
        await settled(page);
        await page.tap('#start-button');
        const r = await page.$eval('#view', (v) => { const b = v.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; });
        // Cells where a click starts nothing: the top line, the window's title, the bottom line.
        for (const [col, row] of [[5, 1], [40, 2], [77, 25]]) {
          // The cell's middle: 8 x 16 pixels of 640 x 480, below the black band of 40.
          await page.touchscreen.tap(r.x + (col - 0.5) * 8 * r.w / 640, r.y + (40 + (row - 0.5) * 16) * r.h / 480);
          await page.waitForFunction((c) => window.wobbel.readFile('/trace').includes(c), { timeout: 5000 }, `click\t${col}\t${row}\n`);
        }
        await context.close();
      });
    }
  });

  test('768 x 954 portrait: every piano key is in sight or a swipe away, and a swipe types nothing', async () => {
    const { page, context } = await fresh({ width: 768, height: 954, hasTouch: true, isMobile: true },
      { p: 'trainer', a: '203', PC_TRACE: '/trace', PC_KEYS: '' });
    await settled(page);
    await page.tap('#start-button');
    const keyCount = () => page.evaluate(() => (window.wobbel.readFile('/trace').match(/^key\t/gm) || []).length);
    const typedBefore = await keyCount();
    const inSight = (key) => page.$eval(`#keys button[data-key="${key}"]`, (b) => {
      const r = b.getBoundingClientRect(), box = document.getElementById('keys').getBoundingClientRect();
      return r.top >= Math.max(0, box.top) && r.bottom <= Math.min(window.innerHeight, box.bottom);
    });
    const piano = await page.$$eval('#keys button.piano', (all) => all.map((b) => b.dataset.key));
    assert.equal(piano.length, 13);
    for (const key of piano) {
      for (let swipe = 0; !(await inSight(key)); ++swipe) {
        assert.ok(swipe < 5, `${key} stays out of sight`);
        // A swipe upwards that starts on a key in sight.
        const start = await page.$eval('#keys button[data-key="1"]', (b) => { const r = b.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; });
        await page.touchscreen.touchStart(start.x, start.y);
        for (let dy = 20; dy <= 240; dy += 20) await page.touchscreen.touchMove(start.x, start.y - dy);
        await page.touchscreen.touchEnd();
      }
    }
    assert.equal(await keyCount(), typedBefore, 'the swipes typed nothing');
    // Every key says what it is, in German, and the picture has a name.
    const unnamed = await page.$$eval('#keys button', (all) => all.filter((b) => !b.getAttribute('aria-label')).length);
    assert.equal(unnamed, 0);
    assert.equal(await page.$eval('#keys button[data-key="Backspace"]', (b) => b.getAttribute('aria-label')), 'Rücktaste');
    assert.equal(await page.$eval('#view', (v) => v.getAttribute('aria-label')), 'Bild des Programms');
    // A tap still types.
    await page.tap('#keys button[data-key="4"]');
    await page.waitForFunction(() => /^key\t4$/m.test(window.wobbel.readFile('/trace')));
    await context.close();
  });

  describe('the touch keys are the keys the task reads', () => {
    const cases = [
      ['203, numbers typed', '203', ['7', 'Backspace', 'F10', 'Enter', 'P', 'R', 'Esc'], ['<', '=', '>', 'J', 'N']],
      ['201, a relation', '201', ['<', '=', '>', 'Enter', 'P', 'R', 'Esc'], ['7', '0', 'Backspace', 'F10', 'J', 'N']],
    ];
    for (const [name, topic, shown, left] of cases) {
      test(name, async () => {
        const page = await browser.newPage();
        await page.setViewport(TABLET);
        await page.goto(server.url + `index.html?p=trainer&a=${topic}&PC_CLOCK=${CLOCK}`);
        await page.waitForFunction(() => window.wobbel.scriptEnd !== null, { polling: 50 });
        const keys = await page.$$eval('#keys button', (all) => all.map((b) => b.dataset.key));
        for (const k of shown) assert.ok(keys.includes(k), `${k} is there`);
        for (const k of left) assert.ok(!keys.includes(k), `${k} is left out`);
        // The piano and its octaves after a task.
        for (const k of ['x', ',', '.', 'Up', 'Down']) assert.ok(keys.includes(k), `${k} is there`);
        await page.close();
      });
    }
  });

  // The picture: the largest 4:3 rectangle the stage holds (black bars only where its shape
  // leaves them), held at the largest whole factor of device pixels; PC_SCALE=whole keeps to
  // the whole factor itself.
  describe('the picture fills the space at 4:3', () => {
    const cases = [
      [{ width: 1280, height: 800 }, {}],
      [{ width: 1366, height: 768 }, {}],
      [{ width: 1920, height: 1080, deviceScaleFactor: 1 }, {}],
      [{ width: 1000, height: 1000 }, {}],
      [{ width: 768, height: 954, deviceScaleFactor: 2, hasTouch: true, isMobile: true }, {}],
      [{ width: 1280, height: 800 }, { PC_SCALE: 'whole' }],
    ];
    for (const [viewport, query] of cases) {
      test(`${viewport.width} x ${viewport.height} at ${viewport.deviceScaleFactor || 1}${query.PC_SCALE ? ', whole factors' : ''}`, async () => {
        const page = await browser.newPage();
        await page.setViewport(viewport);
        await page.goto(server.url + 'index.html?' + new URLSearchParams({ p: 'clockread', ...query }));
        await page.waitForFunction(() => window.wobbel.frames > 0);
        const got = await page.evaluate(() => {
          const v = document.getElementById('view'), r = v.getBoundingClientRect();
          const s = document.getElementById('stage');
          return { w: r.width, h: r.height, stageW: s.clientWidth, stageH: s.clientHeight, canvasW: v.width,
            canvasH: v.height, ratio: devicePixelRatio };
        });
        const device = Math.min(got.stageW * got.ratio, got.stageH * got.ratio * 4 / 3);  // widest 4:3 width
        const whole = Math.max(1, Math.floor(device / 640));
        assert.equal(got.canvasW, 640 * whole);
        assert.equal(got.canvasH, 480 * whole);
        assert.ok(Math.abs(got.w * 3 - got.h * 4) <= 4, `4:3: ${got.w} x ${got.h}`);
        const expected = query.PC_SCALE === 'whole' ? 640 * whole / got.ratio : device / got.ratio;
        assert.ok(Math.abs(got.w - expected) <= 1, `width ${got.w}, expected ${expected}`);
        await page.close();
      });
    }
  });

  test('Tab reaches the bar\'s buttons, and Esc closes the tray', async () => {
    const page = await open(browser, server, { p: 'mathe' });
    const reached = [];
    for (let i = 0; i < 6; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of ['start-button', 'show-keys', 'full', 'show-tray']) assert.ok(reached.includes(id), `${id} in ${reached}`);
    await page.focus('#show-tray');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#tray', (t) => t.hidden), false);
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#tray', (t) => t.hidden), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'show-tray');
    await page.close();
  });

  test('a user\'s page keeps no copy of the picture for tests', async () => {
    const page = await open(browser, server, { p: 'mathe' });
    await page.waitForFunction(() => window.wobbel.scriptEnd !== null);
    assert.equal(await page.evaluate(() => 'pixels' in window.wobbel.scriptEnd), false);
    await page.close();
  });
});
